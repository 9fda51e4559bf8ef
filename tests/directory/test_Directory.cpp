/*
 * Tests the Directory and Options logic for users, clients and connection timeouts against an
 * empty installation database seeded in SetUp. Users are checked for validation rules, fields the
 * form may not change, and protected deletion. Clients are checked for validation, literal storage
 * of typed text, and deletion blocked by ownership or selections. Rows with local codes are
 * removed outright, while rows the service already knows are marked "B". Edits mark rows "AM". The
 * tests also cover accent- and case-insensitive client search with two-way sorting, and timeout
 * parsing, storing and range messages.
 */
#include "directory/Directory.h"
#include "directory/DirectoryOptions.h"

#include "core/MiscFunc.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "support/SchemaDatabase.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Lies inside the local code band that starts at 2147473647.
constexpr int kLocal = 2147473700; // a row the service has not seen yet

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenEmptyInstallationDatabase());
        // Seeds agency 7 with admin 70 (profile 3) and data-entry user 71 (profile 1). Client 500
        // owns property 700001, client 502 has selection 9, client 503 belongs to agency 8, and
        // kLocal is a new local client.
        ASSERT_TRUE(DB()->ExecNoCount(
            u"INSERT INTO `W_Usuarios` (`Usuario_Codigo`, `Inmo_Codigo`, `Usuario_Login`, `Usuario_Password`, "
            u"`Usuario_Perfil`, `Usuario_Nombre`, `Usuario_Te`, `Usuario_email`, `Usuario_Activo`, `Usuario_Estado`) "
            u"VALUES (70, 7, 'admin', 'D1', 3, 'Zoe Admin', '221 555-0000', 'zoe@inmo.com', 1, 'OK'), "
            u"(71, 7, 'carga1', 'D2', 1, 'Ana Carga', '221 555-0001', 'ana@inmo.com', 1, 'OK');"
            u"INSERT INTO `W_Clientes` (`Cli_Codigo`, `Inmo_Codigo`, `Cli_Tipo`, `Cli_Nombre`, `Cli_CP`, "
            u"`Cli_Estado`) VALUES (500, 7, 1, 'Pérez, Ana', '1900.0', 'OK'), (501, 7, 0, 'Comprador', '0.0', 'OK'), "
            u"(502, 7, 0, 'Con selección', '', 'OK'), (503, 8, 0, 'Ajeno', '', 'OK'), (%1, 7, 0, 'Nuevo local', '', "
            u"'AM');"
            u"INSERT INTO `W_Propiedades` (`Prop_Codigo`, `Inmo_Codigo`, `Sync_Tipo`) VALUES (700001, 7, NULL);"
            u"INSERT INTO `W_Propietarios` (`Prot_Codigo`, `Prop_Codigo`, `Sync_Tipo`) VALUES (500, 700001, NULL);"
            u"INSERT INTO `W_Selecciones` (`Selec_Codigo`, `Inmo_Codigo`, `Usuario_Codigo`, `Selec_Nombre`, "
            u"`Cli_Codigo`, `Selec_Estado`) VALUES (9, 7, 71, 'Para ella', 502, 'OK');"
            u"INSERT INTO `W_System` (`Inmo_Codigo`) VALUES (7);"_s.arg(kLocal)));
    }

    static QString Value(const QString& sql)
    {
        std::unique_ptr<TResultSet> rows;
        if (!DB()->QueryNoCount(sql, rows) || !rows || rows->RecordCount() == 0)
            return u"<none>"_s;
        return rows->IsNullAt(0) ? u"NULL"_s : rows->AsStringAt(0);
    }

    TestRoot root;
};

} // namespace

