/*
 * Reads and changes an agency's brokers, clients and users in the local database, building each
 * SQL statement as text and running it over the process-wide connection. Every public operation
 * puts its work inside Logged, which turns any exception thrown inside (no open database, a failed
 * query, a bad column name, no new code) into a log entry under that operation's code and a false
 * result. Reads go through Read, which hands back a fully fetched result set; changes go through
 * Changed, which also announces that clients and users changed. The validators trim the record in
 * place and return the message and control of the first broken rule, empty when all pass.
 */
#include "directory/Directory.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "db/DBSchema.h"
#include "db/DataChanges.h"
#include "db/uDB.h"

#include <QRegularExpression>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace DirectoryText {
// Fixed messages for the window; DuplicateLogin and DeleteQuestion carry a %1 that arg() fills
// with the login or name.
const QString BrokerLoadFailed = u"Error al cargar los datos de la inmobiliaria."_s;
const QString ClientLoadFailed = u"Error al cargar los datos del cliente."_s;
const QString UserLoadFailed = u"Error al cargar los datos del usuario."_s;
const QString MissingName = u"Debe ingresar el nombre."_s;
const QString NameTooShort = u"El nombre debe tener más de 2 caracteres."_s;
const QString DuplicateName = u"Ya existe otro cliente con ese nombre."_s;
const QString CouldNotAdd = u"No se pudo agregar el registro. Intente nuevamente."_s;
const QString CouldNotChange = u"No se pudieron guardar los cambios. Intente nuevamente."_s;
const QString CouldNotDelete = u"No se pudo eliminar el registro. Intente nuevamente."_s;
const QString IsOwner = u"No se puede eliminar el cliente porque es propietario de una o más propiedades."_s;
const QString HasSelections = u"No se puede eliminar el cliente porque tiene selecciones de propiedades."_s;
const QString DeleteQuestion = u"¿Desea eliminar a \"%1\"?"_s;
const QString AdminCannotBeDeleted = u"El usuario administrador de la inmobiliaria no se puede eliminar."_s;
const QString MissingUserData = u"Debe completar el nombre y apellido, el teléfono, el e-mail y el usuario."_s;
const QString MissingPassword = u"Debe ingresar la contraseña del usuario nuevo."_s;
const QString PasswordTooShort = u"La contraseña debe tener más de 3 letras o números."_s;
const QString DuplicateLogin = u"Ya existe otro usuario con el nombre de usuario \"%1\"."_s;
const QString InvalidEmail = u"El e-mail ingresado no es válido."_s;
const QString NameTooShortUser = u"El nombre y apellido debe tener más de 4 caracteres."_s;
const QString PhoneTooShort = u"El teléfono debe tener más de 6 caracteres."_s;
const QString LoginTooShort = u"El nombre de usuario debe tener más de 3 letras o números."_s;

// Puts the field's caption in quotes inside the message, e.g. "Localidad" gives El dato ingresado
// en "Localidad" no es válido.
QString InvalidField(const QString& caption)
{
    return u"El dato ingresado en \"%1\" no es válido."_s.arg(caption);
}
} // namespace DirectoryText

