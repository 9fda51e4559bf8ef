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

// The configuration section of the main window: the agency's users and their form, the
// program options, the database maintenance and the system panel.
class TConfigView : public QObject, public TOptimizeScreen {
    Q_OBJECT
public:
    // window is the parent of its dialogs; section the widget it fills; ownFilterNames the
    // choices of the own listings' fast filter, for the option that picks the initial one.
    TConfigView(QWidget* window, QWidget* section, const QStringList& ownFilterNames);
    // After the login: the users, the options and the role's permissions read afresh.
    void Initialise();
    void Shown();
    // The user's form holds input not yet saved or cancelled.
    bool Pending() const { return m_userState == 1 || m_userState == 2; }
    // The selected user's code (0 when none).
    int SelectedUser() const;
    void SellerProperties();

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

Q_SIGNALS:
    // The placeholder of an empty list (3), or none (-1).
    void EmptyList(int kind);
    void SellerPropertiesAsked(int seller);
    // The user's own login or password changed: the caption shows the user.
    void CredentialsChanged();

private:
    void BuildConfig(QWidget* section);
    QWidget* BuildUsersTab();
    QWidget* BuildOptionsTab();
    QWidget* BuildMaintenanceTab();
    QWidget* BuildSystemTab();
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

    QWidget* m_window;
    QWidget* m_section;
    QStringList m_ownFilterNames;
    int m_role = 2;
    QList<TUserData> m_users;
    Directory::TSort m_sort{QStringLiteral("Usuario_Nombre"), false};
    // 0 read-only, 1 new, 2 modify, 3 empty.
    int m_userState = 3;
};
