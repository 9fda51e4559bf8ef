#pragma once

#include "db/DBOptimize.h"
#include "directory/Directory.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

// The agencies, clients and configuration sections of the main window: their controls, the
// forms' states and what each button does. The main window builds it once and tells it when
// a section shows; what it asks of the rest of the program it asks by its signals.
class TDirectoryView : public QObject, public TOptimizeScreen {
    Q_OBJECT
public:
    // window is the parent of its dialogs; ownFilterNames the choices of the own listings'
    // fast filter, for the option that picks the initial one.
    TDirectoryView(QWidget* window, QWidget* brokers, QWidget* clients, QWidget* config,
                   const QStringList& ownFilterNames);

    // After the login: the lists, the options and the role's permissions read afresh.
    void Initialise();
    void BrokersShown();
    void ClientsShown();
    void ConfigShown();
    // A client's or a user's form holds input not yet saved or cancelled.
    bool ClientPending() const { return m_clientState == 1 || m_clientState == 2; }
    bool UserPending() const { return m_userState == 1 || m_userState == 2; }

    // Agencies.
    QComboBox* cboBrokersSearch = nullptr;
    QLineEdit* edtBrokersSearch = nullptr;
    QLabel* lblBrokersTitle = nullptr;
    QTreeWidget* lstboxBrokers = nullptr;
    QLineEdit *edtInmoCod = nullptr, *edtInmoName = nullptr, *edtInmoMartillero = nullptr, *edtInmoMatricula = nullptr,
              *edtInmoDom = nullptr, *edtInmoTel = nullptr, *edtInmoMail = nullptr, *edtInmoWeb = nullptr;
    QPushButton *btnBrokersWeb = nullptr, *btnBrokersEMail = nullptr, *btnBrokersSLEMail = nullptr,
                *btnBrokersSLExport = nullptr, *btnBrokersSLReport = nullptr;

    // Clients.
    QComboBox* cboCliSearch = nullptr;
    QLineEdit* edtClientsSearch = nullptr;
    QLabel* lblClientsTitle = nullptr;
    QLabel* lblClientsCount = nullptr;
    QTreeWidget* lstboxClients = nullptr;
    QLabel* lblCliFormTitle = nullptr;
    QLineEdit *edtCliName = nullptr, *edtCliAddress = nullptr, *edtCliPostalCode = nullptr, *edtCliLocality = nullptr,
              *edtCliPhone = nullptr, *edtCliEmail = nullptr;
    QComboBox* cboCliTipo = nullptr;
    QPlainTextEdit* mmoCliNotes = nullptr;
    QPushButton *btnClientsAdd = nullptr, *btnClientsMod = nullptr, *btnClientsDel = nullptr, *btnCliSave = nullptr,
                *btnCliCancel = nullptr, *btnCliEMail = nullptr, *btnCliVerProps = nullptr, *btnCliSelec = nullptr,
                *btnCliFiltro = nullptr, *btnCliSLExport = nullptr, *btnCliSLReport = nullptr;
    QLabel* lblCliReadOnly = nullptr;

    // Configuration: users, options, maintenance, system.
    QTabWidget* tabsConfig = nullptr;
    QComboBox* cboUsersSearch = nullptr;
    QLineEdit* edtUsersSearch = nullptr;
    QLabel* lblUsersTitle = nullptr;
    QTreeWidget* lstboxUsers = nullptr;
    QLabel* lblUserFormTitle = nullptr;
    QLineEdit *edtUserName = nullptr, *edtUserAddress = nullptr, *edtUserPostalCode = nullptr,
              *edtUserLocality = nullptr, *edtUserPhone = nullptr, *edtUserEmail = nullptr, *edtUserLogin = nullptr,
              *edtUserPassword = nullptr;
    QComboBox* cboUserRole = nullptr;
    QLabel* lblUserCredentialsHint = nullptr;
    QLabel* lblUsersReadOnly = nullptr;
    QPushButton *btnUsersAdd = nullptr, *btnUsersMod = nullptr, *btnUsersDel = nullptr, *btnUsersSave = nullptr,
                *btnUsersCancel = nullptr, *btnUserMail = nullptr, *btnUsersReassign = nullptr,
                *btnUsersVerProps = nullptr;

