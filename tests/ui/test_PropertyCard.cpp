/*
 * Drives the property card of the properties section against an installed and started program. It
 * covers composed field texts and layout, list navigation, the photo strip and viewer, map
 * geocoding and links, and the video button. init() gives each test a fresh fixture and opens the
 * properties section, and cleanup() fails the test if any fatal call was recorded. Properties are
 * picked from the demo database by query. Each card is reached through OpenCard, which uses the
 * quick search and clicks the single row found, so every check follows the path a user takes;
 * expected values come from full rows read with PropertyRow. OpenedUrls catches the links the card
 * opens.
 */
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "listings/MapService.h"
#include "records/BrokerData.h"
#include "records/PhotoFiles.h"
#include "records/PropertyTexts.h"
#include "records/UserData.h"
#include "search/PropertyQuery.h"
#include "support/ClientSetup.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "support/ServiceProcess.h"
#include "support/TestRoot.h"
#include "sync/Import.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/PropertyMapView.h"
#include "ui/properties/PropertySection.h"
#include "ui/properties/TfrmViewer.h"
#include "ui/shell/TfrmMain.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Reads column 0 of each row as a 64-bit code. A failed query or a null result gives an empty
// list, which callers test with isEmpty() or size().
QList<qint64> Codes(const QString& sql)
{
    QList<qint64> codes;
    std::unique_ptr<TResultSet> rows;
    if (DB()->QueryNoCount(sql, rows) && rows)
        for (rows->First(); !rows->Eof(); rows->Next())
            codes << rows->AsInt64At(0);
    return codes;
}

// Appends a WHERE clause on the code to PropertyQuerySql(), so the expected values come from the
// shared property query; the result is whatever the query left in row.
std::unique_ptr<TResultSet> PropertyRow(qint64 code)
{
    std::unique_ptr<TResultSet> row;
    DB()->QueryNoCount(PropertyQuerySql() + u"WHERE `W_Propiedades`.`Prop_Codigo`=%1;"_s.arg(code), row);
    return row;
}

// While an instance lives, http and https URLs sent to QDesktopServices::openUrl go to Open and
// are recorded in order instead of reaching the desktop. The destructor removes both handlers, so
// each test keeps its instance on the stack. Open is looked up by name, so it must stay a slot.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const QString& scheme : {u"http"_s, u"https"_s})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~OpenedUrls() override
    {
        for (const QString& scheme : {u"http"_s, u"https"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;
public Q_SLOTS:
    void Open(const QUrl& url) { urls << url; }
};

} // namespace

class TestPropertyCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program's style is applied once, before the first init, so that geometry checks and
    // screenshots use it.
    void initTestCase() { ApplyAppStyle(*qApp); }
    void init();
    void cleanup();

    void composedTextsAndNavigation();
    void photosStripAndViewer();
    void mapPositionGeocodingAndLinks();
    void videoButton();

private:
    // The card of a property as a user reaches it: its code in the quick search, Enter, and a
    // click on the row found.
    TPropertyCard* OpenCard(qint64 code);
    std::unique_ptr<ProgramFixture> m_program;
    // QPointer turns null if the window is deleted, for example when the fixture is reset.
    QPointer<TfrmMain> m_window;
};

void TestPropertyCard::init()
{
    m_program = std::make_unique<ProgramFixture>();
    QVERIFY2(m_program->Install(), qPrintable(m_program->Error()));
    ProgramFixture::Options options;
    options.screen = QSize(1920, 1080);
    options.windowSize = QSize(1366, 768);
    m_window = m_program->Start(options);
    QVERIFY2(m_window, qPrintable(m_program->Error()));
    // No card can be opened until the click on the properties button has made SecProps the current
    // section.
    QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton);
    QCOMPARE(m_window->CurrentSection(), int(TfrmMain::SecProps));
}

void TestPropertyCard::cleanup()
{
    const auto calls = m_program->Fatal().calls;
    m_program.reset();
    // The map credential variable set by mapPositionGeocodingAndLinks is cleared here so that it
    // cannot leak into the next test, even when that test stopped early.
    qunsetenv("KORVEL_MAP_APP_CODE");
    QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
}

