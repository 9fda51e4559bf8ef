#pragma once

// Pictures of windows for people to look at; never compared. The test target defines
// KORVEL_SCREENSHOT_DIR (the build folder's screenshots/).

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QString>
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