    QComboBox* cboConfigPhotoDownloadMode = nullptr;
    QLineEdit* edtConfigConnectTimeout = nullptr;
    QLineEdit* edtConfigReadTimeout = nullptr;
    QPushButton* btnConfigRestoreTimeouts = nullptr;
    QComboBox* cboConfigDefaultOwnFilter = nullptr;
    QComboBox* cboConfigDefaultListType = nullptr;
    QCheckBox* chkConfigUseDirect2D = nullptr;
    QComboBox* cboConfigOptimizeDays = nullptr;
    QPushButton* btnConfigOptimizeDB = nullptr;
    QLabel* lblConfigLastOptimization = nullptr;
    QLabel* lblConfigOptimizeStatus = nullptr;
    QCheckBox* chkConfigDefragDB = nullptr;
    QLabel* lblConfigDefragMissing = nullptr;
    QPushButton* btnConfigSupport = nullptr;
    QLabel *lblConfigSysUser = nullptr, *lblConfigSysLastSync = nullptr, *lblConfigSysAppVer = nullptr,
           *lblConfigSysDBVer = nullptr, *lblConfigSysProps = nullptr, *lblConfigSysLastChange = nullptr,
           *lblConfigSysService = nullptr;

    // TOptimizeScreen
    void ShowOptimizeStatus(const QString& text, quint32 argb, bool indicator) override;
    bool DefragmenterWanted() override;
    void DisableOptimizeButton() override;

    // The selected entries' codes (0 when none).
    int SelectedClient() const;
    int SelectedUser() const;
    void SellerProperties();

Q_SIGNALS:
    // The placeholder of an empty list (1 agencies, 2 clients, 3 users), or none (-1).
    void EmptyList(int kind);
    void OwnerPropertiesAsked(int owner);
    void SellerPropertiesAsked(int seller);
    void ClientSelectionsAsked(int client, const QString& name);
    void ClientSearchAsked(int client, const QString& name);
    // The user's own login or password changed: the caption shows the user.
    void CredentialsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBrokers(QWidget* section);
    void BuildClients(QWidget* section);
    void BuildConfig(QWidget* section);
    QWidget* BuildUsersTab();
    QWidget* BuildOptionsTab();
    QWidget* BuildMaintenanceTab();
    QWidget* BuildSystemTab();

    void RefreshBrokers();
    void BrokerChosen();
    void RefreshClients(bool first = false);
    void ClientChosen();
    void ClientFormState(int state);
    void SaveClient();
    void DeleteClient();
    void OwnerProperties();
    void ClientSelections();
    void ClientSearch();
    void RefreshUsers(bool first = false);
    void UserChosen();
    void UserFormState(int state);
    void SaveUser();
    void DeleteUser();
    void ChangeUserCredentials();
    void ReassignSellers();
    void ReadOptions();
    void TimeoutEdited(QLineEdit* edit);
    void RestoreTimeouts();
    void OptimizeNow();
    void RefreshSystemPanel();
    void RemoteSupport();
    void FocusField(QWidget* form, const QString& name);

    QWidget* m_window;
    QWidget* m_brokersSection;
    QWidget* m_clientsSection;
    QWidget* m_configSection;
    QStringList m_ownFilterNames;
    int m_role = 2;
    QList<TBrokerData> m_brokers;
    QList<TCliData> m_clients;
    QList<TUserData> m_users;
    Directory::TSort m_brokerSort{QStringLiteral("Inmo_Nombre"), false};
    Directory::TSort m_clientSort{QStringLiteral("Cli_Nombre"), false};
    Directory::TSort m_userSort{QStringLiteral("Usuario_Nombre"), false};
    // 0 read-only, 1 new, 2 modify, 3 empty.
    int m_clientState = 3;
    int m_userState = 3;
    QString m_clientOldName;
};
