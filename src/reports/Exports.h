#pragma once

#include "reports/ReportData.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

enum class TExportFormat { Xls, Xlsx };

// One worksheet written to a file: a header row, then data rows of text (QString),
// decimal (double) and whole (qint64) cells. The file appears only on Commit, whole;
// a failure or an abandoned sheet leaves whatever was there before.
class TSheetFile {
public:
    virtual ~TSheetFile() = default;
    static std::unique_ptr<TSheetFile> Create(TExportFormat format, const QString& path);
    virtual bool Open(const QStringList& headers) = 0;
    virtual bool AddRow(const QVariantList& cells) = 0;
    virtual bool Commit() = 0;
    QString Error() const { return m_error; }

protected:
    QString m_error;
};

// The spreadsheets of the property list, the agencies and the clients. Each gives false
// with a message for the user in error; a cancel through progress leaves no file.
bool ExportProperties(const TReportDataset& rows, TExportFormat format, const QString& path, const TProgress& progress,
                      QString* error);
// statement: the agencies (or clients) as the section lists them, without its search
// text; empty: all of them by name.
bool ExportAgencies(TExportFormat format, const QString& path, const TProgress& progress, QString* error,
                    const QString& statement = {});
bool ExportClients(int agencyCode, TExportFormat format, const QString& path, const TProgress& progress, QString* error,
                   const QString& statement = {});

// The header rows and the cells of one property row, as both formats write them.
QStringList PropertyExportHeaders();
QVariantList PropertyExportCells(const TResultSet& row);
// The columns PropertyExportCells reads: an export of 80,000 rows reads these alone.
const QString& PropertyExportColumns();
// "0.0" is no postal code; "1234.0" is 1234.
QString CleanPostalCode(const QString& text);

// "Propiedades_ 2026-12-09 14-05-00.xls": a base, the time without ":" and the extension.
QString ExportFileName(const QString& base, const QString& extension);

namespace ExportText {
extern const QString Done, TooManyRowsForXls, Cancelled, NothingToExport, WriteFailed, ReadFailed;
} // namespace ExportText
