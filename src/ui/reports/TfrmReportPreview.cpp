/*
 * A modal preview of a laid-out report document that draws one page at a time into an image sized
 * to the scroll area. The navigation buttons call ShowPage, which clamps the page number, updates
 * the page label and arrows, and calls Render. SetWholePage and viewport resizes also call Render,
 * so the image follows the current page, fit mode and available room. Print and SavePdf paint the
 * whole shared document through PaintDocument and SaveDocumentPdf, reporting each page in
 * lblProgress.
 */
#include "ui/reports/TfrmReportPreview.h"

#include "ui/widgets/FileDialogs.h"

#include "core/UserMessages.h"
#include "reports/Exports.h"
#include "reports/ReportPrint.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmReportPreview::TfrmReportPreview(std::shared_ptr<const TReportDocument> document, QWidget* parent)
    : QDialog(parent), m_document(std::move(document))
{
    setObjectName(u"TfrmReportPreview"_s);
    setWindowTitle(u"Vista previa del reporte"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(8);
    auto* bar = new QHBoxLayout;
    // The buttons are not auto-default, so Enter does not press whichever button has focus. The
    // tooltip is set only when one is given.
    const auto button = [this, bar](const QString& name, const QString& text, const QString& tip = {}) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        if (!tip.isEmpty())
            b->setToolTip(tip);
        bar->addWidget(b);
        return b;
    };
    btnPrint = button(u"btnPrint"_s, u"Imprimir"_s);
    btnPdf = button(u"btnPdf"_s, u"Guardar\nPDF"_s, u"Guardar el reporte como documento PDF"_s);
    btnWholePage = button(u"btnWholePage"_s, u"Página\ncompleta"_s);
    btnPageWidth = button(u"btnPageWidth"_s, u"Ancho\nde página"_s);
    btnFirst = button(u"btnFirst"_s, u"|<"_s, u"Primera página"_s);
    btnPrior = button(u"btnPrior"_s, u"<"_s, u"Página anterior"_s);
    lblPage = new QLabel(this);
    lblPage->setObjectName(u"lblPage"_s);
    lblPage->setMinimumWidth(110);
    lblPage->setAlignment(Qt::AlignCenter);
    bar->addWidget(lblPage);
    btnNext = button(u"btnNext"_s, u">"_s, u"Página siguiente"_s);
    btnLast = button(u"btnLast"_s, u">|"_s, u"Última página"_s);
    bar->addStretch(1);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(u"lblProgress"_s);
    bar->addWidget(lblProgress);
    outer->addLayout(bar);

    scrPreview = new QScrollArea(this);
    scrPreview->setObjectName(u"scrPreview"_s);
    scrPreview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scrPreview->setBackgroundRole(QPalette::Dark);
    imgPage = new QLabel;
    imgPage->setObjectName(u"imgPage"_s);
    scrPreview->setWidget(imgPage);
    // Resizes of the viewport reach eventFilter, which redraws the page for the new room.
    scrPreview->viewport()->installEventFilter(this);
    outer->addWidget(scrPreview, 1);

    connect(btnPrint, &QPushButton::clicked, this, &TfrmReportPreview::Print);
    connect(btnPdf, &QPushButton::clicked, this, &TfrmReportPreview::SavePdf);
    connect(btnWholePage, &QPushButton::clicked, this, [this] { SetWholePage(true); });
    connect(btnPageWidth, &QPushButton::clicked, this, [this] { SetWholePage(false); });
    connect(btnFirst, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(btnPrior, &QPushButton::clicked, this, [this] { ShowPage(m_page - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { ShowPage(m_page + 1); });
    // With zero pages this asks for page -1, which ShowPage clamps to 0.
    connect(btnLast, &QPushButton::clicked, this, [this] { ShowPage(m_document->PageCount() - 1); });

    // As large as the main window it came from, a little less high so that its title bar
    // stays in view.
    const QWidget* main = parent ? parent->window() : nullptr;
    // A parent window whose width is not yet known falls back to 1000x700. A 1366x768 main window
    // gives 1366x720, and the height never goes below 480.
    if (main && main->width() > 0)
        resize(main->width(), std::max(480, main->height() - 48));
    else
        resize(1000, 700);
    lblProgress->setText(u"Reporte creado correctamente"_s);
    // Render skips drawing while the viewport is under 50 px either way. The Resize that
    // eventFilter sees when the viewport grows then draws the first page.
    ShowPage(0);
}

void TfrmReportPreview::ShowPage(int page)
{
    // std::max(0, ...) keeps the upper bound of the clamp from falling below the lower one when
    // the document has no pages.
    m_page = std::clamp(page, 0, std::max(0, m_document->PageCount() - 1));
    lblPage->setText(PageOfText(m_page + 1, m_document->PageCount()));
    btnFirst->setEnabled(m_page > 0);
    btnPrior->setEnabled(m_page > 0);
    // Next and last are enabled only when a page follows, for example on page index 2 of 5.
    btnNext->setEnabled(m_page + 1 < m_document->PageCount());
    btnLast->setEnabled(m_page + 1 < m_document->PageCount());
    Render();
}

void TfrmReportPreview::SetWholePage(bool whole)
{
    m_wholePage = whole;
    Render();
}

bool TfrmReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The page is drawn for the room the preview has, whenever that room changes.
    if (watched == scrPreview->viewport() && event->type() == QEvent::Resize)
        Render();
    return QDialog::eventFilter(watched, event);
}

void TfrmReportPreview::Render()
{
    // 24 px of the viewport are left free in each direction. Below 50 px of room nothing is drawn
    // and the previous image stays.
    const QSize room = scrPreview->viewport()->size() - QSize(24, 24);
    if (room.width() < 50 || room.height() < 50)
        return;
    // In page-width mode the page takes the full width and may scroll vertically. In whole-page
    // mode the width is also limited by the height: with 800x600 of room and a ratio of about
    // 1.414, the width becomes 424 and the height 599.
    const double ratio = kPageHeight / kPageWidth;
    int width = room.width();
    if (m_wholePage)
        width = std::min(width, static_cast<int>(room.height() / ratio));
    // The image is built in device pixels and tagged with the ratio so it shows at its logical
    // size: at a ratio of 2, a 424x599 page gets 848x1198 pixels.
    const qreal dpr = devicePixelRatioF();
    const QSize size(width, static_cast<int>(width * ratio));
    QImage image(size * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    {
        // The painter lives in its own scope, so it has finished with the image before the image
        // is turned into a pixmap.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // The painter is scaled to the logical size, not the pixel size; the device pixel ratio
        // takes care of the rest.
        TReportDocument::ScaleTo(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        m_document->PaintPage(painter, m_page);
    }
    imgPage->setPixmap(QPixmap::fromImage(image));
    imgPage->resize(size);
}

void TfrmReportPreview::Print()
{
    // The whole sheet is A4 with full-page painting, so painting starts at the corner of the paper
    // rather than at the printable area.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    printer.setDocName(m_document->Title);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(u"dlgPrint"_s);
    dialog.setWindowTitle(u"Imprimir"_s);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    // If the printer cannot be opened, only an error is shown and nothing is printed.
    if (!painter.begin(&printer)) {
        ShowError(u"No se pudo comenzar la impresión. Verifique la impresora elegida."_s);
        return;
    }
    // The page count is read before printing so the failure message can quote it.
    const int total = m_document->PageCount();
    // The callback always returns true, so a print cannot be cancelled once started. processEvents
    // lets the page label repaint between pages.
    const bool done = PaintDocument(*m_document, printer, painter, [this](qint64 page, qint64 pages) {
        lblProgress->setText(u"Imprimiendo página %1 de %2..."_s.arg(page).arg(pages));
        QCoreApplication::processEvents();
        return true;
    });
    painter.end();
    // Success restores the standing text; a failure clears it before the error appears.
    lblProgress->setText(done ? u"Reporte creado correctamente"_s : QString());
    if (!done)
        ShowError(u"No se pudieron imprimir las %1 páginas del reporte."_s.arg(total));
}

void TfrmReportPreview::SavePdf()
{
    TFileQuestion question;
    question.Title = u"Guardar el reporte como PDF"_s;
    question.Filters = {u"Documento PDF (*.pdf)"_s};
    question.DefaultSuffix = u"pdf"_s;
    question.Proposed = ExportFileName(u"Reporte"_s, u".pdf"_s);
    // An empty answer means the save dialog was cancelled.
    const QString file = AskSaveFile(this, question);
    if (file.isEmpty())
        return;
    QString error;
    // As with printing, the callback never cancels and keeps the window responsive while the PDF
    // is written.
    const bool ok = SaveDocumentPdf(
        *m_document, file,
        [this](qint64 page, qint64 pages) {
            lblProgress->setText(u"Creando página %1 de %2..."_s.arg(page).arg(pages));
            QCoreApplication::processEvents();
            return true;
        },
        &error);
    lblProgress->setText(ok ? u"Reporte creado correctamente"_s : QString());
    if (!ok)
        ShowError(error);
}
