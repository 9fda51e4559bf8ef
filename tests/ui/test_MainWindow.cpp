/*
 * Qt Test suite that drives the whole program through ProgramFixture: the fixture installs a demo
 * agency, runs a local service, starts the program and hands back the main window. DialogDriver
 * answers modal dialogs by class name, and ScriptedAnswerer records the messages the program
 * shows. init builds a fresh fixture and a 1280 × 800 screen before each test, and cleanup
 * destroys it and fails the test if any fatal call was recorded. The startup tests call
 * RunStartupSequence directly under a splash whose start timer is stopped. Tests also set and read
 * program globals such as SyncInProgress, SyncEnabled, StartupSyncPending and ForceClose to steer
 * and check the program.
 */
#include "app/Startup.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "records/BrokerData.h"
#include "records/UserData.h"
#include "search/Filter.h"
#include "search/Marks.h"
#include "search/ResultLists.h"
#include "support/ClientSetup.h"
#include "support/DialogDriver.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "support/ServiceProcess.h"
#include "support/TestRoot.h"
#include "sync/Captcha.h"
#include "sync/Dwl.h"
#include "sync/Import.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "sync/SyncRun.h"
#include "sync/Terms.h"
#include "sync/Upload.h"
#include "sync/WireProtocol.h"
#include "ui/directory/ClientsView.h"
#include "ui/properties/FilterPanel.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/PropertySection.h"
#include "ui/shell/TfrmMain.h"
#include "ui/shell/TfrmSplash.h"
#include "ui/sync/SyncSection.h"
#include "ui/sync/TfrmDownload.h"
#include "ui/sync/TfrmFirstRun.h"
#include "ui/sync/TfrmLogin.h"
#include "ui/sync/TfrmSyncDlg.h"
#include "ui/sync/TfrmToS.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Dialog handler for the terms window: the driver passes the dialog as a plain QWidget, so it is
// cast back, and the agreement box is ticked before OK is pressed.
void AcceptTerms(QWidget* w)
{
    auto* terms = static_cast<TfrmToS*>(w);
    terms->chkAgree->setChecked(true);
    terms->btnOk->click();
}

// Dialog handler for the login window: saves a screenshot of the window as it first shows, then
// fills in the user and password of the installed demo agency and presses the login button.
void LogIn(QWidget* w)
{
    auto* login = static_cast<TfrmLogin*>(w);
    SaveShot(login, u"startup-login"_s);
    login->edtUsr->setText(u"admin"_s);
    login->edtPsw->setText(u"demo"_s);
    login->btnLogin->click();
}

// The text the captcha with this digest draws, so a test can type the right code or one that
// differs from it on purpose.
QString DrawnCode(const QString& digest)
{
    return DrawnCaptchaCode(digest);
}

// Clicks a widget as a person does: in its middle, with the left button.
void Click(QWidget* widget)
{
    // A failed check here returns from this helper only; Qt Test marks the test as failed, but the
    // calling test goes on to its next line.
    QVERIFY2(widget, "no widget to click");
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + u" is not visible"_s));
    // A real mouse press and release at the centre, so the widget's own mouse handling runs. Only
    // visibility is checked, so a disabled widget still receives the click and may ignore it.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Finds a descendant by object name; null when there is none or it has another type, and callers
// pass that straight to Click or dereference it.
template <typename T> T* Child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// The mark box of the n-th row that can be marked (withdrawn listings cannot).
QCheckBox* MarkBox(TPropertyList* list, int n)
{
    // Rows are walked in list order. Rows without an enabled box stop the && before n-- runs, so
    // only markable rows are counted. Example with n = 1, where row 0 is markable, row 1 withdrawn
    // and row 2 markable: row 0 turns n into 0 and fails the test, row 1 is skipped, and row 2
    // passes, so row 2's box is returned.
    for (int row = 0; row < list->lstboxResult->count(); ++row) {
        QWidget* widget = list->lstboxResult->itemWidget(list->lstboxResult->item(row));
        auto* box = widget ? widget->findChild<QCheckBox*>(u"chkMark"_s) : nullptr;
        if (box && box->isEnabled() && n-- == 0)
            return box;
    }
    // Fewer markable rows than asked for: null, and Click then fails its check.
    return nullptr;
}

