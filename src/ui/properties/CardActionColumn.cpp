/*
 * Builds a fixed-width column of action buttons for a property card and keeps it in step with the
 * card's listing. The constructor creates the buttons as children of this widget without a layout.
 * It wires new, modify, copy, save and cancel to the card's edit methods, and the sharing buttons
 * to free functions that take the card's property code. Update must run whenever the listing, the
 * edit mode or the user changes: it decides each button's visibility and enabled state and moves
 * every column button to its slot. Suspension, withdrawal and recovery each check the code and the
 * role, run TfrmDlg in the matching mode, then call the service. Suspension and withdrawal report
 * the change through ListingChanged.
 */
#include "ui/properties/CardActionColumn.h"

#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "listings/OwnProperty.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "ui/listings/CardActions.h"
#include "ui/listings/TfrmDlg.h"
#include "ui/properties/PropertyCard.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Each button has its slot, 36 pixels apart, and keeps it while hidden.
constexpr int kActionStep = 36;
// The column is 4 pixels wider than its buttons.
constexpr int kActionWidth = 96;

// Makes a column button 96 by 32 pixels; the slot step of 36 leaves a 4-pixel gap below each one.
// autoDefault is off so that a focused button does not become the default button.
QPushButton* ActionButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFixedSize(kActionWidth, kActionStep - 4);
    return b;
}

} // namespace

TCardActionColumn::TCardActionColumn(TPropertyCard& card) : QWidget(&card), m_card(card)
{
    setObjectName(u"layoutPropActions"_s);
    btnPropNew = ActionButton(this, u"btnPropNew"_s, u"Nueva\npropiedad"_s);
    btnPropMod = ActionButton(this, u"btnPropMod"_s, u"Modificar\npropiedad"_s);
    btnPropSuspend = ActionButton(this, u"btnPropSuspend"_s, u"Suspender\npropiedad"_s);
    btnPropDel = ActionButton(this, u"btnPropDel"_s, u"Dar de baja\npropiedad"_s);
    btnPropRecovery = ActionButton(this, u"btnPropRecovery"_s, u"Recuperar\npropiedad"_s);
    btnPropCopy = ActionButton(this, u"btnPropCopy"_s, u"Copiar\npropiedad"_s);
    btnPropSave = ActionButton(this, u"btnPropSave"_s, u"Guardar"_s);
    btnPropCancel = ActionButton(this, u"btnPropCancel"_s, u"Cancelar"_s);
    btnPropShare = ActionButton(this, u"btnPropShare"_s, u"Compartir"_s);
    btnPropQR = ActionButton(this, u"btnPropQR"_s, u"Código QR"_s);
    btnPropSavePhotos = ActionButton(this, u"btnPropSavePhotos"_s, u"Guardar\nfotos"_s);
    // A fixed width is needed because the buttons are placed by move rather than by a layout, so
    // nothing else gives the column its size.
    setFixedWidth(kActionWidth + 4);
    connect(btnPropNew, &QPushButton::clicked, this, [this] { m_card.StartEdit(EditNew); });
    connect(btnPropMod, &QPushButton::clicked, this, [this] { m_card.StartEdit(EditModify); });
    connect(btnPropCopy, &QPushButton::clicked, this, [this] { m_card.StartEdit(EditCopy); });
    connect(btnPropSave, &QPushButton::clicked, this, [this] { m_card.SaveEdit(); });
    connect(btnPropCancel, &QPushButton::clicked, this, [this] { m_card.CancelEdit(); });
    // These three buttons go through the member slots below, which check permissions and ask for a
    // reason. The edit buttons above hand straight over to the card.
    connect(btnPropSuspend, &QPushButton::clicked, this, &TCardActionColumn::SuspendProperty);
    connect(btnPropDel, &QPushButton::clicked, this, &TCardActionColumn::WithdrawProperty);
    connect(btnPropRecovery, &QPushButton::clicked, this, &TCardActionColumn::RequestRecovery);

    // The bar buttons are created hidden and with no fixed size, and Update never moves them. It
    // only toggles whether they are visible.
    const auto barButton = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->hide();
        return b;
    };
    btnPropVisit = barButton(u"btnPropVisit"_s, u"Pedir visita"_s);
    btnPropReportThis = barButton(u"btnPropReportThis"_s, u"Denunciar"_s);
    btnPropShare->setToolTip(u"Comparte la propiedad en una red social"_s);
    btnPropQR->setToolTip(u"Guarda el código QR de la propiedad como imagen"_s);
    btnPropSavePhotos->setToolTip(u"Guarda las fotos de la propiedad en una carpeta"_s);
    btnPropReportThis->setToolTip(u"Denuncia la propiedad ante Vodadez Korvel"_s);
    btnPropVisit->setToolTip(u"Pide una visita a la inmobiliaria de la propiedad"_s);
    connect(btnPropShare, &QPushButton::clicked, this,
            [this] { ShareProperty(&m_card, m_card.PropertyCode(), m_card.Summary()); });
    connect(btnPropQR, &QPushButton::clicked, this, [this] { SavePropertyQR(&m_card, m_card.PropertyCode()); });
    connect(btnPropSavePhotos, &QPushButton::clicked, this,
            [this] { SavePropertyPhotos(&m_card, m_card.PropertyCode()); });
    connect(btnPropReportThis, &QPushButton::clicked, this,
            [this] { DenounceProperty(&m_card, m_card.PropertyCode()); });
    connect(btnPropVisit, &QPushButton::clicked, this,
            [this] { RequestPropertyVisit(&m_card, m_card.PropertyCode(), m_card.VisitAddress()); });
}

