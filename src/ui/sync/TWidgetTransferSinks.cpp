/*
 * Routes a transfer's progress, status text, log lines and cancel offer into controls that a
 * window already owns. Each control is held through a QPointer, so one that is absent or already
 * deleted is skipped. Windows build one on the stack, install it with SetTransferSinks for a
 * single request and remove it before it goes out of scope.
 */
#include "ui/sync/TWidgetTransferSinks.h"

#include "ui/widgets/BusyGuard.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Progress bars count in int; large transfers are scaled to fit.
int Scaled(qint64 value, qint64 maximum)
{
    // Example: a maximum of 3,000,000,000 is over the int limit, so every value is divided by
    // 3,000,000,000 / 2,147,483,647 + 1 = 2, and the bar runs to 1,500,000,000.
    if (maximum <= std::numeric_limits<int>::max())
        return static_cast<int>(value);
    return static_cast<int>(value / (maximum / std::numeric_limits<int>::max() + 1));
}

int Tag(const QPushButton* button)
{
    return button->property("tag").toInt();
}

} // namespace

TWidgetTransferSinks::TWidgetTransferSinks(QProgressBar* bar, QLabel* status, QPlainTextEdit* log, QPushButton* action)
    : m_bar(bar), m_status(status), m_log(log), m_action(action)
{
    // Starts from the bar's own maximum, so ProgressMaximum has an answer before any progress
    // arrives.
    if (m_bar)
        m_maximum = m_bar->maximum();
    // The transfer's cancel works while the program is busy with the transfer.
    TBusyGuard::AllowWhileBusy(m_action);
}

bool TWidgetTransferSinks::HasStatus() const
{
    return m_status;
}

void TWidgetTransferSinks::SetStatusText(const QString& text)
{
    if (m_status) {
        m_status->setText(text);
        m_status->repaint();
    }
}

void TWidgetTransferSinks::SetProgress(qint64 maximum, qint64 position)
{
    if (!m_bar)
        return;
    // A negative maximum keeps the one already known, so a caller can report a position alone; the
    // position is capped at the maximum.
    if (maximum >= 0)
        m_maximum = maximum;
    m_bar->setMaximum(Scaled(m_maximum, m_maximum));
    m_bar->setValue(Scaled(std::min(position, m_maximum), m_maximum));
}

qint64 TWidgetTransferSinks::ProgressMaximum() const
{
    return m_maximum;
}

void TWidgetTransferSinks::AppendLogLine(const QString& line)
{
    if (!m_log)
        return;
    m_log->appendPlainText(line);
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

void TWidgetTransferSinks::AppendLogSeparator()
{
    AppendLogLine(QString(60, u'-'));
}

void TWidgetTransferSinks::OfferAction()
{
    if (!m_action)
        return;
    if (Tag(m_action) != 0) {
        m_action->setEnabled(true);
        return;
    }
    m_action->show();
    // The bar ends 8 pixels left of the button.
    if (m_bar)
        m_bar->resize(m_action->x() - 8 - m_bar->x(), m_bar->height());
}

void TWidgetTransferSinks::WithdrawAction()
{
    if (!m_action)
        return;
    if (Tag(m_action) != 0) {
        m_action->setEnabled(false);
        return;
    }
    m_action->hide();
    // Back to full length, reaching the button's right edge.
    if (m_bar)
        m_bar->resize(m_action->x() + m_action->width() - m_bar->x(), m_bar->height());
}
