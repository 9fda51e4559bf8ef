/*
 * A frameless, fixed-size start-up window that runs a caller-supplied start-up sequence one second
 * after it is built, then closes itself unless a final message is waiting for the user. The
 * constructor stores itself in a file-level guarded pointer, and Splash() returns that pointer so
 * the sequence can write status, question or final messages and toggle the activity indicator
 * while it runs. SetStartup must be called before the timer fires: with no sequence, Start treats
 * the start-up as failed. Holding Ctrl, Alt and Shift while pressing a key sets SkipAutoSync.
 */
#include "ui/shell/TfrmSplash.h"

#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 474;
constexpr int kLabelX = 34;
constexpr int kLabelY = 400;
constexpr int kButtonY = 430;
constexpr int kButtonWidth = 74;
constexpr int kRightMargin = 40;

// QPointer clears itself when the splash is destroyed, so Splash() returns null afterwards instead
// of a dangling pointer.
QPointer<TfrmSplash> g_splash;

} // namespace

TfrmSplash* Splash()
{
    return g_splash.data();
}

TfrmSplash::TfrmSplash(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Window)
{
    g_splash = this;
    setObjectName(u"TfrmSplash"_s);
    setWindowTitle(Config::AppTitle);
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);

    lblStatus = new QLabel(Config::SplashWaitText, this);
    lblStatus->setObjectName(u"lblStatus"_s);
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label fills the window's width less a kLabelX margin on each side: 512 - 2 * 34 = 444
    // pixels.
    lblStatus->setGeometry(kLabelX, kLabelY, kWidth - 2 * kLabelX, 28);
    lblStatus->setStyleSheet(u"color: #6E6D72; font-weight: bold;"_s);

    aniIndicator = new QProgressBar(this);
    aniIndicator->setObjectName(u"aniIndicator"_s);
    aniIndicator->setRange(0, 0); // runs without knowing how long
    aniIndicator->setTextVisible(false);
    aniIndicator->setGeometry(kLabelX, kLabelY + 4, 48, 12);
    aniIndicator->hide();

    btnYes = new QPushButton(u"Si"_s, this);
    btnYes->setObjectName(u"btnYes"_s);
    btnYes->hide();
    btnNo = new QPushButton(u"No"_s, this);
    btnNo->setObjectName(u"btnNo"_s);
    btnNo->hide();
    // "Cerrar" of a final message is the "No" button in another role.
    connect(btnNo, &QPushButton::clicked, this, [this] {
        // In question mode this handler ignores the click; only a final message closes the window
        // from this button.
        if (m_finalMessage)
            close();
    });

    tmrStart = new QTimer(this);
    tmrStart->setObjectName(u"tmrStart"_s);
    tmrStart->setSingleShot(true);
    tmrStart->setInterval(1000);
    connect(tmrStart, &QTimer::timeout, this, &TfrmSplash::Start);
    // Start runs synchronously inside the timer slot, so the delay gives the event loop a chance
    // to show and paint the window first.
    tmrStart->start();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TfrmSplash::SetStartup(std::function<bool()> sequence, std::function<void()> started)
{
    m_sequence = std::move(sequence);
    m_started = std::move(started);
}

void TfrmSplash::Start()
{
    tmrStart->stop();
    // If no sequence was set, this counts as a failed start.
    const bool ok = m_sequence ? m_sequence() : false;
    if (ok) {
        if (m_started)
            m_started();
        close();
        return;
    }
    // After a failure the window stays open only when the sequence's last message was a final one,
    // so the user can read it and press the button.
    if (!m_finalMessage)
        close();
}

void TfrmSplash::ShowSplashMessage(quint32 argb, const QString& text, bool pause, int mode)
{
    // Each call resets the final flag and hides both buttons, so only the latest message's mode
    // decides what is shown.
    m_finalMessage = false;
    btnYes->hide();
    btnNo->hide();
    const QColor colour = QColor::fromRgba(argb);
    lblStatus->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour.name()));
    lblStatus->setText(text);
    // The text is painted at once because the sequence may be keeping the event loop busy.
    lblStatus->repaint();
    switch (mode) {
    case ModeFinal:
        btnNo->setText(u"Cerrar"_s);
        btnNo->setGeometry(kWidth - kRightMargin - kButtonWidth, kButtonY, kButtonWidth, 26);
        btnNo->show();
        m_finalMessage = true;
        break;
    case ModeStatus:
        QApplication::processEvents();
        PauseWithEvents(pause ? 250 : 1);
        break;
    case ModeQuestion:
        btnNo->setText(u"No"_s);
        btnYes->setText(u"Si"_s);
        btnNo->setGeometry(kWidth - kRightMargin - kButtonWidth, kButtonY, kButtonWidth, 26);
        // "Si" sits left of "No" with an 8-pixel gap: "No" starts at x = 512 - 40 - 74 = 398, and
        // "Si" at 512 - 40 - 148 - 8 = 316.
        btnYes->setGeometry(kWidth - kRightMargin - 2 * kButtonWidth - 8, kButtonY, kButtonWidth, 26);
        btnYes->show();
        btnNo->show();
        break;
    default:
        break;
    }
}

void TfrmSplash::ShowIndicator(bool on)
{
    aniIndicator->setVisible(on);
    aniIndicator->setEnabled(on);
    // With the indicator on, the label starts 8 pixels past the indicator, at 34 + 48 + 8 = 90,
    // and is 512 - 90 - 34 = 388 wide.
    const int x = on ? aniIndicator->x() + aniIndicator->width() + 8 : kLabelX;
    lblStatus->setGeometry(x, kLabelY, kWidth - x - kLabelX, lblStatus->height());
    lblStatus->repaint();
    QApplication::processEvents();
}

void TfrmSplash::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    // All three modifiers must be held; other modifiers held as well do not matter, because the
    // mask keeps only these bits.
    if ((event->modifiers() & all) == all)
        SkipAutoSync = true;
    QWidget::keyPressEvent(event);
}

void TfrmSplash::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap picture = AppPicture(u"imgSplash"_s);
    // Without the picture, the window falls back to a filled background with the application text
    // centred on it.
    if (!picture.isNull()) {
        painter.drawPixmap(rect(), picture);
        return;
    }
    painter.fillRect(rect(), Colors::ServiceBlue);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, Config::AppInfoText);
}
