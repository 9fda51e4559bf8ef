/*
 * Builds a modal form in which the agency reports a payment it made to the service, then sends
 * that report. The constructor builds and wires the widgets and sets the captions for a deposit.
 * showEvent resets every field each time the form appears, so one instance can be shown again and
 * again. TypeChanged swaps the bank and address captions when the payment type changes, and the
 * event filter rejects typed characters that IsGeneralText refuses. Send trims the address and
 * amount, checks them with CheckPaymentFields, and passes them to RequestReportPayment; a refusal
 * or an error from the service appears in lblMsg and keeps the form open.
 */
#include "ui/messages/TfrmReportPayment.h"

#include "core/BusyState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "messages/Statement.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "ui/widgets/Style.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace PaymentText {
// Sending shows in lblMsg while Send runs, and Thanks appears in a separate notice only after the
// service accepts the report.
const QString Sending = u"Enviando el informe del pago..."_s;
const QString Thanks = u"Gracias por informar su pago. Se verá reflejado en su estado de cuenta dentro de las 72 "
                       u"horas."_s;
} // namespace PaymentText

namespace {

// These are the captions for lblBank and lblAddr. kCaptions holds one pair for each item of
// cboType, in that combo's order.
struct TTypeCaptions {
    const char16_t* bank;
    const char16_t* address;
};
// Deposit, transfer.
constexpr TTypeCaptions kCaptions[] = {{u"Banco donde depositó", u"Dirección de la sucursal"},
                                       {u"Banco al que transfirió", u"Banco y sucursal de origen"}};

} // namespace