namespace Directory {

namespace {

// Appended to every client and user statement: only rows in state OK or AM exist, so a row that
// DeleteStatement marked "B" drops out of lists, loads, name checks and later changes.
const QString kExistingClient = u"`Cli_Estado` IN (\"OK\",\"AM\")"_s;
const QString kExistingUser = u"`Usuario_Estado` IN (\"OK\",\"AM\")"_s;

// Throws instead of returning null, so the Logged around the caller logs the closed database and
// gives false.
TDataBase& Db()
{
    TDataBase* db = DB();
    if (!db)
        throw std::runtime_error(Config::ErrDbNotOpen.toStdString());
    return *db;
}

// Column names reach the statements from the window's fixed lists only; anything else is
// a programming fault, not something to run.
const QString& Column(const QString& name)
{
    // Compiled once; 1 to 40 ASCII letters or underscores, so "Cli_Nombre" passes while a name
    // with a space, digit or backtick throws before it can end the backtick quoting it goes into.
    // The same reference comes back unchanged.
    static const QRegularExpression form(u"^[A-Za-z_]{1,40}$"_s);
    if (!form.match(name).hasMatch())
        throw std::runtime_error("not a column name: " + name.left(40).toStdString());
    return name;
}

// A failed query and a missing result set both throw, so callers dereference the returned rows
// without checking; the row count is not used.
std::unique_ptr<TResultSet> Read(const QString& sql)
{
    std::unique_ptr<TResultSet> rows;
    int count = 0;
    if (!Db().Query(sql, rows, count) || !rows)
        throw std::runtime_error(Config::ErrQueryFailed.toStdString());
    return rows;
}

// Gives body's own result when it returns, false when it throws a std::exception. Callers that
// ignore the result instead rely on the value they set before the call, which stays in place on
// failure.
template <typename Body> bool Logged(const QString& code, Body&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        WriteLog(code, QString::fromUtf8(e.what()));
        return false;
    }
}

// Any false from Exec becomes an exception for the enclosing Logged. The change notice goes out
// after every successful statement, even one that matched no row; callers compare the returned
// count with 1.
int Changed(const QString& sql)
{
    int rows = 0;
    if (!Db().Exec(sql, rows))
        throw std::runtime_error(Config::ErrQueryFailed.toStdString());
    NotifyDataChanged(TDataChanges::Clients | TDataChanges::Users);
    return rows;
}

// Every text a user typed reaches the statements through here: escaped by EscapeSql, then wrapped
// in double quotes.
QString Quoted(const QString& text)
{
    return u"\""_s + EscapeSql(text) + u"\""_s;
}

// Resets the record first so no field keeps a value from a previous row. Any Cli_Tipo other than 1
// becomes 0. Search, search date, generation code and state are kept as stored, untrimmed.
void ReadClient(const TResultSet& r, TCliData& c)
{
    c = {};
    c.Code = r.AsInteger(u"Cli_Codigo"_s);
    c.Name = r.AsString(u"Cli_Nombre"_s).trimmed();
    c.Address = r.AsString(u"Cli_Domicilio"_s).trimmed();
    // Stored postal codes may carry a numeric form such as "1900.0"; CleanPostalCode turns that
    // into "1900".
    c.PostalCode = CleanPostalCode(r.AsString(u"Cli_CP"_s));
    c.Locality = r.AsString(u"Cli_Localidad"_s).trimmed();
    c.Phone = r.AsString(u"Cli_Te"_s).trimmed();
    c.Email = r.AsString(u"Cli_email"_s).trimmed();
    c.Notes = r.AsString(u"Cli_Notas"_s).trimmed();
    c.Type = r.AsInteger(u"Cli_Tipo"_s) == 1 ? 1 : 0;
    c.Search = r.AsString(u"Cli_Filtro"_s);
    c.SearchDate = r.AsString(u"Cli_FiltroFecha"_s);
    c.Active = r.AsInteger(u"Cli_Activo"_s) == 1;
    c.GenerationCode = r.AsString(u"Cli_CodigoGeneracion"_s);
    c.State = r.AsString(u"Cli_Estado"_s);
    c.AgencyCode = r.AsInteger(u"Inmo_Codigo"_s);
}

// Same pattern as ReadClient; the password field holds what the table stores, untrimmed, which
// InsertUser writes as a digest.
void ReadUserRow(const TResultSet& r, TUserData& u)
{
    u = {};
    u.Code = r.AsInteger(u"Usuario_Codigo"_s);
    u.Login = r.AsString(u"Usuario_Login"_s);
    u.Password = r.AsString(u"Usuario_Password"_s);
    u.Role = r.AsInteger(u"Usuario_Perfil"_s);
    u.Name = r.AsString(u"Usuario_Nombre"_s).trimmed();
    u.Address = r.AsString(u"Usuario_Domicilio"_s).trimmed();
    u.PostalCode = r.AsString(u"Usuario_CP"_s).trimmed();
    u.Locality = r.AsString(u"Usuario_Localidad"_s).trimmed();
    u.Phone = r.AsString(u"Usuario_Te"_s).trimmed();
    u.Email = r.AsString(u"Usuario_email"_s).trimmed();
    u.State = r.AsString(u"Usuario_Estado"_s);
    u.AgencyCode = r.AsInteger(u"Inmo_Codigo"_s);
}

// A row the service already has is marked deleted for the upload; a row it never saw goes.
QString DeleteStatement(const QString& table, const QString& key, const QString& state, int code)
{
    if (IsLocalCode(code))
        return u"DELETE FROM `%1` WHERE `%2`=%3;"_s.arg(table, key).arg(code);
    return u"UPDATE `%1` SET `%2`=\"B\" WHERE `%3`=%4;"_s.arg(table, state, key).arg(code);
}

} // namespace

