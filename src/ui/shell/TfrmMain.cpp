/*
 * Builds and runs the program's main window: a row of first-level buttons above a content area
 * that holds one widget per section, wired to the sync run controller, the data-change notices and
 * the busy state. A button click goes through FirstLevelRelease to ShowSection, which hides every
 * section, shows one and calls its Shown hook; SectionOf maps each tag to a TSection in m_hosted,
 * so tags, m_buttons and m_hosted share one order. Until showEvent fires timerStart, the window
 * shows only the background; Start then initialises the data and opens either News or the sync
 * section. Data changes are collected into m_changedKinds and applied once per event-loop turn, or
 * put off while busy work holds the connection. A close goes through CloseRequest, which checks
 * for a running sync, open forms and pending changes before CloseWindow frees results and closes
 * the database.
 */
#include "ui/shell/TfrmMain.h"

#include "core/Bugs.h"
#include "core/BusyState.h"
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/DataChanges.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "records/BrokerData.h"
#include "records/SectionCounts.h"
#include "search/Marks.h"
#include "search/NewMatches.h"
#include "selections/Selections.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/SyncRun.h"
#include "sync/Upload.h"
#include "ui/directory/AgenciesView.h"
#include "ui/directory/ClientsView.h"
#include "ui/directory/ConfigView.h"
#include "ui/messages/NewsSection.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/PropertySection.h"
#include "ui/shell/TfrmSplash.h"
#include "ui/sync/SyncSection.h"
#include "ui/sync/TWidgetTransferSinks.h"
#include "ui/sync/TfrmSyncDlg.h"
#include "ui/widgets/BusyGuard.h"
#include "ui/widgets/EditKinds.h"
#include "ui/widgets/LabelTrimming.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/Section.h"
#include "ui/widgets/SectionWidget.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace MainText {
const QString OfflineTitle = u"Sin conexión"_s;
const QString OfflineHint = u"Haga click para reconectar"_s;
const QString Connecting = u"Conectando..."_s;
const QString OnlineTitle = u"Actualizar"_s;
const QString CloseQuestion = u"¿Desea salir del sistema?"_s;
const QString PendingWarning = u"Hay cambios que todavía no se enviaron al servicio."_s;
const QString KeepMarks = u"¿Desea conservar las propiedades marcadas para la próxima sesión?"_s;
const QString WaitForSync = u"Debe esperar a que termine la actualización"_s;
const QString SaveClient = u"Debe guardar o cancelar la carga del cliente"_s;
const QString SaveUser = u"Debe guardar o cancelar la carga del usuario"_s;
const QString SecondLine = u"para poder cerrar el sistema."_s;
const QString InitFailed = u"No se pudo preparar la ventana principal del sistema.\n\n"
                           u"Cierre el sistema e intente nuevamente."_s;
const QString HelpMissing = u"No se encontró el documento de ayuda del sistema."_s;
const QString HelpNoViewer = u"No se pudo abrir el documento de ayuda: no hay en este equipo un programa para "
                             u"abrir archivos PDF.\n\nEl documento está en:\n%1"_s;
const QString BackOnline = u"Se restableció la conexión con el servicio de Korvel.\n\n"
                           u"Haga click en \"Actualizar\" para actualizar los datos."_s;
const QString StillOffline = u"No se pudo conectar con el servicio de Korvel.\n\n"
                             u"El sistema sigue trabajando sin conexión y volverá a intentarlo automáticamente "
                             u"dentro de %1 minutos."_s;
const QString CaptionPattern = u"%1 - %2 - %3"_s;
} // namespace MainText

