// A list too long to count before its first page: the page shows at once, the counter, the
// page label and the strip follow when the count arrives, and a new order or search started
// meanwhile is never overwritten by the count of the list it replaced.
#include "core/MiscFunc.h"
#include "search/ResultLists.h"
#include "support/DialogDriver.h"
#include "support/ProgramFixture.h"
#include "ui/properties/FilterPanel.h"
#include "ui/properties/PropertyList.h"
#include "ui/reports/TfrmReports.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void Click(QWidget* widget)
{
    QVERIFY(widget && widget->isVisible() && widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The codes of the whole list in its order, read straight from the database.
QStringList ListCodes(const QString& statement)
{
    std::unique_ptr<TResultSet> rows;
    QStringList codes;
    if (DB()->QueryNoCount(statement, rows) && rows)
        for (rows->First(); !rows->Eof(); rows->Next())
            codes << QString::number(rows->AsInt64(u"Prop_Codigo"_s));
    return codes;
}

int StripLabels(TPropertyList* list)
{
    int shown = 0;
    for (QLabel* label : list->rectPropResultPages->findChildren<QLabel*>())
        shown += label->isVisible() ? 1 : 0;
    return shown;
}

} // namespace

class TestLongListWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> program;
    TfrmMain* window = nullptr;
    TPropertyList* list = nullptr;
    QPushButton* apply = nullptr;

    // What the list must show once it is counted: its counter, page label and strip, and the
    // rows of its page in the order of its statement.
    void CheckCounted(const QStringList& codes)
    {
        QVERIFY(!list->Counting());
        QCOMPARE(list->lblPropListCount->text(), ListCountText(list->CurrentMode(), codes.size()));
        const int pages = PageCount(codes.size(), list->PageSize());
        QCOMPARE(list->lblPropPage->text(), PageLabelText(1, pages));
        // The window is tall enough for fewer than 1000 pages: the strip shows.
        QVERIFY(PageStripWindow(1, pages).visible);
        QVERIFY(StripLabels(list) > 4);
        QCOMPARE(list->ResultSet()->RecordCount(), codes.size());
        QCOMPARE(list->PageCodes(), codes.mid(0, list->PageSize()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Enough listings for the default filter to find more than a short list holds.
        ServiceOptions service;
        service.properties = 7500;
        service.photoFiles = 5;
        program = std::make_unique<ProgramFixture>(service);
        QVERIFY2(program->Install(), qPrintable(program->Error()));
        ProgramOptions options;
        options.screen = QSize(1920, 1200);
        options.windowSize = QSize(1600, 1150);
        window = program->Start(options);
        QVERIFY2(window, qPrintable(program->Error()));
        Click(window->btnFLProps);
        list = window->Properties()->PropertyList;
        apply = window->Properties()->FilterPanel->findChild<QPushButton*>(u"btnFilterApply"_s);
        QVERIFY(apply);
    }

    void cleanupTestCase()
    {
        const auto calls = program->Fatal().calls;
        program.reset();
        QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
    }

    void firstPageBeforeItsCount()
    {
        Click(apply);
        // The first page is there; what needs the whole list says it is still counting.
        QVERIFY(list->Counting());
        QCOMPARE(list->lblPropListCount->text(), u"contando propiedades…"_s);
        QCOMPARE(list->lblPropPage->text(), u"Página: 1 / …"_s);
        QCOMPARE(StripLabels(list), 0);
        QCOMPARE(list->lstboxResult->count(), list->PageSize());
        QVERIFY(list->btnPropNavRight->isEnabled());
        const TAppQuery& state = list->State(TListFamily::Search);
        const QStringList codes = ListCodes(state.BaseSql + state.OrderBy + u", `W_Propiedades`.`Prop_Codigo` ASC"_s);
        QVERIFY2(codes.size() > 5000, qPrintable(QString::number(codes.size())));
        QCOMPARE(list->PageCodes(), codes.mid(0, list->PageSize()));

        QTRY_VERIFY(!list->Counting());
        CheckCounted(codes);
        // The last page of the whole list, from its strip's word.
        Click(list->btnPropNavLast);
        QCOMPARE(list->CurrentPage(), PageCount(codes.size(), list->PageSize()));
        QCOMPARE(list->PageCodes().last(), codes.last());
    }

    // The number arrives before the codes: the counter, the page label and the strip show it
    // while the codes are still read, and a page past the codes read so far shows its rows.
    void numberBeforeTheCodes()
    {
        struct {
            int signals = 0, number = -1, strip = 0;
            bool counting = false;
            QString counter, page;
        } seen;
        const QMetaObject::Connection known = connect(list, &TPropertyList::ListCountKnown, this, [&](int rows) {
            ++seen.signals;
            seen.number = rows;
            seen.counting = list->Counting();
            seen.counter = list->lblPropListCount->text();
            seen.page = list->lblPropPage->text();
            seen.strip = StripLabels(list);
        });
        Click(apply);
        const TAppQuery& state = list->State(TListFamily::Search);
        const QStringList codes = ListCodes(state.BaseSql + state.OrderBy + u", `W_Propiedades`.`Prop_Codigo` ASC"_s);
        QTRY_COMPARE(seen.signals, 1);
        QVERIFY(seen.counting);
        QCOMPARE(seen.number, codes.size());
        QCOMPARE(seen.counter, ListCountText(list->CurrentMode(), codes.size()));
        const int pages = PageCount(codes.size(), list->PageSize());
        QCOMPARE(seen.page, PageLabelText(1, pages));
        QVERIFY(seen.strip > 4);
        // The strip's last word goes to the last page, read whole if the codes are not yet.
        QLabel* last = nullptr;
        for (QLabel* label : list->rectPropResultPages->findChildren<QLabel*>())
            if (label->text() == u"Última"_s)
                last = label;
        QVERIFY(last);
        Click(last);
        QTRY_COMPARE(list->CurrentPage(), pages);
        QCOMPARE(list->PageCodes().last(), codes.last());
        QTRY_VERIFY(!list->Counting());
        QCOMPARE(seen.signals, 1);
        disconnect(known);
    }

    void newOrderCancelsTheCount()
    {
        Click(apply);
        QVERIFY(list->Counting());
        // The price header, clicked before the count of the ascending list arrived.
        QLabel* price = nullptr;
        for (QLabel* label : list->rectHeaderExp->findChildren<QLabel*>())
            if (label->property("sortKey").toString() == u"Precio"_s && label->isVisible())
                price = label;
        QVERIFY(price);
        Click(price);
        QVERIFY(list->State(TListFamily::Search).Descending);
        const TAppQuery& state = list->State(TListFamily::Search);
        const QStringList codes = ListCodes(state.BaseSql + state.OrderBy + u", `W_Propiedades`.`Prop_Codigo` DESC"_s);
        QTRY_VERIFY(!list->Counting());
        // Whatever the cancelled count would have brought has had time to arrive.
        QTest::qWait(300);
        CheckCounted(codes);
    }

    // A report asked for while the list is still counted is of the whole list, not of the
    // rows read before the count.
    void reportWhileCountingTakesTheWholeList()
    {
        Click(apply);
        QVERIFY(list->Counting());
        const TAppQuery& state = list->State(TListFamily::Search);
        const QStringList codes = ListCodes(state.BaseSql + state.OrderBy + u", `W_Propiedades`.`Prop_Codigo` ASC"_s);
        int reported = -1;
        DialogDriver driver;
        driver.On("TfrmReports", [&reported](QWidget* dialog) {
            auto* reports = static_cast<TfrmReports*>(dialog);
            reported = reports->Rows().RecordCount();
            reports->reject();
        });
        Click(list->btnPropListReport);
        QTRY_VERIFY(reported >= 0);
        QCOMPARE(reported, codes.size());
        QVERIFY(!list->Counting());
        CheckCounted(codes);
        // Back to the main window, as the closed dialog leaves it.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    void newSearchCancelsTheCount()
    {
        Click(apply);
        QVERIFY(list->Counting());
        const QString wanted = list->PageCodes().first();
        window->Properties()->edtPropSearch->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), window->Properties()->edtPropSearch);
        ProgramFixture::Type(FormatCode(wanted.toLongLong()));
        ProgramFixture::Key(Qt::Key_Return);
        QVERIFY(!list->Counting());
        QTest::qWait(300);
        QCOMPARE(list->ResultSet()->RecordCount(), 1);
        QCOMPARE(list->lblPropListCount->text(), u"1 propiedad "_s);
        QCOMPARE(list->PageCodes(), QStringList{wanted});
    }
};

QTEST_MAIN(TestLongListWindow)
#include "test_LongListWindow.moc"
