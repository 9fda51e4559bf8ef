/*
 * Turns the report dialog's options into a layout, a card count per page, a print limit and the
 * service's parameter string. It also holds the ordered property codes that reports and exports
 * walk. FromStatement runs a slimmed copy of a property statement to collect the codes alone.
 * ForEach then reads the full rows back a block of codes at a time and hands them to a visitor in
 * the original order. The remaining helpers build photo lists from file names and the shared texts
 * for dates, yes/no answers, applicable fields and group keys.
 */
#include "reports/ReportData.h"

#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "search/PropertyQuery.h"

#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

TReportLayout LayoutOf(const TReportOptions& options)
{
    // With Card off the layout is the list whatever the other flags say; Description is checked
    // before Full, so with both on the layout is CardDescription.
    if (!options.Card)
        return TReportLayout::List;
    if (options.Description)
        return TReportLayout::CardDescription;
    if (options.Full)
        return TReportLayout::CardFull;
    return TReportLayout::CardCompact;
}

int CardsPerPage(const TReportOptions& options)
{
    return LayoutOf(options) == TReportLayout::CardCompact ? 4 : 1;
}

QString ReportParameterString(const TReportOptions& o)
{
    const auto flag = [](bool on) { return on ? u"1&"_s : u"0&"_s; };
    QString text = o.Card ? u"t=1&"_s : u"t=0&"_s;
    text += u"o1="_s + flag(o.Full) + u"o2="_s + flag(o.Description) + u"o3="_s + flag(o.Photos) + u"o4="_s +
            flag(o.BrokerData) + u"o5="_s + flag(o.BrokerLogo);
    // Every flag ends in '&'; the chop removes the last one, so the text ends in a digit.
    text.chop(1);
    return text;
}

int PrintLimit(const TReportOptions& options)
{
    // Only a card report with photos is held to 50 rows; a list with the photo option on still
    // takes 200.
    return options.Card && options.Photos ? kReportLimitPhotos : kReportLimitPlain;
}

// A block of zero or less is raised to 1, so ForEach always moves forward.
TReportDataset::TReportDataset(QList<qint64> codes, int block) : m_codes(std::move(codes)), m_block(std::max(1, block))
{}

bool TReportDataset::FromStatement(const QString& sql, TReportDataset& dataset, QString* error)
{
    // The same rows in the same order with only their codes: the sort does not carry the
    // statement's 120 columns, and 80,000 codes fit in a few hundred KB.
    static const QString from = u" FROM `W_Propiedades` "_s;
    QString keys = sql;
    const qsizetype at = sql.indexOf(from);
    // The rewrite applies only to a statement that begins like the property query and reads from
    // W_Propiedades. Its select list becomes the code plus the price times the currency rate as
    // Prop_PrecioPesos, so a tail that names that alias still resolves. Any other statement runs
    // as given and must itself return Prop_Codigo.
    if (sql.startsWith(PropertyQuerySql().left(40)) && at >= 0)
        keys = u"SELECT `W_Propiedades`.`Prop_Codigo`, ROUND(`W_Propiedades`.`Prop_Precio` * "
               u"`W_Monedas`.`Moneda_Cotizacion`) AS `Prop_PrecioPesos`"_s +
               sql.mid(at);
    std::unique_ptr<TResultSet> rows;
    if (!DB() || !DB()->QueryNoCount(keys, rows) || !rows) {
        if (error)
            *error = DB() ? TakeDbLastError() : u"La base de datos no está abierta."_s;
        // On failure dataset keeps what it held before.
        return false;
    }
    QList<qint64> codes;
    codes.reserve(rows->RecordCount());
    const int column = rows->FieldIndex(u"Prop_Codigo"_s);
    for (rows->First(); !rows->Eof(); rows->Next())
        codes << rows->AsInt64At(column);
    // The new dataset takes the constructor's default block of 2000.
    dataset = TReportDataset(std::move(codes));
    return true;
}

