/*
 * Keeps the user's property selections in W_Selecciones, their members in W_SeleccionesProps and
 * their shares with other users in W_SeleccionesCompartidas. Read and Change turn database errors
 * into exceptions. Most public calls then run under Guard, which logs the exception under the
 * call's code and returns a fixed failure value. Each write builds its statements into a single
 * text and runs it through one Change, which then sends the selections change notice. Agency and
 * user come from the current agency and the session user.
 */
#include "selections/Selections.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "db/DBSchema.h"
#include "db/DataChanges.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "sync/Session.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Selections {

namespace {

const QString kActive = u"`Selec_Estado` IN (\"OK\",\"AM\")"_s;

TDataBase& Db()
{
    TDataBase* db = DB();
    if (!db)
        throw std::runtime_error(Config::ErrDbNotOpen.toStdString());
    return *db;
}

int Agency()
{
    return CurrentAgencyCode();
}

// Runs a query; throws with the database's text when it fails.
std::unique_ptr<TResultSet> Read(const QString& sql)
{
    std::unique_ptr<TResultSet> rows;
    if (!Db().QueryNoCount(sql, rows) || !rows)
        throw std::runtime_error(TakeDbLastError().toStdString());
    return rows;
}

// Runs a change (one batch is one transaction); throws when it fails.
void Change(const QString& sql)
{
    int rows = 0;
    if (!Db().Exec(sql, rows))
        throw std::runtime_error(TakeDbLastError().toStdString());
    // Reached only when Exec succeeded, since a failure throws first.
    NotifyDataChanged(TDataChanges::Selections);
}

// Returns body's result, or failure after logging the exception text under code. failure has the
// body's return type, so each caller picks what an error reads as: -1 from CountListed, 0 from
// CountOwnActive, and true from NameExists, so a failed check treats the name as taken.
template <typename Body> auto Guard(const QString& code, Body body, decltype(body()) failure)
{
    try {
        return body();
    } catch (const std::exception& e) {
        WriteLog(code, QString::fromUtf8(e.what()));
        return failure;
    }
}

// Any client below 1 is stored as NULL, so 0 and negative codes both mean no client.
QString ClientValue(int client)
{
    return client < 1 ? u"NULL"_s : QString::number(client);
}

// The update that Edit runs and Save appends. Besides name and client, where a client below 1
// clears Cli_Codigo, it stamps the modification date and sets state AM.
QString EditSql(qint64 code, const QString& name, int client)
{
    return u"UPDATE `W_Selecciones` SET `Selec_Nombre`=\"%1\"%2, `Selec_FechaMod`=\"%3\", `Selec_Estado`=\"AM\" "
           u"WHERE Selec_Codigo=%4;"_s.arg(EscapeSql(name),
                                           client < 1 ? u",`Cli_Codigo`=NULL "_s : u",`Cli_Codigo`=%1 "_s.arg(client),
                                           DateTimeToDbText(QDateTime::currentDateTime()), QString::number(code));
}

// An IN list that matches nothing when empty.
QString InList(const QList<qint64>& codes)
{
    // "IN (NULL)" is never true in SQL, so an empty list matches no row instead of producing the
    // invalid "IN ()".
    return codes.isEmpty() ? u"NULL"_s : JoinCodes(codes);
}

} // namespace

// Example: {3, 17} gives "3,17". An empty list gives an empty string, which callers avoid by
// returning early or by using InList.
QString JoinCodes(const QList<qint64>& codes)
{
    QStringList texts;
    for (qint64 code : codes)
        texts << QString::number(code);
    return texts.join(u',');
}

