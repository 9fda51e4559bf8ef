/*
 * Drives the first-run install dialog, the login dialog, the terms dialog and the credentials
 * dialog against a separately started sync service process. It checks what each dialog shows, what
 * it stores and which requests reach the service. init starts a fresh test root, a fatal-call
 * recorder and a service before every test; cleanup tears them down in reverse and fails the test
 * if any fatal call was recorded. Modal dialogs are answered from inside their own event loops by
 * polling timers. Request counts are read from the service's printed output, so tests compare them
 * before and after an action.
 */
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "records/UserData.h"
#include "support/ClientSetup.h"
#include "support/Screenshot.h"
#include "support/ServiceProcess.h"
#include "support/TestRoot.h"
#include "sync/Captcha.h"
#include "sync/Import.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "sync/Terms.h"
#include "sync/WireProtocol.h"
#include "ui/sync/TermsWindows.h"
#include "ui/sync/TfrmFirstRun.h"
#include "ui/sync/TfrmLogin.h"
#include "ui/sync/TfrmToS.h"
#include "ui/sync/TfrmUserCredentials.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Colour that IsRed looks for in a label's style sheet; it is matched without regard to case.
const QString kRed = u"#EA1515"_s;

// Acts on the terms dialog once it is up, from inside the modal loop that shows it.
class TermsAnswer : public QObject {
public:
    // accept: tick the box and press "Aceptar"; otherwise press "Rechazar".
    explicit TermsAnswer(bool accept, const QString& shot = QString()) : m_accept(accept), m_shot(shot)
    {
        // Polls every 20 ms. The click that opens the terms dialog blocks in its modal loop, and
        // this timer is the only thing that gets to run inside that loop.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        // Started in the constructor, so the answerer must exist before the click that opens the
        // dialog. Destroying it stops the polling, which is why the tests limit each answerer to a
        // scope.
        m_timer.start();
    }
    // Number of distinct terms dialogs answered. One answerer can serve several attempts, because
    // the "answered" mark is kept on each dialog instance and not on the answerer.
    int shown = 0;
    // Plain text of the most recently answered dialog; it is overwritten on each answer.
    QString text;
    std::function<void()> afterAccept;

private:
    void Poll()
    {
        // Only a visible TfrmToS that is the active modal widget qualifies. Any other modal
        // dialog, or none, is left alone.
        auto* dialog = qobject_cast<TfrmToS*>(QApplication::activeModalWidget());
        // The timer keeps firing while the click is being handled and the dialog closes, so
        // without this mark the same dialog would be counted and clicked twice.
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        ++shown;
        // Taken before the button is pressed, while the dialog still holds the text that was
        // shown.
        text = dialog->mmoTOS->toPlainText();
        if (!m_shot.isEmpty())
            SaveShot(dialog, m_shot);
        if (m_accept) {
            // The agree box is ticked first, since accepting is done with the box checked. In view
            // mode the box is hidden, and ticking it there has no visible effect.
            dialog->chkAgree->setChecked(true);
            dialog->btnOk->click();
        } else {
            dialog->btnCancel->click();
        }
    }
    QTimer m_timer;
    bool m_accept;
    QString m_shot;
};

bool IsRed(const QLabel* label)
{
    // Both the colour and the word "bold" must appear. The colour match ignores case but "bold"
    // must be lowercase, so a coloured label that is not bold does not count.
    return label->styleSheet().contains(kRed, Qt::CaseInsensitive) && label->styleSheet().contains(u"bold"_s);
}

int RequestsSeen(ServiceProcess& service)
{
    // Counts occurrences of " agency=" in everything the service has printed so far. Callers only
    // compare a count taken before an action with one taken after, so only growth matters.
    return int(service.Output().count(u" agency="_s));
}

bool Install()
{
    return InstallDemoAgency();
}

QString DrawnCode(const QString& digest)
{
    return DrawnCaptchaCode(digest);
}

int UserCode(const QString& login)
{
    TUserData user;
    // The agency is fixed at 7, the demo agency used throughout. A missing login yields 0, which
    // the tests treat as not found by checking for a value greater than 0.
    return LoadUserByLogin(7, login, user) ? user.Code : 0;
}

void Exec(const QString& sql)
{
    int rows = 0;
    // A failing QVERIFY inside this void helper returns only from the helper. The failure is still
    // recorded, but the calling test keeps running.
    QVERIFY(DB()->Exec(sql, rows));
}

} // namespace

