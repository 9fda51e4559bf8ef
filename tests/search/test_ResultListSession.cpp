// The list session without a window: what a family remembers, how a long list is read
// first in part and then counted on its own thread, and that a count never lands on a list
// that replaced its own.
#include "db/DBSchema.h"
#include "search/ListStatements.h"
#include "search/PropertyQuery.h"
#include "search/ResultListSession.h"
#include "support/DemoFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ResultListSessionTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        ASSERT_TRUE(EnsureSchema());
        QObject::connect(&session, &TResultListSession::CountKnown, [this](int rows) { known << rows; });
        QObject::connect(&session, &TResultListSession::Counted, [this](int rows) { counted << rows; });
        QObject::connect(&session, &TResultListSession::CountFailed, [this](const QString&) { ++failed; });
    }

    // The rows the session must end with: the whole statement in its order.
    QList<qint64> Whole(TListFamily family) const
    {
        const TAppQuery& state = session.State(family);
        return PropertyCodes(OrderedKeysStatement(state.BaseSql + state.OrderBy));
    }

    TResultListSession session;
    QList<int> known, counted;
    int failed = 0;
    const QString all = PropertyQuerySql();
    const QString some = PropertyQuerySql() + u"WHERE `W_Propiedades`.`Prop_Codigo` % 2 = 0 "_s;
    const QString byPrice = OrderByClause(u"Precio"_s, false);
};

} // namespace

// A short list is read whole at once; a long one gives the rows up to the page of its
// position, then its number, then its codes, and the list keeps the row it stood on.
TEST_F(ResultListSessionTest, ALongListIsReadInPartThenCounted)
{
    ASSERT_TRUE(session.Open(TListFamily::Search, all, byPrice, u"Precio"_s, 10));
    EXPECT_FALSE(session.Counting());
    const QList<qint64> whole = Whole(TListFamily::Search);
    ASSERT_GT(whole.size(), 100);
    EXPECT_EQ(session.Codes(), whole);

    session.SetShortList(50);
    ASSERT_TRUE(session.Open(TListFamily::Search, all, byPrice, u"Precio"_s, 10));
    ASSERT_TRUE(session.Counting());
    // The first page and one to spare.
    EXPECT_EQ(session.Codes(), whole.mid(0, 20));
    EXPECT_EQ(session.KnownCount(), -1);
    session.Result()->Seek(7);
    session.StartCount();
    ASSERT_TRUE(WaitFor([&] { return !session.Counting(); }));
    EXPECT_EQ(known, QList<int>{int(whole.size())});
    EXPECT_EQ(counted, QList<int>{int(whole.size())});
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(session.Result()->Row(), 7);
    EXPECT_EQ(session.Codes(), whole);

    // Read at once by whoever needs every row: the same rows, and no second arrival.
    ASSERT_TRUE(session.Open(TListFamily::Search, all, byPrice, u"Precio"_s, 10));
    session.StartCount();
    session.CompleteResult();
    EXPECT_FALSE(session.Counting());
    EXPECT_EQ(session.Codes(), whole);
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(counted.size(), 2);
}

// A list started while another is being counted never receives the other's count.
TEST_F(ResultListSessionTest, ACountNeverLandsOnTheListThatReplacedItsOwn)
{
    session.SetShortList(50);
    ASSERT_TRUE(session.Open(TListFamily::Search, all, byPrice, u"Precio"_s, 10));
    session.StartCount();
    ASSERT_TRUE(session.Open(TListFamily::Own, some, byPrice, u"Precio"_s, 10));
    session.StartCount();
    ASSERT_TRUE(WaitFor([&] { return !session.Counting(); }));
    WaitFor([] { return false; }, 300);
    const QList<qint64> own = Whole(TListFamily::Own);
    EXPECT_EQ(counted, QList<int>{int(own.size())});
    EXPECT_EQ(session.Codes(), own);
    // Released meanwhile: nothing arrives afterwards.
    ASSERT_TRUE(session.Open(TListFamily::Search, all, byPrice, u"Precio"_s, 10));
    session.StartCount();
    session.Release();
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(counted.size(), 1);
    EXPECT_EQ(session.Result(), nullptr);
}

