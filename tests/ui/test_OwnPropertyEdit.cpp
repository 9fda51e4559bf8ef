// The card as the form of the agency's own listings, through the program as the entry
// assembles it: the action column by role and property, a new house saved, and the
// save's checks refused one by one.
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "listings/OwnProperty.h"
#include "records/PhotoFiles.h"
#include "support/DialogDriver.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "support/WindowSync.h"
#include "ui/listings/PhotoArea.h"
#include "ui/listings/TfrmDlg.h"
#include "ui/properties/CardActionColumn.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyEditForm.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/PropertySection.h"
#include "ui/properties/PublicationBadges.h"
#include "ui/shell/TfrmMain.h"

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Returns the first column of the first row as a 64-bit integer, or -999 when there is no
// database, the query fails, no rows come back or the value is NULL. MIN over no rows gives NULL
// in SQL, so a lookup that finds nothing yields -999. That value then fails any later comparison
// instead of matching a real code.
qint64 Scalar(const QString& sql)
{
    std::unique_ptr<TResultSet> r;
    if (!DB() || !DB()->QueryNoCount(sql, r) || !r || r->RecordCount() == 0 || r->IsNullAt(0))
        return -999;
    return r->AsInt64At(0);
}

// The location dialog is another piece of the program; here it answers with the place of
// an existing listing, as a user's choice would.
TPropertyLocation SomeLocation()
{
    // Loads the stored input of the lowest listing code with a street and a zone above zero, and
    // returns only its Location part. If the query finds nothing, Scalar's -999 is what
    // LoadOwnPropertyInput receives.
    TOwnPropertyInput input;
    LoadOwnPropertyInput(int(Scalar(u"SELECT MIN(`Prop_Codigo`) FROM `W_Propiedades` WHERE `Calle_Codigo` > 0 AND "
                                    u"`Zon_Codigo` > 0;"_s)),
                         input);
    // The path and street are overwritten with known text, so StartNewHouse can compare the form's
    // location field against this exact path.
    input.Location.Path = u"Argentina > Buenos Aires > Tigre > Don Torcuato"_s;
    input.Location.StreetName = u"Rivadavia"_s;
    return input.Location;
}

} // namespace

// Qt Test runs each private slot as one test and calls cleanup after each. The tests share
// m_program and m_window, which Start fills and cleanup empties.
class TestOwnPropertyEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void actionColumnByPropertyAndRole();
    void aHouseForSaleIsSaved();
    void eachCheckRefusesWithItsMessage();
    void modifyAndCopyForms();
    void ownRowsLeadIntoTheForm();
    void aSynchronisedListingLosesWhatTheFormDropped();
    void copyCancelledSuspendAndWithdraw();
    void anEditIsLeftOnlyThroughItsQuestion();
    void theCloseRequestSavesTheEditWhenAsked();
    void aSaveShowsInTheSearchListAndTheBadge();

private:
    TfrmMain* Start(const QString& user);
    TPropertyCard* OpenCard(qint64 code);
    // Clicks a field and types over what it holds.
    static void TypeInto(QWidget* field, const QString& text);
    // Steps a combo with the arrow keys until its item carries the value.
    static bool Choose(QComboBox* combo, int value);
    void StartNewHouse(TPropertyCard* card);
    // Image files dropped on the form's photo area, as from the desktop.
    void DropPictures(TPropertyCard* card, int count);
    // The card of an own listing without photos, opened from the own list by a click on its
    // row; the list must hold a row after it. Its row number in rowOut.
    TPropertyCard* OpenOwnRowWithoutPhotos(int& rowOut);

    // Owns the running program for the current test. It is replaced by Start, reset by cleanup, or
    // reset by hand before starting again as another user.
    std::unique_ptr<ProgramFixture> m_program;
    // A QPointer, so it reads null once the main window is destroyed; tests check it after closing
    // the window.
    QPointer<TfrmMain> m_window;
};

// The order matters here. The services are emptied first, so a scripted location chooser never
// reaches the next test. The first fatal message is then copied out before the fixture that holds
// it is destroyed. The test fails with that text only after the reset.
void TestOwnPropertyEdit::cleanup()
{
    TPropertyEditForm::SetServices({});
    QString fatal;
    if (m_program && !m_program->Fatal().calls.empty())
        fatal = m_program->Fatal().calls.front().message;
    m_program.reset();
    QVERIFY2(fatal.isEmpty(), qPrintable(fatal));
}

// Builds a fresh fixture, installs it and starts the main window as the given user. It returns
// null when installation or start fails, which is why every test wraps it in QVERIFY.
TfrmMain* TestOwnPropertyEdit::Start(const QString& user)
{
    m_program = std::make_unique<ProgramFixture>();
    if (!m_program->Install())
        return nullptr;
    ProgramFixture::Options options;
    options.user = user;
    // A fixed size, so every test starts from the same layout and its screenshots compare.
    options.windowSize = QSize(1024, 768);
    m_window = m_program->Start(options);
    if (m_window)
        QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton);
    return m_window;
}

// Opens a listing's card the way a user would, through the quick search, and returns the section's
// single card widget. It returns null when the search or the card does not land on this code.
TPropertyCard* TestOwnPropertyEdit::OpenCard(qint64 code)
{
    // A shown card is left through its back button first, so the search starts from the list.
    if (m_window->Properties()->btnPropCardBack->isVisible())
        QTest::mouseClick(m_window->Properties()->btnPropCardBack, Qt::LeftButton);
    QTest::mouseClick(m_window->Properties()->edtPropSearch, Qt::LeftButton);
    // Ctrl+A selects the previous search text, so the typed code replaces it rather than adding to
    // it.
    ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
    ProgramFixture::Type(FormatCode(code));
    ProgramFixture::Key(Qt::Key_Return);
    TPropertyList* list = m_window->Properties()->PropertyList;
    // Only a result page holding exactly this one code counts. A code of -999 from a failed lookup
    // ends here with null.
    if (list->PageCodes() != QStringList{QString::number(code)})
        return nullptr;
    QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {},
                      list->lstboxResult->visualItemRect(list->lstboxResult->item(0)).center());
    TPropertyCard* card = m_window->Properties()->PropertyCard;
    // The same card object is returned every time. Tests that keep an earlier card pointer and
    // only QVERIFY a new OpenCard still hold the right widget.
    return card->isVisible() && card->PropertyCode() == code ? card : nullptr;
}

// Ctrl+A selects whatever the field holds, so typing replaces it. An empty text presses Delete
// instead, because typing nothing would leave the selection in place.
void TestOwnPropertyEdit::TypeInto(QWidget* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        ProgramFixture::Key(Qt::Key_Delete);
    else
        ProgramFixture::Type(text);
}

// Starts at the first item with Home, then checks the current item's data before each Down press,
// for at most count + 1 checks. For example, with items carrying 0, 1 and 5 and value 5, it checks
// 0, presses Down, checks 1, presses Down, and finds 5. When nothing matches, Down stays on the
// last item and the final check returns false. An item without data converts to 0, so value 0 also
// matches such an item.
bool TestOwnPropertyEdit::Choose(QComboBox* combo, int value)
{
    combo->setFocus();
    ProgramFixture::Key(Qt::Key_Home);
    for (int i = 0; i <= combo->count(); ++i) {
        if (combo->currentData().toInt() == value)
            return true;
        ProgramFixture::Key(Qt::Key_Down);
    }
    return combo->currentData().toInt() == value;
}

