#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class TReportDocument;

// The preview of a printed report: one page at a time, drawn when it is shown, so the
// first page appears at once however long the report is.
class TfrmReportPreview : public QDialog {
    Q_OBJECT
public:
    TfrmReportPreview(std::shared_ptr<const TReportDocument> document, QWidget* parent = nullptr);

    void ShowPage(int page);
    int CurrentPage() const { return m_page; }
    // Whole page (true) or page width.
    void SetWholePage(bool whole);
    // The print dialog, then every page to the printer.
    void Print();
    // The report as a PDF file chosen in a save dialog.
    void SavePdf();

    QPushButton* btnPrint = nullptr;
    QPushButton* btnPdf = nullptr;
    QPushButton* btnWholePage = nullptr;
    QPushButton* btnPageWidth = nullptr;
    QPushButton* btnFirst = nullptr;
    QPushButton* btnPrior = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnLast = nullptr;
    QLabel* lblPage = nullptr;
    QLabel* lblProgress = nullptr;
    QScrollArea* scrPreview = nullptr;
    QLabel* imgPage = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Render();

    std::shared_ptr<const TReportDocument> m_document;
    int m_page = 0;
    bool m_wholePage = true;
};
