#pragma once

#include "reports/ReportContext.h"
#include "reports/ReportData.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TReportDocument;
class TfrmReportPreview;

// The report dialog: a list or card report of the properties it is given, previewed and
// printed, saved as PDF or RTF, sent by e-mail through the service or published as a web
// page with its link and QR code.
class TfrmReports : public QDialog {
    Q_OBJECT
public:
    TfrmReports(TReportDataset rows, QWidget* parent = nullptr);

    // The card's report: "Ficha" and "Ficha completa" chosen.
    void PreselectFullCard();
    TReportOptions Options() const;
    // The listings the report is of.
    const TReportDataset& Rows() const { return m_rows; }

    // The destinations, as their buttons run them.
    void btnPrinterClick();
    void btnPdfClick();
    void btnFileClick(bool editor);
    void btnMailClick();
    void btnCheckClick();
    void btnWebClick();
    void btnBackClick();

    // The limit message for a destination's limit.
    static QString LimitMessage(int limit);

    // The preview opened by the printer button (tests look at it while it is shown).
    static inline TfrmReportPreview* OpenPreview = nullptr;

    QWidget* layoutOptions = nullptr;
    QWidget* layoutSend = nullptr;
    QWidget* layoutWeb = nullptr;
    QRadioButton* radioList = nullptr;
    QRadioButton* radioBrief = nullptr;
    QCheckBox* chkBriefFull = nullptr;
    QCheckBox* chkBriefDesc = nullptr;
    QCheckBox* chkBriefPhotos = nullptr;
    QCheckBox* chkBrokerData = nullptr;
    QCheckBox* chkBrokerLogo = nullptr;
    QPushButton* btnPrinter = nullptr;
    QPushButton* btnPdf = nullptr;
    QPushButton* btnFile = nullptr;
    QPushButton* btnEditor = nullptr;
    QPushButton* btnMail = nullptr;
    QPushButton* btnWeb = nullptr;
    QLabel* lblRows = nullptr;
    QLabel* lblWork = nullptr;
    QProgressBar* pbarReport = nullptr;
    QPushButton* btnCancelWork = nullptr;
    // E-mail page.
    QLineEdit* edtMailTo = nullptr;
    QLineEdit* edtSubject = nullptr;
    QPlainTextEdit* mmoMessage = nullptr;
    QCheckBox* chkSendCopy = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnBack = nullptr;
    QLabel* lblMsg = nullptr;
    // Web page.
    QLabel* imgQR = nullptr;
    QLineEdit* edtURL = nullptr;
    QPushButton* btnCopyURL = nullptr;
    QPushButton* btnOpenLink = nullptr;
    QPushButton* btnBackWeb = nullptr;
    QLabel* lblMsgQR = nullptr;

private:
    // Shows one page, the dialog fitted to it.
    void ShowPage(QWidget* page);
    void BuildOptionsPage();
    void BuildSendPage();
    void BuildWebPage();
    void radioReportTypeChange();
    void chkBriefFullChange();
    void chkBriefDescChange();
    void chkBriefPhotosChange();
    void RecipientEdited();
    // Shows a message on both sub-pages: information or error.
    void Message(const QString& text, bool error);
    // True when the rows fit the limit; else the limit message.
    bool WithinLimit(int limit);
    // The context of a report: agency, logo (asked of the service) and photos.
    TReportContext PrepareContext(bool withLogo);
    // Long work: the option page dims, the progress bar runs and the cancel button works.
    void BeginWork(const QString& title);
    void EndWork();
    TProgress WorkProgress(const QString& text);
    std::shared_ptr<TReportDocument> LayoutDocument();
    QString ChooseFile(const QString& filter, const QString& suffix, const QString& proposed);

    TReportDataset m_rows;
    bool m_cancel = false;
    bool m_working = false;
    QStackedWidget* m_pages = nullptr;
};
