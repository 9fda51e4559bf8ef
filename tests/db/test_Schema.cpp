/*
 * Tests the database schema helpers against the demo database supplied by DemoDatabaseTest: the
 * settings row, local record codes, generation codes, EnsureSchema's column and index upgrades,
 * and the shared property query. The fixture provides the open database, the scratch root with its
 * log, and the recorded fatal handler. These let each test check both the data and whether a
 * failure was logged or went to the fatal routine. Several tests first damage or rebuild tables
 * with raw SQL and then check how the helpers respond.
 */
#include "db/DBSchema.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "search/PropertyQuery.h"
#include "support/DemoFixture.h"

#include <QRegularExpression>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

using SchemaTest = DemoDatabaseTest;

TEST_F(SchemaTest, EverySettingTheProgramUsesIsAColumnOfTheSettingsRow)
{
    // Each name is checked as a column of W_System, so adding a setting without its column fails
    // here.
    const QString names[] = {Setting::AgencyNumber,     Setting::InstallKey,           Setting::DataVersion,
                             Setting::LastSyncTime,     Setting::PhotoDownloadMode,    Setting::ConnectTimeout,
                             Setting::ReadTimeout,      Setting::AcceptedTermsVersion, Setting::TermsUserName,
                             Setting::TermsAcceptedAt,  Setting::MaintenanceInterval,  Setting::LastMaintenance,
                             Setting::ChangeLog,        Setting::ShowChangeLog,        Setting::ListExpanded,
                             Setting::DefaultOwnFilter, Setting::LabelTrimming,        Setting::UseHardwareRendering,
                             Setting::MarkVisitedProps, Setting::HelpVersion};
    for (const QString& name : names) {
        bool found = false;
        ASSERT_TRUE(DB()->ColumnExists(u"W_System"_s, name, found));
        EXPECT_TRUE(found) << name.toStdString();
    }
    // Settings live in a single row, and it must be the only one.
    EXPECT_EQ(Scalar(u"SELECT COUNT(*) FROM `W_System`;"_s), 1);
    EXPECT_EQ(ReadSetting(Setting::ShowChangeLog), u"False"_s);
    EXPECT_EQ(ReadSetting(Setting::AgencyNumber), u"7"_s);
}

TEST_F(SchemaTest, LocalCodesRiseThroughTheBandAndStopWhenItIsFull)
{
    int code = 0;
    ASSERT_TRUE(NextLocalCode(u"W_Clientes"_s, u"Cli_Codigo"_s, code));
    // Local codes start at 2147473647, the bottom of a band 10,000 wide that ends at 2147483647,
    // the largest 32-bit signed value.
    EXPECT_EQ(code, 2147473647);
    ASSERT_TRUE(DB()->ExecNoCount(u"INSERT INTO `W_Clientes` (`Cli_Codigo`) VALUES (%1);"_s.arg(code)));
    ASSERT_TRUE(NextLocalCode(u"W_Clientes"_s, u"Cli_Codigo"_s, code));
    // The next code is one above the highest one already in the table.
    EXPECT_EQ(code, 2147473648);

    ASSERT_TRUE(DB()->ExecNoCount(u"INSERT INTO `W_Clientes` (`Cli_Codigo`) VALUES (2147483647);"_s));
    // Once a row holds the top of the band there is no next code, so the call fails, sets -1 and
    // logs $3053.
    EXPECT_FALSE(NextLocalCode(u"W_Clientes"_s, u"Cli_Codigo"_s, code));
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(root.LogLines().last().contains(u"$3053: "_s));

    // An unknown table also gives -1, and it does not go through the fatal routine.
    EXPECT_FALSE(NextLocalCode(u"W_NoTable"_s, u"x"_s, code));
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(fatal.calls.empty());
}