// Descending is worked out before Column changes, since it compares with the old column: clicking
// the current column flips the order, any other column starts ascending. From "A" ascending: click
// A gives descending, A again ascending, B ascending.
void TSort::Click(const QString& column)
{
    Descending = Column == column && !Descending;
    Column = column;
}

// No column means no ordering. The column passes Directory::Column, so a bad name throws inside
// the caller's Logged rather than running; the leading space lets the clause be appended directly.
QString TSort::Clause() const
{
    if (Column.isEmpty())
        return {};
    return u" ORDER BY `"_s + Directory::Column(Column) + (Descending ? u"` DESC"_s : u"` ASC"_s);
}

// Shaped like the SQL side of SearchCondition (accents removed, lower case), so both sides of the
// LIKE compare in the same form.
QString SearchText(const QString& typed)
{
    return RemoveAccents(FilterChars(5, typed)).trimmed().toLower();
}

// Empty typed text adds no condition. Otherwise a contains match: typed " Pérez " becomes "perez"
// and the pattern "%perez%". Both placeholders are filled in one arg call, so a "%1" inside the
// typed text is not substituted again. IFNULL makes a NULL column compare as empty, so it matches
// nothing. ESCAPE makes the backslash the pattern's escape character.
QString SearchCondition(const QString& column, const QString& typed)
{
    const QString text = SearchText(typed);
    if (text.isEmpty())
        return {};
    return u" AND LOWER(REMOVE_ACCENTS(IFNULL(`%1`, \"\"))) LIKE \"%%2%\" ESCAPE \"\\\""_s.arg(Column(column),
                                                                                               EscapeSql(text, true));
}

// The list is cleared first, so a failure leaves it empty. A broker is listed when it has no leave
// date or its leave date sorts before its re-entry date; both are compared as texts. No agency
// filter applies here.
bool QueryBrokers(const QString& typed, const QString& searchColumn, const TSort& sort, QList<TBrokerData>& rows)
{
    rows.clear();
    return Logged(u"$2017"_s, [&] {
        const auto r = Read(u"SELECT * FROM `W_Inmobiliarias` WHERE (IFNULL(`Inmo_FechaBaja`, \"\") = \"\" OR "
                            u"`Inmo_FechaBaja` < IFNULL(`Inmo_FechaReingreso`, \"\"))"_s +
                            SearchCondition(searchColumn, typed) + sort.Clause() + u";"_s);
        for (r->First(); !r->Eof(); r->Next()) {
            TBrokerData b;
            b.Code = r->AsInteger(u"Inmo_Codigo"_s);
            b.Name = r->AsString(u"Inmo_Nombre"_s).trimmed();
            b.Address = r->AsString(u"Inmo_Domicilio"_s).trimmed();
            b.Phone = r->AsString(u"Inmo_Te"_s).trimmed();
            b.Email = r->AsString(u"Inmo_email"_s).trimmed();
            b.Website = r->AsString(u"Inmo_website"_s).trimmed();
            b.Auctioneer = r->AsString(u"Inmo_Martillero"_s).trimmed();
            b.Registration = r->AsString(u"Inmo_Matricula"_s).trimmed();
            rows.push_back(b);
        }
        return true;
    });
}

