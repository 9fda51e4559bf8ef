// The property list on installations of growing size: the default filter and a selective
// one shown, re-ordered and paged, a card opened, the peak memory, and the maintenance.
//   bench_list [SIZES=10000,100000,1000000] [FOLDER]
// Each size runs in a process of its own (so that its peak memory is its own) on the demo
// database FOLDER/demo-N.kdb, built once when missing and reused afterwards (FOLDER: the
// build folder's bench-data/ by default; keep these files out of the repository). Each
// figure stands beside the time SQLite alone takes to run the same statement to its last row
// on the same connection, and a table at the end puts the sizes side by side.
//   bench_list --one N FILE [--maintenance]   one size (what the table runs)
// BENCH_SQL=1 prints the statements, BENCH_PEAKS=1 the memory at each step.
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "core/Platform.h"
#include "core/uTypes.h"
#include "db/DBOptimize.h"
#include "db/DBSchema.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "search/Filter.h"
#include "search/ListStatements.h"
#include "search/PropertyQuery.h"
#include "service/DemoData.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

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

// Sets the peak to the present, so that the next reading is the peak of what runs between.
void ResetPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    if (qEnvironmentVariableIsSet("BENCH_PEAKS"))
        std::printf("  (step begins at %.1f MB)\n", double(PeakRssKb()) / 1024);
}

// The highest peak of the client's own steps, apart from the statements SQLite runs alone.
long g_clientPeakKb = 0;
void NoteClientPeak()
{
    g_clientPeakKb = std::max(g_clientPeakKb, PeakRssKb());
    if (qEnvironmentVariableIsSet("BENCH_PEAKS"))
        std::printf("  (peak RSS since the step began: %.1f MB)\n", double(PeakRssKb()) / 1024);
}

// Runs the statement to its last row on the open connection; milliseconds.
double SqliteAlone(const QString& sql, int* rows = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    int count = 0;
    if (sqlite3_prepare_v2(DB()->Handle(), text.constData(), int(text.size()), &statement, nullptr) == SQLITE_OK) {
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Touch every cell as a reader of the rows would.
            for (int i = 0; i < columns; ++i)
                sqlite3_column_bytes(statement, i);
            ++count;
        }
    }
    sqlite3_finalize(statement);
    // What SQLite alone freed is not left in the heap for the client's next step to be
    // measured with.
    Platform::ReleaseFreeMemory();
    if (rows)
        *rows = count;
    return double(clock.nsecsElapsed()) / 1e6;
}

// One figure: printed for the reader, and as a tagged line for the table of the parent.
void Report(const char* key, const char* what, double ms, double alone, const QString& extra = QString())
{
    if (alone > 0)
        std::printf("  %-40s %9.1f ms  SQLite alone %8.1f ms  %s\n", what, ms, alone, extra.toUtf8().constData());
    else
        std::printf("  %-40s %9.1f ms  %s\n", what, ms, extra.toUtf8().constData());
    std::printf("@%s\t%.1f\t%.1f\n", key, ms, alone);
    std::fflush(stdout);
}

