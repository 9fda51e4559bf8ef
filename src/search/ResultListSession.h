#pragma once

#include "search/ResultLists.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class TDetachedQuery;
class TResultSet;

// The data behind the property section's list: the statement each list family remembers,
// the one result set the shown list is read into, and the count of a long list, which runs
// on a thread of its own after its first rows have been read. The window shows pages of it;
// what is read, and when, is decided here.
class TResultListSession : public QObject {
    Q_OBJECT
public:
    explicit TResultListSession(QObject* parent = nullptr);
    ~TResultListSession() override;

    // The longest list read whole before its first page shows; longer ones are counted on
    // their own thread. Tests shorten it to reach a long list with few rows.
    void SetShortList(int rows) { m_shortList = rows; }

    TAppQuery& State(TListFamily family);
    const TAppQuery& State(TListFamily family) const;
    void ResetStates();
    void ClearState(TListFamily family);

    // Runs a family's statement: the family keeps its order and position when the statement
    // is the one it already had, and takes orderBy from its first row otherwise. A long list
    // reads only the rows up to the page of its position (pageRows: the most rows a page can
    // show) and waits for StartCount. False when the statement failed.
    bool Open(TListFamily family, const QString& baseSql, const QString& orderBy, const QString& sortKey, int pageRows);
    // The family's statement in a new order from its first row: Unchanged for an unknown
    // key or a family without a statement.
    enum class TReorder { Unchanged, Ran, Failed };
    TReorder Reorder(TListFamily family, const QString& sortKey, int pageRows);

    // The count of a long list starts; called once its first page is on screen, since the
    // count and the page's reads share the connection.
    void StartCount();
    // Reads the rest of a long list now, for whoever needs every row of it at once.
    void CompleteResult();
    // True from the first rows of a long list until its codes have arrived.
    bool Counting() const { return m_counting; }
    // The number of rows of a long list while its codes are still read; -1 otherwise.
    int KnownCount() const { return m_knownCount; }

    // The shown list. For property statements each row holds only `Prop_Codigo` and
    // `Prop_PrecioPesos`; the full rows are read a page at a time by ReadPage.
    TResultSet* Result() const { return m_result.get(); }
    // The full rows of the given codes (a page of the list, in its order): the rows and,
    // by position in codes, each one's row in them (-1 when it has gone). Throws when the
    // rows cannot be read.
    TResultSet* ReadPage(const QStringList& codes, int first, std::vector<int>& order);
    // The rows of the last page read.
    TResultSet* PageRows() const { return m_pageRows ? m_pageRows.get() : m_result.get(); }
    // Every row of the family's statement with all its columns, in its order.
    std::unique_ptr<TResultSet> FullRows(TListFamily family) const;
    // The property codes of the shown list in its order; the list stays on its row.
    QList<qint64> Codes() const;

    // Frees the result set and reopens the connection, as every new list does first.
    void Release();
    // Frees the result set only (the window is closing).
    void Free();

Q_SIGNALS:
    // The number of rows of a long list is known, before its codes.
    void CountKnown(int rows);
    // The codes of the whole long list replaced the first rows; the row the list stood on
    // is kept.
    void Counted(int rows);
    // The count failed: the list cannot be shown whole.
    void CountFailed(const QString& error);

private:
    bool Run(const QString& sql, int rowsWanted);
    void CancelCount();
    void NumberArrived(quint64 generation, int rows);
    void StartCodes(quint64 generation);
    void CodesArrived(quint64 generation, std::shared_ptr<TResultSet> rows, const QString& error);

    std::array<TAppQuery, 5> m_states;
    std::unique_ptr<TResultSet> m_result;
    std::unique_ptr<TResultSet> m_pageRows;
    // The list holds codes only (a property statement), its full rows read by page.
    bool m_keyed = false;
    int m_shortList = 5000;
    std::unique_ptr<TDetachedQuery> m_counter;
    quint64 m_generation = 0;
    bool m_counting = false;
    QString m_codesSql;
    // The unsorted count a long list runs before its codes, and the number it gave.
    QString m_numberSql;
    int m_knownCount = -1;
};