// False both when no existing row of this agency has the code (nothing logged) and when the read
// fails (logged).
bool LoadClient(int agency, int code, TCliData& client)
{
    return Logged(u"$2018"_s, [&] {
        const auto r = Read(u"SELECT * FROM `W_Clientes` WHERE `Cli_Codigo`=%1 AND `Inmo_Codigo`=%2 AND %3;"_s.arg(code)
                                .arg(agency)
                                .arg(kExistingClient));
        if (r->RecordCount() < 1)
            return false;
        ReadClient(*r, client);
        return true;
    });
}

// Only active, existing clients of the agency; cleared first so a failure leaves an empty list.
bool QueryClients(int agency, const QString& typed, const QString& searchColumn, const TSort& sort,
                  QList<TCliData>& rows)
{
    rows.clear();
    return Logged(u"$2020"_s, [&] {
        const auto r =
            Read(u"SELECT * FROM `W_Clientes` WHERE `Inmo_Codigo`=%1 AND `Cli_Activo`=1 AND %2"_s.arg(agency).arg(
                     kExistingClient) +
                 SearchCondition(searchColumn, typed) + sort.Clause() + u";"_s);
        for (r->First(); !r->Eof(); r->Next()) {
            TCliData c;
            ReadClient(*r, c);
            rows.push_back(c);
        }
        return true;
    });
}

// "0" and "0.0" mean no code and give empty; a trailing ".0" is dropped, so " 1900.0 " gives
// "1900".
QString CleanPostalCode(const QString& stored)
{
    QString text = stored.trimmed();
    if (text == u"0.0"_s || text == u"0"_s)
        return {};
    if (text.endsWith(u".0"_s))
        text.chop(2);
    return text;
}

// Starts true so a failed read counts the name as taken, blocking the save rather than letting a
// duplicate through. Trimmed names are compared in lower case on both sides; ValidateClient passes
// 0 as exceptCode for a new client.
bool ClientNameUsed(int agency, const QString& name, int exceptCode)
{
    bool used = true;
    Logged(u"$2030"_s, [&] {
        const auto r = Read(u"SELECT `Cli_Codigo` FROM `W_Clientes` WHERE `Inmo_Codigo`=%1 AND %2 AND "
                            u"`Cli_Codigo`<>%3 AND LOWER(TRIM(`Cli_Nombre`))=LOWER("_s.arg(agency)
                                .arg(kExistingClient)
                                .arg(exceptCode) +
                            Quoted(name.trimmed()) + u") LIMIT 1;"_s);
        used = r->RecordCount() > 0;
        return true;
    });
    return used;
}

// -1 means the count could not be read; DeleteClient turns that into Failed. COUNT(*) always
// yields one row, so reading n from the first row is enough.
int ClientSelectionCount(int agency, int code)
{
    int count = -1;
    Logged(u"$2024"_s, [&] {
        const auto r = Read(u"SELECT COUNT(*) AS n FROM `W_Selecciones` WHERE `Inmo_Codigo`=%1 AND `Cli_Codigo`=%2 "
                            u"AND `Selec_Estado` IN (\"OK\",\"AM\");"_s.arg(agency)
                                .arg(code));
        count = r->AsInteger(u"n"_s);
        return true;
    });
    return count;
}

// Starts true so a failed read refuses the deletion. Counts owner links to properties where
// neither the link nor the property has Sync_Tipo "B"; the count is not limited to an agency.
bool OwnerHasProperties(int code)
{
    bool owns = true;
    Logged(u"$2029"_s, [&] {
        const auto r = Read(u"SELECT COUNT(*) AS n FROM `W_Propietarios` INNER JOIN `W_Propiedades` ON "
                            u"`W_Propietarios`.`Prop_Codigo`=`W_Propiedades`.`Prop_Codigo` WHERE `Prot_Codigo`=%1 AND "
                            u"IFNULL(`W_Propietarios`.`Sync_Tipo`, \"\")<>\"B\" AND "
                            u"IFNULL(`W_Propiedades`.`Sync_Tipo`, \"\")<>\"B\";"_s.arg(code));
        owns = r->AsInteger(u"n"_s) > 0;
        return true;
    });
    return owns;
}

