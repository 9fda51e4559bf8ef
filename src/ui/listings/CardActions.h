#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStringListModel;
class QTimeEdit;
class TClickLabel;

// What the property card does with one listing without editing it: share it, save its QR
// code and its photos, denounce another agency's listing, ask another agency for a visit.
// Every action does nothing for a listing the service has not accepted yet (a local code).

// The share channels the service knows.
enum TShareChannel { ShareFacebook = 6, ShareTwitter = 11, ShareGoogle = 16 };

// The network's share page for a listing's public link. The link comes from the service
// percent-encoded; it must be an http or https address, else "" with the reason in error.
// Every argument is percent-encoded as a query value, so a summary with "&" or "#" can
// neither end the query nor add parameters of its own.
QString ShareAddress(int channel, const QString& link, const QString& summary, QString& error);

// The saved name of the i-th photo (from 1): "0012-00345_01.jpg".
QString SavedPhotoName(qint64 code, int index);

// The save dialog of the card's actions; "" when the person cancels.
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& defaultName, const QString& filter);

// The card's actions; each returns at once for a local code.
void ShareProperty(QWidget* parent, qint64 code, const QString& summary);
// The listing's page on the service's web, in the browser.
void OpenPropertyWebPage(qint64 code);
void SavePropertyQR(QWidget* parent, qint64 code);
// True when every photo was saved.
bool SavePropertyPhotos(QWidget* parent, qint64 code);
void DenounceProperty(QWidget* parent, qint64 code);
void RequestPropertyVisit(QWidget* parent, qint64 code, const QString& address);

namespace CardActionText {
extern const QString Connecting, Sending, WrongCode, ReasonTooShort, Denounced, VisitSent;
extern const QString VisitPast, SellerShort, SellerChars, ClientShort, ClientChars, BodyShort, BodyChars;
extern const QString QrFailed, QrSaved, QrNotSaved, PhotosSaved, PhotosNotAllSaved, NoPhotos, BadLink;
extern const QString DenounceSubject, VisitOpening;
} // namespace CardActionText

class TfrmShare : public QDialog {
    Q_OBJECT
public:
    TfrmShare(qint64 code, const QString& summary, QWidget* parent = nullptr);
    QRadioButton *radioFacebook = nullptr, *radioTwitter = nullptr, *radioGoogle = nullptr;
    TClickLabel *imgFacebook = nullptr, *imgTwitter = nullptr, *imgGoogle = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Share();
    qint64 m_code;
    QString m_summary;
};

// The picture-code part both request dialogs share.
class TCaptchaDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    QString CaptchaDigestKept() const;
    QLineEdit* edtCAPTCHA = nullptr;
    TClickLabel* imgCaptcha = nullptr;
    QLabel* lblMsg = nullptr;
    QPushButton* btnSendReport = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void BuildCaptcha(QWidget* afterEnter);
    void NewCaptcha();
    void Say(const QString& text, bool error);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* m_afterEnter = nullptr;
    QList<QWidget*> m_generalText;
};

class TfrmReportProp : public TCaptchaDialog {
    Q_OBJECT
public:
    explicit TfrmReportProp(qint64 code, QWidget* parent = nullptr);
    QLineEdit* edtTo = nullptr;
    QLineEdit* edtSubject = nullptr;
    QPlainTextEdit* mmoBody = nullptr;

private:
    void Send();
    qint64 m_code;
};

class TfrmVisitProp : public TCaptchaDialog {
    Q_OBJECT
public:
    explicit TfrmVisitProp(QWidget* parent = nullptr);
    // Set before the dialog shows.
    qint64 PropCode = 0;
    QString PropAddr;

    QLineEdit *edtTo = nullptr, *edtPropCode = nullptr, *edtPropAddr = nullptr, *edtUser = nullptr;
    QDateEdit* edtDate = nullptr;
    QTimeEdit* edtTime = nullptr;
    QComboBox* cboClient = nullptr;
    QPlainTextEdit* mmoBody = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReloadClients();
    void Send();
    QStringListModel* m_clientNames = nullptr;
};
