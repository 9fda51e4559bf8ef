#pragma once

#include "reports/ReportContext.h"
#include "reports/ReportData.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

// One system message as it is printed.
struct TMessagePrint {
    QString Date, From, To, Subject, Body;
};

// A printed report laid out on A4 pages, in tenths of a millimetre. The layout is made
// once, reading the rows; pages are painted on demand, so a preview shows its first page
// as soon as the layout is done and a PDF is written a page at a time.
class TReportDocument {
public:
    struct TItem {
        enum Kind { Text, RichText, Line, Picture, PhotoFile } kind = Text;
        QRectF rect;
        QString text; // text, rich text or the photo file
        QFont font;
        int flags = 0; // Qt alignment and word-wrap flags
        QImage image;
    };
    using TPage = std::vector<TItem>;

    QString Title;       // under the program's name in the page header
    bool Legend = false; // the list's legend in the footer
    std::vector<TPage> Pages;
    TReportContext Context;

    int PageCount() const { return static_cast<int>(Pages.size()); }
    // Paints a page (0-based) in the document's units: the caller scales the painter.
    void PaintPage(QPainter& painter, int page) const;
    // Scales a painter on a device of the page's size to the document's units.
    static void ScaleTo(QPainter& painter, const QRectF& pageOnDevice);
};

// The page's size and the room between the page header and the footer.
constexpr double kPageWidth = 2100, kPageHeight = 2970, kPageMargin = 100;
constexpr double kBodyWidth = kPageWidth - 2 * kPageMargin;
constexpr double kHeaderHeight = 380, kFooterHeight = 60;

// The property reports in the list or one of the card layouts.
std::unique_ptr<TReportDocument> LayoutPropertyReport(const TReportContext& context, const TReportDataset& rows,
                                                      const TProgress& progress, QString* error);
// The fixed prints: the agencies, the agency's clients and one message. statement: the
// section's query without its search text; empty: all by name.
std::unique_ptr<TReportDocument> LayoutAgencies(const TReportContext& context, QString* error,
                                                const QString& statement = {});
std::unique_ptr<TReportDocument> LayoutClients(const TReportContext& context, int agencyCode, QString* error,
                                               const QString& statement = {});
std::unique_ptr<TReportDocument> LayoutMessage(const TReportContext& context, const TMessagePrint& message);

// Paints every page onto a paged device (a PDF writer or a printer); progress gets each
// page and may cancel.
bool PaintDocument(const TReportDocument& document, QPagedPaintDevice& device, QPainter& painter,
                   const TProgress& progress);
// The document as a PDF file, written whole or not at all.
bool SaveDocumentPdf(const TReportDocument& document, const QString& path, const TProgress& progress, QString* error);

// Headless entry points of korvel-tool and the benchmarks.
bool PrintReportToPdf(const TReportContext& context, const TReportDataset& rows, const QString& path,
                      const TProgress& progress, QString* error);
bool PrintAgenciesToPdf(const QString& path, QString* error);
bool PrintClientsToPdf(int agencyCode, const QString& path, QString* error);

// "Página 2 de 7".
QString PageOfText(int page, int pages);
// The serif family of the reports at a size in points.
QFont ReportFont(double points, bool bold = false);