// Each private slot is a test; QtTest runs init before every one and cleanup after it, so each
// test gets its own root folder and service.
class TestFirstRunLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstRunInputRules_data();
    void firstRunInputRules();
    void firstRunInstallsFromAnEmptyDataFolder();
    void firstRunDeclinedTerms();
    void firstRunCancelledDownloadThenRetry();
    void firstRunCancelledImportThenRetry();
    void firstRunServiceErrors_data();
    void firstRunServiceErrors();

    void loginRules_data();
    void loginRules();
    void loginRefusedByTheService();
    void loginAutomaticFromCredentialsFile();
    void loginCredentialsFileTooShort();

    void termsCheck();
    void credentialsChangeOfAnotherUser();

private:
    void StartService();
    TfrmFirstRun* NewFirstRun(const QString& agency, const QString& user, const QString& password);

    // Fixture state is held in unique_ptrs so init can build each piece anew and cleanup can
    // release them in a chosen order.
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<RecordingFatalHandler> m_fatal;
    std::unique_ptr<ServiceProcess> m_service;
    // Owns the first-run dialog made by NewFirstRun, so it outlives the calls that use it and is
    // destroyed first in cleanup.
    std::unique_ptr<TfrmFirstRun> m_firstRun;
};

void TestFirstRunLogin::init()
{
    m_root = std::make_unique<TestRoot>();
    m_fatal = std::make_unique<RecordingFatalHandler>();
    // Runs last, after the root and the fatal-call recorder exist.
    StartService();
}

void TestFirstRunLogin::cleanup()
{
    // The dialog goes first, while the database, session and service it may refer to still exist.
    m_firstRun.reset();
    CloseDatabase();
    ClearSession();
    ResetInstallContext();
    SyncEnabled = false;
    // The service URL variable and SyncEnabled are undone here so the next test starts from what
    // StartService sets.
    qunsetenv("KORVEL_SERVICE_URL");
    // Connections are dropped before the service process is stopped.
    DropConnections();
    m_service.reset();
    // The message argument is built even when the check passes, so the conditional keeps front()
    // from being called on an empty list. The first recorded fatal message becomes the failure
    // text.
    QVERIFY2(m_fatal->calls.empty(), m_fatal->calls.empty() ? "" : qPrintable(m_fatal->calls.front().message));
    m_fatal.reset();
    m_root.reset();
}

void TestFirstRunLogin::StartService()
{
    m_service = std::make_unique<ServiceProcess>();
    // On failure QVERIFY2 returns only from StartService; the service's last error is shown as the
    // reason.
    QVERIFY2(m_service->Start(), qPrintable(m_service->LastError()));
    // Code under test finds the service through this environment variable, so it is set only after
    // Start has chosen the URL.
    qputenv("KORVEL_SERVICE_URL", m_service->SyncUrl().toUtf8());
    SyncEnabled = true;
    // Clears the failure count kept by the sync code, so failures from an earlier test cannot
    // carry into this one.
    ResetConsecutiveFailures();
}

TfrmFirstRun* TestFirstRunLogin::NewFirstRun(const QString& agency, const QString& user, const QString& password)
{
    // Replacing the pointer destroys any dialog made earlier in the same test.
    m_firstRun = std::make_unique<TfrmFirstRun>();
    m_firstRun->show();
    m_firstRun->edtInmoCodigo->setText(agency);
    m_firstRun->edtUsr->setText(user);
    m_firstRun->edtPsw->setText(password);
    return m_firstRun.get();
}

void TestFirstRunLogin::firstRunInputRules_data()
{
    QTest::addColumn<QString>("agency");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // Blanks-only input counts as empty, so the text is trimmed before the emptiness check.
    QTest::newRow("empty agency") << u"  "_s << u"admin"_s << u"demo"_s << FirstRunText::Incomplete;
    QTest::newRow("empty password") << u"7"_s << u"admin"_s << u"   "_s << FirstRunText::Incomplete;
    QTest::newRow("agency with a letter") << u"42a"_s << u"admin"_s << u"demo"_s << FirstRunText::AgencyNotNumber;
    QTest::newRow("user with a full stop") << u"7"_s << u"ad.min"_s << u"demo"_s << FirstRunText::UserNotAlphanumeric;
    // Each row breaks one rule and names the exact message expected in lblMsg.
    QTest::newRow("password with a blank")
        << u"7"_s << u"admin"_s << u"de mo"_s << FirstRunText::PasswordNotAlphanumeric;
}

void TestFirstRunLogin::firstRunInputRules()
{
    QFETCH(QString, agency);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TfrmFirstRun* dialog = NewFirstRun(agency, user, password);
    const int before = RequestsSeen(*m_service);
    // Validation must fail before anything is sent. The request count, the page, the visible
    // dialog and the absent database file below all prove this.
    dialog->btnOk->click();
    QCOMPARE(dialog->lblMsg->text(), message);
    QVERIFY(IsRed(dialog->lblMsg));
    QCOMPARE(dialog->Page(), TfrmFirstRun::TPage::Entry);
    QVERIFY(dialog->isVisible());
    QCOMPARE(RequestsSeen(*m_service), before);
    QVERIFY(!QFile::exists(Paths.DatabaseFile));
}

