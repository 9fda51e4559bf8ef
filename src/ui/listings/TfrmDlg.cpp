/*
 * Asks the user to confirm withdrawing, suspending or recovering a property, with a reason picked
 * from a list for the modes that need one. The caller sets the property code and then calls
 * SetMode. SetMode words the texts, fills the reason list and lays the controls out again.
 * TakeSelectedReason keeps the chosen reason code and the state of "Aceptar" in step with the
 * list. Controls sit at fixed coordinates, so ArrangeControls must run after any change to the
 * note or to the list's visibility; it also fixes the dialog's size.
 */
#include "ui/listings/TfrmDlg.h"

#include "core/MiscFunc.h"
#include "listings/ReasonLists.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

constexpr int kClientWidth = 400;
constexpr int kMargin = 12;
constexpr int kIconSize = 48;
// The text column starts right of the icon, at 12 + 48 + 12 = 72 pixels.
constexpr int kTextLeft = kMargin + kIconSize + kMargin;
constexpr int kListHeight = 150;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
constexpr QRgb kWithdrawNoteColour = 0xFFF5070C;

const QString kWithdrawLocalTitle = u"Eliminar propiedad"_s;
const QString kWithdrawLocalNote = u"Esta propiedad todavía no fue enviada al servidor: se eliminará por completo "_s
                                   u"junto con sus fotos. Esta operación no se puede deshacer."_s;
const QString kWithdrawTitle = u"Dar de baja la propiedad"_s;
const QString kWithdrawNote = u"La propiedad %1 dejará de estar vigente. Seleccione el motivo de la baja."_s;
const QString kSuspendTitle = u"Suspender la propiedad"_s;
const QString kSuspendNote = u"La propiedad %1 quedará suspendida. Seleccione el motivo de la suspensión."_s;
const QString kRecoverTitle = u"Recuperar la propiedad"_s;
const QString kRecoverNote = u"Se solicitará al servidor que la propiedad %1 vuelva a estar vigente."_s;

} // namespace

TfrmDlg::TfrmDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TfrmDlg"_s);
    setWindowTitle(QString());
    setModal(true);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(u"imgIcon"_s);
    imgIcon->setGeometry(kMargin, kMargin, kIconSize, kIconSize);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(u"lblTitle"_s);
    QFont titleFont = lblTitle->font();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblTitle->setGeometry(kTextLeft, kMargin, kClientWidth - kTextLeft - kMargin, 26);

    lblNote = new QLabel(this);
    lblNote->setObjectName(u"lblNote"_s);
    lblNote->setWordWrap(true);
    lblNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label's own palette is kept so that each SetMode starts from it and a colour set for one
    // mode does not carry over to the next.
    m_notePalette = lblNote->palette();

    lstboxReasons = new QListWidget(this);
    lstboxReasons->setObjectName(u"lstboxReasons"_s);
    lstboxReasons->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list stays hidden until a mode that takes a reason shows it; TakeSelectedReason and
    // ArrangeControls both branch on this.
    lstboxReasons->hide();
    connect(lstboxReasons, &QListWidget::itemSelectionChanged, this, &TfrmDlg::TakeSelectedReason);
    // Picking a reason with a double click is the answer itself.
    connect(lstboxReasons, &QListWidget::itemDoubleClicked, this, [this] {
        // The dialog accepts only if TakeSelectedReason has already turned the selection into a
        // reason code; a double click on an item that gave no code does nothing.
        if (m_reasonCode != -1)
            accept();
    });

    btnCancel = new QPushButton(u"Cancelar"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    btnOk = new QPushButton(u"Aceptar"_s, this);
    btnOk->setObjectName(u"btnOk"_s);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    ArrangeControls();
}

