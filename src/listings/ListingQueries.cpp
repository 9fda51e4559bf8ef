/*
 * Reads what the listing card needs beyond the list row: the full property row, the photo count,
 * the extra details with combo values turned into text, the state flags that enable its actions,
 * the portal publication, the edit form's reference lists and the owner's lines. Each function
 * queries DB() on its own and shares no state. Read failures are logged under their codes, and the
 * function then returns false, an empty list or a default-filled struct.
 */
#include "listings/ListingQueries.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "search/PropertyQuery.h"

#include <memory>

using namespace Qt::StringLiterals;

bool ReadPropertyRow(qint64 code, std::unique_ptr<TResultSet>& row)
{
    TDataBase* db = DB();
    const QString sql = PropertyQuerySql() + u"WHERE `W_Propiedades`.`Prop_Codigo`=%1;"_s.arg(code);
    // A query that succeeds but finds no row counts as a failure and is logged the same way.
    if (!db || !db->QueryNoCount(sql, row) || !row || row->RecordCount() == 0) {
        WriteLog(u"$8017"_s, u"Prop=%1 %2"_s.arg(code).arg(TakeDbLastError()));
        return false;
    }
    return true;
}

int ReadPhotoCount(qint64 code)
{
    // IFNULL makes a row with no sync mark count, so only rows marked 'B' are left out.
    return int(ReadCount(
        u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo`=%1 AND IFNULL(`Sync_Tipo`, '') <> 'B';"_s.arg(code)));
}

bool ReadShownDetails(qint64 code, QList<TShownDetail>& details)
{
    details.clear();
    std::unique_ptr<TResultSet> rows;
    TDataBase* db = DB();
    const QString sql =
        u"SELECT `W_DetalleEdif`.`DetalleEdif_Codigo`, `W_DetalleEdif`.`DetalleEdif_Nombre`, "
        u"`W_DetalleEdif`.`DetalleEdif_Opciones`, `W_TipoCampos`.`TipoCampo_Nombre`, `W_MasDatos`.`MasDato_Valor` "
        u"FROM `W_MasDatos` INNER JOIN `W_DetalleEdif` ON `W_MasDatos`.`DetalleEdif_Codigo` = "
        u"`W_DetalleEdif`.`DetalleEdif_Codigo` INNER JOIN `W_TipoCampos` ON `W_DetalleEdif`.`TipoCampo_Codigo` = "
        u"`W_TipoCampos`.`TipoCampo_Codigo` WHERE `W_MasDatos`.`Prop_Codigo`=%1 AND "
        u"IFNULL(`W_MasDatos`.`Sync_Tipo`, '') <> 'B' ORDER BY "
        u"`W_DetalleEdif`.`DetalleEdif_Nombre`;"_s.arg(code);
    if (!db || !db->QueryNoCount(sql, rows) || !rows) {
        WriteLog(u"$2074"_s, TakeDbLastError());
        return false;
    }
    for (rows->First(); !rows->Eof(); rows->Next()) {
        TShownDetail detail;
        detail.Code = rows->AsInteger(u"DetalleEdif_Codigo"_s);
        detail.Caption = rows->AsString(u"DetalleEdif_Nombre"_s);
        detail.Type = rows->AsString(u"TipoCampo_Nombre"_s).trimmed().toUpper();
        detail.Value = rows->AsString(u"MasDato_Valor"_s);
        // A combo stores the option's index. With options "A/B/C", a value "2" shows "C", while
        // "5" or "x" shows an empty text.
        if (detail.Type == u"COMBO"_s) {
            bool ok = false;
            const int index = detail.Value.trimmed().toInt(&ok);
            const QStringList options = rows->AsString(u"DetalleEdif_Opciones"_s).split(u'/');
            detail.Value = ok && index >= 0 && index < options.size() ? options.at(index) : QString();
        }
        details.append(detail);
    }
    return true;
}

TListingState ReadListingState(qint64 code, int agency)
{
    TListingState state;
    if (code <= 0)
        return state;
    // One read of the row: the card asks on every listing it shows.
    std::unique_ptr<TResultSet> row;
    if (!DB() ||
        !DB()->QueryNoCount(u"SELECT `Inmo_Codigo`, `Prop_Estado`, IFNULL(`Standby_Codigo`, 1), "
                            u"`Prop_Publica`, `publicarEnKorvel` FROM `W_Propiedades` WHERE `Prop_Codigo` = "
                            u"%1;"_s.arg(code),
                            row) ||
        !row || row->RecordCount() == 0) {
        // When the row cannot be read, only the code tells ownership: the code divided by 100000
        // must equal the agency, e.g. 4500123 / 100000 = 45 is own for agency 45. All other flags
        // stay false.
        state.Own = code / 100000 == agency;
        return state;
    }
    // A NULL status reads as 0, and IFNULL in the query makes a NULL standby read as 1, which
    // counts as no standby reason.
    const int status = row->IsNullAt(1) ? 0 : int(row->AsInt64At(1));
    const int standby = int(row->AsInt64At(2));
    // The listing is own either by its code prefix or by the agency stored in Inmo_Codigo.
    state.Own = code / 100000 == agency || (!row->IsNullAt(0) && int(row->AsInt64At(0)) == agency);
    state.Withdrawn = status == 1;
    // With status 2, standby 1 leaves the listing current and possibly shareable; standby 3 marks
    // it suspended and never shareable.
    state.Suspended = status == 2 && standby > 1;
    // "$2067": public, current and not suspended, as the service shares only such listings.
    state.Shareable = !row->IsNullAt(3) && int(row->AsInt64At(3)) == 1 && status == 2 && standby == 1;
    state.PublishedOnService = !row->IsNullAt(4) && int(row->AsInt64At(4)) == 1;
    return state;
}

TPortalState ReadPortalState(qint64 code)
{
    TPortalState state;
    std::unique_ptr<TResultSet> portal;
    if (!DB() || !DB()->QueryNoCount(u"SELECT `ZP_Publicar`, `ZP_Estado`, `ZP_Mensaje`, `ZP_Fecha` FROM `W_Zonaprop` "
                                     u"WHERE `Prop_Codigo` = %1;"_s.arg(code),
                                     portal)) {
        // Without a database there is no error to log, and a default state with Found false is
        // returned.
        if (DB())
            WriteLog(u"$2088"_s, TakeDbLastError());
        return state;
    }
    if (!portal || portal->RecordCount() == 0)
        return state;
    state.Found = true;
    state.Asked = portal->AsInteger(u"ZP_Publicar"_s) != 0;
    // The state is trimmed and upper-cased, so callers compare it against upper-case text.
    state.State = portal->AsString(u"ZP_Estado"_s).trimmed().toUpper();
    state.Message = portal->AsString(u"ZP_Mensaje"_s);
    state.Date = portal->AsDateTime(u"ZP_Fecha"_s);
    return state;
}

QList<TListEntry> ReadReferenceList(TReferenceList which)
{
    static const struct {
        const char* code;
        const char* sql;
    } lists[] = {
        {"$2089", "SELECT `Moneda_Codigo`, `Moneda_Nombre` FROM `W_Monedas` ORDER BY `Moneda_Codigo`;"},
        {"$2090", "SELECT `Edif_Codigo`, `Edif_Nombre` FROM `W_Edificaciones` ORDER BY `Edif_Nombre`;"},
        {"$2091", "SELECT `Situ_Codigo`, `Situ_Nombre` FROM `W_Situaciones` ORDER BY `Situ_Codigo`;"},
        {"$2094", "SELECT `Standby_Codigo`, `Standby_Nombre` FROM `W_MotivosStandby` ORDER BY `Standby_Codigo`;"},
    };
    // The table is indexed by the enum's position, so its rows must keep the order of
    // TReferenceList: currencies, building types, operations, standby reasons.
    const auto& list = lists[static_cast<int>(which)];
    QList<TListEntry> entries;
    std::unique_ptr<TResultSet> rows;
    if (!DB() || !DB()->QueryNoCount(QString::fromLatin1(list.sql), rows) || !rows) {
        WriteLog(QString::fromLatin1(list.code), TakeDbLastError());
        return entries;
    }
    for (rows->First(); !rows->Eof(); rows->Next())
        entries.append({int(rows->AsInt64At(0)), DecodeHtmlEntities(rows->AsStringAt(1).trimmed())});
    return entries;
}

QStringList OwnerSummary(int client)
{
    std::unique_ptr<TResultSet> row;
    if (client <= 0 || !DB() ||
        !DB()->QueryNoCount(u"SELECT * FROM `W_Clientes` WHERE `Cli_Codigo` = %1;"_s.arg(client), row) || !row ||
        row->RecordCount() == 0)
        return {};
    QStringList lines;
    // The lines always come in this order, seven in all. Captions are UTF-8 literals because some
    // carry accents, while column names are plain Latin-1.
    const std::pair<const char*, const char*> parts[] = {{"Nombre", "Cli_Nombre"},    {"Domicilio", "Cli_Domicilio"},
                                                         {"Código postal", "Cli_CP"}, {"Localidad", "Cli_Localidad"},
                                                         {"Teléfono", "Cli_Te"},      {"E-mail", "Cli_email"},
                                                         {"Notas", "Cli_Notas"}};
    for (const auto& [caption, column] : parts)
        lines << QString::fromUtf8(caption) + u": "_s + row->AsString(QString::fromLatin1(column)).trimmed();
    return lines;
}