// A selection is listed when it is the user's own active one in the agency, or when the user has
// accepted a share of it; a client above 0 narrows the result to that client. %1 stands for the
// user everywhere. With no ORDER BY the text can be wrapped as a subquery; ListOrder gives the
// ordering separately.
QString ListSql(int agencyCode, int userCode, int clientCode)
{
    return u"SELECT `W_Selecciones`.*, `W_Usuarios`.*, `W_Clientes`.* FROM `W_Selecciones` LEFT JOIN `W_Clientes` ON "
           u"((`W_Selecciones`.`Cli_Codigo`=`W_Clientes`.`Cli_Codigo`) AND "
           u"(`W_Selecciones`.`Inmo_Codigo`=`W_Clientes`.`Inmo_Codigo`)) INNER JOIN `W_Usuarios` ON "
           u"((`W_Selecciones`.`Usuario_Codigo` = `W_Usuarios`.`Usuario_Codigo`) AND "
           u"(`W_Selecciones`.`Inmo_Codigo`=`W_Usuarios`.`Inmo_Codigo`)) LEFT JOIN `W_SeleccionesCompartidas` ON "
           u"((`W_Selecciones`.`Selec_Codigo`=`W_SeleccionesCompartidas`.`Selec_Codigo`) AND "
           u"(`W_SeleccionesCompartidas`.`Usuario_Codigo`=%1 AND `W_SeleccionesCompartidas`.`Selec_Aceptada`)) WHERE "
           u"((`W_Selecciones`.`Inmo_Codigo`=%2 AND `W_Selecciones`.`Usuario_Codigo`=%1 AND "
           u"`W_Selecciones`.`Selec_Estado` IN (\"OK\",\"AM\")) OR (`W_SeleccionesCompartidas`.`Usuario_Codigo`=%1 AND "
           u"`W_SeleccionesCompartidas`.`Selec_Aceptada`))%3 "_s.arg(
               QString::number(userCode), QString::number(agencyCode),
               clientCode > 0 ? u" AND `W_Selecciones`.`Cli_Codigo`=%1"_s.arg(clientCode) : QString());
}

QString ListOrder()
{
    return u"ORDER BY `Selec_Nombre` ASC"_s;
}

// Counts the rows ListSql gives for the session user and this client; -1 means the count failed.
int CountListed(int client)
{
    return Guard(
        u"$2057"_s,
        [client] {
            return int(
                Read(u"SELECT COUNT(*) FROM ("_s + ListSql(Agency(), SessionUserCode, client) + u");"_s)->AsInt64At(0));
        },
        -1);
}

// Only the user's own selections in states OK and AM, by name; shared ones are not included.
bool OwnActive(QList<TSelectionEntry>& selections)
{
    selections.clear();
    return Guard(
        u"$2058"_s,
        [&] {
            auto rows = Read(u"SELECT * FROM `W_Selecciones` WHERE `Inmo_Codigo`=%1 AND `Usuario_Codigo`=%2 AND "
                             u"`Selec_Estado` IN (\"OK\",\"AM\") ORDER BY `Selec_Nombre`;"_s.arg(Agency())
                                 .arg(SessionUserCode));
            for (rows->First(); !rows->Eof(); rows->Next())
                selections.append({rows->AsInt64(u"Selec_Codigo"_s), rows->AsString(u"Selec_Nombre"_s)});
            return true;
        },
        false);
}

// The distinct property codes across all the given selections, in the order first met, so a
// property in two selections appears once. No codes gives an empty list and success without a
// query.
bool Members(const QList<qint64>& codes, QStringList& members)
{
    members.clear();
    if (codes.isEmpty())
        return true;
    return Guard(
        u"$2059"_s,
        [&] {
            auto rows = Read(u"SELECT `Prop_Codigo` FROM `W_SeleccionesProps` WHERE `Selec_Codigo` IN (%1);"_s.arg(
                JoinCodes(codes)));
            QSet<QString> seen;
            for (rows->First(); !rows->Eof(); rows->Next()) {
                const QString code = rows->AsString(u"Prop_Codigo"_s);
                if (!seen.contains(code)) {
                    seen.insert(code);
                    members << code;
                }
            }
            return true;
        },
        false);
}

bool ShareSelections(const QList<qint64>& codes, QList<TShareSelectionItem>& items)
{
    items.clear();
    return Guard(
        u"$2060"_s,
        [&] {
            auto rows = Read(
                u"SELECT `W_Selecciones`.`Selec_Nombre` AS n, `W_Clientes`.`Cli_Nombre` AS c, (SELECT Count(1) FROM "
                u"`W_SeleccionesProps` WHERE `W_Selecciones`.`Selec_Codigo`=`W_SeleccionesProps`.`Selec_Codigo`) AS p "
                u"FROM `W_Selecciones` LEFT JOIN `W_Clientes` ON "
                u"`W_Selecciones`.`Cli_Codigo`=`W_Clientes`.`Cli_Codigo` "
                u"WHERE `W_Selecciones`.`Selec_Codigo` IN (%1) AND `Selec_Estado` IN (\"OK\",\"AM\") ORDER BY "
                u"`W_Selecciones`.`Selec_Nombre`;"_s.arg(InList(codes)));
            for (rows->First(); !rows->Eof(); rows->Next())
                items.append({rows->AsString(u"n"_s), rows->AsString(u"c"_s), rows->AsInteger(u"p"_s)});
            return true;
        },
        false);
}

