#include "db/DBSchema.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"

#include <QRandomGenerator>

#include <stdexcept>

using namespace Qt::StringLiterals;

const QString kNewMatchTable = u"L_NuevasCoincidencias"_s;
const QString kListIndex = u"LX_Propiedades_Lista"_s;

namespace {

const QString kFormerPriceIndex = u"LX_Propiedades_Precio"_s;

bool EnsureLocalTables(TDataBase& db)
{
    if (!db.ExecNoCount(
            u"CREATE TABLE IF NOT EXISTS `%1` (`Busqueda_Tipo` INTEGER NOT NULL, `Busqueda_Clave` TEXT NOT NULL, "
            u"`Prop_Codigo` INTEGER NOT NULL, `Coincidencia_Fecha` DATETIME, PRIMARY KEY (`Busqueda_Tipo`, "
            u"`Busqueda_Clave`, `Prop_Codigo`));"_s.arg(kNewMatchTable)))
        return false;
    // The list index is this client's own; the service neither sends nor expects it. It
    // leads with currency and price, so the first page of a list ordered by price walks it
    // per currency instead of reading and sorting every listing (see ListStatements), and it
    // holds every other column a long list's codes need under the usual conditions (state,
    // standby, the keys the inner joins must find, the zone of the location order) and every
    // column of the listings an order of the list names (the surfaces, the street, quarter
    // and number): counting and ordering such a list reads this narrow index instead of the
    // listings' wide rows, 1.2 s instead of 4.2 s at 1,000,000 listings, and an order by a
    // surface 0.9 s instead of 6 s, for about 70 MB of file there. Its statistics come with
    // it: without them the planner takes it for a selective one and prefers it to the
    // locality's index.
    // It replaces the price index of earlier versions, its own first half, and its own
    // narrower form of the version before (without the order columns).
    const QString columns =
        u"`Moneda_Codigo`, `Prop_Precio`, `Prop_Estado`, `Standby_Codigo`, `Edif_Codigo`, `Situ_Codigo`, "
        u"`Inmo_Codigo`, `Pais_Codigo`, `Prov_Codigo`, `Part_Codigo`, `Loc_Codigo`, `Zon_Codigo`, `Baja_Codigo`, "
        u"`Prop_SupTno`, `Prop_SupCub`, `Calle_Codigo`, `Barrio_Codigo`, `Prop_Numero`"_s;
    // Its current form ends with the street number; an earlier, narrower one is replaced.
    const bool current = ReadCount(u"SELECT COUNT(*) FROM `sqlite_master` WHERE `type` = 'index' AND `name` = '%1' "
                                   u"AND `sql` LIKE '%`Prop_Numero`)%';"_s.arg(kListIndex)) > 0;
    if (!current && !db.ExecNoCount(u"DROP INDEX IF EXISTS `%1`; CREATE INDEX `%1` ON `W_Propiedades` (%2); ANALYZE "
                                    u"`%1`;"_s.arg(kListIndex, columns)))
        return false;
    if (ReadCount(u"SELECT COUNT(*) FROM `sqlite_master` WHERE `type` = 'index' AND `name` = '%1';"_s.arg(
            kFormerPriceIndex)) > 0 &&
        !db.ExecNoCount(u"DROP INDEX IF EXISTS `%1`;"_s.arg(kFormerPriceIndex)))
        return false;
    return true;
}

} // namespace

bool EnsureSchema()
{
    // Columns of this client's own making: the dimming option, and the pending mark of a
    // share row that its user accepted or declined (sent without the owner's selection).
    const struct {
        QString table, column, declaration;
    } added[] = {
        {u"W_System"_s, Setting::MarkVisitedProps, u"BOOLEAN DEFAULT 0"_s},
        {u"W_SeleccionesCompartidas"_s, kShareStateColumn, u"TEXT"_s},
    };
    try {
        TDataBase* db = DB();
        if (!db)
            throw std::runtime_error(Config::ErrDbNotOpen.toStdString());
        if (!EnsureLocalTables(*db)) {
            if (!FatalErrorRaised())
                WriteLog(u"$2097"_s, TakeDbLastError());
            return false;
        }
        for (const auto& a : added) {
            bool found = false;
            if (!db->ColumnExists(a.table, a.column, found))
                return false;
            if (found)
                continue;
            if (!db->ExecNoCount(u"ALTER TABLE `%1` ADD COLUMN `%2` %3;"_s.arg(a.table, a.column, a.declaration))) {
                // A failed change has already ended in the fatal routine, which logged it.
                if (!FatalErrorRaised())
                    WriteLog(u"$2097"_s, TakeDbLastError());
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        WriteLog(u"$2096"_s, QString::fromUtf8(e.what()));
        return false;
    }
}

bool NextLocalCode(const QString& table, const QString& keyColumn, int& code)
{
    const QString where = u"$3053"_s;
    code = -1;
    try {
        TDataBase* db = DB();
        if (!db)
            throw std::runtime_error(Config::ErrDbNotOpen.toStdString());
        std::unique_ptr<TResultSet> result;
        int rows = 0;
        const QString sql = u"SELECT IFNULL(MAX(`%2`), %3) AS x FROM `%1` WHERE `%2` >= %4;"_s.arg(
            table, keyColumn, QString::number(kLocalCodeFirst - 1), QString::number(kLocalCodeFirst));
        if (!db->Query(sql, result, rows) || !result || rows != 1) {
            WriteLog(where, Config::ErrQueryFailed);
            return false;
        }
        const qint64 highest = result->AsInt64(u"x"_s);
        if (highest >= kLocalCodeLast) {
            WriteLog(where, u"No quedan códigos locales libres en %1."_s.arg(table));
            return false;
        }
        code = static_cast<int>(highest + 1);
        return true;
    } catch (const std::exception& e) {
        WriteLog(where, QString::fromUtf8(e.what()));
        code = -1;
        return false;
    }
}

bool NewGenerationCodeFrom(const QString& table, const QString& column, int agency, const QDateTime& now,
                           quint32 random, QString& text)
{
    text.clear();
    try {
        TDataBase* db = DB();
        if (!db)
            throw std::runtime_error(Config::ErrDbNotOpen.toStdString());
        const QString candidate = QString::number(agency).rightJustified(4, u'0') +
                                  FormatDateTimeText(u"yymmddhhnnsszzz"_s, now) +
                                  QString::number(random % 2147483647u).rightJustified(5, u'0').left(5);
        std::unique_ptr<TResultSet> result;
        int rows = 0;
        const QString sql =
            u"SELECT COUNT(*) AS n FROM `%1` WHERE `%2`=\"%3\";"_s.arg(table, column, EscapeSql(candidate));
        if (!db->Query(sql, result, rows) || !result || rows != 1)
            throw std::runtime_error(Config::ErrQueryFailed.toStdString());
        if (result->AsInt64(u"n"_s) != 0)
            return false;
        text = candidate;
        return true;
    } catch (const std::exception& e) {
        WriteLog(u"$3054"_s, QString::fromUtf8(e.what()));
        return false;
    }
}

bool NewGenerationCode(const QString& table, const QString& column, QString& text)
{
    QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()) ^
                            QRandomGenerator::system()->generate());
    return NewGenerationCodeFrom(table, column, CurrentAgencyCode(), QDateTime::currentDateTime(),
                                 random.bounded(2147483647u), text);
}
