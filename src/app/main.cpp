/*
 * Starts the program through RunProgram, whose factory styles the application and then builds the
 * start-up windows.
 */
#include "app/AppStart.h"
#include "app/Startup.h"
#include "ui/widgets/Style.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return RunProgram(argc, argv, [] {
        ApplyAppStyle(*qApp);
        return CreateProgramWindows();
    });
}