void TestFirstRunLogin::firstRunInstallsFromAnEmptyDataFolder()
{
    // These inputs show the cleaning: " Admin " becomes "admin" and "DEMO" becomes "demo". "0007"
    // stays in the field, yet the stored agency number is "7".
    TfrmFirstRun* dialog = NewFirstRun(u"0007"_s, u" Admin "_s, u"DEMO"_s);
    SaveShot(dialog, u"first-run-entry"_s);
    // The download waits a moment, so the download page can be seen and pictured.
    QVERIFY(m_service->InjectFault(u"dbfile"_s, u"delay"_s, 600, 1));
    // Set by the polling lambda. The download page only exists while the click's modal loop is
    // running.
    bool downloadPageSeen = false;
    QTimer watch;
    watch.setInterval(100);
    // Runs inside the dialog's modal loop every 100 ms. The injected delay keeps the download page
    // up long enough for at least one tick to see it.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (dialog->Page() == TfrmFirstRun::TPage::Download && !downloadPageSeen) {
            downloadPageSeen = true;
            // A QVERIFY here returns only from the lambda, but its failure is still recorded
            // against the test.
            QVERIFY(dialog->btnCancelDwl->isEnabled());
            SaveShot(dialog, u"first-run-download"_s);
        } else if (dialog->Page() == TfrmFirstRun::TPage::Working) {
            SaveShot(dialog, u"first-run-working"_s);
        }
    });
    watch.start();
    TermsAnswer terms(true, u"terms-acceptance"_s);
    // Blocks until the whole install ends. Terms, download and import all run inside this click.
    dialog->btnOk->click();
    watch.stop();

    // Terms were shown exactly once, and the dialog ended accepted.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(terms.shown, 1);
    QVERIFY2(terms.text.startsWith(u"TÉRMINOS Y CONDICIONES"_s) && terms.text.contains(u"reúne"_s),
             qPrintable(terms.text.left(80)));
    QVERIFY(downloadPageSeen);
    // The cleaned values are what was sent.
    QCOMPARE(dialog->edtInmoCodigo->text(), u"0007"_s);
    QCOMPARE(dialog->edtUsr->text(), u"admin"_s);
    QCOMPARE(dialog->edtPsw->text(), u"demo"_s);
    // The dialog leaves no database open, so the test opens the downloaded file itself to inspect
    // it.
    QVERIFY(!DB());

    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    QCOMPARE(ReadSetting(Setting::AgencyNumber), u"7"_s);
    QVERIFY(!ReadSetting(Setting::InstallKey).isEmpty());
    // The stored accepted-terms version uses a dot as decimal separator and reads back as 2.1.
    QCOMPARE(ParseDotFloat(ReadSetting(Setting::AcceptedTermsVersion)), 2.1);
    QVERIFY(!ReadSetting(Setting::TermsUserName).isEmpty());
    QVERIFY(DbTextToDateTime(ReadSetting(Setting::TermsAcceptedAt)).isValid());
    QCOMPARE(ReadValue(u"W_Inmobiliarias"_s, u"Inmo_Codigo"_s, u"Inmo_Codigo"_s, u"7"_s), u"7"_s);
    QVERIFY(UserCode(u"admin"_s) > 0);
    std::unique_ptr<TResultSet> result;
    int rows = 0;
    QVERIFY(DB()->Query(u"SELECT COUNT(*) AS n FROM `W_Propiedades`;"_s, result, rows));
    // The demo download must bring more than 100 listings.
    QVERIFY(result->AsInteger(u"n"_s) > 100);
}

void TestFirstRunLogin::firstRunDeclinedTerms()
{
    TfrmFirstRun* dialog = NewFirstRun(u"7"_s, u"admin"_s, u"demo"_s);
    TermsAnswer terms(false);
    dialog->btnOk->click();
    QCOMPARE(terms.shown, 1);
    // Declining the terms ends the whole dialog as rejected, not just the terms step.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    QVERIFY(!QFile::exists(Paths.DatabaseFile));
    // No "dbfile" request appears in the service output, so the download was never asked for.
    QVERIFY(!m_service->Output().contains(u"dbfile"_s));
}