QString FocusName()
{
    // Empty when nothing has the focus, so a comparison with a name simply fails.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

bool LogHas(const TestRoot& root, const QString& code, const QString& text)
{
    // The code, followed by ": ", and the text must both be on the same log line.
    for (const QString& line : root.LogLines())
        if (line.contains(code + u": "_s) && line.contains(text))
            return true;
    return false;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calling init before each one and
// cleanup after it.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any test, so every window the tests build and photograph uses the
    // application's style.
    void initTestCase() { ApplyAppStyle(*qApp); }
    void init();
    void cleanup();

    void propertiesReadyAfterLogin();
    void quickSearchAndFilterRules();

    void firstStartThroughFirstRunAndLogin();
    void aFailureAfterTheTermsCanBeTriedAgain();
    void secondStartSkipsTheFirstRun();
    // startRefusals runs once for each row added here, and each run gets its own fixture from
    // init.
    void startRefusals_data();
    void startRefusals();
    void dateFormatCheck();
    void updateCancelledEndsTheStart();
    void unsignedUpdateIsRefusedAndTheStartGoesOn();
    void changeLogShownOnce();

    // openingSizes runs once for each screen height added here.
    void openingSizes_data();
    void openingSizes();
    void sectionsAndOfflineStart();
    void pendingChangesBadge();
    void closeRequest();
    void offlineAfterThreeFailuresAndBack();
    void validationBeforeSendingChanges();
    void helpDocument();
    void closingAsksAboutMarks();
    void loginEnteredTwiceAsksTheServiceOnce();

private:
    // The program starts from an installed demo agency and logs admin in.
    TfrmMain* StartProgram(ProgramFixture::Options options = {});
    // Owns the installed program, its service and its folders; init replaces it before every test,
    // and the update tests replace it again with their own service options.
    std::unique_ptr<ProgramFixture> m_program;
};

// A new fixture for each test, so no test sees another's database, service or folders.
void TestMainWindow::init()
{
    m_program = std::make_unique<ProgramFixture>();
    // The fixture reports construction failures through Error instead of throwing.
    QVERIFY2(m_program->Error().isEmpty(), qPrintable(m_program->Error()));
    // Every test starts from a 1280 × 800 screen unless it sets its own, as startRefusals and
    // openingSizes do.
    SetScreenSizeOverride(QSize(1280, 800));
}

void TestMainWindow::cleanup()
{
    // The fatal calls live in the fixture, so they are copied before it is destroyed.
    const auto calls = m_program->Fatal().calls;
    // The fixture is destroyed before the check, so the program is torn down even when the check
    // fails and returns.
    m_program.reset();
    // Only the first recorded fatal message is shown in the failure.
    QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
}

TfrmMain* TestMainWindow::StartProgram(ProgramFixture::Options options)
{
    // An install failure gives null without a warning; only a start failure logs the fixture's
    // error.
    if (!m_program->Install())
        return nullptr;
    // The fixture's dialog handlers, if any, come from the options and answer the startup dialogs.
    TfrmMain* window = m_program->Start(options);
    if (!window)
        qWarning("%s", qPrintable(m_program->Error()));
    return window;
}

// QPointer, because the window deletes itself once closed; the test waits for it to become null.
void TestMainWindow::firstStartThroughFirstRunAndLogin()
{
    // There must be no database yet: Start is called without Install, and the first-run setup is
    // expected below.
    QVERIFY(!QFile::exists(Paths.DatabaseFile));
    ProgramFixture::Options options;
    options.firstSync = true;
    // Handlers are registered by dialog class name and run while that dialog is modal; their
    // clicks on OK run its action inside the dialog's own loop.
    options.dialogs = [](DialogDriver& driver) {
        driver.On("TfrmFirstRun", [](QWidget* w) {
            auto* setup = static_cast<TfrmFirstRun*>(w);
            setup->edtInmoCodigo->setText(u"7"_s);
            setup->edtUsr->setText(u"admin"_s);
            setup->edtPsw->setText(u"demo"_s);
            setup->btnOk->click();
        });
        driver.On("TfrmToS", AcceptTerms);
    };
    QPointer<TfrmMain> window = m_program->Start(options);
    QVERIFY2(window, qPrintable(m_program->Error()));
    // The dialogs in the order they opened: the setup, its terms, then the login.
    QCOMPARE(m_program->DialogsSeen(), (QStringList{u"TfrmFirstRun"_s, u"TfrmToS"_s, u"TfrmLogin"_s}));
    QVERIFY(window->isVisible());
    // QTRY polls until the splash has gone.
    QTRY_VERIFY(!Splash());

    // The first synchronisation runs, counts down and hands over to the messages.
    QTRY_COMPARE_WITH_TIMEOUT(window->CurrentSection(), int(TfrmMain::SecNews), 60000);
    QVERIFY(!SyncInProgress);
    QVERIFY(!StartupSyncPending);
    QVERIFY(window->btnFLNews->isChecked());
    QVERIFY(!window->btnFLUpdate->isChecked());
    QVERIFY(window->layoutSync->mmoSyncLog->toPlainText().contains(u"Tiempo total"_s));
    // The first run recorded the version of its import, so the first synchronisation asks
    // only for what changed since and downloads nothing again.
    const QString firstSyncLog = window->layoutSync->mmoSyncLog->toPlainText();
    QVERIFY2(firstSyncLog.contains(u"Los datos están actualizados."_s), qPrintable(firstSyncLog));
    QVERIFY2(!firstSyncLog.contains(u" registros"_s), qPrintable(firstSyncLog));
    // The import's data version was stored, which is what lets the first synchronisation ask only
    // for what changed.
    QVERIFY(ReadSetting(Setting::DataVersion).toInt() > 0);
    QCOMPARE(window->layoutSync->lblSyncKorvelStatus->text(), u"OK"_s);
    QVERIFY(window->windowTitle().contains(CurrentBroker.Name));
    QCOMPARE(window->titBtnUpdate->text(), MainText::OnlineTitle);
    QVERIFY(DB() && DB()->Connected());
    QCOMPARE(SessionUserName, u"admin"_s);

    // Pairs of a first-level button and the name of its screenshot.
    const std::pair<QPushButton*, const char*> sections[] = {{window->btnFLProps, "main-properties"},
                                                             {window->btnFLNews, "main-news"},
                                                             {window->btnFLBrokers, "main-agencies"},
                                                             {window->btnFLClients, "main-clients"},
                                                             {window->btnFLConfig, "main-configuration"}};
    for (const auto& [button, shot] : sections) {
        Click(button);
        // Each button carries its section number in its "tag" property.
        QCOMPARE(window->CurrentSection(), button->property("tag").toInt());
        int pressed = 0;
        // Exactly one of the six first-level buttons may stay checked after any click.
        for (QPushButton* b : {window->btnFLProps, window->btnFLNews, window->btnFLBrokers, window->btnFLClients,
                               window->btnFLUpdate, window->btnFLConfig})
            pressed += b->isChecked() ? 1 : 0;
        QCOMPARE(pressed, 1);
        QVERIFY(button->isChecked());
        SaveShot(window, QString::fromLatin1(shot));
    }
    // The widget's name is the failure message, so a missing widget is named.
    for (const char* name : {"lstboxResult", "edtPropSearch", "edtFilterTexto"})
        QVERIFY2(window->findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(window->findChild<QLineEdit*>(u"edtFilterTexto"_s)->maxLength(), 255);

    // A run by the button ends with its finished message, no count-down.
    Click(window->btnFLUpdate);
    QCOMPARE(window->CurrentSection(), int(TfrmMain::SecSync));
    QVERIFY(!SyncInProgress);
    QCOMPARE(window->layoutSync->lblSyncMessage->text(), SyncRunText::Finished);
    // A run started by the button ends without the count-down the start's run uses.
    QVERIFY(!window->SyncRuns()->timerCountDown->isActive());
    SaveShot(window, u"main-synchronisation"_s);

    // ForceClose is set before closing; the window is then waited for until it is deleted, and the
    // database is expected to be closed.
    ForceClose = true;
    window->close();
    QTRY_VERIFY(window.isNull());
    QVERIFY(!DB());
}

// The setup runs modal, as the entry shows it. A download that fails after the terms were
// accepted brings the entry page back with the reason, and a second attempt installs.
void TestMainWindow::aFailureAfterTheTermsCanBeTriedAgain()
{
    QVERIFY(!QFile::exists(Paths.DatabaseFile));
    // The service's dbfile answer fails once, so the first attempt after the terms fails and the
    // second one installs.
    QVERIFY(m_program->Service().InjectFault(u"dbfile"_s, u"http500"_s, 0, 1));
    QString reason;
    bool entryShown = false;
    ProgramFixture::Options options;
    // Captured by reference: the handler fills reason and entryShown while the setup dialog is
    // modal.
    options.dialogs = [&](DialogDriver& driver) {
        driver.On("TfrmFirstRun", [&](QWidget* w) {
            auto* setup = static_cast<TfrmFirstRun*>(w);
            setup->edtInmoCodigo->setText(u"7"_s);
            setup->edtUsr->setText(u"admin"_s);
            setup->edtPsw->setText(u"demo"_s);
            // The whole attempt runs inside this click, so once it returns the reason and the
            // entry page are already there.
            setup->btnOk->click();
            reason = setup->lblMsg->text();
            entryShown = setup->isVisible() && setup->edtInmoCodigo->isVisible() && setup->btnOk->isEnabled();
            // The person reads the reason and tries again later, from the dialog's own loop.
            QPointer<TfrmFirstRun> again(setup);
            // The retry is queued with the dialog as its context, so it runs from the dialog's own
            // loop after this handler returns, as a second press by the person would.
            QTimer::singleShot(300, setup, [again] {
                if (again)
                    again->btnOk->click();
            });
        });
        driver.On("TfrmToS", AcceptTerms);
    };
    QPointer<TfrmMain> window = m_program->Start(options);
    QVERIFY2(window, qPrintable(m_program->Error()));
    QVERIFY2(!reason.isEmpty(), "the failed attempt said nothing");
    QVERIFY(entryShown);
    // The terms show once for each attempt; the login shows once.
    QCOMPARE(m_program->DialogsSeen(), (QStringList{u"TfrmFirstRun"_s, u"TfrmToS"_s, u"TfrmToS"_s, u"TfrmLogin"_s}));
    QVERIFY(QFile::exists(Paths.DatabaseFile));
    ForceClose = true;
    window->close();
    QTRY_VERIFY(window.isNull());
}

// The setting is written straight into the database before Start, and the database is closed again
// so the program opens it itself.
void TestMainWindow::propertiesReadyAfterLogin()
{
    // The agency keeps "Activas" as the choice of its own list.
    QVERIFY(m_program->Install());
    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    // With the own-list choice at "1", the combo shows index 1 and the own list counts only rows
    // of agency 7 with Prop_Estado 2 and StandBy_Codigo 1.
    QVERIFY(WriteSetting(Setting::DefaultOwnFilter, u"1"_s));
    CloseDatabase();
    // Declared before Start, so every message shown from here on is recorded; none may appear when
    // the filter is applied.
    ScriptedAnswerer messages;
    QPointer<TfrmMain> window = m_program->Start();
    QVERIFY2(window, qPrintable(m_program->Error()));
    Click(window->btnFLProps);
    QCOMPARE(window->CurrentSection(), int(TfrmMain::SecProps));
    TPropertyList* list = window->Properties()->PropertyList;
    QCOMPARE(list->CurrentMode(), int(TRMOwnAmpliado));
    QCOMPARE(list->cboOwnFastFilter->currentIndex(), 1);
    // The list's count is compared with a count read straight from the database.
    QCOMPARE(qint64(list->ResultSet()->RecordCount()),
             ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Inmo_Codigo`=7 AND `Prop_Estado`=2 AND "
                       u"`StandBy_Codigo`=1;"_s));
    SaveShotsAtSizes(window, u"main-properties-own"_s);

    // The filter panel is prepared from the data: lists, currencies and ranges up to the
    // data's date.
    TFilterPanel* panel = window->Properties()->FilterPanel;
    // The panel's date ranges end at the date of the last synchronisation.
    const QDate dataDate = LastSyncTime().date();
    // The data date must lie after a fixed early date, so an unset date fails here.
    QVERIFY(dataDate > QDate(1992, 8, 1));
    QVERIFY(Child<QListWidget>(panel, "lstboxFilter1")->count() >= 5);
    QVERIFY(Child<QComboBox>(panel, "cboFilterMoneda")->count() > 0);
    for (const char* name : {"edtFilterIngresoHasta", "edtFilterModHasta"}) {
        QCOMPARE(Child<QDateEdit>(panel, name)->date(), dataDate);
        QCOMPARE(Child<QDateEdit>(panel, name)->maximumDate(), dataDate);
    }
    QCOMPARE(Child<QLineEdit>(panel, "edtFilterAnoHasta")->text(), QString::number(dataDate.year()));
    SaveShotsAtSizes(window, u"filter-panel"_s);

    // "Aplicar filtro" with the filter as the program left it finds the current listings.
    Click(Child<QPushButton>(panel, "btnFilterApply"));
    QCOMPARE(list->CurrentMode(), int(TRMAmpliado));
    QVERIFY(list->ResultSet()->RecordCount() > list->PageSize());
    QVERIFY(messages.shown.empty());
    SaveShotsAtSizes(window, u"main-filter-results"_s);
    // Back to the expanded layout before the paging checks, which run on it.
    Click(list->btnPropListSummary);
    QCOMPARE(list->CurrentMode(), int(TRMResumido));
    SaveShotsAtSizes(window, u"main-filter-results-summary"_s);
    Click(list->btnPropListExpanded);

    // Page Down with the focus in the list shows the next page.
    list->lstboxResult->setFocus(Qt::MouseFocusReason);
    QCOMPARE(FocusName(), u"lstboxResult"_s);
    ProgramFixture::Key(Qt::Key_PageDown);
    QCOMPARE(list->CurrentPage(), 2);
    QCOMPARE(FocusName(), u"lstboxResult"_s);
    ProgramFixture::Key(Qt::Key_PageUp);
    QCOMPARE(list->CurrentPage(), 1);

    // A row's card, and the card's keys.
    const QStringList codes = list->PageCodes();
    // A click on row 1 through the viewport opens the card of the second row.
    QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {},
                      list->lstboxResult->visualItemRect(list->lstboxResult->item(1)).center());
    QCOMPARE(window->Properties()->ResultMode, int(TRMFicha));
    QCOMPARE(QString::number(window->Properties()->PropertyCard->PropertyCode()), codes[1]);
    SaveShotsAtSizes(window, u"main-property-card"_s);
    // In the card, Page Down moves to the next row's card, here row 2.
    ProgramFixture::Key(Qt::Key_PageDown);
    QCOMPARE(QString::number(window->Properties()->PropertyCard->PropertyCode()), codes[2]);
    // Back from the card, the list is on the page it was left on.
    Click(window->Properties()->btnPropCardBack);
    QCOMPARE(list->CurrentPage(), 1);

    // The marked list switches between its two layouts.
    Click(MarkBox(list, 0));
    QCOMPARE(window->Properties()->lblBtnPropMarks2->text(), u"1 propiedad"_s);
    // The marked list has its own pair of modes, reached with the same two layout buttons.
    Click(window->Properties()->btnSLPropMarks);
    QCOMPARE(list->CurrentMode(), int(TRMMarkAmpliado));
    Click(list->btnPropListSummary);
    QCOMPARE(list->CurrentMode(), int(TRMMarkResumido));
    Click(list->btnPropListExpanded);
    QCOMPARE(list->CurrentMode(), int(TRMMarkAmpliado));
}

void TestMainWindow::quickSearchAndFilterRules()
{
    // Messages are answered by the recorder, so the confirmation and information shown below can
    // be counted.
    ScriptedAnswerer messages;
    QPointer<TfrmMain> window = StartProgram();
    QVERIFY(window);
    Click(window->btnFLProps);
    TPropertyList* list = window->Properties()->PropertyList;
    TFilterPanel* panel = window->Properties()->FilterPanel;

    // Letters, digits, blanks and "-" only; a pasted text with anything else empties it.
    Click(window->Properties()->edtPropSearch);
    QCOMPARE(FocusName(), u"edtPropSearch"_s);
    ProgramFixture::Type(u"12a$%-7 x<"_s);
    QCOMPARE(window->Properties()->edtPropSearch->text(), u"12a-7 x"_s);
    // The pasted text holds ";", which is not allowed, so the whole field is emptied rather than
    // filtered.
    QApplication::clipboard()->setText(u"0007-00012; x"_s);
    // Ctrl+A first, so the paste replaces the typed text.
    ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
    ProgramFixture::Key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(window->Properties()->edtPropSearch->text(), QString());
    // Tab leads on to the filter's fields, in the order of the form.
    ProgramFixture::Key(Qt::Key_Tab);
    QCOMPARE(FocusName(), u"edtFilterPrecioDesde"_s);
    ProgramFixture::Key(Qt::Key_Tab);
    QCOMPARE(FocusName(), u"edtFilterPrecioHasta"_s);
    ProgramFixture::Key(Qt::Key_Tab);
    QCOMPARE(FocusName(), u"cboFilterMoneda"_s);

    // The quick search resets the filter without its default entries.
    const qint64 code = list->PageCodes().first().toLongLong();
    Click(window->Properties()->edtPropSearch);
    ProgramFixture::Type(FormatCode(code));
    ProgramFixture::Key(Qt::Key_Return);
    QCOMPARE(list->CurrentMode(), int(TRMSrchAmpliado));
    QCOMPARE(list->PageCodes(), QStringList{QString::number(code)});
    // The filter reset by the quick search leaves the state list empty rather than filled with its
    // default entries.
    QVERIFY(panel->State().Set(FilterList::Estado).empty());

    // "Nuevo filtro" and "Aplicar filtro": the quick-search text goes, the search starts
    // afresh, ordered by price from its first page, however the last one was left.
    Click(Child<QPushButton>(panel, "btnFilterNew"));
    Click(Child<QPushButton>(panel, "btnFilterApply"));
    QCOMPARE(window->Properties()->edtPropSearch->text(), QString());
    QCOMPARE(list->CurrentMode(), int(TRMAmpliado));
    // Page 2 and the location order are set first, so the next apply can be seen to bring back
    // page 1 and the price order.
    Click(list->btnPropNavRight);
    QCOMPARE(list->CurrentPage(), 2);
    // The header is built again with each list: a caption is looked up when clicked.
    const auto header = [list](const QString& key) -> QLabel* {
        for (QLabel* label : list->rectHeaderExp->findChildren<QLabel*>())
            if (label->property("sortKey").toString() == key)
                return label;
        return nullptr;
    };
    Click(header(u"Ubicacion"_s));
    QCOMPARE(list->State(TListFamily::Search).SortKey, u"Ubicacion"_s);
    Click(list->btnPropNavRight);
    // The apply resets the page to 1 and the order to price ascending.
    Click(Child<QPushButton>(panel, "btnFilterApply"));
    QCOMPARE(list->CurrentPage(), 1);
    QCOMPARE(list->State(TListFamily::Search).SortKey, u"Precio"_s);
    QVERIFY(!list->State(TListFamily::Search).Descending);

    // With marks, an empty filter still asks about them first.
    Click(MarkBox(list, 0));
    QListWidget* entries = Child<QListWidget>(panel, "lstboxFilter1");
    // Clicking entries 0 and 2 leaves the state list with nothing chosen, as the next check
    // confirms.
    for (const int row : {0, 2})
        QTest::mouseClick(entries->viewport(), Qt::LeftButton, {},
                          entries->visualItemRect(entries->item(row)).center());
    QVERIFY(panel->State().Set(FilterList::Estado).empty());
    // Cleared so that only this apply's messages are counted: a confirmation about the marks, then
    // information about the filter.
    messages.shown.clear();
    Click(Child<QPushButton>(panel, "btnFilterApply"));
    QCOMPARE(messages.shown.size(), size_t(2));
    QCOMPARE(messages.shown[0].kind, TMessageKind::Confirmation);
    QCOMPARE(messages.shown[1].kind, TMessageKind::Information);
    // The refused filter leaves the list as it was: its rows still order by a header.
    const QStringList shown = list->PageCodes();
    QCOMPARE(list->State(TListFamily::Search).SortKey, u"Precio"_s);
    Click(header(u"Ubicacion"_s));
    QVERIFY(m_program->Fatal().calls.empty());
    QCOMPARE(list->State(TListFamily::Search).SortKey, u"Ubicacion"_s);
    QCOMPARE(list->PageCodes().size(), shown.size());

    // Codes copied elsewhere are offered on the panel and searched like the quick search.
    QStringList two = list->PageCodes().mid(0, 2);
    // Codes are offered only as this prefix followed by the codes joined with commas.
    QApplication::clipboard()->setText(u"Korvel_Prop_Codes:"_s + two.join(u','));
    auto* clipboard = Child<QPushButton>(panel, "btnFilterClipboard");
    // The panel's button appears when the clipboard holds such a text, so it is polled for.
    QTRY_VERIFY(clipboard->isVisible());
    Click(clipboard);
    QCOMPARE(list->CurrentMode(), int(TRMSrchAmpliado));
    QStringList found = list->PageCodes();
    // Both lists are sorted because the search's order need not match the order the codes were
    // copied in.
    found.sort();
    two.sort();
    QCOMPARE(found, two);
    // Cleared so the clipboard button does not appear in later tests.
    QApplication::clipboard()->clear();
}

void TestMainWindow::secondStartSkipsTheFirstRun()
{
    // Installed first, so the sequence finds a database and goes straight to the login.
    QVERIFY(m_program->Install());
    DialogDriver driver;
    driver.On("TfrmLogin", LogIn);
    // Would cancel the setup if it appeared; the seen list below proves it did not.
    driver.On("TfrmFirstRun", [](QWidget* w) { static_cast<TfrmFirstRun*>(w)->btnCancel->click(); });
    TfrmSplash splash;
    // The splash's timer is stopped and the sequence is called here, so it runs exactly once and
    // under the test's control.
    splash.tmrStart->stop();
    QVERIFY(RunStartupSequence());
    QCOMPARE(driver.seen, QStringList{u"TfrmLogin"_s});
    QVERIFY(!splash.ShowingFinalMessage());
    QCOMPARE(CurrentAgencyCode(), 7);
    QCOMPARE(CurrentBroker.Code, 7);
    // The sequence leaves synchronisation enabled and the start's run pending, for the main window
    // to carry out.
    QVERIFY(SyncEnabled);
    QVERIFY(StartupSyncPending);
}

void TestMainWindow::startRefusals_data()
{
    // situation picks how the start is spoiled, message is the splash's expected text, and logged
    // says whether that text must appear in the log under $0001.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("logged");
    // The widths and heights used are each one pixel below the 1008 × 526 that openingSizes shows
    // the window never shrinks under.
    QTest::newRow("screen too narrow") << u"narrow"_s << StartupText::ScreenTooSmall << true;
    QTest::newRow("screen too low") << u"low"_s << StartupText::ScreenTooSmall << true;
    QTest::newRow("failed change") << u"failed change"_s << StartupText::FailedChange << true;
    QTest::newRow("photo folder") << u"photo folder"_s << StartupText::PhotoFolder << true;
    QTest::newRow("setup cancelled") << u"setup cancelled"_s << StartupText::SetupCancelled << true;
    // The two database-file cases expect no log line.
    QTest::newRow("database unreadable") << u"garbage"_s << StartupText::CannotOpen << false;
    QTest::newRow("database not encrypted") << u"plain"_s << StartupText::NotEncrypted << false;
    QTest::newRow("agency missing") << u"agency"_s << StartupText::AgencyMissing << true;
    QTest::newRow("terms never accepted") << u"terms"_s << TermsText::NotAccepted << true;
}

void TestMainWindow::startRefusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(bool, logged);
    // Opens the database, runs one statement and closes it again; a failed check returns from this
    // lambda only.
    const auto setting = [](const QString& sql) {
        QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
        int rows = 0;
        QVERIFY(DB()->Exec(sql, rows));
        CloseDatabase();
    };
    if (situation == u"narrow"_s)
        SetScreenSizeOverride(QSize(1007, 800));
    else if (situation == u"low"_s)
        SetScreenSizeOverride(QSize(1024, 525));
    else if (situation == u"failed change"_s)
        QVERIFY(WriteBytesFile(Paths.DataFolder + Config::FailedChangeFileName, "x"));
    else if (situation == u"photo folder"_s) {
        // The photo folder is replaced by a file at the same path.
        QDir(Paths.PhotoFolder).removeRecursively();
        QVERIFY(WriteBytesFile(QDir::cleanPath(Paths.PhotoFolder), "not a folder"));
    } else if (situation == u"garbage"_s)
        QVERIFY(WriteBytesFile(Paths.DatabaseFile, QByteArray(8192, 'k')));
    else if (situation == u"plain"_s)
        QVERIFY(CreateDatabaseFile(Paths.DatabaseFile, QString()));
    else if (situation == u"agency"_s || situation == u"terms"_s) {
        QVERIFY(m_program->Install());
        // The agency and terms cases need an installed database, then delete agency 7 or set the
        // accepted terms version to "0".
        setting(situation == u"agency"_s ? u"DELETE FROM `W_Inmobiliarias` WHERE `Inmo_Codigo`=7;"_s
                                         : u"UPDATE `W_System` SET `%1`=\"0\";"_s.arg(Setting::AcceptedTermsVersion));
    }
    DialogDriver driver;
    driver.On("TfrmLogin", LogIn);
    driver.On("TfrmFirstRun", [](QWidget* w) { static_cast<TfrmFirstRun*>(w)->btnCancel->click(); });

    TfrmSplash splash;
    splash.tmrStart->stop();
    // Shown so its final message and its close button can be checked afterwards.
    splash.show();
    // The sequence returns false and leaves the splash showing the reason in red with a "Cerrar"
    // button.
    QVERIFY(!RunStartupSequence());
    QVERIFY(splash.ShowingFinalMessage());
    QVERIFY(splash.isVisible());
    QCOMPARE(splash.lblStatus->text(), message);
    QVERIFY(splash.lblStatus->styleSheet().contains(u"#ea1515"_s, Qt::CaseInsensitive));
    QVERIFY(splash.btnNo->isVisible());
    QCOMPARE(splash.btnNo->text(), u"Cerrar"_s);
    // Only the first line of the message is looked for, so a message spread over several lines
    // still matches one log line.
    QCOMPARE(LogHas(m_program->Root(), u"$0001"_s, message.section(u'\n', 0, 0)), logged);
    if (situation == u"setup cancelled"_s)
        QVERIFY(!QFile::exists(Paths.DatabaseFile));
    if (situation == u"narrow"_s)
        SaveShot(&splash, u"splash-refusal"_s);
    // "Cerrar" hides the splash.
    splash.btnNo->click();
    QVERIFY(!splash.isVisible());
}

void TestMainWindow::dateFormatCheck()
{
    // The program's own settings must pass, while a format made of just "yyyy-mm" and an empty
    // format are both refused.
    QVERIFY(DateFormatUsable(AppFormatSettings));
    TFormatSettings broken = AppFormatSettings;
    broken.ShortDateFormat = u"yyyy-mm"_s;
    QVERIFY(!DateFormatUsable(broken));
    broken.ShortDateFormat.clear();
    QVERIFY(!DateFormatUsable(broken));
}

void TestMainWindow::updateCancelledEndsTheStart()
{
    // A service that offers a newer build; the download is cancelled. What it offers is no
    // program, so nothing could start even if the cancel came too late.
    QTemporaryDir folder;
    // 4096 bytes of one letter, so even a completed download would be no program to start.
    const QString offered = folder.filePath(u"offered.bin"_s);
    QVERIFY(WriteBytesFile(offered, QByteArray(4096, 'p')));
    // The fixture from init is dropped before the new one is built, so only one exists at a time.
    m_program.reset();
    ServiceOptions options;
    options.arguments = {u"--program"_s,         offered,
                         u"--program-version"_s, u"9.9.9"_s,
                         u"--program-notes"_s,   u"Novedades de la versión 9.9.9"_s};
    m_program = std::make_unique<ProgramFixture>(options);
    QVERIFY2(m_program->Error().isEmpty(), qPrintable(m_program->Error()));
    SetScreenSizeOverride(QSize(1280, 800));
    QVERIFY(m_program->Install());
    // A 3-second delay on the program download keeps the transfer running long enough for the
    // cancel below.
    QVERIFY(m_program->Service().InjectFault(u"program"_s, u"delay"_s, 3000, 1));
    DialogDriver driver;
    driver.On("TfrmLogin", LogIn);
    QTimer cancel;
    // Polls every 20 ms for the download dialog as the active modal widget with a transfer under
    // way, then clicks its cancel once and stops itself.
    connect(&cancel, &QTimer::timeout, this, [&] {
        auto* update = qobject_cast<TfrmDownload*>(QApplication::activeModalWidget());
        if (update && TransferInProgress()) {
            cancel.stop();
            update->btnCancel->click();
        }
    });
    cancel.start(20);
    TfrmSplash splash;
    splash.tmrStart->stop();
    splash.show();
    // The cancelled update ends the start; the download dialog is not among the driver's dialogs,
    // so only the login is seen.
    QVERIFY(!RunStartupSequence());
    QCOMPARE(driver.seen, QStringList{u"TfrmLogin"_s});
    QCOMPARE(splash.lblStatus->text(), StartupText::UpdateCancelled);
    QVERIFY(splash.ShowingFinalMessage());
    // The offered version is logged, and the service's notes are stored for showing, even though
    // the update was cancelled.
    QVERIFY(LogHas(m_program->Root(), u"$0001"_s, u"9.9.9"_s));
    QCOMPARE(ReadSetting(Setting::ShowChangeLog), u"True"_s);
    QVERIFY(ReadSetting(Setting::ChangeLog).contains(u"Novedades"_s));
}

void TestMainWindow::unsignedUpdateIsRefusedAndTheStartGoesOn()
{
    // A service that offers a newer build that no release key signed.
    QTemporaryDir folder;
    const QString offered = folder.filePath(u"offered.bin"_s);
    QVERIFY(WriteBytesFile(offered, QByteArray(4096, 'p')));
    m_program.reset();
    ServiceOptions options;
    options.arguments = {u"--program"_s,         offered,
                         u"--program-version"_s, u"9.9.9"_s,
                         u"--program-notes"_s,   u"Novedades de la versión 9.9.9"_s};
    m_program = std::make_unique<ProgramFixture>(options);
    QVERIFY2(m_program->Error().isEmpty(), qPrintable(m_program->Error()));
    SetScreenSizeOverride(QSize(1280, 800));
    QVERIFY(m_program->Install());
    ScriptedAnswerer messages;
    DialogDriver driver;
    driver.On("TfrmLogin", LogIn);
    TfrmSplash splash;
    splash.tmrStart->stop();
    splash.show();
    // The offered file is not signed, so it is refused and the start goes on.
    QVERIFY(RunStartupSequence());
    // The download window ran and nothing else: the refused build's change log is not shown.
    QCOMPARE(driver.seen, QStringList{u"TfrmLogin"_s});
    // The refusal's single error message is the only message shown.
    QCOMPARE(messages.shown.size(), size_t(1));
    QCOMPARE(messages.shown[0].kind, TMessageKind::Error);
    QCOMPARE(messages.shown[0].text, DwlText::NotVerified);
    QVERIFY(!splash.ShowingFinalMessage());
    QVERIFY(LogHas(m_program->Root(), u"$3127"_s, u"unsigned"_s));
    // The refused download leaves no update file behind.
    QVERIFY(!QFile::exists(UpdateFilePath()));
    QVERIFY(ReadSetting(Setting::ShowChangeLog) != u"True"_s);
}

void TestMainWindow::changeLogShownOnce()
{
    QVERIFY(m_program->Install());
    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    // A change log is stored and marked to be shown before the start.
    QVERIFY(WriteSetting(Setting::ChangeLog, u"Cambios de esta versión."_s));
    QVERIFY(WriteSetting(Setting::ShowChangeLog, u"1"_s));
    CloseDatabase();
    int changeLogMode = 0;
    DialogDriver driver;
    driver.On("TfrmLogin", LogIn);
    // Counts the terms window only when it opens in change-log mode with text starting with the
    // stored log, which is read at that moment, after the version check has stored the service's
    // log.
    driver.On("TfrmToS", [&](QWidget* w) {
        auto* terms = static_cast<TfrmToS*>(w);
        // The version check stores the service's change log before it is shown.
        changeLogMode += terms->Mode() == TfrmToS::ModeChangeLog &&
                         terms->mmoTOS->toPlainText().startsWith(ReadSetting(Setting::ChangeLog));
        terms->btnOk->click();
    });
    TfrmSplash splash;
    splash.tmrStart->stop();
    QVERIFY(RunStartupSequence());
    QCOMPARE(driver.seen, (QStringList{u"TfrmLogin"_s, u"TfrmToS"_s}));
    QCOMPARE(changeLogMode, 1);
    // The database is closed between the runs so the second sequence opens it afresh.
    CloseDatabase();
    // The second run shows only the login, so the first run cleared the flag after showing the
    // log.
    QVERIFY(RunStartupSequence());
    QCOMPARE(driver.seen, (QStringList{u"TfrmLogin"_s, u"TfrmToS"_s, u"TfrmLogin"_s}));
}

void TestMainWindow::openingSizes_data()
{
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<QSize>("opened");
    // Screen height against opened size: 800 gives 1008 × 718, 600 gives 1008 × 600, and 500 still
    // gives 1008 × 526.
    QTest::newRow("800") << 800 << QSize(1008, 718);
    QTest::newRow("600") << 600 << QSize(1008, 600);
    QTest::newRow("500") << 500 << QSize(1008, 526);
}

void TestMainWindow::openingSizes()
{
    QFETCH(int, screenHeight);
    QFETCH(QSize, opened);
    SetScreenSizeOverride(QSize(1280, screenHeight));
    TfrmMain window;
    QCOMPARE(window.size(), opened);
    // Asking for 900 × 400 gives 1008 × 526, the window's smallest size.
    window.resize(900, 400);
    QCOMPARE(window.size(), QSize(1008, 526));
    // A window built outside the start does not show its first-level layout.
    QVERIFY(!window.layoutFirstLevel->isVisibleTo(&window));
}

void TestMainWindow::sectionsAndOfflineStart()
{
    // Offline from the start (the marker in the data folder): the messages section, no
    // synchronisation. Admin may log in from the local data.
    QVERIFY(m_program->Install());
    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    int changed = 0;
    // Admin may log in from the local data, so the login needs no service.
    QVERIFY(DB()->Exec(u"UPDATE `W_Usuarios` SET `Usuario_LoginLocal`=1 WHERE `Usuario_Login`=\"admin\";"_s, changed));
    CloseDatabase();
    // The marker file in the data folder makes the program start offline.
    QVERIFY(WriteBytesFile(Paths.DataFolder + Config::OfflineMarkerFile, "1"));
    ProgramFixture::Options options;
    options.firstSync = true;
    QPointer<TfrmMain> main = m_program->Start(options);
    QVERIFY2(main, qPrintable(m_program->Error()));
    TfrmMain& window = *main;
    QVERIFY(!StartupSyncPending);
    QVERIFY(window.layoutFirstLevel->isVisible());
    QCOMPARE(window.titBtnUpdate->text(), MainText::OfflineTitle);
    // Connection state 0 goes with the offline title, 1 with the online one.
    QCOMPARE(window.SyncRuns()->ConnectionState(), 0);
    QVERIFY(window.btnFLNews->isChecked());

    // The update button tests the connection instead of opening its section.
    ScriptedAnswerer messages;
    // Offline, the update button tests the connection and stays unchecked, and the section stays
    // on messages.
    Click(window.btnFLUpdate);
    QCOMPARE(window.CurrentSection(), int(TfrmMain::SecNews));
    QVERIFY(!window.btnFLUpdate->isChecked());
    QVERIFY(SyncEnabled);
    QCOMPARE(window.SyncRuns()->ConnectionState(), 1);
    QCOMPARE(window.titBtnUpdate->text(), MainText::OnlineTitle);

    // With the service gone the test fails and arms the next one.
    SyncEnabled = false;
    window.SyncRuns()->SetConnectionState(0);
    DropConnections();
    m_program->Service().Stop();
    Click(window.btnFLUpdate);
    QVERIFY(!SyncEnabled);
    QCOMPARE(window.SyncRuns()->ConnectionState(), 0);
    // The failed test arms the connection timer for the next try.
    QVERIFY(window.SyncRuns()->timerTestConnection->isActive());
    QCOMPARE(window.CurrentSection(), int(TfrmMain::SecNews));
}

void TestMainWindow::pendingChangesBadge()
{
    QPointer<TfrmMain> main = StartProgram();
    QVERIFY(main);
    TfrmMain& window = *main;
    // Inserts count clients for agency 7, with codes counting up from 2147473700; a failed check
    // returns from the lambda only.
    const auto addClients = [](int count) {
        for (int i = 0; i < count; ++i) {
            int rows = 0;
            QVERIFY(DB()->Exec(u"INSERT INTO `W_Clientes` (`Cli_Codigo`, `Inmo_Codigo`, `Cli_Nombre`, `Cli_Estado`, "
                               u"`Cli_Activo`) VALUES (%1, 7, \"Cliente %1\", \"AM\", 1);"_s.arg(2147473700 + i),
                               rows));
        }
    };
    window.RefreshCounters();
    QVERIFY(window.rectBadge->isHidden());
    // Pairs of client count and expected digit count: 5 gives 1, 12 gives 2, 120 gives 3.
    const std::pair<int, int> steps[] = {{5, 1}, {12, 2}, {120, 3}};
    int total = 0;
    for (const auto& [count, characters] : steps) {
        int rows = 0;
        // The clients of the previous step are deleted first, so the badge counts only this step's
        // clients.
        QVERIFY(DB()->Exec(u"DELETE FROM `W_Clientes` WHERE `Cli_Codigo` >= 2147473700;"_s, rows));
        addClients(count);
        total = count;
        window.RefreshCounters();
        QVERIFY(!window.rectBadge->isHidden());
        QCOMPARE(window.lblBadge->text(), QString::number(total));
        // The badge's "characters" property holds the number of digits it shows.
        QCOMPARE(window.rectBadge->property("characters").toInt(), characters);
    }
}

void TestMainWindow::closeRequest()
{
    ScriptedAnswerer messages;
    QPointer<TfrmMain> main = StartProgram();
    QVERIFY(main);
    TfrmMain& window = *main;

    // A run in progress refuses the close and shows one message made of the wait text and the
    // closing line.
    SyncInProgress = true;
    window.close();
    QVERIFY(window.isVisible());
    QCOMPARE(messages.shown.size(), size_t(1));
    QCOMPARE(messages.shown[0].text, MainText::WaitForSync + u'\n' + u"para poder cerrar el sistema."_s);
    SyncInProgress = false;

    // A client's form left open in another section: the close says so and shows the form,
    // whose buttons finish it.
    QTest::mouseClick(window.btnFLClients, Qt::LeftButton);
    QTest::mouseClick(window.ClientsView()->btnClientsAdd, Qt::LeftButton);
    QTest::mouseClick(window.btnFLNews, Qt::LeftButton);
    QCOMPARE(window.CurrentSection(), int(TfrmMain::SecNews));
    window.close();
    QVERIFY(window.isVisible());
    // The close names the pending form and switches back to the clients section to show it.
    QCOMPARE(messages.shown.back().text, MainText::SaveClient + u'\n' + u"para poder cerrar el sistema."_s);
    QCOMPARE(window.CurrentSection(), int(TfrmMain::SecClients));
    QVERIFY(window.ClientsView()->btnCliCancel->isVisible());
    QTest::mouseClick(window.ClientsView()->btnCliCancel, Qt::LeftButton);
    QVERIFY(!window.ClientsView()->Pending());

    // Pending changes: the dialog offers to send them; sending closes the program after the run.
    TStatusAnswer validation;
    // The installation is validated through the request first; the test expects an empty answer
    // from it.
    QCOMPARE(RequestValidationKey(CurrentSessionValues(), u"DEMO0007"_s, validation), QString());
    int rows = 0;
    // A client with a generation code, which the program counts as a pending change to send.
    QVERIFY(DB()->Exec(u"INSERT INTO `W_Clientes` (`Cli_Codigo`, `Inmo_Codigo`, `Cli_Nombre`, `Cli_Estado`, "
                       u"`Cli_Activo`, `Cli_CodigoGeneracion`) VALUES (2147473700, 7, \"Nuevo cliente\", \"AM\", 1, "
                       u"\"000720121000000000012345\");"_s,
                       rows));
    DialogDriver driver;
    driver.On("TfrmSyncDlg", [](QWidget* w) { static_cast<TfrmSyncDlg*>(w)->btnOk->click(); });
    // Queued so the close runs from the event loop while the QTRY below polls; the driver accepts
    // the sync dialog, and ForceClose is set once the run ends.
    QTimer::singleShot(0, &window, [&] { window.close(); });
    QTRY_VERIFY_WITH_TIMEOUT(ForceClose, 30000);
    QCOMPARE(driver.seen, QStringList{u"TfrmSyncDlg"_s});
    QTRY_VERIFY(main.isNull());
}

void TestMainWindow::offlineAfterThreeFailuresAndBack()
{
    QPointer<TfrmMain> main = StartProgram();
    QVERIFY(main);
    TfrmMain& window = *main;
    // The connection test is shortened to 300 ms so the reconnection comes within the 5-second
    // wait below.
    TimerIntervals().ConnectionTest = std::chrono::milliseconds(300);
    // Every request is closed by the service, three times, so three runs in a row fail.
    QVERIFY(m_program->Service().InjectFault(u"*"_s, u"close"_s, 0, 3));
    for (int run = 0; run < 3; ++run) {
        Click(window.btnFLUpdate);
        QVERIFY(!SyncInProgress);
        // Each failed run has ended when the click returns and shows its message with a close
        // button.
        QVERIFY(window.layoutSync->btnSyncMsgClose->isVisible());
    }
    QVERIFY(!SyncEnabled);
    QCOMPARE(window.titBtnUpdate->text(), MainText::OfflineTitle);
    QVERIFY(window.SyncRuns()->timerTestConnection->isActive());
    // The next test finds the service again.
    QTRY_VERIFY_WITH_TIMEOUT(SyncEnabled, 5000);
    QCOMPARE(window.SyncRuns()->ConnectionState(), 1);
    QCOMPARE(window.titBtnUpdate->text(), MainText::OnlineTitle);
    // TimerIntervals is shared across tests, so the usual interval is put back.
    TimerIntervals().ConnectionTest = std::chrono::milliseconds(900000);
}

void TestMainWindow::validationBeforeSendingChanges()
{
    QPointer<TfrmMain> main = StartProgram();
    QVERIFY(main);
    TfrmMain& window = *main;
    int rows = 0;
    // The same pending client as in closeRequest, but this installation is not validated first.
    QVERIFY(DB()->Exec(u"INSERT INTO `W_Clientes` (`Cli_Codigo`, `Inmo_Codigo`, `Cli_Nombre`, `Cli_Estado`, "
                       u"`Cli_Activo`, `Cli_CodigoGeneracion`) VALUES (2147473700, 7, \"Nuevo cliente\", \"AM\", 1, "
                       u"\"000720121000000000012345\");"_s,
                       rows));

    // A new installation must be validated before it sends anything.
    Click(window.btnFLUpdate);
    // The validation form shows instead of a run, and the change is still pending.
    QVERIFY(window.layoutSync->layoutSyncFW->isVisible());
    QVERIFY(!SyncInProgress);
    QVERIFY(HasPendingChanges());
    SaveShot(&window, u"main-validation"_s);

    const QString drawn = DrawnCode(window.SyncRuns()->CaptchaDigest());
    QVERIFY(!drawn.isEmpty());
    window.layoutSync->edtSyncFwKey->setText(u"demo0007"_s);
    // The typed code always differs from the drawn one: "BBBB" if the drawing is "AAAA", otherwise
    // "AAAA".
    window.layoutSync->edtSyncFwCode->setText(drawn == u"AAAA"_s ? u"BBBB"_s : u"AAAA"_s);
    Click(window.layoutSync->btnSyncFWLogin);
    QCOMPARE(window.layoutSync->lblSyncMessage->text(), SyncRunText::CodeInvalid);
    QVERIFY(window.layoutSync->btnSyncMsgClose->isVisible());

    // Closing the message brings the form back with a new captcha, read again below.
    Click(window.layoutSync->btnSyncMsgClose);
    QVERIFY(window.layoutSync->layoutSyncFW->isVisible());
    const QString again = DrawnCode(window.SyncRuns()->CaptchaDigest());
    window.layoutSync->edtSyncFwKey->setText(u"demo0007"_s);
    // Lower case is typed and accepted, so the code check ignores case.
    window.layoutSync->edtSyncFwCode->setText(again.toLower());
    Click(window.layoutSync->btnSyncFWLogin);
    QVERIFY(window.layoutSync->mmoSyncLog->toPlainText().contains(SyncRunText::Validated));
    QCOMPARE(window.layoutSync->lblSyncMessage->text(), SyncRunText::Finished);
    QVERIFY(!HasPendingChanges());
    // The client came back from the service under the service's own code.
    std::unique_ptr<TResultSet> back;
    QVERIFY(DB()->Query(u"SELECT `Cli_Codigo` FROM `W_Clientes` WHERE `Cli_Nombre`=\"Nuevo cliente\";"_s, back, rows));
    QCOMPARE(rows, 1);
    const qint64 code = back->AsInt64(u"Cli_Codigo"_s);
    // The code was inserted as 2147473700, so a code below 2147473647 shows the service has
    // renumbered the client; the sync log is the failure message.
    QVERIFY2(code > 0 && code < 2147473647, qPrintable(window.layoutSync->mmoSyncLog->toPlainText()));

    // The maintenance text gets its hint and no way to retry at once.
    window.layoutSync->ShowSyncMessage(Wire::ServiceMaintenance, true, true, true);
    QVERIFY(window.layoutSync->lblSyncMessage->text().startsWith(Wire::ServiceMaintenance + u"\n\n"_s));
    QVERIFY(!window.layoutSync->btnSyncMsgClose->isVisible());
    QVERIFY(window.layoutSync->imgSyncMessageAlert->isVisible());
    // Left set so the window closes without questions when the test ends.
    ForceClose = true;
}

// Records the documents the desktop would open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // File URLs opened through QDesktopServices go to the slot named "Open" instead of the
    // desktop, so it must stay a slot.
    OpenedUrls() { QDesktopServices::setUrlHandler(u"file"_s, this, "Open"); }
    // Unregistered on destruction, so later file URLs do not reach a deleted handler.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> urls;
public Q_SLOTS:
    void Open(const QUrl& url) { urls << url; }
};

void TestMainWindow::helpDocument()
{
    QPointer<TfrmMain> main = StartProgram();
    QVERIFY(main);
    TfrmMain& window = *main;
    ScriptedAnswerer messages;
    OpenedUrls opened;
    // No help file yet: the first click must fetch it.
    QVERIFY(!QFile::exists(HelpDocumentFile()));
    Click(window.btnFLHelp);
    // After the click the document is saved, its version stored as "1", and it is opened once.
    QVERIFY(QFile::exists(HelpDocumentFile()));
    QCOMPARE(ReadSetting(Setting::HelpVersion), u"1"_s);
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(HelpDocumentFile())});
    QVERIFY(messages.shown.empty());
    // The download bar is hidden and the main layout enabled again after the fetch.
    QVERIFY(window.rectPhotoDwl->isHidden());
    QVERIFY(window.layoutMain->isEnabled());

    // The service failing: its text is shown, the copy at hand still opens.
    QVERIFY(m_program->Service().InjectRefusal(u"help"_s, u"La ayuda no está disponible."_s, 1));
    Click(window.btnFLHelp);
    QCOMPARE(messages.shown.size(), size_t(1));
    QCOMPARE(messages.shown[0].text, u"La ayuda no está disponible."_s);
    // The copy already saved still opens, so a second URL is recorded.
    QCOMPARE(opened.urls.size(), 2);
}

void TestMainWindow::closingAsksAboutMarks()
{
    QPointer<TfrmMain> main = StartProgram();
    QVERIFY(main);
    Click(main->btnFLProps);
    Click(MarkBox(main->Properties()->PropertyList, 0));
    Click(MarkBox(main->Properties()->PropertyList, 1));
    // Two marks are made, so the close has marks to ask about.
    QCOMPARE(Marks().Count(), 2);
    std::unique_ptr<TResultSet> rows;
    int count = 0;

    // Yes to closing, No to keeping the marks: the user's rows are gone.
    int asked = 0;
    // Counts each question and says yes to all of them but the one about keeping the marks.
    struct Answers : TMessageAnswerer {
        int* asked;
        bool Answer(TMessageKind, const QString&, const QString& text) override
        {
            ++*asked;
            return text != MainText::KeepMarks;
        }
    } answers;
    answers.asked = &asked;
    // Set only around the close, which asks its questions before returning, so the local answerer
    // is not used after this test.
    SetMessageAnswerer(&answers);
    main->close();
    SetMessageAnswerer(nullptr);
    // Two questions: closing, then keeping the marks.
    QCOMPARE(asked, 2);
    QTRY_VERIFY(main.isNull());
    // The window is gone, so the database is opened here to look at the marks table.
    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    QVERIFY(DB()->Query(u"SELECT COUNT(*) AS n FROM `W_Marcas` WHERE `Usuario_Codigo`=%1;"_s.arg(SessionUserCode), rows,
                        count));
    QCOMPARE(rows->AsInt64(u"n"_s), qint64(0));
}

// The moc include builds the meta-objects of the Q_OBJECT classes in this file.
QTEST_MAIN(TestMainWindow)
#include "test_MainWindow.moc"

// A second Enter while the login's question to the service is still out is dropped: the
// service is asked once, and no attempt fails on a line already in use.
void TestMainWindow::loginEnteredTwiceAsksTheServiceOnce()
{
    // A 1.5-second delay on the session request keeps the first login's question out while the
    // second Enter arrives.
    QVERIFY(m_program->Service().InjectFault(u"session"_s, u"delay"_s, 1500, 1));
    // The service's output is counted before and after, so only this start's session requests are
    // counted.
    const int before = int(m_program->Service().Output().count(u"session agency="_s));
    ProgramFixture::Options options;
    options.loginEnterTwice = true;
    QPointer<TfrmMain> window = StartProgram(options);
    QVERIFY(window);
    QCOMPARE(int(m_program->Service().Output().count(u"session agency="_s)) - before, 1);
    // No failure was counted, so the second Enter caused no failed attempt.
    QCOMPARE(ConsecutiveFailures(), 0);
    QCOMPARE(SessionUserName, u"admin"_s);
}
