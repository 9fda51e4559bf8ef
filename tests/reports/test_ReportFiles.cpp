// The files the reports write, opened by the programs users have.
#include "core/MiscFunc.h"
#include "records/PropertyTexts.h"
#include "reports/Exports.h"
#include "reports/ReportPrint.h"
#include "reports/RtfWriter.h"
#include "support/DemoFixture.h"

#include "ReportTestData.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

// Runs on the demo database and checks each report file with an outside program such as xlrd,
// unrtf, pdftotext or LibreOffice. A missing program fails the test through RunTool.
class ReportFilesTest : public DemoDatabaseTest {
protected:
    // Ordered as the report dialog orders a list: by group, so headings change a few times.
    TReportDataset Rows(int n)
    {
        return FirstProperties(n, u"`W_Edificaciones`.`Edif_Nombre`, `W_Situaciones`.`Situ_Nombre`, "
                                  u"`W_Propiedades`.`Prop_Codigo`"_s);
    }
    TReportContext Context(bool card, bool full, bool description, bool photos)
    {
        TReportContext c;
        // Positional: card, full, description, photos, then two more flags left true and false.
        c.Options = {card, full, description, photos, true, false};
        // The Ñ gives every file a non-ASCII character to carry.
        c.Broker.Name = u"Inmobiliaria Ñandú"_s;
        c.Broker.Address = u"Mitre 100"_s;
        c.Broker.Phone = u"4444-5555"_s;
        c.Broker.Email = u"info@example.com"_s;
        return c;
    }
    QStringList CodesOf(const TReportDataset& rows)
    {
        QStringList codes;
        // Codes are compared in the form FormatCode writes them in the files.
        for (const qint64 code : rows.Codes())
            codes << FormatCode(code);
        return codes;
    }
};

TEST_F(ReportFilesTest, XlrdReadsTheHeaderEveryRowAndNumbersAsNumbers)
{
    const TReportDataset rows = Rows(40);
    const QString path = root.Path() + u"Propiedades.xls"_s;
    QString error;
    ASSERT_TRUE(ExportProperties(rows, TExportFormat::Xls, path, {}, &error)) << error.toStdString();
    // Each cell comes out as [type, value], so the test checks both the text and the cell type.
    const QString script = u"import json,sys,xlrd\n"
                           u"s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                           u"print(json.dumps([[[c.ctype,c.value] for c in s.row(r)] for r in range(s.nrows)]))\n"_s;
    const QString out = RunTool(u"/usr/bin/python3"_s, {u"-c"_s, script, path});
    const QJsonArray sheet = QJsonDocument::fromJson(out.toUtf8()).array();
    // The header row plus the 40 properties.
    ASSERT_EQ(sheet.size(), 41) << out.left(500).toStdString();
    QStringList header;
    for (const auto& cell : sheet.at(0).toArray())
        header << cell.toArray().at(1).toString();
    EXPECT_EQ(header, PropertyExportHeaders());
    const QStringList codes = CodesOf(rows);
    for (int r = 1; r <= 40; ++r) {
        const QJsonArray row = sheet.at(r).toArray();
        // Row r holds the (r-1)th property of the ordered dataset.
        EXPECT_EQ(row.at(0).toArray().at(1).toString(), codes.at(r - 1));
        for (int c : {6, 7, 8, 9, 10})
            EXPECT_EQ(row.at(c).toArray().at(0).toInt(), 2) << "row " << r << " column " << c; // XL_CELL_NUMBER
    }
}

