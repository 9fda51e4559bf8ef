#pragma once

#include <QString>
#include <QStringList>

// Every message the program shows to the user passes through here, so tests can answer
// them without a modal box blocking.
enum class TMessageKind { Information, Error, Confirmation, CloseWarning };

class TMessageAnswerer {
public:
    virtual ~TMessageAnswerer() = default;
    // Returns true for OK/Yes.
    virtual bool Answer(TMessageKind kind, const QString& caption, const QString& text) = 0;
    // A question with its own buttons: the index of the one chosen. An answerer that knows
    // only yes and no takes the first button for yes and the last for no.
    virtual int Choose(const QString& caption, const QString& text, const QStringList& buttons)
    {
        return Answer(TMessageKind::Confirmation, caption, text) ? 0 : int(buttons.size()) - 1;
    }
};

// Installs an answerer (not owned) that takes every message; nullptr gives them back to the
// presenter.
void SetMessageAnswerer(TMessageAnswerer* answerer);
// The program's own way to show messages (its message boxes), used when no answerer is
// installed. Without either, messages go to the standard error and questions are answered
// with their last choice ("no").
void SetMessagePresenter(TMessageAnswerer* presenter);

void ShowInformation(const QString& text);
void ShowError(const QString& text);
bool AskConfirmation(const QString& text);
// A warning with a single "Cerrar" button.
void ShowCloseWarning(const QString& text);
// A question answered with one of the buttons (the first is the default, the last is what
// Escape and the window's close choose): the index of the one chosen.
int AskChoice(const QString& text, const QStringList& buttons);