// Labels and inputs are stacked in a single column, with a fixed width of 400 pixels so that long
// captions and messages wrap instead of widening the form.
TfrmReportPayment::TfrmReportPayment(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TfrmReportPayment"_s);
    setWindowTitle(u"Informe su pago"_s);
    setModal(true);
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(4);
    const auto caption = [this](const QString& name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        return label;
    };
    // The colour set here is the same one Say uses for a message that is not an error, so hints
    // and notices look alike.
    const auto hint = [this](const QString& name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setStyleSheet(u"color: #6E6D72;"_s);
        return label;
    };

    lblDate = caption(u"lblDate"_s, u"Fecha en que efectuó el pago"_s);
    cboDate = new QDateEdit(this);
    cboDate->setObjectName(u"cboDate"_s);
    cboDate->setCalendarPopup(true);
    cboDate->setDisplayFormat(u"dd/MM/yyyy"_s);
    lblType = caption(u"lblType"_s, u"Forma de pago"_s);
    cboType = new QComboBox(this);
    cboType->setObjectName(u"cboType"_s);
    cboType->addItems({u"Depósito"_s, u"Transferencia"_s});
    lblBank = caption(u"lblBank"_s, QString());
    cboBank = new QComboBox(this);
    cboBank->setObjectName(u"cboBank"_s);
    cboBank->addItem(u"Santander Río"_s);
    lblAddr = caption(u"lblAddr"_s, QString());
    lblAddrHint1 = hint(u"lblAddrHint1"_s, u"(Calle, número, localidad o barrio)"_s);
    edtAddr = new QLineEdit(this);
    edtAddr->setObjectName(u"edtAddr"_s);
    edtAddr->setMaxLength(128);
    lblAddrHint2 = hint(u"lblAddrHint2"_s, u"Ej: Av. Santa Fe 1234, Martínez"_s);
    lblAmount = caption(u"lblAmount"_s, u"Importe"_s);
    edtAmount = new QLineEdit(this);
    edtAmount->setObjectName(u"edtAmount"_s);
    // Eight characters hold an amount such as the hint's "525,00" (six characters) with room to
    // spare.
    edtAmount->setMaxLength(8);
    edtAmount->setFixedWidth(120);
    lblAmountHint = hint(u"lblAmountHint"_s, u"Ej: 525,00"_s);
    // The filter blocks keystrokes only; the same fields are checked again in Send by
    // CheckPaymentFields.
    for (QLineEdit* edit : {edtAddr, edtAmount})
        edit->installEventFilter(this);

    // The field helper sets each label's buddy and adds a gap of 10 pixels after the input by
    // default.
    const auto field = [&](QLabel* label, QWidget* input, int after = 10) {
        label->setBuddy(input);
        column->addWidget(label);
        column->addWidget(input);
        column->addSpacing(after);
    };
    field(lblDate, cboDate);
    field(lblType, cboType);
    field(lblBank, cboBank);
    // The address and amount are laid out by hand rather than through field, because their caption
    // or input shares a row with a hint label.
    auto* addrCaption = new QHBoxLayout;
    addrCaption->addWidget(lblAddr);
    addrCaption->addWidget(lblAddrHint1, 1);
    column->addLayout(addrCaption);
    lblAddr->setBuddy(edtAddr);
    column->addWidget(edtAddr);
    column->addWidget(lblAddrHint2);
    column->addSpacing(10);
    column->addWidget(lblAmount);
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(edtAmount);
    amountRow->addWidget(lblAmountHint, 1);
    lblAmount->setBuddy(edtAmount);
    column->addLayout(amountRow);
    column->addSpacing(8);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(u"lblMsg"_s);
    lblMsg->setWordWrap(true);
    // The minimum height keeps room for two lines of wrapped message, so showing a notice does not
    // make the layout grow.
    lblMsg->setMinimumHeight(lblMsg->fontMetrics().height() * 2);
    column->addWidget(lblMsg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSendReport = new QPushButton(u"Informar"_s, this);
    btnSendReport->setObjectName(u"btnSendReport"_s);
    // As the default button, Informar is pressed by Enter from any field.
    btnSendReport->setDefault(true);
    btnCancel = new QPushButton(u"Cancelar"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    buttons->addWidget(btnSendReport);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    connect(btnSendReport, &QPushButton::clicked, this, [this] { Send(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cboType, &QComboBox::currentIndexChanged, this, [this](int index) { TypeChanged(index); });
    // The tab order follows the visual order, from the date down to Cancelar.
    setTabOrder(cboDate, cboType);
    setTabOrder(cboType, cboBank);
    setTabOrder(cboBank, edtAddr);
    setTabOrder(edtAddr, edtAmount);
    setTabOrder(edtAmount, btnSendReport);
    setTabOrder(btnSendReport, btnCancel);
    // lblBank and lblAddr were created with no text, so this call gives them the deposit captions
    // before the form is first shown.
    TypeChanged(0);
}

void TfrmReportPayment::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    lblMsg->clear();
    // Capping the date at today means no future payment date can be picked.
    cboDate->setMaximumDate(QDate::currentDate());
    cboDate->setDate(QDate::currentDate());
    cboType->setCurrentIndex(0);
    cboBank->setCurrentIndex(0);
    // setCurrentIndex(0) emits no signal when the index is already 0, so TypeChanged is called
    // directly to make sure the captions are reset and the address is cleared.
    TypeChanged(0);
    edtAmount->clear();
    cboDate->setFocus();
}

void TfrmReportPayment::TypeChanged(int index)
{
    // Only index 1 selects the transfer captions; 0 and any other value, including -1, select the
    // deposit captions. For index 1, the bank caption reads "Banco al que transfirió" and both
    // address hints are hidden.
    const TTypeCaptions& captions = kCaptions[index == 1 ? 1 : 0];
    lblBank->setText(QString::fromUtf16(captions.bank));
    lblAddr->setText(QString::fromUtf16(captions.address));
    lblAddrHint1->setVisible(index != 1);
    lblAddrHint2->setVisible(index != 1);
    // The address is cleared on every type change, because the field asks for a street address for
    // a deposit but a bank and branch for a transfer.
    edtAddr->clear();
}

bool TfrmReportPayment::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == edtAddr || watched == edtAmount) && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // A key is swallowed only when it produces a printable character that IsGeneralText
        // refuses. Backspace, arrows and other keys with empty or non-printable text pass through
        // to the field.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !IsGeneralText(typed))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmReportPayment::Say(const QString& text, bool error)
{
    // When error is true, the message is shown in bold in the error colour; otherwise it uses the
    // hint colour.
    lblMsg->setStyleSheet(error ? u"color: #EA1515; font-weight: bold;"_s : u"color: #6E6D72;"_s);
    lblMsg->setText(text);
}

void TfrmReportPayment::Send()
{
    // From the click to the answer: a second click meanwhile is dropped, not a second report.
    const TBusyState::THold busy(TBusyState::Sending);
    Say(PaymentText::Sending, false);
    // The repaint draws the sending notice at once, before the pause and the request that follows.
    lblMsg->repaint();
    PauseWithEvents(250);
    // The trimmed text is written back into the fields, so the user sees exactly the values that
    // were checked and sent.
    edtAddr->setText(edtAddr->text().trimmed());
    edtAmount->setText(edtAmount->text().trimmed());
    const QString refusal = CheckPaymentFields(edtAddr->text(), edtAmount->text());
    if (!refusal.isEmpty()) {
        Say(refusal, true);
        cboDate->setFocus();
        return;
    }
    // The date is sent as the text shown in the dd/MM/yyyy format, and the type and bank as their
    // combo captions. The call returns an empty string on success.
    const QString error = RequestReportPayment(CurrentSessionValues(), cboDate->text(), cboType->currentText(),
                                               edtAddr->text(), cboBank->currentText(), edtAmount->text());
    if (!error.isEmpty()) {
        // After a service error the form stays open with its values kept, so the user can try
        // again.
        Say(error, true);
        return;
    }
    ShowInformation(PaymentText::Thanks);
    reject();
}
