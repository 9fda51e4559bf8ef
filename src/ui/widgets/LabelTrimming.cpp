/*
 * Paints an elided copy of a label's text in place of QLabel's own painting, through one shared
 * event filter switched on per label by the "textTrimming" property. SetLabelTrimming stores the
 * property and installs or removes the filter. The filter paints only one-line plain text that
 * overflows and leaves everything else to QLabel.
 */
#include "ui/widgets/LabelTrimming.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace {

const char* const kTrimming = "textTrimming";

class TLabelTrimmer : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* label = qobject_cast<QLabel*>(watched);
        // Labels with the property off, word-wrapped labels and labels showing a pixmap are left
        // to QLabel.
        if (!label || !label->property(kTrimming).toBool() || label->wordWrap() || !label->pixmap().isNull())
            return false;
        const QString text = label->text();
        const bool rich =
            label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (text.isEmpty() || rich || text.contains(u'\n'))
            return false;
        // The text area copies QLabel's own margin and indent, with a negative indent counting as
        // none.
        const int inset = label->margin() + std::max(0, label->indent());
        const QRect area = label->contentsRect().adjusted(inset, label->margin(), -inset, -label->margin());
        const QFontMetrics metrics(label->font());
        if (metrics.horizontalAdvance(text) <= area.width())
            return false;
        // Returning true skips QLabel's paint, so the widget background is drawn here first.
        QPainter painter(label);
        QStyleOption option;
        option.initFrom(label);
        label->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, label);
        label->style()->drawItemText(&painter, area,
                                     int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
                                     label->palette(), label->isEnabled(),
                                     metrics.elidedText(text, Qt::ElideRight, area.width()), label->foregroundRole());
        return true;
    }
};

TLabelTrimmer& Trimmer()
{
    // A single instance is used by every label, so removing it by address also works.
    static TLabelTrimmer trimmer;
    return trimmer;
}

} // namespace

void SetLabelTrimming(QLabel* label, bool on)
{
    label->setProperty(kTrimming, on);
    // The filter is removed before it is installed, so repeated calls keep at most one filter;
    // turning trimming off only removes it.
    label->removeEventFilter(&Trimmer());
    if (on)
        label->installEventFilter(&Trimmer());
    label->update();
}

void ApplyLabelTrimming(QWidget* window, bool on)
{
    for (QLabel* label : window->findChildren<QLabel*>())
        SetLabelTrimming(label, on);
}

bool LabelTrimmed(const QLabel* label)
{
    return label->property(kTrimming).toBool();
}