TPropertyCard* TestPropertyCard::OpenCard(qint64 code)
{
    // If a card is already showing, Back returns to the list first, because the search field
    // belongs to the list view.
    if (m_window->Properties()->btnPropCardBack->isVisible())
        QTest::mouseClick(m_window->Properties()->btnPropCardBack, Qt::LeftButton);
    QTest::mouseClick(m_window->Properties()->edtPropSearch, Qt::LeftButton);
    // Ctrl+A makes the typed code replace any earlier search text.
    ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
    ProgramFixture::Type(FormatCode(code));
    ProgramFixture::Key(Qt::Key_Return);
    TPropertyList* list = m_window->Properties()->PropertyList;
    // The page must hold exactly the one code; any other result, including none, returns nullptr.
    if (list->PageCodes() != QStringList{QString::number(code)})
        return nullptr;
    QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {},
                      list->lstboxResult->visualItemRect(list->lstboxResult->item(0)).center());
    TPropertyCard* card = m_window->Properties()->PropertyCard;
    // The same card widget is reused for every property, so repeated calls return the same
    // pointer, which the tests compare with QCOMPARE.
    return card->isVisible() && card->PropertyCode() == code ? card : nullptr;
}

void TestPropertyCard::composedTextsAndNavigation()
{
    // An apartment on a street with a floor and unit, with extra details of a choice list.
    const QList<qint64> flats =
        Codes(u"SELECT p.`Prop_Codigo` FROM `W_Propiedades` p WHERE p.`Edif_Codigo`=5 AND p.`Calle_Codigo`>0 AND "
              u"p.`Prop_Numero`<>'' AND EXISTS (SELECT 1 FROM `W_MasDatos` m JOIN `W_DetalleEdif` d ON "
              u"d.`DetalleEdif_Codigo`=m.`DetalleEdif_Codigo` WHERE m.`Prop_Codigo`=p.`Prop_Codigo` AND "
              u"d.`TipoCampo_Codigo`=2) LIMIT 1;"_s);
    QVERIFY(!flats.isEmpty());
    auto card = OpenCard(flats[0]);
    QVERIFY(card);
    auto row = PropertyRow(flats[0]);
    QVERIFY(row);
    QCOMPARE(card->edtPropCodigo->text(), FormatCode(flats[0]));
    // The expected texts come from the formatting helpers ReorderStreetName, PriceText and
    // StatusText, so these checks test which helper fills which field.
    const QString street = ReorderStreetName(row->AsString(u"Calle_Nombre"_s));
    QVERIFY(!street.contains(u','));
    QCOMPARE(card->edtPropCalleBarrio->text(), street);
    QCOMPARE(card->lblPropCalleBarrio->text(), u"Calle"_s);
    QCOMPARE(card->edtPropPrecio->text(), PriceText(*row));
    QCOMPARE(card->edtPropEstado->text(), StatusText(*row, false).text);
    QCOMPARE(card->edtPropPiso->text(), row->AsString(u"Prop_Piso"_s).trimmed());
    QCOMPARE(card->lblPropDorm->text(), u"Amb."_s);
    QCOMPARE(card->lblPropDto->text(), u"Dto."_s);
    QCOMPARE(card->lblPropSupTno->text(), u"Sup. Total"_s);
    QCOMPARE(card->lblPropAno->text(), u"Antigüedad"_s);
    QVERIFY(card->edtPropPiso->isVisible());
    // The rest of the address follows the unit field, 3 pixels to its right.
    QCOMPARE(card->edtPropOtros->x(), card->edtPropDto->geometry().right() + 1 + 3);
    // Display mode: a click on a feature box is undone.
    const bool garage = card->chkPropCochera->isChecked();
    QTest::mouseClick(card->chkPropCochera, Qt::LeftButton);
    // The click must not change the stored feature, whatever its value.
    QCOMPARE(card->chkPropCochera->isChecked(), garage);

    QStringList captions;
    for (int i = 0; i < card->tabsProp->count(); ++i)
        captions << card->tabsProp->tabText(i);
    // Each caption keeps two padding spaces on each side, and the card opens on the general tab.
    QCOMPARE(captions, (QStringList{u"  Datos generales  "_s, u"  Más información  "_s, u"  Imágenes  "_s,
                                    u"  Mapa  "_s, u"  Información privada  "_s}));
    QCOMPARE(card->tabsProp->currentWidget(), card->tabGeneral);
    // A choice detail shows the option its stored index names.
    std::unique_ptr<TResultSet> detail;
    QVERIFY(
        DB()->QueryNoCount(u"SELECT d.`DetalleEdif_Codigo`, d.`DetalleEdif_Opciones`, m.`MasDato_Valor` FROM "
                           u"`W_MasDatos` m JOIN `W_DetalleEdif` d ON d.`DetalleEdif_Codigo`=m.`DetalleEdif_Codigo` "
                           u"WHERE m.`Prop_Codigo`=%1 AND d.`TipoCampo_Codigo`=2 LIMIT 1;"_s.arg(flats[0]),
                           detail));
    auto* combo =
        card->tabMoreInfo->findChild<QLineEdit*>(u"MASDATO_COMBO_"_s + detail->AsString(u"DetalleEdif_Codigo"_s));
    QVERIFY(combo);
    // The stored value is a zero-based index into the slash-separated options; options
    // "Norte/Sur/Este" with value 1 show "Sur".
    QCOMPARE(combo->text(),
             detail->AsString(u"DetalleEdif_Opciones"_s).split(u'/').at(detail->AsInteger(u"MasDato_Valor"_s)));
    QVERIFY(card->tabsProp->isTabVisible(card->tabsProp->indexOf(card->tabMoreInfo)));
    SaveShot(card, u"card-general"_s);
    card->tabsProp->setCurrentWidget(card->tabMoreInfo);
    SaveShot(card, u"card-more-info"_s);

    // Land: no rooms, baths, covered surface, floors or year; no floor and unit, so the rest
    // follows the number.
    const QList<qint64> land =
        Codes(u"SELECT `Prop_Codigo` FROM `W_Propiedades` WHERE `Edif_Codigo`=2 AND `Barrio_Codigo`=0 LIMIT 1;"_s);
    QVERIFY(!land.isEmpty());
    // Opening a second property reuses the same card.
    QCOMPARE(OpenCard(land[0]), card);
    for (QWidget* w : std::initializer_list<QWidget*>{card->edtPropDorm, card->edtPropBanos, card->edtPropSupCub,
                                                      card->edtPropPlantas, card->edtPropAno, card->edtPropPiso,
                                                      card->chkPropCochera})
        QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
    // With the floor and unit hidden, the same 3-pixel gap is measured from the number field
    // instead.
    QCOMPARE(card->edtPropOtros->x(), card->edtPropNum->geometry().right() + 1 + 3);
    QCOMPARE(card->tabsProp->currentWidget(), card->tabGeneral);

    // Navigation belongs to the list: the card steps through the rows it came from.
    QTest::mouseClick(m_window->Properties()->btnPropCardBack, Qt::LeftButton);
    QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton);
    TPropertyList* list = m_window->Properties()->PropertyList;
    const QStringList page = list->PageCodes();
    const int total = list->ResultSet()->RecordCount();
    QVERIFY(total >= 3);
    QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {},
                      list->lstboxResult->visualItemRect(list->lstboxResult->item(0)).center());
    // With 25 records the label reads "Prop: 1 / 25" on the first row, and First and Left are
    // disabled. Right moves to the second code of the page. Last shows "Prop: 25 / 25", enables
    // Left and disables Right.
    QCOMPARE(card->lblPropNav->text(), u"Prop: 1 / %1"_s.arg(total));
    QVERIFY(!card->btnPropNavFirst->isEnabled() && !card->btnPropNavLeft->isEnabled());
    QVERIFY(card->btnPropNavRight->isEnabled() && card->btnPropNavLast->isEnabled());
    QTest::mouseClick(card->btnPropNavRight, Qt::LeftButton);
    QCOMPARE(QString::number(card->PropertyCode()), page[1]);
    QTest::mouseClick(card->btnPropNavLast, Qt::LeftButton);
    QCOMPARE(card->lblPropNav->text(), u"Prop: %1 / %1"_s.arg(total));
    QVERIFY(card->btnPropNavLeft->isEnabled() && !card->btnPropNavRight->isEnabled());

    // A code that is not there: the fixed message, the card stays usable.
    ScriptedAnswerer messages;
    // ShowProperty returns false for a missing code, and the answerer records exactly one message.
    QVERIFY(!card->ShowProperty(999999999));
    QCOMPARE(messages.shown.size(), size_t(1));
    QCOMPARE(messages.shown[0].text, u"Error al cargar los datos de la propiedad \r\n[CODE P02]"_s);
}