// Trims the record in place, then checks in order: name present, longer than 2 ("Al" fails, "Ana"
// passes), valid text, not used by another client. The name lookup runs only for a new client or a
// name that changed beyond letter case, so saving "ana lopez" as "Ana Lopez" skips it. field
// receives the control of the first failure.
QString ValidateClient(TCliData& c, bool isNew, const QString& oldName, int agency, QString* field)
{
    for (QString* text : {&c.Name, &c.Address, &c.PostalCode, &c.Locality, &c.Phone, &c.Email, &c.Notes})
        *text = text->trimmed();
    const auto broken = [field](const char* control, const QString& message) {
        if (field)
            *field = QString::fromLatin1(control);
        return message;
    };
    if (c.Name.isEmpty())
        return broken("edtCliName", DirectoryText::MissingName);
    if (c.Name.size() <= 2)
        return broken("edtCliName", DirectoryText::NameTooShort);
    if (!IsGeneralText(c.Name))
        return broken("edtCliName", DirectoryText::InvalidField(u"Nombre"_s));
    if ((isNew || c.Name.compare(oldName.trimmed(), Qt::CaseInsensitive) != 0) &&
        ClientNameUsed(agency, c.Name, isNew ? 0 : c.Code))
        return broken("edtCliName", DirectoryText::DuplicateName);
    // Optional fields, checked only when not empty and in this order, the first failure winning;
    // the capture-less lambda converts to the plain function pointer the table holds.
    const struct {
        const QString* text;
        const char* control;
        const char* caption;
        bool (*valid)(const QString&);
    } rules[] = {
        {&c.Address, "edtCliAddress", "Domicilio", IsGeneralText},
        {&c.PostalCode, "edtCliPostalCode", "Código postal", [](const QString& t) { return IsDigits(t, 9); }},
        {&c.Locality, "edtCliLocality", "Localidad", IsGeneralText},
        {&c.Phone, "edtCliPhone", "Teléfono", IsNameText},
        {&c.Email, "edtCliEmail", "E-mail", IsEmail},
        {&c.Notes, "mmoCliNotes", "Notas", IsGeneralText},
    };
    for (const auto& rule : rules)
        if (!rule.text->isEmpty() && !rule.valid(*rule.text))
            return broken(rule.control, DirectoryText::InvalidField(QString::fromUtf8(rule.caption)));
    return {};
}

// The new code and generation code come from NextLocalCode and NewGenerationCode; if either fails
// the throw makes the result false. New rows are active, in state AM, with an empty Cli_Filtro and
// the type normalised to 0 or 1. The record gets its code, generation, agency and state only after
// exactly one row went in.
bool InsertClient(int agency, TCliData& c)
{
    return Logged(u"$2021"_s, [&] {
        int code = 0;
        QString generation;
        if (!NextLocalCode(u"W_Clientes"_s, u"Cli_Codigo"_s, code) ||
            !NewGenerationCode(u"W_Clientes"_s, u"Cli_CodigoGeneracion"_s, generation))
            throw std::runtime_error("no local code for a new client");
        const int rows = Changed(
            u"INSERT INTO `W_Clientes` (`Cli_Codigo`, `Inmo_Codigo`, `Cli_Tipo`, `Cli_Nombre`, `Cli_Domicilio`, "
            u"`Cli_CP`, `Cli_Localidad`, `Cli_Te`, `Cli_email`, `Cli_Notas`, `Cli_Activo`, `Cli_Estado`, "
            u"`Cli_CodigoGeneracion`, `Cli_Filtro`) VALUES ("_s +
            QStringList{QString::number(code), QString::number(agency), QString::number(c.Type == 1 ? 1 : 0),
                        Quoted(c.Name), Quoted(c.Address), Quoted(c.PostalCode), Quoted(c.Locality), Quoted(c.Phone),
                        Quoted(c.Email), Quoted(c.Notes), u"1"_s, u"\"AM\""_s, Quoted(generation), u"\"\""_s}
                .join(u", "_s) +
            u");"_s);
        if (rows != 1)
            return false;
        c.Code = code;
        c.GenerationCode = generation;
        c.AgencyCode = agency;
        c.State = u"AM"_s;
        return true;
    });
}

