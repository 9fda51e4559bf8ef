#include "search/ResultListSession.h"

#include "db/uDB.h"
#include "search/ListStatements.h"
#include "search/PropertyQuery.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

size_t FamilyIndex(TListFamily family)
{
    switch (family) {
    case TListFamily::Search:
        return 0;
    case TListFamily::Own:
        return 1;
    case TListFamily::Marks:
        return 2;
    case TListFamily::Selections:
        return 3;
    default:
        return 4;
    }
}

// The rows a new list reads before its count: up to the end of the page that holds
// position, with a page to spare for a list that grows or a header that shrinks.
int RowsBeforeCount(int position, int pageRows)
{
    const int size = std::max(pageRows, 1);
    return (CeilDiv(std::max(position, 1), size) + 1) * size;
}

} // namespace

TResultListSession::TResultListSession(QObject* parent) : QObject(parent) {}

TResultListSession::~TResultListSession() = default;

TAppQuery& TResultListSession::State(TListFamily family)
{
    return m_states[FamilyIndex(family)];
}

const TAppQuery& TResultListSession::State(TListFamily family) const
{
    return m_states[FamilyIndex(family)];
}

void TResultListSession::ResetStates()
{
    for (TAppQuery& state : m_states)
        state = {};
}

void TResultListSession::ClearState(TListFamily family)
{
    State(family) = {};
}

bool TResultListSession::Open(TListFamily family, const QString& baseSql, const QString& orderBy,
                              const QString& sortKey, int pageRows)
{
    Release();
    TAppQuery& state = State(family);
    const bool same = state.BaseSql == baseSql && !state.OrderBy.isEmpty();
    state.BaseSql = baseSql;
    if (!same) {
        state.OrderBy = orderBy;
        state.SortKey = sortKey;
        state.Descending = !orderBy.isEmpty() && orderBy == OrderByClause(sortKey, true);
        state.Position = 1;
    }
    return Run(state.BaseSql + state.OrderBy, RowsBeforeCount(state.Position, pageRows));
}

TResultListSession::TReorder TResultListSession::Reorder(TListFamily family, const QString& sortKey, int pageRows)
{
    TAppQuery& state = State(family);
    const bool descending = NextDescending(state, sortKey);
    const QString clause = OrderByClause(sortKey, descending);
    if (clause.isEmpty() || state.BaseSql.isEmpty())
        return TReorder::Unchanged;
    state.SortKey = sortKey;
    state.Descending = descending;
    state.OrderBy = clause;
    state.Position = 1;
    Release();
    return Run(state.BaseSql + state.OrderBy, RowsBeforeCount(1, pageRows)) ? TReorder::Ran : TReorder::Failed;
}

void TResultListSession::Release()
{
    CancelCount();
    if (!m_result)
        return;
    m_pageRows.reset();
    m_result.reset();
    ReopenDatabase();
}

void TResultListSession::Free()
{
    CancelCount();
    m_pageRows.reset();
    m_result.reset();
}

bool TResultListSession::Run(const QString& sql, int rowsWanted)
{
    CancelCount();
    m_pageRows.reset();
    const QString keys = KeysStatement(sql);
    m_keyed = !keys.isEmpty();
    int rows = 0;
    if (!m_keyed)
        return DB() && DB()->Query(sql, m_result, rows) && m_result;
    const QString ordered = OrderedKeysStatement(keys);
    // A short list is read whole at once.
    {
        std::unique_ptr<TResultSet> probe;
        if (DB() && DB()->QueryNoCount(ShortListProbeStatement(keys, m_shortList), probe) && probe &&
            probe->AsInt64At(0) <= m_shortList)
            return DB()->Query(ordered, m_result, rows) && m_result;
    }
    // A long one: the rows up to the page to show come first, from a statement bounded to
    // them; the count and the codes of the whole list follow on their own thread.
    rowsWanted = std::max(rowsWanted, 1);
    if (!DB() || !DB()->Query(FirstPageStatement(ordered, rowsWanted, PriceWalkCurrencies()), m_result, rows) ||
        !m_result)
        return false;
    if (rows < rowsWanted)
        return true; // that was all of it
    m_counting = true;
    m_codesSql = ordered;
    m_numberSql = NumberStatement(keys);
    return true;
}

void TResultListSession::StartCount()
{
    if (!m_counting || m_counter)
        return;
    const quint64 generation = ++m_generation;
    QPointer<TResultListSession> self(this);
    // The number first, from a statement that neither sorts nor hands rows over (half the
    // time of the codes at 1,000,000 listings): the counter and the strip need nothing else.
    m_counter = std::make_unique<TDetachedQuery>(
        m_numberSql, [self, generation](std::unique_ptr<TResultSet> rows, const QString&) {
            const int number = rows && rows->RecordCount() == 1 ? int(rows->AsInt64At(0)) : -1;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, number] {
                    if (self)
                        self->NumberArrived(generation, number);
                },
                Qt::QueuedConnection);
        });
}