void TestPropertyCard::photosStripAndViewer()
{
    // The service has picture files for some of its properties only: take one of those
    // with several photos.
    const QList<qint64> candidates =
        Codes(u"SELECT `Prop_Codigo` FROM `W_Fotos` GROUP BY `Prop_Codigo` HAVING COUNT(*) >= 3 ORDER BY "
              u"`Prop_Codigo`;"_s);
    TPropertyCard* card = nullptr;
    // Candidates are tried in code order until one loads a photo. If the list is empty, card stays
    // null, and the check after the loop fails with its message.
    for (qint64 code : candidates) {
        card = OpenCard(code);
        QVERIFY(card);
        if (card->PhotoLoaded())
            break;
    }
    QVERIFY2(card && card->PhotoLoaded(), "no demo property with downloadable photos");
    const qint64 code = card->PropertyCode();
    const int count = card->PhotoCount();
    // The index label is one-based: index 0 reads "1 / n". Prior is disabled on the first photo,
    // and Next moves to index 1 and loads it.
    QCOMPARE(card->lblPropImgIndex->text(), u"1 / %1"_s.arg(count));
    QVERIFY(card->lblPropPhotoDownload->isHidden());
    QVERIFY(!card->btnPropImgPrior->isEnabled());
    card->btnPropImgNext->click();
    QCOMPARE(card->PhotoIndex(), 1);
    QCOMPARE(card->lblPropImgIndex->text(), u"2 / %1"_s.arg(count));
    QVERIFY(card->PhotoLoaded());
    card->btnPropImgPrior->click();
    QCOMPARE(card->PhotoIndex(), 0);

    // The photo opens the strip: one image per photo, in rows of five.
    QTest::mouseClick(card->imgPropPhoto, Qt::LeftButton);
    QCOMPARE(card->tabsProp->currentWidget(), card->tabImages);
    const auto thumbs = card->rectPropPhotoStrip->findChildren<TClickLabel*>(Qt::FindDirectChildrenOnly);
    // Only direct children of the strip are counted. A property whose Prop_Video yields a watch
    // URL gets one extra thumbnail beyond its photos.
    QCOMPARE(thumbs.size(), count + (VideoWatchUrl(PropertyRow(code)->AsString(u"Prop_Video"_s)).isEmpty() ? 0 : 1));
    auto* second = card->rectPropPhotoStrip->findChild<TClickLabel*>(u"imgPhotoThumb1"_s);
    QVERIFY(second);
    // Thumbnails are 155 pixels wide: the first spans x 0 to 154, and the second starts at 163,
    // which leaves an 8-pixel gap. Its "tag" property holds the photo index it opens.
    QCOMPARE(second->geometry(), QRect(163, 0, 155, 116));
    QCOMPARE(second->property("tag").toInt(), 1);
    SaveShot(card, u"card-images"_s);

    // The viewer opens on the clicked photo and steps with the keys, stopping at the end.
    QStringList seen;
    // The checks are queued on a zero timer so they run once events are processed after the click,
    // with the viewer already shown. The viewer is found as the active modal widget or, failing
    // that, as a child of the card.
    QTimer::singleShot(0, this, [&] {
        auto* viewer = qobject_cast<TfrmViewer*>(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                                   : card->findChild<TfrmViewer*>());
        QVERIFY(viewer);
        QCOMPARE(viewer->size(), QSize(800, 600));
        seen << viewer->lblViewerIndex->text();
        // Starting from photo 2, count + 1 Right presses would pass the end, so the label must
        // stop at "n / n". A click at x 100 on the image steps back one; with six photos it reads
        // "5 / 6".
        for (int i = 0; i < count + 1; ++i)
            QTest::keyClick(viewer, Qt::Key_Right);
        seen << viewer->lblViewerIndex->text();
        QTest::mouseClick(viewer->imgViewer, Qt::LeftButton, {}, QPoint(100, 300));
        seen << viewer->lblViewerIndex->text();
        SaveShot(viewer, u"card-viewer"_s);
        viewer->reject();
    });
    QTest::mouseClick(second, Qt::LeftButton);
    // The click has returned with the viewer open and modal: nothing of the card can change
    // under the thumbnail's click meanwhile (a loop inside it once let the card show another
    // listing, which deleted the thumbnail).
    QVERIFY(qobject_cast<TfrmViewer*>(QApplication::activeModalWidget()));
    // QTRY_COMPARE processes events until the queued lambda has filled seen; the next line waits
    // until the rejected viewer has been deleted.
    QTRY_COMPARE(
        seen, (QStringList{u"2 / %1"_s.arg(count), u"%1 / %1"_s.arg(count), u"%1 / %2"_s.arg(count - 1).arg(count)}));
    QTRY_VERIFY(!card->findChild<TfrmViewer*>());

    // A photo listed but not on disk, and no downloads: the download link offers it.
    const QString first = PhotoFileName(code, Codes(u"SELECT `Foto_Codigo` FROM `W_Fotos` WHERE `Prop_Codigo`=%1 "
                                                    u"ORDER BY `Foto_Orden`, `Foto_Codigo` LIMIT 1;"_s.arg(code))
                                                  .value(0));
    QVERIFY(QFile::exists(first));
    QVERIFY(QFile::remove(first));
    // With the global SyncEnabled off, reopening the card cannot fetch the removed file, so no
    // photo loads and the download link shows. Once it is back on, the checks that follow need
    // DownloadPhotos to have restored the file by the time it returns.
    SyncEnabled = false;
    QCOMPARE(OpenCard(code), card);
    QVERIFY(!card->PhotoLoaded());
    QVERIFY(card->lblPropPhotoDownload->isVisible());
    SyncEnabled = true;
    card->DownloadPhotos();
    QVERIFY(QFile::exists(first));
    QVERIFY(card->PhotoLoaded());
    QVERIFY(card->lblPropPhotoDownload->isHidden());

    // Photos the service has no files for, and no connection at all: the click says which.
    qint64 bare = 0;
    for (qint64 candidate : Codes(u"SELECT DISTINCT f.`Prop_Codigo` FROM `W_Fotos` f JOIN `W_Propiedades` p ON "
                                  u"p.`Prop_Codigo`=f.`Prop_Codigo` WHERE p.`Prop_Estado`=2 ORDER BY 1;"_s)) {
        // The prefix is the first two '_'-separated parts of the name of the property's photo-0
        // file.
        const QString photo = QFileInfo(PhotoFileName(candidate, 0)).fileName().section(u'_', 0, 1);
        // The folder is the code divided by 100000, zero-padded to four digits; code 1234567 looks
        // in "photos/0012". The first property with no files matching the prefix has photos listed
        // but none on the service.
        if (QDir(m_program->Service().DataFolder() + u"/photos/"_s + ZeroPad(int(candidate / 100000), 4))
                .entryList({photo + u"_*"_s})
                .isEmpty()) {
            bare = candidate;
            break;
        }
    }
    QVERIFY(bare);
    // Back in the window after the download, as the user's next click would be.
    m_window->activateWindow();
    QTRY_VERIFY(QApplication::focusWidget());
    QCOMPARE(OpenCard(bare), card);
    ScriptedAnswerer messages;
    // With sync on, the call reports that the service has no photos yet; with sync off, it reports
    // that there is no connection. The counts show that each call adds exactly one message.
    card->DownloadPhotos();
    QCOMPARE(messages.shown.size(), size_t(1));
    QVERIFY(messages.shown[0].text.contains(u"todavía no tiene"_s));
    SyncEnabled = false;
    card->DownloadPhotos();
    QCOMPARE(messages.shown.size(), size_t(2));
    QVERIFY(messages.shown[1].text.contains(u"No hay conexión"_s));
    SyncEnabled = true;
}

