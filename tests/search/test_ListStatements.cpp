#include "db/DBSchema.h"
#include "search/ListStatements.h"
#include "search/PropertyQuery.h"
#include "support/DemoFixture.h"

using namespace Qt::StringLiterals;

namespace {

class ListStatementsTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        ASSERT_TRUE(EnsureSchema());
        // Rows the joins decide on: a zone, street and seller that do not exist (the left
        // joins keep the listing) and a building type that does not exist (the inner join
        // drops it), and prices that tie.
        ASSERT_TRUE(DB()->ExecNoCount(
            u"UPDATE `W_Propiedades` SET `Zon_Codigo` = 999999, `Calle_Codigo` = 999999, `Prop_Vendedor` = 999999 "
            u"WHERE `Prop_Codigo` IN (SELECT `Prop_Codigo` FROM `W_Propiedades` ORDER BY `Prop_Codigo` LIMIT 5);"
            u"UPDATE `W_Propiedades` SET `Edif_Codigo` = 999999 WHERE `Prop_Codigo` IN (SELECT `Prop_Codigo` FROM "
            u"`W_Propiedades` ORDER BY `Prop_Codigo` DESC LIMIT 3);"
            u"UPDATE `W_Propiedades` SET `Prop_Precio` = 100000, `Moneda_Codigo` = (SELECT MIN(`Moneda_Codigo`) FROM "
            u"`W_Monedas`) WHERE `Prop_Codigo` % 7 = 0;"_s));
    }
};

} // namespace

