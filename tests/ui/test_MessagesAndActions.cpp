// The messages section with the account statement, and the property card's actions, as a
// person meets them: the program assembled as the entry does, a real korvel-service behind
// it, clicks and keys on what has the focus.

#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/uDB.h"
#include "messages/Messages.h"
#include "support/ClientSetup.h"
#include "support/DialogDriver.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "support/ServiceProcess.h"
#include "support/TestRoot.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "sync/SyncRun.h"
#include "ui/listings/CardActions.h"
#include "ui/messages/NewsSection.h"
#include "ui/messages/TfrmReportPayment.h"
#include "ui/properties/CardActionColumn.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/PropertySection.h"
#include "ui/reports/TfrmReportPreview.h"
#include "ui/shell/TfrmMain.h"
#include "ui/sync/SyncSection.h"
#include "ui/widgets/Style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The service's master database, opened beside the running service.
class MasterDb {
public:
    // Opens the master database read-write only, so a missing file is not created, and the
    // five-second busy timeout lets statements wait for the service's own locks instead of failing
    // at once.
    explicit MasterDb(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
    }
    // sqlite3_close_v2 closes the handle, deferring the close if a statement is still unfinalized.
    ~MasterDb() { sqlite3_close_v2(m_db); }
    // Runs one or more statements with no result rows read, true only when all of them succeeded.
    bool Exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Returns the first column of the first row as text; a failed prepare, a query with no rows or
    // a NULL value all give an empty string.
    QString Text(const QString& sql)
    {
        sqlite3_stmt* s = nullptr;
        QString out;
        // A query with no row leaves out empty, and the statement is still finalized below.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
    // Reads a single number such as COUNT(*); an empty answer converts to 0.
    qint64 Count(const QString& sql) { return Text(sql).toLongLong(); }

private:
    sqlite3* m_db = nullptr;
};

// Runs a query on the program's own database through DB(), not on the service's master file, and
// gathers the first column of each row; a failed query gives an empty list.
QList<qint64> Codes(const QString& sql)
{
    QList<qint64> codes;
    std::unique_ptr<TResultSet> rows;
    if (DB()->QueryNoCount(sql, rows) && rows)
        for (rows->First(); !rows->Eof(); rows->Next())
            codes << rows->AsInt64At(0);
    return codes;
}

// Web and mail addresses the program hands to the desktop, of every scheme it might use.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Registers this object for every scheme in kSchemes, so QDesktopServices::openUrl calls Open
    // here instead of handing the address to a desktop program.
    OpenedUrls()
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // Unregisters the same schemes so a later test's openUrl does not reach a destroyed object.
    ~OpenedUrls() override
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Every address received, in order; tests check its size and first entry.
    QList<QUrl> urls;
public Q_SLOTS:
    // Must be a slot: setUrlHandler names the method by string and invokes it through the
    // meta-object system.
    void Open(const QUrl& url) { urls << url; }

private:
    // Covers the web, mail and file schemes, so a file address reaching the desktop would also be
    // recorded.
    inline static const QStringList kSchemes{u"http"_s, u"https"_s, u"mailto"_s, u"file"_s};
};