// An existing user's login and password belong to the credentials dialog: the service ignores
// them in an upload, so a form that wrote them would look saved and never apply, and would
// let a data-entry user reset the administrator's local password.
TEST_F(DirectoryTest, UserChangesLeaveLoginAndPasswordAndMarkTheRow)
{
    TUserData admin;
    ASSERT_TRUE(LoadUser(7, 70, admin));
    admin.Login = u"otro"_s;
    admin.Password = Md5Hex(u"nueva"_s);
    admin.Phone = u"221 555-9999"_s;
    // The role change is requested but must not apply to the administrator.
    admin.Role = 1;
    ASSERT_TRUE(Directory::UpdateUser(7, admin));
    EXPECT_EQ(Value(u"SELECT `Usuario_Login` FROM `W_Usuarios` WHERE `Usuario_Codigo`=70;"_s), u"admin"_s);
    EXPECT_EQ(Value(u"SELECT `Usuario_Password` FROM `W_Usuarios` WHERE `Usuario_Codigo`=70;"_s), u"D1"_s);
    EXPECT_EQ(Value(u"SELECT `Usuario_Te` FROM `W_Usuarios` WHERE `Usuario_Codigo`=70;"_s), u"221 555-9999"_s);
    // The administrator stays one.
    EXPECT_EQ(Value(u"SELECT `Usuario_Perfil` FROM `W_Usuarios` WHERE `Usuario_Codigo`=70;"_s), u"3"_s);
    // The edit marks the row "AM" even though the login and password were not written.
    EXPECT_EQ(Value(u"SELECT `Usuario_Estado` FROM `W_Usuarios` WHERE `Usuario_Codigo`=70;"_s), u"AM"_s);

    // A new user: local code, password as its digest, marked.
    TUserData julia;
    julia.Name = u"Julia Gómez"_s;
    julia.Phone = u"221 333-2222"_s;
    julia.Email = u"julia@inmo.com"_s;
    julia.Login = u" Julia "_s;
    julia.Role = 3;
    // Three characters are too short while the seven of "clave12" pass, and the password is
    // checked before the login.
    EXPECT_EQ(Directory::ValidateUser(julia, true, u"abc"_s, 7), DirectoryText::PasswordTooShort);
    julia.Login = u"carga1"_s;
    // "carga1" already belongs to user 71 in this agency.
    EXPECT_EQ(Directory::ValidateUser(julia, true, u"clave12"_s, 7), DirectoryText::DuplicateLogin.arg(u"carga1"_s));
    julia.Login = u"julia"_s;
    EXPECT_EQ(Directory::ValidateUser(julia, true, u"clave12"_s, 7), QString());
    ASSERT_TRUE(Directory::InsertUser(7, julia, u"clave12"_s));
    EXPECT_TRUE(IsLocalCode(julia.Code));
    const QString where = u" FROM `W_Usuarios` WHERE `Usuario_Codigo`=%1;"_s.arg(julia.Code);
    // The stored password is the lowercase form of the MD5 digest.
    EXPECT_EQ(Value(u"SELECT `Usuario_Password`"_s + where), Md5Hex(u"clave12"_s).toLower());
    // Profile 3 was requested, yet the new user is stored with profile 1.
    EXPECT_EQ(Value(u"SELECT `Usuario_Perfil`"_s + where), u"1"_s) << "nobody becomes administrator";
    EXPECT_EQ(Value(u"SELECT `Usuario_Estado`"_s + where), u"AM"_s);
    // An existing user's form is valid without a password.
    EXPECT_EQ(Directory::ValidateUser(admin, false, QString(), 7), QString());

    // The administrator cannot be deleted; a local user goes, a known one is marked "B".
    EXPECT_EQ(Directory::DeleteUser(7, 70), Directory::TDeleteResult::Protected);
    EXPECT_EQ(Directory::DeleteUser(7, julia.Code), Directory::TDeleteResult::Deleted);
    EXPECT_EQ(Value(u"SELECT COUNT(*)"_s + where), u"0"_s);
    EXPECT_EQ(Directory::DeleteUser(7, 71), Directory::TDeleteResult::Deleted);
    EXPECT_EQ(Value(u"SELECT `Usuario_Estado` FROM `W_Usuarios` WHERE `Usuario_Codigo`=71;"_s), u"B"_s);
}

TEST_F(DirectoryTest, ClientRulesWritesAndDeletionChecks)
{
    TCliData c;
    c.Name = u"  Al "_s;
    // The name is trimmed before its length is checked, so "  Al " counts as two characters.
    EXPECT_EQ(Directory::ValidateClient(c, true, {}, 7), DirectoryText::NameTooShort);
    c.Name = u"Ana"_s;
    // A postal code must be all digits, and "12a" is named as the invalid field.
    c.PostalCode = u"12a"_s;
    EXPECT_EQ(Directory::ValidateClient(c, true, {}, 7), DirectoryText::InvalidField(u"Código postal"_s));
    c.PostalCode.clear();
    c.Email = u"ana@"_s;
    EXPECT_EQ(Directory::ValidateClient(c, true, {}, 7), DirectoryText::InvalidField(u"E-mail"_s));
    c.Email.clear();
    c.Name = u"comprador"_s;
    // The comparison ignores case, so "comprador" clashes with the stored "Comprador".
    EXPECT_EQ(Directory::ValidateClient(c, true, {}, 7), DirectoryText::DuplicateName);
    // Renaming a client to its own name is no duplicate; another agency's client neither.
    c.Code = 501;
    c.Name = u"Comprador"_s;
    // Passing the old name as the current one lets a client keep its own name.
    EXPECT_EQ(Directory::ValidateClient(c, false, u"Comprador"_s, 7), QString());
    c = {};
    c.Name = u"Ajeno"_s;
    // Client 503's name belongs to agency 8, so it does not clash in agency 7.
    EXPECT_EQ(Directory::ValidateClient(c, true, {}, 7), QString());

    // A typed "%5" or quote stays text.
    c.Name = u"Ana \"100%5\" Pérez"_s;
    ASSERT_TRUE(Directory::InsertClient(7, c));
    EXPECT_TRUE(IsLocalCode(c.Code));
    const QString where = u" FROM `W_Clientes` WHERE `Cli_Codigo`=%1;"_s.arg(c.Code);
    EXPECT_EQ(Value(u"SELECT `Cli_Nombre`"_s + where), u"Ana \"100%5\" Pérez"_s);
    EXPECT_EQ(Value(u"SELECT `Cli_Estado`"_s + where), u"AM"_s);
    // A new client also receives a generation code.
    EXPECT_FALSE(Value(u"SELECT `Cli_CodigoGeneracion`"_s + where).isEmpty());
    c.Code = 501;
    c.Phone = u"221 1234"_s;
    ASSERT_TRUE(Directory::UpdateClient(7, c));
    EXPECT_EQ(Value(u"SELECT `Cli_Estado` FROM `W_Clientes` WHERE `Cli_Codigo`=501;"_s), u"AM"_s);

    // A trailing ".0" is removed, and a zero value becomes no postal code.
    EXPECT_EQ(Directory::CleanPostalCode(u"1900.0"_s), u"1900"_s);
    EXPECT_EQ(Directory::CleanPostalCode(u"0.0"_s), QString());

    // Client 500 owns property 700001, whose owner row has no Sync_Tipo yet, so deletion is
    // blocked.
    EXPECT_EQ(Directory::DeleteClient(7, 500), Directory::TDeleteResult::IsOwner);
    EXPECT_EQ(Directory::DeleteClient(7, 502), Directory::TDeleteResult::HasSelections);
    // Client 501 is known to the service, so it is marked "B" rather than removed.
    EXPECT_EQ(Directory::DeleteClient(7, 501), Directory::TDeleteResult::Deleted);
    EXPECT_EQ(Value(u"SELECT `Cli_Estado` FROM `W_Clientes` WHERE `Cli_Codigo`=501;"_s), u"B"_s);
    // A local client is removed from the table.
    EXPECT_EQ(Directory::DeleteClient(7, kLocal), Directory::TDeleteResult::Deleted);
    EXPECT_EQ(Value(u"SELECT COUNT(*) FROM `W_Clientes` WHERE `Cli_Codigo`=%1;"_s.arg(kLocal)), u"0"_s);
    // Once the property is withdrawn the owner can go.
    ASSERT_TRUE(DB()->ExecNoCount(u"UPDATE `W_Propietarios` SET `Sync_Tipo`='B';"_s));
    EXPECT_EQ(Directory::DeleteClient(7, 500), Directory::TDeleteResult::Deleted);
}

