/*
 * Builds and runs the message-list query, then resolves addressee names and the service's contact
 * address from broker records. The list is filtered by agency, active flag and the last
 * synchronisation time, plus an optional search that ignores accents and case. The search text is
 * normalised in code by NormaliseMessageSearch and compared against stored columns passed through
 * LOWER(REMOVE_ACCENTS(...)) in SQL, so both sides match the same way.
 */
#include "messages/Messages.h"

#include "core/Bugs.h"
#include "core/Guarded.h"
#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "db/uDB.h"
#include "records/BrokerData.h"
#include "sync/WireProtocol.h"

#include <memory>

using namespace Qt::StringLiterals;

const QString MessageSender = u"Vodadez Korvel"_s;
const QString MessageToAll = u"Inmobiliarias del Vodadez"_s;

QString NormaliseMessageSearch(const QString& text)
{
    return RemoveAccents(FilterChars(5, text)).toLower();
}

QString MessageListSql(int agencyCode, const QDateTime& lastSync, const QString& search)
{
    // The -1 in the IN list brings in messages addressed to every agency. For example, agencyCode
    // 42 gives IN (-1, 42). Messages dated after the last sync stay hidden.
    QString sql = u"SELECT `Msg_Codigo`, `Inmo_Codigo`, `Msg_Asunto`, `Msg_Cuerpo`, `Msg_Fecha` FROM `W_Mensajes` "
                  u"WHERE `Inmo_Codigo` IN (-1, %1) AND `Msg_Activo` = %2 AND `Msg_Fecha` <= \"%3\""_s.arg(agencyCode)
                      .arg(1)
                      .arg(EscapeSql(DateTimeToDbText(lastSync)));
    const QString normalised = NormaliseMessageSearch(search);
    if (!normalised.isEmpty()) {
        // The same escaped pattern fills both conditions, and the % on each side makes it a
        // substring match. Passing both values in one arg call keeps a "%2" typed in the search
        // from being substituted again.
        const QString pattern = EscapeSql(normalised, true);
        sql += u" AND (LOWER(REMOVE_ACCENTS(`Msg_Asunto`)) LIKE \"%%1%\" ESCAPE \"\\\" OR "
               u"LOWER(REMOVE_ACCENTS(`Msg_Cuerpo`)) LIKE \"%%2%\" ESCAPE \"\\\")"_s.arg(pattern, pattern);
    }
    // Msg_Codigo breaks ties between messages with the same date, so their order is stable.
    return sql + u" ORDER BY `Msg_Fecha` DESC, `Msg_Codigo` DESC;"_s;
}

bool LoadMessageRows(int agencyCode, const QString& search, std::vector<TMessageRow>& rows)
{
    rows.clear();
    return Guarded(u"$2098"_s, false, [&] {
        std::unique_ptr<TResultSet> set;
        // LastSyncTime is read on every load. On failure the error is logged under the same code
        // and rows stays empty from the earlier clear.
        if (!DB() || !DB()->QueryNoCount(MessageListSql(agencyCode, LastSyncTime(), search), set) || !set) {
            WriteLog(u"$2098"_s, TakeDbLastError());
            return false;
        }
        for (set->First(); !set->Eof(); set->Next()) {
            TMessageRow row;
            row.Code = set->AsInt64(u"Msg_Codigo"_s);
            // A null agency is read as -1, the same as a message to all agencies.
            row.AgencyCode = set->IsNull(u"Inmo_Codigo"_s) ? -1 : set->AsInteger(u"Inmo_Codigo"_s);
            row.Subject = set->AsString(u"Msg_Asunto"_s);
            row.Body = set->AsString(u"Msg_Cuerpo"_s);
            row.Date = set->AsDateTime(u"Msg_Fecha"_s);
            rows.push_back(std::move(row));
        }
        return true;
    });
}

QString MessageAddressee(const TMessageRow& row)
{
    // A message to all needs no lookup. Otherwise a broker that cannot be loaded gives an empty
    // addressee.
    if (row.AgencyCode == -1)
        return MessageToAll;
    TBrokerData broker;
    return LoadBroker(row.AgencyCode, broker) ? broker.Name.trimmed() : QString();
}

QString ServiceContactEmail()
{
    TBrokerData service;
    if (!LoadBroker(Wire::ServiceAgencyCode, service))
        return {};
    // The address is trimmed before IsEmail, so surrounding spaces do not reject a good address.
    const QString address = service.Email.trimmed();
    return IsEmail(address) ? address : QString();
}
