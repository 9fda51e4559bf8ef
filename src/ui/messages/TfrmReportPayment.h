#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// "Informe su pago": the agency tells the service of a payment it made. Closes with
// Rejected after a successful report, like a cancel, as the caller has nothing to do.
class TfrmReportPayment : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReportPayment(QWidget* parent = nullptr);

    QDateEdit* cboDate = nullptr;
    QComboBox* cboType = nullptr;
    QComboBox* cboBank = nullptr;
    QLineEdit* edtAddr = nullptr;
    QLineEdit* edtAmount = nullptr;
    QLabel *lblDate = nullptr, *lblType = nullptr, *lblBank = nullptr, *lblAddr = nullptr, *lblAmount = nullptr;
    QLabel *lblAddrHint1 = nullptr, *lblAddrHint2 = nullptr, *lblAmountHint = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnSendReport = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TypeChanged(int index);
    void Send();
    void Say(const QString& text, bool error);
};

namespace PaymentText {
extern const QString Sending, Thanks;
}
