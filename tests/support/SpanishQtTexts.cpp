// Window tests see Qt's own texts and the program's messages as the program shows them:
// in Spanish and in message boxes, from the moment the application object exists.
#include "core/QtTexts.h"
#include "ui/core/MessageBoxes.h"

#include <QApplication>

namespace {

void InstallAtStart()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        InstallSpanishQtTexts();
        InstallMessageBoxes();
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallAtStart)