namespace {

// The window never gets smaller than this: the constructor sets it as the minimum and resizeEvent
// enforces it again; kTallHeight only caps the first height, so a 900-high screen starts at 718
// and a 500-high one at 526.
constexpr int kMinWidth = 1008;
constexpr int kMinHeight = 526;
constexpr int kTallHeight = 718;

// A guarded pointer, so MainWindow returns null once the window deleted by CloseWindow is gone.
QPointer<TfrmMain> g_main;

// One first-level button: name is its object name, suffix builds the names of its three labels and
// its picture, and tag is the section number passed to FirstLevelRelease.
struct TButtonSpec {
    const char* name;
    const char* suffix;
    const char* caption;
    int tag;
};

// The order is binding: BuildFirstLevelRow reads m_buttons by position and FirstLevelRelease
// indexes it by tag - 1, so the tags must run 1 to 7 in this order.
const TButtonSpec kButtons[] = {
    {"btnFLProps", "Props", "Propiedades", 1},
    {"btnFLNews", "News", "Avisos", 2},
    {"btnFLBrokers", "Brokers", "Inmobiliarias", 3},
    {"btnFLClients", "Clients", "Clientes", 4},
    {"btnFLUpdate", "Update", "Actualizar", 5},
    {"btnFLConfig", "Config", "", 6},
    {"btnFLHelp", "Help", "", 7},
};

QLabel* Label(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// A section whose widget has no edit of its own to guard; pending says whether it holds
// one after all (the client and user forms of the directory view).
class THostedSection : public TSection {
public:
    // Every callback may be empty: no shown hook does nothing, no pending test means the section
    // never holds an edit.
    THostedSection(QWidget* widget, QObject* parent, std::function<void()> shown = {},
                   std::function<bool()> pending = {}, std::function<void()> showPending = {})
        : TSection(parent), m_widget(widget), m_shown(std::move(shown)), m_pending(std::move(pending)),
          m_showPending(std::move(showPending))
    {}
    QWidget* Widget() const override { return m_widget; }
    void Shown() override
    {
        if (m_shown)
            m_shown();
    }
    bool PendingEdit() const override { return m_pending && m_pending(); }
    // A form left open in another section keeps its typed values; only the close asks the
    // user to finish it, and shows it so that its buttons are at hand.
    bool CanLeave(bool closing) override
    {
        // Switching to another section is always allowed here; only a close with a pending form is
        // refused.
        if (!closing || !PendingEdit())
            return true;
        if (m_showPending)
            m_showPending();
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_shown;
    std::function<bool()> m_pending;
    std::function<void()> m_showPending;
};

} // namespace

// Null before the constructor runs and after the window is deleted.
TfrmMain* MainWindow()
{
    return g_main.data();
}

// newVersion starts out as the current version, so the caller holds the old number unless
// RequestHelpFile changes it.
QString FetchHelpDocument(double helpVersion, double& newVersion)
{
    newVersion = helpVersion;
    return RequestHelpFile(CurrentSessionValues(), helpVersion, newVersion);
}

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    // From here on MainWindow returns this window.
    g_main = this;
    setObjectName(u"TfrmMain"_s);
    setWindowTitle(Config::MainCaption);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(kMinWidth, kMinHeight);
    setWindowIcon(AppIcon(u"imgAppIcon"_s));

    m_runs = new TSyncRunController(this);
    // Waiting for a line and running both lock the first-level buttons; only RunEnded unlocks
    // them.
    connect(m_runs, &TSyncRunController::ConnectionStateChanged, this, &TfrmMain::ShowConnectionState);
    connect(m_runs, &TSyncRunController::WaitingForLine, this, [this] { SetFirstLevelEnabled(false); });
    connect(m_runs, &TSyncRunController::RunStarted, this, [this] { SetFirstLevelEnabled(false); });
    // The counters are refreshed after every run, successful or not; the recorded arrivals feed
    // the new-match run only on success.
    connect(m_runs, &TSyncRunController::RunEnded, this, [this](bool succeeded) {
        RefreshCounters();
        SetFirstLevelEnabled(true);
        // After the run, in short steps: the run itself never waits for the searches.
        if (succeeded && m_arrivals)
            StartNewMatchRun(std::move(m_arrivals), CurrentAgencyCode(), [window = QPointer<TfrmMain>(this)] {
                // The new matches are counts beside the stored searches, no change of their own.
                if (window)
                    window->Properties()->DataChanged(TDataChanges::StoredSearches);
            });
        // After the move this is already empty; on a failed run it drops the recorder and its
        // arrivals.
        m_arrivals.reset();
    });
    // The properties an import writes, for the stored searches' new matches afterwards.
    connect(m_runs, &TSyncRunController::ImportStarting, this,
            [this] { m_arrivals = std::make_unique<TArrivalRecorder>(); });
    // ImportStarting replaces any earlier recorder, so each import records only its own arrivals.
    connect(m_runs, &TSyncRunController::ImportFinished, this, [this] {
        if (m_arrivals)
            m_arrivals->Stop();
    });
    connect(m_runs, &TSyncRunController::CountDownEnded, this, &TfrmMain::CountDownEnded);

    // All content sits inside layoutMain so that ShowPanel can disable it in one step, while
    // rectPhotoDwl, a direct child of the window, stays usable.
    layoutMain = new QWidget(this);
    layoutMain->setObjectName(u"layoutMain"_s);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(layoutMain);
    auto* column = new QVBoxLayout(layoutMain);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The button row takes no stretch; the content below gets all the extra height.
    BuildFirstLevelRow();
    column->addWidget(layoutFirstLevel);
    layoutContent = new QWidget(layoutMain);
    layoutContent->setObjectName(u"layoutContent"_s);
    column->addWidget(layoutContent, 1);
    auto* content = new QVBoxLayout(layoutContent);
    content->setContentsMargins(8, 8, 8, 4);
    imgBackground = Label(layoutContent, u"imgBackground"_s);
    imgBackground->setPixmap(AppPicture(u"imgBackground"_s));
    imgBackground->setAlignment(Qt::AlignCenter);
    content->addWidget(imgBackground);
    // Sections are parented to layoutContent, so it must exist first; BuildOverlays follows so its
    // floating placeholder can be raised above them.
    BuildSections();
    for (QWidget* section : m_sections)
        content->addWidget(section);
    BuildOverlays();

    // Single-shot; Start sets its "done" property, which showEvent and DataOpen read to know that
    // start-up has happened.
    timerStart = new QTimer(this);
    timerStart->setObjectName(u"timerStart"_s);
    timerStart->setSingleShot(true);
    connect(timerStart, &QTimer::timeout, this, &TfrmMain::Start);

    // The initial layout: nothing but the background until the start timer.
    for (QWidget* section : m_sections)
        section->hide();
    rectPhotoDwl->hide();
    rectEmptyList->hide();
    layoutFirstLevel->hide();
    const QSize screen = ScreenSize();
    // Example: a screen 1080 high gives min(1080, 718) = 718; one only 480 high still gives 526.
    resize(kMinWidth, screen.height() < kMinHeight ? kMinHeight : std::min(screen.height(), kTallHeight));
    // Centres the window on the primary screen's area left free by task bars.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // The update button shows the controller's state before any run or counter refresh.
    ShowConnectionState(m_runs->ConnectionState());
    ApplyLabelTrimming(this, LabelTrimming);

    // Both are global hooks; the destructor clears them with null so nothing calls into a
    // destroyed window.
    SetConnectionTimers(m_runs);
    SetPhotoDownloadPanel(this);
    // The import moved the data date (and with it the filter's ranges), the counts and the
    // codes of what was uploaded.
    // The run calls this once its import has committed: what the window shows is brought up
    // to date there and then, before the run goes on.
    SetAfterSyncRefresh([this] { ApplyDataChanges(TDataChanges::Synchronised); });
    // Gathers change notices: kinds OR together until the zero-interval timer fires once, so Marks
    // and Clients notices in one turn give a single DataChanged with both bits.
    m_changeRefresh = new QTimer(this);
    m_changeRefresh->setSingleShot(true);
    m_changeRefresh->setInterval(0);
    connect(m_changeRefresh, &QTimer::timeout, this, [this] {
        // The set is emptied before DataChanged runs, so notices arriving during it start a fresh
        // round.
        const int kinds = std::exchange(m_changedKinds, 0);
        DataChanged(kinds);
    });
    connect(&DataChanges(), &TDataChanges::Changed, this, [this](int kinds) {
        m_changedKinds |= kinds;
        // An already running timer, including a 200 ms wait from DataChanged, is not restarted;
        // the new kinds simply join it.
        if (!m_changeRefresh->isActive())
            m_changeRefresh->start(0);
    });
    connect(&Busy(), &TBusyState::Changed, this, &TfrmMain::BusyChanged);
    new TBusyGuard(this);
}

// Clears the global hooks registered in the constructor.
TfrmMain::~TfrmMain()
{
    SetConnectionTimers(nullptr);
    SetPhotoDownloadPanel(nullptr);
    SetAfterSyncRefresh({});
}

void TfrmMain::BuildFirstLevelRow()
{
    layoutFirstLevel = new QWidget(layoutMain);
    layoutFirstLevel->setObjectName(u"layoutFirstLevel"_s);
    auto* row = new QHBoxLayout(layoutFirstLevel);
    row->setContentsMargins(8, 4, 8, 4);
    for (const TButtonSpec& spec : kButtons) {
        // Each button holds a picture label, a title and a counter stacked vertically inside it.
        TFirstLevelButton b;
        const QString suffix = QString::fromLatin1(spec.suffix);
        b.button = new QPushButton(layoutFirstLevel);
        b.button->setObjectName(QString::fromLatin1(spec.name));
        b.button->setProperty("tag", spec.tag);
        SetStyleRole(b.button, u"firstLevel"_s);
        // The help button is not checkable, so PressOnly never leaves it pressed.
        b.button->setCheckable(spec.tag != SecHelp);
        // Config and Help (tags from SecConfig up) are 64-wide picture buttons; the others start
        // at 132 and FitFirstLevelButtons may widen them.
        b.button->setMinimumSize(spec.tag >= SecConfig ? 64 : 132, 64);
        b.button->setFocusPolicy(Qt::NoFocus);
        auto* inner = new QVBoxLayout(b.button);
        inner->setContentsMargins(6, 4, 6, 4);
        inner->setSpacing(0);
        b.icon = Label(b.button, u"icoBtn"_s + suffix);
        b.icon->setAlignment(Qt::AlignCenter);
        // The update button's picture depends on the connection and is set by ShowConnectionState.
        if (spec.tag != SecSync)
            b.icon->setPixmap(AppPicture(u"imgFL"_s + suffix, QSize(32, 32)));
        b.title = Label(b.button, u"titBtn"_s + suffix, QString::fromUtf8(spec.caption));
        b.title->setAlignment(Qt::AlignCenter);
        SetStyleRole(b.title, u"firstLevelTitle"_s);
        b.counter = Label(b.button, u"msgBtn"_s + suffix);
        b.counter->setAlignment(Qt::AlignCenter);
        SetStyleRole(b.counter, u"firstLevelCounter"_s);
        for (QLabel* label : {b.icon, b.title, b.counter}) {
            // Clicks pass through the labels to the button.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(label);
        }
        if (spec.tag >= SecConfig) {
            b.title->hide();
            b.counter->hide();
        }
        // Copied so that the lambda captures the value, not the loop's reference.
        const int tag = spec.tag;
        connect(b.button, &QPushButton::clicked, this, [this, tag] { FirstLevelRelease(tag); });
        row->addWidget(b.button);
        // The stretch after the update button pushes Config and Help to the right end.
        if (spec.tag == SecSync)
            row->addStretch(1);
        m_buttons.push_back(b);
    }
    // Fixed positions matching the order of kButtons.
    btnFLProps = m_buttons[0].button;
    btnFLNews = m_buttons[1].button;
    btnFLBrokers = m_buttons[2].button;
    btnFLClients = m_buttons[3].button;
    btnFLUpdate = m_buttons[4].button;
    btnFLConfig = m_buttons[5].button;
    btnFLHelp = m_buttons[6].button;
    icoBtnUpdate = m_buttons[4].icon;
    titBtnUpdate = m_buttons[4].title;
    msgBtnUpdate = m_buttons[4].counter;

    // The pending-changes badge sits on the update button's corner.
    rectBadge = new QPushButton(btnFLUpdate);
    rectBadge->setObjectName(u"rectBadge"_s);
    rectBadge->setFocusPolicy(Qt::NoFocus);
    rectBadge->setFlat(true);
    lblBadge = Label(rectBadge, u"lblBadge"_s);
    SetStyleRole(lblBadge, u"badge"_s);
    lblBadge->setAlignment(Qt::AlignCenter);
    lblBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    rectBadge->hide();
    // The badge opens the sync dialog in mode true; CloseRequest opens it in mode false.
    connect(rectBadge, &QPushButton::clicked, this, [this] {
        TfrmSyncDlg dialog(this);
        dialog.setMode(true);
        dialog.exec();
    });
}

void TfrmMain::BuildSections()
{
    // The properties section builds its own widget and is its own TSection, unlike the hosted
    // ones.
    m_properties = new TPropertySection(layoutContent, this);
    QWidget* layoutProps = m_properties->Widget();

    layoutNews = NewSectionWidget(layoutContent, u"layoutNews"_s, u"Avisos"_s);
    NewsSection = new TNewsSection(layoutNews);
    edtNewsSearch = NewsSection->edtNewsSearch;
    layoutNews->layout()->addWidget(NewsSection);

    // The agencies', clients' and configuration sections' controls come with their own
    // builder (BuildDirectorySections).
    layoutBrokers = NewSectionWidget(layoutContent, u"layoutBrokers"_s, u"Inmobiliarias"_s);
    layoutClients = NewSectionWidget(layoutContent, u"layoutClients"_s, u"Clientes"_s);

    layoutSync = new TSyncSection(m_runs, layoutContent);
    // Presses the update button and shows the sync section again; ShowSection first tests the
    // connection when it is not online.
    connect(layoutSync, &TSyncSection::RetryAsked, this, [this] {
        PressOnly(btnFLUpdate);
        ShowSection(SecSync);
    });

    layoutConfig = NewSectionWidget(layoutContent, u"layoutConfig"_s, u"Configuración"_s);

    // Needs m_properties, whose fast-filter combo it reads, and fills the brokers, clients and
    // config widgets created above.
    BuildDirectorySections();
    // Same order as the tags; only used to hide every section before one is shown.
    m_sections = {layoutProps, layoutNews, layoutBrokers, layoutClients, layoutSync, layoutConfig};
    // Builds a callback that presses a section's button and shows it, used by
    // THostedSection::CanLeave to bring a pending form into view.
    const auto showSection = [this](int tag) {
        return [this, tag] {
            PressOnly(m_buttons[size_t(tag - 1)].button);
            ShowSection(tag);
        };
    };
    // Entry tag - 1 is the section of that tag, as SectionOf reads it, so this order must match
    // kButtons.
    m_hosted = {m_properties,
                new THostedSection(layoutNews, this,
                                   [this] {
                                       // After the switch: the statement's request lets the window
                                       // repaint meanwhile.
                                       QTimer::singleShot(0, NewsSection, [this] {
                                           // The deferred call opens News only if the user is
                                           // still on it when the call runs.
                                           if (m_section == SecNews)
                                               NewsSection->Open();
                                       });
                                   }),
                new THostedSection(layoutBrokers, this, [this] { m_agencies->Shown(); }),
                new THostedSection(
                    layoutClients, this, [this] { m_clients->Shown(); }, [this] { return m_clients->Pending(); },
                    showSection(SecClients)),
                new THostedSection(layoutSync, this, [this] { m_runs->Run(); }),
                new THostedSection(
                    layoutConfig, this, [this] { m_config->Shown(); }, [this] { return m_config->Pending(); },
                    showSection(SecConfig))};

    // The shared input kinds of the fields that exist so far: (name, tag, thousands).
    auto* kinds = new TEditKindFilter(this);
    // The filter's check is on while the properties widget is visible or any section holds a
    // pending edit.
    kinds->SetChecking([this] {
        return m_properties->Widget()->isVisible() ||
               std::any_of(m_hosted.begin(), m_hosted.end(), [](const TSection* s) { return s->PendingEdit(); });
    });
    static const struct {
        const char* name;
        int tag;
        bool thousands;
    } fields[] = {{"edtConfigConnectTimeout", 1, false}, {"edtConfigReadTimeout", 1, false}};
    for (const auto& f : fields)
        if (auto* edit = findChild<QLineEdit*>(QString::fromLatin1(f.name))) {
            edit->setProperty("tag", f.tag);
            kinds->Watch(edit, f.thousands);
        }
    // The client and user forms carry their kinds in their tags already; the e-mail fields are
    // judged when saved, since an address on its way ("ana@") is not one yet.
    for (const char* name :
         {"edtCliName", "edtCliAddress", "edtCliPostalCode", "edtCliLocality", "edtCliPhone", "edtUserName",
          "edtUserAddress", "edtUserPostalCode", "edtUserLocality", "edtUserPhone", "edtUserLogin", "edtUserPassword"})
        if (auto* edit = findChild<QLineEdit*>(QString::fromLatin1(name)))
            kinds->Watch(edit);
}

// Both properties views share one section; tags below 1 or past the last hosted section give null.
TSection* TfrmMain::SectionOf(int tag) const
{
    if (tag == SecPropLayout)
        tag = SecProps;
    return tag >= 1 && tag <= int(m_hosted.size()) ? m_hosted[size_t(tag - 1)] : nullptr;
}

// With no section shown, or one with no section object, leaving is always allowed.
bool TfrmMain::CurrentSectionCanLeave(bool closing)
{
    TSection* shown = SectionOf(m_section);
    return !shown || shown->CanLeave(closing);
}

void TfrmMain::BuildDirectorySections()
{
    // The configuration view gets the same fast-filter captions as the properties list.
    QStringList ownFilters;
    for (int i = 0; i < m_properties->PropertyList->cboOwnFastFilter->count(); ++i)
        ownFilters << m_properties->PropertyList->cboOwnFastFilter->itemText(i);
    m_agencies = new TAgenciesView(this, layoutBrokers);
    m_clients = new TClientsView(this, layoutClients);
    m_config = new TConfigView(this, layoutConfig, ownFilters);
    edtBrokersSearch = m_agencies->edtBrokersSearch;
    edtClientsSearch = m_clients->edtClientsSearch;
    chkConfigMarkVisitedProps = findChild<QCheckBox*>(u"chkConfigMarkVisitedProps"_s);
    btnUsrChgCre = findChild<QPushButton*>(u"btnUsrChgCre"_s);
    btnViewTerms = findChild<QPushButton*>(u"btnViewTerms"_s);
    lblUsersCount = findChild<QLabel*>(u"lblUsersCount"_s);
    // A negative kind hides the placeholder; any other kind shows it.
    const auto emptyList = [this](int kind) {
        if (kind < 0)
            HideEmptyList();
        else
            ShowEmptyList(kind);
    };
    connect(m_agencies, &TAgenciesView::EmptyList, this, emptyList);
    connect(m_clients, &TClientsView::EmptyList, this, emptyList);
    connect(m_config, &TConfigView::EmptyList, this, emptyList);
    connect(m_config, &TConfigView::CredentialsChanged, this, &TfrmMain::RefreshCaption);
    // Each request from another section first opens the properties layout; if the shown section
    // refuses to be left, the request is dropped.
    connect(m_clients, &TClientsView::OwnerPropertiesAsked, this, [this](int owner) {
        if (OpenPropertyLayout())
            m_properties->ShowOwnerProperties(owner);
    });
    connect(m_config, &TConfigView::SellerPropertiesAsked, this, [this](int seller) {
        if (OpenPropertyLayout())
            m_properties->ShowSellerProperties(seller);
    });
    connect(m_clients, &TClientsView::ClientSelectionsAsked, this, [this](int client, const QString& name) {
        if (OpenPropertyLayout())
            m_properties->ShowClientSelections(client, name);
    });
    connect(m_clients, &TClientsView::ClientSearchAsked, this, [this](int client, const QString& name) {
        if (OpenPropertyLayout())
            m_properties->OpenClientSearch(client, name);
    });
}

// SecPropLayout shows the properties widget without its Shown hook, so the call that follows alone
// decides what the list shows.
bool TfrmMain::OpenPropertyLayout()
{
    if (!CurrentSectionCanLeave(false))
        return false;
    // Any sync countdown stops as soon as the user moves elsewhere.
    m_runs->StopCountDown();
    PressOnly(btnFLProps);
    ShowSection(SecPropLayout);
    return true;
}

bool TfrmMain::DataOpen() const
{
    // Before the start-up has opened the data, and after the window let it go, there is
    // nothing to count.
    return timerStart->property("done").toBool() && !m_closing && DB();
}

// A held busy state postpones the kinds by 200 ms and keeps retrying until it is released.
void TfrmMain::DataChanged(int kinds)
{
    if (!DataOpen())
        return;
    // Work that holds the connection (a run, a request) finishes first.
    if (Busy().IsHeld()) {
        m_changedKinds |= kinds;
        m_changeRefresh->start(200);
        return;
    }
    ApplyDataChanges(kinds);
}

// Example: kinds equal to Marks alone leaves kinds & ~Marks at 0, so only the properties section
// hears of it.
void TfrmMain::ApplyDataChanges(int kinds)
{
    if (!DataOpen())
        return;
    // A mark changes no counter (its own label follows the mark set).
    if (kinds & ~TDataChanges::Marks)
        RefreshCounters();
    m_properties->DataChanged(kinds);
}

// A maintenance hold frees results first and, like other kinds, locks the buttons; Request and
// Sending never lock or unlock them.
void TfrmMain::BusyChanged(bool held, int kind)
{
    // The sections that keep statements open let them go before a maintenance run reopens
    // the connection; the first-level buttons wait for any long work to end.
    if (held && kind == TBusyState::Maintenance)
        m_properties->FreeResults();
    if (kind == TBusyState::Request || kind == TBusyState::Sending)
        return;
    SetFirstLevelEnabled(!held);
}

// Neither overlay is in a layout: ShowEmptyList places the placeholder and resizeEvent centres the
// fixed-size download panel.
void TfrmMain::BuildOverlays()
{
    rectEmptyList = new QWidget(layoutContent);
    rectEmptyList->setObjectName(u"rectEmptyList"_s);
    auto* empty = new QVBoxLayout(rectEmptyList);
    imgEmptyList = Label(rectEmptyList, u"imgEmptyList"_s);
    lblEmptyList = Label(rectEmptyList, u"lblEmptyList"_s);
    imgEmptyList->setAlignment(Qt::AlignCenter);
    lblEmptyList->setAlignment(Qt::AlignCenter);
    empty->addWidget(imgEmptyList);
    empty->addWidget(lblEmptyList);

    rectPhotoDwl = new QWidget(this);
    rectPhotoDwl->setObjectName(u"rectPhotoDwl"_s);
    rectPhotoDwl->setProperty("role", u"overlay"_s);
    rectPhotoDwl->setAutoFillBackground(true);
    auto* overlay = new QVBoxLayout(rectPhotoDwl);
    lblPhotoDwl = Label(rectPhotoDwl, u"lblPhotoDwl"_s, u"Descargando fotos..."_s);
    pbarPhotoDwl = new QProgressBar(rectPhotoDwl);
    pbarPhotoDwl->setObjectName(u"pbarPhotoDwl"_s);
    pbarPhotoDwl->setTextVisible(false);
    btnPhotoDwlCancel = new QPushButton(u"Cancelar"_s, rectPhotoDwl);
    btnPhotoDwlCancel->setObjectName(u"btnPhotoDwlCancel"_s);
    btnPhotoDwlCancel->setProperty("tag", 1);
    // The cancel button works while the content is disabled, since the panel is outside
    // layoutMain.
    connect(btnPhotoDwlCancel, &QPushButton::clicked, this, [] { CancelTransfer(); });
    overlay->addWidget(lblPhotoDwl);
    overlay->addWidget(pbarPhotoDwl);
    overlay->addWidget(btnPhotoDwlCancel, 0, Qt::AlignCenter);
    rectPhotoDwl->setFixedSize(360, 110);
}

// Each show before start-up restarts the 250 ms wait; once start-up is done or the window is
// closing, showing does nothing.
void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_closing && !timerStart->property("done").toBool()) {
        timerStart->setInterval(250);
        timerStart->start();
    }
}