void TestPropertyCard::mapPositionGeocodingAndLinks()
{
    OpenedUrls opened;
    // A position entered by hand is used as it is.
    const QList<qint64> placed =
        Codes(u"SELECT `Prop_Codigo` FROM `W_Propiedades` WHERE `Barrio_Codigo`=0 AND "
              u"`Calle_Codigo`>0 AND `Prop_Numero`<>'' AND `Prop_Latitud` IS NOT NULL LIMIT 2;"_s);
    QCOMPARE(placed.size(), 2);
    auto card = OpenCard(placed[0]);
    QVERIFY(card);
    auto row = PropertyRow(placed[0]);
    const QString coordinates = row->AsString(u"Prop_Latitud"_s) + u',' + row->AsString(u"Prop_Longitud"_s);
    // Before the map tab is shown, the map reads "Obteniendo datos...": the map loads only when
    // its tab becomes current.
    QCOMPARE(card->tabMap->imgPropMap->text(), u"Obteniendo datos..."_s);
    card->tabsProp->setCurrentWidget(card->tabMap);
    // Coordinates are "lat,lon" exactly as stored; the address label marks them as entered by
    // hand, and the map image is 1492x711.
    QCOMPARE(card->tabMap->Coordinates(), coordinates);
    QCOMPARE(card->tabMap->lblPropMapAddress->text(), u"Ubicación ingresada manualmente ("_s + coordinates + u')');
    QCOMPARE(card->tabMap->imgPropMap->pixmap().size(), QSize(1492, 711));
    QVERIFY(card->tabMap->imgPropMapApprox->isHidden());
    QVERIFY(card->tabMap->imgPropMapBadge->isVisible());
    SaveShot(card, u"card-map"_s);

    // The map's menu and click.
    std::unique_ptr<QMenu> menu(card->tabMap->Menu(nullptr));
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QVERIFY(!actions[0]->isEnabled()); // nothing was looked up
    // Action 1 copies the coordinates. Action 2 and the click on the map each open one URL: the
    // first carries the coordinates in its q item, and the second is a driving-directions link
    // that ends with the coordinates twice.
    actions[1]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), coordinates);
    actions[2]->trigger();
    QTest::mouseClick(card->tabMap->imgPropMap, Qt::LeftButton);
    QCOMPARE(opened.urls.size(), 2);
    QCOMPARE(QUrlQuery(opened.urls[0]).queryItemValue(u"q"_s, QUrl::FullyDecoded), coordinates);
    QVERIFY(opened.urls[1].toString().endsWith(u"/directions/drive/Propiedad:"_s + coordinates + u"?map="_s +
                                               coordinates + u",19,satellite"_s));

    // Without a position the address is looked up: the service places it in its locality.
    QVERIFY(DB()->ExecNoCount(
        u"UPDATE `W_Propiedades` SET `Prop_Latitud`=NULL, `Prop_Longitud`=NULL WHERE `Prop_Codigo`=%1;"_s.arg(
            placed[1])));
    row = PropertyRow(placed[1]);
    QCOMPARE(OpenCard(placed[1]), card);
    QVERIFY(card->tabMap->Coordinates().isEmpty());
    card->tabsProp->setCurrentWidget(card->tabMap);
    const QString label = card->tabMap->FoundLabel();
    // The found label must start with "street number, " as the card composes it and must contain
    // the locality; the address label appends the found coordinates in parentheses.
    QVERIFY2(label.startsWith(ReorderStreetName(row->AsString(u"Calle_Nombre"_s)) + u' ' +
                              row->AsString(u"Prop_Numero"_s) + u", "_s),
             qPrintable(label));
    QVERIFY(label.contains(row->AsString(u"Loc_Nombre"_s)));
    QCOMPARE(card->tabMap->lblPropMapAddress->text(), label + u" ("_s + card->tabMap->Coordinates() + u')');
    std::unique_ptr<TResultSet> around;
    // The found position must lie within 0.05 degrees, on each axis, of the average stored
    // position of the same locality's properties with Barrio_Codigo 0.
    QVERIFY(DB()->QueryNoCount(
        u"SELECT AVG(`Prop_Latitud`) AS `Lat`, AVG(`Prop_Longitud`) AS `Lon` FROM "
        u"`W_Propiedades` WHERE `Loc_Codigo`=%1 AND `Barrio_Codigo`=0 AND `Prop_Latitud` IS NOT NULL;"_s.arg(
            row->AsInteger(u"Loc_Codigo"_s)),
        around));
    const QStringList position = card->tabMap->Coordinates().split(u',');
    QVERIFY2(qAbs(position[0].toDouble() - around->AsFloat(u"Lat"_s)) < 0.05,
             qPrintable(card->tabMap->Coordinates() + u' ' + around->AsString(u"Lat"_s)));
    QVERIFY(qAbs(position[1].toDouble() - around->AsFloat(u"Lon"_s)) < 0.05);
    QVERIFY(card->tabMap->imgPropMapApprox->isHidden()); // matched down to the house number
    QVERIFY(!card->tabMap->imgPropMap->pixmap().isNull());
    menu.reset(card->tabMap->Menu(nullptr));
    // After a lookup, the first menu action is enabled and copies the found label.
    QVERIFY(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), label);

    // Credentials the map service does not know: nothing found, no map.
    qputenv("KORVEL_MAP_APP_CODE", "kv-0000000000000000000");
    // Reopening the card runs the lookup again with the variable set; cleanup() clears it
    // afterwards.
    QCOMPARE(OpenCard(placed[1]), card);
    card->tabsProp->setCurrentWidget(card->tabMap);
    QCOMPARE(card->tabMap->lblPropMapAddress->text(), u"No se encontró la dirección."_s);
    QVERIFY(card->tabMap->Coordinates().isEmpty());
    QVERIFY(card->tabMap->imgPropMap->pixmap().isNull());
}