TEST_F(DirectoryTest, SearchIgnoresAccentsAndCaseAndSortsBothWays)
{
    Directory::TSort sort{u"Cli_Nombre"_s, false};
    QList<TCliData> rows;
    // "PEREZ" finds "Pérez", so the search ignores both accents and case. The postal code comes
    // back cleaned.
    ASSERT_TRUE(Directory::QueryClients(7, u"PEREZ"_s, u"Cli_Nombre"_s, sort, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Name, u"Pérez, Ana"_s);
    EXPECT_EQ(rows[0].PostalCode, u"1900"_s);
    // LIKE's own characters are searched as typed.
    ASSERT_TRUE(Directory::QueryClients(7, u"%"_s, u"Cli_Nombre"_s, sort, rows));
    EXPECT_TRUE(rows.isEmpty());
    ASSERT_TRUE(Directory::QueryClients(7, QString(), u"Cli_Nombre"_s, sort, rows));
    // An empty search returns the four agency 7 clients and leaves out 503 from agency 8.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.first().Name, u"Comprador"_s);
    // Clicking the sorted column again reverses the order.
    sort.Click(u"Cli_Nombre"_s);
    EXPECT_TRUE(sort.Descending);
    ASSERT_TRUE(Directory::QueryClients(7, QString(), u"Cli_Nombre"_s, sort, rows));
    EXPECT_EQ(rows.first().Name, u"Pérez, Ana"_s);
    // Clicking a different column sorts it ascending again.
    sort.Click(u"Cli_Te"_s);
    EXPECT_FALSE(sort.Descending);
    // A column name from anywhere but the window's lists is refused, not run.
    EXPECT_FALSE(Directory::QueryClients(7, u"x"_s, u"Cli_Nombre`) OR 1=1 --"_s, sort, rows));
}

TEST_F(DirectoryTest, TimeoutsKeepTheirRange)
{
    const struct {
        const char* typed;
        int value; // 0 refused
    } cases[] = {{"1999", 0}, {"2000", 2000}, {"2.000", 2000}, {"120.000", 120000}, {"120001", 0},
                 {"", 0},     {"abc", 0},     {"-3000", 0},    {" 60000 ", 60000}};
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(Options::ParseTimeout(QString::fromLatin1(c.typed), value), c.value != 0) << c.typed;
        if (c.value) {
            EXPECT_EQ(value, c.value) << c.typed;
        }
    }
    // Before anything is stored, the default is returned.
    EXPECT_EQ(Options::ConnectTimeout(), Options::kDefaultConnectTimeout);
    // A value outside the range refuses the whole pair.
    EXPECT_FALSE(Options::StoreTimeouts(1999, 60000));
    ASSERT_TRUE(Options::StoreTimeouts(2000, 120000));
    EXPECT_EQ(ReadSetting(Setting::ConnectTimeout), u"2000"_s);
    EXPECT_EQ(Options::ReadTimeout(), 120000);
    // The message states the same bounds with dot thousands separators.
    EXPECT_EQ(Options::TimeoutRangeMessage(), u"El tiempo de espera debe estar entre 2.000 y 120.000 milisegundos."_s);
}
