/*
 * Seeds a demo service folder and builds per-agency installation databases. SeedDemoFolder has the
 * demo generator write master.db and the photos, then opens the folder through TMasterStore.
 * Inside one transaction it adds the terms row, registers every install key found in W_System,
 * writes a logo and an account row for each listed agency, and adds the service's own agency
 * record. After the commit it writes the help PDF and its version file. BuildAgencyDatabase stands
 * apart: it creates a fresh encrypted SQLite file holding the schema and a single W_System row.
 * Both functions report failure by returning false and, when a pointer is given, filling the error
 * string.
 */
#include "service/Seed.h"

#include "core/Config.h"
#include "service/DemoData.h"
#include "service/MasterStore.h"
#include "service/Pictures.h"
#include "service/Schema.h"
#include "service/ServiceText.h"
#include "sync/WireProtocol.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Text of the single S_Terminos row; it is converted with QString::fromUtf8, so its accented
// letters depend on this source being UTF-8.
const char* const kTermsText =
    "TÉRMINOS Y CONDICIONES DE USO DEL SERVICIO KORVEL INTERINMOBILIARIO\n\n"
    "1. El servicio reúne las propiedades que publican las inmobiliarias asociadas para que cada una "
    "pueda ofrecerlas a sus clientes.\n\n"
    "2. Cada inmobiliaria es responsable de la veracidad de los datos de sus propiedades y de contar "
    "con la autorización de sus propietarios para publicarlas.\n\n"
    "3. Los datos de las propiedades de otras inmobiliarias se usan solo para la intermediación entre "
    "inmobiliarias asociadas y no pueden copiarse ni publicarse fuera del sistema.\n\n"
    "4. Los usuarios y contraseñas son personales. La inmobiliaria debe dar de baja a los usuarios "
    "que ya no trabajen con ella.\n\n"
    "5. El abono mensual se informa desde el sistema. Las inmobiliarias con saldo pendiente pueden "
    "ver limitado el envío de novedades.\n\n"
    "6. El servicio puede modificar estos términos; la nueva versión se presenta para su aceptación "
    "al ingresar al sistema.";

} // namespace

// The key is the literal prefix followed by the agency code padded by ServiceText::Pad to four
// places; the same agency therefore always gets the same key.
QString DemoValidationKey(int agency)
{
    return u"DEMO"_s + ServiceText::Pad(agency, 4);
}