// Type, active flag and generation code stay untouched; state becomes AM. True only when exactly
// one row matched, so a client of another agency or one marked "B" yields false.
bool UpdateClient(int agency, const TCliData& c)
{
    return Logged(u"$2022"_s, [&] {
        return Changed(
                   u"UPDATE `W_Clientes` SET `Cli_Nombre`="_s + Quoted(c.Name) + u", `Cli_Domicilio`="_s +
                   Quoted(c.Address) + u", `Cli_CP`="_s + Quoted(c.PostalCode) + u", `Cli_Localidad`="_s +
                   Quoted(c.Locality) + u", `Cli_Te`="_s + Quoted(c.Phone) + u", `Cli_email`="_s + Quoted(c.Email) +
                   u", `Cli_Notas`="_s + Quoted(c.Notes) +
                   u", `Cli_Estado`=\"AM\" WHERE `Cli_Codigo`=%1 AND `Inmo_Codigo`=%2 AND "_s.arg(c.Code).arg(agency) +
                   kExistingClient + u";"_s) == 1;
    });
}

// Owned properties block first, then selections; an unreadable count (-1) fails without deleting.
// chopped(1) drops the ";" so the agency and existence conditions join the statement, and Deleted
// needs exactly one row changed.
TDeleteResult DeleteClient(int agency, int code)
{
    if (OwnerHasProperties(code))
        return TDeleteResult::IsOwner;
    const int selections = ClientSelectionCount(agency, code);
    if (selections != 0)
        return selections > 0 ? TDeleteResult::HasSelections : TDeleteResult::Failed;
    const bool ok = Logged(u"$2023"_s, [&] {
        return Changed(DeleteStatement(u"W_Clientes"_s, u"Cli_Codigo"_s, u"Cli_Estado"_s, code).chopped(1) +
                       u" AND `Inmo_Codigo`=%1 AND %2;"_s.arg(agency).arg(kExistingClient)) == 1;
    });
    return ok ? TDeleteResult::Deleted : TDeleteResult::Failed;
}

// Same shape as QueryClients: active, existing users of the agency, the list cleared first.
bool QueryUsers(int agency, const QString& typed, const QString& searchColumn, const TSort& sort,
                QList<TUserData>& rows)
{
    rows.clear();
    return Logged(u"$2034"_s, [&] {
        const auto r =
            Read(u"SELECT * FROM `W_Usuarios` WHERE `Inmo_Codigo`=%1 AND `Usuario_Activo`=1 AND %2"_s.arg(agency).arg(
                     kExistingUser) +
                 SearchCondition(searchColumn, typed) + sort.Clause() + u";"_s);
        for (r->First(); !r->Eof(); r->Next()) {
            TUserData u;
            ReadUserRow(*r, u);
            rows.push_back(u);
        }
        return true;
    });
}

// Starts true so a failed read counts the login as taken. Logins compare in lower case; only
// active, existing users of the agency count, and ValidateUser passes 0 as exceptCode.
bool LoginUsed(int agency, const QString& login, int exceptCode)
{
    bool used = true;
    Logged(u"$2040"_s, [&] {
        const auto r =
            Read(u"SELECT `Usuario_Codigo` FROM `W_Usuarios` WHERE `Inmo_Codigo`=%1 AND "
                 u"`Usuario_Activo`=1 AND %2 AND `Usuario_Codigo` <> %3 AND LOWER(`Usuario_Login`)="_s.arg(agency)
                     .arg(kExistingUser)
                     .arg(exceptCode) +
                 Quoted(login.trimmed().toLower()) + u" LIMIT 1;"_s);
        used = r->RecordCount() > 0;
        return true;
    });
    return used;
}