// The codes statement a long list counts and pages with gives the rows of the whole
// property statement in its order, whatever joins the conditions and the order name; its
// first rows (the price walk included) are the first rows of that order.
TEST_F(ListStatementsTest, KeysGiveTheRowsOfTheWholeStatementInItsOrder)
{
    const QStringList conditions{
        u""_s,
        u"WHERE `W_Propiedades`.`StandBy_Codigo` IN (1,3) AND `W_Propiedades`.`Prop_Estado` = 2 "_s,
        u"WHERE `W_Zonas`.`Zon_Nombre` LIKE '%a%' "_s,
        u"WHERE `J_Vendedores`.`Usuario_Nombre` IS NULL OR `W_Propiedades`.`Prop_Codigo` % 2 = 0 "_s,
    };
    const QStringList orders{
        u"ORDER BY `Prop_PrecioPesos` ASC"_s,
        u"ORDER BY `Prop_PrecioPesos` DESC"_s,
        u"ORDER BY `W_Localidades`.`Loc_Nombre` ASC, `W_Zonas`.`Zon_Nombre` ASC, `Prop_PrecioPesos` ASC"_s,
        u"ORDER BY `W_Calles`.`Calle_Nombre` DESC, `W_Barrios`.`Barrio_Nombre` DESC, `W_Propiedades`.`Prop_Numero` "
        u"DESC, `Prop_PrecioPesos` DESC"_s,
        u"ORDER BY `W_Propiedades`.`Prop_SupTno` ASC, `Prop_PrecioPesos` ASC"_s,
        u"ORDER BY `J_Usuarios`.`Usuario_Nombre` ASC"_s,
        u"ORDER BY `W_Edificaciones`.`Edif_Nombre` DESC, `Prop_PrecioPesos` DESC"_s,
        u"ORDER BY `W_Propiedades`.`Prop_Codigo` DESC"_s,
    };
    const QList<int> currencies = PriceWalkCurrencies();
    ASSERT_FALSE(currencies.isEmpty());
    int compared = 0;
    for (const QString& where : conditions) {
        for (const QString& order : orders) {
            SCOPED_TRACE((where + order).toStdString());
            const QString sql = PropertyQuerySql() + where + order + u' ';
            const QString keys = OrderedKeysStatement(KeysStatement(sql));
            ASSERT_FALSE(keys.isEmpty());
            // The whole statement with the same tie-break.
            const QList<qint64> whole = PropertyCodes(OrderedKeysStatement(sql));
            ASSERT_FALSE(whole.isEmpty());
            EXPECT_EQ(PropertyCodes(keys), whole);
            EXPECT_EQ(PropertyCodes(FirstRowsStatement(keys, 25, currencies)), whole.mid(0, 25));
            // Each limit once with the candidates of the first try, and once with more:
            // the listings whose building type does not exist come first by code.
            for (const int limit : {1, 25, 300})
                EXPECT_EQ(PropertyCodes(FirstPageStatement(keys, limit, currencies)), whole.mid(0, limit)) << limit;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 32);
    // The candidates: more are taken while the lookups drop too many of the first ones (the
    // first 150 of the order lose their building type; the first try takes 102 or 140).
    const QString surface = OrderedKeysStatement(
        KeysStatement(PropertyQuerySql() + u"ORDER BY `W_Propiedades`.`Prop_SupTno` ASC, `Prop_PrecioPesos` ASC "_s));
    const QList<qint64> before = PropertyCodes(surface);
    QStringList dropped;
    for (const qint64 code : before.mid(0, 150))
        dropped << QString::number(code);
    ASSERT_TRUE(DB()->ExecNoCount(
        u"UPDATE `W_Propiedades` SET `Edif_Codigo` = 999999 WHERE `Prop_Codigo` IN (%1);"_s.arg(dropped.join(u','))));
    const QList<qint64> whole = PropertyCodes(surface);
    ASSERT_EQ(whole, before.mid(150));
    for (const int limit : {1, 20}) {
        const QString first = FirstCandidatesStatement(surface, limit);
        EXPECT_TRUE(first.contains(u"`W_Propiedades`.`Prop_Codigo` IN ("_s));
        EXPECT_EQ(PropertyCodes(FirstRowsStatement(first, limit, {})), whole.mid(0, limit));
    }
    // A left join nobody names is gone from the keys; the inner joins stay, in their order.
    const QString keys = KeysStatement(PropertyQuerySql() + conditions[1] + orders[0] + u' ');
    EXPECT_FALSE(keys.contains(u"`J_Vendedores`"_s));
    EXPECT_FALSE(keys.contains(u"`W_Barrios`"_s));
    EXPECT_TRUE(keys.contains(u"CROSS JOIN `W_Edificaciones`"_s));
    EXPECT_TRUE(KeysStatement(PropertyQuerySql() + conditions[2] + orders[0] + u' ').contains(u"`W_Zonas`"_s));
}

// The first page of the location order read from the first localities alone is the first
// page of the whole order: names shared by several localities, a NULL and an empty name,
// both directions, pages that need one locality or many.
TEST_F(ListStatementsTest, TheFirstLocalitiesGiveTheFirstRowsOfTheLocationOrder)
{
    ASSERT_TRUE(DB()->ExecNoCount(
        u"UPDATE `W_Localidades` SET `Loc_Nombre` = NULL WHERE `Loc_Codigo` = (SELECT `Loc_Codigo` FROM "
        u"`W_Propiedades` ORDER BY `Prop_Codigo` LIMIT 1 OFFSET 10);"
        u"UPDATE `W_Localidades` SET `Loc_Nombre` = '' WHERE `Loc_Codigo` = (SELECT `Loc_Codigo` FROM "
        u"`W_Propiedades` ORDER BY `Prop_Codigo` LIMIT 1 OFFSET 20);"
        u"UPDATE `W_Localidades` SET `Loc_Nombre` = 'Aaa' WHERE `Loc_Codigo` IN (SELECT `Loc_Codigo` FROM "
        u"`W_Propiedades` ORDER BY `Prop_Codigo` LIMIT 2 OFFSET 30);"
        u"UPDATE `W_Localidades` SET `Loc_Nombre` = 'Zzz' WHERE `Loc_Codigo` IN (SELECT `Loc_Codigo` FROM "
        u"`W_Propiedades` ORDER BY `Prop_Codigo` LIMIT 2 OFFSET 40);"_s));
    const QStringList conditions{
        u""_s,
        u"WHERE `W_Propiedades`.`StandBy_Codigo` IN (1,3) AND `W_Propiedades`.`Prop_Estado` = 2 "_s,
        u"WHERE `J_Vendedores`.`Usuario_Nombre` IS NULL OR `W_Propiedades`.`Prop_Codigo` % 2 = 0 "_s,
    };
    const QList<int> currencies = PriceWalkCurrencies();
    int narrowed = 0;
    for (const QString& where : conditions) {
        for (const QString& d : {u"ASC"_s, u"DESC"_s}) {
            const QString sql = PropertyQuerySql() + where +
                                u"ORDER BY `W_Localidades`.`Loc_Nombre` %1, `W_Zonas`.`Zon_Nombre` %1, "
                                u"`Prop_PrecioPesos` %1 "_s.arg(d);
            const QString keys = OrderedKeysStatement(KeysStatement(sql));
            const QList<qint64> whole = PropertyCodes(keys);
            ASSERT_GT(whole.size(), 100);
            for (const int limit : {1, 7, 60}) {
                SCOPED_TRACE((where + d + u' ' + QString::number(limit)).toStdString());
                const QString first = FirstLocalitiesStatement(keys, limit);
                narrowed += first.contains(u"`W_Propiedades`.`Loc_Codigo` IN ("_s);
                EXPECT_EQ(PropertyCodes(FirstRowsStatement(first, limit, currencies)), whole.mid(0, limit));
            }
        }
    }
    EXPECT_EQ(narrowed, 18);
    // A filter on a place, or another order, keeps the statement as it was.
    const QString place =
        OrderedKeysStatement(KeysStatement(PropertyQuerySql() + u"WHERE `W_Propiedades`.`Loc_Codigo` = 5 ORDER BY "
                                                                u"`W_Localidades`.`Loc_Nombre` ASC "_s));
    EXPECT_EQ(FirstLocalitiesStatement(place, 10), place);
    const QString price =
        OrderedKeysStatement(KeysStatement(PropertyQuerySql() + u"ORDER BY `Prop_PrecioPesos` ASC "_s));
    EXPECT_EQ(FirstLocalitiesStatement(price, 10), price);
}