// Runs once: "done" keeps showEvent from restarting the timer and lets DataOpen report open data.
void TfrmMain::Start()
{
    timerStart->stop();
    timerStart->setProperty("done", true);
    if (TfrmSplash* splash = Splash())
        splash->deleteLater();
    RefreshCaption();
    // A failed initialisation leaves the button row hidden and only reports the error.
    if (!Initialise()) {
        FatalError(MainText::InitFailed);
        return;
    }
    layoutFirstLevel->show();
    imgBackground->hide();
    // Without automatic sync, News opens and the start-up sync flag is cleared; otherwise the sync
    // section opens and its Shown hook starts the run.
    if (!SyncEnabled || SkipAutoSync) {
        StartupSyncPending = false;
        PressOnly(btnFLNews);
        ShowSection(SecNews);
    } else {
        PressOnly(btnFLUpdate);
        ShowSection(SecSync);
    }
}

// Any std::exception thrown while preparing is logged and turned into false, which Start reports
// as fatal.
bool TfrmMain::Initialise()
{
    try {
        SyncInProgress = false;
        // 300000 ms is five minutes and 900000 ms fifteen; TestConnectionAsked quotes the latter
        // to the user.
        TimerIntervals().FailureReset = std::chrono::milliseconds(300000);
        TimerIntervals().ConnectionTest = std::chrono::milliseconds(900000);
        // The user's marks, as the rows and the close request see them.
        Marks().Reload(CurrentAgencyCode(), SessionUserCode);
        Marks().ClearVisited();
        // The hosted sections, the properties section included, are initialised before the
        // directory views.
        for (TSection* section : m_hosted)
            section->Initialise();
        m_agencies->Initialise();
        m_clients->Initialise();
        m_config->Initialise();
        // Maximum lengths of the input fields that exist so far.
        static const std::pair<const char*, int> lengths[] = {
            {"edtPropSearch", 16}, {"edtClientsSearch", 20},       {"edtUsersSearch", 20},      {"edtSyncFwKey", 8},
            {"edtSyncFwCode", 4},  {"edtConfigConnectTimeout", 7}, {"edtConfigReadTimeout", 7},
        };
        // Fields that are not found are skipped.
        for (const auto& [name, length] : lengths)
            if (auto* edit = findChild<QLineEdit*>(QString::fromLatin1(name)))
                edit->setMaxLength(length);
        RefreshCounters();
        return true;
    } catch (const std::exception& e) {
        WriteLog(u"$8003"_s, QString::fromUtf8(e.what()));
        return false;
    }
}

