/*
 * Checks the picture and style helpers from Style.h. Every picture in a fixed table must load at
 * its listed size, draw at least one visible pixel, have an icon, and match exactly the names the
 * resources report. An explicit size must win over the natural one, and unknown names must give
 * null results plus log lines. Sprite strips must split into distinct 13-pixel cells, and the
 * style sheet and roles must set palette colours and fonts. ExpectedPictures drives the loading,
 * listing and contact-sheet tests, so a new picture belongs in that table with its size.
 */
#include "support/TestRoot.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Pairs a picture name with the size AppPicture must return when no size is requested.
struct Expected {
    QString name;
    QSize size;
};

// Every picture the windows ask for, at the size their layouts are made for.
const std::vector<Expected>& ExpectedPictures()
{
    // A function-local static is built once, and the reference stays valid afterwards;
    // contactSheet relies on this order matching its own pictures vector index for index.
    static const std::vector<Expected> list = {
        {u"imgFLProps"_s, {32, 32}},       {u"imgFLNews"_s, {32, 32}},           {u"imgFLBrokers"_s, {32, 32}},
        {u"imgFLClients"_s, {32, 32}},     {u"imgFLConfig"_s, {32, 32}},         {u"imgFLHelp"_s, {32, 32}},
        {u"imgSync"_s, {32, 32}},          {u"imgOffline"_s, {32, 32}},          {u"imgSyncMessageAlert"_s, {48, 48}},
        {u"imgSyncMessageOk"_s, {48, 48}}, {u"imgBadge1"_s, {20, 20}},           {u"imgBadge2"_s, {28, 20}},
        {u"imgBadge3"_s, {36, 20}},        {u"imgCheckStates"_s, {39, 13}},      {u"imgTriState"_s, {39, 39}},
        {u"imgNoPhoto"_s, {320, 240}},     {u"imgNoLogo"_s, {240, 120}},         {u"imgEmptyList"_s, {96, 96}},
        {u"imgChangeLog"_s, {48, 48}},     {u"imgAppIcon"_s, {64, 64}},          {u"imgBackground"_s, {400, 300}},
        {u"imgSplash"_s, {512, 474}},      {u"imgPhotoAvailable"_s, {320, 240}}, {u"imgYouTube"_s, {155, 116}},
        {u"imgVimeo"_s, {155, 116}},       {u"imgMapBadge"_s, {110, 24}},        {u"imgMapApprox"_s, {160, 160}},
        {u"imgRowEdit"_s, {16, 16}},       {u"imgRowWithdraw"_s, {16, 16}},      {u"imgRowRecover"_s, {16, 16}},
    };
    return list;
}

// Counts the pixels whose alpha is above zero, so a fully transparent picture gives 0 and fails
// the caller's check.
int OpaquePixels(const QImage& image)
{
    int count = 0;
    // Converting first makes qAlpha read a real alpha channel whatever format the pixmap came in;
    // formats without alpha count every pixel as opaque.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// The 13 x 13 cells of a sprite, row by row.
std::vector<QImage> Cells(const QPixmap& sprite)
{
    std::vector<QImage> cells;
    // Only whole 13 by 13 cells are taken and any leftover strip is dropped. A 39 x 13 sprite
    // gives 3 cells, and 39 x 39 gives 9, taken row by row.
    const QImage image = sprite.toImage().convertToFormat(QImage::Format_ARGB32);
    // The condition y + 13 <= height stops before a partial cell; a sprite smaller than 13 in
    // either direction gives an empty vector.
    for (int y = 0; y + 13 <= image.height(); y += 13)
        for (int x = 0; x + 13 <= image.width(); x += 13)
            cells.push_back(image.copy(x, y, 13, 13));
    return cells;
}

// Compares each unordered pair once, by pixel data. A failing QVERIFY2 returns from this helper
// only, so later pairs go unchecked, but the calling test is still marked failed.
void ExpectAllDifferent(const std::vector<QImage>& cells)
{
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = i + 1; j < cells.size(); ++j)
            QVERIFY2(cells[i] != cells[j], qPrintable(u"cells %1 and %2 are alike"_s.arg(i).arg(j)));
}

} // namespace

