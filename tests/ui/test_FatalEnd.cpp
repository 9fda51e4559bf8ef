// The fatal routine in the program: the bug window shows, and whatever the user does with
// it, the process ends there.
#include "core/Bugs.h"
#include "support/TestRoot.h"
#include "ui/core/TfrmBug.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

// In the program a fatal error never comes back to its caller: the bug window closes and
// the process ends, so the failed operation cannot go on logging or touching the closed
// database. Both the bug window's way and the default (no window) end with failure.
TEST(FatalDeathTest, TheProgramEndsAndTheCallerNeverRunsOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto withBugWindow = [] {
        TestRoot root;
        InstallBugWindowHandler();
        // The user closes the bug window.
        QTimer::singleShot(200, [] {
            if (QWidget* window = QApplication::activeModalWidget())
                window->close();
        });
        FatalError(QStringLiteral("boom"));
        std::fputs("ran on after the fatal error\n", stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(withBugWindow(), ::testing::ExitedWithCode(EXIT_FAILURE), "");
    const auto withoutHandler = [] {
        TestRoot root;
        SetFatalHandler(nullptr);
        UnexpectedError(QStringLiteral("surprise"));
        std::fputs("ran on after the fatal error\n", stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(withoutHandler(), ::testing::ExitedWithCode(EXIT_FAILURE), "");
}
