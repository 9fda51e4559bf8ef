#include "search/ListStatements.h"

#include "db/uDB.h"
#include "search/PropertyQuery.h"

#include <QRegularExpression>
#include <QStringList>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kPropertyFrom = u" FROM `W_Propiedades` "_s;
const QString kKeyColumns = u"SELECT `W_Propiedades`.`Prop_Codigo`, ROUND(`W_Propiedades`.`Prop_Precio` * "
                            u"`W_Monedas`.`Moneda_Cotizacion`) AS `Prop_PrecioPesos`"_s;
const QString kOrderBy = u"ORDER BY "_s;
const QString kPriceOrderBy = u"ORDER BY `Prop_PrecioPesos` "_s;

const QString kLocationOrderBy = u"ORDER BY `W_Localidades`.`Loc_Nombre` "_s;
// The most listings the location walk reads through before it leaves the list to the plain
// statement: a filter that keeps few listings of the first localities would otherwise
// have it read most of the pool one listing at a time.
constexpr qint64 kLocationWalkListings = 50000;
// The most candidates the first page takes from the statement without its lookups before it
// leaves the list to the whole statement: listings whose keys find nothing are rare.
constexpr int kMostCandidates = 20000;

bool EndsDescending(const QString& order)
{
    return order.trimmed().endsWith(u"DESC"_s, Qt::CaseInsensitive);
}

QString Unordered(const QString& keys)
{
    // The order changes nothing of the count and would make SQLite read every row first.
    const qsizetype order = keys.lastIndexOf(kOrderBy + u'`');
    return (order < 0 ? keys : keys.left(order)).trimmed();
}

// body: a statement up to its ORDER BY; the same with condition added to its WHERE.
QString WithCondition(const QString& body, const QString& condition)
{
    // The filter's conditions stay one term, whatever operators they hold.
    const qsizetype where = body.indexOf(u" WHERE "_s, body.indexOf(kPropertyFrom));
    if (where < 0)
        return body.trimmed() + u" WHERE "_s + condition + u' ';
    return body.left(where) + u" WHERE ("_s + body.mid(where + 7).trimmed() + u") AND "_s + condition + u' ';
}

// The statement without each join of the pattern (table, then alias if any) whose table no
// other part of it, nor the text after it, names.
QString WithoutUnnamedJoins(QString sql, const QRegularExpression& join, const QString& after = {})
{
    for (qsizetype at = 0;;) {
        const QRegularExpressionMatch m = join.match(sql, at);
        if (!m.hasMatch())
            break;
        const QString name = u'`' + (m.captured(2).isEmpty() ? m.captured(1) : m.captured(2)) + u"`."_s;
        QString rest = sql;
        rest.remove(m.capturedStart(), m.capturedLength());
        if (rest.contains(name) || after.contains(name)) {
            at = m.capturedEnd();
            continue;
        }
        sql = rest;
        at = m.capturedStart();
    }
    return sql;
}

} // namespace

QString KeysStatement(const QString& sql)
{
    if (!sql.startsWith(PropertyQuerySql().left(40)))
        return {};
    const qsizetype from = sql.indexOf(kPropertyFrom);
    if (from < 0)
        return {};
    QString keys = kKeyColumns + sql.mid(from);
    // A LEFT JOIN on another table's primary key neither adds nor drops a row: the keys need
    // it only where the conditions or the order name that table. SQLite of this age joins it
    // for every row all the same, a tenth of the count's time at 1,000,000 listings.
    static const QRegularExpression leftJoin(u" LEFT JOIN `(\\w+)`(?: `(\\w+)`)? ON [^`]*`W_Propiedades`\\.`\\w+` = "
                                             u"`\\w+`\\.`\\w+`"_s);
    keys = WithoutUnnamedJoins(keys, leftJoin);
    // The listings are the outer loop: left to itself the planner starts from the small
    // tables and searches the listings once for each of their combinations, four times slower
    // over the whole pool. In SQLite a CROSS JOIN is an inner join whose order is kept.
    const qsizetype where = keys.indexOf(u" WHERE "_s);
    QString joins = where < 0 ? keys : keys.left(where);
    joins.replace(u" INNER JOIN "_s, u" CROSS JOIN "_s);
    return where < 0 ? joins : joins + keys.mid(where);
}

