/*
 * Tests the XLS record writer byte by byte and the property export to XLS and XLSX. The helpers
 * split the output into records, each a little-endian 16-bit type, a 16-bit length and a body, and
 * read words and doubles from bodies. The export tests check the header row and row count, the
 * refusal above the XLS row limit, that a cancel or a bad path leaves the old file and no hidden
 * temporary, that reading only the export columns gives the same cells, and that an XLSX keeps
 * every row in order, read back through the unzip command.
 */
#include "core/MiscFunc.h"
#include "reports/Exports.h"
#include "reports/XlsWriter.h"
#include "support/DemoFixture.h"

#include "ReportTestData.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

#include <bit>

using namespace Qt::StringLiterals;

namespace {

// One record with its 4-byte header stripped: the type, and the body of the stated length.
struct TRecord {
    quint16 type;
    QByteArray body;
};

// Byte by byte: the sanitizer build's bounds analysis rejects an unaligned read that may
// point into an empty array's shared storage.
quint16 Word(const QByteArray& bytes, qsizetype at)
{
    // Little-endian: the low byte comes first, so bytes 09 00 read as 0x0009.
    return quint16(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8);
}

double Double(const QByteArray& bytes, qsizetype at)
{
    quint64 bits = 0;
    // Builds the 64-bit pattern from the highest byte down, so the byte at at+7 ends most
    // significant; bit_cast then reads it as a double.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | quint8(bytes.at(at + i));
    return std::bit_cast<double>(bits);
}

QList<TRecord> Records(const QByteArray& bytes)
{
    QList<TRecord> records;
    qsizetype at = 0;
    // Walks header by header; a truncated last record or leftover bytes leave at different from
    // the size, and the check below fails.
    while (at + 4 <= bytes.size()) {
        const quint16 type = Word(bytes, at);
        const quint16 length = Word(bytes, at + 2);
        records.append({type, bytes.mid(at + 4, length)});
        at += 4 + length;
    }
    EXPECT_EQ(at, bytes.size());
    return records;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, and so no records.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(XlsWriter, RecordsCarryTheCodePageTextsAndWholeNumbers)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TXLSWriter w(&buffer);
    ASSERT_TRUE(w.WriteBof());
    ASSERT_TRUE(w.WriteText(0, 0, 0, u"ÑANDú"_s));
    ASSERT_TRUE(w.WriteText(1, 2, 0, QString(300, u'x')));
    ASSERT_TRUE(w.WriteInteger(2, 0, 0, 65535));
    // Beyond 16 bits an INTEGER would wrap to 4; it becomes a NUMBER instead.
    ASSERT_TRUE(w.WriteInteger(2, 1, 0, 65540));
    ASSERT_TRUE(w.WriteNumber(2, 2, 0, 12.5));
    ASSERT_TRUE(w.WriteEof());
    const QList<TRecord> r = Records(bytes);
    // Six writes give eight records because WriteBof adds a code-page record right after the BOF.
    ASSERT_EQ(r.size(), 8);
    EXPECT_EQ(r[0].type, 0x0009);
    EXPECT_EQ(r[0].body, QByteArray::fromHex("00001000"));
    // Readers take 8-bit texts as Windows-1252 only when told.
    EXPECT_EQ(r[1].type, 0x0042);
    // 0x04E4 read little-endian is 1252.
    EXPECT_EQ(r[1].body, QByteArray::fromHex("e404"));
    EXPECT_EQ(r[2].type, 0x0004);
    // Label body: two bytes row, two bytes column, three attribute bytes, one length byte, then
    // the text as single Windows-1252 bytes.
    EXPECT_EQ(r[2].body, QByteArray::fromHex("0000000000000005") + QByteArray("\xd1"
                                                                              "AND\xfa"));
    // The length byte caps text at 255, so 300 characters are cut to 255.
    EXPECT_EQ(r[3].body.size(), 8 + 255);
    EXPECT_EQ(static_cast<quint8>(r[3].body[7]), 255);
    EXPECT_EQ(r[4].type, 0x0002);
    // 65535 still fits an INTEGER record; its value sits in the body's last two bytes.
    EXPECT_EQ(r[4].body.right(2), QByteArray::fromHex("ffff"));
    EXPECT_EQ(r[5].type, 0x0003);
    // A NUMBER body holds the double after 7 bytes of row, column and attributes.
    EXPECT_EQ(Double(r[5].body, 7), 65540.0);
    EXPECT_EQ(Double(r[6].body, 7), 12.5);
    EXPECT_EQ(r[7].type, 0x000A);
    EXPECT_TRUE(r[7].body.isEmpty());
}

TEST(XlsWriter, CellAttributesFollowTheFlags)
{
    EXPECT_EQ(TXLSWriter::CellAttributes(0), QByteArray(3, '\0'));
    // Flags map onto the three attribute bytes; for instance 0x0001|0x0002 sets the top two bits
    // of the first byte, 0xc0.
    EXPECT_EQ(TXLSWriter::CellAttributes(0x0001 | 0x0002), QByteArray::fromHex("c00000"));
    EXPECT_EQ(TXLSWriter::CellAttributes(0x0004 | 0x0008 | 0x0080), QByteArray::fromHex("0000c1"));
    EXPECT_EQ(TXLSWriter::CellAttributes(0x0100 | 0x0200), QByteArray::fromHex("000002"));
    EXPECT_EQ(TXLSWriter::CellAttributes(0x0080 | 0x0400), QByteArray::fromHex("000001"));
}

class XlsExportTest : public DemoDatabaseTest {};

TEST_F(XlsExportTest, ThreePropertiesGiveAHeaderRowThreeRowsAndReplaceTheFile)
{
    const QString path = root.Path() + u"Propiedades.xls"_s;
    // The old file is much larger than the export, so leftover bytes from an in-place write would
    // break the record walk.
    ASSERT_TRUE(WriteBytesFile(path, QByteArray(100000, 'z')));
    QString error;
    ASSERT_TRUE(ExportProperties(FirstProperties(3), TExportFormat::Xls, path, {}, &error)) << error.toStdString();
    const QList<TRecord> r = Records(ReadAll(path));
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.first().type, 0x0009);
    EXPECT_EQ(r.last().type, 0x000A);
    int header = 0, maxRow = 0;
    for (const TRecord& rec : r) {
        // Only types 2, 3 and 4, the integer, number and label records, are cells; row 0 holds the
        // 20 header cells and rows 1 to 3 the properties.
        if (rec.type < 2 || rec.type > 4)
            continue;
        const int row = Word(rec.body, 0);
        header += row == 0;
        maxRow = std::max(maxRow, row);
    }
    EXPECT_EQ(header, 20);
    EXPECT_EQ(maxRow, 3);
}

