/*
 * Draws a centred row of clickable page labels: the first and previous words, a window of page
 * numbers, then the next and last words. Show stores the page, the page count and the unknown
 * flag, then Fill deletes the old labels, works out how many numbers fit the current width, and
 * creates a label for each, with a click action that emits StepAsked or PageAsked. Place only
 * moves the existing labels. A resize rebuilds the labels when the width changed and only
 * re-centres them otherwise.
 */
#include "ui/properties/PageStripBar.h"

#include "search/ResultLists.h"

#include <QLabel>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The gap between neighbouring labels; Fill counts it when budgeting the width and Place uses it
// when moving the labels, so both agree.
constexpr int kStripSpacing = 2;

// A page number or word of the page strip.
class TStripLabel : public QLabel {
public:
    // The current page's label gets an empty action, so clicking it does nothing.
    TStripLabel(const QString& text, std::function<void()> action, QWidget* parent)
        : QLabel(text, parent), m_action(std::move(action))
    {}

protected:
    // Passing parentWidget() as the context means Qt drops the queued call if the bar is destroyed
    // before the event loop runs it.
    void mousePressEvent(QMouseEvent*) override
    {
        // After this event: the page the action shows fills the strip again, which deletes
        // this label while Qt is still delivering the click to it.
        if (m_action && parentWidget())
            QTimer::singleShot(0, parentWidget(), m_action);
    }

private:
    std::function<void()> m_action;
};

} // namespace

// Horizontally ignored, so the layout decides the width whatever the labels need; Fill fixes the
// height.
TPageStripBar::TPageStripBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"rectPropResultPages"_s);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Always rebuilds, even when the values are the same as before.
void TPageStripBar::Show(int page, int pages, bool unknown)
{
    m_page = page;
    m_pages = pages;
    m_unknown = unknown;
    Fill();
}

void TPageStripBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width changes how many numbers fit, so the labels must be rebuilt; a height-only
    // change just re-centres them.
    if (width() != m_width)
        Fill();
    else
        Place();
}

void TPageStripBar::Fill()
{
    // The labels are direct children, so deleting the children removes the previous strip;
    // m_labels is cleared right after so it holds no deleted pointers.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    m_labels.clear();
    m_width = width();
    // Each label is as wide as its text needs, never narrower than the strip's usual 26
    // units for a number and 60 for a word; as many numbers as the list's width holds.
    QFont bold = font();
    bold.setPixelSize(12);
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QString words[] = {u"Primera"_s, u"Anterior"_s, u"Siguiente"_s, u"Última"_s};
    const auto wordWidth = [&](const QString& word) { return std::max(60, metrics.horizontalAdvance(word) + 8); };
    int wordsWidth = 0;
    for (const QString& word : words)
        wordsWidth += wordWidth(word) + kStripSpacing;
    // Measured on the highest page number. For example, 250 pages whose "250" measures 24 px gives
    // max(26, 32) = 32.
    const int numberWidth = std::max(26, metrics.horizontalAdvance(QString::number(std::max(m_pages, 1))) + 8);
    const int room = m_width - wordsWidth;
    // If all four words take 60 px, they use 4 × 62 = 248; at width 700 that leaves 452, and with
    // 26-px numbers 452 / 28 = 16 numbers. A negative room still asks for one number.
    const TPageStrip strip = PageStripWindow(m_page, m_pages, std::max(1, room / (numberWidth + kStripSpacing)));
    // The height is set before the early return, so an empty strip keeps its height.
    setFixedHeight(metrics.height() + 6);
    if (!strip.visible || m_unknown)
        return;
    const auto add = [&](const QString& text, int width, bool current, std::function<void()> action) {
        // The current page gets no action, a red colour and no hand cursor.
        auto* label = new TStripLabel(text, current ? std::function<void()>() : std::move(action), this);
        label->setFont(bold);
        // The labels are not in a layout; they are sized here and moved by Place, 2 px shorter
        // than the strip.
        label->resize(width, metrics.height() + 4);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(u"color: %1;"_s.arg(current ? u"#F81C1C"_s : u"#404040"_s));
        if (!current)
            label->setCursor(Qt::PointingHandCursor);
        label->show();
        m_labels << label;
    };
    add(words[0], wordWidth(words[0]), false, [this] { Q_EMIT StepAsked(0); });
    add(words[1], wordWidth(words[1]), false, [this] { Q_EMIT StepAsked(1); });
    for (int p = strip.first; p <= strip.last; ++p)
        add(QString::number(p), numberWidth, p == m_page, [this, p] { Q_EMIT PageAsked(p); });
    add(words[2], wordWidth(words[2]), false, [this] { Q_EMIT StepAsked(2); });
    add(words[3], wordWidth(words[3]), false, [this] { Q_EMIT StepAsked(3); });
    Place();
}

void TPageStripBar::Place()
{
    // Starting at minus one gap counts n − 1 gaps for n labels: widths 60, 26 and 60 give −2 + 62
    // + 28 + 62 = 150.
    int total = -kStripSpacing;
    for (QLabel* label : std::as_const(m_labels))
        total += label->width() + kStripSpacing;
    // When the labels are wider than the strip, the clamp starts them at the left edge, and they
    // run off at the right.
    int x = std::max(0, (width() - total) / 2);
    for (QLabel* label : std::as_const(m_labels)) {
        label->move(x, (height() - label->height()) / 2);
        x += label->width() + kStripSpacing;
    }
}