// Exactly one of three cases applies. While editing, only Guardar and Cancelar show. For the
// agency's own listing outside an edit, the full column shows. For another agency's listing, only
// the visit and denunciation buttons are set visible. With no listing (code 0), nothing is visible
// and the column itself is hidden.
void TCardActionColumn::Update(const TListingState& state)
{
    const qint64 code = m_card.PropertyCode();
    const bool editing = m_card.EditMode() != 0;
    const bool shown = code > 0;
    const bool own = shown && state.Own;
    // Role 2 is treated as read-only: it disables every button that changes the listing but leaves
    // them visible.
    const bool readOnly = SessionUserRole() == 2;
    const bool withdrawn = own && state.Withdrawn;
    const bool suspended = own && state.Suspended;

    btnPropSave->setVisible(editing);
    btnPropCancel->setVisible(editing);
    const bool column = !editing && own;
    const bool foreign = !editing && shown && !own;
    setVisible(editing || column);
    btnPropNew->setVisible(column);
    btnPropMod->setVisible(column);
    btnPropSuspend->setVisible(column);
    // Withdraw and recover share slot 3, and exactly one of them shows: recover for a withdrawn
    // listing, withdraw otherwise.
    btnPropDel->setVisible(column && !withdrawn);
    btnPropRecovery->setVisible(column && withdrawn);
    btnPropCopy->setVisible(column);
    btnPropNew->setEnabled(!readOnly);
    // A withdrawn listing cannot be modified or suspended, and a listing that is already suspended
    // cannot be suspended again.
    btnPropMod->setEnabled(!withdrawn && !readOnly);
    btnPropSuspend->setEnabled(!withdrawn && !suspended && !readOnly);
    btnPropDel->setEnabled(!readOnly);
    btnPropRecovery->setEnabled(!readOnly);
    btnPropCopy->setEnabled(!readOnly);
    // Sharing and the QR code need a listing that has been sent (a code IsLocalCode rejects) and
    // whose state allows sharing. Otherwise those buttons stay visible but disabled.
    const bool shareable = column && !IsLocalCode(code) && state.Shareable;
    btnPropShare->setVisible(column);
    btnPropQR->setVisible(column);
    btnPropShare->setEnabled(shareable);
    btnPropQR->setEnabled(shareable);
    btnPropSavePhotos->setVisible(column);
    // Saving photos also needs a sent listing and at least one photo on the card.
    btnPropSavePhotos->setEnabled(column && !IsLocalCode(code) && m_card.PhotoCount() > 0);
    btnPropReportThis->setVisible(foreign);
    btnPropVisit->setVisible(foreign);

    // Slots: new, modify, suspend, withdraw or recover, two for the mark and the report
    // (beside the navigation in this window), then copy.
    const auto place = [](QWidget* w, int slot) { w->move(0, slot * kActionStep); };
    place(btnPropNew, 0);
    place(btnPropMod, 1);
    place(btnPropSuspend, 2);
    place(btnPropDel, 3);
    place(btnPropRecovery, 3);
    place(btnPropCopy, 6);
    place(btnPropShare, 7);
    place(btnPropQR, 8);
    place(btnPropSavePhotos, 9);
    // Guardar and Cancelar reuse slots 0 and 1, which are free while editing because new and
    // modify are hidden then.
    place(btnPropSave, 0);
    place(btnPropCancel, 1);
    // The minimum height is 72 pixels during an edit (two slots) and 360 otherwise. Ten slots
    // cover the photo button at slot 9, which starts at 324 and ends at 356.
    setMinimumHeight((editing ? 2 : 10) * kActionStep);
}