bool SeedDemoFolder(const QString& folder, const TSeedOptions& options, QString* error)
{
    // Writes the message only when the caller passed an error pointer, so null is allowed, and
    // always yields false so each check can return in one line.
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QDir().mkpath(folder);
    TDemoOptions demo;
    demo.properties = options.properties;
    demo.photoFiles = options.photoFiles;
    demo.photoFolder = folder + u"/photos"_s;
    TDemoResult result;
    // The generator reports through result.error rather than through error, so its message is
    // copied over by fail.
    if (!GenerateDemoDatabase(folder + u"/master.db"_s, demo, result))
        return fail(result.error);

    TMasterStore store;
    // Open fills error itself, so its failure returns directly instead of going through fail.
    if (!store.Open(folder, error))
        return false;
    TServiceDb& db = store.Db();
    try {
        // All inserts below share this transaction; an exception or the early return on a logo
        // failure leaves before Commit is reached.
        TServiceDb::Transaction transaction(db);
        TStatement terms(db.Handle(), u"INSERT INTO `S_Terminos` VALUES (?, ?, ?);"_s);
        terms.BindAll({2.1, u"2026-10-01 00:00:00"_s, QString::fromUtf8(kTermsText)}).Run();

        // The demo database the generator writes for the own agency carries this key; a
        // client that starts from such a file is a known, validated installation.
        TStatement own(db.Handle(), u"SELECT `Inmo_Codigo`, `Sys_InstallKey` FROM `W_System`;"_s);
        while (own.Step())
            store.RegisterInstallKey(own.Text(1), int(own.Int(0)), true);

        std::vector<int> agencies;
        // ORDER BY 1 produces logos and accounts in agency-code order; the codes are collected
        // first because the account loop needs its own statement.
        TStatement list(db.Handle(), u"SELECT `Inmo_Codigo`, `Inmo_Nombre` FROM `W_Inmobiliarias` ORDER BY 1;"_s);
        QDir().mkpath(folder + u"/logos"_s);
        while (list.Step()) {
            const int agency = int(list.Int(0));
            agencies.push_back(agency);
            QFile logo(store.LogoPath(agency));
            if (!logo.open(QIODevice::WriteOnly) || logo.write(DrawLogoPng(list.Text(1))) <= 0)
                return fail(u"cannot write "_s + logo.fileName());
        }
        TStatement account(db.Handle(), u"INSERT INTO `S_Cuentas` VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);"_s);
        for (int agency : agencies) {
            store.SetValidationKey(agency, DemoValidationKey(agency));
            // Demo values come from the code: agency 10 gives a fee of 52500 + 3 * 2500 = 60000,
            // owes the full fee because 10 % 5 == 0, gets no bonus note because 10 % 3 != 0, and
            // its day is 1 + 10 % 9 = 2, padded to two digits.
            const double fee = 52500 + (agency % 7) * 2500;
            const bool owes = agency % 5 == 0;
            account
                .BindAll({agency, u"2026-11-%1"_s.arg(ServiceText::Pad(1 + agency % 9, 2)), fee, u"2026-11-30"_s,
                          owes ? fee : 0.0,
                          agency % 3 == 0 ? u"Bonificación del 10% por pago anticipado."_s : QString(), QString(),
                          u"Los importes incluyen IVA."_s, u"2026-11-30 09:30:00"_s})
                .Run();
        }
        // The service's own record: the address of the clients' "write to us" and support
        // actions. It is no member agency, so it gets no account, logo, users or listings.
        TStatement service(db.Handle(),
                           u"INSERT OR IGNORE INTO `W_Inmobiliarias` (`Inmo_Codigo`, `Inmo_Nombre`, `Inmo_Domicilio`, "
                           u"`Inmo_Te`, `Inmo_email`, `Inmo_website`, `Inmo_CasaCentral`, `Inmo_FechaIngreso`) "
                           u"VALUES (?, ?, ?, ?, ?, ?, 1, ?);"_s);
        // INSERT OR IGNORE leaves any existing row with this code as it is; the row is added after
        // the agency list was read, so it never receives an account or a logo.
        service
            .BindAll({Wire::ServiceAgencyCode, u"Vodadez Korvel"_s, u"Av. Corrientes 1234, piso 5"_s,
                      u"011 4321-5678"_s, u"soporte@korvel.com.ar"_s, u"www.korvel.com.ar"_s, u"2010-01-01"_s})
            .Run();
        transaction.Commit();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    // The help files are written after the commit, so a failure here returns false while the
    // database changes are already saved.
    QDir().mkpath(folder + u"/help"_s);
    if (!WriteHelpPdf(folder + u"/help/ayuda.pdf"_s, u"1.0"_s))
        return fail(u"cannot write the help document"_s);
    QFile version(folder + u"/help/version.txt"_s);
    if (!version.open(QIODevice::WriteOnly) || version.write("1.0\n") <= 0)
        return fail(u"cannot write the help version"_s);
    return true;
}

bool BuildAgencyDatabase(const QString& path, int agency, const QString& installKey, QString* error)
{
    // Any old file is removed so the schema is created on an empty database; fail removes the
    // partial file again, so a failed build leaves nothing at path.
    QFile::remove(path);
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        if (db)
            sqlite3_close_v2(db);
        QFile::remove(path);
        return false;
    };
    // sqlite3_open_v2 may allocate a handle even when it fails, and fail closes it in that case.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail(u"cannot create the installation database"_s);
    const QByteArray key = Config::DatabasePassword.toUtf8();
    // The key is set right after opening and before Schema::Create, so every page the schema
    // writes is encrypted with the configured password.
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        return fail(u"cannot encrypt the installation database"_s);
    try {
        Schema::Create(db);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    sqlite3_stmt* s = nullptr;
    // Only the agency code and the install key are bound; every other column gets the fixed values
    // in the SQL.
    const char* sql = "INSERT INTO `W_System` (`Sys_Codigo`, `Inmo_Codigo`, `Sys_InstallKey`, `Sys_DataVersion`, "
                      "`Sys_PhotoDownloadMode`, `Sys_OptimizeDays`, `Sys_ListExpanded`, `Sys_DefaultOwnFilter`) "
                      "VALUES (1, ?, ?, -1, '0', '5', '1', '0');";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    const QByteArray keyText = installKey.toUtf8();
    sqlite3_bind_int(s, 1, agency);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so keyText need not outlive the bind.
    sqlite3_bind_text(s, 2, keyText.constData(), int(keyText.size()), SQLITE_TRANSIENT);
    // The statement is finalized before the result is checked, so on failure fail only has to
    // close the database.
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close_v2(db);
    return true;
}
