#pragma once

#include "reports/ReportContext.h"
#include "reports/ReportData.h"

#include <QImage>
#include <QString>

#include <functional>

class TResultSet;

// Backslash before "\", "{" and "}"; a line break (CR LF, CR or a bare LF) becomes one
// paragraph; "%" becomes \'25 so that an inserted value can never open a placeholder.
QString EscapeRtfText(const QString& text);
// Replaces every %Name% by resolve(Name) and scans the inserted text again; an unmatched
// "%" leaves the rest as it is.
QString ExpandTemplate(const QString& text, const std::function<QString(const QString&)>& resolve);
// The \pict group of a PNG picture of heightCm by widthCm; a negative side follows the
// other through the picture's proportions, both negative take 15 twips a pixel. Empty for
// a null picture.
QString PictureToRtf(const QImage& image, double heightCm, double widthCm);

// The RTF documents of the property reports: the card layouts and the grouped list.
class TRtfWriter {
public:
    explicit TRtfWriter(TReportContext context);

    // The whole document; empty with error set when the rows cannot be read or progress
    // cancelled.
    QByteArray BuildCardReport(const TReportDataset& rows, const TProgress& progress = {}, QString* error = nullptr);
    QByteArray BuildListReport(const TReportDataset& rows, const TProgress& progress = {}, QString* error = nullptr);
    // Builds and writes the file in one piece; nothing is left behind when it fails.
    bool WriteCardReport(const TReportDataset& rows, const QString& path, const TProgress& progress = {},
                         QString* error = nullptr);
    bool WriteListReport(const TReportDataset& rows, const QString& path, const TProgress& progress = {},
                         QString* error = nullptr);

    // Against the row the writer stands on (none: only the document's own names).
    QString ExpandTemplate(const QString& text);
    QString ResolvePlaceholder(const QString& name);
    void SetRow(const TResultSet* row) { m_row = row; }

private:
    QString Prolog() const;
    QString HeaderAndFooter();
    QString Photo(int sizeType, int index);
    QString ExtraDetails();
    bool Walk(const TReportDataset& rows, const TProgress& progress, QString* error,
              const std::function<void(int index)>& each);

    TReportContext m_context;
    const TResultSet* m_row = nullptr;
    QString m_headerLogo;
    QString m_listHeader;
    QString m_listRef;
    int m_descHeight = 0;
    QString m_detailValues;
};

// Writes bytes to path through a save file: the old file stays whole until the new one is
// complete. False with the reason in error.
bool SaveBytes(const QString& path, const QByteArray& bytes, QString* error);
