/*
 * Builds the application with Spanish Qt texts and message boxes installed, and wraps event
 * delivery so escaping exceptions reach UnexpectedError.
 */
#include "ui/core/TApplication.h"

#include "core/Bugs.h"
#include "core/QtTexts.h"
#include "ui/core/MessageBoxes.h"

#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    InstallSpanishQtTexts();
    InstallMessageBoxes();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        UnexpectedError(QString::fromUtf8(e.what()));
    } catch (...) {
        UnexpectedError(QStringLiteral("Unknown exception"));
    }
    // Reached only after an exception was reported.
    return false;
}
