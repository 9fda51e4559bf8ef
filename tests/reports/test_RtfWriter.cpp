/*
 * Tests the RTF report pieces: text escaping, placeholder expansion, picture embedding, and the
 * card and list reports that TRtfWriter builds from demo-database properties. The escape,
 * expansion and picture tests need no database. The fixture gives each writer a report context
 * with fixed agency data and the option flags under test. The report tests count the markup
 * markers in the output and check that a failed or cancelled write keeps the existing file and
 * fills the error text.
 */
#include "core/MiscFunc.h"
#include "reports/RtfTemplates.h"
#include "reports/RtfWriter.h"
#include "support/DemoFixture.h"

#include "ReportTestData.h"

#include <QDate>
#include <QImage>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

TEST(RtfEscape, EveryLineBreakIsAParagraphAndMarkupIsLiteral)
{
    // Braces and backslash get a backslash, a percent becomes the hex escape \'25 so it cannot
    // start a placeholder, each line-break form becomes \par, and non-ASCII text passes through.
    const struct {
        QString in, out;
    } cases[] = {
        {u"a{b}c\\d"_s, u"a\\{b\\}c\\\\d"_s},
        {u"50%"_s, u"50\\'25"_s},
        {u"uno\r\ndos"_s, u"uno\\par dos"_s},
        {u"uno\rdos"_s, u"uno\\par dos"_s},
        // A bare line feed used to vanish and glue "uno" to "dos".
        {u"uno\ndos"_s, u"uno\\par dos"_s},
        {u"año"_s, u"año"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeRtfText(c.in), c.out) << c.in.toStdString();
}

TEST(RtfExpand, InsertedTextIsScannedAgainAndDataCannotOpenAPlaceholder)
{
    // Outer expands to text holding another placeholder, so the first check shows inserted text is
    // scanned again; Data returns already-escaped text whose percent signs are \'25, so its
    // %Outer% stays literal.
    const auto resolve = [](const QString& name) -> QString {
        if (name == u"Outer"_s)
            return u"[%Inner%]"_s;
        if (name == u"Inner"_s)
            return u"x"_s;
        if (name == u"Data"_s)
            return EscapeRtfText(u"100% {ok} %Outer%"_s);
        return u"?"_s;
    };
    EXPECT_EQ(ExpandTemplate(u"a %Outer% b"_s, resolve), u"a [x] b"_s);
    EXPECT_EQ(ExpandTemplate(u"%Data%|%Outer%"_s, resolve), u"100\\'25 \\{ok\\} \\'25Outer\\'25|[x]"_s);
    // A lone percent with no closing name stays as plain text.
    EXPECT_EQ(ExpandTemplate(u"%Outer% then 5% off"_s, resolve), u"[x] then 5% off"_s);
}

TEST(RtfPicture, SidesFollowTheProportionsOrFifteenTwipsAPixel)
{
    QImage logo(200, 100, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    // A 200x100 image with height 1.75 gives pichgoal 992, and the width keeps the 2:1 proportion
    // at 1984; width 3.5 gives the same pair; with both -1 each side is 15 twips per pixel,
    // 200*15=3000 and 100*15=1500.
    const QString byHeight = PictureToRtf(logo, 1.75, -1);
    EXPECT_TRUE(byHeight.contains(u"\\picwgoal1984\\pichgoal992 "_s)) << byHeight.left(300).toStdString();
    EXPECT_TRUE(PictureToRtf(logo, -1, 3.5).contains(u"\\picwgoal1984\\pichgoal992 "_s));
    EXPECT_TRUE(PictureToRtf(logo, -1, -1).contains(u"\\picwgoal3000\\pichgoal1500 "_s));
    // wbmwidthbytes is 200 pixels times 4 bytes of ARGB32, which is 800.
    EXPECT_TRUE(byHeight.startsWith(u"{\\pict\\pngblip\\wbmbitspixel32\\wbmwidthbytes800\\wbmplanes1"_s));
    // The PNG itself, in upper-case hexadecimal.
    EXPECT_TRUE(byHeight.contains(u" 89504E470D0A1A0A"_s));
    // A null image yields an empty string, not an empty picture group.
    EXPECT_TRUE(PictureToRtf(QImage(), 1, 1).isEmpty());
}

class RtfReportTest : public DemoDatabaseTest {
protected:
    TReportContext Context(bool card, bool full, bool description, bool photos, bool broker = true)
    {
        TReportContext c;
        // Flags passed by position: card, full, description, photos, broker, then a constant
        // false.
        c.Options = {card, full, description, photos, broker, false};
        c.Broker.Name = u"Inmobiliaria de Prueba"_s;
        c.Broker.Address = u"Mitre 100"_s;
        c.Broker.Phone = u"4444-5555"_s;
        return c;
    }
};

TEST_F(RtfReportTest, CompactCardsBreakAfterEveryFourthButNotTheLast)
{
    TRtfWriter writer(Context(true, false, false, false));
    const QString rtf = QString::fromLatin1(writer.BuildCardReport(FirstProperties(5)));
    // Five compact cards: one page break after the fourth and none after the fifth, while every
    // card carries its row-height marker.
    EXPECT_EQ(rtf.count(u"{\\page "_s), 1);
    EXPECT_EQ(rtf.count(u"\\trrh-1474\\trkeep"_s), 5);

    TRtfWriter full(Context(true, true, false, true));
    const QString fullRtf = QString::fromLatin1(full.BuildCardReport(FirstProperties(3)));
    // Three full cards give one break between each pair, two in all, and each card has its
    // characteristics heading once.
    EXPECT_EQ(fullRtf.count(u"{\\page "_s), 2);
    EXPECT_EQ(fullRtf.count(u"Caracter\\'edsticas"_s), 3);
}

TEST_F(RtfReportTest, TheDocumentIsDatedNowAndNamesItsCodePage)
{
    TRtfWriter writer(Context(false, false, false, false));
    const QByteArray bytes = writer.BuildListReport(FirstProperties(2));
    const QString rtf = QString::fromLatin1(bytes);
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(rtf.startsWith(u"{\\rtf1\\ansi\\ansicpg1252\\deff0"_s));
    // The creation time is taken from today's date, so the expected text is built from
    // QDate::currentDate.
    EXPECT_TRUE(rtf.contains(u"{\\creatim\\yr%1\\mo%2\\dy%3"_s.arg(today.year()).arg(today.month()).arg(today.day())))
        << rtf.left(400).toStdString();
    EXPECT_TRUE(bytes.endsWith("}\r\n"));
    // One line: the only line break is the last.
    EXPECT_EQ(bytes.count('\n'), 1);
}

TEST_F(RtfReportTest, AlternatingGroupsRepeatTheHeadingBeforeEveryRow)
{
    // The first property, and the first after it that belongs to another group.
    qint64 a = 0, b = 0;
    QString keyA;
    // Returning false stops the walk once a second group is found.
    FirstProperties(400).ForEach([&](const TResultSet& row, int index) {
        if (index == 0) {
            a = row.AsInt64(u"Prop_Codigo"_s);
            keyA = ListGroupKey(row);
        } else if (ListGroupKey(row) != keyA) {
            b = row.AsInt64(u"Prop_Codigo"_s);
            return false;
        }
        return true;
    });
    ASSERT_NE(b, 0);
    TRtfWriter writer(Context(false, false, false, false, true));
    // Codes a, b, a, b switch group on every row, so each of the four rows repeats its heading
    // and, with the agency option, its agency row.
    const QString rtf = QString::fromLatin1(writer.BuildListReport(TReportDataset({a, b, a, b})));
    EXPECT_EQ(rtf.count(u"\\trrh-113\\trkeep"_s), 4);
    EXPECT_EQ(rtf.count(u"\\trrh-227 "_s), 4);
    // With the agency-data option every row has its agency row.
    EXPECT_EQ(rtf.count(u"\\trrh-199\\trkeep"_s), 4);
    EXPECT_TRUE(rtf.contains(u"{\\b\\fs16 P}{\\fs16 : Plantas; }"_s));
}

TEST_F(RtfReportTest, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    const QString path = root.Path() + u"reporte.rtf"_s;
    ASSERT_TRUE(WriteBytesFile(path, "anterior"));
    TRtfWriter writer(Context(false, false, false, false));
    QString error;
    // Cancelled after the first row.
    EXPECT_FALSE(writer.WriteListReport(
        FirstProperties(5), path, [](qint64 done, qint64) { return done < 1; }, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("anterior"));
    // A path under a missing directory also fails and fills the error.
    EXPECT_FALSE(writer.WriteListReport(FirstProperties(2), root.Path() + u"no/existe/r.rtf"_s, {}, &error));
    EXPECT_FALSE(error.isEmpty());
}