// Answers Qt's save dialog by typing the path into its name field.
void TypeSavePath(DialogDriver& driver, const QString& path)
{
    // Only Qt's own widget-based dialog has a child named fileNameEdit; without it the handler
    // does nothing and the dialog stays open.
    driver.On("QFileDialog", [path](QWidget* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        if (!name)
            return;
        name->setFocus();
        // Ctrl+A selects the suggested name first, so the typed path replaces it rather than being
        // appended.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, path);
        // Return accepts the dialog with the typed path.
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// Types into the focused widget as a keyboard with Spanish letters does: QTest's own typing
// knows ASCII keys only.
void TypeText(const QString& text)
{
    // The focus is looked up again for each character, because typing can move it, as when a
    // letter typed in the messages list goes on in the search box.
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        // With no focused widget the rest of the text is dropped.
        if (!focus)
            return;
        // ASCII characters go through QTest's normal typing; others are sent as Key_unknown
        // carrying the character as event text, which is what a text field inserts.
        if (c.unicode() < 128)
            QTest::keyClicks(focus, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The text of the most recent message the scripted answerer recorded, or an empty string when none
// was shown.
QString LastShown(const ScriptedAnswerer& answers)
{
    return answers.shown.empty() ? QString() : answers.shown.back().text;
}

} // namespace

// Each slot starts its own program and service through Start, and cleanup tears them down and
// fails the test if the program reported anything fatal.
class TestMessagesAndActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Applies the program's style once for the whole run, before any window is built.
    void initTestCase() { ApplyAppStyle(*qApp); }
    // Gives each test a fresh answerer with an empty record of shown messages.
    void init();
    void cleanup();

    void shareAddressEncodesEveryArgument();
    void statementColoursAndPaymentReport();
    void aDoubleClickReportsThePaymentOnce();
    void messagesSearchOfflineWithoutAccents();
    void statementAndSynchronisationTakeTurns();
    void savedQrDecodesToThePublicAddress();
    void savedPhotosAreTheServicesFiles();
    void denounceNeedsFifteenCharacters();
    void visitRequestReachesTheOutbox();
    void shareOpensOnlyWebLinks();
    void screenshots();

private:
    // The service options and window size default to an ordinary service and a 1366x768 window.
    void Start(ServiceOptions service = {}, QSize size = QSize(1366, 768));
    TNewsSection* News() const { return m_window->NewsSection; }
    // Returns the card only when it shows exactly this code, otherwise nullptr.
    TPropertyCard* OpenCard(qint64 code);
    // An own listing that may be shared: public, current, not suspended.
    qint64 OwnShareable(const QString& more = QString());
    // The lowest-coded public, current listing of another agency, or 0 when none exists.
    qint64 Foreign();
    // Owns the running program and its service; resetting it ends both.
    std::unique_ptr<ProgramFixture> m_program;
    std::unique_ptr<ScriptedAnswerer> m_answers;
    // A QPointer, so it reads as null once the window is destroyed with the program.
    QPointer<TfrmMain> m_window;
    // One temporary folder for the whole run, holding saved QR images and photos.
    QTemporaryDir m_out;
};

void TestMessagesAndActions::init()
{
    // Tests read shown messages through m_answers, so it must exist before Start.
    m_answers = std::make_unique<ScriptedAnswerer>();
}

void TestMessagesAndActions::cleanup()
{
    if (m_program) {
        // The fatal calls are copied before the fixture is destroyed, since reset takes its record
        // with it.
        const auto calls = m_program->Fatal().calls;
        m_program.reset();
        // Reports the first fatal message as the failure text.
        QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
    }
    m_answers.reset();
}

void TestMessagesAndActions::Start(ServiceOptions service, QSize size)
{
    // The service options are moved into the fixture, which runs the service.
    m_program = std::make_unique<ProgramFixture>(std::move(service));
    // Install failing stops the test here with the fixture's error text.
    QVERIFY2(m_program->Install(), qPrintable(m_program->Error()));
    ProgramFixture::Options options;
    // A fixed 1920x1080 screen, so only the window size changes between runs.
    options.screen = QSize(1920, 1080);
    options.windowSize = size;
    // A null window means the program did not come up; Error explains why.
    m_window = m_program->Start(options);
    QVERIFY2(m_window, qPrintable(m_program->Error()));
    // The section's opening asks for the statement; it is in once its update line shows.
    QTRY_VERIFY_WITH_TIMEOUT(!News()->lblBillingNote1->text().startsWith(NewsText::StatementAsking) &&
                                 !News()->lblBillingNote1->text().isEmpty(),
                             20000);
}

// Searches the listing by its code the way a person would and clicks the single result.
TPropertyCard* TestMessagesAndActions::OpenCard(qint64 code)
{
    // A dialog that just closed leaves no window active offscreen.
    m_window->activateWindow();
    // The wait's result is ignored; a window that never activates only shows up as later clicks
    // failing.
    [[maybe_unused]] const bool active =
        QTest::qWaitFor([this] { return QApplication::activeWindow() == m_window.data(); }, 2000);
    // Switches to the properties section unless it or its layout view is already showing.
    if (m_window->CurrentSection() != TfrmMain::SecProps && m_window->CurrentSection() != TfrmMain::SecPropLayout)
        QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton);
    // A card left open from an earlier step hides the search box, so it is closed first.
    if (m_window->Properties()->btnPropCardBack->isVisible())
        QTest::mouseClick(m_window->Properties()->btnPropCardBack, Qt::LeftButton);
    QTest::mouseClick(m_window->Properties()->edtPropSearch, Qt::LeftButton);
    // Ctrl+A selects any earlier search so the new code replaces it.
    ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
    ProgramFixture::Type(FormatCode(code));
    ProgramFixture::Key(Qt::Key_Return);
    TPropertyList* list = m_window->Properties()->PropertyList;
    // The search must narrow the page to exactly this one code; any other result means the listing
    // was not found.
    if (list->PageCodes() != QStringList{QString::number(code)})
        return nullptr;
    // Clicks the centre of the first row, which opens its card.
    QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {},
                      list->lstboxResult->visualItemRect(list->lstboxResult->item(0)).center());
    TPropertyCard* card = m_window->Properties()->PropertyCard;
    // Guards against a click that opened nothing or another listing's card.
    return card->isVisible() && card->PropertyCode() == code ? card : nullptr;
}

qint64 TestMessagesAndActions::OwnShareable(const QString& more)
{
    // The extra condition is inserted before ORDER BY, so it must start with AND; a missing
    // Standby_Codigo counts as not suspended.
    const QList<qint64> codes = Codes(
        u"SELECT p.`Prop_Codigo` FROM `W_Propiedades` p WHERE p.`Inmo_Codigo`=7 AND p.`Prop_Publica`=1 AND "
        u"p.`Prop_Estado`=2 AND IFNULL(p.`Standby_Codigo`, 1)=1 %1 ORDER BY p.`Prop_Codigo` LIMIT 1;"_s.arg(more));
    // 0 tells the caller that no listing qualifies; tests check it is positive.
    return codes.isEmpty() ? 0 : codes.front();
}

qint64 TestMessagesAndActions::Foreign()
{
    // Unlike OwnShareable, suspension is not checked here.
    const QList<qint64> codes =
        Codes(u"SELECT `Prop_Codigo` FROM `W_Propiedades` WHERE `Inmo_Codigo`<>7 AND `Prop_Publica`=1 AND "
              u"`Prop_Estado`=2 ORDER BY `Prop_Codigo` LIMIT 1;"_s);
    return codes.isEmpty() ? 0 : codes.front();
}

// ShareAddress needs no running program, so this test starts none.
void TestMessagesAndActions::shareAddressEncodesEveryArgument()
{
    // The service hands the link out percent-encoded; the page gets it once encoded, and a
    // summary's "&", "#" and "=" stay inside its own argument.
    const QString link = QString::fromLatin1(QUrl::toPercentEncoding(u"http://127.0.0.1:8470/p/700012?c=6"_s));
    // The summary holds "&", "#" and "=", each of which would split or end a query if left
    // unencoded.
    const QString summary = u"Casa & jardín #2 = oportunidad"_s;
    // One row per channel: the expected host, the query item holding the link and the one holding
    // the text, or null when the channel takes no text.
    struct Case {
        int channel;
        const char* host;
        const char* linkItem;
        const char* textItem;
    } cases[] = {{ShareFacebook, "www.facebook.com", "u", "t"},
                 {ShareTwitter, "twitter.com", "url", "text"},
                 {ShareGoogle, "plus.google.com", "url", nullptr}};
    // The query must hold exactly the link item and, where given, the text item, so a stray "&" in
    // the summary would show up as an extra item.
    for (const Case& c : cases) {
        QString error;
        // ShareAddress reports problems through error, which must stay empty for a good link.
        const QUrl address(ShareAddress(c.channel, link, summary, error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(address.scheme(), u"https"_s);
        QCOMPARE(address.host(), QString::fromLatin1(c.host));
        const QUrlQuery query(address);
        QCOMPARE(query.queryItemValue(QString::fromLatin1(c.linkItem), QUrl::FullyDecoded),
                 u"http://127.0.0.1:8470/p/700012?c=6"_s);
        QCOMPARE(query.queryItems().size(), c.textItem ? 2 : 1);
        if (c.textItem)
            QCOMPARE(query.queryItemValue(QString::fromLatin1(c.textItem), QUrl::FullyDecoded), summary);
    }
    // Twitter's text is cut at a word before 95 characters.
    const QString longSummary = QString(u"palabra "_s).repeated(20).trimmed();
    QString error;
    // The error string is reused from above and only read in the loop below.
    const QUrlQuery tweet{QUrl(ShareAddress(ShareTwitter, link, longSummary, error))};
    const QString text = tweet.queryItemValue(u"text"_s, QUrl::FullyDecoded);
    // The cut ends on a whole word followed by one ellipsis character.
    QVERIFY(text.endsWith(u"palabra\u2026"_s));
    // At most 95 characters of text plus the single ellipsis makes 96.
    QVERIFY(text.size() <= 96);
    // Links that are no web address never become a page to open.
    for (const QString& bad : {u"file:///etc/passwd"_s, u"javascript:alert(1)"_s, u"ftp://host/x"_s, u""_s,
                               QString::fromLatin1(QUrl::toPercentEncoding(u"file:///home"_s))}) {
        // The empty link and an encoded file address are refused like the plain bad schemes, each
        // with the same message.
        QVERIFY(ShareAddress(ShareFacebook, bad, summary, error).isEmpty());
        QCOMPARE(error, CardActionText::BadLink);
    }
}

void TestMessagesAndActions::statementColoursAndPaymentReport()
{
    // Start already waits for the statement, so the balance label is filled.
    Start();
    TNewsSection* news = News();
    // A zero balance is drawn in the service's blue.
    QCOMPARE(news->lblBillingBalance->text(), u"Saldo pendiente $0"_s);
    QVERIFY2(news->lblBillingBalance->styleSheet().contains(Colors::ServiceBlue.name()),
             qPrintable(news->lblBillingBalance->styleSheet()));
    QVERIFY(news->lineBilling->isVisible());
    QVERIFY(news->lblBillingUpdate->text().startsWith(u"Estado de cuenta actualizado al \r\n"_s));
    QCOMPARE(news->lblBillingNote4->text(),
             u"Los pagos se verán reflejado dentro de las\r\n72 hs. posteriores a haberse informado."_s);

    // The statement is asked for again on every opening of the section.
    MasterDb master(m_program->Service().DataFolder() + u"/master.db"_s);
    // With 1500 owed, the label below must show it with a period between thousands and turn red.
    QVERIFY(master.Exec(u"UPDATE `S_Cuentas` SET `Pago_Saldo`=1500 WHERE `Inmo_Codigo`=7;"_s));
    QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton);
    // Leaving the section and coming back is what asks for the statement again.
    QTest::mouseClick(m_window->btnFLNews, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(news->lblBillingBalance->text(), u"Saldo pendiente $1.500"_s, 10000);
    QVERIFY(news->lblBillingBalance->styleSheet().contains(Colors::ErrorRed.name()));

    // The payment report: an empty amount is refused before anything is sent.
    const qint64 before = master.Count(u"SELECT COUNT(*) FROM `S_Pagos` WHERE `Inmo_Codigo`=7;"_s);
    DialogDriver driver;
    QString refusal, transferCaption, depositCaption;
    bool hintsHiddenForTransfer = false;
    // Everything inside runs while the modal dialog is open; the values are checked after it
    // closes.
    driver.On("TfrmReportPayment", [&](QWidget* widget) {
        auto* dialog = static_cast<TfrmReportPayment*>(widget);
        // The caption first read is the one for the default payment type.
        depositCaption = dialog->lblAddr->text();
        dialog->cboType->setFocus();
        // Down moves the type combo to the next type, which changes the caption and hides both
        // address hints.
        QTest::keyClick(dialog->cboType, Qt::Key_Down);
        transferCaption = dialog->lblAddr->text();
        hintsHiddenForTransfer = !dialog->lblAddrHint1->isVisible() && !dialog->lblAddrHint2->isVisible();
        // Up goes back to the first type, so the stored report is of that type.
        QTest::keyClick(dialog->cboType, Qt::Key_Up);
        QTest::mouseClick(dialog->edtAddr, Qt::LeftButton);
        // TypeText is used because the address holds a non-ASCII letter.
        TypeText(u"Av. Santa Fe 1234, Martínez"_s);
        // The amount is still empty here, so this first send must be refused with the message read
        // next.
        QTest::mouseClick(dialog->btnSendReport, Qt::LeftButton);
        refusal = dialog->lblMsg->text();
        QTest::mouseClick(dialog->edtAmount, Qt::LeftButton);
        // A comma decimal is typed; the stored amount is 1500.0.
        ProgramFixture::Type(u"1500,00"_s);
        // The second send goes out and the dialog closes.
        QTest::mouseClick(dialog->btnSendReport, Qt::LeftButton);
    });
    QTest::mouseClick(news->btnReportPayment, Qt::LeftButton);
    // No modal widget left means the dialog closed after sending.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(refusal, u"Complete todos los datos del pago antes de informarlo."_s);
    QCOMPARE(depositCaption, u"Dirección de la sucursal"_s);
    QCOMPARE(transferCaption, u"Banco y sucursal de origen"_s);
    QVERIFY(hintsHiddenForTransfer);
    QCOMPARE(LastShown(*m_answers), PaymentText::Thanks);
    QCOMPARE(master.Count(u"SELECT COUNT(*) FROM `S_Pagos` WHERE `Inmo_Codigo`=7;"_s), before + 1);
    // Joins branch, type and amount of the newest row with "|" so one comparison checks all three.
    QCOMPARE(master.Text(u"SELECT `Pago_Sucursal` || '|' || `Pago_Tipo` || '|' || `Pago_Importe` FROM `S_Pagos` "
                         u"WHERE `Inmo_Codigo`=7 ORDER BY rowid DESC LIMIT 1;"_s),
             u"Av. Santa Fe 1234, Martínez|Depósito|1500.0"_s);
}

// A second click on "Informar pago" while the first one's report is still going out is
// dropped: the service records one payment.
void TestMessagesAndActions::aDoubleClickReportsThePaymentOnce()
{
    // The second click must be dropped while the first report is still being sent.
    Start();
    MasterDb master(m_program->Service().DataFolder() + u"/master.db"_s);
    const QString payments = u"SELECT COUNT(*) FROM `S_Pagos` WHERE `Inmo_Codigo`=7;"_s;
    const qint64 before = master.Count(payments);
    DialogDriver driver;
    bool second = false;
    driver.On("TfrmReportPayment", [&](QWidget* widget) {
        auto* dialog = static_cast<TfrmReportPayment*>(widget);
        QTest::mouseClick(dialog->edtAddr, Qt::LeftButton);
        TypeText(u"Av. Santa Fe 1234, Martínez"_s);
        QTest::mouseClick(dialog->edtAmount, Qt::LeftButton);
        ProgramFixture::Type(u"1500,00"_s);
        // The timer is parented to the dialog, so it never fires if the dialog is gone first; it
        // clicks Send again 100 ms after the first click.
        QTimer::singleShot(100, dialog, [dialog, &second] {
            second = true;
            QTest::mouseClick(dialog->btnSendReport, Qt::LeftButton);
        });
        // This first click starts the report; the nested event loop that runs while it is sent is
        // where the timer above fires.
        QTest::mouseClick(dialog->btnSendReport, Qt::LeftButton);
    });
    QTest::mouseClick(News()->btnReportPayment, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Proves the second click really happened, so the single payment row is not due to the timer
    // never firing.
    QVERIFY(second);
    QCOMPARE(LastShown(*m_answers), PaymentText::Thanks);
    // Exactly one more row: the dropped click stored nothing.
    QCOMPARE(master.Count(payments), before + 1);
}

// Runs the messages list and search against the program's local copy after the service is stopped.
void TestMessagesAndActions::messagesSearchOfflineWithoutAccents()
{
    Start();
    TNewsSection* news = News();
    // Messages are listed and the print button is enabled once Start returns.
    QVERIFY(news->lstboxNewsList->count() > 0);
    QVERIFY(news->btnNewsSLReport->isEnabled());
    QCOMPARE(news->lblNewsHeaderFrom->text(), MessageSender);

    // The shown message prints through the preview, with its subject on the page.
    {
        // Scoped, so this driver's handler ends with the block and does not catch later dialogs.
        DialogDriver previews;
        QString page;
        previews.On("TfrmReportPreview", [&](QWidget* w) {
            auto* preview = static_cast<TfrmReportPreview*>(w);
            page = preview->lblPage->text();
            // Rejecting closes the preview once its page caption is read.
            preview->reject();
        });
        QTest::mouseClick(news->btnNewsSLReport, Qt::LeftButton);
        QVERIFY2(page.startsWith(u"Página 1 de "_s), qPrintable(page));
        // Back at the window, as a person is once the preview closes.
        m_window->activateWindow();
        // Later key presses go to the focused widget, which needs the main window active.
        QTRY_VERIFY(QApplication::activeWindow() == m_window);
    }

    // Writing to the service opens a new mail to its own record's address.
    OpenedUrls opened;
    QTest::mouseClick(news->btnNewsSLContact, Qt::LeftButton);
    // Exactly one address must be opened, and it must be the mailto address read next.
    QCOMPARE(opened.urls.size(), 1);
    QCOMPARE(opened.urls.front().toString(), u"mailto:soporte@korvel.com.ar"_s);

    // Without the service the messages still list and search, and the panel says why the
    // statement is missing.
    m_program->Service().Stop();
    QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton);
    // Coming back to the section asks for the statement, which now fails; the wait allows up to 30
    // s for the failure.
    QTest::mouseClick(m_window->btnFLNews, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(news->lblBillingNote1->text(),
                              u"El estado de cuenta no está disponible en este momento."_s, 30000);
    // The last-payment date shows "-" when there is no statement.
    QCOMPARE(news->lblBillingLastDate->text(), u"-"_s);
    QVERIFY(!news->lineBilling->isVisible());
    const int all = news->lstboxNewsList->count();
    // More than one message is needed for a search to narrow the list.
    QVERIFY(all > 1);

    QTest::mouseClick(news->edtNewsSearch, Qt::LeftButton);
    // Typed without accents; matches must still include accented text.
    ProgramFixture::Type(u"actualizacion"_s);
    const int plain = news->lstboxNewsList->count();
    // The match count must be at least one and less than the whole list.
    QVERIFY2(plain >= 1 && plain < all,
             qPrintable(u"%1 of %2, search \"%3\""_s.arg(plain).arg(all).arg(news->edtNewsSearch->text())));
    // The shown message, with accents removed and lower-cased, must contain the search word.
    QVERIFY(RemoveAccents(news->lblNewsHeaderSubject->text() + news->mmoNewsMessageCuerpo->toPlainText())
                .toLower()
                .contains(u"actualizacion"_s));
    // Escape empties the search and restores the full list.
    ProgramFixture::Key(Qt::Key_Escape);
    QCOMPARE(news->edtNewsSearch->text(), QString());
    QCOMPARE(news->lstboxNewsList->count(), all);
    // Upper case with an accent finds the same messages as the plain lower-case search.
    TypeText(u"ACTUALIZACIÓN"_s);
    QCOMPARE(news->lstboxNewsList->count(), plain);
    // Characters outside the free-text set are not taken.
    ProgramFixture::Type(u"<>"_s);
    // The angle brackets were refused, so the text is unchanged.
    QCOMPARE(news->edtNewsSearch->text(), u"ACTUALIZACIÓN"_s);

    // From the list, a typed letter goes on in the search box; Escape clears it.
    ProgramFixture::Key(Qt::Key_Escape);
    // Focus goes to the list so the next keys start there.
    news->lstboxNewsList->setFocus();
    ProgramFixture::Key(Qt::Key_Down);
    // Down moves from the first message to the second.
    QCOMPARE(news->lstboxNewsList->currentRow(), 1);
    ProgramFixture::Type(u"zzzqq"_s);
    // Letters typed in the list move to the search box together with the focus.
    QCOMPARE(news->edtNewsSearch->text(), u"zzzqq"_s);
    QCOMPARE(QApplication::focusWidget(), news->edtNewsSearch);
    // Nothing found: the view is empty and there is nothing to print.
    QCOMPARE(news->lstboxNewsList->count(), 0);
    QVERIFY(!news->btnNewsSLReport->isEnabled());
    QCOMPARE(news->mmoNewsMessageCuerpo->toPlainText(), QString());
}

void TestMessagesAndActions::statementAndSynchronisationTakeTurns()
{
    // Output lines of the form " status agency=7 ok" count finished synchronisation runs.
    Start();
    const auto runs = [this] { return m_program->Service().Output().count(u" status agency=7 ok"_s); };
    const qsizetype before = runs();
    // The statement's answer is slow; the person asks for a synchronisation meanwhile.
    QVERIFY(m_program->Service().InjectFault(u"statement"_s, u"delay"_s, 1500, 1));
    QTest::mouseClick(m_window->btnFLProps, Qt::LeftButton);
    bool busy = false;
    // Fires at 400 ms, while the delayed statement is still out, records whether a transfer is
    // running and then clicks update.
    QTimer::singleShot(400, m_window, [this, &busy] {
        busy = TransferInProgress();
        QTest::mouseClick(m_window->btnFLUpdate, Qt::LeftButton);
    });
    // Opening messages sends the delayed statement request.
    QTest::mouseClick(m_window->btnFLNews, Qt::LeftButton);
    // The run took its turn once the statement was in, and ended well.
    QTRY_VERIFY_WITH_TIMEOUT(runs() == before + 1 && !SyncInProgress, 60000);
    // The update click came while the statement was still pending.
    QVERIFY(busy);
    QVERIFY2(m_window->layoutSync->lblSyncMessage->text().startsWith(SyncRunText::Finished),
             qPrintable(m_window->layoutSync->lblSyncMessage->text()));
    const QString output = m_program->Service().Output();
    // The last statement request appears in the service output before the last finished run.
    QVERIFY(output.lastIndexOf(u" statement agency=7"_s) < output.lastIndexOf(u" status agency=7 ok"_s));
}

void TestMessagesAndActions::savedQrDecodesToThePublicAddress()
{
    Start();
    // Its own listing must offer QR and hide denounce and visit.
    const qint64 code = OwnShareable();
    QVERIFY(code > 0);
    TPropertyCard* card = OpenCard(code);
    QVERIFY(card);
    QVERIFY(card->Actions()->btnPropQR->isVisible() && card->Actions()->btnPropQR->isEnabled());
    QVERIFY(!card->Actions()->btnPropReportThis->isVisible() && !card->Actions()->btnPropVisit->isVisible());
    DialogDriver driver;
    QString offered;
    // The first dialog is only read and cancelled, so no file is written yet.
    driver.On("QFileDialog", [&](QWidget* dialog) {
        offered = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->text();
        static_cast<QDialog*>(dialog)->reject();
    });
    QTest::mouseClick(card->Actions()->btnPropQR, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The suggested file name carries the formatted code.
    QCOMPARE(offered, u"Código QR "_s + FormatCode(code) + u".png"_s);

    const QString file = m_out.filePath(u"qr-%1.png"_s.arg(code));
    // Replaces the handler so the next dialog saves into the temporary folder.
    TypeSavePath(driver, file);
    QTest::mouseClick(card->Actions()->btnPropQR, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The confirmation names the saved file.
    QCOMPARE(LastShown(*m_answers), CardActionText::QrSaved.arg(file));
    QProcess zbar;
    // Needs zbarimg runnable; --raw prints only the decoded text.
    zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, file});
    QVERIFY(zbar.waitForFinished(20000));
    const QString decoded = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    // The image must decode to the service's public address for this listing.
    QCOMPARE(decoded, m_program->Service().Url(u"/p/%1"_s.arg(code)));
    // The decoded address must also be a page the service serves.
    QCOMPARE(m_program->Service().Get(QUrl(decoded).path()).status, 200);
}

void TestMessagesAndActions::savedPhotosAreTheServicesFiles()
{
    ServiceOptions service;
    // Copies the property list into photoFiles, so the service has photo files for every listing.
    service.photoFiles = service.properties; // every listing's pictures are on the service
    Start(service);
    // An own listing with three photos whose pictures the service has, none of them here yet.
    const QString folder = m_program->Service().DataFolder();
    qint64 code = 0;
    QList<qint64> photos;
    // Own, current listings with exactly three photo rows.
    for (qint64 candidate : Codes(u"SELECT p.`Prop_Codigo` FROM `W_Propiedades` p WHERE p.`Inmo_Codigo`=7 AND "
                                  u"p.`Prop_Estado`=2 AND (SELECT COUNT(*) FROM `W_Fotos` f WHERE "
                                  u"f.`Prop_Codigo`=p.`Prop_Codigo`)=3;"_s)) {
        // Photo order follows Foto_Orden then Foto_Codigo, the same order the saved names are
        // compared in below.
        const QList<qint64> list = Codes(u"SELECT `Foto_Codigo` FROM `W_Fotos` WHERE `Prop_Codigo`=%1 ORDER BY "
                                         u"`Foto_Orden`, `Foto_Codigo`;"_s.arg(candidate));
        bool all = true;
        // Each photo's file must already be in the service's folder under w_<listing>_<photo>.jpg.
        for (qint64 photo : list)
            all = all && QFile::exists(folder + u"/photos/0007/w_%1_%2.jpg"_s.arg(candidate).arg(photo));
        if (all) {
            code = candidate;
            photos = list;
            break;
        }
    }
    // Stops here if no listing qualifies, rather than testing a card with missing files.
    QVERIFY2(code > 0, "no own listing with three photo files on the service");
    TPropertyCard* card = OpenCard(code);
    QVERIFY(card);
    QVERIFY(card->Actions()->btnPropSavePhotos->isEnabled());
    QDir(m_out.path()).mkpath(u"fotos"_s);
    DialogDriver driver;
    // Only the folder of the typed path is used; the file name itself is ignored.
    TypeSavePath(driver, m_out.filePath(u"fotos/cualquier nombre.jpg"_s));
    QTest::mouseClick(card->Actions()->btnPropSavePhotos, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The confirmation names the folder, not a file.
    QCOMPARE(LastShown(*m_answers), CardActionText::PhotosSaved.arg(m_out.filePath(u"fotos"_s)));
    QStringList names = QDir(m_out.filePath(u"fotos"_s)).entryList(QDir::Files, QDir::Name);
    // Exactly three files, named by listing code and position 1 to 3.
    QCOMPARE(names, (QStringList{SavedPhotoName(code, 1), SavedPhotoName(code, 2), SavedPhotoName(code, 3)}));
    for (int i = 0; i < 3; ++i) {
        // Sorted by name, the i-th saved file matches the i-th photo in order.
        QFile saved(m_out.filePath(u"fotos/"_s + names[i]));
        QFile original(folder + u"/photos/0007/w_%1_%2.jpg"_s.arg(code).arg(photos[i]));
        QVERIFY(saved.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        // Byte-for-byte equal to the service's file.
        QVERIFY2(saved.readAll() == original.readAll(), qPrintable(names[i]));
    }

    // A photo that cannot be written (a folder stands where its file goes) is told, not
    // only logged.
    QDir(m_out.path()).mkpath(u"cerrada/"_s + SavedPhotoName(code, 2));
    // A folder stands where the second photo would be written, so that one save must fail.
    TypeSavePath(driver, m_out.filePath(u"cerrada/fotos.jpg"_s));
    // Cleared so the check below sees only messages from this save.
    m_answers->shown.clear();
    QTest::mouseClick(card->Actions()->btnPropSavePhotos, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!m_answers->shown.empty());
    // The failure is shown as an error, naming the folder.
    QCOMPARE(m_answers->shown.back().kind, TMessageKind::Error);
    QCOMPARE(m_answers->shown.back().text, CardActionText::PhotosNotAllSaved.arg(m_out.filePath(u"cerrada"_s)));
}

void TestMessagesAndActions::denounceNeedsFifteenCharacters()
{
    Start();
    // Another agency's listing offers denounce and visit and hides share, QR, photos and copy.
    const qint64 code = Foreign();
    QVERIFY(code > 0);
    TPropertyCard* card = OpenCard(code);
    QVERIFY(card);
    QVERIFY(card->Actions()->btnPropReportThis->isVisible() && card->Actions()->btnPropVisit->isVisible());
    QVERIFY(!card->Actions()->btnPropShare->isVisible() && !card->Actions()->btnPropQR->isVisible() &&
            !card->Actions()->btnPropSavePhotos->isVisible() && !card->Actions()->btnPropCopy->isVisible());
    MasterDb master(m_program->Service().DataFolder() + u"/master.db"_s);
    // Counts reports for this listing in the service's master file.
    const QString count = u"SELECT COUNT(*) FROM `S_Denuncias` WHERE `Prop_Codigo`=%1;"_s.arg(code);
    DialogDriver driver;
    QString subject, shortRefusal, afterShort;
    driver.On("TfrmReportProp", [&](QWidget* widget) {
        auto* dialog = static_cast<TfrmReportProp*>(widget);
        subject = dialog->edtSubject->text();
        QTest::mouseClick(dialog->edtCAPTCHA, Qt::LeftButton);
        // Typed in lower case, the code still matches the drawn capitals.
        ProgramFixture::Type(DrawnCaptchaCode(dialog->CaptchaDigestKept()).toLower());
        // Return moves on from the code field; the reason then reaches the body, as the stored
        // text shows.
        ProgramFixture::Key(Qt::Key_Return);
        ProgramFixture::Type(u"  Precio inflado  "_s); // 14 characters once trimmed
        // A reason of 14 characters after trimming is refused.
        QTest::mouseClick(dialog->btnSendReport, Qt::LeftButton);
        shortRefusal = dialog->lblMsg->text();
        // Read while the dialog is still open: nothing was stored after the refusal.
        afterShort = master.Text(count);
        QTest::mouseClick(dialog->mmoBody, Qt::LeftButton);
        // Moves to the end so the "!" is appended after the trailing spaces.
        dialog->mmoBody->moveCursor(QTextCursor::End);
        // 15 characters after trimming, enough to send.
        ProgramFixture::Type(u"!"_s);
        QTest::mouseClick(dialog->btnSendReport, Qt::LeftButton);
    });
    QTest::mouseClick(card->Actions()->btnPropReportThis, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(subject, CardActionText::DenounceSubject + FormatCode(code));
    QCOMPARE(shortRefusal, CardActionText::ReasonTooShort);
    QCOMPARE(afterShort, u"0"_s);
    QCOMPARE(LastShown(*m_answers), CardActionText::Denounced);
    // Stored trimmed, with the "!" right after the words.
    QCOMPARE(master.Text(u"SELECT `Den_Motivo` FROM `S_Denuncias` WHERE `Prop_Codigo`=%1;"_s.arg(code)),
             u"Precio inflado!"_s);
}

void TestMessagesAndActions::visitRequestReachesTheOutbox()
{
    Start();
    const qint64 code = Foreign();
    QVERIFY(code > 0);
    TPropertyCard* card = OpenCard(code);
    QVERIFY(card);
    // The name of agency 7's first client, looked up on the local database.
    const QString client = ReadValue(u"W_Clientes"_s, u"Cli_Nombre"_s, u"Inmo_Codigo"_s, u"7"_s).trimmed();
    // Longer than 6 characters, so the completer has text to match on.
    QVERIFY(client.size() > 6);
    DialogDriver driver;
    QString pastRefusal, addressee, offeredClient, typedClient;
    driver.On("TfrmVisitProp", [&](QWidget* widget) {
        auto* dialog = static_cast<TfrmVisitProp*>(widget);
        // The addressee shown in the dialog is the listing's agency.
        addressee = dialog->edtTo->text();
        QTest::mouseClick(dialog->edtCAPTCHA, Qt::LeftButton);
        ProgramFixture::Type(DrawnCaptchaCode(dialog->CaptchaDigestKept()));
        QTest::mouseClick(dialog->cboClient->lineEdit(), Qt::LeftButton);
        // TypeText, because client names can hold accented letters.
        TypeText(client);
        // The list drops down with the agency's clients that hold what was typed.
        QCompleter* names = dialog->cboClient->completer();
        // The popup's first row is the offered client; empty when it never opened.
        offeredClient =
            names->popup()->isVisible() ? names->popup()->model()->index(0, 0).data().toString() : QString();
        typedClient = dialog->cboClient->currentText();
        // As a click elsewhere would: QTest's keys and clicks go past an open popup.
        names->popup()->hide();
        // The moment shown when the dialog opened has passed by now.
        QTest::mouseClick(dialog->btnSendReport, Qt::LeftButton);
        pastRefusal = dialog->lblMsg->text();
        // A year later, with the arrow key on the date's year.
        dialog->edtDate->setCurrentSection(QDateTimeEdit::YearSection);
        // Up on the year section moves the date one year ahead.
        QTest::keyClick(dialog->edtDate, Qt::Key_Up);
        QTest::mouseClick(dialog->btnSendReport, Qt::LeftButton);
    });
    // Counts outbox files before the request, so exactly one new mail can be checked.
    const int mails = QDir(m_program->Service().DataFolder() + u"/outbox"_s).entryList(QDir::Files).size();
    QTest::mouseClick(card->Actions()->btnPropVisit, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The agency code is the listing code divided by 100000, e.g. 700012 / 100000 = 7.
    QCOMPARE(
        addressee,
        ReadValue(u"W_Inmobiliarias"_s, u"Inmo_Nombre"_s, u"Inmo_Codigo"_s, QString::number(code / 100000)).trimmed());
    QCOMPARE(typedClient, client);
    QCOMPARE(offeredClient, client);
    QCOMPARE(pastRefusal, CardActionText::VisitPast);
    QCOMPARE(LastShown(*m_answers), CardActionText::VisitSent);
    const QStringList outbox = QDir(m_program->Service().DataFolder() + u"/outbox"_s).entryList(QDir::Files);
    // Exactly one new mail.
    QCOMPARE(outbox.size(), mails + 1);
    bool found = false;
    for (const QString& name : outbox) {
        QFile mail(m_program->Service().DataFolder() + u"/outbox/"_s + name);
        QVERIFY(mail.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(mail.readAll());
        // Some mail must carry the visit subject with this code and the client's name.
        found =
            found || (text.contains(u"Pedido de visita - propiedad "_s + FormatCode(code)) && text.contains(client));
    }
    QVERIFY(found);
}

void TestMessagesAndActions::shareOpensOnlyWebLinks()
{
    // A service whose links are not web addresses: nothing of them reaches the desktop.
    ServiceOptions service;
    // The service hands out links under a file address.
    service.arguments = {u"--public-url"_s, u"file:///etc"_s};
    Start(service);
    const qint64 code = OwnShareable();
    QVERIFY(code > 0);
    TPropertyCard* card = OpenCard(code);
    QVERIFY(card);
    QVERIFY(card->Actions()->btnPropShare->isEnabled());
    OpenedUrls opened;
    DialogDriver driver;
    QString shown;
    driver.On("TfrmShare", [&](QWidget* widget) {
        // Twitter is chosen and Ok pressed; the refusal shown is read before Cancel closes the
        // dialog.
        auto* dialog = static_cast<TfrmShare*>(widget);
        QTest::mouseClick(dialog->imgTwitter, Qt::LeftButton);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        shown = dialog->lblMsg->text();
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(card->Actions()->btnPropShare, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(shown, CardActionText::BadLink);
    // Nothing reached the desktop handlers.
    QVERIFY(opened.urls.isEmpty());

    // Only a public, current listing that is not suspended may be shared.
    for (const QString& change : {u"`Standby_Codigo` = 2"_s, u"`Prop_Publica` = 0"_s}) {
        // Changes the program's local copy, which the card reads when reopened.
        QVERIFY(DB()->ExecNoCount(u"UPDATE `W_Propiedades` SET %1 WHERE `Prop_Codigo` = %2;"_s.arg(change).arg(code)));
        card = OpenCard(code);
        QVERIFY(card);
        QVERIFY2(!card->Actions()->btnPropShare->isEnabled() && !card->Actions()->btnPropQR->isEnabled(),
                 qPrintable(change));
        // Restores the listing so the next change is tested alone.
        QVERIFY(DB()->ExecNoCount(
            u"UPDATE `W_Propiedades` SET `Standby_Codigo` = 1, `Prop_Publica` = 1 WHERE `Prop_Codigo` = %1;"_s.arg(
                code)));
    }

    // Nothing at all happens for a listing the service has not accepted yet.
    const QString before = m_program->Service().Output();
    // Each action is called with a null parent and the same listing code.
    for (const auto& action : std::vector<std::function<void()>>{
             [] { ShareProperty(nullptr, 2147473647, u"x"_s); }, [] { SavePropertyQR(nullptr, 2147473647); },
             [] { SavePropertyPhotos(nullptr, 2147473647); }, [] { DenounceProperty(nullptr, 2147473647); },
             [] { RequestPropertyVisit(nullptr, 2147473647, u"x"_s); }})
        action();
    // No dialog may be left open.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_program->Service().Output(), before);
}

void TestMessagesAndActions::screenshots()
{
    // For people to look at: each size the program meets.
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        // Appended to every shot's name, such as "-1366x768".
        const QString suffix = u"-%1x%2"_s.arg(size.width()).arg(size.height());
        // Each size starts a new program; the reset at the end of the loop ends the previous one.
        Start({}, size);
        QTRY_VERIFY(News()->lstboxNewsList->count() > 0);
        // A short wait before the shots.
        QTest::qWait(100);
        SaveShot(m_window, u"news"_s + suffix);
        SaveShot(News()->rectNewsBilling, u"statement"_s + suffix);
        DialogDriver driver;
        // Installs a handler that waits 50 ms, saves the dialog's picture and rejects it.
        const auto shoot = [&](const char* dialog, const QString& name) {
            driver.On(dialog, [name, suffix](QWidget* widget) {
                QTest::qWait(50);
                SaveShot(widget, name + suffix);
                static_cast<QDialog*>(widget)->reject();
            });
        };
        shoot("TfrmReportPayment", u"payment"_s);
        QTest::mouseClick(News()->btnReportPayment, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // The shot of an own listing's card, then its share dialog.
        TPropertyCard* card = OpenCard(OwnShareable());
        QVERIFY(card);
        SaveShot(m_window, u"card-own"_s + suffix);
        shoot("TfrmShare", u"share"_s);
        QTest::mouseClick(card->Actions()->btnPropShare, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Another agency's card, then its denounce and visit dialogs.
        card = OpenCard(Foreign());
        QVERIFY(card);
        SaveShot(m_window, u"card-foreign"_s + suffix);
        shoot("TfrmReportProp", u"denounce"_s);
        QTest::mouseClick(card->Actions()->btnPropReportThis, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        shoot("TfrmVisitProp", u"visit"_s);
        QTest::mouseClick(card->Actions()->btnPropVisit, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Ends this size's program and service before the next Start.
        m_program.reset();
    }
}

QTEST_MAIN(TestMessagesAndActions)
#include "test_MessagesAndActions.moc"
