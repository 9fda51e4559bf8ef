#pragma once

#include "search/StoredSearches.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The stored searches of the filter panel, built into its column: the list of the user's
// own and the clients' searches with the new matches beside each, their buttons, and the
// client view a client's record opens. What it asks of the filter (a reset, a search's
// parameters shown) it asks by its signals.
class TStoredSearchBox : public QObject {
    Q_OBJECT
public:
    TStoredSearchBox(QWidget* content, QVBoxLayout* column);

    // The list read afresh; no entry chosen afterwards unless keepChoice (the alerts refresh
    // it under the user's hands).
    void Refresh(bool keepChoice = false);
    // As a new login leaves it: out of any client view, the list read afresh.
    void Reset();
    // The client view entered from a client's record: the client's search loaded, or a fresh
    // filter to save as the client's first one.
    void OpenClientView(int clientCode, const QString& clientName);
    bool InClientView() const { return m_client.Active; }
    int ClientViewCode() const { return m_client.Code; }
    // "Cancelar" of the filter: out of the client view, nothing chosen.
    void ClearChoice();
    // The filter saved: as the shown client's search (parameters), or as the user's own
    // search of the kind and code the save dialog gave it.
    void SaveClientSearch(const QString& parameters);
    void OwnSearchSaved(int kind, qint64 code);

    QWidget* layoutStoredSrch = nullptr;
    QListWidget* lstboxStoredSrch = nullptr;
    QPushButton* btnFilterSave = nullptr;
    QPushButton* btnStoredSrchLoad = nullptr;
    QPushButton* btnStoredSrchDel = nullptr;
    QWidget* layoutFilterClient = nullptr;
    QLabel* lblFilterCliName = nullptr;
    QLabel* lblFilterCliDate = nullptr;
    QLabel* lblFilterCliUser = nullptr;

Q_SIGNALS:
    // The filter goes back to its default, with or without the default entries.
    void ResetAsked(bool withDefaultEntries);
    // A stored search's parameter text, for the filter to show.
    void ParametersChosen(const QString& parameters);
    // The codes of a search's new matches, to be listed.
    void CodeListApply(QString codes);

private:
    void Chosen();
    void Load(int row);
    void Delete();
    void ShowNewMatches(int row);
    void LeaveClientView();
    void RefreshClientHeader();

    struct TClientView {
        bool Active = false;
        int Code = 0;
        QString Name;
        QDateTime Date;
        QString User;
    };
    TClientView m_client;
    QList<TStoredSrchData> m_stored;
};