// QtTest runs each private slot as a separate test function, in declaration order.
class TestStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPictureLoadsAtItsSize();
    void resourcesHoldExactlyTheListedPictures();
    void requestedSizeIsHonoured();
    void unknownNameGivesNothingAndALogLine();
    void spriteCellsDiffer();
    void styleSheetReachesRoles();
    void contactSheet();
};

void TestStyle::everyPictureLoadsAtItsSize()
{
    // Each entry asks with no size, so the natural size is checked, and the same name must also
    // give a non-null AppIcon.
    for (const auto& [name, size] : ExpectedPictures()) {
        const QPixmap picture = AppPicture(name);
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), size);
        // A picture that parses but draws nothing is as bad as a missing one.
        QVERIFY2(OpaquePixels(picture.toImage()) > 0, qPrintable(name));
        QVERIFY2(!AppIcon(name).isNull(), qPrintable(name));
    }
}

void TestStyle::resourcesHoldExactlyTheListedPictures()
{
    QStringList expected;
    for (const auto& picture : ExpectedPictures())
        expected << picture.name;
    // AppPictureNames is compared as a whole list, so it must come back sorted; a missing, extra
    // or duplicated name makes the comparison fail.
    expected.sort();
    QCOMPARE(AppPictureNames(), expected);
}

void TestStyle::requestedSizeIsHonoured()
{
    // The larger size is requested first on purpose, so a cache keyed only by name would then hand
    // back 64 x 64 for the default request below.
    const QPixmap big = AppPicture(u"imgFLProps"_s, {64, 64});
    QCOMPARE(big.size(), QSize(64, 64));
    // Cached per size: the natural size must not come back from the cache.
    QCOMPARE(AppPicture(u"imgFLProps"_s).size(), QSize(32, 32));
    // 256 x 237 is exactly half of the splash's 512 x 474, so this checks downscaling at the same
    // aspect ratio.
    QCOMPARE(AppPicture(u"imgSplash"_s, {256, 237}).size(), QSize(256, 237));
}

void TestStyle::unknownNameGivesNothingAndALogLine()
{
    // The log is read through this TestRoot, so it must exist before the failing calls are made.
    TestRoot root;
    // The names cover an unknown picture, an empty name and a relative path that reaches outside
    // the picture names.
    for (const QString& name : {u"imgNoSuchPicture"_s, u""_s, u"../images/imgSync"_s}) {
        QVERIFY(AppPicture(name).isNull());
        QVERIFY(AppIcon(name).isNull());
    }
    const QStringList lines = root.LogLines();
    // Six lines mean three names times two calls: each failed AppPicture and each failed AppIcon
    // writes one line.
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines.first().contains(u"$8090: "_s) && lines.first().contains(u"imgNoSuchPicture"_s),
             qPrintable(lines.first()));
}

void TestStyle::spriteCellsDiffer()
{
    const auto strip = Cells(AppPicture(u"imgCheckStates"_s));
    // 3 and 9 follow from the 39 x 13 and 39 x 39 sizes listed in the table.
    QCOMPARE(strip.size(), size_t(3));
    ExpectAllDifferent(strip);
    const auto boxes = Cells(AppPicture(u"imgTriState"_s));
    QCOMPARE(boxes.size(), size_t(9));
    ExpectAllDifferent(boxes);
}

