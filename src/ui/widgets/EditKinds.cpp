/*
 * Enforces per-field input kinds, read from each line edit's "tag" property, and draws the
 * three-state filter box. The free functions map a tag to a character test and a whole-text test.
 * TEditKindFilter applies them at two points: eventFilter drops refused keystrokes, and
 * TextChanged clears or resets refused text. Watch connects TextChanged to the edit's text signals
 * and stores the "thousands" and "digits" properties that both points read. TTriStateBox keeps its
 * value in m_value and mirrors it into its own "tag" property.
 */
#include "ui/widgets/EditKinds.h"

#include "core/MiscFunc.h"
#include "db/InstallContext.h"
#include "ui/widgets/Style.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

using namespace Qt::StringLiterals;

bool IsNumericKind(int tag)
{
    // Year fields count as numeric here, so a lone "0" is dropped from them on focus changes, just
    // as from digit fields.
    return tag == 1 || tag == 101 || tag == 6;
}

bool KindAcceptsChar(int tag, QChar c)
{
    // This is the per-keystroke test, so a year field accepts any digit here; its length and value
    // are judged later by the whole-text test.
    switch (tag) {
    case 1:
    case 101:
    case 6:
        return InCharClass(c, TCharClass::Digits);
    case 2:
        return InCharClass(c, TCharClass::Alphanumeric);
    case 3:
        return InCharClass(c, TCharClass::GeneralText);
    case 4:
        return InCharClass(c, TCharClass::NameText);
    case 5:
        return InCharClass(c, TCharClass::EmailChars);
    default:
        return true;
    }
}

bool KindAcceptsText(int tag, const QString& text, int maxLength)
{
    // An empty field passes every kind, so clearing a field is never refused.
    if (text.isEmpty())
        return true;
    switch (tag) {
    case 1:
    case 101:
        return IsDigits(text, maxLength, true);
    case 2:
        return IsAlphanumeric(text);
    case 3:
        return IsGeneralText(text);
    case 4:
        return IsNameText(text);
    case 5:
        return IsEmail(text);
    case 6:
        return IsYear(text);
    default:
        return true;
    }
}

TEditKindFilter::TEditKindFilter(QObject* parent) : QObject(parent) {}

void TEditKindFilter::Watch(QLineEdit* edit, bool thousands)
{
    edit->installEventFilter(this);
    edit->setProperty("thousands", thousands);
    // The length limit counts digits; the separators shown outside editing need room too.
    const int digits = edit->maxLength() > 0 && edit->maxLength() < 32767 ? edit->maxLength() : 9;
    edit->setProperty("digits", digits);
    if (thousands)
        edit->setMaxLength(digits + (digits - 1) / 3);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { TextChanged(edit); });
    // textEdited covers typing, while textChanged also fires for setText and paste; text set while
    // the field is not focused is left unchecked.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        // Pasted or set text: checked as a whole.
        if (!edit->hasFocus())
            return;
        TextChanged(edit);
    });
}

void TEditKindFilter::TextChanged(QLineEdit* edit)
{
    // A checking function that returns false switches the check off; with none set, every change
    // is checked.
    if (m_checking && !m_checking())
        return;
    const int tag = edit->property("tag").toInt();
    const int digits = edit->property("digits").toInt();
    // A year is judged when the field is left: while typing, "1" is on its way to "1990".
    if (tag == 6 && edit->hasFocus()) {
        // While the field is focused, up to four digits pass. Anything else, such as a fifth digit
        // or a letter, goes straight to the reset below without the year test.
        if (edit->text().size() <= 4 && AllInClass(edit->text(), TCharClass::Digits))
            return;
    } else if (KindAcceptsText(tag, edit->text(), digits > 0 ? digits : 9)) {
        return;
    }
    // The replacement text fires textChanged again but passes (empty always does, and four digits
    // do while focused), so the check does not loop.
    if (edit->objectName() == u"edtFilterAnoHasta"_s)
        edit->setText(QString::number(LastSyncTime().date().year()));
    else
        edit->clear();
}

bool TEditKindFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QObject::eventFilter(watched, event);
    const int tag = edit->property("tag").toInt();
    // Read-only fields keep the text they show; separators are added and removed only on editable
    // fields.
    const bool thousands = edit->property("thousands").toBool() && !edit->isReadOnly();
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter becomes a Tab press sent to the field itself, which moves focus on; the original
        // key is consumed.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &tab);
            return true;
        }
        const QString typed = key->text();
        // Only single printable characters typed without Ctrl are tested, so shortcuts such as
        // paste still reach the field, and pasted text is judged by TextChanged.
        if (typed.size() == 1 && typed[0].isPrint() && !(key->modifiers() & Qt::ControlModifier) &&
            !KindAcceptsChar(tag, typed[0]))
            return true;
        break;
    }
    case QEvent::FocusIn:
        // Entering the field shows bare digits ("1.234" becomes "1234"), and a lone "0" becomes
        // empty so typing starts fresh.
        if (thousands) {
            QString text = edit->text().remove(u'.');
            if (text == u"0"_s && IsNumericKind(tag))
                text.clear();
            edit->setText(text);
        }
        break;
    case QEvent::FocusOut:
        // Leaving a year field runs the full year test that TextChanged skips while typing, with
        // the same reset and the same checking switch.
        if (tag == 6 && !KindAcceptsText(tag, edit->text(), 4) && (!m_checking || m_checking())) {
            if (edit->objectName() == u"edtFilterAnoHasta"_s)
                edit->setText(QString::number(LastSyncTime().date().year()));
            else
                edit->clear();
        }
        if (thousands) {
            QString text = edit->text().remove(u'.');
            if (text == u"0"_s && IsNumericKind(tag))
                text.clear();
            // Separators are put back on leaving; an empty field stays empty.
            edit->setText(text.isEmpty() ? text : FormatThousandsText(text));
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

TTriStateBox::TTriStateBox(QWidget* parent) : QWidget(parent)
{
    setFixedSize(13, 13);
    setCursor(Qt::PointingHandCursor);
    // The "tag" property holds the value from construction on, and SetTriState keeps it in step.
    setProperty("tag", m_value);
}

void TTriStateBox::SetTriState(int value)
{
    m_value = value >= -1 && value <= 1 ? value : -1;
    setProperty("tag", m_value);
    update();
}

void TTriStateBox::mousePressEvent(QMouseEvent*)
{
    if (!isEnabled())
        return;
    // Cycles -1, 0, 1 and back to -1. Changed is emitted only for clicks, not for SetTriState.
    SetTriState(m_value == 1 ? -1 : m_value + 1);
    Q_EMIT Changed(m_value);
}

void TTriStateBox::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void TTriStateBox::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void TTriStateBox::paintEvent(QPaintEvent*)
{
    // Loaded once, on the first paint of any box, and shared by all boxes.
    static const QPixmap sprite = AppPicture(u"imgTriState"_s);
    QPainter painter(this);
    const int column = m_value + 1;
    // Cells are 13 px, so value 1 under the mouse takes column 2, row 1: the source rectangle (26,
    // 13, 13, 13).
    const int row = !isEnabled() ? 2 : m_hover ? 1 : 0;
    painter.drawPixmap(rect(), sprite, QRect(column * 13, row * 13, 13, 13));
}
