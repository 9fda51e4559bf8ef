// The location dialog and the photo area of the edit form, over the program as the entry
// starts it, used with the keyboard, clicks and a drop of image files.
#include "db/uDB.h"
#include "listings/PropertyPhotos.h"
#include "records/PhotoFiles.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "ui/listings/PhotoArea.h"
#include "ui/listings/TfrmLocation.h"
#include "ui/listings/TfrmVideoAdd.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Returns column 0 of the query's result as text. It gives an empty string when there is no
// database, when the query fails, or when it yields no rows, so callers check the result with
// isEmpty() or a non-positive conversion instead of an error flag.
QString FirstText(const QString& sql)
{
    std::unique_ptr<TResultSet> r;
    if (!DB() || !DB()->QueryNoCount(sql, r) || !r || r->RecordCount() == 0)
        return {};
    return r->AsStringAt(0);
}

} // namespace

// Each slot runs against a freshly installed and started program, built in init() and destroyed in
// cleanup(), so no test sees another's changes to the data.
class TestPhotoLocationWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void locationInTwoSteps();
    void droppedPhotoRotated();
    void videoIdentifier();

private:
    std::unique_ptr<ProgramFixture> m_program;
    // The main window comes from Start() and belongs to the fixture; it parents every dialog here
    // and must not be used after m_program is reset.
    TfrmMain* m_main = nullptr;
};

void TestPhotoLocationWindows::init()
{
    m_program = std::make_unique<ProgramFixture>();
    // Install must succeed before Start. Both steps report the fixture's Error() text on failure,
    // and the fixed 1024x768 size sets the geometry the screenshots are taken at.
    QVERIFY2(m_program->Install(), qPrintable(m_program->Error()));
    ProgramFixture::Options options;
    options.screen = QSize(1024, 768);
    options.windowSize = QSize(1024, 768);
    m_main = m_program->Start(options);
    QVERIFY2(m_main, qPrintable(m_program->Error()));
}

void TestPhotoLocationWindows::cleanup()
{
    // The fatal-call record is copied first because the reset destroys the fixture that holds it.
    // The check comes last so that the fixture is released even when QVERIFY fails and returns.
    const auto calls = m_program->Fatal().calls;
    m_program.reset();
    QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
}

void TestPhotoLocationWindows::locationInTwoSteps()
{
    // A locality of the demo with zones, and a street, each found by its first letters.
    const QString locality =
        FirstText(u"SELECT l.`Loc_Nombre` FROM `W_Localidades` l JOIN `W_Zonas` z ON z.`Loc_Codigo` = l.`Loc_Codigo` "
                  u"WHERE l.`Loc_Codigo` > 1 AND LENGTH(l.`Loc_Nombre`) >= 4 ORDER BY l.`Loc_Codigo` LIMIT 1;"_s);
    // Both names need at least four characters, since the dialog is searched with their first four
    // letters in lowercase; street code 787 is excluded here and again in the final check on
    // codes.Street.
    const QString street =
        FirstText(u"SELECT `Calle_Nombre` FROM `W_Calles` WHERE `Calle_Codigo` <> 787 AND LENGTH(`Calle_Nombre`) >= 4 "
                  u"ORDER BY `Calle_Codigo` LIMIT 1;"_s);
    // An empty result from either query stops the test here instead of inside the dialog.
    QVERIFY(!locality.isEmpty() && !street.isEmpty());

    TfrmLocation dialog(m_main);
    bool chosen = false;
    TLocationCodes codes;
    QString locationText, streetText;
    QString shot;
    DialogDriver driver;
    // The handler is registered before Execute, which does not return until the dialog is
    // finished; the lambda drives the dialog from inside it.
    driver.On("TfrmLocation", [&](QWidget* widget) {
        auto* d = static_cast<TfrmLocation*>(widget);
        QTRY_COMPARE(QApplication::focusWidget(), d->edtLocationKeyword);
        // Two letters are under the keyword minimum, so Return must only show KeywordTooShort and
        // stay on step one.
        ProgramFixture::Type(u"ab"_s);
        ProgramFixture::Key(Qt::Key_Return);
        QCOMPARE(d->lblMsg->text(), LocationText::KeywordTooShort);
        // Ctrl+A selects the rejected text so that the new keyword replaces it; for a locality
        // such as "Santa Rosa" the keyword typed is "sant".
        ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
        ProgramFixture::Type(locality.left(4).toLower());
        ProgramFixture::Key(Qt::Key_Return);
        QVERIFY(d->lstboxLocations->count() >= 3); // "*No Definida", the locality, a zone
        QCOMPARE(d->lstboxLocations->item(0)->text(), u"*No Definida"_s);
        // Finish stays hidden on step one; the dialog can only be finished from the street step.
        QVERIFY(!d->btnFinish->isVisible());
        d->lstboxLocations->setFocus();
        ProgramFixture::Key(Qt::Key_Down); // the first entry below "*No Definida"
        ProgramFixture::Key(Qt::Key_Down);
        QVERIFY(d->lstboxLocations->currentItem()->text().contains(locality));
        SaveShotOver(m_main, d, u"location-step1"_s);
        // Next switches to step 2. The step label, the title and the disabled Finish confirm the
        // switch, and focus must reach the street keyword field before typing.
        QTest::mouseClick(d->btnNext, Qt::LeftButton);
        QCOMPARE(d->lblStep->text(), u"(Paso 2/2)"_s);
        QCOMPARE(d->lblTitle->text(), u"Buscar calle"_s);
        QVERIFY(!d->btnFinish->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), d->edtPlaceKeyword);
        ProgramFixture::Type(street.left(4).toLower());
        ProgramFixture::Key(Qt::Key_Return);
        // The place list always begins with "FALTA DIRECCION", so one match means at least two
        // rows; selecting the last row picks a found street, and that enables Finish.
        QVERIFY(d->lstboxPlaces->count() >= 2);
        QCOMPARE(d->lstboxPlaces->item(0)->text(), u"FALTA DIRECCION"_s);
        d->lstboxPlaces->setCurrentRow(d->lstboxPlaces->count() - 1);
        QVERIFY(d->btnFinish->isEnabled());
        SaveShotOver(m_main, d, u"location-step2"_s);
        QTest::mouseClick(d->btnFinish, Qt::LeftButton);
    });
    chosen = dialog.Execute(codes, false, locationText, streetText);
    QVERIFY(chosen);
    QVERIFY(codes.Complete());
    QVERIFY(locationText.contains(locality));
    // The street code must be positive and not the excluded 787, which shows that a found street
    // was chosen.
    QVERIFY(codes.Street > 0 && codes.Street != 787);
    QVERIFY(!streetText.isEmpty());
}