// Leaves the card in EditNew with every field a save needs filled: the location, the lowest
// currency with a rate above 1, building type 1, operation 1, price and street number.
// aHouseForSaleIsSaved shows these values pass. eachCheckRefusesWithItsMessage reads the currency
// chosen here back as its usd.
void TestOwnPropertyEdit::StartNewHouse(TPropertyCard* card)
{
    QTest::mouseClick(card->Actions()->btnPropNew, Qt::LeftButton);
    QCOMPARE(card->EditMode(), int(EditNew));
    const TPropertyLocation location = SomeLocation();
    TCardEditServices services;
    // The location is captured by value, so the lambda stays valid after this function returns. It
    // stays installed until cleanup or SetServices({}) clears it.
    services.ChooseLocation = [location](QWidget*, TPropertyLocation& chosen) {
        chosen = location;
        return true;
    };
    TPropertyEditForm::SetServices(services);
    // With the service set, the location button takes the scripted answer instead of opening the
    // dialog.
    QTest::mouseClick(card->Form()->btnPropLocation, Qt::LeftButton);
    QCOMPARE(card->Form()->edtPropUbicacion->text(), location.Path);
    QVERIFY(Choose(card->Form()->cboPropMoneda, int(Scalar(u"SELECT MIN(`Moneda_Codigo`) FROM `W_Monedas` WHERE "
                                                           u"`Moneda_Cotizacion` > 1;"_s))));
    QVERIFY(Choose(card->Form()->cboPropEdif, 1));
    QVERIFY(Choose(card->Form()->cboPropSitu, 1));
    // The price is typed with a dot as thousands separator; the saved row holds 150000.
    TypeInto(card->edtPropPrecio, u"150.000"_s);
    TypeInto(card->edtPropNum, u"1234"_s);
}

// Writes count solid-colour 1024x768 JPEG files into the fixture's root, cycling through three
// colours. It then sends one drag-enter and one drop carrying all their URLs to the photo area. A
// failing QVERIFY here returns from this helper only, and the caller goes on.
void TestOwnPropertyEdit::DropPictures(TPropertyCard* card, int count)
{
    QMimeData data;
    QList<QUrl> files;
    const QColor colours[] = {QColor(200, 40, 40), QColor(40, 40, 200), QColor(40, 160, 40)};
    for (int i = 0; i < count; ++i) {
        QImage picture(1024, 768, QImage::Format_RGB32);
        picture.fill(colours[i % 3]);
        // Names are numbered from 1 within each call, so a second call writes over foto-1.jpg and
        // the files after it.
        const QString file = m_program->Root().Path() + u"foto-%1.jpg"_s.arg(files.size() + 1);
        QVERIFY(picture.save(file, "JPG", 90));
        files << QUrl::fromLocalFile(file);
    }
    data.setUrls(files);
    // The point is the centre of the photo area in that widget's own coordinates, because the
    // events are sent straight to it.
    const QPoint at = card->rectPropEditPhotos->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card->rectPropEditPhotos, &enter);
    // The area must accept the enter event before the drop is sent.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card->rectPropEditPhotos, &drop);
}

// Scans every page code except the last (i + 1 < size), so the row found always has a next row.
// anEditIsLeftOnlyThroughItsQuestion searches for that next row. Photos are counted in the local
// W_Fotos table. Without such a row, rowOut stays -1 and null is returned.
TPropertyCard* TestOwnPropertyEdit::OpenOwnRowWithoutPhotos(int& rowOut)
{
    TPropertyList* list = m_window->Properties()->PropertyList;
    const QStringList codes = list->PageCodes();
    rowOut = -1;
    for (int i = 0; i + 1 < codes.size() && rowOut < 0; ++i)
        if (Scalar(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(codes[i])) == 0)
            rowOut = i;
    if (rowOut < 0)
        return nullptr;
    // Clicks the centre of the chosen row, and the card must then show that row's code.
    QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {},
                      list->lstboxResult->visualItemRect(list->lstboxResult->item(rowOut)).center());
    TPropertyCard* card = m_window->Properties()->PropertyCard;
    return card->isVisible() && card->PropertyCode() == codes[rowOut].toLongLong() ? card : nullptr;
}