bool ShareUsers(const QList<qint64>& codes, QList<TSharedUsersData>& users)
{
    users.clear();
    return Guard(
        u"$2061"_s,
        [&] {
            // Every other active user of the agency, with c counting that user's share rows among
            // the given selections.
            auto rows =
                Read(u"SELECT `W_Usuarios`.`Usuario_Codigo` AS u, `W_Usuarios`.`Usuario_Nombre` AS n, (SELECT "
                     u"COUNT(1) FROM `W_SeleccionesCompartidas` WHERE "
                     u"`W_SeleccionesCompartidas`.`Usuario_Codigo`=`W_Usuarios`.`Usuario_Codigo` AND "
                     u"`W_SeleccionesCompartidas`.`Selec_Codigo` IN (%1)) AS c FROM `W_Usuarios` WHERE "
                     u"`W_Usuarios`.`Inmo_Codigo`=%2 AND `W_Usuarios`.`Usuario_Codigo`<>%3 AND "
                     u"`W_Usuarios`.`Usuario_Activo`=1 ORDER BY `W_Usuarios`.`Usuario_Nombre`;"_s.arg(InList(codes))
                         .arg(Agency())
                         .arg(SessionUserCode));
            const int given = int(codes.size());
            for (rows->First(); !rows->Eof(); rows->Next()) {
                TSharedUsersData user;
                user.Code = rows->AsInteger(u"u"_s);
                user.Name = rows->AsString(u"n"_s);
                user.Shared = rows->AsInteger(u"c"_s);
                // 0 means none of the given selections is shared with the user, 1 all, -1 some.
                // Example: with 3 codes, c = 3 gives 1, c = 1 gives -1, c = 0 gives 0. Share reads
                // these values back.
                user.State = user.Shared == 0 ? 0 : user.Shared >= given ? 1 : -1;
                users.append(user);
            }
            return true;
        },
        false);
}

// How many of the given codes are the user's own active selections; an empty list counts 0 through
// InList.
int CountOwnActive(const QList<qint64>& codes)
{
    return Guard(
        u"$2062"_s,
        [&] {
            auto rows = Read(
                u"SELECT COUNT(*) AS c FROM `W_Selecciones` WHERE `Selec_Codigo` IN (%1) AND "
                u"`Inmo_Codigo`=%2 AND `Usuario_Codigo`=%3 AND `Selec_Estado` IN (\"OK\",\"AM\");"_s.arg(InList(codes))
                    .arg(Agency())
                    .arg(SessionUserCode));
            return rows->RecordCount() ? rows->AsInteger(u"c"_s) : 0;
        },
        0);
}

bool IsOwnActive(qint64 code)
{
    return Guard(
        u"$2062"_s,
        [&] {
            return Read(u"SELECT 1 FROM `W_Selecciones` WHERE `Selec_Codigo`=%1 AND `Inmo_Codigo`=%2 AND "
                        u"`Usuario_Codigo`=%3 AND `Selec_Estado` IN (\"OK\",\"AM\");"_s.arg(code)
                            .arg(Agency())
                            .arg(SessionUserCode))
                       ->RecordCount() > 0;
        },
        false);
}

// Any share row counts, accepted or not.
bool AnythingSharedWithMe()
{
    return Guard(
        u"$2062"_s,
        [] {
            return Read(u"SELECT 1 FROM `W_SeleccionesCompartidas` WHERE `Usuario_Codigo`=%1;"_s.arg(SessionUserCode))
                       ->RecordCount() > 0;
        },
        false);
}

// Only this user's active selections are compared, so the name of a deleted one can be used again.
bool NameExists(const QString& name)
{
    return Guard(
        u"$2063"_s,
        [&] {
            return Read(u"SELECT 1 FROM `W_Selecciones` WHERE `Inmo_Codigo`=%1 AND `Usuario_Codigo`=%2 AND "
                        u"`Selec_Nombre`=\"%3\" AND `Selec_Estado` IN (\"OK\",\"AM\");"_s.arg(Agency())
                            .arg(SessionUserCode)
                            .arg(EscapeSql(name)))
                       ->RecordCount() > 0;
        },
        true);
}

