/*
 * Drives the main window through a whole selections workflow as a user would: marking properties,
 * saving the marks as a selection, editing, duplicating, joining, sharing and deleting selections,
 * then starting again as a colleague who accepts the shared one. Small helpers in the anonymous
 * namespace reach into the property list's row widgets by object name and read single values from
 * the local database. init gives each test function a fresh ProgramFixture, and cleanup destroys
 * it and fails the test if the fixture recorded any fatal calls. Dialogs are answered by
 * DialogDriver handlers registered before the click that opens them, and message boxes by a
 * ScriptedAnswerer; QTRY_ checks wait on steps that finish after a dialog closes.
 */
#include "core/Config.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "search/Marks.h"
#include "search/ResultLists.h"
#include "selections/Selections.h"
#include "support/DialogDriver.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "support/TestRoot.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "sync/SyncData.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/PropertySection.h"
#include "ui/selections/SelectionDialogs.h"
#include "ui/shell/TfrmMain.h"
#include "ui/sync/TfrmToS.h"
#include "ui/widgets/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The click goes to the widget's centre through QTest, so it passes through the widget's own mouse
// handling. QVERIFY2 inside this helper returns only from the helper: the failure is recorded, but
// the calling test keeps running.
void Click(QWidget* widget)
{
    QVERIFY2(widget, "no widget to click");
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + u" is not visible"_s));
    QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName() + u" is not enabled"_s));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Each row of lstboxResult is a widget set on a list item. Past the last row the item is null, and
// so is the result, which lets InRow and the callers chain lookups.
QWidget* Row(TPropertyList* list, int n)
{
    QListWidgetItem* item = list->lstboxResult->item(n);
    return item ? list->lstboxResult->itemWidget(item) : nullptr;
}

// Looks for a child of type T with the given object name inside row n. The result is null when
// either the row or the child is missing.
template <typename T> T* InRow(TPropertyList* list, int n, const char* name)
{
    QWidget* row = Row(list, n);
    return row ? row->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// What a cell holds, whatever part of it its width shows.
QString CellText(TPropertyList* list, int n, const char* name)
{
    auto* label = InRow<QLabel>(list, n, name);
    return label ? label->property("fullText").toString() : u"<none>"_s;
}

// The row of the selections list whose name is name; -1 when none.
int RowNamed(TPropertyList* list, const QString& name)
{
    // Scans in display order and returns the first match, so with two rows of the same name the
    // lower index wins.
    for (int i = 0; i < list->lstboxResult->count(); ++i)
        if (CellText(list, i, "txtName") == name)
            return i;
    return -1;
}

// Here n counts only enabled mark boxes, and rows whose box is missing or disabled are skipped.
// The post-decrement compares before it lowers n, so n == 0 picks the first enabled box. For
// example, with rows 0 and 2 enabled and row 1 disabled, MarkBox(list, 1) passes row 0 (n drops to
// 0), skips row 1, and returns row 2's box.
QCheckBox* MarkBox(TPropertyList* list, int n)
{
    for (int row = 0; row < list->lstboxResult->count(); ++row) {
        auto* box = InRow<QCheckBox>(list, row, "chkMark");
        if (box && box->isEnabled() && n-- == 0)
            return box;
    }
    return nullptr;
}

// Reads one numeric value, such as a code or a COUNT(*), from the local database through
// ReadCount.
qint64 Number(const QString& sql)
{
    return ReadCount(sql);
}

} // namespace

class TestSelectionWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ApplyAppStyle(*qApp); }
    void init()
    {
        // A new fixture for every test function, so nothing carries over from one to the next.
        m_program = std::make_unique<ProgramFixture>();
        QVERIFY2(m_program->Error().isEmpty(), qPrintable(m_program->Error()));
    }
    void cleanup()
    {
        // Copied before the reset, because the reset destroys the fixture that holds the record.
        const auto calls = m_program->Fatal().calls;
        m_program.reset();
        // The message is only built when there is a call, since front() on an empty container must
        // not be reached.
        QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
    }
    void marksBecomeASelectionThatIsSharedAndAccepted();

private:
    std::unique_ptr<ProgramFixture> m_program;
};