void TestFirstRunLogin::firstRunCancelledDownloadThenRetry()
{
    TfrmFirstRun* dialog = NewFirstRun(u"7"_s, u"admin"_s, u"demo"_s);
    // The delay is long enough that only the cancel, and not the answer, can end the wait.
    QVERIFY(m_service->InjectFault(u"dbfile"_s, u"delay"_s, 5000, 1));
    QTimer cancel;
    cancel.setInterval(50);
    connect(&cancel, &QTimer::timeout, this, [&] {
        // All three conditions must hold, so the click lands while a request is actually pending
        // and not before the download starts.
        if (dialog->Page() == TfrmFirstRun::TPage::Download && dialog->btnCancelDwl->isEnabled() &&
            TransferInProgress()) {
            cancel.stop();
            dialog->btnCancelDwl->click();
        }
    });
    cancel.start();
    TermsAnswer terms(true);
    QElapsedTimer took;
    took.start();
    dialog->btnOk->click();
    // With the answer held back by the injected delay of 5000, finishing in under 4500 ms shows
    // that Cancel ended the wait rather than the answer arriving.
    QVERIFY2(took.elapsed() < 4500, "the cancel ended the wait for the delayed answer");
    QCOMPARE(dialog->Page(), TfrmFirstRun::TPage::Entry);
    QCOMPARE(dialog->lblMsg->text(), FirstRunText::DownloadCancelled);
    QVERIFY(IsRed(dialog->lblMsg));
    QVERIFY(dialog->isVisible());
    // After a cancel the dialog is back on the entry page with the typed values kept, ready for
    // another try.
    QVERIFY(dialog->btnOk->isVisible() && dialog->btnOk->isEnabled());
    QCOMPARE(dialog->edtUsr->text(), u"admin"_s);

    // What an interrupted earlier attempt left behind goes before the next download.
    QVERIFY(WriteBytesFile(Paths.DatabaseFile, QByteArray(4096, 'x')));
    // The 4096 bytes of junk must not stop the retry: the second attempt succeeds and the file
    // opens as a database.
    dialog->btnOk->click();
    // The terms are asked for again on the retry, so the same answerer counts two dialogs.
    QCOMPARE(terms.shown, 2);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    QCOMPARE(ReadSetting(Setting::AgencyNumber), u"7"_s);
}

// The data of a large network take a while to write: the progress shows on the download
// page, whose Cancel stops the import too; the next attempt starts again from the file.
void TestFirstRunLogin::firstRunCancelledImportThenRetry()
{
    ServiceOptions large;
    large.properties = 50000;
    large.photoFiles = 0;
    // Assigning a new service destroys the one init started. SyncEnabled and the failure count are
    // already set, so only the URL variable is renewed.
    m_service = std::make_unique<ServiceProcess>(large);
    QVERIFY2(m_service->Start(), qPrintable(m_service->LastError()));
    qputenv("KORVEL_SERVICE_URL", m_service->SyncUrl().toUtf8());

    TfrmFirstRun* dialog = NewFirstRun(u"7"_s, u"admin"_s, u"demo"_s);
    bool writing = false;
    int barMaximum = 0;
    QTimer cancel;
    cancel.setInterval(20);
    connect(&cancel, &QTimer::timeout, this, [&] {
        // The title and progress text together identify the import phase, which follows the
        // download on the same page.
        if (dialog->Page() == TfrmFirstRun::TPage::Download &&
            dialog->lblDownloadTitle->text() == u"Descarga de los datos del sistema"_s &&
            dialog->lblProgress->text().startsWith(u"Actualizando Propiedades"_s) &&
            dialog->btnCancelDwl->isEnabled()) {
            cancel.stop();
            writing = true;
            // A maximum above 0 shows the bar has a real range during the import.
            barMaximum = dialog->pbarDownload->maximum();
            SaveShot(dialog, u"first-run-data-import"_s);
            // Pressing Cancel during the import must stop it, just as it stops the download.
            dialog->btnCancelDwl->click();
        }
    });
    cancel.start();
    TermsAnswer terms(true);
    dialog->btnOk->click();
    cancel.stop();
    QVERIFY2(writing, "the import of the listings was seen with Cancel enabled");
    QVERIFY(barMaximum > 0);
    QCOMPARE(dialog->Page(), TfrmFirstRun::TPage::Entry);
    QCOMPARE(dialog->lblMsg->text(), FirstRunText::DataCancelled);
    QVERIFY(dialog->isVisible());
    // Cancel leaves no database open, though the file itself remains.
    QVERIFY(!DB());
    // Nothing claims the data arrived.
    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    // An empty or non-positive data version means no complete import was recorded.
    QVERIFY(ReadSetting(Setting::DataVersion).trimmed().isEmpty() || ReadSetting(Setting::DataVersion).toInt() <= 0);
    // Closed again so the retry starts with no database held open by the test.
    CloseDatabase();

    dialog->btnOk->click();
    QCOMPARE(terms.shown, 2);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    // A positive data version and more than 40000 of the 50000 listings show the retry imported
    // the data from the file.
    QVERIFY(ReadSetting(Setting::DataVersion).toInt() > 0);
    std::unique_ptr<TResultSet> result;
    int rows = 0;
    QVERIFY(DB()->Query(u"SELECT COUNT(*) AS n FROM `W_Propiedades`;"_s, result, rows));
    QVERIFY(result->AsInteger(u"n"_s) > 40000);
}

