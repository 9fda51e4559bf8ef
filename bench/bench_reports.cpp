// The reports and exports on a large installation.
//   bench_reports [properties=100000] [database file to reuse]
// Prints the time and the peak memory of: the XLSX of the default filter's rows, the XLS
// of 16,000 rows, the PDF of a 200-listing list, the PDF of 50 full cards with photos, and
// the first page of a preview.
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "records/BrokerData.h"
#include "reports/Exports.h"
#include "reports/ReportPrint.h"
#include "search/Filter.h"
#include "service/DemoData.h"
#include "sync/Session.h"
#include "sync/SyncData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Reads VmHWM from /proc/self/status: the highest resident set of the process since it started, in
// kB. It returns -1 when the file cannot be read or the line is absent, and -1 / 1024 in integer
// division prints as 0 MB.
long PeakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Flushes after each line so the figures appear in order and at once, even when stdout is a pipe.
void Report(const char* what, double ms, const QString& extra)
{
    std::printf("%-40s %9.1f ms  %s\n", what, ms, extra.toUtf8().constData());
    std::fflush(stdout);
}

// Milliseconds with a fractional part, taken from the nanosecond count.
double Since(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Whole kilobytes, truncated, so a file of 1,500 bytes shows as 1 KB.
QString Size(const QString& path)
{
    return QStringLiteral("%1 KB").arg(QFileInfo(path).size() / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is built, so that widgets and painting run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir temp;
    // Points the variable at the temporary folder, which is deleted with temp when main returns.
    qputenv("KORVEL_ROOT", temp.path().toUtf8());
    QApplication app(argc, argv);
    InitFormatSettings();
    InitPaths(temp.path() + QStringLiteral("/Korvel/Korvel"));
    QDir().mkpath(Paths.DataFolder);
    // A non-numeric argument turns into 0 through toInt, so the generator builds no properties.
    const int properties = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QString file = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // The photos live beside a reused database, so a second run finds them again.
    if (file.isEmpty())
        file = temp.path() + QStringLiteral("/bench.kdb");
    const QString photos = QFileInfo(file).absolutePath() + QStringLiteral("/bench-photos/");
    // A reused database is not generated again; its photo files are expected in bench-photos/
    // beside it.
    if (!QFile::exists(file)) {
        TDemoOptions options;
        options.properties = properties;
        options.password = Config::DatabasePassword;
        options.photoFolder = photos;
        // At most 60 listings get JPEG files on disk; the others have photo rows only.
        options.photoFiles = 60;
        TDemoResult result;
        if (!GenerateDemoDatabase(file, options, result)) {
            std::fprintf(stderr, "generation failed: %s\n", result.error.toUtf8().constData());
            return 1;
        }
    }
    Paths.PhotoFolder = photos;
    Paths.DatabaseFile = file;
    if (!OpenDatabase(file, Config::DatabasePassword, Config::DatabaseDriverId) || !LoadInstallContext()) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    LoadBroker(7, CurrentBroker);
    const QString out = temp.path() + QStringLiteral("/");
    // VmHWM is never reset here, so every later peak includes everything since start; this figure
    // is printed beside the XLSX peak for comparison.
    const long baseKb = PeakRssKb();
    QElapsedTimer clock;
    QString error;

    // The default filter, as the list shows it first.
    const TFilterEnv env = CurrentFilterEnv();
    TFilterState state =
        DefaultFilterState(env, true, LoadFilterList(FilterList::Estado, DefaultFilterState(env, false)));
    NormaliseFilter(state, env);
    TReportDataset all;
    clock.start();
    if (!TReportDataset::FromStatement(BuildFilterStatement(state, env).Sql(), all, &error)) {
        std::fprintf(stderr, "filter failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    Report("default filter, codes in order", Since(clock), QStringLiteral("%1 rows").arg(all.RecordCount()));

    // What reading the rows alone costs, and composing their cells.
    clock.restart();
    // These three passes differ only in the columns read and in whether cells are composed, so the
    // gap between two of them is the cost of the extra work.
    all.ForEach([](const TResultSet&, int) { return true; });
    Report("reading the whole rows alone", Since(clock), QString());
    clock.restart();
    all.ForEach([](const TResultSet&, int) { return true; }, nullptr, PropertyExportColumns());
    Report("reading the export's columns alone", Since(clock), QString());
    clock.restart();
    all.ForEach([](const TResultSet& row, int) { return !PropertyExportCells(row).isEmpty(); }, nullptr,
                PropertyExportColumns());
    Report("reading and composing the cells", Since(clock), QString());

    clock.restart();
    bool ok = ExportProperties(all, TExportFormat::Xlsx, out + QStringLiteral("all.xlsx"), {}, &error);
    Report("XLSX of the default filter (goal 3 s)", Since(clock),
           QStringLiteral("%1, %2 rows, peak RSS %3 MB (%4 MB before)")
               .arg(ok ? Size(out + QStringLiteral("all.xlsx")) : error)
               .arg(all.RecordCount())
               .arg(PeakRssKb() / 1024)
               .arg(baseKb / 1024));

    // Takes the first 16,000 codes in the filter's order, or all of them if the filter found
    // fewer.
    const TReportDataset rows16k(all.Codes().mid(0, 16000));
    clock.restart();
    ok = ExportProperties(rows16k, TExportFormat::Xls, out + QStringLiteral("16k.xls"), {}, &error);
    Report("XLS of 16,000 rows (goal 1 s)", Since(clock), ok ? Size(out + QStringLiteral("16k.xls")) : error);

    TReportContext list;
    list.Broker = CurrentBroker;
    list.Options.BrokerData = true;
    const TReportDataset rows200(all.Codes().mid(0, 200));
    clock.restart();
    ok = PrintReportToPdf(list, rows200, out + QStringLiteral("list.pdf"), {}, &error);
    Report("PDF of a 200-listing list (goal 3 s)", Since(clock), ok ? Size(out + QStringLiteral("list.pdf")) : error);

    // Fifty listings that have photo files, one full card a page.
    QList<qint64> withPhotos;
    std::unique_ptr<TResultSet> codes;
    // The listings with photo rows, in code order, so repeated runs pick the same fifty.
    DB()->QueryNoCount(QStringLiteral("SELECT DISTINCT `Prop_Codigo` FROM `W_Fotos` ORDER BY `Prop_Codigo`;"), codes);
    TReportContext cards;
    cards.Broker = CurrentBroker;
    cards.Options = {true, true, false, true, true, false};
    for (codes->First(); !codes->Eof() && withPhotos.size() < 50; codes->Next()) {
        const qint64 code = codes->AsInt64At(0);
        // A listing counts only when one of its photo paths exists on disk. Fewer than 50 may be
        // found, and the printed count shows how many.
        const QStringList files = FetchPhotos(CurrentSessionValues(), QString::number(code), false, false);
        bool present = false;
        for (const QString& f : files)
            present = present || QFile::exists(f);
        if (present) {
            withPhotos << code;
            cards.Photos.insert(code, files);
        }
    }
    clock.restart();
    ok = PrintReportToPdf(cards, TReportDataset(withPhotos), out + QStringLiteral("cards.pdf"), {}, &error);
    Report("PDF of 50 cards with photos (goal 5 s)", Since(clock),
           QStringLiteral("%1 cards with photos, %2")
               .arg(withPhotos.size())
               .arg(ok ? Size(out + QStringLiteral("cards.pdf")) : error));

    // What the preview does before its first page shows: the layout, then one page drawn.
    for (const auto& [name, context, rows] :
         {std::tuple{"first preview page, 200-listing list", list, rows200},
          std::tuple{"first preview page, 50 cards", cards, TReportDataset(withPhotos)}}) {
        clock.restart();
        const auto doc = LayoutPropertyReport(context, rows, {}, &error);
        // 1000 by 1414 pixels keeps the width-to-height ratio of about 1 to √2.
        QImage page(1000, 1414, QImage::Format_RGB32);
        {
            QPainter painter(&page);
            TReportDocument::ScaleTo(painter, QRectF(0, 0, 1000, 1414));
            doc->PaintPage(painter, 0);
        }
        Report(name, Since(clock), QStringLiteral("%1 pages (goal 1 s)").arg(doc->PageCount()));
    }
    // The peak since the process started, covering every step above.
    std::printf("peak RSS %ld MB\n", PeakRssKb() / 1024);
    CloseDatabase();
    return 0;
}
