// The agencies, clients and configuration sections as a user meets them: the program
// assembled as the entry does against a real korvel-service, every action a click or keys.
#include "core/BusyState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "directory/Directory.h"
#include "search/NewMatches.h"
#include "support/ClientSetup.h"
#include "support/DialogDriver.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "support/TestRoot.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "sync/SyncRun.h"
#include "ui/directory/AgenciesView.h"
#include "ui/directory/ClientsView.h"
#include "ui/directory/ConfigView.h"
#include "ui/reports/TfrmReports.h"
#include "ui/shell/TfrmMain.h"
#include "ui/sync/SyncSection.h"
#include "ui/sync/TfrmUserCredentials.h"
#include "ui/widgets/FileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The service's master database, read beside the running service.
class MasterDb {
public:
    explicit MasterDb(const QString& folder)
    {
        sqlite3_open((folder + u"/master.db"_s).toUtf8().constData(), &m_db);
        // The 5000 ms busy timeout makes a statement wait while the running service holds a lock
        // on the same file, instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
    }
    // The connection lives exactly as long as the object, so a scoped MasterDb releases the file
    // when its block ends, as initTestCase does before Install.
    ~MasterDb() { sqlite3_close(m_db); }
    // Runs the whole string, which may hold several statements, with no row callback. The result
    // only says whether every statement succeeded; no error text is kept.
    bool Exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Returns the first column of the first row as text. It returns an empty string when the
    // statement fails to prepare or yields no row, and any further rows are ignored.
    QString Value(const QString& sql) const
    {
        QString value;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        // sqlite3_finalize accepts a null statement, so this runs on every path, including a
        // failed prepare.
        sqlite3_finalize(s);
        return value;
    }

private:
    sqlite3* m_db = nullptr;
};

QString LocalValue(const QString& sql)
{
    std::unique_ptr<TResultSet> rows;
    if (!DB() || !DB()->QueryNoCount(sql, rows) || !rows || rows->RecordCount() == 0)
        return u"<none>"_s;
    return rows->AsStringAt(0);
}

// Looks up a descendant by object name and returns nullptr when none matches; Click then fails on
// that null.
template <typename T> T* Child(QWidget* parent, const QString& name)
{
    return parent->findChild<T*>(name);
}

// Checks existence, visibility and enabled state before clicking the centre, so a hidden or
// disabled control fails here with its object name instead of absorbing the click silently. A
// failed QVERIFY2 returns only from this helper; the failure is still recorded.
void Click(QWidget* widget)
{
    QVERIFY2(widget, "no widget to click");
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + u" is not visible"_s));
    QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName() + u" is not enabled"_s));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Types into a widget key by key; letters beyond ASCII ("é") come as the key's text, as a
// Spanish keyboard sends them.
void TypeKeys(QWidget* widget, const QString& text)
{
    // Characters below 128 go through keyClick, which maps each to its key. Any other character,
    // such as the "é" in a typed name, goes as Qt::Key_unknown with the character as the event
    // text, which a line edit inserts as typed.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Sends keys to whichever widget has keyboard focus and does nothing when none has it. A wrong
// focus therefore shows up later, as a value comparison failing.
void TypeFocused(const QString& text)
{
    if (QWidget* focus = QApplication::focusWidget())
        TypeKeys(focus, text);
}

// Clicks into a field and replaces its text by typing, as a person does.
void TypeInto(QLineEdit* edit, const QString& text)
{
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    // Ctrl+A then Delete clears the old value. Without it, typing "1999" into a field showing
    // "5.000" would append to that text instead of replacing it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeKeys(edit, text);
}

// Clicks the row of a list whose first column reads text.
bool ClickRow(QTreeWidget* list, const QString& text)
{
    // A row matches when column 0's text or its tooltip equals the text. Only the first matching
    // row is tried.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(0) == text || item->toolTip(0) == text) {
            // Scrolling first brings the row into the viewport, so the centre of its visual rect
            // is a point the click can actually hit.
            list->scrollToItem(item);
            const QRect area = list->visualItemRect(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
            // Reports success only if the click made this row current. It returns false also when
            // no row matches.
            return list->currentItem() == item;
        }
    }
    return false;
}

QString ShotFolder()
{
    // The folder comes from a compile-time macro; initTestCase empties it at the start of every
    // run.
    return QStringLiteral(KORVEL_SCREENSHOT_DIR);
}

