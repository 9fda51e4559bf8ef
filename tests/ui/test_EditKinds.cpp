/*
 * Tests the field kinds chosen by a widget's "tag" property: KindAcceptsText judges a whole text
 * by kind, TEditKindFilter watches line edits as they are typed into, pasted into and left, and
 * TTriStateBox cycles through three values. Watched fields filter keys as typed, judge pasted text
 * at once, and reformat or judge their content when focus leaves: thousands separators appear on
 * leaving a field watched with true and go on returning, while years out of range are emptied on
 * leaving. Each case makes a TestRoot before touching the widgets.
 */
#include "support/TestRoot.h"
#include "ui/widgets/EditKinds.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestEditKinds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void typingPastingAndThousands();
    void yearsAreJudgedWhenLeft();
    void triState();
};

// Each row is one text judged by one tag: years before the accepted range fail, and tag 9 accepts
// anything.
void TestEditKinds::kinds_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digits") << 1 << u"1500000"_s << true;
    QTest::newRow("digits with a letter") << 101 << u"15a"_s << false;
    QTest::newRow("alphanumeric") << 2 << u"abc12"_s << true;
    QTest::newRow("alphanumeric with a blank") << 2 << u"abc 12"_s << false;
    QTest::newRow("e-mail") << 5 << u"ana@inmo.com.ar"_s << true;
    QTest::newRow("e-mail without domain") << 5 << u"ana@"_s << false;
    QTest::newRow("year") << 6 << u"1990"_s << true;
    QTest::newRow("year too early") << 6 << u"1700"_s << false;
    QTest::newRow("no rule") << 9 << u"lo que sea!"_s << true;
}

void TestEditKinds::kinds()
{
    QFETCH(int, tag);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    TestRoot root;
    QCOMPARE(KindAcceptsText(tag, text, 9), accepted);
}

// The field holds at most nine digits and is watched with true, which gives it the thousands
// display on leaving.
void TestEditKinds::typingPastingAndThousands()
{
    TestRoot root;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* price = new QLineEdit(&window);
    price->setProperty("tag", 1);
    price->setMaxLength(9);
    auto* next = new QLineEdit(&window);
    layout->addWidget(price);
    layout->addWidget(next);
    TEditKindFilter filter;
    filter.Watch(price, true);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    price->setFocus();

    // The "x" is dropped as it is typed, leaving seven digits.
    QTest::keyClicks(price, u"15x00000"_s);
    QCOMPARE(price->text(), u"1500000"_s);
    // Enter moves on like Tab, and leaving shows the thousands.
    QTest::keyClick(price, Qt::Key_Return);
    QVERIFY(next->hasFocus());
    QCOMPARE(price->text(), u"1.500.000"_s);
    price->setFocus();
    QCOMPARE(price->text(), u"1500000"_s);
    // A pasted text with a letter empties the field.
    price->insert(u"a"_s);
    QCOMPARE(price->text(), QString());
    // With checking turned off, pasted text is kept as is.
    filter.SetChecking([] { return false; });
    price->insert(u"12b"_s);
    QCOMPARE(price->text(), u"12b"_s);
}

void TestEditKinds::yearsAreJudgedWhenLeft()
{
    TestRoot root;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* year = new QLineEdit(&window);
    year->setProperty("tag", 6);
    auto* next = new QLineEdit(&window);
    layout->addWidget(year);
    layout->addWidget(next);
    TEditKindFilter filter;
    filter.Watch(year);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    year->setFocus();
    QTest::keyClicks(year, u"1990"_s);
    QCOMPARE(year->text(), u"1990"_s);
    next->setFocus();
    QCOMPARE(year->text(), u"1990"_s);
    year->setFocus();
    // setText bypasses key filtering, so "17" is judged only when focus leaves, and then emptied.
    year->setText(u"17"_s);
    next->setFocus();
    QCOMPARE(year->text(), QString());

    // Nine digits of price fit with their separators.
    auto* price = new QLineEdit(&window);
    price->setProperty("tag", 1);
    price->setMaxLength(9);
    layout->addWidget(price);
    filter.Watch(price, true);
    price->show();
    price->setFocus();
    QTest::keyClicks(price, u"123456789"_s);
    next->setFocus();
    QCOMPARE(price->text(), u"123.456.789"_s);
}

// The box starts at -1, clicks go 0, 1, then back to -1, and the "tag" property follows the value;
// SetTriState with a value outside the three gives -1.
void TestEditKinds::triState()
{
    TestRoot root;
    TTriStateBox box;
    box.show();
    QCOMPARE(box.Value(), -1);
    QList<int> seen;
    connect(&box, &TTriStateBox::Changed, this, [&](int v) { seen << v; });
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&box, Qt::LeftButton);
    QCOMPARE(seen, (QList<int>{0, 1, -1}));
    QCOMPARE(box.property("tag").toInt(), -1);
    box.SetTriState(1);
    QCOMPARE(box.Value(), 1);
    box.SetTriState(5);
    QCOMPARE(box.Value(), -1);
}

QTEST_MAIN(TestEditKinds)
#include "test_EditKinds.moc"
