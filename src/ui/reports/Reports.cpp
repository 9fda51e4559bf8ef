/*
 * Entry points that the sections call for the property report dialog, fixed prints and spreadsheet
 * exports. Spreadsheet exports first get a path and format from ChooseSheetFile, then run inside
 * RunExport. RunExport wraps the export in a progress window and a busy hold and shows the
 * outcome. Prints build a document with a context from FixedContext and hand it to Preview.
 * Preview runs TfrmReportPreview modally, with TfrmReports::OpenPreview pointing at it while it is
 * open.
 */
#include "ui/reports/Reports.h"

#include "core/BusyState.h"
#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "records/BrokerData.h"
#include "reports/Exports.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "ui/reports/TfrmReportPreview.h"
#include "ui/reports/TfrmReports.h"
#include "ui/widgets/FileDialogs.h"

#include <QApplication>
#include <QProgressDialog>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// These strings are compared with the filter that AskSaveFile reports, so they must be exactly the
// ones offered.
const QString kXlsxFilter = u"Excel (.xlsx) (*.xlsx)"_s;
const QString kXlsFilter = u"Planilla de cálculo (*.xls)"_s;

// The file and its format; empty when the person cancels.
QString ChooseSheetFile(QWidget* parent, const QString& base, TExportFormat& format)
{
    TFileQuestion question;
    question.Title = u"Exportar"_s;
    question.Filters = {kXlsxFilter, kXlsFilter};
    question.Proposed = ExportFileName(base, u".xlsx"_s);
    question.SuffixFollowsFilter = true;
    QString filter;
    QString path = AskSaveFile(parent, question, &filter);
    if (path.isEmpty())
        return {};
    // A name that says its kind decides it; otherwise the filter the user picked.
    format = path.endsWith(u".xls"_s, Qt::CaseInsensitive)    ? TExportFormat::Xls
             : path.endsWith(u".xlsx"_s, Qt::CaseInsensitive) ? TExportFormat::Xlsx
             : filter == kXlsFilter                           ? TExportFormat::Xls
                                                              : TExportFormat::Xlsx;
    const QString suffix = format == TExportFormat::Xls ? u".xls"_s : u".xlsx"_s;
    // The comparison ignores case, so "A.XLSX" is not given a second suffix.
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    return path;
}

// Long exports show their progress and can be cancelled; short ones finish before the
// progress window would appear.
template <typename Work> void RunExport(QWidget* parent, Work work)
{
    // The 0..100 range is only a start: the first progress call replaces the maximum with the real
    // total.
    QProgressDialog progress(u"Exportando los datos..."_s, u"Cancelar"_s, 0, 100, parent);
    progress.setObjectName(u"dlgExportProgress"_s);
    progress.setWindowTitle(u"Exportar"_s);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QString error;
    // The windows open now wait for the export; its progress window, shown later, keeps its
    // cancel.
    std::optional<TBusyState::THold> busy(std::in_place, TBusyState::Report);
    // The callback returns false once Cancelar is pressed, which tells the export to stop. Counts
    // are cast to int for the progress window.
    const bool ok = work(
        [&](qint64 done, qint64 total) {
            // The maximum is set before the value, so the value always falls inside the range.
            progress.setMaximum(static_cast<int>(total));
            progress.setValue(static_cast<int>(done));
            progress.setLabelText(
                u"Exportando los datos... (%1 de %2)"_s.arg(FormatThousands(done), FormatThousands(total)));
            return !progress.wasCanceled();
        },
        &error);
    // The busy hold ends and the progress window is reset before the outcome message appears.
    busy.reset();
    progress.reset();
    // A cancellation comes back as the Cancelled text and is shown as information; every other
    // failure is shown as an error with its text.
    if (ok)
        ShowInformation(ExportText::Done);
    else if (error == ExportText::Cancelled)
        ShowInformation(error);
    else
        ShowError(error);
}

// Same context for every fixed print: the current broker, the agency's logo file and the logo
// option on. When sync is enabled, a logo request is also sent.
TReportContext FixedContext()
{
    TReportContext context;
    context.Broker = CurrentBroker;
    context.LogoFile = AgencyLogoFile();
    context.Options.BrokerLogo = true;
    if (SyncEnabled)
        RequestAgencyLogo(CurrentSessionValues());
    return context;
}

// A null document means nothing can be previewed. NothingToExport becomes a plain notice; any
// other error text is shown as an error.
void Preview(QWidget* parent, std::unique_ptr<TReportDocument> document, const QString& error)
{
    if (!document) {
        if (error == ExportText::NothingToExport)
            ShowInformation(u"No hay datos para imprimir."_s);
        else
            ShowError(error);
        return;
    }
    // The preview lives on this stack frame, so OpenPreview points at it only while exec runs and
    // is cleared right after.
    TfrmReportPreview preview(std::shared_ptr<const TReportDocument>(std::move(document)), parent);
    TfrmReports::OpenPreview = &preview;
    preview.exec();
    TfrmReports::OpenPreview = nullptr;
}

} // namespace

// With zero records no dialog opens, only a notice.
void OpenReportDialog(QWidget* parent, const TReportDataset& rows, bool fromCard)
{
    if (rows.RecordCount() == 0) {
        ShowInformation(u"No hay propiedades para el reporte."_s);
        return;
    }
    TfrmReports dialog(rows, parent);
    if (fromCard)
        dialog.PreselectFullCard();
    dialog.exec();
}

void ExportPropertiesFile(QWidget* parent, const TReportDataset& rows)
{
    TExportFormat format = TExportFormat::Xlsx;
    const QString path = ChooseSheetFile(parent, u"Propiedades"_s, format);
    if (path.isEmpty())
        return;
    // The lambda captures by reference; RunExport calls it before returning, so rows, format and
    // path are still alive.
    RunExport(parent, [&](const TProgress& progress, QString* error) {
        return ExportProperties(rows, format, path, progress, error);
    });
}

void PrintAgencies(QWidget* parent, const QString& statement)
{
    QString error;
    auto doc = LayoutAgencies(FixedContext(), &error, statement);
    Preview(parent, std::move(doc), error);
}

void PrintClients(QWidget* parent, const QString& statement)
{
    QString error;
    // Only the current agency's clients are laid out.
    auto doc = LayoutClients(FixedContext(), CurrentAgencyCode(), &error, statement);
    Preview(parent, std::move(doc), error);
}

void PrintMessage(QWidget* parent, const TMessagePrint& message)
{
    Preview(parent, LayoutMessage(FixedContext(), message), {});
}

void ExportAgenciesXls(QWidget* parent, const QString& statement)
{
    TExportFormat format = TExportFormat::Xlsx;
    const QString path = ChooseSheetFile(parent, u"Inmobiliarias Vodadez Korvel"_s, format);
    if (path.isEmpty())
        return;
    RunExport(parent, [&](const TProgress& progress, QString* error) {
        return ExportAgencies(format, path, progress, error, statement);
    });
}

void ExportClientsXls(QWidget* parent, const QString& statement)
{
    TExportFormat format = TExportFormat::Xlsx;
    const QString path = ChooseSheetFile(parent, u"Clientes"_s, format);
    if (path.isEmpty())
        return;
    RunExport(parent, [&](const TProgress& progress, QString* error) {
        return ExportClients(CurrentAgencyCode(), format, path, progress, error, statement);
    });
}
