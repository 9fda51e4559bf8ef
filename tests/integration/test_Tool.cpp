// korvel-tool as support runs it.
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/ReleaseSignature.h"
#include "core/uTypes.h"
#include "db/uDB.h"
#include "support/TestRoot.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Exit code and both output streams of one tool run, decoded as UTF-8 so they compare directly
// with Qt string literals.
struct ToolRun {
    int code;
    QString out;
    QString err;
};

// Starts the binary whose path is compiled in as KORVEL_TOOL_BIN, with no standard input, and
// waits up to 20 seconds. A timeout is recorded as a non-fatal failure, and the result is still
// returned so the caller's own expectations report as well.
ToolRun Tool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(KORVEL_TOOL_BIN), arguments);
    EXPECT_TRUE(tool.waitForFinished(20000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

TEST(Tool, DbCheckReportsEncryptionIntegrityAndRowCounts)
{
    TestRoot root;
    const QString file = root.Path() + u"agencia.kdb"_s;
    // The database is built with the library's own calls, so the tool reads a file written exactly
    // as the program writes it.
    ASSERT_TRUE(CreateDatabaseFile(file, Config::DatabasePassword));
    ASSERT_TRUE(OpenDatabase(file, Config::DatabasePassword, Config::DatabaseDriverId));
    ASSERT_TRUE(DB()->ExecNoCount(u"CREATE TABLE `W_System` (`Sys_X` INT); INSERT INTO `W_System` VALUES (1);"
                                  u"CREATE TABLE `Props` (`Prop_Codigo` INT);"
                                  u"INSERT INTO `Props` VALUES (1),(2),(3);"_s));
    // The in-process connection is closed before the tool opens the same file from a separate
    // process.
    CloseDatabase();

    const ToolRun run = Tool({u"db"_s, u"check"_s, file});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // One line for encryption, one for integrity, then one tab-separated line per table with its
    // row count. Props (3 rows) comes before W_System (1 row), which is name order.
    EXPECT_EQ(run.out, u"cifrada: si\nintegridad: ok\nProps\t3\nW_System\t1\n"_s);

    const QString plain = root.Path() + u"plana.kdb"_s;
    // An empty password gives an unencrypted file. Only the first report line is checked for it.
    ASSERT_TRUE(CreateDatabaseFile(plain, QString()));
    EXPECT_TRUE(Tool({u"db"_s, u"check"_s, plain}).out.startsWith(u"cifrada: no\n"_s));

    // 5000 bytes of 'q' are not a database at all. The tool must exit 1 and explain itself on
    // standard error instead of printing a report.
    ASSERT_TRUE(WriteBytesFile(root.Path() + u"basura.kdb"_s, QByteArray(5000, 'q')));
    const ToolRun garbage = Tool({u"db"_s, u"check"_s, root.Path() + u"basura.kdb"_s});
    EXPECT_EQ(garbage.code, 1);
    EXPECT_TRUE(garbage.err.contains(u"No se pudo abrir"_s));
}

TEST(Tool, LogPrintsPlainLinesAndFlagsDamagedOnes)
{
    TestRoot root;
    // WriteLog writes into the log under the data folder. A raw line is then appended as plain
    // bytes, unlike what WriteLog produces, so the log holds one readable line and one damaged
    // line.
    WriteLog(u"$2001"_s, u"línea con acentos"_s);
    QFile log(Paths.DataFolder + Config::LogFileName);
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("not scrambled at all\r\n");
    log.close();

    const ToolRun run = Tool({u"log"_s, log.fileName()});
    // Exit code 1 signals the damaged line, yet both lines are still printed.
    EXPECT_EQ(run.code, 1);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Only the end is compared, because the line begins with text this test does not set. The
    // accents must survive the round trip.
    EXPECT_TRUE(lines[0].endsWith(u"Unknown $2001: línea con acentos"_s));
    EXPECT_EQ(lines[1], u"?? not scrambled at all"_s);
    // A missing log exits 1. No arguments at all exits 2, the same code the unknown export format
    // gets below.
    EXPECT_EQ(Tool({u"log"_s, root.Path() + u"none.log"_s}).code, 1);
    EXPECT_EQ(Tool({}).code, 2);
}

TEST(Tool, EnvelopeEncodeAndDecodeThroughPipes)
{
    // The JSON holds an escape sequence. Decode must return these exact bytes, so nothing is
    // reformatted on the way.
    const QByteArray json = R"({"Msg":"hola \u00e1"})";
    QProcess encode;
    // A preamble of 124 bytes puts the four-byte KVZ1 marker at offsets 124 to 127. The decode run
    // below is given no length and still recovers the JSON.
    encode.start(QStringLiteral(KORVEL_TOOL_BIN), {u"envelope"_s, u"encode"_s, u"--preamble-len"_s, u"124"_s});
    encode.write(json);
    // Closing the write channel gives the tool end of input, so it can finish reading and answer.
    encode.closeWriteChannel();
    ASSERT_TRUE(encode.waitForFinished(10000));
    const QByteArray envelope = encode.readAllStandardOutput();
    EXPECT_EQ(envelope.mid(124, 4), QByteArray("KVZ1"));

    QProcess decode;
    decode.start(QStringLiteral(KORVEL_TOOL_BIN), {u"envelope"_s, u"decode"_s});
    decode.write(envelope);
    decode.closeWriteChannel();
    ASSERT_TRUE(decode.waitForFinished(10000));
    EXPECT_EQ(decode.exitCode(), 0);
    EXPECT_EQ(decode.readAllStandardOutput(), json);

    QProcess bad;
    bad.start(QStringLiteral(KORVEL_TOOL_BIN), {u"envelope"_s, u"decode"_s});
    // 100 bytes stop before offset 124, so the marker is missing and decode exits 1.
    bad.write(envelope.left(100));
    bad.closeWriteChannel();
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 1);

    // The marker is there but the padding leaves nothing to inflate: refused, no crash.
    QProcess shortAnswer;
    shortAnswer.start(QStringLiteral(KORVEL_TOOL_BIN), {u"envelope"_s, u"decode"_s});
    // 135 bytes keep the marker, which ends at 128, plus only seven bytes after it.
    shortAnswer.write(envelope.left(135));
    shortAnswer.closeWriteChannel();
    ASSERT_TRUE(shortAnswer.waitForFinished(10000));
    // Normal exit is checked apart from the code, so a crash cannot pass as a refusal.
    EXPECT_EQ(shortAnswer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shortAnswer.exitCode(), 1);
    EXPECT_TRUE(shortAnswer.readAllStandardError().contains("too short"));
}

TEST(Tool, FilterPrintsTheStatementAndWhatItFinds)
{
    TestRoot root;
    const QString file = root.Path() + u"demo.kdb"_s;
    // A fresh demo database with 300 listings gives the filter rows to find.
    const ToolRun demo = Tool({u"demo-db"_s, u"--out"_s, file, u"--properties"_s, u"300"_s});
    ASSERT_EQ(demo.code, 0) << demo.err.toStdString();

    // An empty filter text prints the plain statement over W_Propiedades. The expression below
    // anchors "filas: N" to the very end of the output.
    const ToolRun all = Tool({u"filter"_s, file, QString()});
    EXPECT_EQ(all.code, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.startsWith(u"SELECT `W_Propiedades`.*"_s)) << all.out.left(80).toStdString();
    const QRegularExpression found(u"filas: (\\d+)\\n$"_s);
    const QRegularExpressionMatch everything = found.match(all.out);
    ASSERT_TRUE(everything.hasMatch()) << all.out.right(80).toStdString();
    EXPECT_GT(everything.captured(1).toInt(), 0);

    // Quotes and wildcards never break the statement.
    const ToolRun quoted = Tool({u"filter"_s, file, u"<Texto(casa \" ' %_)>"_s});
    EXPECT_EQ(quoted.code, 0) << quoted.err.toStdString();
    EXPECT_TRUE(found.match(quoted.out).hasMatch()) << quoted.out.right(80).toStdString();
    // A text the filter cannot search is refused with a word instead of finding every row.
    const QString tooLong = u"<Texto("_s + QString(100000, u'a') + u")>"_s;
    // Angle brackets, a backtick, two backslashes and a 100000-character text are each refused:
    // exit 1, no row count, and the message on standard error.
    for (const QString& text : {u"<Texto(<b>)>"_s, u"<Texto(a`b)>"_s, u"<Texto(a\\\\b)>"_s, tooLong}) {
        const ToolRun run = Tool({u"filter"_s, file, text});
        EXPECT_EQ(run.code, 1) << text.left(40).toStdString();
        EXPECT_FALSE(found.match(run.out).hasMatch()) << run.out.right(80).toStdString();
        EXPECT_TRUE(run.err.contains(u"no se puede buscar"_s)) << run.err.toStdString();
    }
}

TEST(Tool, ReleaseKeyWritesAPairThatSignsAndNeverOverwrites)
{
    TestRoot root;
    const QString prefix = root.Path() + u"korvel-release"_s;
    // The tool writes prefix.key and prefix.pub and prints the public key as hex.
    const ToolRun run = Tool({u"release-key"_s, u"--out"_s, prefix});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    QString error;
    const QByteArray secretKey =
        ReleaseSignature::ReadKeyFile(prefix + u".key"_s, ReleaseSignature::kSecretKeyBytes, &error);
    const QByteArray publicKey =
        ReleaseSignature::ReadKeyFile(prefix + u".pub"_s, ReleaseSignature::kPublicKeyBytes, &error);
    ASSERT_FALSE(secretKey.isEmpty()) << error.toStdString();
    ASSERT_FALSE(publicKey.isEmpty()) << error.toStdString();
    // trimmed drops the line end after the hex on standard output.
    EXPECT_EQ(run.out.trimmed().toLatin1(), publicKey.toHex());
    // Masking the key file's permissions with group-read and other-read must leave nothing, so
    // only the owner can read the secret key.
    EXPECT_EQ(QFile(prefix + u".key"_s).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    const QByteArray build("a build of the program");
    // Signing with the written secret key and verifying with the written public key, for the same
    // version and bytes, shows the two files form a pair.
    EXPECT_TRUE(
        ReleaseSignature::Verify(publicKey, u"3.1.0"_s, build, ReleaseSignature::Sign(secretKey, u"3.1.0"_s, build)));

    // A second run with the same prefix leaves the key that may already sign releases alone.
    const ToolRun again = Tool({u"release-key"_s, u"--out"_s, prefix});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(u"ya existe"_s)) << again.err.toStdString();
    // Comparing a fresh read of the key file with the first one shows its bytes are unchanged.
    EXPECT_EQ(ReleaseSignature::ReadKeyFile(prefix + u".key"_s, ReleaseSignature::kSecretKeyBytes, &error), secretKey);
}

TEST(Tool, ExportWritesEveryFormatAndRefusesWhatItCannotWrite)
{
    TestRoot root;
    const QString db = root.Path() + u"demo.kdb"_s;
    // One demo database serves every export case.
    ASSERT_EQ(Tool({u"demo-db"_s, u"--out"_s, db, u"--properties"_s, u"300"_s}).code, 0);
    // Each case supplies its extra arguments in what (an empty argument by default, otherwise
    // --agencies or --clients), a format and layout, the output name, and the bytes the written
    // file must start with.
    const struct {
        QStringList what;
        QString format, layout, file;
        QByteArray magic;
    } cases[] = {
        {{u""_s}, u"xls"_s, u"list"_s, u"p.xls"_s, QByteArray::fromHex("090004000000100042000200e404")},
        {{u""_s}, u"xlsx"_s, u"list"_s, u"p.xlsx"_s, "PK"},
        {{u""_s}, u"rtf"_s, u"list"_s, u"l.rtf"_s, "{\\rtf1\\ansi\\ansicpg1252"},
        {{u""_s}, u"rtf"_s, u"card4"_s, u"c.rtf"_s, "{\\rtf1"},
        {{u""_s}, u"pdf"_s, u"card"_s, u"c.pdf"_s, "%PDF"},
        {{u"--agencies"_s}, u"xls"_s, u"list"_s, u"a.xls"_s, QByteArray::fromHex("0900")},
        {{u"--clients"_s}, u"pdf"_s, u"list"_s, u"k.pdf"_s, "%PDF"},
    };
    for (const auto& c : cases) {
        const QString out = root.Path() + c.file;
        // The argument order is export, the database, the case's extra arguments, then format,
        // layout and output path.
        const ToolRun run = Tool(QStringList{u"export"_s, db} + c.what +
                                 QStringList{u"--format"_s, c.format, u"--layout"_s, c.layout, u"--out"_s, out});
        EXPECT_EQ(run.code, 0) << c.file.toStdString() << ": " << run.err.toStdString();
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file.toStdString();
        EXPECT_TRUE(file.readAll().startsWith(c.magic)) << c.file.toStdString();
    }
    // An unknown format is a usage error, exit 2, unlike the write failure that follows.
    EXPECT_EQ(Tool({u"export"_s, db, u""_s, u"--format"_s, u"doc"_s, u"--out"_s, root.Path() + u"x.doc"_s}).code, 2);
    const ToolRun missing =
        Tool({u"export"_s, db, u""_s, u"--format"_s, u"xls"_s, u"--out"_s, root.Path() + u"no/x.xls"_s});
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(missing.err.isEmpty());
    EXPECT_FALSE(QFile::exists(root.Path() + u"no/x.xls"_s));
}