QString OrderedKeysStatement(const QString& keys)
{
    const qsizetype order = keys.lastIndexOf(kOrderBy);
    if (order < 0)
        return keys;
    const QString d = EndsDescending(keys.mid(order)) ? u"DESC"_s : u"ASC"_s;
    return keys.trimmed() + u", `W_Propiedades`.`Prop_Codigo` "_s + d + u' ';
}

QString FirstRowsStatement(const QString& orderedKeys, int limit, const QList<int>& currencies)
{
    const QString bounded = orderedKeys.trimmed() + u" LIMIT %1 "_s.arg(limit);
    const qsizetype order = orderedKeys.lastIndexOf(kPriceOrderBy);
    if (currencies.isEmpty() || order < 0 || orderedKeys.indexOf(kOrderBy, order + 1) >= 0)
        return bounded;
    const QString d = EndsDescending(orderedKeys.mid(order)) ? u"DESC"_s : u"ASC"_s;
    // The price order and its tie-break, nothing else.
    if (orderedKeys.mid(order).trimmed() != kPriceOrderBy + d + u", `W_Propiedades`.`Prop_Codigo` "_s + d)
        return bounded;
    const QString body = orderedKeys.left(order);
    const auto withCurrency = [&](int currency) {
        return WithCondition(body, u"`W_Propiedades`.`Moneda_Codigo` = %1"_s.arg(currency));
    };
    QStringList walks;
    for (int currency : currencies)
        walks << u"SELECT * FROM (%1ORDER BY `W_Propiedades`.`Prop_Precio` %2, `W_Propiedades`.`Prop_Codigo` %2 "
                 u"LIMIT %3)"_s.arg(withCurrency(currency), d)
                     .arg(limit);
    return u"SELECT * FROM (%1) ORDER BY `Prop_PrecioPesos` %2, `Prop_Codigo` %2 LIMIT %3 "_s.arg(
        walks.join(u" UNION ALL "_s), d, QString::number(limit));
}