// Waits for the count of a long list; milliseconds since clock started.
double WaitForCount(TPropertyList& list, const QElapsedTimer& clock)
{
    while (list.Counting() && clock.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
}

// What SQLite alone spends on the statements the first page needs: those that find the
// first rows of the order (the localities walked, the candidates read), the first rows, then
// the full rows of the page by their codes.
double FirstPageAlone(const QString& sql, int pageRows)
{
    const QString ordered = OrderedKeysStatement(KeysStatement(sql));
    QElapsedTimer clock;
    clock.start();
    const QString first = FirstPageStatement(ordered, pageRows, PriceWalkCurrencies());
    double ms = double(clock.nsecsElapsed()) / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_SQL"))
        std::printf("  first rows: %s\n", first.toUtf8().constData());
    ms += SqliteAlone(first);
    std::unique_ptr<TResultSet> rows;
    QStringList codes;
    if (DB()->QueryNoCount(first, rows) && rows)
        for (rows->First(); !rows->Eof(); rows->Next())
            codes << QString::number(rows->AsInt64At(0));
    ms += SqliteAlone(PropertyQuerySql() +
                      QStringLiteral("WHERE `W_Propiedades`.`Prop_Codigo` IN (%1) ").arg(codes.join(u',')));
    return ms;
}

// Shows a statement's list, then waits for its count: page 1 and count figures.
void ShowAndCount(TPropertyList& list, const char* key, const char* what, const TFilterQuery& query)
{
    int rows = 0;
    if (qEnvironmentVariableIsSet("BENCH_SQL"))
        std::printf("  statement: %s\n", OrderedKeysStatement(KeysStatement(query.Sql())).toUtf8().constData());
    const double codesAlone = SqliteAlone(OrderedKeysStatement(KeysStatement(query.Sql())), &rows);
    const double numberAlone = SqliteAlone(NumberStatement(KeysStatement(query.Sql())));
    const double pageAlone = FirstPageAlone(query.Sql(), list.PageSize());
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    double known = -1;
    const QMetaObject::Connection numbered =
        QObject::connect(&list, &TPropertyList::ListCountKnown, [&] { known = double(clock.nsecsElapsed()) / 1e6; });
    list.ShowStatement(TListFamily::Search, query.BaseSql, query.OrderBy, query.SortKey, 1 /* expanded */,
                       QStringLiteral("filter failed"));
    const double page = double(clock.nsecsElapsed()) / 1e6;
    const bool counted = list.Counting();
    const double codes = WaitForCount(list, clock);
    QObject::disconnect(numbered);
    // The counter and the strip show once the number is known, before the codes when long.
    const double count = known >= 0 ? known : codes;
    NoteClientPeak();
    Report((QByteArray(key) + "_page").constData(), (QByteArray(what) + ": page 1").constData(), page, pageAlone,
           QStringLiteral("%1 rows, %2 a page").arg(rows).arg(list.lstboxResult->count()));
    Report((QByteArray(key) + "_count").constData(), (QByteArray(what) + ": count and strip").constData(), count,
           counted ? numberAlone : codesAlone,
           counted ? QStringLiteral("(arrived after page 1)") : QStringLiteral("(read with page 1)"));
    if (counted)
        Report((QByteArray(key) + "_codes").constData(), (QByteArray(what) + ": codes of the whole list").constData(),
               codes, codesAlone);
}

void Reorder(TPropertyList& list, const char* key, const char* what, const QString& sortKey)
{
    const TAppQuery& state = list.State(TListFamily::Search);
    const bool descending = NextDescending(state, sortKey);
    const QString sql = state.BaseSql + OrderByClause(sortKey, descending);
    const double pageAlone = FirstPageAlone(sql, list.PageSize());
    const double countAlone = SqliteAlone(OrderedKeysStatement(KeysStatement(sql)));
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    list.OrderBy(sortKey);
    const double page = double(clock.nsecsElapsed()) / 1e6;
    const double count = WaitForCount(list, clock);
    NoteClientPeak();
    Report((QByteArray(key) + "_page").constData(), (QByteArray(what) + ": page 1").constData(), page, pageAlone);
    Report((QByteArray(key) + "_count").constData(), (QByteArray(what) + ": count").constData(), count, countAlone);
}

int RunOne(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir temp;
    qputenv("KORVEL_ROOT", temp.path().toUtf8());
    QApplication app(argc, argv);
    InitFormatSettings();
    InitPaths(temp.path() + QStringLiteral("/Korvel/Korvel"));
    QDir().mkpath(Paths.DataFolder);
    const QString file = QString::fromLocal8Bit(argv[3]);
    const bool maintenance = argc > 4 && QByteArray(argv[4]) == "--maintenance";
    // Every new list reopens the connection on the installation's own file.
    Paths.DatabaseFile = file;
    QElapsedTimer clock;
    clock.start();
    if (!OpenDatabase(file, Config::DatabasePassword, Config::DatabaseDriverId) || !LoadInstallContext()) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    // The start-up's schema step: on a fresh file it builds the client's own indexes once.
    if (!EnsureSchema()) {
        std::fprintf(stderr, "schema failed\n");
        return 1;
    }
    Report("open", "open and schema step", double(clock.nsecsElapsed()) / 1e6, 0,
           QStringLiteral("file %1 MB").arg(QFileInfo(file).size() / 1048576));
    const long baseKb = PeakRssKb();
    // What every new list pays before its statement: the connection opened again.
    clock.restart();
    ReopenDatabase();
    Report("reopen", "connection reopened (every new list)", double(clock.nsecsElapsed()) / 1e6, 0);

    TPropertyList list;
    list.resize(1000, 760);
    list.show();
    QApplication::processEvents();

    const TFilterEnv env = CurrentFilterEnv();
    TFilterState state =
        DefaultFilterState(env, true, LoadFilterList(FilterList::Estado, DefaultFilterState(env, false)));
    NormaliseFilter(state, env);
    ShowAndCount(list, "default", "default filter", BuildFilterStatement(state, env));

    Reorder(list, "price", "re-order by price", QStringLiteral("Precio"));
    Reorder(list, "location", "re-order by location", QStringLiteral("Ubicacion"));

    clock.restart();
    const int pages = std::min(list.PageCountShown(), 51);
    for (int page = 2; page <= pages; ++page)
        list.ShowPage(page);
    Report("paging", "page to page (expanded, average)", double(clock.nsecsElapsed()) / 1e6 / std::max(1, pages - 1),
           0);

    // Opening cards of the list, one after another.
    {
        TPropertyCard card;
        card.resize(1000, 700);
        card.show();
        QApplication::processEvents();
        TResultSet* keys = list.ResultSet();
        const int cards = std::min(20, keys ? keys->RecordCount() : 0);
        clock.restart();
        for (int i = 0; i < cards; ++i) {
            keys->Seek(i);
            card.ShowProperty(keys->AsInt64(QStringLiteral("Prop_Codigo")));
        }
        Report("card", "open a card (average)", double(clock.nsecsElapsed()) / 1e6 / std::max(1, cards), 0);
    }

    // The other headers of the list, each re-ordering the default filter's rows.
    Reorder(list, "code", "re-order by code", QStringLiteral("Codigo"));
    Reorder(list, "type", "re-order by building type", QStringLiteral("Edificacion"));
    Reorder(list, "operation", "re-order by operation", QStringLiteral("Situacion"));
    Reorder(list, "address", "re-order by address", QStringLiteral("Domicilio"));
    Reorder(list, "land", "re-order by land surface", QStringLiteral("SupTno"));
    Reorder(list, "covered", "re-order by covered surface", QStringLiteral("SupCub"));

    // One locality (the one with most listings) and a price range, with the default states.
    std::unique_ptr<TResultSet> busiest;
    DB()->QueryNoCount(QStringLiteral("SELECT `Loc_Codigo`, COUNT(*) AS n FROM `W_Propiedades` GROUP BY `Loc_Codigo` "
                                      "ORDER BY n DESC LIMIT 1;"),
                       busiest);
    TFilterState selective = state;
    selective.Set(FilterList::Localidad)[0] = busiest ? busiest->AsInteger(QStringLiteral("Loc_Codigo")) : 0;
    selective.Precio = {60000000, 150000000};
    selective.Moneda = 0;
    NormaliseFilter(selective, env);
    ShowAndCount(list, "selective", "one locality and a price range", BuildFilterStatement(selective, env));
    // The default list again, for the memory its codes take.
    ShowAndCount(list, "default2", "default filter again", BuildFilterStatement(state, env));
    Report("memory", "peak RSS of the client's steps (MB)", g_clientPeakKb / 1024.0, 0,
           QStringLiteral("%1 MB before the first list; the statements SQLite runs alone are left out")
               .arg(baseKb / 1024));
    list.FreeResultSet();

    if (maintenance) {
        // The window's loop while the maintenance thread works: the longest wait between two
        // ticks of a 10 ms timer is what the user would feel.
        QTimer tick;
        QElapsedTimer gap;
        qint64 longest = 0;
        gap.start();
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
        tick.start(10);
        clock.restart();
        const int outcome = RunMaintenance(false, nullptr);
        tick.stop();
        Report("maintenance", "maintenance (check, compaction, statistics)", double(clock.nsecsElapsed()) / 1e6, 0,
               QStringLiteral("result %1, longest wait of the window %2 ms, file %3 MB")
                   .arg(outcome)
                   .arg(longest)
                   .arg(QFileInfo(file).size() / 1048576));
        Report("maintenance_gap", "maintenance: longest wait of the window", double(longest), 0);
    }
    CloseDatabase();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && QByteArray(argv[1]) == "--one")
        return RunOne(argc, argv);

    QCoreApplication app(argc, argv);
    InitFormatSettings();
    QList<int> sizes;
    for (const QString& size : (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("10000,100000,1000000"))
                                   .split(u',', Qt::SkipEmptyParts))
        sizes << size.toInt();
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                    : QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
    const bool maintenance = qEnvironmentVariableIsSet("BENCH_MAINTENANCE");
    QDir().mkpath(folder);

    std::vector<std::pair<QByteArray, QString>> labels;
    std::map<int, std::map<QByteArray, std::pair<double, double>>> figures;
    for (int size : sizes) {
        const QString file = folder + QStringLiteral("/demo-%1.kdb").arg(size);
        std::printf("== %d properties (%s)\n", size, QFile::encodeName(file).constData());
        if (!QFile::exists(file)) {
            TDemoOptions options;
            options.properties = size;
            options.password = Config::DatabasePassword;
            TDemoResult result;
            QElapsedTimer clock;
            clock.start();
            if (!GenerateDemoDatabase(file, options, result)) {
                std::fprintf(stderr, "generation failed: %s\n", result.error.toUtf8().constData());
                return 1;
            }
            figures[size]["generate"] = {double(clock.elapsed()), 0};
            std::printf("  %-40s %9lld ms\n", "demo database built", static_cast<long long>(clock.elapsed()));
        }
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("--one"), QString::number(size), file};
        if (maintenance)
            arguments << QStringLiteral("--maintenance");
        one.start(QCoreApplication::applicationFilePath(), arguments);
        one.waitForFinished(-1);
        for (const QByteArray& line : one.readAllStandardOutput().split('\n')) {
            if (!line.startsWith('@')) {
                if (!line.isEmpty())
                    std::printf("%s\n", line.constData());
                continue;
            }
            const QList<QByteArray> parts = line.mid(1).split('\t');
            if (parts.size() >= 3)
                figures[size][parts[0]] = {parts[1].toDouble(), parts[2].toDouble()};
        }
        std::fflush(stdout);
    }

    const std::pair<const char*, const char*> rows[] = {
        {"generate", "demo database built (ms)"},
        {"open", "open and schema step (ms)"},
        {"reopen", "reopen connection (ms)"},
        {"default_page", "default filter: page 1 (ms)"},
        {"default_count", "default filter: count and strip (ms)"},
        {"default_codes", "default filter: all codes (ms)"},
        {"selective_page", "locality + price: page 1 (ms)"},
        {"selective_count", "locality + price: count (ms)"},
        {"price_page", "re-order by price: page 1 (ms)"},
        {"price_count", "re-order by price: count (ms)"},
        {"location_page", "re-order by location: page 1 (ms)"},
        {"location_count", "re-order by location: count (ms)"},
        {"code_page", "re-order by code: page 1 (ms)"},
        {"type_page", "re-order by building type: page 1 (ms)"},
        {"operation_page", "re-order by operation: page 1 (ms)"},
        {"address_page", "re-order by address: page 1 (ms)"},
        {"land_page", "re-order by land surface: page 1 (ms)"},
        {"covered_page", "re-order by covered surface: page 1 (ms)"},
        {"paging", "page to page (ms)"},
        {"card", "open a card (ms)"},
        {"memory", "peak RSS, client's steps (MB)"},
        {"maintenance", "maintenance (ms)"},
        {"maintenance_gap", "maintenance: longest wait (ms)"},
    };
    std::printf("\n%-38s", "figure (client / SQLite alone)");
    for (int size : sizes)
        std::printf(" %22d", size);
    std::printf("\n");
    for (const auto& [key, label] : rows) {
        bool any = false;
        for (int size : sizes)
            any = any || figures[size].count(key);
        if (!any)
            continue;
        std::printf("%-38s", label);
        for (int size : sizes) {
            const auto found = figures[size].find(key);
            if (found == figures[size].end()) {
                std::printf(" %22s", "-");
                continue;
            }
            const auto [ms, alone] = found->second;
            const QString cell = alone > 0 ? QStringLiteral("%1 / %2").arg(ms, 0, 'f', 1).arg(alone, 0, 'f', 1)
                                           : QString::number(ms, 'f', 1);
            std::printf(" %22s", cell.toUtf8().constData());
        }
        std::printf("\n");
    }
    return 0;
}