// Empty when no row has the code or when the read fails.
QString NameOf(qint64 code)
{
    return Guard(
        u"$2063"_s,
        [&] {
            auto rows = Read(u"SELECT `Selec_Nombre` AS n FROM `W_Selecciones` WHERE `Selec_Codigo`=%1;"_s.arg(code));
            return rows->RecordCount() ? rows->AsString(u"n"_s) : QString();
        },
        QString());
}

// Not under Guard; QString::toInt gives 0 for text that is not a number.
int ClientOf(qint64 code)
{
    return ReadValue(u"W_Selecciones"_s, u"Cli_Codigo"_s, u"Selec_Codigo"_s, QString::number(code)).toInt();
}

// Active selections of other users in the agency that are shared with the session user; Accepted
// is true only when Selec_Aceptada is 1, and NULL reads as false. only, when set, narrows the list
// to one code.
bool OthersSelections(std::optional<qint64> only, QList<TOthersSelectionsData>& selections)
{
    selections.clear();
    return Guard(
        u"$2066"_s,
        [&] {
            auto rows = Read(
                u"SELECT s.`Selec_Codigo` AS k, s.`Selec_Nombre` AS n, u.`Usuario_Nombre` AS o, c.`Selec_Aceptada` AS "
                u"a "
                u"FROM `W_SeleccionesCompartidas` c INNER JOIN `W_Selecciones` s ON s.`Selec_Codigo`=c.`Selec_Codigo` "
                u"INNER JOIN `W_Usuarios` u ON u.`Usuario_Codigo`=s.`Usuario_Codigo` AND "
                u"u.`Inmo_Codigo`=s.`Inmo_Codigo` "
                u"WHERE c.`Usuario_Codigo`=%1 AND s.`Inmo_Codigo`=%2 AND s.`Usuario_Codigo`<>%1 AND "
                u"s.`Selec_Estado` IN (\"OK\",\"AM\")%3 ORDER BY s.`Selec_Nombre`;"_s.arg(SessionUserCode)
                    .arg(Agency())
                    .arg(only ? u" AND s.`Selec_Codigo`=%1"_s.arg(*only) : QString()));
            for (rows->First(); !rows->Eof(); rows->Next())
                selections.append({rows->AsInt64(u"k"_s), rows->AsString(u"n"_s), rows->AsString(u"o"_s),
                                   !rows->IsNull(u"a"_s) && rows->AsInteger(u"a"_s) == 1});
            return true;
        },
        false);
}

// With create, inserts a new row and points target at it when existing is -1; without create,
// existing must be 1 or above. Then it appends the members and the AM mark. client -1 keeps an
// existing selection's client; any other value rewrites the client through EditSql. newCode
// receives the selection the members went to.
bool Save(const QString& name, int client, const QStringList& properties, qint64 existing, bool create, qint64* newCode)
{
    return Guard(
        u"$2065"_s,
        [&] {
            QString batch;
            qint64 target = existing;
            if (create) {
                int code = -1;
                QString generation;
                if (!NextLocalCode(u"W_Selecciones"_s, u"Selec_Codigo"_s, code) ||
                    !NewGenerationCode(u"W_Selecciones"_s, u"Selec_CodigoGeneracion"_s, generation))
                    throw std::runtime_error("no code for a new selection");
                const QString now = DateTimeToDbText(QDateTime::currentDateTime());
                batch +=
                    u"INSERT INTO `W_Selecciones` (`Selec_Codigo`,`Inmo_Codigo`,`Usuario_Codigo`,`Selec_FechaAlta`,"
                    u"`Selec_FechaMod`,`Selec_Nombre`,`Cli_Codigo`,`Selec_Estado`,`Selec_CodigoGeneracion`) VALUES "
                    u"(%1,%2,%3,\"%4\",\"%4\",\"%5\",%6,\"AM\",\"%7\");"_s.arg(
                        QString::number(code), QString::number(Agency()), QString::number(SessionUserCode), now,
                        EscapeSql(name), ClientValue(client), generation);
                if (existing == -1)
                    target = code;
            } else if (target < 1) {
                throw std::runtime_error("no selection to add to");
            }
            for (const QString& property : properties) {
                bool number = false;
                // Each property must parse as an integer because it goes into the statement
                // unquoted; one bad entry throws before anything runs.
                property.toLongLong(&number);
                if (!number)
                    throw std::runtime_error("not a property code: " + property.toStdString());
                // A member row that a table constraint rejects is skipped rather than aborting the
                // whole batch.
                batch += u"INSERT OR IGNORE INTO `W_SeleccionesProps` (`Selec_Codigo`,`Prop_Codigo`) VALUES (%1,%2);"_s
                             .arg(target)
                             .arg(property);
            }
            if (!create && client != -1)
                batch += EditSql(target, NameOf(target), client);
            batch += u"UPDATE `W_Selecciones` SET `Selec_Estado`=\"AM\" WHERE `Selec_Codigo`=%1;"_s.arg(target);
            // Row, members and mark together: a failure half-way leaves nothing behind.
            Change(batch);
            if (newCode)
                *newCode = target;
            return true;
        },
        false);
}

