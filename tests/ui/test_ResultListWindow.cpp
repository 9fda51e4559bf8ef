// The property list as a user meets it: rows that fit the window, cells under their
// captions, a page strip that can be read, and the page kept when the window changes size
// or the user comes back from a card.
#include "search/ResultLists.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QRect GlobalRect(const QWidget* w)
{
    // The widget's rectangle in screen coordinates, so widgets with different parents, such as a
    // caption in the header and a cell in a row, can be compared.
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Whether the label's text, as shown, fits inside the label.
bool TextFits(const QLabel* label)
{
    // The text is measured in a rectangle as wide as the label and 1 << 20 pixels tall, so the
    // height found is what wrapping needs; the text fits when both width and height stay inside
    // the contents rectangle.
    const QRect area = label->contentsRect();
    const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, area.width(), 1 << 20), flags, label->text());
    return needed.width() <= area.width() && needed.height() <= area.height();
}

// Where a label draws its text, in its parent's coordinates.
QRect DrawnText(const QLabel* label)
{
    // Uses the label's own alignment, so the rectangle is where the text lands, not the whole
    // label; the contents rectangle is in the label's coordinates and is moved by the label's
    // position into its parent's.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return label->fontMetrics()
        .boundingRect(label->contentsRect(), flags, label->text())
        .translated(label->geometry().topLeft());
}

// The shown labels of a row or header that carry text.
QList<QLabel*> TextLabels(QWidget* parent)
{
    QList<QLabel*> labels;
    // findChildren searches all descendants, so labels inside nested widgets are counted; hidden
    // labels and those without text are skipped.
    for (QLabel* label : parent->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            labels << label;
    return labels;
}

} // namespace

class TestResultListWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> program;
    TfrmMain* window = nullptr;
    TPropertyList* list = nullptr;

    // The window at a size, the list settled for it.
    void Resize(const QSize& size)
    {
        // Checks the window really took the size, then waits until the list shows a full page, or
        // the rest on the last page: 30 records, page size 14, page 3 gives min(14, 30 - 28) = 2
        // rows.
        ResizeAndSettle(window, size);
        QCOMPARE(window->size(), size);
        QTRY_COMPARE(list->lstboxResult->count(),
                     std::min(list->PageSize(),
                              list->ResultSet()->RecordCount() - list->PageSize() * (list->CurrentPage() - 1)));
    }
    void Switch(bool expanded)
    {
        QPushButton* button = expanded ? list->btnPropListExpanded : list->btnPropListSummary;
        // A button that is not shown is not clicked; the mode check afterwards fails if the list
        // is still in the other mode.
        if (button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(IsExpandedMode(list->CurrentMode()) == expanded);
        // Lets queued work run, so the list has been rebuilt for the mode before the caller
        // measures it.
        FinishQueuedWork();
    }
    QListWidgetItem* Item(int row) { return list->lstboxResult->item(row); }
    QWidget* Row(int row) { return list->lstboxResult->itemWidget(Item(row)); }
    void ClickRow(int row)
    {
        // The item rectangle is in viewport coordinates, so the click is sent to the viewport, not
        // to the list widget.
        const QRect rect = list->lstboxResult->visualItemRect(Item(row));
        // A click in the middle of the row, as a user opens a card.
        QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {}, rect.center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        program = std::make_unique<ProgramFixture>();
        QVERIFY2(program->Install(), qPrintable(program->Error()));
        ProgramOptions options;
        options.screen = QSize(1920, 1200);
        window = program->Start(options);
        QVERIFY2(window, qPrintable(program->Error()));
        QTest::mouseClick(window->btnFLProps, Qt::LeftButton);
        list = window->Properties()->PropertyList;
        // Waits until the result set exists and holds at least one record before any test uses it.
        QTRY_VERIFY(list->ResultSet() && list->ResultSet()->RecordCount() > 0);
    }

    void cleanupTestCase()
    {
        const auto calls = program->Fatal().calls;
        program.reset();
        QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
    }

    void rowsFitTheirPlaces_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("rows");
        // The window opens 1008 x 718 on a screen this large.
        QTest::newRow("expanded 1008x718") << QSize(1008, 718) << true << 5;
        QTest::newRow("summary 1008x718") << QSize(1008, 718) << false << 14;
        QTest::newRow("expanded 1024x768") << QSize(1024, 768) << true << 5;
        QTest::newRow("summary 1024x768") << QSize(1024, 768) << false << 16;
        QTest::newRow("expanded 1366x768") << QSize(1366, 768) << true << 5;
        QTest::newRow("summary 1366x768") << QSize(1366, 768) << false << 16;
        QTest::newRow("expanded 1920x1080") << QSize(1920, 1080) << true << 8;
        QTest::newRow("summary 1920x1080") << QSize(1920, 1080) << false << 24;
    }

    void rowsFitTheirPlaces()
    {
        QFETCH(QSize, size);
        QFETCH(bool, expanded);
        QFETCH(int, rows);
        Switch(expanded);
        Resize(size);
        // Goes to the first page, so row 0 and the page strip are those of page 1.
        QTest::mouseClick(list->btnPropNavFirst, Qt::LeftButton);
        SaveShot(window,
                 u"list-%1-%2x%3"_s.arg(expanded ? u"expanded"_s : u"summary"_s).arg(size.width()).arg(size.height()));
        // On failure the message gives the page size and the viewport height it came from.
        QVERIFY2(list->PageSize() >= rows,
                 qPrintable(u"%1 rows in %2"_s.arg(list->PageSize()).arg(list->lstboxResult->viewport()->height())));
        // On the first page the shown rows are a full page, or every record when there are fewer.
        QCOMPARE(list->lstboxResult->count(), std::min(list->PageSize(), list->ResultSet()->RecordCount()));
        // The rows fill the list without running past its foot.
        QVERIFY(list->PageSize() * list->RowHeight() <= list->lstboxResult->viewport()->height());

        // Every cell inside its row, beside the others, its text inside it.
        for (int r = 0; r < list->lstboxResult->count(); ++r) {
            QWidget* row = Row(r);
            const QList<QLabel*> labels = TextLabels(row);
            // At least six shown text cells per row.
            QVERIFY(labels.size() >= 6);
            for (QLabel* label : labels) {
                const QString name = label->objectName() + u": "_s + label->text();
                QVERIFY2(row->rect().contains(label->geometry()), qPrintable(name));
                QVERIFY2(TextFits(label), qPrintable(name));
                // Each pair is checked both ways; a label is only allowed to touch itself.
                for (QLabel* other : labels)
                    QVERIFY2(other == label || !label->geometry().intersects(other->geometry()),
                             qPrintable(name + u" / "_s + other->objectName()));
            }
            // An own row's buttons cover none of its texts.
            if (auto* actions = row->findChild<QWidget*>(u"layoutRowActions"_s))
                for (QLabel* label : labels)
                    QVERIFY2(!actions->geometry().intersects(DrawnText(label)),
                             qPrintable(label->objectName() + u": "_s + label->text()));
        }

        // Each cell of the first row sits exactly under its caption.
        const bool own = list->CurrentMode() == TRMOwnResumido;
        // The expanded header, or in summary mode the header for own rows or for the others.
        QWidget* header = expanded ? list->rectHeaderExp : own ? list->rectHeaderOwnRes : list->rectHeaderRes;
        QVERIFY(header->isVisible());
        // Each pair is a caption in the header and the cell in a row that must stand under it.
        const QList<std::pair<const char*, const char*>> columns =
            expanded ? QList<std::pair<const char*, const char*>>{{"txtCod", "TxtCodDat"}, {"txtEdif", "TxtEdif"},
                                                                  {"txtSitu", "TxtSitu"},  {"txtPrecio", "TextPrecio"},
                                                                  {"txtUbic", "TxtCiud"},  {"txtDom", "TxtDir"},
                                                                  {"txtSupTno", "TxtTno"}, {"txtSupCub", "TxtCub"},
                                                                  {"txtPlantas", "TxtPl"}, {"txtDormAmb", "TxtDorm"}}
                     : QList<std::pair<const char*, const char*>>{{"txtCodR", "TxtCodR"},   {"txtEdifR", "TxtEdif"},
                                                                  {"txtSituR", "TxtSitu"},  {"txtPrecioR", "TxtPrecio"},
                                                                  {"txtSupTnoR", "TxtSup"}, {"txtUbicR", "TxtUbic"},
                                                                  {"txtDomR", "TxtDom"}};
        // The captions inside the header, none over another.
        const QList<QLabel*> captions = TextLabels(header);
        for (QLabel* label : captions) {
            QVERIFY2(header->rect().contains(label->geometry()),
                     qPrintable(label->objectName() + u" %1,%2 %3x%4 in %5"_s.arg(label->y())
                                                          .arg(label->height())
                                                          .arg(label->width())
                                                          .arg(label->x())
                                                          .arg(header->height())));
            for (QLabel* other : captions)
                QVERIFY2(other == label || !label->geometry().intersects(other->geometry()),
                         qPrintable(label->objectName() + u" / "_s + other->objectName()));
        }
        for (const auto& [caption, cell] : columns) {
            QString name = QString::fromLatin1(caption);
            // Own-row captions carry "OwnR" where the others carry "R", so "txtCodR" becomes
            // "txtCodOwnR".
            if (own)
                name.replace(u"R"_s, u"OwnR"_s);
            auto* top = header->findChild<QLabel*>(name);
            auto* value = Row(0)->findChild<QLabel*>(QString::fromLatin1(cell));
            QVERIFY2(top && value, cell);
            const QRect a = GlobalRect(top);
            const QRect b = GlobalRect(value);
            // Left and right edges must match exactly in screen coordinates; the message adds the
            // row and viewport widths.
            QVERIFY2(a.left() == b.left() && a.right() == b.right(),
                     qPrintable(u"%1 %2-%3 / %4-%5 row %6 viewport %7"_s.arg(QString::fromLatin1(cell))
                                    .arg(a.left())
                                    .arg(a.right())
                                    .arg(b.left())
                                    .arg(b.right())
                                    .arg(Row(0)->width())
                                    .arg(list->lstboxResult->viewport()->width())));
            // Only horizontal alignment is compared, so a caption and its cell may differ
            // vertically.
            QCOMPARE(top->alignment() & Qt::AlignHorizontal_Mask, value->alignment() & Qt::AlignHorizontal_Mask);
            QVERIFY2(TextFits(top), caption);
        }
        // Expanded rows carry every value their header names, and the telephone cell.
        if (expanded)
            for (const char* name : {"TxtTno", "TxtCub", "TxtPl", "TxtDorm", "TxtTel", "txtResto", "TxtInm", "TxtDes"})
                QVERIFY2(Row(0)->findChild<QLabel*>(QString::fromLatin1(name)), name);

        // The page strip: each word whole, nothing over its neighbour or the buttons, all
        // inside the list's width.
        QVERIFY(list->PageCountShown() >= 2);
        QVERIFY(list->rectPropResultPages->isVisible());
        const QRect strip = GlobalRect(list->rectPropResultPages);
        // The strip starts to the right of the last-page button and ends within the list's right
        // edge.
        QVERIFY(strip.left() > GlobalRect(list->btnPropNavLast).right());
        QVERIFY(strip.right() <= GlobalRect(list->lstboxResult).right());
        QList<QLabel*> words = list->rectPropResultPages->findChildren<QLabel*>();
        // findChildren gives no order by position, so the words are sorted left to right first.
        std::sort(words.begin(), words.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        QVERIFY(words.size() >= 5);
        QCOMPARE(words.first()->text(), u"Primera"_s);
        QCOMPARE(words.last()->text(), u"Última"_s);
        for (int i = 0; i < words.size(); ++i) {
            // A label narrower than its text's advance would cut the word.
            QVERIFY2(words[i]->width() >= words[i]->fontMetrics().horizontalAdvance(words[i]->text()),
                     qPrintable(words[i]->text()));
            QVERIFY(words[i]->rect().translated(words[i]->pos()).left() >= 0);
            QVERIFY(words[i]->geometry().right() < list->rectPropResultPages->width());
            if (i > 0)
                QVERIFY2(words[i - 1]->geometry().right() < words[i]->x(),
                         qPrintable(u"%1 %2 / %3 %4 in %5"_s.arg(words[i - 1]->text())
                                        .arg(words[i - 1]->geometry().right())
                                        .arg(words[i]->text())
                                        .arg(words[i]->x())
                                        .arg(list->rectPropResultPages->width())));
        }
    }

    // The page after a resize and after a card is the one that holds the rows the user saw.
    void pageKeptOnResizeAndReturnFromCard()
    {
        Switch(true);
        Resize(QSize(1008, 718));
        const int count = list->ResultSet()->RecordCount();
        // A height at which the last page is a partial one.
        int height = 718;
        // Grows the window by 40 pixels at a time, up to 1000, until the record count is not a
        // multiple of the page size: 100 records at page size 5 leave no partial page, so the
        // height grows.
        while (count % list->PageSize() == 0 && height < 1000)
            Resize(QSize(1008, height += 40));
        QVERIFY(count % list->PageSize() != 0);
        QTest::mouseClick(list->btnPropNavLast, Qt::LeftButton);
        const int size = list->PageSize();
        const int last = list->CurrentPage();
        QCOMPARE(last, PageCount(count, size));
        const QString first = list->PageCodes().first();
        // One-based index of the first row on the last page: page size 5 on page 7 gives 31.
        const int firstRow = size * (last - 1) + 1;

        // A taller window: the page that now holds the first row that was shown.
        Resize(QSize(1008, height + 200));
        QVERIFY(list->PageSize() > size);
        // The page holding that row at the new size: 31 rows at page size 8 gives page 4.
        QCOMPARE(list->CurrentPage(), CeilDiv(firstRow, list->PageSize()));
        QVERIFY(list->PageCodes().contains(first));
        Resize(QSize(1008, height));
        // Going back to the earlier height restores the same page size and the same last page.
        QCOMPARE(list->PageSize(), size);
        QCOMPARE(list->CurrentPage(), last);

        // The card of the last row of the last page, and back.
        const int shown = list->lstboxResult->count();
        const QString lastCode = list->PageCodes().last();
        ClickRow(shown - 1);
        // TRMFicha is the card mode: the click opened the card of the clicked row.
        QCOMPARE(window->Properties()->ResultMode, int(TRMFicha));
        QCOMPARE(QString::number(window->Properties()->PropertyCard->PropertyCode()), lastCode);
        QTest::mouseClick(window->Properties()->btnPropCardBack, Qt::LeftButton);
        QTRY_VERIFY(list->isVisible());
        // Lets queued work run, so the list is rebuilt before its page and rows are read.
        FinishQueuedWork();
        QCOMPARE(list->CurrentPage(), last);
        QCOMPARE(list->lstboxResult->count(), shown);
        QVERIFY(list->PageCodes().contains(lastCode));

        // The window changed size while a card was open: back on the page of that card.
        ClickRow(0);
        QCOMPARE(window->Properties()->ResultMode, int(TRMFicha));
        const QString opened = QString::number(window->Properties()->PropertyCard->PropertyCode());
        // The size changes while the card is showing; on return the list must show the page
        // containing that card's code, which may be computed only later, hence the wait.
        ResizeAndSettle(window, QSize(1366, 768));
        QTest::mouseClick(window->Properties()->btnPropCardBack, Qt::LeftButton);
        QTRY_VERIFY(list->isVisible());
        FinishQueuedWork();
        QTRY_VERIFY2(list->PageCodes().contains(opened), qPrintable(list->PageCodes().join(u',')));
        // Leaves the window at the size the next test starts from.
        Resize(QSize(1008, 718));
    }

    void pageKeysFromTheListAndTheDescription()
    {
        Switch(false);
        QTest::mouseClick(list->btnPropNavFirst, Qt::LeftButton);
        QCOMPARE(list->CurrentPage(), 1);
        // The list must hold focus, or the page keys below go to another widget.
        list->lstboxResult->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list->lstboxResult);
        ProgramFixture::Key(Qt::Key_PageDown);
        QCOMPARE(list->CurrentPage(), 2);
        ProgramFixture::Key(Qt::Key_PageUp);
        QCOMPARE(list->CurrentPage(), 1);
        ProgramFixture::Key(Qt::Key_End);
        // End goes to the last page the strip counts, Home back to the first.
        QCOMPARE(list->CurrentPage(), list->PageCountShown());
        ProgramFixture::Key(Qt::Key_Home);
        QCOMPARE(list->CurrentPage(), 1);

        // On the card, with the caret in the description.
        const QStringList codes = list->PageCodes();
        ClickRow(1);
        QCOMPARE(window->Properties()->ResultMode, int(TRMFicha));
        QCOMPARE(QString::number(window->Properties()->PropertyCard->PropertyCode()), codes[1]);
        QPlainTextEdit* description = window->Properties()->PropertyCard->mmoPropDesc;
        // The click puts the caret in the description; PageDown there moves the card to the next
        // code of the page instead of scrolling the text.
        QTest::mouseClick(description->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(QApplication::focusWidget(), description);
        ProgramFixture::Key(Qt::Key_PageDown);
        QCOMPARE(QString::number(window->Properties()->PropertyCard->PropertyCode()), codes[2]);
        ProgramFixture::Key(Qt::Key_PageUp);
        QCOMPARE(QString::number(window->Properties()->PropertyCard->PropertyCode()), codes[1]);
        // Returns to the list so later tests start from it.
        QTest::mouseClick(window->Properties()->btnPropCardBack, Qt::LeftButton);
    }
};

QTEST_MAIN(TestResultListWindow)
#include "test_ResultListWindow.moc"