void TResultListSession::NumberArrived(quint64 generation, int rows)
{
    if (generation != m_generation || !m_counting)
        return;
    // A failed number leaves the codes to tell it.
    if (rows >= 0) {
        m_knownCount = rows;
        Q_EMIT CountKnown(rows);
    }
    // Whoever took the signal may have started another list meanwhile.
    if (generation == m_generation && m_counting)
        StartCodes(generation);
}

void TResultListSession::StartCodes(quint64 generation)
{
    QPointer<TResultListSession> self(this);
    // The worker of the number has ended: its thread is joined before the next one starts.
    m_counter = std::make_unique<TDetachedQuery>(
        m_codesSql, [self, generation](std::unique_ptr<TResultSet> rows, const QString& error) {
            // The worker hands the rows over; the session takes them on its own thread.
            std::shared_ptr<TResultSet> shared(rows.release());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, shared, error] {
                    if (self)
                        self->CodesArrived(generation, shared, error);
                },
                Qt::QueuedConnection);
        });
}

void TResultListSession::CancelCount()
{
    ++m_generation;
    m_counting = false;
    m_counter.reset();
    m_codesSql.clear();
    m_numberSql.clear();
    m_knownCount = -1;
}

void TResultListSession::CodesArrived(quint64 generation, std::shared_ptr<TResultSet> rows, const QString& error)
{
    if (generation != m_generation || !m_counting)
        return;
    m_counter.reset();
    m_counting = false;
    m_knownCount = -1;
    m_codesSql.clear();
    m_numberSql.clear();
    if (!rows) {
        Q_EMIT CountFailed(error);
        return;
    }
    // Same order as the rows read first; the row the list stood on carries over.
    const int row = m_result ? m_result->Row() : 0;
    m_result.reset(new TResultSet(std::move(*rows)));
    m_result->Seek(std::min(row, std::max(0, m_result->RecordCount() - 1)));
    Q_EMIT Counted(m_result->RecordCount());
}

void TResultListSession::CompleteResult()
{
    if (!m_counting)
        return;
    const QString sql = m_codesSql;
    CancelCount();
    std::unique_ptr<TResultSet> rows;
    int count = 0;
    if (!DB() || !DB()->Query(sql, rows, count) || !rows) {
        Q_EMIT CountFailed(DB() ? DB()->LastError() : u"no database"_s);
        return;
    }
    m_counting = true;
    CodesArrived(m_generation, std::shared_ptr<TResultSet>(rows.release()), QString());
}

TResultSet* TResultListSession::ReadPage(const QStringList& codes, int first, std::vector<int>& order)
{
    order.clear();
    if (!m_keyed) {
        m_pageRows.reset();
        for (int i = 0; i < codes.size(); ++i)
            order.push_back(first + i);
        return m_result.get();
    }
    int count = 0;
    if (codes.isEmpty() || !DB() ||
        !DB()->Query(PropertyQuerySql() + u"WHERE `W_Propiedades`.`Prop_Codigo` IN (%1) "_s.arg(codes.join(u',')),
                     m_pageRows, count) ||
        !m_pageRows)
        throw std::runtime_error("the rows of the page cannot be read");
    QHash<qint64, int> at;
    const int column = m_pageRows->FieldIndex(u"Prop_Codigo"_s);
    for (m_pageRows->First(); !m_pageRows->Eof(); m_pageRows->Next())
        at.insert(m_pageRows->AsInt64At(column), m_pageRows->Row());
    for (const QString& code : codes)
        order.push_back(at.value(code.toLongLong(), -1));
    return m_pageRows.get();
}

std::unique_ptr<TResultSet> TResultListSession::FullRows(TListFamily family) const
{
    const TAppQuery& state = State(family);
    std::unique_ptr<TResultSet> full;
    int rows = 0;
    if (!DB() || state.BaseSql.isEmpty() || !DB()->Query(state.BaseSql + state.OrderBy, full, rows))
        return {};
    return full;
}

QList<qint64> TResultListSession::Codes() const
{
    QList<qint64> codes;
    if (!m_result)
        return codes;
    const int column = m_result->FieldIndex(u"Prop_Codigo"_s);
    if (column < 0)
        return codes;
    const int row = m_result->Row();
    codes.reserve(m_result->RecordCount());
    for (m_result->First(); !m_result->Eof(); m_result->Next())
        codes << m_result->AsInt64At(column);
    m_result->Seek(row);
    return codes;
}
