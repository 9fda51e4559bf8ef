#pragma once

#include "search/ResultLists.h"
#include "sync/Sync.h"
#include "sync/SyncData.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TNewsSection;
class TAgenciesView;
class TClientsView;
class TConfigView;
class TPropertySection;
class TSection;
class TSyncRunController;
class TSyncSection;
class TArrivalRecorder;

// One first-level button: picture, caption and the counter under it.
struct TFirstLevelButton {
    QPushButton* button = nullptr;
    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    QLabel* counter = nullptr;
};

// The window the user works in: seven first-level buttons, one section at a time.
class TfrmMain : public QWidget, public TPhotoDownloadPanel {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    enum TSectionTag {
        SecProps = 1,
        SecNews = 2,
        SecBrokers = 3,
        SecClients = 4,
        SecSync = 5,
        SecConfig = 6,
        SecHelp = 7,
        SecPropLayout = 8
    };

    void ShowSection(int tag);
    void RefreshCounters();
    void RefreshCaption();
    void ShowEmptyList(int kind);
    void HideEmptyList();
    // What a first-level button does when released: the shown section is asked first.
    void FirstLevelRelease(int tag);
    int CurrentSection() const { return m_section; }
    // The property layout pressed and shown, for a list that another section asks for;
    // false when the shown section keeps the user (an edit they go on with).
    bool OpenPropertyLayout();
    TPropertySection* Properties() const { return m_properties; }
    TAgenciesView* AgenciesView() const { return m_agencies; }
    TClientsView* ClientsView() const { return m_clients; }
    TConfigView* ConfigView() const { return m_config; }

    // The synchronisation runs and the connection state; the section that shows them.
    TSyncRunController* SyncRuns() const { return m_runs; }
    // The connection test the user asked for with a click, and a word on its outcome.
    void TestConnectionAsked();
    // TPhotoDownloadPanel
    TTransferSinks* ShowPanel() override;
    void HidePanel() override;

    QWidget* layoutMain = nullptr;
    QWidget* layoutFirstLevel = nullptr;
    QLabel* imgBackground = nullptr;
    QWidget* layoutContent = nullptr;
    QPushButton* btnFLProps = nullptr;
    QPushButton* btnFLNews = nullptr;
    QPushButton* btnFLBrokers = nullptr;
    QPushButton* btnFLClients = nullptr;
    QPushButton* btnFLUpdate = nullptr;
    QPushButton* btnFLConfig = nullptr;
    QPushButton* btnFLHelp = nullptr;
    QLabel* icoBtnUpdate = nullptr;
    QLabel* titBtnUpdate = nullptr;
    QLabel* msgBtnUpdate = nullptr;
    QPushButton* rectBadge = nullptr;
    QLabel* lblBadge = nullptr;

    QWidget* layoutNews = nullptr;
    TNewsSection* NewsSection = nullptr;
    QWidget* layoutBrokers = nullptr;
    QWidget* layoutClients = nullptr;
    TSyncSection* layoutSync = nullptr;
    QWidget* layoutConfig = nullptr;
    QLineEdit* edtNewsSearch = nullptr;
    QLineEdit* edtBrokersSearch = nullptr;
    QLineEdit* edtClientsSearch = nullptr;
    QCheckBox* chkConfigMarkVisitedProps = nullptr;
    QLabel* lblUsersCount = nullptr;
    QPushButton* btnUsrChgCre = nullptr;
    QPushButton* btnViewTerms = nullptr;

    QWidget* rectEmptyList = nullptr;
    QLabel* imgEmptyList = nullptr;
    QLabel* lblEmptyList = nullptr;

    QWidget* rectPhotoDwl = nullptr;
    QLabel* lblPhotoDwl = nullptr;
    QProgressBar* pbarPhotoDwl = nullptr;
    QPushButton* btnPhotoDwlCancel = nullptr;

    QTimer* timerStart = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildFirstLevelRow();
    void BuildSections();
    void BuildOverlays();
    void BuildDirectorySections();
    // The hosted section of a first-level tag (null for the help).
    TSection* SectionOf(int tag) const;
    // Whether the shown section lets the user go elsewhere (closing: the program closes).
    bool CurrentSectionCanLeave(bool closing);
    // The stores changed data: counters, badge and the lists, once per turn of the loop.
    void DataChanged(int kinds);
    // The refresh itself, at a moment the data is consistent.
    void ApplyDataChanges(int kinds);
    bool DataOpen() const;
    // The busy state was taken or released: what must not be used meanwhile is disabled.
    void BusyChanged(bool held, int kind);
    void Start();
    bool Initialise();
    bool CloseRequest();
    void CloseWindow();
    void PressOnly(QPushButton* button);
    void SetFirstLevelEnabled(bool enabled);
    void FitFirstLevelButtons();
    // The update button's look for the connection state (0 offline, 1 online, 2 testing).
    void ShowConnectionState(int state);
    // After a run's count-down: the program closes, or the start-up goes on to the news.
    void CountDownEnded();
    void HelpAction();
    std::vector<QPushButton*> FirstLevelButtons() const;

    std::vector<TFirstLevelButton> m_buttons;
    std::vector<QWidget*> m_sections;
    // The hosted sections by first-level tag (1 to 6).
    std::vector<TSection*> m_hosted;
    TPropertySection* m_properties = nullptr;
    // Kinds of change reported since the last refresh, and the refresh waiting for them.
    int m_changedKinds = 0;
    QTimer* m_changeRefresh = nullptr;
    int m_section = 0;
    TSyncRunController* m_runs = nullptr;
    // What the running import writes, for the stored searches' new matches.
    std::unique_ptr<TArrivalRecorder> m_arrivals;
    QPointer<QWidget> m_focusBeforePanel;
    bool m_closing = false;
    TAgenciesView* m_agencies = nullptr;
    TClientsView* m_clients = nullptr;
    TConfigView* m_config = nullptr;
};

// The main window of this run; null before it exists and after it is gone.
TfrmMain* MainWindow();

// The help document: asks the service for a newer one than helpVersion and writes it into
// the data folder. "" on success, with the service's version in newVersion.
QString FetchHelpDocument(double helpVersion, double& newVersion);

// Texts of the main window.
namespace MainText {
extern const QString OfflineTitle, OfflineHint, Connecting, OnlineTitle;
extern const QString CloseQuestion, PendingWarning, KeepMarks;
extern const QString WaitForSync, SaveClient, SaveUser, SecondLine;
extern const QString InitFailed, HelpMissing, HelpNoViewer, CaptionPattern;
extern const QString BackOnline, StillOffline;
} // namespace MainText