void TestPhotoLocationWindows::droppedPhotoRotated()
{
    // toLongLong() of an empty result gives 0, which the next check rejects.
    const qint64 property = FirstText(u"SELECT `Prop_Codigo` FROM `W_Propiedades` WHERE `Inmo_Codigo` = 7 ORDER BY "
                                      u"`Prop_Codigo` LIMIT 1;"_s)
                                .toLongLong();
    QVERIFY(property > 0);
    // The area is hosted in a bare dialog parented to the main window; the layout and the area
    // belong to host and are deleted with it.
    QDialog host(m_main);
    host.setWindowTitle(u"Fotografías"_s);
    auto* layout = new QVBoxLayout(&host);
    auto* area = new TPhotoArea(&host);
    layout->addWidget(area);
    QVERIFY(area->Begin(property, 2));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Begin() has loaded the listing's photos into the store; this count is the baseline for the
    // drop.
    const int before = area->Store().Count();

    // A landscape picture, left half red, dropped on the area like a file from the desktop.
    QImage picture(1200, 700, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    QPainter(&picture).fillRect(0, 0, 600, 700, QColor(220, 40, 40));
    const QString file = m_program->Root().Path() + u"living.jpg"_s;
    // JPEG at quality 95 in the fixture's root folder, so the drop carries a real image file.
    QVERIFY(picture.save(file, "JPG", 95));
    QMimeData data;
    // The second URL names a text file that is never written; the area must add only the image.
    data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(m_program->Root().Path() + u"notas.txt"_s)});
    const QPoint at = area->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    // The enter event must be accepted, or a real drag would never deliver the drop.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    // With 3 photos before, the count becomes 4 and the label reads "Foto 4 de 4": the dropped
    // photo becomes the current one.
    QCOMPARE(area->Store().Count(), before + 1);
    QCOMPARE(area->lblPropPhotoPosition->text(), u"Foto %1 de %1"_s.arg(before + 1));

    QTest::mouseClick(area->btnPropRotPhoto, Qt::LeftButton);
    // The rotation is only pending: the store records 90 degrees and points at a "_rot.jpg" copy
    // of the file.
    QCOMPARE(area->Store().PendingRotation(), 90);
    QVERIFY(area->Store().CurrentFile().endsWith(u"_rot.jpg"_s));
    // The host is moved over the main window so the screenshot frames both; the short wait lets
    // the move be painted.
    host.move(m_main->mapToGlobal(QPoint(200, 120)));
    QTest::qWait(50);
    SaveShotOver(m_main, &host, u"photo-area-rotated"_s);

    // The form's cancel leaves the listing as it was.
    area->Undo();
    // Reloading the listing shows the count from before the drop, so Undo discarded the added
    // photo; the second Undo closes the reopened session in the same way.
    QVERIFY(area->Begin(property, 2));
    QCOMPARE(area->Store().Count(), before);
    area->Undo();
}

void TestPhotoLocationWindows::videoIdentifier()
{
    // The value goes in and out as "provider,id": Execute selects the radio button and fills the
    // id from it, then writes the result back in the same form.
    TfrmVideoAdd dialog(m_main);
    QString value = u"YouTube,dQw4w9WgXcQ"_s;
    DialogDriver driver;
    driver.On("TfrmVideoAdd", [&](QWidget* widget) {
        auto* d = static_cast<TfrmVideoAdd*>(widget);
        QVERIFY(d->rbYouTube->isChecked());
        QCOMPARE(d->edtVideoID->text(), u"dQw4w9WgXcQ"_s);
        // The other provider's logo: the id of one means nothing to the other.
        QTest::mouseClick(d->imgVimeo, Qt::LeftButton);
        QVERIFY(d->rbVimeo->isChecked());
        QVERIFY(d->edtVideoID->text().isEmpty());
        d->edtVideoID->setFocus();
        ProgramFixture::Type(u"76 97<\"98"_s); // "<" and the quote are not taken; the blank is refused
        QCOMPARE(d->edtVideoID->text(), u"76 9798"_s);
        // OK with a blank in the id is refused: the message appears and the dialog stays open.
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        QCOMPARE(d->lblMsg->text(), PhotoText::InvalidVideoId);
        QVERIFY(d->isVisible());
        d->edtVideoID->setFocus();
        // Ctrl+A followed by typing replaces the id with digits only, and Return confirms it the
        // way OK does.
        ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
        ProgramFixture::Type(u"76979871"_s);
        ProgramFixture::Key(Qt::Key_Return);
    });
    QVERIFY(dialog.Execute(value));
    // The provider part is written as "Vimeo", with the casing shown on the dialog, even though
    // the input used "YouTube".
    QCOMPARE(value, u"Vimeo,76979871"_s);
}

QTEST_MAIN(TestPhotoLocationWindows)
#include "test_PhotoLocationWindows.moc"
