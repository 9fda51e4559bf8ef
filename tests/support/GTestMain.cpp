#include "core/QtTexts.h"

#include <QGuiApplication>
#ifdef KORVEL_GTEST_WIDGETS
#include <QApplication>
#endif

#include <gtest/gtest.h>

// Logic tests run with an application object so that code using Qt's event machinery
// behaves as it does in the program; the few that show a window get one with widgets.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KORVEL_GTEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    InstallSpanishQtTexts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