// Records what would be handed to the desktop instead of opening it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object for the file, http, https and mailto schemes.
    // QDesktopServices::openUrl then calls Open instead of launching a desktop program.
    UrlRecorder()
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // Unsetting the same schemes lets later openUrl calls reach the desktop again. That is why
    // tests keep each recorder in a block or a local scope.
    ~UrlRecorder() override
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Holds the URLs in the order they arrived. Tests compare its size before and after a click to
    // count what that click opened.
    QList<QUrl> opened;
public Q_SLOTS:
    // This must remain a slot named Open taking a QUrl, because setUrlHandler invokes it by that
    // name.
    void Open(const QUrl& url) { opened << url; }

private:
    // A single list shared by the constructor and the destructor keeps the set and unset schemes
    // identical.
    inline static const QStringList kSchemes = {u"file"_s, u"http"_s, u"https"_s, u"mailto"_s};
};

} // namespace

// The slots share one program, window and answerer and run in declaration order, so later tests
// depend on state left by earlier ones. For example, clientAddedReachesTheService synchronises the
// client it saved, credentialsOnlyThroughTheDialog restarts twice, and timeoutRangeAndRestart
// leaves the timeouts restored.
class TestDirectoryWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFixture> program;
    // Answers the program's message boxes. Its `shown` list collects each message text, and
    // `answer` is the reply given to questions; ownerCannotBeDeleted sets it to yes.
    std::unique_ptr<ScriptedAnswerer> answers;
    // Points into the running program; it is replaced by every Start and is null between Close and
    // the next Start.
    TfrmMain* window = nullptr;

    // Starts the program signed in as the given user at 1024x768. The answerer is destroyed before
    // the start and created after it, so `shown` begins empty for the new window. Returns null on
    // failure, and callers report program->Error().
    TfrmMain* Start(const QString& user = u"admin"_s, const QString& password = u"demo"_s)
    {
        ProgramFixture::Options options;
        options.user = user;
        options.password = password;
        options.windowSize = QSize(1024, 768);
        answers.reset();
        window = program->Start(options);
        answers = std::make_unique<ScriptedAnswerer>();
        return window;
    }
    // The order matters: answerer, then program, then the local database and the session. Start
    // then begins with no open database and no session left from the previous user.
    void Restart(const QString& user = u"admin"_s, const QString& password = u"demo"_s)
    {
        answers.reset();
        program->Close();
        CloseDatabase();
        ClearSession();
        window = nullptr;
        QVERIFY2(Start(user, password), qPrintable(program->Error()));
    }
    TAgenciesView* Agencies() const { return window->AgenciesView(); }
    TClientsView* Clients() const { return window->ClientsView(); }
    TConfigView* Config() const { return window->ConfigView(); }
    // Clicks the synchronise button on the active window and waits up to 60 s for SyncInProgress
    // to clear. If the first-installation panel is showing, it types the agency key and the
    // picture's code, logs in and waits again. Finally it waits up to 20 s for any new-match run,
    // so master-database checks see settled data.
    void Synchronise()
    {
        window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == window);
        QTest::mouseClick(window->btnFLUpdate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!SyncInProgress, 60000);
        if (window->layoutSync->layoutSyncFW->isVisible()) {
            // The installation's first changes: the agency's key and the picture's code first.
            QTest::mouseClick(window->layoutSync->edtSyncFwKey, Qt::LeftButton);
            ProgramFixture::Type(u"DEMO0007"_s);
            QTest::mouseClick(window->layoutSync->edtSyncFwCode, Qt::LeftButton);
            // The code typed comes from the digest the sync run keeps, passed through
            // DrawnCaptchaCode, so the test never reads the image.
            ProgramFixture::Type(DrawnCaptchaCode(window->SyncRuns()->CaptchaDigest()));
            QTest::mouseClick(window->layoutSync->btnSyncFWLogin, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!SyncInProgress, 60000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!NewMatchRunActive(), 20000);
    }
    // Opens the configuration section and clicks the tab header at index, then waits until the tab
    // widget reports that index. Index 0 holds the users list; index 1 holds the timeouts,
    // optimisation and support controls.
    void OpenConfigTab(int index)
    {
        Click(window->btnFLConfig);
        QTabBar* tabs = Config()->tabsConfig->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QTRY_COMPARE(Config()->tabsConfig->currentIndex(), index);
    }
    void OpenUsersTab()
    {
        OpenConfigTab(0);
        QTRY_VERIFY(Config()->lstboxUsers->isVisible());
    }
    // Returns the message texts recorded since `shown` was last cleared, in order. Tests clear the
    // list before each step so a comparison sees only that step's messages.
    QStringList Shown() const
    {
        QStringList texts;
        for (const auto& s : answers->shown)
            texts << s.text;
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Removes screenshots left by a previous run before the fixture starts.
        QDir(ShotFolder()).removeRecursively();
        program = std::make_unique<ProgramFixture>();
        QVERIFY2(program->Error().isEmpty(), qPrintable(program->Error()));
        {
            // One of the agency's owners owns one of its listings, as another workstation left it.
            MasterDb master(program->Service().DataFolder());
            // Links the lowest-coded client of agency 7 with Cli_Tipo 1 to the lowest-coded
            // listing of the same agency. If either MIN finds nothing, the inserted row holds
            // NULL, and ownerCannotBeDeleted then finds no owner.
            QVERIFY(master.Exec(
                u"INSERT INTO `W_Propietarios` (`Prot_Codigo`, `Prop_Codigo`, `Sync_Tipo`) SELECT (SELECT "
                u"MIN(`Cli_Codigo`) FROM `W_Clientes` WHERE `Inmo_Codigo`=7 AND `Cli_Tipo`=1), MIN(`Prop_Codigo`), "
                u"NULL FROM `W_Propiedades` WHERE `Inmo_Codigo`=7;"_s));
        }
        // Install runs after the seeding, so the local copy carries the owner row that
        // ownerCannotBeDeleted later finds in the local database.
        QVERIFY2(program->Install(), qPrintable(program->Error()));
        QVERIFY2(Start(), qPrintable(program->Error()));
    }

    void cleanupTestCase()
    {
        answers.reset();
        // The fatal handler's calls belong to the fixture, so they are copied before program.reset
        // destroys it. Any unexpected error reported during any test then fails the run with the
        // first message.
        const auto calls = program ? program->Fatal().calls : decltype(program->Fatal().calls){};
        program.reset();
        QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
    }

    void agenciesSearchOrderAndOpenOnlyWebPages()
    {
        Click(window->btnFLBrokers);
        QTreeWidget* list = Agencies()->lstboxBrokers;
        QTRY_VERIFY(list->topLevelItemCount() > 1);
        // The unfiltered count, used after Escape to prove the whole list came back.
        const int all = list->topLevelItemCount();
        QVERIFY(Agencies()->lblBrokersTitle->text().startsWith(u"Asociadas: "_s));
        SaveShotsAtSizes(window, u"agencies"_s);

        // The code header sorts by code, a second click the other way round.
        list->header()->setSortIndicatorShown(true);
        // Clicks 5 px inside the first header section at half height. The first click sorts
        // ascending and the second descending. Codes are compared as strings, not as numbers.
        QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                          QPoint(list->header()->sectionViewportPosition(0) + 5, list->header()->height() / 2));
        QCOMPARE(list->topLevelItem(0)->text(0) < list->topLevelItem(1)->text(0), true);
        QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                          QPoint(list->header()->sectionViewportPosition(0) + 5, list->header()->height() / 2));
        QCOMPARE(list->topLevelItem(0)->text(0) > list->topLevelItem(1)->text(0), true);

        // A search narrows the list and says so; Escape brings the whole list back.
        const QString name = list->topLevelItem(0)->text(1);
        // The search text is the first six characters of the top agency's name, with accents
        // removed and uppercased, so a match must ignore case and accents. For example, a name
        // starting "Álamo S" is searched as "ALAMO ".
        TypeInto(Agencies()->edtBrokersSearch, RemoveAccents(name.left(6)).toUpper());
        QVERIFY(Agencies()->lblBrokersTitle->text().startsWith(u"Resultado de la búsqueda: "_s));
        QVERIFY(list->topLevelItemCount() >= 1 && list->topLevelItemCount() < all);
        // Selecting a row fills the detail form; a non-empty name field shows that it did.
        QVERIFY(ClickRow(list, list->topLevelItem(0)->text(0)));
        QCOMPARE(Agencies()->edtInmoName->text().isEmpty(), false);
        QTest::keyClick(Agencies()->edtBrokersSearch, Qt::Key_Escape);
        QCOMPARE(list->topLevelItemCount(), all);

        // An agency's web site comes from the service: only http and https open.
        const int code = list->currentItem()->data(0, Qt::UserRole).toInt();
        UrlRecorder desktop;
        // One site is a bare host, which must open; the other is a file URL, which must not open
        // and must show a message instead.
        const struct {
            const char* site;
            bool opens;
        } sites[] = {{"www.inmo-sur.com.ar", true}, {"file:///etc/passwd", false}};
        for (const auto& site : sites) {
            int changed = 0;
            // Writes the web site straight into the local database; `changed` receives the number
            // of rows affected.
            QVERIFY(DB()->Exec(u"UPDATE `W_Inmobiliarias` SET `Inmo_website`='%1' WHERE `Inmo_Codigo`=%2;"_s
                                   .arg(QString::fromLatin1(site.site))
                                   .arg(code),
                               changed));
            // Leaving for the news section and coming back shows the agencies view again after the
            // database change.
            Click(window->btnFLNews);
            Click(window->btnFLBrokers);
            answers->shown.clear();
            const qsizetype before = desktop.opened.size();
            Click(Agencies()->btnBrokersWeb);
            // A site that opens gives exactly one recorded URL and no message; a refused site
            // gives no URL and one or more messages.
            QCOMPARE(desktop.opened.size() - before, site.opens ? 1 : 0);
            QCOMPARE(answers->shown.empty(), site.opens);
        }
        // The stored site had no scheme, so this checks that the opened URL carries http. value(0)
        // yields an empty URL if nothing was opened.
        QCOMPARE(desktop.opened.value(0).scheme(), u"http"_s);

        // The export writes the agencies' spreadsheet where the save dialog says.
        answers->shown.clear();
        const QString file = program->Root().Path() + u"inmobiliarias.xls"_s;
        // Supplies the path the next file dialog returns, so no real dialog appears.
        SetNextFileAnswer({file});
        Click(Agencies()->btnBrokersSLExport);
        // QTRY waits for the confirmation message, and the size check shows the file was actually
        // written.
        QTRY_COMPARE(int(answers->shown.size()), 1);
        QCOMPARE(answers->shown.front().text, u"Los datos se exportaron correctamente."_s);
        QVERIFY2(QFileInfo(file).size() > 1000, qPrintable(file));
    }

    void clientAddedReachesTheService()
    {
        Click(window->btnFLClients);
        QTRY_VERIFY(Clients()->lstboxClients->topLevelItemCount() > 0);
        SaveShotsAtSizes(window, u"clients"_s);
        answers->shown.clear();
        Click(Clients()->btnClientsAdd);
        // Pending is true while the add form is open and false again once a save succeeds.
        QVERIFY(Clients()->Pending());
        QCOMPARE(Clients()->lblCliFormTitle->text(), u"Formulario de alta de clientes"_s);
        QCOMPARE(QApplication::focusWidget(), Clients()->edtCliName);
        // Two characters are too few.
        ProgramFixture::Type(u"An"_s);
        Click(Clients()->btnCliSave);
        QCOMPARE(Shown().value(0), DirectoryText::NameTooShort);
        answers->shown.clear();
        QCOMPARE(QApplication::focusWidget(), Clients()->edtCliName);
        // Focus is still in the name field holding "An", so this text is appended to complete the
        // full name the later query looks up.
        TypeFocused(u"a Pérez"_s);
        TypeInto(Clients()->edtCliPhone, u"221 555-1234"_s);
        TypeInto(Clients()->edtCliEmail, u"ana.perez@correo.com.ar"_s);
        TypeInto(Clients()->edtCliLocality, u"La Plata"_s);
        SaveShotsAtSizes(window, u"clients-new"_s);
        Click(Clients()->btnCliSave);
        QVERIFY2(answers->shown.empty(), qPrintable(Shown().join(u'|')));
        QVERIFY(!Clients()->Pending());
        // The new client receives a code that IsLocalCode accepts and the state AM. The last check
        // of this test shows no client keeps AM after synchronising.
        const QString code =
            LocalValue(u"SELECT `Cli_Codigo` FROM `W_Clientes` WHERE `Cli_Nombre`='Ana Pérez' AND `Inmo_Codigo`=7;"_s);
        QVERIFY(IsLocalCode(code.toLongLong()));
        QCOMPARE(LocalValue(u"SELECT `Cli_Estado` FROM `W_Clientes` WHERE `Cli_Codigo`=%1;"_s.arg(code)), u"AM"_s);
        QCOMPARE(Clients()->lstboxClients->currentItem()->text(0), u"Ana Pérez"_s);

        // The same name again is refused.
        Click(Clients()->btnClientsAdd);
        // The same name in lowercase is refused too, so the duplicate check ignores case.
        TypeFocused(u"ana pérez"_s);
        Click(Clients()->btnCliSave);
        QCOMPARE(Shown().value(0), DirectoryText::DuplicateName);
        answers->shown.clear();
        Click(Clients()->btnCliCancel);

        Synchronise();
        MasterDb master(program->Service().DataFolder());
        // After Synchronise the service's own copy holds the phone number typed into the form.
        QCOMPARE(master.Value(u"SELECT `Cli_Te` FROM `W_Clientes` WHERE `Inmo_Codigo`=7 AND "
                              u"`Cli_Nombre`='Ana Pérez';"_s),
                 u"221 555-1234"_s);
        QCOMPARE(LocalValue(u"SELECT COUNT(*) FROM `W_Clientes` WHERE `Cli_Estado`='AM';"_s), u"0"_s);
    }

    void ownerCannotBeDeleted()
    {
        // Finds a local client of agency 7 in state OK who owns a listing; this relies on the row
        // seeded in initTestCase.
        const QString owner = LocalValue(
            u"SELECT `Cli_Nombre` FROM `W_Clientes` INNER JOIN `W_Propietarios` ON `Prot_Codigo`=`Cli_Codigo` "
            u"INNER JOIN `W_Propiedades` ON `W_Propiedades`.`Prop_Codigo`=`W_Propietarios`.`Prop_Codigo` "
            u"WHERE `W_Clientes`.`Inmo_Codigo`=7 AND `Cli_Tipo`=1 AND `Cli_Estado`='OK' LIMIT 1;"_s);
        QVERIFY(owner != u"<none>"_s);
        Click(window->btnFLClients);
        // The first 12 characters of the name narrow the list so ClickRow can reach the owner's
        // row.
        TypeInto(Clients()->edtClientsSearch, owner.left(12));
        QVERIFY(ClickRow(Clients()->lstboxClients, owner));
        QVERIFY(Clients()->btnCliVerProps->isVisible() && Clients()->btnCliVerProps->isEnabled());
        answers->shown.clear();
        // With the confirmation answered yes, the refusal comes from the ownership check; the
        // second message and the unchanged OK state show it.
        answers->answer = true;
        Click(Clients()->btnClientsDel);
        QCOMPARE(Shown(), (QStringList{DirectoryText::DeleteQuestion.arg(owner), DirectoryText::IsOwner}));
        QCOMPARE(LocalValue(u"SELECT `Cli_Estado` FROM `W_Clientes` WHERE `Cli_Nombre`='%1';"_s.arg(owner)), u"OK"_s);

        // The owner's listings open in the property list.
        Click(Clients()->btnCliVerProps);
        QTRY_COMPARE(window->CurrentSection(), int(TfrmMain::SecPropLayout));
        // Returning to clients and pressing Escape restores the full list for later tests.
        Click(window->btnFLClients);
        QTest::keyClick(Clients()->edtClientsSearch, Qt::Key_Escape);
    }

    // A click made while the database is being optimised is dropped: it neither acts during
    // the run (on a connection the run is reopening) nor later.
    void aClickDuringTheOptimisationIsDropped()
    {
        OpenConfigTab(1);
        QTRY_VERIFY(Config()->btnConfigOptimizeDB->isVisible());
        bool duringRun = false;
        // The timer fires only when the event loop runs, which happens inside the optimisation
        // started by the Click below. The lambda therefore sees the busy state from within the run
        // and sends its click and key there.
        QTimer::singleShot(0, window, [&] {
            duringRun = Busy().IsHeld() && Busy().Kind() == TBusyState::Maintenance;
            QTest::mouseClick(window->btnFLNews, Qt::LeftButton);
            QTest::keyClick(window, Qt::Key_PageDown);
        });
        Click(Config()->btnConfigOptimizeDB);
        // False here means the timer never fired during the run, so nothing was sent while the
        // database was busy.
        QVERIFY(duringRun);
        // Whatever waited in the queue is delivered now.
        QCoreApplication::processEvents();
        // Still in configuration, with news unchecked: neither the click nor PageDown took effect.
        QCOMPARE(window->CurrentSection(), int(TfrmMain::SecConfig));
        QVERIFY(window->btnFLConfig->isChecked() && !window->btnFLNews->isChecked());
        QVERIFY(window->btnFLNews->isEnabled() && Config()->btnConfigOptimizeDB->isEnabled());
        QVERIFY(!Busy().IsHeld());
    }

    void timeoutRangeAndRestart()
    {
        OpenConfigTab(1);
        QLineEdit* connect = Config()->edtConfigConnectTimeout;
        QTRY_VERIFY(connect->isVisible());
        // The timeout is shown in milliseconds with a dot as the thousands separator: 5000 appears
        // as "5.000".
        QCOMPARE(connect->text(), u"5.000"_s);
        SaveShotsAtSizes(window, u"options"_s);
        answers->shown.clear();
        // 1999 is one below the 2000 minimum, so it is refused with the range message. The setting
        // stays at or defaults to 5000, and the field shows "5.000" again.
        TypeInto(connect, u"1999"_s);
        QTest::keyClick(connect, Qt::Key_Return);
        QCOMPARE(Shown(), QStringList{u"El tiempo de espera debe estar entre 2.000 y 120.000 milisegundos."_s});
        QCOMPARE(ReadSetting(Setting::ConnectTimeout).isEmpty() ? u"5000"_s : ReadSetting(Setting::ConnectTimeout),
                 u"5000"_s);
        QCOMPARE(connect->text(), u"5.000"_s);
        answers->shown.clear();
        // "2.000" with the separator is accepted and stored as "2000"; ConnectTimeoutMs reads it
        // back as 2000.
        TypeInto(connect, u"2.000"_s);
        QTest::keyClick(connect, Qt::Key_Return);
        QVERIFY2(answers->shown.empty(), qPrintable(Shown().join(u'|')));
        QCOMPARE(ReadSetting(Setting::ConnectTimeout), u"2000"_s);
        QCOMPARE(ConnectTimeoutMs(), 2000);

        // Restarting proves the value was persisted and not only held in memory.
        Restart();
        OpenConfigTab(1);
        QTRY_VERIFY(Config()->edtConfigConnectTimeout->isVisible());
        // StripThousands removes the separator, so "2.000" compares as 2000.
        QCOMPARE(StripThousands(Config()->edtConfigConnectTimeout->text()).toInt(), 2000);
        QCOMPARE(ConnectTimeoutMs(), 2000);
        // Hardware rendering is stored for the next start, and the user is told so.
        answers->shown.clear();
        Click(Config()->chkConfigUseDirect2D);
        QCOMPARE(ReadSetting(Setting::UseHardwareRendering), u"True"_s);
        QCOMPARE(Shown(), QStringList{u"Debe reiniciar el sistema para que los cambios tengan efecto."_s});
        answers->shown.clear();
        // Restoring writes both defaults back: 5000 for connecting and 60000 for reading.
        Click(Config()->btnConfigRestoreTimeouts);
        QCOMPARE(ReadSetting(Setting::ConnectTimeout), u"5000"_s);
        QCOMPARE(ReadSetting(Setting::ReadTimeout), u"60000"_s);

        QCOMPARE(Config()->lblConfigSysService->text(), u"OK"_s);
        // Remote support opens the service's own agency's site.
        answers->shown.clear();
        {
            // The recorder is scoped to this block so its handlers are removed before the
            // remaining checks.
            UrlRecorder desktop;
            Click(Config()->btnConfigSupport);
            QVERIFY2(answers->shown.empty(), answers->shown.empty() ? "" : qPrintable(answers->shown[0].text));
            QCOMPARE(desktop.opened.size(), 1);
            QCOMPARE(desktop.opened.front().host(), u"www.korvel.com.ar"_s);
        }
        QCOMPARE(Config()->lblConfigSysUser->text().endsWith(u"(Administrador)"_s), true);
    }

    void userFormLeavesLoginAndPasswordAlone()
    {
        OpenUsersTab();
        SaveShotsAtSizes(window, u"users"_s);
        const QString name = LocalValue(u"SELECT `Usuario_Nombre` FROM `W_Usuarios` WHERE `Usuario_Login`='carga1';"_s);
        const QString digest =
            LocalValue(u"SELECT `Usuario_Password` FROM `W_Usuarios` WHERE `Usuario_Login`='carga1';"_s);
        QVERIFY(ClickRow(Config()->lstboxUsers, name));
        // An existing user's password appears as eight asterisks, never as its stored value.
        QCOMPARE(Config()->edtUserPassword->text(), u"********"_s);
        Click(Config()->btnUsersMod);
        QCOMPARE(Config()->lblUserFormTitle->text(), u"Formulario de modificación de usuarios"_s);
        // The login and the password of an existing user are not the form's to change.
        QTest::mouseClick(Config()->edtUserPassword, Qt::LeftButton);
        QTest::keyClicks(Config()->edtUserPassword, u"otra1234"_s);
        QTest::mouseClick(Config()->edtUserLogin, Qt::LeftButton);
        QTest::keyClicks(Config()->edtUserLogin, u"x"_s);
        TypeInto(Config()->edtUserPhone, u"221 444-0000"_s);
        SaveShotsAtSizes(window, u"users-modify"_s);
        Click(Config()->btnUsersSave);
        QVERIFY2(answers->shown.empty(), qPrintable(Shown().join(u'|')));
        QCOMPARE(LocalValue(u"SELECT `Usuario_Password` FROM `W_Usuarios` WHERE `Usuario_Login`='carga1';"_s), digest);
        QCOMPARE(LocalValue(u"SELECT `Usuario_Te` FROM `W_Usuarios` WHERE `Usuario_Login`='carga1';"_s),
                 u"221 444-0000"_s);
        // The modified user is in state AM, which marks a change the next Synchronise sends.
        QCOMPARE(LocalValue(u"SELECT `Usuario_Estado` FROM `W_Usuarios` WHERE `Usuario_Login`='carga1';"_s), u"AM"_s);

        // A new user's password is stored as its digest.
        Click(Config()->btnUsersAdd);
        TypeFocused(u"Julia Gómez"_s);
        TypeInto(Config()->edtUserPhone, u"221 333-2222"_s);
        TypeInto(Config()->edtUserEmail, u"julia@inmo.com.ar"_s);
        TypeInto(Config()->edtUserLogin, u"julia"_s);
        // "abc" is refused as too short; "clave12" is then accepted and stored as its MD5 hex
        // digest, compared case-insensitively.
        TypeInto(Config()->edtUserPassword, u"abc"_s);
        Click(Config()->btnUsersSave);
        QCOMPARE(Shown(), QStringList{DirectoryText::PasswordTooShort});
        answers->shown.clear();
        TypeInto(Config()->edtUserPassword, u"clave12"_s);
        Click(Config()->btnUsersSave);
        QVERIFY2(answers->shown.empty(), qPrintable(Shown().join(u'|')));
        QCOMPARE(LocalValue(u"SELECT `Usuario_Password` FROM `W_Usuarios` WHERE `Usuario_Login`='julia';"_s).toLower(),
                 Md5Hex(u"clave12"_s).toLower());

        // The administrator cannot be deleted.
        const QString admin = LocalValue(u"SELECT `Usuario_Nombre` FROM `W_Usuarios` WHERE `Usuario_Login`='admin';"_s);
        QVERIFY(ClickRow(Config()->lstboxUsers, admin));
        Click(Config()->btnUsersDel);
        QCOMPARE(Shown(), QStringList{DirectoryText::AdminCannotBeDeleted});
        answers->shown.clear();

        // The seller reassignment dialog.
        {
            DialogDriver driver;
            QString message;
            // The handler reacts to any QDialog but acts only on the reassignment dialog. It
            // presses Reassign with no seller chosen, keeps the message shown and closes the
            // dialog.
            driver.On("QDialog", [&message](QWidget* dialog) {
                if (dialog->objectName() != u"TfrmReassignSeller"_s)
                    return;
                SaveShot(dialog, u"dialog-reassign"_s);
                QTest::mouseClick(dialog->findChild<QPushButton*>(u"btnReassign"_s), Qt::LeftButton);
                message = dialog->findChild<QLabel*>(u"lblReassignMsg"_s)->text();
                SaveShot(dialog, u"dialog-reassign-message"_s);
                QTest::mouseClick(dialog->findChild<QPushButton*>(u"btnReassignClose"_s), Qt::LeftButton);
            });
            Click(Config()->btnUsersReassign);
            QCOMPARE(message, u"Debe elegir el nombre del vendedor al que se le reasignarán las propiedades."_s);
        }
        // After Synchronise the service holds the new user's digest and the modified phone number.
        Synchronise();
        MasterDb master(program->Service().DataFolder());
        QCOMPARE(
            master.Value(u"SELECT `Usuario_Password` FROM `W_Usuarios` WHERE `Usuario_Login`='julia';"_s).toLower(),
            Md5Hex(u"clave12"_s).toLower());
        QCOMPARE(master.Value(u"SELECT `Usuario_Te` FROM `W_Usuarios` WHERE `Usuario_Login`='carga1';"_s),
                 u"221 444-0000"_s);
    }

    void credentialsOnlyThroughTheDialog()
    {
        // A data-entry user sees the users but changes nobody's data or password.
        Restart(u"carga3"_s, u"demo"_s);
        OpenUsersTab();
        const QString admin = LocalValue(u"SELECT `Usuario_Nombre` FROM `W_Usuarios` WHERE `Usuario_Login`='admin';"_s);
        QVERIFY(ClickRow(Config()->lstboxUsers, admin));
        for (QPushButton* b : {Config()->btnUsersMod, Config()->btnUsersDel, Config()->btnUsersAdd})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(Config()->lblUsersReadOnly->isVisible());
        QVERIFY(Config()->edtUserPassword->isReadOnly());
        // The credentials button says why it opens nothing.
        {
            DialogDriver driver;
            // If the credentials dialog ever opened, it would be rejected at once. After 100 ms
            // the test requires that it was never seen and that exactly one message mentioning the
            // administrator was shown.
            driver.On("TfrmUserCredentials", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
            answers->shown.clear();
            Click(Child<QPushButton>(window, u"btnUsrChgCre"_s));
            QTest::qWait(100);
            QVERIFY(!driver.seen.contains(u"TfrmUserCredentials"_s));
            QCOMPARE(answers->shown.size(), size_t(1));
            QVERIFY(answers->shown[0].text.contains(u"administrador"_s));
        }
        SaveShotsAtSizes(window, u"users-data-entry"_s);

        // The administrator changes carga3's password through the dialog; the new one logs in.
        Restart();
        OpenUsersTab();
        const QString user = LocalValue(u"SELECT `Usuario_Nombre` FROM `W_Usuarios` WHERE `Usuario_Login`='carga3';"_s);
        QVERIFY(ClickRow(Config()->lstboxUsers, user));
        {
            DialogDriver driver;
            // Fills the credentials dialog. The code is taken from the digest the dialog keeps,
            // passed through DrawnCaptchaCode.
            driver.On("TfrmUserCredentials", [](QWidget* w) {
                auto* dialog = static_cast<TfrmUserCredentials*>(w);
                TypeInto(dialog->edtCurrentPsw, u"demo"_s);
                TypeInto(dialog->edtNewPsw1, u"nueva77"_s);
                TypeInto(dialog->edtNewPsw2, u"nueva77"_s);
                TypeInto(dialog->edtFwKey, u"DEMO0007"_s);
                TypeInto(dialog->edtCAPTCHA, DrawnCaptchaCode(dialog->CaptchaDigestKept()));
                SaveShot(dialog, u"dialog-credentials"_s);
                QTest::mouseClick(dialog->btnChange, Qt::LeftButton);
                // If the dialog is still open, the change was refused. Its message is logged and
                // the dialog rejected so the test does not hang; the success check below then
                // fails.
                if (dialog->isVisible()) {
                    qWarning("%s", qPrintable(dialog->lblMsg->text()));
                    dialog->reject();
                }
            });
            Click(Child<QPushButton>(window, u"btnUsrChgCre"_s));
            QTRY_VERIFY(driver.seen.contains(u"TfrmUserCredentials"_s));
            // Waits until no modal dialog remains, so the message recorded after the change is in
            // `shown`.
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }
        QCOMPARE(Shown().value(0), u"Los datos de acceso se cambiaron correctamente."_s);
        TSessionValues session = CurrentSessionValues();
        session.UserName = u"carga3"_s;
        session.Password = u"nueva77"_s;
        // A session check counts as a login only when it returns no error text and the service
        // confirms the session; the new password must pass and the old one fail.
        const auto logsIn = [](const TSessionValues& s) {
            TSessionAnswer answer;
            return RequestSessionCheck(s, answer).isEmpty() && answer.Confirmed;
        };
        QVERIFY(logsIn(session));
        session.Password = u"demo"_s;
        QVERIFY(!logsIn(session));
    }
};

// Creates the application and runs the slots in declaration order, which the shared program state
// relies on.
QTEST_MAIN(TestDirectoryWindow)
#include "test_DirectoryWindow.moc"
