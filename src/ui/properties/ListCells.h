#pragma once

#include <QEvent>
#include <QLabel>

#include <functional>
#include <vector>

class QCheckBox;
class QGridLayout;

// The cells and columns shared by the property list's headers and rows. A header and its
// rows lay their columns out with the same grid (same lead, spacing, minimum widths and
// stretch), so that every cell sits exactly under its caption whatever the list's width.
namespace ListCells {

constexpr int kExpandedRowHeight = 87;
constexpr int kSummaryRowHeight = 29;
constexpr int kSelectionRowHeight = 40;

// A column of a list layout.
struct TListColumn {
    const char* name; // the caption's name in the header
    const char* caption;
    const char* key; // sort key; "" when the column does not order
    // Share of the width left once every column has its minimum. Columns of codes, prices
    // and figures are at least as wide as their longest value (sample); names take most
    // of the rest.
    int stretch;
    const char* sample;
    bool centred;
    // The caption of the column's second line, where its rows have one.
    const char* name2 = nullptr;
    const char* caption2 = nullptr;
    const char* key2 = "";
};

// An own summary row's picture buttons: modify, and withdraw or recover.
constexpr int kRowIconButton = 22;
constexpr int kRowIconSpacing = 2;
// From the row's right end to its buttons.
constexpr int kRowActionsInset = 6;

constexpr int kPhotoWidth = 84;
constexpr int kPhotoHeight = 63;
constexpr int kMarkWidth = 20;
constexpr int kRowMargin = 4;
constexpr int kColumnSpacing = 4;

enum class TColumnSet { Expanded, Summary, OwnSummary, Selection };
std::vector<TListColumn> Columns(TColumnSet set);
// Lead column, stretches and minimum widths shared by a header and its rows.
void SetUpColumns(QGridLayout* grid, int lead, const std::vector<TListColumn>& columns, const QFont& font);
Qt::Alignment CellAlignment(const TListColumn& column, Qt::Alignment vertical);
inline QLabel* Text(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// A header of the list: its captions (a click on one with a key asks orderBy for it) and,
// named selectAllName, the box that marks the page. Hidden until its layout shows.
QWidget* BuildHeader(QWidget* parent, const QString& name, int lead, TColumnSet set, const QString& selectAllName,
                     const std::function<void(const QString&)>& orderBy);
// A box whose click removes: the remove picture while the pointer is over it.
void SetRemovePicture(QCheckBox* box);

// A cell of a list row or header: it shows as much of its text as its place holds, cut
// at a word with an ellipsis, and the whole text as a tooltip when it had to cut. Cells
// take their width from the columns, never from their text, so that a long name cannot
// push its neighbours out of line or over each other.
class TCellLabel : public QLabel {
public:
    TCellLabel(const QString& name, const QString& text, bool wrap, QWidget* parent) : QLabel(parent), m_wrap(wrap)
    {
        setObjectName(name);
        setTextFormat(Qt::PlainText);
        setWordWrap(wrap);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        SetFullText(text);
    }
    void SetFullText(const QString& text)
    {
        m_full = text;
        setProperty("fullText", text);
        Fit();
    }
    QString FullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        Fit();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            Fit();
    }

private:
    bool Fits(const QFontMetrics& metrics, const QString& text, int width, int height) const;
    void Fit();

    QString m_full;
    bool m_wrap = false;
    bool m_fitting = false;
};

// A header caption that orders the list by its key when clicked; captions of columns
// without a key only name them.
class THeaderLabel : public TCellLabel {
public:
    THeaderLabel(const QString& name, const QString& caption, const QString& key,
                 std::function<void(const QString&)> orderBy, QWidget* parent)
        : TCellLabel(name, caption, false, parent), m_key(key), m_orderBy(std::move(orderBy))
    {
        setProperty("caption", caption);
        if (!key.isEmpty()) {
            setCursor(Qt::PointingHandCursor);
            setProperty("sortKey", key);
        }
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (!m_key.isEmpty())
            m_orderBy(m_key);
    }

private:
    QString m_key;
    std::function<void(const QString&)> m_orderBy;
};

} // namespace ListCells