void TestSelectionWindows::marksBecomeASelectionThatIsSharedAndAccepted()
{
    // Installation has to succeed before Start can open the main window.
    QVERIFY(m_program->Install());
    ScriptedAnswerer messages;
    DialogDriver driver;
    ProgramFixture::Options options;
    options.windowSize = QSize(1024, 768);
    // Start returns a QPointer, so a window that never opened, or has since closed, reads as null.
    // In that case Error explains why.
    QPointer<TfrmMain> window = m_program->Start(options);
    QVERIFY2(window, qPrintable(m_program->Error()));
    // The entry made the two dialogs that live as long as the program.
    QVERIFY(SelectShareDialog());
    QVERIFY(SelectOthersDialog());
    // The dimming option of Configuración is the installation's setting.
    Click(window->btnFLConfig);
    // The click lands on the centre of tab 1's rectangle rather than going through
    // setCurrentIndex, so the tab bar's own click handling runs.
    QTabBar* configTabs = window->findChild<QTabWidget*>(u"tabsConfig"_s)->tabBar();
    QTest::mouseClick(configTabs, Qt::LeftButton, {}, configTabs->tabRect(1).center());
    // The option starts unchecked. Each click writes the setting at once, as the read after each
    // click shows. The second click returns it to "False", so later steps see the option as it
    // was.
    QVERIFY(!window->chkConfigMarkVisitedProps->isChecked());
    Click(window->chkConfigMarkVisitedProps);
    QCOMPARE(ReadSetting(Setting::MarkVisitedProps), u"True"_s);
    Click(window->chkConfigMarkVisitedProps);
    QCOMPARE(ReadSetting(Setting::MarkVisitedProps), u"False"_s);

    Click(window->btnFLProps);
    TPropertyList* list = window->Properties()->PropertyList;
    // Counts the saved selections; a fresh install has none.
    QCOMPARE(window->Properties()->lblBtnPropSelections2->text(), u"0 guardadas"_s);

    // The header box marks the page and, with every row marked, unmarks it again.
    int markable = 0;
    // Only enabled boxes count, because those are the rows the header box can mark. The total is
    // what Marks must hold after the first click on txtSelectAll.
    for (int i = 0; i < list->lstboxResult->count(); ++i)
        if (auto* box = InRow<QCheckBox>(list, i, "chkMark"); box && box->isEnabled())
            ++markable;
    // More than three rows are needed so that marking three later is not the same as marking the
    // whole page.
    QVERIFY(markable > 3);
    Click(list->txtSelectAll);
    QCOMPARE(Marks().Count(), markable);
    // The side button's label tracks the mark count in the plural form used for more than one.
    QCOMPARE(window->Properties()->lblBtnPropMarks2->text(), u"%1 propiedades"_s.arg(Marks().Count()));
    Click(list->txtSelectAll);
    QCOMPARE(Marks().Count(), 0);

    // The card's toggle marks the property shown.
    QTest::mouseClick(list->lstboxResult->viewport(), Qt::LeftButton, {},
                      list->lstboxResult->visualItemRect(list->lstboxResult->item(0)).center());
    QCOMPARE(window->Properties()->ResultMode, int(TRMFicha));
    QCOMPARE(window->Properties()->PropertyCard->btnPropMark->text(), u"Marcar"_s);
    // Each click on the card's button flips its caption and the property's mark. The label then
    // switches to the singular "1 propiedad".
    Click(window->Properties()->PropertyCard->btnPropMark);
    QCOMPARE(window->Properties()->PropertyCard->btnPropMark->text(), u"Desmarcar"_s);
    QVERIFY(Marks().IsMarked(window->Properties()->PropertyCard->PropertyCode()));
    QCOMPARE(window->Properties()->lblBtnPropMarks2->text(), u"1 propiedad"_s);
    Click(window->Properties()->PropertyCard->btnPropMark);
    QCOMPARE(Marks().Count(), 0);
    // Returns to the list so that MarkBox finds the row boxes again.
    Click(window->Properties()->btnPropCardBack);

    // Three marks, then the marked list with its tools and its select-all box.
    for (int i = 0; i < 3; ++i) {
        // With i running 0, 1, 2, this takes the i-th enabled box on the page.
        QCheckBox* box = MarkBox(list, i);
        Click(box);
    }
    QCOMPARE(Marks().Count(), 3);
    QVERIFY(!window->Properties()->btnSLPropMarks->isChecked());
    // The marks button switches the list to TRMMarkAmpliado, which shows only the marked
    // properties along with the marks' own tools.
    Click(window->Properties()->btnSLPropMarks);
    QCOMPARE(list->CurrentMode(), int(TRMMarkAmpliado));
    QVERIFY(window->Properties()->btnSLPropMarks->isChecked());
    QVERIFY(list->txtSelectAll->isVisible());
    QVERIFY(list->btnPropMarkQuitar->isVisible());
    SaveShotsAtSizes(window, u"sel-marked-list"_s);

    // "Guardar": a new selection with a client, typed and chosen with the keyboard.
    QString client;
    // The handler runs while the dialog is shown, and the click that opens it comes only after
    // registration. client is captured by reference so the row can be compared with whatever the
    // combo held.
    driver.On("TfrmSelectSave", [&](QWidget* w) {
        auto* dialog = static_cast<TfrmSelectSave*>(w);
        SaveShot(dialog, u"sel-dialog-save"_s);
        QCOMPARE(QApplication::focusWidget(), dialog->edtSelectName);
        // Nothing of the user's own to add to yet.
        QVERIFY(!dialog->rbAdd->isEnabled());
        // The typed text loses "<" and ">", as the next check shows: "Para Gomez <1>" becomes
        // "Para Gomez 1".
        ProgramFixture::Type(u"Para Gomez <1>"_s);
        QCOMPARE(dialog->edtSelectName->text(), u"Para Gomez 1"_s);
        ProgramFixture::Key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->cboClient);
        // Down picks the next entry in the client combo. Its text is recorded rather than assumed,
        // so the test does not depend on which clients the installation holds.
        ProgramFixture::Key(Qt::Key_Down);
        client = dialog->cboClient->currentText();
        Click(dialog->btnSave);
    });
    Click(list->btnSelectSave);
    // The switch to TRMSelecciones happens after the dialog has closed, so the check waits for it.
    QTRY_COMPARE(list->CurrentMode(), int(TRMSelecciones));
    QVERIFY(!client.isEmpty());
    // Saving uses up the marks: the count and the marks label both go back to zero.
    QCOMPARE(Marks().Count(), 0);
    QCOMPARE(window->Properties()->lblBtnPropMarks2->text(), u"0 propiedades"_s);
    QCOMPARE(window->Properties()->lblBtnPropSelections2->text(), u"1 guardada"_s);
    QCOMPARE(list->lstboxResult->count(), 1);
    QCOMPARE(CellText(list, 0, "txtName"), u"Para Gomez 1"_s);
    QCOMPARE(CellText(list, 0, "txtClient"), client);
    QVERIFY(CellText(list, 0, "txtUser").startsWith(u"Mi ("_s));
    // With no row's chkSelect ticked, the join button stays disabled.
    QVERIFY(!list->btnSelectJoin->isEnabled());
    // The new selection's code is looked up by name. Its member rows must number 3, one for each
    // marked property.
    const qint64 code = Number(u"SELECT `Selec_Codigo` FROM `W_Selecciones` WHERE `Selec_Nombre`=\"Para Gomez 1\";"_s);
    QCOMPARE(Number(u"SELECT COUNT(*) FROM `W_SeleccionesProps` WHERE `Selec_Codigo`=%1;"_s.arg(code)), 3);
    SaveShotsAtSizes(window, u"sel-selections-list"_s);

    // Its properties; a member taken out with its box.
    Click(InRow<QLabel>(list, 0, "txtName"));
    QTRY_COMPARE(list->CurrentMode(), int(TRMSelecPropAmpliado));
    QCOMPARE(list->ResultSet()->RecordCount(), 3);
    QVERIFY(list->lblPropListTitle->text().contains(u"Para Gomez 1"_s));
    QVERIFY(!list->txtSelectAll->isVisible());
    SaveShotsAtSizes(window, u"sel-selection-properties"_s);
    // In this mode the first row's box takes the property out of the selection. The count drops
    // from 3 to 2, both in the result set and in W_SeleccionesProps.
    Click(MarkBox(list, 0));
    QTRY_COMPARE(list->ResultSet()->RecordCount(), 2);
    QCOMPARE(Number(u"SELECT COUNT(*) FROM `W_SeleccionesProps` WHERE `Selec_Codigo`=%1;"_s.arg(code)), 2);

    // Back to the list: duplicate the chosen selection.
    Click(window->Properties()->btnSLPropSelections);
    QCOMPARE(list->CurrentMode(), int(TRMSelecciones));
    // With one row ticked, join and share are enabled, but the merge dialog offers only
    // duplication.
    Click(InRow<QCheckBox>(list, 0, "chkSelect"));
    QVERIFY(list->btnSelectJoin->isEnabled());
    QVERIFY(list->btnSelectShare->isEnabled());
    driver.On("TfrmSelectMerge", [&](QWidget* w) {
        auto* dialog = static_cast<TfrmSelectMerge*>(w);
        SaveShot(dialog, u"sel-dialog-merge"_s);
        QVERIFY(dialog->rbDuplicate->isChecked());
        QVERIFY(!dialog->rbJoin->isEnabled());
        QVERIFY(!dialog->edtNewName->isEnabled());
        Click(dialog->btnApply);
    });
    Click(list->btnSelectJoin);
    QTRY_COMPARE(list->lstboxResult->count(), 2);
    QCOMPARE(window->Properties()->lblBtnPropSelections2->text(), u"2 guardadas"_s);
    // The copy is whichever of the two rows is not the original: if the original is row 0, the
    // copy is row 1, and otherwise it is row 0.
    const int copy = RowNamed(list, u"Para Gomez 1"_s) == 0 ? 1 : 0;
    QVERIFY(CellText(list, copy, "txtName").startsWith(u"Para Gomez 1_Dup. "_s));
    // The duplicate carries no client, so its client cell is empty.
    QCOMPARE(CellText(list, copy, "txtClient"), QString());
    // Kept for the edit dialog, which must refuse this name as already taken.
    const QString copyName = CellText(list, copy, "txtName");

    // Shared with a colleague through the row's share picture.
    const int colleague = int(Number(u"SELECT `Usuario_Codigo` FROM `W_Usuarios` WHERE `Inmo_Codigo`=7 AND "
                                     u"`Usuario_Login`=\"carga1\";"_s));
    // The current user's display name. The colleague must later see it as the owner of the shared
    // selection.
    const QString me =
        ReadValue(u"W_Usuarios"_s, u"Usuario_Nombre"_s, u"Usuario_Codigo"_s, QString::number(SessionUserCode));
    driver.On("TfrmSelectShare", [&](QWidget* w) {
        auto* dialog = static_cast<TfrmSelectShare*>(w);
        QCOMPARE(dialog->lstboxSelections->count(), 1);
        // The dialog describes the selection by its member count, which is 2 after the removal
        // above.
        QVERIFY(dialog->lstboxSelections->item(0)->text().contains(u"2 propiedades - Cliente: "_s));
        QCheckBox* box = dialog->UserBox(colleague);
        QVERIFY(box);
        QCOMPARE(box->checkState(), Qt::Unchecked);
        Click(box);
        QCOMPARE(box->checkState(), Qt::Checked);
        SaveShot(dialog, u"sel-dialog-share"_s);
        Click(dialog->btnApply);
    });
    // The row is found by name rather than by index on every use, because the list now holds two
    // rows.
    Click(InRow<QToolButton>(list, RowNamed(list, u"Para Gomez 1"_s), "imgSelectShare"));
    // The share row is written after the dialog applies, so the count is polled.
    QTRY_COMPARE(Number(u"SELECT COUNT(*) FROM `W_SeleccionesCompartidas` WHERE `Selec_Codigo`=%1 AND "
                        u"`Usuario_Codigo`=%2;"_s.arg(code)
                            .arg(colleague)),
                 qint64(1));
    // Once shared, the row's share button switches to the "On" picture.
    QCOMPARE(InRow<QToolButton>(list, RowNamed(list, u"Para Gomez 1"_s), "imgSelectShare")->property("picture"),
             QVariant(u"imgSelectShareOn"_s));

    // The edit dialog's name rules: empty, taken, and the selection's own name.
    driver.On("TfrmSelectEdit", [&](QWidget* w) {
        auto* dialog = static_cast<TfrmSelectEdit*>(w);
        QCOMPARE(dialog->edtSelectName->text(), u"Para Gomez 1"_s);
        QCOMPARE(dialog->cboClient->currentText(), client);
        SaveShot(dialog, u"sel-dialog-edit"_s);
        QCOMPARE(QApplication::focusWidget(), dialog->edtSelectName);
        // Ctrl+A then Delete empties the field. Spaces alone are refused, and the field is left
        // empty afterwards.
        ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
        ProgramFixture::Key(Qt::Key_Delete);
        ProgramFixture::Type(u"   "_s);
        Click(dialog->btnSave);
        QCOMPARE(dialog->lblMsg->text(), u"El nombre de la selección no es válido."_s);
        QCOMPARE(dialog->edtSelectName->text(), QString());
        Click(dialog->edtSelectName);
        // Typing the copy's name is refused as taken, and the dialog stays open for another try.
        ProgramFixture::Type(copyName);
        Click(dialog->btnSave);
        QCOMPARE(dialog->lblMsg->text(), u"El nombre ya existe, por favor elija otro."_s);
        QVERIFY(dialog->isVisible());
        Click(dialog->edtSelectName);
        ProgramFixture::Key(Qt::Key_A, Qt::ControlModifier);
        // The selection's own name with spaces around it is accepted. The row is still found under
        // the exact name "Para Gomez 1", so the spaces are not kept.
        ProgramFixture::Type(u" Para Gomez 1 "_s);
        Click(dialog->btnSave);
    });
    Click(InRow<QToolButton>(list, RowNamed(list, u"Para Gomez 1"_s), "imgSelectMod"));
    // Waits until the edit dialog has actually been driven before checking the result.
    QTRY_VERIFY(driver.seen.contains(u"TfrmSelectEdit"_s));
    QTRY_VERIFY(RowNamed(list, u"Para Gomez 1"_s) >= 0);

    // The two joined into a third; then that one and the copy joined, the originals deleted.
    const auto join = [&](const QString& name, bool deleteOriginals) {
        driver.On("TfrmSelectMerge", [=](QWidget* w) {
            auto* dialog = static_cast<TfrmSelectMerge*>(w);
            QVERIFY(dialog->rbJoin->isEnabled());
            Click(dialog->rbJoin);
            QVERIFY(dialog->edtNewName->isEnabled());
            Click(dialog->edtNewName);
            ProgramFixture::Type(name);
            if (deleteOriginals)
                Click(dialog->chkDelete);
            SaveShot(dialog, u"sel-dialog-join"_s);
            Click(dialog->btnApply);
        });
        Click(list->btnSelectJoin);
    };
    // Ticks both rows, the original and its copy, for the first join.
    Click(InRow<QCheckBox>(list, 0, "chkSelect"));
    Click(InRow<QCheckBox>(list, 1, "chkSelect"));
    join(u"Todas juntas"_s, false);
    // A join without deleting adds a third selection next to the two sources.
    QTRY_COMPARE(list->lstboxResult->count(), 3);
    const qint64 joined =
        Number(u"SELECT `Selec_Codigo` FROM `W_Selecciones` WHERE `Selec_Nombre`=\"Todas juntas\";"_s);
    // Both sources hold the same two properties, since the copy was made from the original after
    // the removal. Their union is therefore 2, not 4.
    QCOMPARE(Number(u"SELECT COUNT(*) FROM `W_SeleccionesProps` WHERE `Selec_Codigo`=%1;"_s.arg(joined)), 2);
    // Ticks the joined selection and the copy, which is found by the "_Dup. " in its name.
    Click(InRow<QCheckBox>(list, RowNamed(list, u"Todas juntas"_s), "chkSelect"));
    for (int i = 0; i < list->lstboxResult->count(); ++i)
        if (CellText(list, i, "txtName").contains(u"_Dup. "_s))
            Click(InRow<QCheckBox>(list, i, "chkSelect"));
    // With the originals deleted, the count goes from 3 to 2: two sources removed and "Otra"
    // added.
    join(u"Otra"_s, true);
    QTRY_COMPARE(list->lstboxResult->count(), 2);
    QCOMPARE(window->Properties()->lblBtnPropSelections2->text(), u"2 guardadas"_s);
    QVERIFY(RowNamed(list, u"Otra"_s) >= 0);
    QVERIFY(RowNamed(list, u"Para Gomez 1"_s) >= 0);
    // A row's delete picture asks first.
    const size_t asked = messages.shown.size();
    Click(InRow<QToolButton>(list, RowNamed(list, u"Otra"_s), "imgSelectDel"));
    QCOMPARE(messages.shown.size(), asked + 1);
    // The question names the selection in quotes. The scripted answer lets the deletion go ahead,
    // as the drop to one row shows.
    QCOMPARE(messages.shown.back().text, u"¿Desea eliminar la selección \"Otra\"?"_s);
    QCOMPARE(list->lstboxResult->count(), 1);
    QCOMPARE(window->Properties()->lblBtnPropSelections2->text(), u"1 guardada"_s);

    // The colleague on the same installation: offered, hidden until accepted.
    // The installation is validated, so that the next start sends what was made here.
    TStatusAnswer validation;
    // An empty string back means the validation request succeeded.
    QCOMPARE(RequestValidationKey(CurrentSessionValues(), u"DEMO0007"_s, validation), QString());
    m_program->Close();
    // A new run of the program: what the previous one left in the process goes with it.
    ForceClose = false;
    CloseDatabase();
    ClearSession();
    options.user = u"carga1"_s;
    // Whoever enters for the first time here accepts the terms.
    options.dialogs = [](DialogDriver& start) {
        start.On("TfrmToS", [](QWidget* w) {
            auto* terms = static_cast<TfrmToS*>(w);
            // The form is filled and confirmed directly rather than with mouse clicks.
            terms->chkAgree->setChecked(true);
            terms->btnOk->click();
        });
    };
    window = m_program->Start(options);
    // On failure, the message joins the fixture's error, the dialogs seen during start and the
    // last 12 log lines.
    QVERIFY2(window,
             qPrintable(m_program->Error() + u"\n"_s + m_program->DialogsSeen().join(u' ') + u"\n"_s +
                        m_program->Root().LogLines().mid(m_program->Root().LogLines().size() - 12).join(u'\n')));
    // The list is read again from the new window; the old pointer belonged to the closed one.
    list = window->Properties()->PropertyList;
    Click(window->btnFLProps);
    Click(window->Properties()->btnSLPropSelections);
    // The colleague starts with an empty list: the shared selection is not shown until it has been
    // accepted.
    QCOMPARE(list->CurrentMode(), int(TRMNone));
    QCOMPARE(list->lblEmptyList->text(), u"No hay selecciones guardadas"_s);
    // The start sent the selections and brought them back under the service's codes.
    const qint64 sent = Number(u"SELECT `Selec_Codigo` FROM `W_Selecciones` WHERE `Selec_Nombre`=\"Para Gomez 1\";"_s);
    QVERIFY(sent > 0 && sent < 2147473647);
    driver.On("TfrmSelectOthers", [&](QWidget* w) {
        auto* dialog = static_cast<TfrmSelectOthers*>(w);
        QCOMPARE(dialog->Rows().size(), 1);
        // Each offered selection has a row whose object name is built from its code.
        auto* row = dialog->rectOthers->findChild<QWidget*>(u"rowOther%1"_s.arg(sent));
        QVERIFY(row);
        QCheckBox* see = row->findChild<QCheckBox*>(u"chkSee"_s);
        // The box starts unchecked; ticking it and applying accepts the selection.
        QVERIFY(!see->isChecked());
        Click(see);
        SaveShot(dialog, u"sel-dialog-others"_s);
        Click(dialog->btnApply);
    });
    Click(list->btnSelectOthers);
    QTRY_COMPARE(list->CurrentMode(), int(TRMSelecciones));
    QCOMPARE(list->lstboxResult->count(), 1);
    // The owner column shows the first user's name, not the colleague's.
    QCOMPARE(CellText(list, 0, "txtUser"), me);
    QCOMPARE(InRow<QToolButton>(list, 0, "imgSelectShare")->property("picture"), QVariant(u"imgSelectShareByOther"_s));
    // A selection shared by someone else can't be deleted here, so its delete button is disabled.
    QVERIFY(!InRow<QToolButton>(list, 0, "imgSelectDel")->isEnabled());
    SaveShotsAtSizes(window, u"sel-selections-of-others"_s);
    // Only the colleague's share row waits to go up; the owner's selection is as he left it.
    QCOMPARE(Number(u"SELECT COUNT(*) FROM `W_SeleccionesCompartidas` WHERE `Selec_EstadoCompartida`=\"AM\";"_s), 1);
    QVERIFY(driver.seen.contains(u"TfrmSelectOthers"_s));
}

QTEST_MAIN(TestSelectionWindows)
#include "test_SelectionWindows.moc"
