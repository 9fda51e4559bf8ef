/*
 * Gives the override when it is valid, otherwise the primary screen's size, or an invalid QSize
 * when there is no screen.
 */
#include "ui/widgets/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QSize g_screenOverride;

} // namespace

QSize ScreenSize()
{
    if (g_screenOverride.isValid())
        return g_screenOverride;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

void SetScreenSizeOverride(const QSize& size)
{
    g_screenOverride = size;
}