TEST_F(XlsExportTest, AboveTheFormatsRowLimitTheExportIsRefusedAndOffersXlsx)
{
    const QList<qint64> some = FirstProperties(300).Codes();
    QList<qint64> codes;
    // Cycles through 300 codes to reach one row over the limit, which must be refused before any
    // file is created.
    for (int i = 0; i < TXLSWriter::kMaxDataRows + 1; ++i)
        codes << some.at(i % some.size());
    const QString path = root.Path() + u"grande.xls"_s;
    QString error;
    EXPECT_FALSE(ExportProperties(TReportDataset(codes), TExportFormat::Xls, path, {}, &error));
    EXPECT_TRUE(error.contains(u".xlsx"_s)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(XlsExportTest, ACancelOrAFailureLeavesNoPartialFile)
{
    for (const TExportFormat format : {TExportFormat::Xls, TExportFormat::Xlsx}) {
        const QString path = root.Path() + (format == TExportFormat::Xls ? u"c.xls"_s : u"c.xlsx"_s);
        ASSERT_TRUE(WriteBytesFile(path, "anterior"));
        QString error;
        EXPECT_FALSE(ExportProperties(
            FirstProperties(50), format, path, [](qint64 done, qint64) { return done < 10; }, &error));
        EXPECT_EQ(error, ExportText::Cancelled);
        EXPECT_EQ(ReadAll(path), QByteArray("anterior"));
        EXPECT_EQ(QDir(root.Path()).entryList({u".korvel-*"_s}, QDir::Hidden | QDir::Files).size(), 0);
        // The directory does not exist, and the error must name it.
        EXPECT_FALSE(ExportProperties(FirstProperties(5), format, root.Path() + u"falta/x.xls"_s, {}, &error));
        EXPECT_TRUE(error.contains(u"falta"_s)) << error.toStdString();
    }
}

TEST_F(XlsExportTest, TheExportsFewColumnsGiveTheSameCellsAsTheWholeRow)
{
    const TReportDataset rows = FirstProperties(400);
    QList<QVariantList> whole, narrow;
    ASSERT_TRUE(rows.ForEach([&](const TResultSet& row, int) {
        whole << PropertyExportCells(row);
        return true;
    }));
    ASSERT_TRUE(rows.ForEach(
        [&](const TResultSet& row, int) {
            narrow << PropertyExportCells(row);
            return true;
        },
        nullptr, PropertyExportColumns()));
    ASSERT_EQ(narrow.size(), 400);
    EXPECT_EQ(narrow, whole);
    // No cell was read from a column the list leaves out.
    for (const QString& line : root.LogLines())
        EXPECT_FALSE(line.contains(u"$8009"_s) || line.contains(u"$8010"_s) || line.contains(u"$8011"_s))
            << line.toStdString();
}

// The rows reach the library on a thread of their own, in batches: every row must arrive
// once and in the list's order, across many batches.
TEST_F(XlsExportTest, AnXlsxHoldsEveryRowOnceInTheListsOrder)
{
    // 400 codes descending then the same 400 ascending, so the expected order is neither sorted
    // nor free of repeats.
    QList<qint64> codes = FirstProperties(400, u"`W_Propiedades`.`Prop_Codigo` DESC"_s).Codes();
    codes += FirstProperties(400).Codes();
    ASSERT_EQ(codes.size(), 800);
    const QString path = root.Path() + u"orden.xlsx"_s;
    QString error;
    ASSERT_TRUE(ExportProperties(TReportDataset(codes, 150), TExportFormat::Xlsx, path, {}, &error))
        << error.toStdString();

    QProcess unzip;
    // unzip -p writes the sheet XML to standard output.
    unzip.start(u"unzip"_s, {u"-p"_s, path, u"xl/worksheets/sheet1.xml"_s});
    ASSERT_TRUE(unzip.waitForFinished(60000)) << "unzip (Debian unzip) did not run";
    ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    // The text of each row's first cell, in the sheet's order.
    QStringList first;
    QXmlStreamReader xml(unzip.readAllStandardOutput());
    bool inFirstCell = false;
    int cellInRow = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"row"_s) {
            cellInRow = 0;
        } else if (xml.isStartElement() && xml.name() == u"c"_s) {
            // cellInRow restarts at each row, so only the first c element of a row collects text,
            // even across several character events.
            inFirstCell = ++cellInRow == 1;
            if (inFirstCell)
                first << QString();
        } else if (xml.isCharacters() && inFirstCell) {
            first.last() += xml.text();
        } else if (xml.isEndElement() && xml.name() == u"c"_s) {
            inFirstCell = false;
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // 801 is the header row plus the 800 data rows.
    ASSERT_EQ(first.size(), 801);
    EXPECT_EQ(first.first(), u"Código"_s);
    for (int i = 0; i < codes.size(); ++i)
        ASSERT_EQ(first.at(i + 1), FormatCode(codes.at(i))) << "row " << i + 1;
}