void TestOwnPropertyEdit::actionColumnByPropertyAndRole()
{
    // Covers the column in four situations: the listing the query treats as own, another agency's
    // public listing, the same own listing withdrawn, and the own listing under a read-only user.
    QVERIFY(Start(u"admin"_s));
    // Collects the messages the program shows, so each step can require that none appeared.
    ScriptedAnswerer messages;
    // Picks the lowest code with agency code 7, state 2, standby code 1 or NULL, and no photo
    // rows.
    const qint64 own = Scalar(u"SELECT MIN(p.`Prop_Codigo`) FROM `W_Propiedades` p WHERE p.`Inmo_Codigo` = 7 AND "
                              u"p.`Prop_Estado` = 2 AND IFNULL(p.`Standby_Codigo`, 1) = 1 AND NOT EXISTS (SELECT 1 "
                              u"FROM `W_Fotos` f WHERE f.`Prop_Codigo` = p.`Prop_Codigo`);"_s);
    // Picks the lowest listing with another agency code, state 2 and Prop_Publica 1.
    const qint64 foreign = Scalar(u"SELECT MIN(`Prop_Codigo`) FROM `W_Propiedades` WHERE `Inmo_Codigo` <> 7 AND "
                                  u"`Prop_Estado` = 2 AND `Prop_Publica` = 1;"_s);
    TPropertyCard* card = OpenCard(own);
    QVERIFY(card);
    const QList<QPushButton*> editing = {card->Actions()->btnPropNew, card->Actions()->btnPropMod,
                                         card->Actions()->btnPropSuspend, card->Actions()->btnPropDel,
                                         card->Actions()->btnPropCopy};
    for (QPushButton* b : editing)
        QVERIFY2(b->isVisible() && b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(!card->Actions()->btnPropRecovery->isVisible());
    QVERIFY(!card->Actions()->btnPropSave->isVisible() && !card->Actions()->btnPropCancel->isVisible());
    // Each slot 36 pixels below the one before.
    QCOMPARE(card->Actions()->btnPropMod->y() - card->Actions()->btnPropNew->y(), 36);
    QCOMPARE(card->Actions()->btnPropDel->y() - card->Actions()->btnPropSuspend->y(), 36);
    QVERIFY(card->Publication()->imgPropKV->isVisible());
    QVERIFY(!card->Publication()->imgPropKV->text().isEmpty());
    SaveShotsAtSizes(m_window, u"edit-column-own"_s);

    // The modify click must show no message, switch to EditModify and swap the column to Save and
    // Cancel only.
    QTest::mouseClick(card->Actions()->btnPropMod, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    QCOMPARE(card->EditMode(), int(EditModify));
    QVERIFY(card->Actions()->btnPropSave->isVisible() && card->Actions()->btnPropCancel->isVisible());
    for (QPushButton* b : editing)
        QVERIFY2(!b->isVisible(), qPrintable(b->objectName()));
    // The mark and back buttons are also hidden, so the card can be left only by saving or
    // cancelling.
    QVERIFY(!card->btnPropMark->isVisible());
    QVERIFY(!m_window->Properties()->btnPropCardBack->isVisible());
    SaveShot(m_window, u"edit-column-edit"_s);
    QTest::mouseClick(card->Actions()->btnPropCancel, Qt::LeftButton);
    // Cancel returns to mode 0 on the same listing, with nothing else opened.
    QCOMPARE(card->EditMode(), 0);
    QCOMPARE(card->PropertyCode(), own);

    // OpenCard returns the section's one card, so card still points at the widget checked below.
    QVERIFY(OpenCard(foreign));
    for (QPushButton* b : editing)
        QVERIFY2(!b->isVisible(), qPrintable(b->objectName()));
    QVERIFY(!card->Actions()->btnPropRecovery->isVisible() && !card->Actions()->btnPropSave->isVisible());
    QVERIFY(!card->Publication()->isVisible());
    SaveShot(m_window, u"edit-column-foreign"_s);

    // A withdrawn listing offers recovery instead of withdrawal.
    QVERIFY(DB()->ExecNoCount(
        u"UPDATE `W_Propiedades` SET `Prop_Estado` = 1, `Baja_Codigo` = 2 WHERE `Prop_Codigo` = %1;"_s.arg(own)));
    QVERIFY(OpenCard(own));
    QVERIFY(card->Actions()->btnPropRecovery->isVisible() && !card->Actions()->btnPropDel->isVisible());
    QVERIFY(!card->Actions()->btnPropMod->isEnabled() && !card->Actions()->btnPropSuspend->isEnabled());

    // A read-only user finds no enabled editing button.
    QVERIFY(DB()->ExecNoCount(
        u"UPDATE `W_Propiedades` SET `Prop_Estado` = 2, `Baja_Codigo` = 1 WHERE `Prop_Codigo` = %1;"_s.arg(own)));
    // The old program is torn down before a new one is installed and started under the read-only
    // user.
    m_program.reset();
    QVERIFY(Start(u"consulta2"_s));
    // For this user the list's New button stays visible but disabled, like every editing button on
    // the card.
    QVERIFY(m_window->Properties()->PropertyList->btnPropListNew->isVisible());
    QVERIFY(!m_window->Properties()->PropertyList->btnPropListNew->isEnabled());
    card = OpenCard(own);
    QVERIFY(card);
    for (QPushButton* b : {card->Actions()->btnPropNew, card->Actions()->btnPropMod, card->Actions()->btnPropSuspend,
                           card->Actions()->btnPropDel, card->Actions()->btnPropCopy})
        QVERIFY2(b->isVisible() && !b->isEnabled(), qPrintable(b->objectName()));
}

void TestOwnPropertyEdit::aHouseForSaleIsSaved()
{
    QVERIFY(Start(u"admin"_s));
    // Any listing with agency code 7 serves, only to reach a card whose New button starts the
    // form.
    const qint64 own = Scalar(u"SELECT MIN(`Prop_Codigo`) FROM `W_Propiedades` WHERE `Inmo_Codigo` = 7;"_s);
    TPropertyCard* card = OpenCard(own);
    QVERIFY(card);
    StartNewHouse(card);
    QCOMPARE(card->Form()->lblPropFormTitle->text(), u"Formulario de alta de propiedades"_s);
    QVERIFY(card->Form()->lblPropFormTitle->isVisible());
    // Before the save the code field shows a placeholder text.
    QCOMPARE(card->edtPropCodigo->text(), u"(Sin asignar)"_s);
    // Two 1024x768 photos dropped on the form's photo area, as files from the desktop.
    QVERIFY(card->rectPropEditPhotos->isVisible() && !card->imgPropPhoto->isVisible());
    DropPictures(card, 2);
    // After two files are dropped at once, the position label shows the last of them.
    QCOMPARE(card->rectPropEditPhotos->lblPropPhotoPosition->text(), u"Foto 2 de 2"_s);
    SaveShot(m_window, u"edit-card-new"_s);
    ScriptedAnswerer messages;
    QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    QCOMPARE(card->EditMode(), 0);
    const qint64 code = card->PropertyCode();
    // The saved listing gets a local code. The synchronisation further down replaces it.
    QVERIFY(IsLocalCode(code));
    // The row must hold the typed price, building type 1, situation 1 and agency code 7, and be
    // marked AM.
    QCOMPARE(Scalar(u"SELECT `Prop_Precio` FROM `W_Propiedades` WHERE `Prop_Codigo` = %1 AND `Edif_Codigo` = 1 AND "
                    u"`Situ_Codigo` = 1 AND `Inmo_Codigo` = 7 AND `Sync_Tipo` = 'AM';"_s.arg(code)),
             150000);
    QVERIFY(card->edtPropPrecio->text().endsWith(u" 150.000"_s));
    // The photos were committed with the save: two rows of the listing, each file on its canvas.
    std::unique_ptr<TResultSet> photos;
    QVERIFY(DB()->QueryNoCount(u"SELECT `Foto_Codigo` FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(code), photos));
    int stored = 0;
    for (photos->First(); !photos->Eof(); photos->Next(), ++stored)
        QCOMPARE(QImageReader(PhotoFileName(code, photos->AsInt64(u"Foto_Codigo"_s))).size(), QSize(800, 600));
    QCOMPARE(stored, 2);
    // No photo row is left with a negative listing code after the save.
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` < 0;"_s), 0);
    QCOMPARE(card->Publication()->imgPropKV->text(), u"Sin enviar al servicio"_s);
    QVERIFY(!card->Publication()->lblPropWebApp->isVisible());
    QCOMPARE(card->Publication()->imgPropStatusZP->text(), u"No publicada en Zonaprop"_s);
    SaveShot(m_window, u"edit-card-saved"_s);

    // The run gives the listing its service code: the own list on show does not keep the
    // local one, which is gone, so that no click on its row can fail.
    TPropertySection* section = m_window->Properties();
    QTest::mouseClick(section->btnPropCardBack, Qt::LeftButton);
    QTest::mouseClick(m_window->findChild<QPushButton*>(u"btnFilterCancel"_s), Qt::LeftButton);
    // CompleteResult makes the list fetch every result row before the loop seeks through them.
    // This covers every code in the list, not just the page on show.
    const auto shownCodes = [section] {
        QList<qint64> codes;
        section->PropertyList->CompleteResult();
        TResultSet* rows = section->PropertyList->ResultSet();
        for (int record = 0; rows && record < rows->RecordCount(); ++record) {
            rows->Seek(record);
            codes << rows->AsInt64(u"Prop_Codigo"_s);
        }
        return codes;
    };
    QVERIFY(shownCodes().contains(code));
    // A failed check inside SynchroniseFromWindow returns only from that helper, so the test stops
    // here itself on failure.
    SynchroniseFromWindow(m_window);
    if (QTest::currentTestFailed())
        return;
    // After the run, the local code is gone from the local listings table.
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` = %1;"_s.arg(code)), 0);
    // Clicking the section button reads the own list again. None of its codes may still be local,
    // so no row points at the removed code.
    QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton);
    const QList<qint64> after = shownCodes();
    QVERIFY(!after.isEmpty());
    for (const qint64 shown : after)
        QVERIFY2(!IsLocalCode(shown), qPrintable(QString::number(shown)));
}

void TestOwnPropertyEdit::eachCheckRefusesWithItsMessage()
{
    // Each case starts from a valid house, makes one field wrong and saves. Exactly one message
    // must appear, the card must stay in EditNew, and focus must sit on the wrong field.
    QVERIFY(Start(u"admin"_s));
    TPropertyCard* card =
        OpenCard(Scalar(u"SELECT MIN(`Prop_Codigo`) FROM `W_Propiedades` WHERE `Inmo_Codigo` = 7;"_s));
    QVERIFY(card);
    StartNewHouse(card);
    // pesos is the lowest currency with a rate of exactly 1. usd is the currency StartNewHouse
    // picked, with a rate above 1.
    const int pesos = int(Scalar(u"SELECT MIN(`Moneda_Codigo`) FROM `W_Monedas` WHERE `Moneda_Cotizacion` = 1;"_s));
    const int usd = card->Form()->cboPropMoneda->currentData().toInt();
    // Builds the generic invalid-field message from the field's caption as the form shows it.
    const auto invalid = [](const QString& caption) { return OwnPropertyText::InvalidField(caption); };
    struct Case {
        const char* name;
        std::function<void()> change;
        QString message;
        QWidget* focus;
    };
    // For example, "price with cents" types 150.000,5 into a valid house. The save must show only
    // InvalidPrice and leave focus in the price field.
    const QList<Case> cases = {
        {"internal code", [&] { TypeInto(card->edtPropCodigoInterno, u"A<1>"_s); }, invalid(u"Código interno"_s),
         card->edtPropCodigoInterno},
        {"price with cents", [&] { TypeInto(card->edtPropPrecio, u"150.000,5"_s); }, OwnPropertyText::InvalidPrice,
         card->edtPropPrecio},
        {"sale under 10.000 pesos",
         [&] {
             // The currency switches to pesos before 9.999 is typed. The refusal tested is of that
             // amount in this currency.
             Choose(card->Form()->cboPropMoneda, pesos);
             TypeInto(card->edtPropPrecio, u"9.999"_s);
         },
         OwnPropertyText::InvalidPrice, card->edtPropPrecio},
        {"no number", [&] { TypeInto(card->edtPropNum, QString()); }, invalid(u"Número"_s), card->edtPropNum},
        {"rest", [&] { TypeInto(card->edtPropOtros, u"<b>"_s); }, invalid(u"Resto"_s), card->edtPropOtros},
        {"land surface", [&] { TypeInto(card->edtPropSupTno, u"300m"_s); }, invalid(u"Sup. Tno."_s),
         card->edtPropSupTno},
        {"covered surface", [&] { TypeInto(card->edtPropSupCub, u"12a"_s); }, invalid(u"Sup. Cubierta"_s),
         card->edtPropSupCub},
        {"floors", [&] { TypeInto(card->edtPropPlantas, u"0"_s); }, invalid(u"Plantas"_s), card->edtPropPlantas},
        {"rooms", [&] { TypeInto(card->edtPropDorm, u"3,5"_s); }, invalid(u"Dorm."_s), card->edtPropDorm},
        {"baths", [&] { TypeInto(card->edtPropBanos, u"-1"_s); }, invalid(u"Baños"_s), card->edtPropBanos},
        {"year", [&] { TypeInto(card->edtPropAno, u"19x9"_s); }, invalid(u"Año"_s), card->edtPropAno},
        {"floor of an apartment",
         [&] {
             Choose(card->Form()->cboPropEdif, 5);
             TypeInto(card->edtPropPiso, u"100"_s);
         },
         OwnPropertyText::InvalidFloor, card->edtPropPiso},
        {"unit of an apartment",
         [&] {
             Choose(card->Form()->cboPropEdif, 5);
             // The floor "pb" must pass, so that the one message is about the unit field alone.
             TypeInto(card->edtPropPiso, u"pb"_s);
             TypeInto(card->edtPropDto, u"A-1"_s);
         },
         invalid(u"Dto."_s), card->edtPropDto},
    };
    // Declared after the cases but before the loop, so it collects every message the saves show.
    ScriptedAnswerer messages;
    for (const Case& c : cases) {
        // A valid house again, then the one wrong field.
        Choose(card->Form()->cboPropEdif, 1);
        Choose(card->Form()->cboPropMoneda, usd);
        TypeInto(card->edtPropPrecio, u"150.000"_s);
        TypeInto(card->edtPropNum, u"1234"_s);
        // Optional fields are emptied only when they hold text, so a value left by one case cannot
        // cause another case's message.
        for (QLineEdit* e : {card->edtPropCodigoInterno, card->edtPropOtros, card->edtPropSupTno, card->edtPropSupCub,
                             card->edtPropPlantas, card->edtPropDorm, card->edtPropBanos, card->edtPropAno})
            if (!e->text().isEmpty())
                TypeInto(e, QString());
        c.change();
        // Cleared before each save, so a size of 1 means this save showed exactly one message.
        messages.shown.clear();
        QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
        QVERIFY2(messages.shown.size() == 1, c.name);
        QCOMPARE(messages.shown.front().text, c.message);
        QVERIFY2(card->EditMode() == EditNew, c.name);
        QVERIFY2(QApplication::focusWidget() == c.focus, c.name);
    }
    // The refused saves wrote no row in the range this query checks.
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` > 2147473646;"_s), 0);

    // The location dialog left without a choice: no location, and the save refuses.
    QTest::mouseClick(card->Actions()->btnPropCancel, Qt::LeftButton);
    TPropertyEditForm::SetServices({});
    QTest::mouseClick(card->Actions()->btnPropNew, Qt::LeftButton);
    TypeInto(card->edtPropPrecio, u"150.000"_s);
    TypeInto(card->edtPropNum, u"1234"_s);
    Choose(card->Form()->cboPropMoneda, usd);
    messages.shown.clear();
    DialogDriver driver;
    bool offered = false;
    // The handler runs when the location dialog appears. It presses Escape, and rejects the dialog
    // if it is still visible, so no choice is made. offered proves the dialog was shown.
    driver.On("TfrmLocation", [&](QWidget* w) {
        offered = true;
        ProgramFixture::Key(Qt::Key_Escape);
        if (w->isVisible())
            static_cast<QDialog*>(w)->reject();
    });
    QTest::mouseClick(card->Form()->btnPropLocation, Qt::LeftButton);
    QVERIFY(offered);
    // With no choice, the location stays empty. The save then refuses with MissingLocation only
    // and stays in EditNew.
    QVERIFY(card->Form()->edtPropUbicacion->text().isEmpty());
    messages.shown.clear();
    QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
    QCOMPARE(messages.shown.size(), size_t(1));
    QCOMPARE(messages.shown.front().text, OwnPropertyText::MissingLocation);
    QCOMPARE(card->EditMode(), int(EditNew));
}

void TestOwnPropertyEdit::modifyAndCopyForms()
{
    QVERIFY(Start(u"admin"_s));
    // The lowest own listing in state 2 without photo rows, so no photo loading comes into the
    // edit.
    const qint64 own = Scalar(u"SELECT MIN(p.`Prop_Codigo`) FROM `W_Propiedades` p WHERE p.`Inmo_Codigo` = 7 AND "
                              u"p.`Prop_Estado` = 2 AND NOT EXISTS (SELECT 1 FROM `W_Fotos` f WHERE f.`Prop_Codigo` = "
                              u"p.`Prop_Codigo`);"_s);
    TPropertyCard* card = OpenCard(own);
    QVERIFY(card);
    QTest::mouseClick(card->Actions()->btnPropMod, Qt::LeftButton);
    QCOMPARE(card->EditMode(), int(EditModify));
    QCOMPARE(card->Form()->lblPropFormTitle->text(), u"Formulario de modificación de propiedades"_s);
    // Modifying offers no building type, operation or street choice.
    QVERIFY(!card->Form()->cboPropEdif->isVisible() && card->edtPropEdif->isVisible());
    QVERIFY(!card->Form()->cboPropSitu->isVisible() && !card->Form()->cboPropCalleBarrio->isEnabled());
    QVERIFY(card->Form()->cboPropSellerName->isVisible()); // the administrator picks the seller
    SaveShotsAtSizes(m_window, u"edit-card-modify"_s);
    ScriptedAnswerer messages;
    TypeInto(card->edtPropCodigoInterno, u"MOD-1"_s);
    QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    QCOMPARE(card->PropertyCode(), own);
    // The saved change keeps the listing's code and marks its row AM.
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` = %1 AND `Prop_CodigoInterno` = "
                    u"'MOD-1' AND `Sync_Tipo` = 'AM';"_s.arg(own)),
             1);

    // The copy starts from the listing just saved, so its form already holds MOD-1.
    QTest::mouseClick(card->Actions()->btnPropCopy, Qt::LeftButton);
    QCOMPARE(card->EditMode(), int(EditCopy));
    QCOMPARE(card->Form()->lblPropFormTitle->text(), u"Formulario de alta de propiedades"_s);
    // Unlike modify, the copy offers the building type, operation and street choices again.
    QVERIFY(card->Form()->cboPropEdif->isVisible() && card->Form()->cboPropSitu->isVisible() &&
            card->Form()->cboPropCalleBarrio->isEnabled());
    SaveShotsAtSizes(m_window, u"edit-card-copy"_s);
    QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    QVERIFY(IsLocalCode(card->PropertyCode()));
    // The copy was saved without changes and carries MOD-1, so two rows hold it: the original and
    // the copy with its local code.
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_CodigoInterno` = 'MOD-1';"_s), 2);
}

void TestOwnPropertyEdit::ownRowsLeadIntoTheForm()
{
    QVERIFY(Start(u"admin"_s));
    ScriptedAnswerer messages;
    // The section opens on the agency's own listings, each row with its buttons.
    TPropertyList* list = m_window->Properties()->PropertyList;
    // The number of rows in the own list at start. The later adding and withdrawing are measured
    // against it.
    const int before = list->ResultSet()->RecordCount();
    QVERIFY(before > 0);
    // "Nueva" above the list: the card takes its place with the new listing's form, and a
    // cancel leaves the card where it stood.
    QVERIFY(list->btnPropListNew->isVisible() && list->btnPropListNew->isEnabled());
    QTest::mouseClick(list->btnPropListNew, Qt::LeftButton);
    // QTRY gives the event loop time for the card to take the list's place.
    QTRY_COMPARE(m_window->Properties()->PropertyCard->EditMode(), int(EditNew));
    QVERIFY(m_window->Properties()->PropertyCard->isVisible() && !list->isVisible());
    QTest::mouseClick(m_window->Properties()->PropertyCard->Actions()->btnPropCancel, Qt::LeftButton);
    QCOMPARE(m_window->Properties()->PropertyCard->EditMode(), 0);
    QVERIFY(m_window->Properties()->PropertyCard->PropertyCode() > 0);
    QTest::mouseClick(m_window->Properties()->btnPropCardBack, Qt::LeftButton);
    QTRY_VERIFY(list->isVisible());
    // A row whose listing has no photos to wait for.
    int index = 0;
    // Rows whose listing has local photo rows are skipped. The test needs at least one row without
    // photos.
    while (index < list->PageCodes().size() &&
           Scalar(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(list->PageCodes().at(index))) > 0)
        ++index;
    QVERIFY(index < list->PageCodes().size());
    // Each row is a widget set on its list item, with its edit and delete buttons found by object
    // name.
    QWidget* row = list->lstboxResult->itemWidget(list->lstboxResult->item(index));
    QVERIFY(row);
    auto* edit = row->findChild<QPushButton*>(u"btnRowEdit"_s);
    QVERIFY(edit && row->findChild<QPushButton*>(u"btnRowDel"_s));
    const qint64 code = list->PageCodes().at(index).toLongLong();
    SaveShot(m_window, u"edit-own-rows"_s);
    QTest::mouseClick(edit, Qt::LeftButton);
    TPropertyCard* card = m_window->Properties()->PropertyCard;
    // On failure, the message shows the first text the program displayed, if any.
    QTRY_VERIFY2(card->EditMode() == EditModify,
                 messages.shown.empty() ? "no message" : qPrintable(messages.shown.front().text));
    QCOMPARE(card->PropertyCode(), code);
    QTest::mouseClick(card->Actions()->btnPropCancel, Qt::LeftButton);

    // A new house: the own list is read again and the card stands on it there.
    StartNewHouse(card);
    QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    const qint64 created = card->PropertyCode();
    QVERIFY(IsLocalCode(created));
    QCOMPARE(list->ResultSet()->RecordCount(), before + 1);
    QVERIFY(card->isVisible());

    // Withdrawn before it was ever sent: it goes entirely, and the list shows again.
    DialogDriver driver;
    // Every TfrmDlg that opens is answered with OK, which confirms the withdrawal.
    driver.On("TfrmDlg",
              [](QWidget* dialog) { QTest::mouseClick(static_cast<TfrmDlg*>(dialog)->btnOk, Qt::LeftButton); });
    QTest::mouseClick(card->Actions()->btnPropDel, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    // A local listing never sent is deleted outright, and the list returns to its starting count.
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` = %1;"_s.arg(created)), 0);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->ResultSet()->RecordCount(), before);
}

// A listing the service has, changed through the form twice and synchronised after each:
// the service first gains a detail, an owner and a photo, then loses exactly those.
void TestOwnPropertyEdit::aSynchronisedListingLosesWhatTheFormDropped()
{
    QVERIFY(Start(u"admin"_s));
    ScriptedAnswerer messages;
    // The lowest own listing in state 2 with no photo rows, whose building type has at least one
    // detail of field type TEXT. detail is the lowest such detail of that type.
    const qint64 listing = Scalar(
        u"SELECT MIN(p.`Prop_Codigo`) FROM `W_Propiedades` p WHERE p.`Inmo_Codigo` = 7 AND p.`Prop_Estado` = 2 AND "
        u"NOT EXISTS (SELECT 1 FROM `W_Fotos` f WHERE f.`Prop_Codigo` = p.`Prop_Codigo`) AND EXISTS (SELECT 1 FROM "
        u"`W_DetalleEdif` d JOIN `W_TipoCampos` t ON t.`TipoCampo_Codigo` = d.`TipoCampo_Codigo` WHERE "
        u"t.`TipoCampo_Nombre` = 'TEXT' AND d.`Edif_Codigo` = p.`Edif_Codigo`);"_s);
    QVERIFY(listing > 0);
    const qint64 detail = Scalar(
        u"SELECT MIN(d.`DetalleEdif_Codigo`) FROM `W_DetalleEdif` d JOIN `W_TipoCampos` t ON t.`TipoCampo_Codigo` = "
        u"d.`TipoCampo_Codigo` WHERE t.`TipoCampo_Nombre` = 'TEXT' AND d.`Edif_Codigo` = (SELECT `Edif_Codigo` FROM "
        u"`W_Propiedades` WHERE `Prop_Codigo` = %1);"_s.arg(listing));
    // owner is the lowest client with agency code 7 and Cli_Tipo 1.
    const int owner =
        int(Scalar(u"SELECT MIN(`Cli_Codigo`) FROM `W_Clientes` WHERE `Inmo_Codigo` = 7 AND `Cli_Tipo` = 1;"_s));
    QVERIFY(owner > 0);
    // Reads the service's data folder, so the checks below see what the synchronisation delivered,
    // not the local database.
    MasterDb master(m_program->Service().DataFolder());
    // Concatenates every other detail of the listing as code=value. Comparing this before and
    // after shows the two runs changed only the one detail.
    const QString otherDetails = u"SELECT group_concat(`DetalleEdif_Codigo` || '=' || `MasDato_Valor`) FROM "
                                 u"`W_MasDatos` WHERE `Prop_Codigo` = %1 AND `DetalleEdif_Codigo` <> %2;"_s.arg(listing)
                                     .arg(detail);
    const QString othersBefore = master.Value(otherDetails);
    // Opens the card, enters modify and clicks the more-info tab. It returns null when any step
    // fails, so callers QVERIFY the result.
    const auto modify = [&]() -> TPropertyCard* {
        TPropertyCard* card = OpenCard(listing);
        if (!card)
            return nullptr;
        QTest::mouseClick(card->Actions()->btnPropMod, Qt::LeftButton);
        if (card->EditMode() != EditModify)
            return nullptr;
        QTabBar* tabs = card->tabsProp->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(card->tabsProp->indexOf(card->tabMoreInfo)).center());
        return card;
    };
    const auto detailField = [&](TPropertyCard* card) {
        // The detail's field is found by an object name built from the detail code, inside the
        // more-info tab.
        return card->tabMoreInfo->findChild<QLineEdit*>(u"MASDATO_TEXT_%1"_s.arg(detail));
    };

    TPropertyCard* card = modify();
    QVERIFY(card);
    QVERIFY(detailField(card));
    TypeInto(detailField(card), u"Con vista al mar"_s);
    QVERIFY(Choose(card->Form()->cboPropCliNombre, owner));
    QImage picture(1024, 768, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 60));
    const QString file = m_program->Root().Path() + u"foto-vista.jpg"_s;
    QVERIFY(picture.save(file, "JPG", 90));
    // The photo is added through the area's AddFiles instead of a drag, and its store then holds
    // one photo.
    card->rectPropEditPhotos->AddFiles({file});
    QCOMPARE(card->rectPropEditPhotos->Store().Count(), 1);
    QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    SynchroniseFromWindow(m_window);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(master.Value(u"SELECT `MasDato_Valor` FROM `W_MasDatos` WHERE `Prop_Codigo` = %1 AND "
                          u"`DetalleEdif_Codigo` = %2;"_s.arg(listing)
                              .arg(detail)),
             u"Con vista al mar"_s);
    QCOMPARE(master.Value(u"SELECT `Prot_Codigo` FROM `W_Propietarios` WHERE `Prop_Codigo` = %1;"_s.arg(listing)),
             QString::number(owner));
    QCOMPARE(master.Value(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(listing)), u"1"_s);

    // Now the detail cleared, no owner, the photo deleted.
    card = modify();
    QVERIFY(card);
    TypeInto(detailField(card), QString());
    // Choosing the item with data 0 clears the owner. An item without data also counts as 0 in
    // Choose.
    QVERIFY(Choose(card->Form()->cboPropCliNombre, 0));
    // Waits until the store holds the one photo again after the card is reopened.
    QTRY_COMPARE(card->rectPropEditPhotos->Store().Count(), 1);
    QTest::mouseClick(card->rectPropEditPhotos->btnPropDelPhoto, Qt::LeftButton);
    // After the only photo is deleted, the position label is hidden or empty.
    QCOMPARE(card->rectPropEditPhotos->lblPropPhotoPosition->isVisible() &&
                 !card->rectPropEditPhotos->lblPropPhotoPosition->text().isEmpty(),
             false);
    messages.shown.clear();
    QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    SynchroniseFromWindow(m_window);
    if (QTest::currentTestFailed())
        return;
    // After the second run, the service has no row left for the detail, the owner or the photo.
    // The listing keeps state 2 and its other details.
    QCOMPARE(master.Value(u"SELECT COUNT(*) FROM `W_MasDatos` WHERE `Prop_Codigo` = %1 AND `DetalleEdif_Codigo` = "
                          u"%2;"_s.arg(listing)
                              .arg(detail)),
             u"0"_s);
    QCOMPARE(master.Value(u"SELECT COUNT(*) FROM `W_Propietarios` WHERE `Prop_Codigo` = %1;"_s.arg(listing)), u"0"_s);
    QCOMPARE(master.Value(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(listing)), u"0"_s);
    // Nothing else of the listing went.
    QCOMPARE(master.Value(otherDetails), othersBefore);
    QCOMPARE(master.Value(u"SELECT `Prop_Estado` FROM `W_Propiedades` WHERE `Prop_Codigo` = %1;"_s.arg(listing)),
             u"2"_s);
}