void TfrmMain::RefreshCaption()
{
    // The display name is preferred; an empty one falls back to the user's name.
    setWindowTitle(
        MainText::CaptionPattern.arg(Config::AppInfoText, CurrentBroker.Name,
                                     CurrentUser.DisplayName.isEmpty() ? CurrentUser.Name : CurrentUser.DisplayName));
}

// Every refresh also resets the connection state from SyncEnabled, Online or Offline.
void TfrmMain::RefreshCounters()
{
    const TSectionCounts counts = ReadSectionCounts(CurrentAgencyCode());
    m_buttons[0].counter->setText(PluralText(u"%s propiedad"_s, u"%s propiedades"_s, counts.Listings));
    m_buttons[1].counter->setText(PluralText(u"%s mensaje"_s, u"%s mensajes"_s, counts.Messages));
    m_buttons[2].counter->setText(PluralText(u"%s asociada"_s, u"%s asociadas"_s, counts.Agencies));
    m_buttons[3].counter->setText(PluralText(u"%s cliente"_s, u"%s clientes"_s, counts.Clients));
    lblUsersCount->setText(PluralText(u"%s activo"_s, u"%s activos"_s, counts.Users));
    m_runs->SetConnectionState(SyncEnabled ? TSyncRunController::Online : TSyncRunController::Offline);

    int pending = 0;
    // Counts pending changes only while a database is open.
    if (DB() && HasPendingChanges(&pending) && pending > 0) {
        lblBadge->setText(QString::number(pending));
        // Example: 7 gives 1 character, 42 gives 2, and 250 or 1000 give 3, so the widest picture
        // also takes four digits.
        const int characters = pending < 10 ? 1 : pending < 100 ? 2 : 3;
        rectBadge->setProperty("characters", characters);
        const QPixmap background = AppPicture(u"imgBadge"_s + QString::number(characters));
        // Without a picture the badge is 12 + 8 per character wide, so 2 characters give 28 by 20.
        rectBadge->setFixedSize(background.isNull() ? QSize(12 + 8 * characters, 20) : background.size());
        rectBadge->setIcon(QIcon(background));
        rectBadge->setIconSize(rectBadge->size());
        lblBadge->setGeometry(rectBadge->rect());
        // Sits 2 pixels in from the update button's top-right corner.
        rectBadge->move(btnFLUpdate->width() - rectBadge->width() - 2, 2);
        rectBadge->show();
        rectBadge->raise();
    } else {
        rectBadge->setProperty("characters", 0);
        rectBadge->hide();
    }
}