QString FirstLocalitiesStatement(const QString& orderedKeys, int limit)
{
    const qsizetype order = orderedKeys.lastIndexOf(kLocationOrderBy);
    TDataBase* db = DB();
    if (order < 0 || limit <= 0 || !db)
        return orderedKeys;
    const QString body = orderedKeys.left(order);
    const qsizetype where = body.indexOf(u" WHERE "_s, body.indexOf(kPropertyFrom));
    // A filter on a place already keeps few listings, found through its own index; the walk
    // would read the localities before it for nothing.
    static const QRegularExpression place(u"(Prov|Part|Loc|Zon|Barrio|Calle)_(Codigo|Nombre)"_s);
    if (where >= 0 && body.mid(where).contains(place))
        return orderedKeys;
    const QString direction =
        orderedKeys.mid(order + kLocationOrderBy.size()).startsWith(u"DESC"_s) ? u"DESC"_s : u"ASC"_s;
    // The localities in the list's order, those of one name together: SQLite orders and
    // groups the names as the list does, its NULL name included.
    std::unique_ptr<TResultSet> groups;
    if (!db->QueryNoCount(u"SELECT group_concat(`Loc_Codigo`) FROM `W_Localidades` GROUP BY `Loc_Nombre` ORDER BY "
                          u"`Loc_Nombre` %1;"_s.arg(direction),
                          groups) ||
        !groups)
        return orderedKeys;
    const auto restricted = [&](const QString& codes) {
        return WithCondition(body, u"`W_Propiedades`.`Loc_Codigo` IN (%1)"_s.arg(codes));
    };
    QStringList taken;
    qint64 found = 0, read = 0;
    int batch = 1;
    groups->First();
    while (!groups->Eof()) {
        QStringList codes;
        for (int i = 0; i < batch && !groups->Eof(); ++i, groups->Next())
            codes << groups->AsStringAt(0);
        batch *= 2;
        const QString list = codes.join(u',');
        std::unique_ptr<TResultSet> listings, matches;
        if (!db->QueryNoCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Loc_Codigo` IN (%1);"_s.arg(list),
                              listings) ||
            !listings)
            return orderedKeys;
        read += listings->AsInt64At(0);
        if (read > kLocationWalkListings)
            return orderedKeys;
        if (!db->QueryNoCount(u"SELECT COUNT(*) FROM (%1 LIMIT %2) "_s.arg(Unordered(restricted(list))).arg(limit),
                              matches) ||
            !matches)
            return orderedKeys;
        taken << list;
        found += matches->AsInt64At(0);
        // Whole name groups are taken, so every row ahead of the page's last is among them.
        if (found >= limit)
            return restricted(taken.join(u',')) + orderedKeys.mid(order);
    }
    return orderedKeys;
}

QString FirstCandidatesStatement(const QString& orderedKeys, int limit)
{
    const qsizetype order = orderedKeys.lastIndexOf(kOrderBy + u'`');
    TDataBase* db = DB();
    // A page far down the list is left to the whole statement: its candidates would make a
    // statement of hundreds of thousands of codes.
    if (order < 0 || limit <= 0 || limit > kMostCandidates / 4 || !db)
        return orderedKeys;
    const QString body = orderedKeys.left(order);
    const QString tail = orderedKeys.mid(order).trimmed();
    // An inner join that neither the columns, the conditions nor the order name only drops
    // the listings whose key finds no row; without those joins the statement gives every
    // row of the whole one and perhaps a few more, in the same order.
    static const QRegularExpression innerJoin(
        u" CROSS JOIN `(\\w+)`(?: `(\\w+)`)? ON \\(?`W_Propiedades`\\.`\\w+` = `\\w+`\\.`\\w+`\\)?"_s);
    const QString bare = WithoutUnnamedJoins(body, innerJoin, tail);
    if (bare == body)
        return orderedKeys;
    // The first rows of the whole statement are the first of those candidates that it keeps,
    // as long as it keeps limit of them; a list where it keeps fewer takes more candidates.
    for (int wanted = limit * 2 + 100;; wanted *= 8) {
        std::unique_ptr<TResultSet> rows, kept;
        if (!db->QueryNoCount(bare.trimmed() + u' ' + tail + u" LIMIT %1;"_s.arg(wanted), rows) || !rows)
            return orderedKeys;
        QStringList codes;
        codes.reserve(rows->RecordCount());
        for (rows->First(); !rows->Eof(); rows->Next())
            codes << rows->AsStringAt(0);
        const QString narrowed =
            WithCondition(body, u"`W_Propiedades`.`Prop_Codigo` IN (%1)"_s.arg(codes.join(u','))) + tail + u' ';
        if (codes.size() < wanted)
            return narrowed; // every listing the whole statement may give is among them
        if (!db->QueryNoCount(u"SELECT COUNT(*) FROM (%1 LIMIT %2) "_s.arg(Unordered(narrowed)).arg(limit), kept) ||
            !kept)
            return orderedKeys;
        if (kept->AsInt64At(0) >= limit)
            return narrowed;
        if (wanted >= kMostCandidates)
            return orderedKeys;
    }
}

QString FirstPageStatement(const QString& orderedKeys, int limit, const QList<int>& currencies)
{
    const QString walked = FirstRowsStatement(orderedKeys, limit, currencies);
    if (walked != FirstRowsStatement(orderedKeys, limit, {}))
        return walked; // the price walk
    QString narrowed = FirstLocalitiesStatement(orderedKeys, limit);
    if (narrowed == orderedKeys)
        narrowed = FirstCandidatesStatement(orderedKeys, limit);
    return FirstRowsStatement(narrowed, limit, {});
}

QList<int> PriceWalkCurrencies()
{
    QList<int> codes;
    TDataBase* db = DB();
    std::unique_ptr<TResultSet> rows;
    if (!db || !db->QueryNoCount(u"SELECT `Moneda_Codigo`, `Moneda_Cotizacion` > 0 AS ok FROM `W_Monedas`;"_s, rows) ||
        !rows)
        return {};
    for (rows->First(); !rows->Eof(); rows->Next()) {
        if (rows->IsNullAt(0) || rows->AsInt64At(1) != 1)
            return {};
        codes << int(rows->AsInt64At(0));
    }
    return codes;
}

QString ShortListProbeStatement(const QString& keys, int limit)
{
    return u"SELECT COUNT(*) FROM (%1 LIMIT %2) "_s.arg(Unordered(keys)).arg(limit + 1);
}

QString NumberStatement(const QString& keys)
{
    return u"SELECT COUNT(*) FROM (%1) "_s.arg(Unordered(keys));
}