bool Edit(qint64 code, const QString& name, int client)
{
    return Guard(
        u"$2065"_s,
        [&] {
            Change(EditSql(code, name, client));
            return true;
        },
        false);
}

bool Delete(qint64 code)
{
    return Guard(
        u"$2064"_s,
        [&] {
            if (code >= kLocalCodeFirst) {
                // Never sent: the service has nothing to delete, so nothing is kept.
                Change(u"DELETE FROM `W_SeleccionesCompartidas` WHERE `Selec_Codigo` IN (%1);"
                       u"DELETE FROM `W_SeleccionesProps` WHERE `Selec_Codigo` IN (%1);"
                       u"DELETE FROM `W_Selecciones` WHERE `Selec_Codigo` IN (%1);"_s.arg(code));
                return true;
            }
            // A code the service already has keeps its row, marked B with its share flag cleared
            // and its date stamped, while its members and share rows go.
            Change(u"DELETE FROM `W_SeleccionesCompartidas` WHERE `Selec_Codigo`=%1;DELETE FROM `W_SeleccionesProps` "
                   u"WHERE `Selec_Codigo`=%1;UPDATE `W_Selecciones` SET `Selec_Estado`=\"B\", `Selec_Compartir`=NULL, "
                   u"`Selec_FechaMod`=\"%2\" WHERE `Selec_Codigo`=%1;"_s.arg(
                       QString::number(code), DateTimeToDbText(QDateTime::currentDateTime())));
            return true;
        },
        false);
}

bool RemoveMember(qint64 property, qint64 selection)
{
    return Guard(
        u"$2064"_s,
        [&] {
            // The selection is marked AM even when the property was not a member.
            Change(u"DELETE FROM `W_SeleccionesProps` WHERE `Selec_Codigo`=%1 AND `Prop_Codigo`=%2;UPDATE "
                   u"`W_Selecciones` SET `Selec_Estado`=\"AM\" WHERE `Selec_Codigo`=%1;"_s.arg(selection)
                       .arg(property));
            return true;
        },
        false);
}

bool Share(const QList<qint64>& codes, const QList<TSharedUsersData>& users)
{
    if (codes.isEmpty())
        return true;
    return Guard(
        u"$2065"_s,
        [&] {
            const QString list = JoinCodes(codes);
            QString batch;
            // State 1 adds a share of every given selection and 0 removes them all. -1, shared
            // with only some, is left untouched, so a partial share stays as it was.
            for (const TSharedUsersData& user : users) {
                if (user.State == 1)
                    for (qint64 code : codes)
                        batch += u"INSERT OR IGNORE INTO `W_SeleccionesCompartidas` (`Selec_Codigo`, `Usuario_Codigo`) "
                                 u"VALUES (%1, %2);"_s.arg(code)
                                     .arg(user.Code);
                else if (user.State == 0)
                    batch += u"DELETE FROM `W_SeleccionesCompartidas` WHERE `Usuario_Codigo`=%1 AND `Selec_Codigo` IN "
                             u"(%2);"_s.arg(QString::number(user.Code), list);
            }
            // First clears the share flag on all given selections, then sets it to 1 where any
            // share row remains. Inside the batch, this second update sees the inserts and deletes
            // above.
            batch +=
                u"UPDATE `W_Selecciones` SET `Selec_Compartir`=NULL, `Selec_Estado`=\"AM\" WHERE `Selec_Codigo` IN "
                u"(%1);UPDATE `W_Selecciones` SET `Selec_Compartir`=1 WHERE `Selec_Codigo` IN (SELECT DISTINCT "
                u"`Selec_Codigo` FROM `W_SeleccionesCompartidas` WHERE `W_SeleccionesCompartidas`.`Selec_Codigo` IN "
                u"(%1));"_s.arg(list);
            Change(batch);
            return true;
        },
        false);
}

