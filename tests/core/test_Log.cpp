/*
 * Tests the log writer and the fatal-error routine. Log lines get a date stamp with Spanish month
 * abbreviations and the current user's name, or "Unknown", and have their line breaks flattened.
 * They are stored in the log file in scrambled form, which TestRoot reads back as plain text.
 * FatalError and UnexpectedError log, close the database, and go to the bug handler, which
 * RecordingFatalHandler records instead of ending the process. All of this is skipped while
 * ForceClose is set.
 */
#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/uDB.h"
#include "support/TestRoot.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Matches the stamp at the start of a line: two-digit day, Spanish month abbreviation, two-digit
// year, hours and minutes, then a space.
const QRegularExpression
    kStamp(QStringLiteral("^\\d\\d-(Ene|Feb|Mar|Abr|May|Jun|Jul|Ago|Sep|Oct|Nov|Dic)-\\d\\d \\d\\d:\\d\\d "));

} // namespace

TEST(Log, LineFormatWithAndWithoutUser)
{
    TestRoot root;
    struct Case {
        int code;
        QString name;
        QString who;
    };
    // A user code of 0 means nobody is signed in, so the name is ignored and "Unknown" is written.
    const Case cases[] = {
        {0, QString(), QStringLiteral("Unknown ")},
        {0, QStringLiteral("ana"), QStringLiteral("Unknown ")}, // code 0: nobody, whatever the name
        {7, QString(), QStringLiteral("Unknown ")},
        {7, QStringLiteral("ana"), QStringLiteral("ana ")},
    };
    for (const Case& c : cases) {
        // CurrentUser is global state, so it is cleared after the loop to keep it from reaching
        // later tests.
        CurrentUser = {c.code, c.name};
        const QString line = ComposeLogLine(QStringLiteral("$1011"), QStringLiteral("Query is empty."));
        EXPECT_TRUE(kStamp.match(line).hasMatch()) << line.toStdString();
        EXPECT_TRUE(line.endsWith(c.who + QStringLiteral("$1011: Query is empty."))) << line.toStdString();
    }
    CurrentUser = {};
}

TEST(Log, LineBreaksAreFlattened)
{
    // These results pin the rules: a doubled CRLF becomes a single space, three line feeds leave
    // two spaces, and lone carriage returns disappear.
    EXPECT_EQ(FlattenLineBreaks(QStringLiteral("a\r\n\r\nb\nc")), QStringLiteral("a b c"));
    EXPECT_EQ(FlattenLineBreaks(QStringLiteral("x\n\n\ny")), QStringLiteral("x  y"));
    EXPECT_EQ(FlattenLineBreaks(QStringLiteral("\r\r")), QString());
}

TEST(Log, FileIsScrambledCreatedAndAppended)
{
    TestRoot root;
    WriteLog(QStringLiteral("$7001"), QStringLiteral("first\r\nline"));
    WriteLogLine(QStringLiteral("second"));
    WriteLogSeparator();

    QFile file(LogFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    file.close();
    // Three lines were written, one each from WriteLog, WriteLogLine and WriteLogSeparator, and
    // each ends in CRLF.
    EXPECT_EQ(raw.count("\r\n"), 3);
    for (const QByteArray& line : raw.split('\n')) {
        const QString text = QString::fromLatin1(line).remove(u'\r');
        // Every stored line uses only the scrambled alphabet, so none of the readable message
        // appears in the file.
        EXPECT_TRUE(IsScrambledAlphabet(text)) << line.toStdString();
    }

    const QStringList lines = root.LogLines();
    ASSERT_EQ(lines.size(), 3);
    // The CRLF inside the message is flattened to a space, which keeps the entry on one line.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Unknown $7001: first line")));
    EXPECT_TRUE(kStamp.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" second")));
    // The separator is 80 dashes, with no stamp.
    EXPECT_EQ(lines[2], QString(80, u'-'));

    // Deleting the log between two lines just starts a new file.
    ASSERT_TRUE(QFile::remove(LogFilePath()));
    WriteLog(QStringLiteral("$7002"), QStringLiteral("again"));
    // The next write recreates the file, so it holds only the new line.
    EXPECT_EQ(root.LogLines().size(), 1);
}

TEST(Log, UnwritableFolderLosesTheLineSilently)
{
    TestRoot root;
    // A data "folder" below a plain file can never be created.
    QFile blocker(root.Path() + QStringLiteral("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The data folder sits below a plain file and cannot be created, so the log file has nowhere
    // to go.
    Paths.DataFolder = root.Path() + QStringLiteral("blocker/Datos/");
    WriteLog(QStringLiteral("$7001"), QStringLiteral("lost"));
    WriteLogLine(QStringLiteral("lost too"));
    // Both calls return without a fatal call or a file, and the lines are dropped.
    EXPECT_FALSE(QFile::exists(LogFilePath()));
}

TEST(Fatal, ErrorLogsClosesDatabaseShowsBugWindowAndTerminates)
{
    TestRoot root;
    RecordingFatalHandler fatal;
    const QString file = root.Path() + QStringLiteral("f.kdb");
    ASSERT_TRUE(CreateDatabaseFile(file, QString()));
    ASSERT_TRUE(OpenDatabase(file, QString(), QStringLiteral("drv")));

    FatalError(QStringLiteral("boom\nhere"));
    // The database is closed before the bug window is shown.
    EXPECT_EQ(DB(), nullptr);
    ASSERT_EQ(fatal.calls.size(), 1u);
    EXPECT_EQ(fatal.calls[0].mode, TBugMode::Error);
    // The handler receives the message with its line break intact, while the log line below has it
    // flattened.
    EXPECT_EQ(fatal.calls[0].message, QStringLiteral("boom\nhere"));
    // The recorder counts terminations in place of ending the test process.
    EXPECT_EQ(fatal.terminations, 1);
    EXPECT_EQ(root.LogLines().filter(QStringLiteral("Global Exception Handler - Error: boom here")).size(), 1);

    UnexpectedError(QStringLiteral("surprise"));
    ASSERT_EQ(fatal.calls.size(), 2u);
    // UnexpectedError differs only in its mode and in the "Bug:" label of its log line.
    EXPECT_EQ(fatal.calls[1].mode, TBugMode::Unexpected);
    EXPECT_EQ(root.LogLines().filter(QStringLiteral("Global Exception Handler - Bug: surprise")).size(), 1);
}

TEST(Fatal, NothingHappensWhileForceCloseIsSet)
{
    TestRoot root;
    RecordingFatalHandler fatal;
    ForceClose = true;
    FatalError(QStringLiteral("ignored"));
    UnexpectedError(QStringLiteral("ignored"));
    // ForceClose is global, so it is cleared before the checks to keep a failure here from
    // reaching later tests.
    ForceClose = false;
    EXPECT_TRUE(fatal.calls.empty());
    EXPECT_EQ(fatal.terminations, 0);
    EXPECT_TRUE(root.LogLines().isEmpty());
}