// Trims the record in place and lowercases the login and the typed password. Limits: name longer
// than 4 ("Juan" fails, "Juana" passes), phone longer than 6, login longer than 3, password longer
// than 3 and alphanumeric. For an existing user the checks stop after the e-mail, so login and
// password are not checked again; field receives the first failing control.
QString ValidateUser(TUserData& u, bool isNew, const QString& password, int agency, QString* field)
{
    for (QString* text : {&u.Name, &u.Address, &u.PostalCode, &u.Locality, &u.Phone, &u.Email})
        *text = text->trimmed();
    u.Login = u.Login.trimmed().toLower();
    const QString typedPassword = password.trimmed().toLower();
    const auto broken = [field](const char* control, const QString& message) {
        if (field)
            *field = QString::fromLatin1(control);
        return message;
    };
    if (u.Name.isEmpty())
        return broken("edtUserName", DirectoryText::MissingUserData);
    if (u.Name.size() <= 4)
        return broken("edtUserName", DirectoryText::NameTooShortUser);
    if (!IsGeneralText(u.Name))
        return broken("edtUserName", DirectoryText::InvalidField(u"Nombre y apellido"_s));
    if (!u.Address.isEmpty() && !IsGeneralText(u.Address))
        return broken("edtUserAddress", DirectoryText::InvalidField(u"Domicilio"_s));
    if (!u.PostalCode.isEmpty() && !IsAlphanumeric(u.PostalCode))
        return broken("edtUserPostalCode", DirectoryText::InvalidField(u"Código postal"_s));
    if (!u.Locality.isEmpty() && !IsGeneralText(u.Locality))
        return broken("edtUserLocality", DirectoryText::InvalidField(u"Localidad"_s));
    if (u.Phone.isEmpty())
        return broken("edtUserPhone", DirectoryText::MissingUserData);
    if (u.Phone.size() <= 6)
        return broken("edtUserPhone", DirectoryText::PhoneTooShort);
    if (!IsNameText(u.Phone))
        return broken("edtUserPhone", DirectoryText::InvalidField(u"Teléfono"_s));
    if (u.Email.isEmpty())
        return broken("edtUserEmail", DirectoryText::MissingUserData);
    if (!IsEmail(u.Email))
        return broken("edtUserEmail", DirectoryText::InvalidEmail);
    if (!isNew)
        return {};
    if (u.Login.isEmpty())
        return broken("edtUserLogin", DirectoryText::MissingUserData);
    if (u.Login.size() <= 3)
        return broken("edtUserLogin", DirectoryText::LoginTooShort);
    if (!IsAlphanumeric(u.Login))
        return broken("edtUserLogin", DirectoryText::InvalidField(u"Usuario"_s));
    if (LoginUsed(agency, u.Login, 0))
        return broken("edtUserLogin", DirectoryText::DuplicateLogin.arg(u.Login));
    if (typedPassword.isEmpty())
        return broken("edtUserPassword", DirectoryText::MissingPassword);
    if (typedPassword.size() <= 3 || !IsAlphanumeric(typedPassword))
        return broken("edtUserPassword", DirectoryText::PasswordTooShort);
    return {};
}