TEST_F(SchemaTest, GenerationCodeHasItsFormAndFailsOnACollisionWithoutRetrying)
{
    SetCurrentAgencyCode(7);
    QString text;
    ASSERT_TRUE(NewGenerationCode(u"W_Clientes"_s, u"Cli_CodigoGeneracion"_s, text));
    EXPECT_EQ(text.size(), 24);
    // Agency 7 is padded to 4 digits, and 20 digits follow, for 24 characters in total.
    EXPECT_TRUE(QRegularExpression(u"^0007\\d{20}$"_s).match(text).hasMatch()) << text.toStdString();

    const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9, 12));
    ASSERT_TRUE(NewGenerationCodeFrom(u"W_Clientes"_s, u"Cli_CodigoGeneracion"_s, 12345, when, 42, text));
    // Traced: 12345 unpadded, then 260305 for yyMMdd, 070809 for hhmmss, 012 for the milliseconds,
    // and 42 padded to 00042.
    EXPECT_EQ(text, u"12345260305070809012"_s + u"00042"_s);
    ASSERT_TRUE(DB()->ExecNoCount(
        u"INSERT INTO `W_Clientes` (`Cli_Codigo`, `Cli_CodigoGeneracion`) VALUES (2147473700, \"%1\");"_s.arg(text)));
    const qsizetype logged = root.LogLines().size();
    QString again = u"x"_s;
    // Equal inputs give the stored code again. The call fails and clears the output, but does not
    // retry with other values.
    EXPECT_FALSE(NewGenerationCodeFrom(u"W_Clientes"_s, u"Cli_CodigoGeneracion"_s, 12345, when, 42, again));
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(root.LogLines().size(), logged); // a collision is not an error worth logging

    EXPECT_FALSE(NewGenerationCodeFrom(u"W_NoTable"_s, u"x"_s, 7, when, 1, again));
    // An unknown table fails with a $3054 log line, unlike a collision.
    EXPECT_TRUE(root.LogLines().last().contains(u"$3054: "_s));
    // The agency code was changed through SetCurrentAgencyCode above, so it is reset before the
    // next test.
    ResetInstallContext();
}

TEST_F(SchemaTest, EnsureSchemaAddsTheMissingColumnOnce)
{
    // W_System is rebuilt with only its agency column, leaving every other setting column missing.
    ASSERT_TRUE(DB()->ExecNoCount(u"DROP TABLE `W_System`; CREATE TABLE `W_System` (`Inmo_Codigo` INTEGER);"
                                  u"INSERT INTO `W_System` VALUES (7);"_s));
    ASSERT_TRUE(EnsureSchema());
    bool found = false;
    ASSERT_TRUE(DB()->ColumnExists(u"W_System"_s, u"sys_markvisitedprops"_s, found));
    EXPECT_TRUE(found);
    // The added column is filled with "False" for the existing row.
    EXPECT_EQ(ReadSetting(Setting::MarkVisitedProps), u"False"_s);

    std::unique_ptr<TResultSet> before;
    ASSERT_TRUE(DB()->QueryNoCount(u"SELECT sql FROM sqlite_master WHERE name='W_System';"_s, before));
    ASSERT_TRUE(EnsureSchema());
    std::unique_ptr<TResultSet> after;
    ASSERT_TRUE(DB()->QueryNoCount(u"SELECT sql FROM sqlite_master WHERE name='W_System';"_s, after));
    // The second run must leave the table definition text unchanged, so nothing is added twice.
    EXPECT_EQ(before->AsStringAt(0), after->AsStringAt(0));
}