TEST_F(ReportFilesTest, UnrtfShowsEveryCodeAndAHeadingAtEachGroupChange)
{
    const TReportDataset rows = Rows(30);
    const QString path = root.Path() + u"lista.rtf"_s;
    QString error;
    TRtfWriter writer(Context(false, false, false, false));
    ASSERT_TRUE(writer.WriteListReport(rows, path, {}, &error)) << error.toStdString();
    // unrtf writes its text in Latin-1.
    const QString text = QString::fromLatin1(RunToolBytes(u"unrtf"_s, {u"--text"_s, path}));
    int at = 0, headings = 0;
    QString previous;
    rows.ForEach([&](const TResultSet& row, int index) {
        const QString code = FormatCode(row.AsInt64(u"Prop_Codigo"_s));
        // Searching from the last match makes the codes appear in the dataset's order.
        const int found = text.indexOf(code, at);
        EXPECT_GE(found, 0) << code.toStdString();
        const QString key = ListGroupKey(row);
        // A heading is due at the first row and whenever ListGroupKey changes. It has to show up
        // after the previous code and before this one.
        if (index == 0 || key != previous) {
            ++headings;
            const QString heading = PropText(row, u"Edif_Nombre"_s) + u" - "_s + PropText(row, u"Situ_Nombre"_s);
            const int headingAt = text.indexOf(heading, at);
            EXPECT_GE(headingAt, 0) << heading.toStdString();
            EXPECT_LT(headingAt, found) << heading.toStdString();
        }
        previous = key;
        // max keeps `at` from going back to 0 when a code is missing and `found` is -1.
        at = std::max(at, found);
        return true;
    });
    // More than one heading shows that the grouped order really changed groups.
    EXPECT_GT(headings, 1);
}

TEST_F(ReportFilesTest, PdfNumbersEveryPageAndShowsEveryCodeOnce)
{
    const TReportDataset rows = Rows(120);
    const QString path = root.Path() + u"lista.pdf"_s;
    QString error;
    ASSERT_TRUE(PrintReportToPdf(Context(false, false, false, false), rows, path, {}, &error)) << error.toStdString();
    const QString text = RunTool(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    // pdftotext ends each page with a form feed, which leaves an empty last part that is dropped.
    QStringList pages = text.split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_GT(pages.size(), 1);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages.at(i).contains(PageOfText(i + 1, int(pages.size())))) << "page " << i + 1;
    for (const QString& code : CodesOf(rows))
        EXPECT_EQ(text.count(code), 1) << code.toStdString();
}

TEST_F(ReportFilesTest, LibreOfficeConvertsEveryFileTheReportsWrite)
{
    QDir dir(root.Path());
    dir.mkpath(u"files"_s);
    const QString folder = root.Path() + u"files/"_s;
    QString error;
    const TReportDataset rows = Rows(12);
    QStringList files;
    // The name is kept even when a write fails, so the conversion check names that file too.
    const auto add = [&](bool ok, const QString& name) {
        EXPECT_TRUE(ok) << name.toStdString() << ": " << error.toStdString();
        files << folder + name;
    };
    add(ExportProperties(rows, TExportFormat::Xls, folder + u"propiedades.xls"_s, {}, &error), u"propiedades.xls"_s);
    add(ExportProperties(rows, TExportFormat::Xlsx, folder + u"propiedades-x.xlsx"_s, {}, &error),
        u"propiedades-x.xlsx"_s);
    add(ExportAgencies(TExportFormat::Xls, folder + u"inmobiliarias.xls"_s, {}, &error), u"inmobiliarias.xls"_s);
    add(ExportAgencies(TExportFormat::Xlsx, folder + u"inmobiliarias-x.xlsx"_s, {}, &error), u"inmobiliarias-x.xlsx"_s);
    const struct {
        const char* name;
        bool card, full, description, photos;
    } layouts[] = {
        {"lista.rtf", false, false, false, false},    {"completa.rtf", true, true, false, true},
        {"descripcion.rtf", true, false, true, true}, {"descripcion-sin-fotos.rtf", true, false, true, false},
        {"compacta.rtf", true, false, false, true},   {"compacta-sin-fotos.rtf", true, false, false, false}};
    for (const auto& l : layouts) {
        TRtfWriter writer(Context(l.card, l.full, l.description, l.photos));
        const QString name = QString::fromLatin1(l.name);
        add(l.card ? writer.WriteCardReport(rows, folder + name, {}, &error)
                   : writer.WriteListReport(rows, folder + name, {}, &error),
            name);
    }
    const QString out = root.Path() + u"pdf"_s;
    // A user profile under the test root keeps soffice off the user's own LibreOffice profile.
    QStringList args{u"-env:UserInstallation=file://"_s + root.Path() + u"lo-profile"_s,
                     u"--headless"_s,
                     u"--convert-to"_s,
                     u"pdf"_s,
                     u"--outdir"_s,
                     out};
    // One soffice run converts all ten files.
    RunTool(u"soffice"_s, args + files);
    for (const QString& file : files) {
        // completeBaseName drops only the last suffix: "propiedades-x.xlsx" gives
        // "propiedades-x.pdf". The -x names keep each xlsx PDF apart from its xls one.
        const QString pdf = out + u'/' + QFileInfo(file).completeBaseName() + u".pdf"_s;
        EXPECT_GT(QFileInfo(pdf).size(), 1000) << file.toStdString();
    }
}