void TestFirstRunLogin::firstRunServiceErrors_data()
{
    QTest::addColumn<QString>("agency");
    QTest::addColumn<QString>("refusedKind");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("termsShown");
    // No refusal is injected for this row. The message shows 42 without its leading zeros, and no
    // terms dialog appears because the agency is rejected first.
    QTest::newRow("unknown agency") << u"0042"_s << QString() << QString()
                                    << u"La inmobiliaria 42 no está registrada en el servicio."_s << 0;
    // The refusal comes after the terms, so they are shown once, and the service's own text is
    // shown unchanged.
    QTest::newRow("full data refused") << u"7"_s << u"fulldata"_s << u"No hay datos disponibles."_s
                                       << u"No hay datos disponibles."_s << 1;
    // A maintenance answer to the terms request is replaced by the dialog's own explanation, and
    // no terms are shown.
    QTest::newRow("maintenance") << u"7"_s << u"tos"_s << Wire::ServiceMaintenance << FirstRunText::MaintenanceExplained
                                 << 0;
}

void TestFirstRunLogin::firstRunServiceErrors()
{
    QFETCH(QString, agency);
    QFETCH(QString, refusedKind);
    QFETCH(QString, refusal);
    QFETCH(QString, shown);
    QFETCH(int, termsShown);
    // An empty kind means the row relies on the service's normal answer.
    if (!refusedKind.isEmpty())
        QVERIFY(m_service->InjectRefusal(refusedKind, refusal, 1));
    TfrmFirstRun* dialog = NewFirstRun(agency, u"admin"_s, u"demo"_s);
    TermsAnswer terms(true);
    dialog->btnOk->click();
    QCOMPARE(terms.shown, termsShown);
    QCOMPARE(dialog->lblMsg->text(), shown);
    QVERIFY(IsRed(dialog->lblMsg));
    QCOMPARE(dialog->Page(), TfrmFirstRun::TPage::Entry);
    QVERIFY(dialog->isVisible());
    QVERIFY(!DB());
    // On an error the agency field keeps what was typed, for example "0042".
    QCOMPARE(dialog->edtInmoCodigo->text(), agency);
    SaveShot(dialog, u"first-run-error"_s);
}

void TestFirstRunLogin::loginRules_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Stored as its MD5 digest before the login, overwriting the installed password.
    QTest::addColumn<QString>("localPassword"); // the stored password, when it differs
    // Becomes the user's Usuario_LoginLocal flag.
    QTest::addColumn<bool>("localAllowed");
    QTest::addColumn<QString>("message"); // "" when the login succeeds
    QTest::addColumn<bool>("sent");       // whether the service was asked

    const QString wrong = LoginText::WrongCredentials;
    // Succeeds with local login off, because the service confirms the credentials. The typed
    // values also show trimming and lowercasing.
    QTest::newRow("online") << true << u" Admin "_s << u"Demo"_s << QString() << false << QString() << true;
    QTest::newRow("online, wrong password") << true << u"admin"_s << u"otra"_s << QString() << true << wrong << true;
    // An unknown user is refused locally, so the service is never asked.
    QTest::newRow("unknown user") << true << u"nadie"_s << u"demo"_s << QString() << true << wrong << false;
    QTest::newRow("empty") << true << u"admin"_s << u""_s << QString() << true << LoginText::Incomplete << false;
    QTest::newRow("name with a full stop")
        << true << u"ad.min"_s << u"demo"_s << QString() << true << LoginText::UserNotAlphanumeric << false;
    QTest::newRow("password with a dash")
        << true << u"admin"_s << u"de-mo"_s << QString() << true << LoginText::PasswordNotAlphanumeric << false;
    // Status 9 with its message: the stored digest decides.
    QTest::newRow("status 9, local allowed")
        << true << u"admin"_s << u"nueva"_s << u"nueva"_s << true << QString() << true;
    QTest::newRow("status 9, local not allowed")
        << true << u"admin"_s << u"nueva"_s << u"nueva"_s << false << LoginText::ServiceNeeded << true;
    // Offline rows stop the service, so the local flag alone decides between the local check and
    // ServiceNeeded.
    QTest::newRow("offline, local allowed")
        << false << u"admin"_s << u"demo"_s << QString() << true << QString() << false;
    QTest::newRow("offline, local not allowed")
        << false << u"admin"_s << u"demo"_s << QString() << false << LoginText::ServiceNeeded << false;
    QTest::newRow("offline, wrong password") << false << u"admin"_s << u"otra"_s << QString() << true << wrong << false;
}