void TestPropertyCard::videoButton()
{
    OpenedUrls opened;
    const QList<qint64> withVideo =
        Codes(u"SELECT `Prop_Codigo` FROM `W_Propiedades` WHERE `Prop_Video` LIKE 'youtube,%' LIMIT 1;"_s);
    const QList<qint64> without =
        Codes(u"SELECT `Prop_Codigo` FROM `W_Propiedades` WHERE `Prop_Video` IS NULL LIMIT 1;"_s);
    QVERIFY(!withVideo.isEmpty() && !without.isEmpty());
    auto card = OpenCard(withVideo[0]);
    QVERIFY(card);
    QVERIFY(card->btnPropPlayVideo->isVisible());
    card->btnPropPlayVideo->click();
    const QString id = PropertyRow(withVideo[0])->AsString(u"Prop_Video"_s).section(u',', 1);
    QCOMPARE(opened.urls, QList<QUrl>{QUrl(u"https://www.youtube.com/watch?v="_s + id)});
    QCOMPARE(VideoWatchUrl(u"vimeo,12345678"_s), u"https://vimeo.com/12345678"_s);
    // VideoWatchUrl builds watch URLs for youtube and vimeo values only; any other provider gives
    // an empty string.
    QVERIFY(VideoWatchUrl(u"dailymotion,x1"_s).isEmpty());
    QCOMPARE(OpenCard(without[0]), card);
    // A property with no video keeps the play button hidden.
    QVERIFY(card->btnPropPlayVideo->isHidden());
}

QTEST_MAIN(TestPropertyCard)
#include "test_PropertyCard.moc"