bool Accept(const QList<TOthersSelectionsData>& selections)
{
    QList<qint64> accepted, declined;
    // Each entry goes to exactly one list; an empty list becomes IN (NULL) and updates nothing.
    for (const TOthersSelectionsData& s : selections)
        (s.Accepted ? accepted : declined) << s.Code;
    return Guard(
        u"$2065"_s,
        [&] {
            // Only this user's share rows change, and only they go up with the next upload:
            // marking the owner's selection would send back the members and shares this
            // copy had at its last import over whatever the owner changed since.
            Change(u"UPDATE `W_SeleccionesCompartidas` SET `Selec_Aceptada`=1, `%3`=\"AM\" WHERE `Selec_Codigo` IN "
                   u"(%1) AND `Usuario_Codigo`=%4;UPDATE `W_SeleccionesCompartidas` SET `Selec_Aceptada`=NULL, "
                   u"`%3`=\"AM\" WHERE `Selec_Codigo` IN (%2) AND `Usuario_Codigo`=%4;"_s.arg(
                       InList(accepted), InList(declined), kShareStateColumn, QString::number(SessionUserCode)));
            return true;
        },
        false);
}

// Gives the session user's shares of these selections the same declined state that Accept gives an
// entry that is not accepted.
bool Withdraw(const QList<qint64>& codes)
{
    if (codes.isEmpty())
        return true;
    return Guard(
        u"$2065"_s,
        [&] {
            // Declining the share keeps the row the service knows of, so the next import
            // cannot bring the selection back into view.
            Change(u"UPDATE `W_SeleccionesCompartidas` SET `Selec_Aceptada`=NULL, `%1`=\"AM\" WHERE `Selec_Codigo` IN "
                   u"(%2) AND `Usuario_Codigo`=%3;"_s.arg(kShareStateColumn, JoinCodes(codes),
                                                          QString::number(SessionUserCode)));
            return true;
        },
        false);
}

QString StripDuplicateSuffix(const QString& name)
{
    // Suffixes written at midnight may carry the date alone.
    static const QRegularExpression suffix(
        u"(_Dup\\.\\s[0-9]{4}\\-[0-9]{2}\\-[0-9]{2}(\\s[0-9]{2}\\-[0-9]{2}\\-[0-9]{2})?)\\_\\#[0-9]{4}"_s);
    QString stripped = name;
    // remove drops every match, with or without the time part. Example: "Casa_Dup. YYYY-MM-DD
    // HH-MM-SS_#0042" becomes "Casa".
    stripped.remove(suffix);
    return stripped;
}

QString DuplicateCandidate(const QString& name, const QDateTime& now, int number)
{
    // Always with its time, also at midnight, so that a later duplicate recognises it.
    const QString suffix = u"_Dup. "_s + now.toString(u"yyyy-MM-dd HH-mm-ss"_s) + u"_#"_s +
                           QString::number(number).rightJustified(4, u'0');
    QString base = name;
    // For numbers below 10000 the suffix is 31 characters: 6 for "_Dup. ", 19 for the time, 2 for
    // "_#" and 4 for the number. A base that would overflow kNameLength is cut to kNameLength -
    // 31, so the whole suffix survives.
    if (base.size() + suffix.size() > kNameLength)
        base = base.left(kNameLength).left(kNameLength - suffix.size());
    return base + suffix;
}

std::optional<QString> FreeDuplicateName(const QString& name, const QDateTime& now,
                                         const std::function<bool(const QString&)>& taken,
                                         const std::function<int()>& draw)
{
    // Stripping first makes a duplicate of a duplicate get one fresh suffix instead of a second
    // one.
    const QString base = StripDuplicateSuffix(name);
    // Up to kDuplicateAttempts numbers are drawn, from draw when given or at random from 1000 to
    // 9999. The first candidate for which taken returns false wins; nullopt means every attempt
    // was taken.
    for (int attempt = 0; attempt < kDuplicateAttempts; ++attempt) {
        const int number = draw ? draw() : int(QRandomGenerator::global()->bounded(1000, 10000));
        const QString candidate = DuplicateCandidate(base, now, number);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace Selections