void TestStyle::styleSheetReachesRoles()
{
    // The cast is null when the test runs under a plain core application, and ApplyAppStyle needs
    // a widget application.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QVERIFY(app != nullptr);
    ApplyAppStyle(*app);
    QVERIFY(!app->styleSheet().isEmpty());
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), Colors::ServiceBlue);
    QCOMPARE(QApplication::font().family(), u"DejaVu Sans"_s);

    // One label switched between the two message kinds, as dialogs do.
    QLabel label(u"Texto"_s);
    SetStyleRole(&label, u"message"_s);
    // Polishing once applies the style sheet before the first read. The later role switches are
    // read without polishing, so SetStyleRole itself has to make the new role take effect.
    label.ensurePolished();
    QCOMPARE(label.palette().color(QPalette::WindowText), Colors::MessageGrey);
    QVERIFY(!label.font().bold());
    SetStyleRole(&label, u"error"_s);
    QCOMPARE(label.palette().color(QPalette::WindowText), Colors::ErrorRed);
    QVERIFY(label.font().bold());
    SetStyleRole(&label, u"offline"_s);
    QCOMPARE(label.palette().color(QPalette::WindowText), Colors::OfflineRed);

    QLabel title(u"Título"_s);
    SetStyleRole(&title, u"title"_s);
    QCOMPARE(title.palette().color(QPalette::WindowText), Colors::ServiceBlue);
    QVERIFY(title.font().pixelSize() > QApplication::font().pixelSize());
}

// Wide pictures are shrunk to 160 pixels across, and pictures 40 or fewer pixels wide are doubled.
// For example, imgSplash becomes 160 x 148, imgMapApprox keeps 160 x 160, and that gives a row
// height of 190.
void TestStyle::contactSheet()
{
    // For people to look at; nothing is compared.
    const int cellWidth = 180;
    const int columns = 4;
    std::vector<QPixmap> pictures;
    int rowHeight = 0;
    for (const auto& picture : ExpectedPictures()) {
        QPixmap pixmap = AppPicture(picture.name);
        if (pixmap.width() > cellWidth - 20)
            pixmap = AppPicture(picture.name, picture.size.scaled(cellWidth - 20, 400, Qt::KeepAspectRatio));
        else if (pixmap.width() <= 40)
            pixmap = AppPicture(picture.name, picture.size * 2); // small ones twice, to see them
        rowHeight = std::max(rowHeight, pixmap.height() + 30);
        pictures.push_back(pixmap);
    }
    // This is a ceiling division: the 30 listed pictures in 4 columns make 8 rows.
    const int rows = int((pictures.size() + columns - 1) / columns);
    // The splash once more at its own size, to judge its lettering.
    const QPixmap splash = AppPicture(u"imgSplash"_s);
    // With the numbers above, the sheet is 720 wide and 8 x 190 + 474 + 16 = 2010 high; the splash
    // gets 8 pixels of margin above and below.
    QImage sheet(columns * cellWidth, rows * rowHeight + splash.height() + 16, QImage::Format_ARGB32);
    sheet.fill(QColor(0xE8, 0xE8, 0xEA));
    QPainter painter(&sheet);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int x = int(i % columns) * cellWidth;
        const int y = int(i / columns) * rowHeight;
        painter.fillRect(x + 4, y + 4, cellWidth - 8, rowHeight - 8, Qt::white);
        // Each picture is centred horizontally in its cell and placed 8 pixels below the cell top,
        // leaving the bottom 24 pixels for its name.
        painter.drawPixmap(x + (cellWidth - pictures[i].width()) / 2, y + 8, pictures[i]);
        painter.setPen(Colors::MessageGrey);
        // Indexing ExpectedPictures by i is valid only because pictures were pushed in the table's
        // order, one per entry.
        painter.drawText(QRect(x, y + rowHeight - 24, cellWidth, 18), Qt::AlignCenter, ExpectedPictures()[i].name);
    }
    painter.drawPixmap((sheet.width() - splash.width()) / 2, rows * rowHeight + 8, splash);
    painter.end();
    // The directory is created first because QImage::save does not create missing folders.
    QDir().mkpath(QStringLiteral(KORVEL_SCREENSHOT_DIR));
    QVERIFY(sheet.save(QStringLiteral(KORVEL_SCREENSHOT_DIR) + u"/pictures.png"_s));
}

QTEST_MAIN(TestStyle)
#include "test_Style.moc"
