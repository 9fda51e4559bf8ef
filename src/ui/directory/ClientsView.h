#pragma once

#include "directory/Directory.h"

#include <QList>
#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

// The clients section of the main window: the agency's clients, the client's form and the
// ways from a client to its properties, selections and searches.
class TClientsView : public QObject {
    Q_OBJECT
public:
    // window is the parent of its dialogs; section the widget it fills.
    TClientsView(QWidget* window, QWidget* section);
    // After the login: the list and the role's permissions read afresh.
    void Initialise();
    void Shown();
    // The client's form holds input not yet saved or cancelled.
    bool Pending() const { return m_clientState == 1 || m_clientState == 2; }
    // The selected client's code (0 when none).
    int SelectedClient() const;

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

Q_SIGNALS:
    // The placeholder of an empty list (2), or none (-1).
    void EmptyList(int kind);
    void OwnerPropertiesAsked(int owner);
    void ClientSelectionsAsked(int client, const QString& name);
    void ClientSearchAsked(int client, const QString& name);

private:
    void BuildClients(QWidget* section);
    void RefreshClients(bool first = false);
    void ClientChosen();
    void ClientFormState(int state);
    void SaveClient();
    void DeleteClient();
    void OwnerProperties();
    void ClientSelections();
    void ClientSearch();

    QWidget* m_window;
    QWidget* m_section;
    int m_role = 2;
    QList<TCliData> m_clients;
    Directory::TSort m_sort{QStringLiteral("Cli_Nombre"), false};
    // 0 read-only, 1 new, 2 modify, 3 empty.
    int m_clientState = 3;
    QString m_clientOldName;
};
