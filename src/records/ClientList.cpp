/*
 * Reads the agency's clients from W_Clientes for combo boxes, mail address lists and typed-name
 * suggestions. Each function runs one query through DB(), keeps only rows whose Cli_Estado is OK
 * or AM, orders them by Cli_Nombre and walks the result from First to Eof. LoadClientList and
 * ActiveClientNames log a failed read under their own codes, while ClientMailAddresses returns an
 * empty list without logging.
 */
#include "records/ClientList.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "db/uDB.h"

#include <memory>

using namespace Qt::StringLiterals;

bool LoadClientList(int agencyCode, QList<TClientEntry>& clients)
{
    // Cleared before the query, so a failed read leaves the caller an empty list rather than the
    // entries of an earlier call.
    clients.clear();
    TDataBase* db = DB();
    std::unique_ptr<TResultSet> rows;
    if (!db ||
        !db->QueryNoCount(u"SELECT `Cli_Codigo`, `Cli_Nombre` FROM `W_Clientes` WHERE `Inmo_Codigo`=%1 AND "
                          u"`Cli_Estado` IN (\"OK\",\"AM\") ORDER BY `Cli_Nombre`;"_s.arg(agencyCode),
                          rows) ||
        !rows) {
        // The database's own error when it is open, otherwise the not-open error from Config.
        WriteLog(u"$2067"_s, db ? TakeDbLastError() : Config::ErrDbNotOpen);
        return false;
    }
    for (rows->First(); !rows->Eof(); rows->Next())
        clients.append({rows->AsInteger(u"Cli_Codigo"_s), rows->AsString(u"Cli_Nombre"_s)});
    return true;
}

QStringList ClientMailAddresses(int agencyCode)
{
    QStringList addresses;
    std::unique_ptr<TResultSet> rows;
    if (DB() &&
        DB()->QueryNoCount(u"SELECT `Cli_Nombre`, `Cli_email` FROM `W_Clientes` WHERE `Inmo_Codigo`=%1 AND "
                           u"`Cli_Estado` IN (\"OK\",\"AM\") AND IFNULL(`Cli_email`, \"\") <> \"\" ORDER BY "
                           u"`Cli_Nombre`;"_s.arg(agencyCode),
                           rows) &&
        rows) {
        // Both parts are trimmed before they are joined; rows with a null or empty address never
        // reach this loop because the query leaves them out.
        for (rows->First(); !rows->Eof(); rows->Next())
            addresses << rows->AsString(u"Cli_Nombre"_s).trimmed() + u" <"_s +
                             rows->AsString(u"Cli_email"_s).trimmed() + u'>';
    }
    return addresses;
}

QStringList ActiveClientNames(int agencyCode, const QString& typed, int limit)
{
    // The typed text is filtered, stripped of accents and lowered here, and the column is lowered
    // and stripped in SQL, so typing "Sól" becomes "sol" and matches a name containing "sol" in
    // any case or accent.
    const QString wanted = RemoveAccents(FilterChars(5, typed)).toLower();
    QString sql = u"SELECT `Cli_Nombre` FROM `W_Clientes` WHERE `Inmo_Codigo` = %1 AND `Cli_Activo` = 1 AND "
                  u"`Cli_Estado` IN (\"OK\", \"AM\")"_s.arg(agencyCode);
    // Empty typed text adds no condition, so the query returns the first limit active names in
    // name order.
    if (!wanted.isEmpty())
        sql += u" AND LOWER(REMOVE_ACCENTS(`Cli_Nombre`)) LIKE \"%%1%\" ESCAPE \"\\\""_s.arg(EscapeSql(wanted, true));
    sql += u" ORDER BY `Cli_Nombre` LIMIT %1;"_s.arg(limit);
    QStringList names;
    std::unique_ptr<TResultSet> rows;
    if (DB() && DB()->QueryNoCount(sql, rows) && rows) {
        for (rows->First(); !rows->Eof(); rows->Next())
            names << rows->AsString(u"Cli_Nombre"_s).trimmed();
    } else {
        WriteLog(u"$2008.2"_s, DB() ? TakeDbLastError() : Config::ErrDbNotOpen);
    }
    return names;
}