QString TReportDataset::CodeList(bool withoutLocal) const
{
    QStringList parts;
    for (const qint64 code : m_codes)
        if (!withoutLocal || !IsLocalCode(code))
            parts << QString::number(code);
    // An empty dataset gives an empty string, and so does one holding only local codes when
    // withoutLocal is set.
    return parts.join(u',');
}

bool TReportDataset::ForEach(const std::function<bool(const TResultSet&, int)>& visit, QString* error,
                             const QString& columns) const
{
    QString statement = PropertyQuerySql();
    if (!columns.isEmpty())
        statement = u"SELECT "_s + columns + statement.mid(statement.indexOf(u" FROM `W_Propiedades` "_s));
    int index = 0;
    // With 80,000 codes and blocks of 2000, this runs 40 queries.
    for (qsizetype first = 0; first < m_codes.size(); first += m_block) {
        const QList<qint64> block = m_codes.mid(first, m_block);
        QStringList list;
        for (const qint64 code : block)
            list << QString::number(code);
        std::unique_ptr<TResultSet> rows;
        const QString sql = statement + u"WHERE `W_Propiedades`.`Prop_Codigo` IN (%1) "_s.arg(list.join(u','));
        if (!DB() || !DB()->QueryNoCount(sql, rows) || !rows) {
            if (error)
                *error = DB() ? TakeDbLastError() : u"La base de datos no está abierta."_s;
            return false;
        }
        QHash<qint64, int> at;
        const int column = rows->FieldIndex(u"Prop_Codigo"_s);
        // The IN query returns rows in the database's order. This map from code to row position
        // lets the block be visited in the list's order.
        for (rows->First(); !rows->Eof(); rows->Next())
            at.insert(rows->AsInt64At(column), rows->Row());
        for (const qint64 code : block) {
            // A property deleted since the list was built is left out rather than shown
            // with another's values.
            const auto it = at.constFind(code);
            if (it == at.constEnd())
                continue;
            rows->Seek(it.value());
            // index counts visited rows only, so a skipped property leaves no gap; a code listed
            // twice is visited twice on the same row.
            if (!visit(*rows, index++))
                return false;
        }
    }
    // An empty code list returns true without any query; a visitor's false returns false and
    // leaves error untouched.
    return true;
}

TPhotoList PhotoListFromPaths(const QStringList& paths)
{
    TPhotoList list;
    for (const QString& path : paths) {
        // w_<property>_<photo>.jpg
        const QString base = QFileInfo(path).completeBaseName();
        bool ok = false;
        // "w_123_4.jpg" has the base "w_123_4", whose second '_' section gives code 123; a name
        // without a number there is skipped.
        const qint64 code = base.section(u'_', 1, 1).toLongLong(&ok);
        if (ok)
            list[code] << path;
    }
    return list;
}

QString ReportDateText(const QDate& date)
{
    const QStringList& months = AppFormatSettings.LongMonthNames;
    // When the month-name table does not hold twelve names, the month is written as its number;
    // the year is padded to four digits, so 987 prints as 0987.
    const QString month = months.size() == 12 ? months.at(date.month() - 1) : QString::number(date.month());
    return u"%1 de %2 de %3"_s.arg(date.day()).arg(month).arg(date.year(), 4, 10, QChar(u'0'));
}

QString YesNo(bool value)
{
    return value ? u"Si"_s : u"No"_s;
}

QString AppliedValue(const TResultSet& row, const QString& key, const QString& column)
{
    const int type = static_cast<int>(PropInteger(row, u"Edif_Codigo"_s));
    // Empty when the property's building type does not take this field.
    if (!FieldApplies(key, type))
        return {};
    return PropText(row, column);
}

QString ListGroupKey(const TResultSet& row)
{
    QString key = PropText(row, u"Edif_Nombre"_s) + u" - "_s + PropText(row, u"Situ_Nombre"_s) + u' ' + TermText(row) +
                  u" - "_s + PropText(row, u"Loc_Nombre"_s);
    const QString zone = DefinedName(PropText(row, u"Zon_Nombre"_s));
    // The zone is added only when DefinedName gives back text.
    if (!zone.isEmpty())
        key += u" - "_s + zone;
    return key;
}