TEST_F(ReportFilesTest, FixedPrintsListEveryAgencyEveryClientAndTheWholeMessage)
{
    const auto pdfText = [&](const TReportDocument* doc, const QString& name) {
        EXPECT_TRUE(doc);
        if (!doc)
            return QString();
        QString error;
        const QString path = root.Path() + name;
        EXPECT_TRUE(SaveDocumentPdf(*doc, path, {}, &error)) << error.toStdString();
        const QString text = RunTool(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
        QStringList pages = text.split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        // The PDF must have as many pages as the document says it laid out.
        EXPECT_EQ(pages.size(), doc->PageCount());
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(pages.at(i).contains(PageOfText(i + 1, int(pages.size())))) << name.toStdString() << i;
        return text;
    };
    const TReportContext context = Context(false, false, false, false);
    QString error;
    const auto names = [](const QString& sql, const QString& column) {
        QStringList list;
        std::unique_ptr<TResultSet> rows;
        EXPECT_TRUE(DB()->QueryNoCount(sql, rows) && rows);
        for (rows->First(); !rows->Eof(); rows->Next())
            list << FirstPipePart(rows->AsString(column)).trimmed();
        return list;
    };

    const QString agencies = pdfText(LayoutAgencies(context, &error).get(), u"inmobiliarias.pdf"_s);
    EXPECT_TRUE(agencies.contains(u"Listado de inmobiliarias"_s));
    for (const QString& name : names(u"SELECT `Inmo_Nombre` FROM `W_Inmobiliarias`;"_s, u"Inmo_Nombre"_s))
        EXPECT_TRUE(agencies.contains(name)) << name.toStdString();

    const QStringList clientNames =
        names(u"SELECT `Cli_Nombre` FROM `W_Clientes` WHERE `Inmo_Codigo`=7 AND `Cli_Estado` IN (\"OK\",\"AM\");"_s,
              u"Cli_Nombre"_s);
    ASSERT_FALSE(clientNames.isEmpty());
    const QString clients = pdfText(LayoutClients(context, 7, &error).get(), u"clientes.pdf"_s);
    for (const QString& name : clientNames)
        EXPECT_TRUE(clients.contains(name)) << name.toStdString();

    // A message longer than a page goes on over the next ones, nothing left out.
    TMessagePrint message{u"09/12/2026"_s, u"Korvel"_s, u"Todas las inmobiliarias"_s, u"Aviso"_s, {}};
    // 150 numbered lines with \r\n endings. At least two pages are required.
    for (int i = 1; i <= 150; ++i)
        message.Body += u"Renglón %1 del aviso a las inmobiliarias.\r\n"_s.arg(i);
    const auto doc = LayoutMessage(context, message);
    ASSERT_GT(doc->PageCount(), 1);
    const QString text = pdfText(doc.get(), u"mensaje.pdf"_s);
    int at = 0;
    for (int i = 1; i <= 150; ++i) {
        // The search moves forward from the last match, so every line must appear, in order,
        // across the pages.
        const int found = text.indexOf(u"Renglón %1 del aviso"_s.arg(i), at);
        EXPECT_GE(found, 0) << i;
        at = std::max(at, found);
    }
    EXPECT_TRUE(text.contains(u"Mensajes del sistema"_s));
}
