#pragma once

// Pictures of windows for people to look at; never compared. The test target defines
// KORVEL_SCREENSHOT_DIR (the build folder's screenshots/).

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

inline void SaveShot(QWidget* widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(KORVEL_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR) + u'/' + name + QStringLiteral(".png"));
}

// The window with a dialog drawn where it stands over it, as the person sees both.
inline void SaveShotOver(QWidget* window, QWidget* dialog, const QString& name)
{
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), dialog->grab());
    painter.end();
    QDir().mkpath(QStringLiteral(KORVEL_SCREENSHOT_DIR));
    picture.save(QStringLiteral(KORVEL_SCREENSHOT_DIR) + u'/' + name + QStringLiteral(".png"));
}

// What the last step queued (layouts, a list refilled for a new height, a deferred click
// handler) done before the test looks.
inline void FinishQueuedWork()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window resized, once it has taken the size and finished what the resize set going.
inline void ResizeAndSettle(QWidget* window, const QSize& size)
{
    window->resize(size);
    [[maybe_unused]] const bool sized = QTest::qWaitFor([&] { return window->size() == size; }, 2000);
    FinishQueuedWork();
}

// The window at each screen size the program is checked at, a picture of each named
// name-WIDTHxHEIGHT, and the window back at the first size.
inline void SaveShotsAtSizes(QWidget* window, const QString& name,
                             const QList<QSize>& sizes = {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)})
{
    for (const QSize& size : sizes) {
        ResizeAndSettle(window, size);
        SaveShot(window, name + QStringLiteral("-%1x%2").arg(size.width()).arg(size.height()));
    }
    ResizeAndSettle(window, sizes.front());
}
