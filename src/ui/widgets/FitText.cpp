/*
 * Shrinks a line edit's font from 12 px toward 9 px until its text fits, and sets the size through
 * the field's style sheet along with the style kept in its "fitStyle" property. Watch installs one
 * shared filter that reruns Fit on every resize.
 */
#include "ui/widgets/FitText.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLargest = 12, kSmallest = 9;

class TFitFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                FitText::Fit(edit);
        return false;
    }
};

} // namespace

namespace FitText {

void Watch(QLineEdit* edit)
{
    // Created on the first Watch and owned by the application; every watched field shares it.
    static auto* filter = new TFitFilter(qApp);
    edit->installEventFilter(filter);
}

void SetStyle(QLineEdit* edit, const QString& style)
{
    edit->setProperty("fitStyle", style);
    Fit(edit);
}

void Fit(QLineEdit* edit)
{
    const QString style = edit->property("fitStyle").toString();
    const QString text = edit->text();
    // The usable width is the contents width less both text margins and 8 px of slack.
    const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 8;
    int size = kLargest;
    QFont font = edit->font();
    // Sizes 12 down to 10 are measured, and the first that fits is kept. If none fits, the loop
    // ends at 9 unmeasured, and empty text keeps 12.
    for (; size > kSmallest; --size) {
        font.setPixelSize(size);
        if (text.isEmpty() || QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
    }
    const QString sheet = u"QLineEdit { %1 font-size: %2px; }"_s.arg(style).arg(size);
    // The sheet is replaced only when it differs, since every resize reruns Fit.
    if (edit->styleSheet() != sheet)
        edit->setStyleSheet(sheet);
    edit->setToolTip(text);
    edit->setCursorPosition(0);
}

} // namespace FitText
