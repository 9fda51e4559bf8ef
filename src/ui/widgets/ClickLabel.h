#pragma once

#include <QLabel>
#include <QPixmap>

// A label that reports clicks: a photo, a strip's image, the map, a security picture.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // The full picture behind a thumbnail, for the viewer.
    QPixmap fullPicture;
Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
