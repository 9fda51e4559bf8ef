/*
 * Sends each message to the installed answerer, or else to the presenter, or else to standard
 * error. Both pointers are module-wide, not owned, and read again on every message.
 */
#include "core/UserMessages.h"

#include "core/Config.h"

#include <cstdio>

namespace {

TMessageAnswerer* g_answerer = nullptr;
TMessageAnswerer* g_presenter = nullptr;

TMessageAnswerer* Receiver()
{
    return g_answerer ? g_answerer : g_presenter;
}

bool Show(TMessageKind kind, const QString& text)
{
    if (TMessageAnswerer* receiver = Receiver())
        return receiver->Answer(kind, Config::AppTitle, text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // Without a receiver every confirmation is answered false.
    return false;
}

} // namespace

void SetMessageAnswerer(TMessageAnswerer* answerer)
{
    g_answerer = answerer;
}

void SetMessagePresenter(TMessageAnswerer* presenter)
{
    g_presenter = presenter;
}

void ShowInformation(const QString& text)
{
    Show(TMessageKind::Information, text);
}

void ShowError(const QString& text)
{
    Show(TMessageKind::Error, text);
}

bool AskConfirmation(const QString& text)
{
    return Show(TMessageKind::Confirmation, text);
}

void ShowCloseWarning(const QString& text)
{
    Show(TMessageKind::CloseWarning, text);
}

int AskChoice(const QString& text, const QStringList& buttons)
{
    // An empty button list gives -1 and nothing is shown.
    if (buttons.isEmpty())
        return -1;
    if (TMessageAnswerer* receiver = Receiver())
        return receiver->Choose(Config::AppTitle, text, buttons);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // Without a receiver the last button, the one Escape would choose, is the answer.
    return int(buttons.size()) - 1;
}
