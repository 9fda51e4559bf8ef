/*
 * Shows a list of pixmaps one at a time in a fixed 800x600 frameless dialog. The constructor
 * builds the photo label and a small navigation bar, centres the window on the primary screen and
 * passes the start index to ShowPhoto. Every way of moving (the buttons, the arrow keys, a click
 * on the photo) goes through ShowPhoto, so the index clamping and the arrow enabling live in one
 * place. resizeEvent keeps the label filling the window and the bar centred at the bottom.
 * changeEvent closes the dialog with reject once it has been active and then loses activation.
 */
#include "ui/properties/TfrmViewer.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

TfrmViewer::TfrmViewer(QList<QPixmap> photos, int index, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_photos(std::move(photos))
{
    setObjectName(u"TfrmViewer"_s);
    // Closing does not delete the dialog, so whoever created it still owns it and can read Index()
    // after exec returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(800, 600);
    setStyleSheet(u"TfrmViewer { background: #202020; }"_s);

    imgViewer = new QLabel(this);
    imgViewer->setObjectName(u"imgViewer"_s);
    imgViewer->setAlignment(Qt::AlignCenter);
    imgViewer->setGeometry(0, 0, 800, 600);
    imgViewer->setCursor(Qt::PointingHandCursor);
    // Clicks on the photo reach eventFilter, which turns them into steps back or forward.
    imgViewer->installEventFilter(this);

    layoutViewerNav = new QWidget(this);
    layoutViewerNav->setObjectName(u"layoutViewerNav"_s);
    layoutViewerNav->setStyleSheet(u"#layoutViewerNav { background: rgba(255,255,255,200); border-radius: 6px; }"_s);
    auto* nav = new QHBoxLayout(layoutViewerNav);
    nav->setContentsMargins(8, 4, 8, 4);
    btnViewerPrior = new QPushButton(u"<"_s, layoutViewerNav);
    btnViewerPrior->setObjectName(u"btnViewerPrior"_s);
    lblViewerIndex = new QLabel(layoutViewerNav);
    lblViewerIndex->setObjectName(u"lblViewerIndex"_s);
    lblViewerIndex->setAlignment(Qt::AlignCenter);
    lblViewerIndex->setMinimumWidth(70);
    btnViewerNext = new QPushButton(u">"_s, layoutViewerNav);
    btnViewerNext->setObjectName(u"btnViewerNext"_s);
    // Neither button takes keyboard focus, so Left and Right keep going to keyPressEvent.
    for (QPushButton* b : {btnViewerPrior, btnViewerNext})
        b->setFocusPolicy(Qt::NoFocus);
    nav->addWidget(btnViewerPrior);
    nav->addWidget(lblViewerIndex);
    nav->addWidget(btnViewerNext);
    // Stepping past either end is harmless, because ShowPhoto clamps the index.
    connect(btnViewerPrior, &QPushButton::clicked, this, [this] { ShowPhoto(m_index - 1); });
    connect(btnViewerNext, &QPushButton::clicked, this, [this] { ShowPhoto(m_index + 1); });

    // The window's centre is placed on the centre of the available area. There may be no primary
    // screen, and then the window stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The start index is clamped like any other: asking for index 7 with 3 photos shows the third
    // photo.
    ShowPhoto(index);
}

void TfrmViewer::ShowPhoto(int index)
{
    // With no photos nothing changes: the label keeps no text and the arrows keep their default
    // enabled state.
    if (m_photos.isEmpty())
        return;
    // For example, with 5 photos an index of -1 becomes 0 and 9 becomes 4.
    m_index = qBound(0, index, int(m_photos.size()) - 1);
    const QPixmap& photo = m_photos.at(m_index);
    // A null pixmap is passed as it is. Any other is fitted to the label with its proportions
    // kept, so 1600x900 becomes 800x450.
    imgViewer->setPixmap(
        photo.isNull() ? photo : photo.scaled(imgViewer->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The position is shown 1-based, for example "2 / 5".
    lblViewerIndex->setText(u"%1 / %2"_s.arg(m_index + 1).arg(m_photos.size()));
    btnViewerPrior->setEnabled(m_index > 0);
    btnViewerNext->setEnabled(m_index < m_photos.size() - 1);
}

void TfrmViewer::keyPressEvent(QKeyEvent* event)
{
    // Only Left and Right are taken here; every other key goes to QDialog, so Escape still
    // rejects.
    if (event->key() == Qt::Key_Left)
        ShowPhoto(m_index - 1);
    else if (event->key() == Qt::Key_Right)
        ShowPhoto(m_index + 1);
    else
        QDialog::keyPressEvent(event);
}

void TfrmViewer::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Only activation changes of a visible window matter here.
    if (event->type() != QEvent::ActivationChange || !isVisible())
        return;
    // Only a window that had the focus can lose it: one that never got it stays up.
    if (isActiveWindow())
        m_wasActive = true;
    else if (m_wasActive)
        reject();
}

void TfrmViewer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    imgViewer->setGeometry(rect());
    layoutViewerNav->adjustSize();
    // The bar is centred horizontally and sits 8 px above the bottom edge.
    layoutViewerNav->move((width() - layoutViewerNav->width()) / 2, height() - 8 - layoutViewerNav->height());
}

bool TfrmViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgViewer && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release on the left half goes back and one on the right half goes forward: at x=300 of
        // 800 the previous photo is shown. Returning true consumes the event.
        ShowPhoto(mouse->position().x() < imgViewer->width() / 2.0 ? m_index - 1 : m_index + 1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