// What each family remembers: the same statement keeps its order and position, another
// takes the order it is given; a header toggles the direction of its own key only.
TEST_F(ResultListSessionTest, EachFamilyRemembersItsStatementOrderAndPosition)
{
    ASSERT_TRUE(session.Open(TListFamily::Search, all, byPrice, u"Precio"_s, 10));
    ASSERT_EQ(session.Reorder(TListFamily::Search, u"Precio"_s, 10), TResultListSession::TReorder::Ran);
    EXPECT_TRUE(session.State(TListFamily::Search).Descending);
    session.State(TListFamily::Search).Position = 42;
    const QString descending = session.State(TListFamily::Search).OrderBy;
    EXPECT_EQ(session.Codes(), Whole(TListFamily::Search));

    ASSERT_TRUE(session.Open(TListFamily::Search, all, byPrice, u"Precio"_s, 10));
    EXPECT_EQ(session.State(TListFamily::Search).OrderBy, descending);
    EXPECT_EQ(session.State(TListFamily::Search).Position, 42);
    EXPECT_TRUE(session.State(TListFamily::Own).BaseSql.isEmpty());

    ASSERT_TRUE(session.Open(TListFamily::Search, some, byPrice, u"Precio"_s, 10));
    EXPECT_EQ(session.State(TListFamily::Search).OrderBy, byPrice);
    EXPECT_EQ(session.State(TListFamily::Search).Position, 1);
    EXPECT_FALSE(session.State(TListFamily::Search).Descending);

    EXPECT_EQ(session.Reorder(TListFamily::Search, u"NoSuchKey"_s, 10), TResultListSession::TReorder::Unchanged);
    EXPECT_EQ(session.Reorder(TListFamily::Marks, u"Precio"_s, 10), TResultListSession::TReorder::Unchanged);
    ASSERT_EQ(session.Reorder(TListFamily::Search, u"Ubicacion"_s, 10), TResultListSession::TReorder::Ran);
    EXPECT_FALSE(session.State(TListFamily::Search).Descending);
    EXPECT_EQ(session.Codes(), Whole(TListFamily::Search));

    // A statement that fails is reported, not shown.
    EXPECT_FALSE(session.Open(TListFamily::Own, all + u"WHERE no_such_column = 1 "_s, byPrice, u"Precio"_s, 10));
    EXPECT_EQ(session.Result(), nullptr);
}

// A page's full rows come in the order of its codes; a code that has gone meanwhile is
// marked, not shown as another row.
TEST_F(ResultListSessionTest, APageReadsItsFullRowsInTheOrderOfItsCodes)
{
    session.SetShortList(50);
    ASSERT_TRUE(session.Open(TListFamily::Search, all, byPrice, u"Precio"_s, 10));
    const QList<qint64> whole = Whole(TListFamily::Search);
    QStringList codes{QString::number(whole[3]), u"999999999"_s, QString::number(whole[0])};
    std::vector<int> order;
    TResultSet* rows = session.ReadPage(codes, 0, order);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[1], -1);
    ASSERT_TRUE(rows->Seek(order[0]));
    EXPECT_EQ(rows->AsInt64(u"Prop_Codigo"_s), whole[3]);
    // The whole row, where the list itself holds only the code and the price.
    EXPECT_GE(rows->FieldIndex(u"Prop_Precio"_s), 0);
    EXPECT_LT(session.Result()->FieldIndex(u"Prop_Precio"_s), 0);
    ASSERT_TRUE(rows->Seek(order[2]));
    EXPECT_EQ(rows->AsInt64(u"Prop_Codigo"_s), whole[0]);
    EXPECT_EQ(session.PageRows(), rows);
}