// When the added column cannot be written the statement path ends in the fatal routine;
// the schema step then fails quietly instead of logging an empty error of its own.
TEST_F(SchemaTest, AFailedColumnAdditionEndsInTheFatalRoutineAlone)
{
    ASSERT_TRUE(DB()->ExecNoCount(u"DROP TABLE `W_System`; CREATE TABLE `W_System` (`Inmo_Codigo` INTEGER);"
                                  u"INSERT INTO `W_System` VALUES (7);"_s));
    ASSERT_EQ(sqlite3_exec(DB()->Handle(), "PRAGMA query_only = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
    const qsizetype before = root.LogLines().size();
    EXPECT_FALSE(EnsureSchema());
    ASSERT_EQ(fatal.calls.size(), 1u);
    EXPECT_EQ(DB(), nullptr);
    const QStringList after = root.LogLines().mid(before);
    EXPECT_FALSE(after.filter(u"Global Exception Handler - Error"_s).isEmpty());
    // No $2097 line may appear, because the statement path has already gone to the fatal routine.
    EXPECT_TRUE(after.filter(u"$2097"_s).isEmpty()) << after.join(u'\n').toStdString();
}

TEST_F(SchemaTest, RepeatedMembersAndSharesAreSkippedSilently)
{
    const QString batch =
        u"INSERT OR IGNORE INTO `W_SeleccionesProps` (`Selec_Codigo`, `Prop_Codigo`) VALUES (5, 700001);"
        u"INSERT OR IGNORE INTO `W_SeleccionesCompartidas` (`Selec_Codigo`, `Usuario_Codigo`) VALUES (5, 2);"_s;
    int rows = 0;
    ASSERT_TRUE(DB()->Exec(batch, rows));
    // Both inserts are new, so two rows change.
    EXPECT_EQ(rows, 2);
    ASSERT_TRUE(DB()->Exec(batch, rows));
    // The repeated pairs are ignored, so zero rows change and no error is raised.
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(Scalar(u"SELECT COUNT(*) FROM `W_SeleccionesProps`;"_s), 1);
    EXPECT_EQ(Scalar(u"SELECT COUNT(*) FROM `W_SeleccionesCompartidas`;"_s), 1);
    EXPECT_TRUE(fatal.calls.empty());
}

TEST_F(SchemaTest, PropertyQueryResolvesEveryPropertyAndDropsOnlyBrokenReferences)
{
    const qint64 all = Scalar(u"SELECT COUNT(*) FROM `W_Propiedades`;"_s);
    ASSERT_GT(all, 0);
    std::unique_ptr<TResultSet> rows;
    int count = 0;
    // PropertyQuerySql ends before any WHERE, and callers append their own filter and order.
    ASSERT_TRUE(DB()->Query(PropertyQuerySql() + u"WHERE 1 ORDER BY `W_Propiedades`.`Prop_Codigo`"_s, rows, count));
    // The joins must keep every property, so the row count equals the table count.
    EXPECT_EQ(count, all);
    EXPECT_FALSE(rows->AsString(u"Edif_Nombre"_s).isEmpty());
    EXPECT_FALSE(rows->AsString(u"Loc_Nombre"_s).isEmpty());
    EXPECT_FALSE(rows->AsString(u"Inmo_Nombre"_s).isEmpty());

    // Both spellings reach one column.
    EXPECT_EQ(Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `StandBy_Codigo` = `Standby_Codigo`;"_s), all);

    // A current property whose withdrawal reason row is gone drops out of every list.
    const qint64 victim = Scalar(u"SELECT `Prop_Codigo` FROM `W_Propiedades` WHERE `Prop_Estado` = 2 LIMIT 1;"_s);
    // Points a current property at a withdrawal reason and then deletes that reason, leaving
    // exactly one broken reference.
    ASSERT_TRUE(DB()->ExecNoCount(u"INSERT INTO `W_MotivosBaja` VALUES (99, \"Temporal\", \"TMP\");"
                                  u"UPDATE `W_Propiedades` SET `Baja_Codigo` = 99 WHERE `Prop_Codigo` = %1;"
                                  u"DELETE FROM `W_MotivosBaja` WHERE `Baja_Codigo` = 99;"_s.arg(victim)));
    ASSERT_TRUE(DB()->Query(PropertyQuerySql() + u"WHERE `W_Propiedades`.`Prop_Estado` = 2"_s, rows, count));
    // Exactly one current property, the one with the broken reference, must be missing from the
    // result.
    EXPECT_EQ(count, Scalar(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Estado` = 2;"_s) - 1);
    for (rows->First(); !rows->Eof(); rows->Next())
        ASSERT_NE(rows->AsInt64(u"Prop_Codigo"_s), victim);
}

// The client's list index replaces the earlier forms it finds (the price index, the
// narrower list index) once, and is left alone afterwards.
TEST_F(SchemaTest, TheListIndexReplacesItsEarlierFormsOnce)
{
    // Lists each LX index as its name followed by its SQL. It returns an empty list if the query
    // gives no result set.
    const auto indexes = [] {
        std::unique_ptr<TResultSet> rows;
        EXPECT_TRUE(DB()->QueryNoCount(u"SELECT `name`, `sql` FROM `sqlite_master` WHERE `type` = 'index' AND `name` "
                                       u"LIKE 'LX%' ORDER BY `name`;"_s,
                                       rows));
        QStringList found;
        if (!rows)
            return found;
        for (rows->First(); !rows->Eof(); rows->Next())
            found << rows->AsStringAt(0) + u' ' + rows->AsStringAt(1);
        return found;
    };
    // Sets up the earlier forms: a separate price index and a narrower list index under the
    // current name.
    ASSERT_TRUE(DB()->ExecNoCount(
        u"DROP INDEX IF EXISTS `LX_Propiedades_Lista`; CREATE INDEX `LX_Propiedades_Precio` ON `W_Propiedades` "
        u"(`Moneda_Codigo`, `Prop_Precio`); CREATE INDEX `LX_Propiedades_Lista` ON `W_Propiedades` (`Moneda_Codigo`, "
        u"`Prop_Precio`, `Prop_Estado`);"_s));
    ASSERT_TRUE(EnsureSchema());
    const QStringList once = indexes();
    // The price index must be gone, and the list index must be rebuilt with the wider column set
    // below.
    ASSERT_EQ(once.size(), 1) << once.join(u'\n').toStdString();
    EXPECT_TRUE(once.first().startsWith(u"LX_Propiedades_Lista "_s));
    for (const QString& column : {u"`Prop_Estado`"_s, u"`Loc_Codigo`"_s, u"`Prop_SupTno`"_s, u"`Prop_Numero`"_s})
        EXPECT_TRUE(once.first().contains(column)) << column.toStdString();
    ASSERT_TRUE(EnsureSchema());
    // A second run must leave the indexes exactly as they were.
    EXPECT_EQ(indexes(), once);
}