void TCardActionColumn::SuspendProperty()
{
    const qint64 code = m_card.PropertyCode();
    // With no listing, or with the read-only role, the user gets a permission notice instead of
    // the dialog.
    if (code <= 0 || SessionUserRole() == 2) {
        ShowInformation(OwnPropertyText::NoPermission);
        return;
    }
    TfrmDlg dialog(&m_card);
    dialog.SetPropCode(int(code));
    // If SetMode fails or the dialog is not accepted, the method returns without a message.
    if (!dialog.SetMode(TfrmDlg::ModeSuspend) || dialog.exec() != QDialog::Accepted)
        return;
    // A negative ReasonCode means no reason was picked, and nothing is sent.
    if (dialog.ReasonCode() < 0) {
        ShowInformation(u"Debe elegir el motivo de la suspensión; la propiedad no se suspendió."_s);
        return;
    }
    // The global :: prefix calls the free function of the same name, not this member.
    if (!::SuspendProperty(int(code), dialog.ReasonCode(), SessionUserCode)) {
        ShowError(OwnPropertyText::CouldNotSuspend);
        return;
    }
    Q_EMIT ListingChanged(code);
}

void TCardActionColumn::WithdrawProperty()
{
    const qint64 code = m_card.PropertyCode();
    if (code <= 0 || SessionUserRole() == 2) {
        ShowInformation(OwnPropertyText::NoPermission);
        return;
    }
    TfrmDlg dialog(&m_card);
    dialog.SetPropCode(int(code));
    if (!dialog.SetMode(TfrmDlg::ModeWithdraw) || dialog.exec() != QDialog::Accepted)
        return;
    // A listing never sent goes whatever reason was picked.
    const bool local = IsLocalCode(code);
    // Only a listing that has been sent needs a reason, as the check requires it only when the
    // code is not local.
    if (!local && dialog.ReasonCode() < 0) {
        ShowInformation(u"Debe elegir el motivo de la baja; la propiedad no se dio de baja."_s);
        return;
    }
    QString error;
    // On failure, the function fills error with the text that is shown to the user.
    if (!::WithdrawProperty(int(code), dialog.ReasonCode(), SessionUserCode, error)) {
        ShowError(error);
        return;
    }
    // A local listing is reported with code 0, which the header comment describes as gone. A sent
    // one is reported by its own code.
    Q_EMIT ListingChanged(local ? 0 : code);
}

void TCardActionColumn::RequestRecovery()
{
    const qint64 code = m_card.PropertyCode();
    // Recovery is also refused for a local listing, with the same permission notice.
    if (code <= 0 || IsLocalCode(code) || SessionUserRole() == 2) {
        ShowInformation(OwnPropertyText::NoPermission);
        return;
    }
    TfrmDlg dialog(&m_card);
    dialog.SetPropCode(int(code));
    if (!dialog.SetMode(TfrmDlg::ModeRecover) || dialog.exec() != QDialog::Accepted)
        return;
    const QString error = RequestPropertyRecovery(CurrentSessionValues(), int(code));
    if (!error.isEmpty()) {
        ShowError(error);
        return;
    }
    // Recovery only asks the service to act, so no ListingChanged is emitted and the card keeps
    // its current state.
    ShowInformation(OwnPropertyText::RecoveryRequested);
}