// A copy cancelled takes its copied photos with it; a suspension and a withdrawal each ask
// for their reason and mark the listing for the upload.
void TestOwnPropertyEdit::copyCancelledSuspendAndWithdraw()
{
    QVERIFY(Start(u"admin"_s));
    ScriptedAnswerer messages;
    // An own listing whose photo files the service has (the demo has files for some only);
    // the card brings them.
    QSet<qint64> withFiles;
    // Collects listing codes from the service's photo file names matching w_*_*.jpg, taking the
    // text between the first and second underscore. For example, w_123_4.jpg gives 123.
    for (const QString& name :
         QDir(m_program->Service().DataFolder() + u"/photos/0007"_s).entryList({u"w_*_*.jpg"_s}, QDir::Files))
        withFiles.insert(name.section(u'_', 1, 1).toLongLong());
    qint64 listing = 0;
    // Keeps the lowest such code that is a local listing in state 2 with standby code 1 or NULL.
    for (const qint64 code : std::as_const(withFiles))
        if (Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` = %1 AND `Prop_Estado` = 2 AND "
                   u"IFNULL(`Standby_Codigo`, 1) = 1;"_s.arg(code)) == 1 &&
            (listing == 0 || code < listing))
            listing = code;
    QVERIFY2(listing > 0, "no own listing whose photos the service has");
    TPropertyCard* card = OpenCard(listing);
    QVERIFY(card);
    // The photo opens the strip of all of them, which brings every file.
    QTRY_VERIFY(card->PhotoLoaded());
    QTest::mouseClick(card->imgPropPhoto, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AllPhotoFilesPresent(listing), 20000);
    const qint64 photosBefore = Scalar(u"SELECT COUNT(*) FROM `W_Fotos`;"_s);
    // The card is opened again so the copy starts from the card itself, not from the strip.
    QVERIFY(OpenCard(listing));
    QTest::mouseClick(card->Actions()->btnPropCopy, Qt::LeftButton);
    QCOMPARE(card->EditMode(), int(EditCopy));
    const int copied = card->rectPropEditPhotos->Store().Count();
    QVERIFY(copied > 0);
    // The copy writes one photo row per copied photo right away, under a local code kept by the
    // photo store.
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Fotos`;"_s), photosBefore + copied);
    const qint64 copy = card->rectPropEditPhotos->Store().PropertyCode();
    QVERIFY(IsLocalCode(copy));
    const QString copiedFile = PhotoFileName(copy, card->rectPropEditPhotos->Store().Photos().first());
    QVERIFY(QFileInfo::exists(copiedFile));
    // Cancelling the copy removes those rows, the copied file and any listing row under the copy's
    // code, and the card returns to the listing.
    QTest::mouseClick(card->Actions()->btnPropCancel, Qt::LeftButton);
    QCOMPARE(card->EditMode(), 0);
    QCOMPARE(card->PropertyCode(), listing);
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Fotos`;"_s), photosBefore);
    QVERIFY(!QFileInfo::exists(copiedFile));
    QCOMPARE(Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` = %1;"_s.arg(copy)), 0);

    // Suspended, with the reason clicked in the dialog's list.
    DialogDriver driver;
    int reason = -1;
    // Clicks the last reason in the dialog's list when there is one, records the dialog's reason
    // code, then confirms. The suspension and the withdrawal below both pass through this handler.
    driver.On("TfrmDlg", [&](QWidget* w) {
        auto* dialog = static_cast<TfrmDlg*>(w);
        QListWidget* reasons = dialog->lstboxReasons;
        if (reasons && reasons->count() > 0) {
            QListWidgetItem* last = reasons->item(reasons->count() - 1);
            QTest::mouseClick(reasons->viewport(), Qt::LeftButton, {}, reasons->visualItemRect(last).center());
        }
        reason = dialog->ReasonCode();
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(card->Actions()->btnPropSuspend, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    // The recorded reason must be above 1 and is what the listing's standby column holds.
    QVERIFY(reason > 1);
    QCOMPARE(Scalar(u"SELECT `Standby_Codigo` FROM `W_Propiedades` WHERE `Prop_Codigo` = %1 AND `Sync_Tipo` = "
                    u"'AM';"_s.arg(listing)),
             reason);

    // Withdrawn: the service's listing stays, marked withdrawn with its reason for the upload.
    QVERIFY(OpenCard(listing));
    QTest::mouseClick(card->Actions()->btnPropDel, Qt::LeftButton);
    QVERIFY2(messages.shown.empty(), messages.shown.empty() ? "" : qPrintable(messages.shown.front().text));
    QVERIFY(reason > 1);
    QCOMPARE(Scalar(u"SELECT `Baja_Codigo` FROM `W_Propiedades` WHERE `Prop_Codigo` = %1 AND `Prop_Estado` = 1 AND "
                    u"`Sync_Tipo` = 'AM';"_s.arg(listing)),
             reason);
}

// QTEST_MAIN supplies main, which creates the application and runs the class's tests. The moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestOwnPropertyEdit)
#include "test_OwnPropertyEdit.moc"

// Every way the card can make way for something else asks about the edit first: "stay"
// keeps each typed value and photo, "discard" puts the photos back and moves on.
void TestOwnPropertyEdit::anEditIsLeftOnlyThroughItsQuestion()
{
    // Edits an own listing without photos whose row has a next row, then tries ten ways of leaving
    // it with the question left at its default answer.
    QVERIFY(Start(u"admin"_s));
    int row = -1;
    TPropertyCard* card = OpenOwnRowWithoutPhotos(row);
    QVERIFY(card);
    const qint64 own = card->PropertyCode();
    // The next row's code is the target of the quick search and of the final Page Down.
    const qint64 next = m_window->Properties()->PropertyList->PageCodes().value(row + 1).toLongLong();
    const qint64 price = Scalar(u"SELECT `Prop_Precio` FROM `W_Propiedades` WHERE `Prop_Codigo` = %1;"_s.arg(own));
    const QString photos = u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(own);
    ScriptedAnswerer answers;
    QTest::mouseClick(card->Actions()->btnPropMod, Qt::LeftButton);
    QCOMPARE(card->EditMode(), int(EditModify));
    TypeInto(card->edtPropPrecio, u"2.500.000"_s);
    TypeInto(card->mmoPropDesc, u"Reciclada a nuevo"_s);
    DropPictures(card, 1);
    // The dropped photo's row is written before any save, so discarding the edit must remove it.
    QCOMPARE(Scalar(photos), 1);

    struct Way {
        const char* name;
        std::function<void()> act;
        bool asks;
    };
    // The ways run in order, and some rely on the focus the way before left. Both Page Up keys
    // reach the field the preceding Page Down clicked.
    const QList<Way> ways = {
        {"Page Down in the description",
         [&] {
             QTest::mouseClick(card->mmoPropDesc->viewport(), Qt::LeftButton);
             ProgramFixture::Key(Qt::Key_PageDown);
         },
         true},
        {"Page Up in the description", [] { ProgramFixture::Key(Qt::Key_PageUp); }, true},
        {"End and Home in the description",
         [] {
             ProgramFixture::Key(Qt::Key_End);
             ProgramFixture::Key(Qt::Key_Home);
         },
         false},
        {"Page Down in a single-line field",
         [&] {
             QTest::mouseClick(card->edtPropNum, Qt::LeftButton);
             ProgramFixture::Key(Qt::Key_PageDown);
         },
         true},
        {"Page Up in a single-line field", [] { ProgramFixture::Key(Qt::Key_PageUp); }, true},
        {"Home and End in a single-line field",
         [] {
             ProgramFixture::Key(Qt::Key_Home);
             ProgramFixture::Key(Qt::Key_End);
         },
         false},
        {"another section's button", [&] { QTest::mouseClick(m_window->btnFLNews, Qt::LeftButton); }, true},
        {"the section's own button", [&] { QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton); }, true},
        {"a quick search",
         [&] {
             QTest::mouseClick(m_window->Properties()->edtPropSearch, Qt::LeftButton);
             ProgramFixture::Type(FormatCode(next));
             ProgramFixture::Key(Qt::Key_Return);
         },
         true},
        {"the close request", [&] { m_window->close(); }, true},
    };
    // asked grows by one for each way marked as asking. Across the ten ways that is 8 questions,
    // while Home and End stay inside their field.
    size_t asked = 0;
    for (const Way& way : ways) {
        way.act();
        asked += way.asks ? 1 : 0;
        QVERIFY2(m_window && m_window->isVisible(), way.name);
        QVERIFY2(answers.asked.size() == asked, way.name);
        // After every way, the card, the section, the typed price and description, the photo label
        // and the one photo row must all be as left.
        QVERIFY2(card->isVisible() && card->EditMode() == EditModify, way.name);
        // The way back to the list is not offered while the edit is open: saving or
        // cancelling it is.
        QVERIFY2(!m_window->Properties()->btnPropCardBack->isVisible(), way.name);
        QVERIFY2(m_window->CurrentSection() == TfrmMain::SecProps && m_window->btnFLProps->isChecked() &&
                     !m_window->btnFLNews->isChecked(),
                 way.name);
        QVERIFY2(card->edtPropPrecio->text() == u"2.500.000"_s, way.name);
        QVERIFY2(card->mmoPropDesc->toPlainText() == u"Reciclada a nuevo"_s, way.name);
        QVERIFY2(card->rectPropEditPhotos->lblPropPhotoPosition->text() == u"Foto 1 de 1"_s, way.name);
        QVERIFY2(Scalar(photos) == 1, way.name);
    }
    // The close request asks its own question, and the first Page Down asked the question about
    // leaving.
    QCOMPARE(answers.asked.back(), OwnListingText::CloseQuestion);
    QCOMPARE(answers.asked.front(), OwnListingText::LeaveQuestion);

    // Thrown away: the photo goes with the edit, the listing is as it was, and the card
    // moves on as the key asked.
    answers.choice = 1;
    QTest::mouseClick(card->mmoPropDesc->viewport(), Qt::LeftButton);
    ProgramFixture::Key(Qt::Key_PageDown);
    QCOMPARE(card->EditMode(), 0);
    QCOMPARE(card->PropertyCode(), next);
    QCOMPARE(Scalar(photos), 0);
    QCOMPARE(Scalar(u"SELECT `Prop_Precio` FROM `W_Propiedades` WHERE `Prop_Codigo` = %1;"_s.arg(own)), price);
    QVERIFY(m_window->Properties()->btnPropCardBack->isVisible());
}

// Closing with an edit open offers to save it; the save happens and nothing else is lost.
void TestOwnPropertyEdit::theCloseRequestSavesTheEditWhenAsked()
{
    QVERIFY(Start(u"admin"_s));
    int row = -1;
    // A QPointer, so the wait below fails cleanly instead of reading a destroyed card if the close
    // took the window down.
    QPointer<TPropertyCard> card = OpenOwnRowWithoutPhotos(row);
    QVERIFY(card);
    const qint64 own = card->PropertyCode();
    QTest::mouseClick(card->Actions()->btnPropMod, Qt::LeftButton);
    TypeInto(card->edtPropPrecio, u"3.100.000"_s);
    ScriptedAnswerer answers;
    // Choice 0 answers the close question by saving. Yes-or-no questions after it are declined,
    // and the sync dialog is rejected, so the window stays open.
    answers.choice = 0;
    // After the save the close goes on as always: the offer to send the changes is declined,
    // and so is the question whether to leave.
    answers.answer = false;
    DialogDriver driver;
    driver.On("TfrmSyncDlg", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    m_window->close();
    QTRY_VERIFY(card && card->EditMode() == 0);
    // Only the close question is recorded, so the save itself asked nothing more.
    QCOMPARE(answers.asked, std::vector<QString>{OwnListingText::CloseQuestion});
    QCOMPARE(Scalar(u"SELECT `Prop_Precio` FROM `W_Propiedades` WHERE `Prop_Codigo` = %1 AND `Sync_Tipo` = 'AM';"_s.arg(
                 own)),
             3100000);
    QVERIFY(m_window && m_window->isVisible());
    QCOMPARE(card->PropertyCode(), own);
}

// A listing saved from a search list: the list shows what was saved, and the pending-changes
// badge tells that a change waits to be sent.
void TestOwnPropertyEdit::aSaveShowsInTheSearchListAndTheBadge()
{
    QVERIFY(Start(u"admin"_s));
    // The pending-changes badge is hidden before any change is saved.
    QVERIFY(m_window->rectBadge->isHidden());
    const qint64 own = Scalar(u"SELECT MIN(p.`Prop_Codigo`) FROM `W_Propiedades` p WHERE p.`Inmo_Codigo` = 7 AND "
                              u"p.`Prop_Estado` = 2 AND NOT EXISTS (SELECT 1 FROM `W_Fotos` f WHERE f.`Prop_Codigo` = "
                              u"p.`Prop_Codigo`);"_s);
    TPropertyCard* card = OpenCard(own);
    QVERIFY(card);
    // OpenCard goes through the quick search, so the section records a search result mode to
    // return to.
    QVERIFY(m_window->Properties()->PreviousResultMode == TRMSrchAmpliado ||
            m_window->Properties()->PreviousResultMode == TRMSrchResumido);
    ScriptedAnswerer answers;
    QTest::mouseClick(card->Actions()->btnPropMod, Qt::LeftButton);
    TypeInto(card->edtPropPrecio, u"4.200.000"_s);
    QTest::mouseClick(card->Actions()->btnPropSave, Qt::LeftButton);
    QVERIFY2(answers.shown.empty(), answers.shown.empty() ? "" : qPrintable(answers.shown.front().text));
    QCOMPARE(card->EditMode(), 0);
    QCOMPARE(card->PropertyCode(), own);
    // After the save the badge shows, with a count of at least one waiting change.
    QTRY_VERIFY(!m_window->rectBadge->isHidden());
    QVERIFY(m_window->lblBadge->text().toInt() >= 1);
    QTest::mouseClick(m_window->Properties()->btnPropCardBack, Qt::LeftButton);
    TPropertyList* list = m_window->Properties()->PropertyList;
    // Going back shows the same one-code search result, now read with the saved price.
    QCOMPARE(list->PageCodes(), QStringList{QString::number(own)});
    QStringList prices;
    // Price labels can carry either object name. Exactly one visible price label must hold the new
    // amount.
    for (QLabel* label : list->lstboxResult->findChildren<QLabel*>())
        if (label->isVisible() && (label->objectName() == u"TextPrecio"_s || label->objectName() == u"TxtPrecio"_s))
            prices << label->text();
    QCOMPARE(prices.size(), 1);
    QVERIFY2(prices.front().contains(u"4.200.000"_s), qPrintable(prices.front()));
}