std::vector<QPushButton*> TfrmMain::FirstLevelButtons() const
{
    std::vector<QPushButton*> list;
    for (const TFirstLevelButton& b : m_buttons)
        list.push_back(b.button);
    return list;
}

// Unchecks every other button; a non-checkable one such as Help stays unchecked, and a null
// argument unchecks them all.
void TfrmMain::PressOnly(QPushButton* button)
{
    for (QPushButton* b : FirstLevelButtons())
        b->setChecked(b == button && b->isCheckable());
}

// State 1 is shown as online with the last sync time, 2 as connecting, and any other as offline;
// everything but online is red.
void TfrmMain::ShowConnectionState(int state)
{
    QString colour = u"#000000"_s;
    if (state == 1) {
        icoBtnUpdate->setPixmap(AppPicture(u"imgSync"_s, QSize(32, 32)));
        titBtnUpdate->setText(MainText::OnlineTitle);
        msgBtnUpdate->setText(DB() ? FormatDateTimeText(u"dd-mmm-yy hh:nn"_s, LastSyncTime()) : QString());
    } else {
        colour = u"#F60000"_s;
        icoBtnUpdate->setPixmap(AppPicture(u"imgOffline"_s, QSize(32, 32)));
        titBtnUpdate->setText(MainText::OfflineTitle);
        msgBtnUpdate->setText(state == 2 ? MainText::Connecting : MainText::OfflineHint);
    }
    icoBtnUpdate->setProperty("state", state);
    for (QLabel* label : {titBtnUpdate, msgBtnUpdate})
        label->setStyleSheet(u"color: %1;"_s.arg(colour));
    FitFirstLevelButtons();
    // Lets the new look be painted at once without handling user input.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmMain::FitFirstLevelButtons()
{
    // Captions and counters change with the state and the data ("Haga click para
    // reconectar", "12.345 propiedades"): a button grows rather than cut them off.
    for (const TFirstLevelButton& b : m_buttons) {
        // Picture-only buttons keep their fixed width.
        if (b.button->property("tag").toInt() >= SecConfig)
            continue; // picture only
        int widest = 0;
        for (QLabel* label : {b.title, b.counter}) {
            // Polishing first makes sizeHint account for the style sheet.
            label->ensurePolished();
            widest = std::max(widest, label->sizeHint().width());
        }
        // Example: a 150-wide counter gives 166; a 100-wide one stays at the 132 minimum.
        b.button->setMinimumWidth(std::max(132, widest + 16));
    }
}

void TfrmMain::TestConnectionAsked()
{
    // The user clicked the offline button: whatever the test finds, it is said, or the
    // click would look like it did nothing.
    if (m_runs->TestConnection()) {
        ShowInformation(MainText::BackOnline);
        return;
    }
    // Example: the 900000 ms interval gives 15 minutes; an interval under a minute still shows 1.
    const int minutes = std::max<int>(1, int(TimerIntervals().ConnectionTest.count() / 60000));
    ShowError(MainText::StillOffline.arg(minutes));
}

void TfrmMain::CountDownEnded()
{
    // CloseAfterSync is set when the user chose to sync before closing; ForceClose then lets
    // CloseRequest accept without asking.
    if (CloseAfterSync) {
        ForceClose = true;
        close();
        QApplication::quit();
        return;
    }
    btnFLUpdate->setChecked(false);
    PressOnly(btnFLNews);
    ShowSection(SecNews);
}

void TfrmMain::SetFirstLevelEnabled(bool enabled)
{
    for (QPushButton* b : FirstLevelButtons())
        b->setEnabled(enabled);
}

// Help opens the document and leaves the shown section and the pressed button as they are.
void TfrmMain::FirstLevelRelease(int tag)
{
    if (tag == SecHelp) {
        m_runs->StopCountDown();
        HelpAction();
        return;
    }
    m_runs->StopCountDown();
    QPushButton* button = m_buttons[size_t(tag - 1)].button;
    // An edit the user goes on with keeps its section, and its button pressed.
    if (!CurrentSectionCanLeave(false)) {
        if (m_section >= SecProps && m_section <= SecConfig)
            PressOnly(m_buttons[size_t(SectionOf(m_section) == m_properties ? SecProps - 1 : m_section - 1)].button);
        else
            button->setChecked(false);
        return;
    }
    // When not online the update button is left unchecked; ShowSection then runs the connection
    // test instead of switching.
    if (tag == SecSync && m_runs->ConnectionState() != TSyncRunController::Online)
        button->setChecked(false);
    else
        PressOnly(button);
    ShowSection(tag);
}

void TfrmMain::ShowSection(int tag)
{
    // When not online, the shown section and m_section stay as they are.
    if (tag == SecSync && m_runs->ConnectionState() != TSyncRunController::Online) {
        TestConnectionAsked();
        return;
    }
    // With their signals blocked, the search fields' handlers do not fire while sections are
    // hidden and shown.
    const QList<QLineEdit*> searches{m_properties->edtPropSearch, edtNewsSearch, edtBrokersSearch, edtClientsSearch};
    for (QLineEdit* edit : searches)
        edit->blockSignals(true);
    HideEmptyList();
    for (QWidget* section : m_sections)
        section->hide();
    switch (tag) {
    case SecProps:
        m_properties->Widget()->show();
        // The properties section's Shown runs while the searches are still blocked; the other
        // sections' hooks run after.
        m_properties->Shown();
        break;
    // The layout view shows the widget without Shown, leaving the content to OpenPropertyLayout's
    // caller.
    case SecPropLayout:
        m_properties->Widget()->show();
        break;
    default:
        if (TSection* section = SectionOf(tag))
            section->Widget()->show();
        break;
    }
    m_section = tag;
    for (QLineEdit* edit : searches)
        edit->blockSignals(false);
    if (tag != SecProps && tag != SecPropLayout)
        if (TSection* section = SectionOf(tag))
            section->Shown();
}

// Kinds outside 0 to 9 show the last text.
void TfrmMain::ShowEmptyList(int kind)
{
    static const char* const texts[] = {"No se encontraron mensajes",         "No se encontraron inmobiliarias",
                                        "No se encontraron clientes",         "No se encontraron usuarios",
                                        "No se han encontrado propiedades",   "No se han encontrado propiedades",
                                        "No hay propiedades marcadas",        "No hay selecciones guardadas",
                                        "No hay propiedades en la selección", "No hay registros"};
    const int index = kind >= 0 && kind <= 9 ? kind : 9;
    lblEmptyList->setText(QString::fromUtf8(texts[index]));
    // Lists with a side panel keep the placeholder left of it and below their top bar.
    const QRect area = layoutContent->rect();
    // Example: a 900 by 600 area and kind 2 give the rectangle 0, 102, 600, 498, so the
    // placeholder is centred near 300, 350.
    const QRect target = index <= 3 ? QRect(0, 102, area.width() * 2 / 3, area.height() - 102)
                                    : QRect(0, 164, area.width(), area.height() - 164);
    rectEmptyList->adjustSize();
    rectEmptyList->move(target.center() - rectEmptyList->rect().center());
    rectEmptyList->show();
    rectEmptyList->raise();
}

void TfrmMain::HideEmptyList()
{
    rectEmptyList->hide();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Enforces the minimum again for resizes that slip past it.
    if (width() < kMinWidth || height() < kMinHeight)
        resize(std::max(width(), kMinWidth), std::max(height(), kMinHeight));
    // Keeps the download panel centred in the window.
    rectPhotoDwl->move((width() - rectPhotoDwl->width()) / 2, (height() - rectPhotoDwl->height()) / 2);
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    // The shown section gets the key first; only keys it declines reach the default handling.
    if (TSection* shown = SectionOf(m_section); shown && shown->HandleKey(event))
        return;
    QWidget::keyPressEvent(event);
}

TTransferSinks* TfrmMain::ShowPanel()
{
    // One set of sinks at a time: each call destroys the previous one.
    static std::unique_ptr<TWidgetTransferSinks> sinks;
    sinks = std::make_unique<TWidgetTransferSinks>(pbarPhotoDwl, lblPhotoDwl, nullptr, btnPhotoDwlCancel);
    // Disabling the content takes the focus from it; the user's place is given back after.
    m_focusBeforePanel = QApplication::focusWidget();
    layoutMain->setEnabled(false);
    rectPhotoDwl->show();
    rectPhotoDwl->raise();
    return sinks.get();
}

void TfrmMain::HidePanel()
{
    rectPhotoDwl->hide();
    layoutMain->setEnabled(true);
    // Focus goes back only to a widget still visible.
    if (m_focusBeforePanel && m_focusBeforePanel->isVisible())
        m_focusBeforePanel->setFocus(Qt::OtherFocusReason);
    m_focusBeforePanel = nullptr;
}

void TfrmMain::HelpAction()
{
    // With no document on disk, the stored version is reset to "0" before the fetch.
    if (!QFile::exists(HelpDocumentFile()))
        WriteSetting(Setting::HelpVersion, u"0"_s);
    // The panel's caption is borrowed for the help download and restored afterwards.
    const QString title = lblPhotoDwl->text();
    lblPhotoDwl->setText(u"Descargando la ayuda del sistema..."_s);
    TTransferSinks* sinks = ShowPanel();
    SetTransferSinks(sinks);
    double version = 0;
    const QString error = FetchHelpDocument(ParseDotFloat(ReadSetting(Setting::HelpVersion)), version);
    SetTransferSinks(nullptr);
    HidePanel();
    lblPhotoDwl->setText(title);
    // The version is stored only when the fetch reports no error; even after an error an existing
    // document is opened.
    if (!error.isEmpty())
        ShowError(error);
    else
        WriteSetting(Setting::HelpVersion, FloatToDotText(version));
    if (!QFile::exists(HelpDocumentFile()))
        ShowError(MainText::HelpMissing);
    else if (!ShellOpen(HelpDocumentFile()))
        ShowError(MainText::HelpNoViewer.arg(QDir::toNativeSeparators(HelpDocumentFile())));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!CloseRequest()) {
        event->ignore();
        return;
    }
    event->accept();
    CloseWindow();
}