void TestFirstRunLogin::loginRules()
{
    QFETCH(bool, online);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, localPassword);
    QFETCH(bool, localAllowed);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    QVERIFY(Install());
    const int admin = UserCode(u"admin"_s);
    QVERIFY(admin > 0);
    // The flag is set as 1 or 0 on the admin user found by UserCode.
    Exec(u"UPDATE `W_Usuarios` SET `Usuario_LoginLocal`=%1 WHERE `Usuario_Codigo`=%2;"_s.arg(localAllowed ? 1 : 0)
             .arg(admin));
    if (!localPassword.isEmpty())
        Exec(
            u"UPDATE `W_Usuarios` SET `Usuario_Password`=\"%1\" WHERE `Usuario_Codigo`=%2;"_s.arg(Md5Hex(localPassword))
                .arg(admin));
    if (!online) {
        // Connections are dropped before the service stops, so no kept-open connection can still
        // reach it.
        DropConnections();
        m_service->Stop();
    }

    // Counted only online, since a stopped service prints nothing more.
    const int before = online ? RequestsSeen(*m_service) : 0;
    TfrmLogin dialog;
    dialog.show();
    // The login timer does not start on show when there is no credentials file.
    QVERIFY(!dialog.TMR->isActive());
    dialog.edtUsr->setText(user);
    dialog.edtPsw->setText(password);
    dialog.btnLogin->click();
    QCOMPARE(dialog.lblMsg->text(), message);
    // An empty expected message means accepted; any message means rejected.
    QCOMPARE(dialog.result(), int(message.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
    // The user field is normalised to trimmed lowercase whether or not the login succeeds.
    QCOMPARE(dialog.edtUsr->text(), user.trimmed().toLower());
    if (online)
        QCOMPARE(RequestsSeen(*m_service) > before, sent);
    if (message.isEmpty()) {
        // A successful login fills every session value. SessionPassword holds the trimmed,
        // lowercased typed password, not the stored digest.
        QCOMPARE(SessionUserCode, admin);
        QCOMPARE(SessionUserName, u"admin"_s);
        QCOMPARE(SessionPassword, password.trimmed().toLower());
        QVERIFY(SessionLoginTime.secsTo(QDateTime::currentDateTime()) < 60);
        QCOMPARE(CurrentUser.Name, u"admin"_s);
    } else {
        // A failed login leaves no session user and keeps the dialog open with the message styled
        // by IsRed.
        QCOMPARE(SessionUserCode, 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(IsRed(dialog.lblMsg));
    }
    if (QTest::currentDataTag() == QByteArray("online"))
        SaveShot(&dialog, u"login"_s);
}

void TestFirstRunLogin::loginRefusedByTheService()
{
    QVERIFY(Install());
    // The service confirms the password but refuses the user with its own message; the
    // demo agency's last user is inactive at the service.
    std::unique_ptr<TResultSet> result;
    int rows = 0;
    // Picks an inactive user of agency 7. The checks that follow read the first row found.
    QVERIFY(DB()->Query(u"SELECT `Usuario_Codigo`, `Usuario_Login` FROM `W_Usuarios` WHERE `Inmo_Codigo`=7 AND "
                        u"`Usuario_Activo`=0;"_s,
                        result, rows));
    QVERIFY(rows >= 1);
    const QString login = result->AsString(u"Usuario_Login"_s);
    // Activating the user and allowing local login locally leaves the service as the only side
    // that refuses.
    Exec(u"UPDATE `W_Usuarios` SET `Usuario_Activo`=1, `Usuario_LoginLocal`=1 WHERE `Usuario_Codigo`=%1;"_s.arg(
        result->AsInteger(u"Usuario_Codigo"_s)));
    TfrmLogin dialog;
    dialog.show();
    dialog.edtUsr->setText(login);
    dialog.edtPsw->setText(u"demo"_s);
    dialog.btnLogin->click();
    QVERIFY(!dialog.lblMsg->text().isEmpty());
    // The shown text must be non-empty and differ from the local wrong-credentials text, so it
    // comes from the service.
    QVERIFY(dialog.lblMsg->text() != LoginText::WrongCredentials);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(SessionUserCode, 0);

    // A user of the local band has not reached the service yet.
    Exec(u"INSERT INTO `W_Usuarios` (`Usuario_Codigo`, `Inmo_Codigo`, `Usuario_Login`, `Usuario_Password`, "
         u"`Usuario_Perfil`, `Usuario_Activo`, `Usuario_Estado`, `Usuario_LoginLocal`) VALUES (2147473650, 7, "
         u"\"nuevo\", \"%1\", 1, 1, \"AM\", 1);"_s.arg(Md5Hex(u"demo"_s)));
    const int before = RequestsSeen(*m_service);
    dialog.edtUsr->setText(u"nuevo"_s);
    dialog.edtPsw->setText(u"demo"_s);
    dialog.btnLogin->click();
    // A user that exists only locally gets LoginText::LocalUser, and no request is sent.
    QCOMPARE(dialog.lblMsg->text(), LoginText::LocalUser);
    QCOMPARE(RequestsSeen(*m_service), before);
}

void TestFirstRunLogin::loginAutomaticFromCredentialsFile()
{
    QVERIFY(Install());
    // The file holds user and password separated by a semicolon.
    QVERIFY(WriteBytesFile(Paths.DataFolder + Config::CredentialsFile, "admin;demo"));
    TfrmLogin dialog;
    // The constructor reads the file, so the user field is filled before the dialog is shown.
    QCOMPARE(dialog.edtUsr->text(), u"admin"_s);
    QVERIFY(!dialog.TMR->isActive());
    QElapsedTimer shown;
    // Starts timing when exec's event loop first runs, which is the earliest moment the dialog is
    // up.
    QTimer::singleShot(0, &dialog, [&] { shown.start(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The automatic login waits at least 45 ms after the dialog appears before it accepts, so exec
    // returns accepted with no input.
    QVERIFY(shown.elapsed() >= 45);
    QCOMPARE(SessionUserName, u"admin"_s);
}

void TestFirstRunLogin::loginCredentialsFileTooShort()
{
    QVERIFY(Install());
    // The three-letter user name in this file is not loaded: the field stays empty and the login
    // timer is not started.
    QVERIFY(WriteBytesFile(Paths.DataFolder + Config::CredentialsFile, "abc;demo"));
    TfrmLogin dialog;
    dialog.show();
    QVERIFY(dialog.edtUsr->text().isEmpty());
    QVERIFY(!dialog.TMR->isActive());
    // Gives any pending automatic login time to run; the dialog must still be up afterwards with
    // no session.
    QTest::qWait(200);
    QVERIFY(dialog.isVisible());
    QCOMPARE(SessionUserCode, 0);
}

void TestFirstRunLogin::termsCheck()
{
    QVERIFY(Install());
    // As the start-up runs it: after the login.
    StartSession(UserCode(u"admin"_s), u"admin"_s, u"demo"_s, QString());
    const int before = RequestsSeen(*m_service);
    {
        TermsAnswer none(true);
        QCOMPARE(TermsCheck(), QString());
        QCOMPARE(none.shown, 0);
        // An up-to-date check costs exactly one request and shows no dialog.
        QCOMPARE(RequestsSeen(*m_service), before + 1);
        QVERIFY(!m_service->Output().contains(u"tos agency=7 refused"_s));
    }
    // The service does not answer: the start-up goes on.
    QVERIFY(m_service->InjectFault(u"tos"_s, u"close"_s, 0, 1));
    // The injected fault closes the connection once. An unanswered check returns no error text, so
    // start-up can go on.
    QCOMPARE(TermsCheck(), QString());
    QVERIFY(WriteSetting(Setting::AcceptedTermsVersion, u"0"_s));
    // A stored version of 0 yields NotAccepted.
    QCOMPARE(TermsCheck(), TermsText::NotAccepted);
    QVERIFY(WriteSetting(Setting::AcceptedTermsVersion, u"2.1"_s));

    QVERIFY(m_service->PublishTerms(3.5, u"2026-12-01 00:00:00"_s, u"Nuevos términos de uso."_s));
    QWidget splash;
    splash.show();
    {
        TermsAnswer declined(false);
        // Declining newer terms returns Declined. The dialog shows the version as "3,50" and the
        // publication date in day/month/year form.
        QCOMPARE(TermsCheck(&splash), TermsText::Declined);
        QCOMPARE(declined.shown, 1);
        QVERIFY(declined.text.startsWith(u"Nuevos términos de uso."_s));
        QVERIFY2(declined.text.contains(u"3,50"_s), qPrintable(declined.text));
        QVERIFY(declined.text.contains(u"01/12/2026"_s));
    }
    // Declining leaves the previously accepted version stored.
    QCOMPARE(ParseDotFloat(ReadSetting(Setting::AcceptedTermsVersion)), 2.1);
    {
        bool splashHidden = false;
        TermsAnswer accepted(true);
        QTimer peek;
        // Polls every 10 ms and ORs the result, so any moment with the splash hidden counts.
        connect(&peek, &QTimer::timeout, this, [&] { splashHidden |= !splash.isVisible(); });
        peek.start(10);
        QCOMPARE(TermsCheck(&splash), QString());
        QCOMPARE(accepted.shown, 1);
        // The splash is hidden while the terms dialog is up and shown again once the check
        // returns.
        QVERIFY(splashHidden);
        QVERIFY(splash.isVisible());
    }
    // Accepting stores the new version, "3.5", along with who accepted and when.
    QCOMPARE(ReadSetting(Setting::AcceptedTermsVersion), u"3.5"_s);
    QVERIFY(!ReadSetting(Setting::TermsUserName).isEmpty());
    QVERIFY(DbTextToDateTime(ReadSetting(Setting::TermsAcceptedAt)).isValid());
    // Nothing newer now.
    {
        TermsAnswer none(true);
        // With the newest version now accepted, no dialog appears.
        QCOMPARE(TermsCheck(), QString());
        QCOMPARE(none.shown, 0);
    }

    // Reading them from the main window shows the newest ones, whatever was accepted.
    ScriptedAnswerer messages;
    bool viewMode = false;
    QTimer peek;
    connect(&peek, &QTimer::timeout, this, [&] {
        if (auto* dialog = qobject_cast<TfrmToS*>(QApplication::activeModalWidget()))
            viewMode |= dialog->Mode() == TfrmToS::ModeView && !dialog->chkAgree->isVisible();
    });
    peek.start(5);
    TermsAnswer read(true);
    ViewTerms();
    QCOMPARE(read.shown, 1);
    QVERIFY(viewMode);
    QVERIFY(read.text.startsWith(u"Nuevos términos de uso."_s));
    // With the terms request failing, ViewTerms shows no terms dialog and one message that starts
    // with TermsText::ViewPrefix.
    QVERIFY(m_service->InjectFault(u"tos"_s, u"http500"_s, 0, 1));
    ViewTerms();
    QCOMPARE(read.shown, 1);
    QCOMPARE(messages.shown.size(), size_t(1));
    QVERIFY(messages.shown[0].text.startsWith(TermsText::ViewPrefix));
}

void TestFirstRunLogin::credentialsChangeOfAnotherUser()
{
    QVERIFY(Install());
    TfrmLogin login;
    login.edtUsr->setText(u"admin"_s);
    login.edtPsw->setText(u"demo"_s);
    // Logs in through the dialog's method without showing it, making admin the session user.
    QVERIFY(login.Login());
    const int target = UserCode(u"carga1"_s);
    QVERIFY(target > 0);

    TfrmUserCredentials dialog;
    dialog.usrCode = target;
    dialog.show();
    // The dialog pre-fills the current login of the user whose code was set before show.
    QCOMPARE(dialog.edtNewUsr->text(), u"carga1"_s);
    // The test obtains the expected captcha answer from the dialog's kept digest, and types it in
    // lowercase.
    const QString drawn = DrawnCode(dialog.CaptchaDigestKept());
    QVERIFY(!drawn.isEmpty());
    // Every attempt refills all fields, so each click is judged on a complete form.
    const auto fill = [&](const QString& name) {
        dialog.edtCurrentPsw->setText(u"demo"_s);
        dialog.edtNewUsr->setText(name);
        dialog.edtNewPsw1->setText(u"nueva"_s);
        dialog.edtNewPsw2->setText(u"nueva"_s);
        dialog.edtFwKey->setText(u"demo0007"_s);
        dialog.edtCAPTCHA->setText(drawn.toLower());
    };
    // Another user of the agency has that name in the local table.
    fill(u"Admin"_s);
    dialog.btnChange->click();
    // "Admin" collides with the existing admin once lowercased, and the message names the
    // lowercase form.
    QCOMPARE(dialog.lblMsg->text(), u"Ya existe otro usuario con el nombre \"admin\""_s);

    fill(u"Carga1B"_s);
    dialog.btnChange->click();
    QCOMPARE(dialog.lblMsg->text(), QString());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The new login is kept lowercased, "carga1b", while the password is kept as typed.
    QCOMPARE(dialog.newUser, u"carga1b"_s);
    QCOMPARE(dialog.newPassword, u"nueva"_s);
    TUserData user;
    QVERIFY(LoadUser(7, target, user));
    QCOMPARE(user.Login, u"carga1b"_s);
    // The stored password is the lowercase hex MD5 digest of the new password.
    QCOMPARE(user.Password, Md5Hex(u"nueva"_s).toLower());
    // Another user's change leaves the session alone.
    ApplyCredentialsChange(target, dialog.newUser, dialog.newPassword);
    QCOMPARE(SessionUserName, u"admin"_s);

    TSessionValues changed = CurrentSessionValues();
    changed.UserName = u"carga1b"_s;
    changed.Password = u"nueva"_s;
    TSessionAnswer check;
    // The service confirms the new name and password, so the change reached the service and not
    // just the local table.
    QCOMPARE(RequestSessionCheck(changed, check), QString());
    QVERIFY(check.Confirmed);
    QCOMPARE(check.Message, QString());
}

// Creates the application object and runs every test slot, with init and cleanup around each one.
QTEST_MAIN(TestFirstRunLogin)
#include "test_FirstRunLogin.moc"