bool TfrmDlg::SetMode(int mode)
{
    // An out-of-range mode leaves the dialog and m_mode as they were.
    if (mode < ModeWithdraw || mode > ModeRecover)
        return false;
    m_mode = mode;
    QStyle::StandardPixmap icon = QStyle::SP_TrashIcon;
    QString title;
    QString note;
    bool withList = false;
    TReasonKind kind = TReasonKind::Withdrawal;
    // The code is formatted once here; the suspension, recovery and server-withdrawal notes use it
    // through %1, the local withdrawal note does not.
    const QString code = FormatCode(m_propCode);
    switch (mode) {
    case ModeWithdraw:
        // A property whose code IsLocalCode accepts gets no reason list, and the note saying it
        // will be deleted with its photos instead.
        if (IsLocalCode(m_propCode)) {
            title = kWithdrawLocalTitle;
            note = kWithdrawLocalNote;
        } else {
            title = kWithdrawTitle;
            note = kWithdrawNote.arg(code);
            withList = true;
        }
        break;
    case ModeSuspend:
        icon = QStyle::SP_BrowserStop;
        title = kSuspendTitle;
        note = kSuspendNote.arg(code);
        withList = true;
        kind = TReasonKind::Standby;
        break;
    default:
        icon = QStyle::SP_BrowserReload;
        title = kRecoverTitle;
        note = kRecoverNote.arg(code);
        break;
    }

    imgIcon->setPixmap(style()->standardIcon(icon).pixmap(kIconSize, kIconSize));
    lblTitle->setText(title);
    lblNote->setText(note);
    // Each mode starts from the stored palette, so only withdrawal gets the fixed note colour and
    // other modes return to the default.
    QPalette palette = m_notePalette;
    if (mode == ModeWithdraw)
        palette.setColor(QPalette::WindowText, QColor::fromRgba(kWithdrawNoteColour));
    lblNote->setPalette(palette);

    // This stays true for modes without a list, so only a failing LoadReasons makes SetMode return
    // false; the list is still shown in that case, with whatever rows were read.
    bool loaded = true;
    lstboxReasons->clear();
    if (withList) {
        std::vector<TReason> reasons;
        loaded = LoadReasons(kind, reasons);
        for (const TReason& reason : reasons) {
            auto* item = new QListWidgetItem(reason.Name, lstboxReasons);
            // Each item carries its reason code, and TakeSelectedReason reads it back from here.
            item->setData(Qt::UserRole, reason.Code);
        }
    }
    lstboxReasons->setVisible(withList);
    // Clearing the list dropped any selection, so this resets the reason to -1 and disables
    // "Aceptar" whenever the list is shown.
    TakeSelectedReason();
    ArrangeControls();
    return loaded;
}

void TfrmDlg::TakeSelectedReason()
{
    m_reasonCode = -1;
    // isHidden is used rather than isVisible because it reflects setVisible on the list even while
    // the dialog itself is not on screen yet.
    if (!lstboxReasons->isHidden()) {
        const QList<QListWidgetItem*> selected = lstboxReasons->selectedItems();
        if (!selected.isEmpty()) {
            bool ok = false;
            // The code is read as trimmed text and parsed; anything that does not parse as an
            // integer leaves the reason at -1.
            const int code = selected.first()->data(Qt::UserRole).toString().trimmed().toInt(&ok);
            if (ok)
                m_reasonCode = code;
        }
    }
    // With a list on show the answer is a reason: "Aceptar" waits for one.
    btnOk->setEnabled(lstboxReasons->isHidden() || m_reasonCode != -1);
}

void TfrmDlg::ArrangeControls()
{
    const int textWidth = kClientWidth - kTextLeft - kMargin;
    // With the title at top 12 and height 26, its bottom is 37, so the note starts at 37 + 1 + 6 =
    // 44.
    const int noteTop = lblTitle->geometry().bottom() + 1 + 6;
    // This is the wrapped height for the 316-pixel text width (400 - 72 - 12), but never less than
    // one line, so an empty note still keeps its place.
    const int noteHeight = std::max(lblNote->heightForWidth(textWidth), lblNote->fontMetrics().height());
    lblNote->setGeometry(kTextLeft, noteTop, textWidth, noteHeight);
    // The first free row is below whichever ends lower, the note or the icon (icon bottom 12 + 48
    // - 1 = 59).
    int above = std::max(lblNote->geometry().bottom(), imgIcon->geometry().bottom()) + 1;
    if (!lstboxReasons->isHidden()) {
        lstboxReasons->setGeometry(kMargin, above + kMargin, kClientWidth - 2 * kMargin, kListHeight);
        above = lstboxReasons->geometry().bottom() + 1;
    }
    // For example, a note ending at 80 with no list gives above = 81 and buttons at 105. "Aceptar"
    // then sits at x 288 and "Cancelar" at 288 - 8 - 100 = 180, and the dialog is 105 + 30 + 12 =
    // 147 pixels high.
    const int buttonsTop = above + 24;
    btnOk->setGeometry(kClientWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    btnCancel->setGeometry(btnOk->x() - 8 - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    setFixedSize(kClientWidth, btnOk->geometry().bottom() + 1 + 12);
}

void TfrmDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // This runs again at show time so the button state matches the list as the user first sees it.
    TakeSelectedReason();
    const int screenWidth = ScreenWidth();
    const int screenHeight = ScreenHeight();
    // A dialog without a parent is centred on the screen, and only when both screen sizes are
    // positive.
    if (!parentWidget() && screenWidth > 0 && screenHeight > 0)
        move((screenWidth - width()) / 2, (screenHeight - height()) / 2);
}