// Any role other than 2 becomes 1, so role 3 is never created here. The password is stored as the
// lower-case MD5 hex of its trimmed, lower-cased text, the same form ValidateUser checked, and the
// record keeps that digest once exactly one row went in.
bool InsertUser(int agency, TUserData& u, const QString& password)
{
    return Logged(u"$2037"_s, [&] {
        int code = 0;
        QString generation;
        if (!NextLocalCode(u"W_Usuarios"_s, u"Usuario_Codigo"_s, code) ||
            !NewGenerationCode(u"W_Usuarios"_s, u"Usuario_CodigoGeneracion"_s, generation))
            throw std::runtime_error("no local code for a new user");
        const int role = u.Role == 2 ? 2 : 1;
        const QString digest = Md5Hex(password.trimmed().toLower()).toLower();
        const int rows =
            Changed(u"INSERT INTO `W_Usuarios` (`Usuario_Codigo`, `Inmo_Codigo`, `Usuario_Login`, `Usuario_Password`, "
                    u"`Usuario_Perfil`, `Usuario_Nombre`, `Usuario_Domicilio`, `Usuario_CP`, `Usuario_Localidad`, "
                    u"`Usuario_Te`, `Usuario_email`, `Usuario_Activo`, `Usuario_Estado`, `Usuario_CodigoGeneracion`, "
                    u"`Usuario_LoginLocal`) VALUES ("_s +
                    QStringList{QString::number(code), QString::number(agency), Quoted(u.Login.trimmed().toLower()),
                                Quoted(digest), QString::number(role), Quoted(u.Name), Quoted(u.Address),
                                Quoted(u.PostalCode), Quoted(u.Locality), Quoted(u.Phone), Quoted(u.Email), u"1"_s,
                                u"\"AM\""_s, Quoted(generation), u"0"_s}
                        .join(u", "_s) +
                    u");"_s);
        if (rows != 1)
            return false;
        u.Code = code;
        u.Password = digest;
        u.Role = role;
        u.AgencyCode = agency;
        u.State = u"AM"_s;
        return true;
    });
}

// Login and password are not changed here, and only roles 1 and 2 can be given.
bool UpdateUser(int agency, const TUserData& u)
{
    return Logged(u"$2038"_s, [&] {
        // The administrator's role is kept, and no one else is made one.
        const QString role = u"CASE WHEN `Usuario_Perfil`=3 THEN 3 ELSE %1 END"_s.arg(u.Role == 2 ? 2 : 1);
        return Changed(
                   u"UPDATE `W_Usuarios` SET `Usuario_Perfil`="_s + role + u", `Usuario_Nombre`="_s + Quoted(u.Name) +
                   u", `Usuario_Domicilio`="_s + Quoted(u.Address) + u", `Usuario_CP`="_s + Quoted(u.PostalCode) +
                   u", `Usuario_Localidad`="_s + Quoted(u.Locality) + u", `Usuario_Te`="_s + Quoted(u.Phone) +
                   u", `Usuario_email`="_s + Quoted(u.Email) +
                   u", `Usuario_Estado`=\"AM\" WHERE `Usuario_Codigo`=%1 AND `Inmo_Codigo`=%2 AND "_s.arg(u.Code).arg(
                       agency) +
                   kExistingUser + u";"_s) == 1;
    });
}

// A user that cannot be loaded fails and role 3 is Protected before any write; the statement
// itself also excludes role 3, so a row that became administrator after the load is not touched.
TDeleteResult DeleteUser(int agency, int code)
{
    TUserData user;
    if (!LoadUser(agency, code, user))
        return TDeleteResult::Failed;
    if (user.Role == 3)
        return TDeleteResult::Protected;
    const bool ok = Logged(u"$2039"_s, [&] {
        return Changed(DeleteStatement(u"W_Usuarios"_s, u"Usuario_Codigo"_s, u"Usuario_Estado"_s, code).chopped(1) +
                       u" AND `Inmo_Codigo`=%1 AND `Usuario_Perfil`<>3 AND %2;"_s.arg(agency).arg(kExistingUser)) == 1;
    });
    return ok ? TDeleteResult::Deleted : TDeleteResult::Failed;
}

// MAX yields one row even when the agency has no properties; empty text both then and when the
// read fails. MAX compares the stored values, so the order is that of the stored texts.
QString LastPropertyChange(int agency)
{
    QString last;
    Logged(u"$2099"_s, [&] {
        const auto r =
            Read(u"SELECT MAX(`Prop_FechaMod`) AS m FROM `W_Propiedades` WHERE `Inmo_Codigo`=%1;"_s.arg(agency));
        last = r->AsString(u"m"_s);
        return true;
    });
    return last;
}

} // namespace Directory