// Checks, in order: forced close, running sync, open forms, unsent changes, the user's
// confirmation and the marks.
bool TfrmMain::CloseRequest()
{
    const QString code = u"$8001"_s;
    if (ForceClose) {
        WriteLog(code, u"Cierre del sistema."_s);
        return true;
    }
    if (SyncInProgress) {
        ShowInformation(MainText::WaitForSync + u'\n' + MainText::SecondLine);
        return false;
    }
    // The shown section first (an own listing being edited asks to save, discard or go on
    // with it), then any other that keeps a form open: it is shown with its message.
    for (int tag = SecProps; tag <= SecConfig; ++tag) {
        TSection* section = SectionOf(tag);
        if (section->CanLeave(true))
            continue;
        // The properties section shows its own prompt; clients get the client message and any
        // other open form the user message.
        if (section != m_properties)
            ShowInformation((tag == SecClients ? MainText::SaveClient : MainText::SaveUser) + u'\n' +
                            MainText::SecondLine);
        return false;
    }
    const bool pending = DB() && HasPendingChanges();
    // Unsent changes open the sync dialog and refuse this close; if accepted, the sync section
    // opens and CountDownEnded closes afterwards.
    if (SyncEnabled && !CloseAfterSync && pending) {
        TfrmSyncDlg dialog(this);
        dialog.setMode(false);
        CloseAfterSync = dialog.exec() == QDialog::Accepted;
        if (CloseAfterSync) {
            PressOnly(btnFLUpdate);
            ShowSection(SecSync);
        }
        return false;
    }
    const QString question =
        pending ? MainText::PendingWarning + u"\n\n"_s + MainText::CloseQuestion : MainText::CloseQuestion;
    if (!AskConfirmation(question))
        return false;
    // The marks are kept unless the user declines to keep them.
    if (Marks().Count() > 0 && !AskConfirmation(MainText::KeepMarks))
        Marks().Clear();
    WriteLog(code, u"Cierre del sistema."_s);
    return true;
}

void TfrmMain::CloseWindow()
{
    // Set first, so DataOpen turns false for notices arriving during teardown.
    m_closing = true;
    // Open results are freed before the database closes under them.
    m_properties->FreeResults();
    WriteLog(u"$8002"_s, u"Cerrando la ventana principal."_s);
    CloseDatabase();
    deleteLater();
}
