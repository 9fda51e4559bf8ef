// Stored searches as a user meets them: saved from the filter panel, found again after a
// restart, loaded, deleted, sent to the service, a client's search in its own view, and the
// new matches that a synchronisation brings from the rest of the network.
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/DBSchema.h"
#include "db/uDB.h"
#include "search/NewMatches.h"
#include "support/DialogDriver.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "support/TestRoot.h"
#include "support/WindowSync.h"
#include "ui/properties/FilterPanel.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/PropertySection.h"
#include "ui/properties/StoredSearchBox.h"
#include "ui/properties/TfrmFilterSave.h"
#include "ui/shell/TfrmMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString LocalValue(const QString& sql)
{
    std::unique_ptr<TResultSet> rows;
    if (!DB() || !DB()->QueryNoCount(sql, rows) || !rows || rows->RecordCount() == 0)
        return u"<none>"_s;
    return rows->AsStringAt(0);
}

// A client's search as another workstation of the agency saved it: houses, any price.
const QString kClientSearch =
    u"{<Ubicacion()><Edificacion(1)><Situacion()><Estado()><Inmobiliaria()><Pais()><Provincia()><Partido()>"
    u"<Localidad()><Zona()><Calle()><Barrio()><Precio(0,0)><Moneda(0)><Ingreso(0,0)><Modificado(0,0)><SupTno(0,0)>"
    u"<SupCub(0,0)><Dormitorios(0,0)><Ambientes(0,0)><Plantas(0,0)><Banio(0,0)><Anio(0,0)><Texto()>"
    u"<Dependencias(-1)><Cochera(-1)><Telefono(-1)><AEstrenar(-1)><EnCero(0)>}"_s;

} // namespace

class TestStoredSearchWindow : public QObject {
    Q_OBJECT

private:
    // These members are shared by all the test functions. Each test relies on what the earlier
    // ones saved, so they must run in declaration order.
    std::unique_ptr<ProgramFixture> program;
    std::unique_ptr<ScriptedAnswerer> answers;
    // Reassigned after every restart, together with panel, because both belong to the window that
    // is current at the time.
    QPointer<TfrmMain> window;
    TFilterPanel* panel = nullptr;
    QString clientName;
    int clientCode = 0;

    // Searches only under the current panel, so after a restart panel has to be updated first. A
    // missing control logs a warning and returns null.
    template <typename T> T* Child(const QString& name)
    {
        T* child = panel->findChild<T*>(name);
        if (!child)
            qWarning("no control %s", qPrintable(name));
        return child;
    }
    QListWidget* Stored() { return Child<QListWidget>(u"lstboxStoredSrch"_s); }
    void Click(const QString& button) { QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton); }
    // Requires an exact text match; with duplicates, the first item found is returned.
    QListWidgetItem* Entry(const QString& text)
    {
        const QList<QListWidgetItem*> items = Stored()->findItems(text, Qt::MatchExactly);
        return items.isEmpty() ? nullptr : items.first();
    }
    // Clicks a quarter of the item's width left of its centre: for an item 400 wide, centre x 200,
    // the click lands at x 100. With twice, a press and a double click follow the first click, as
    // a real double click does.
    void ClickEntry(QListWidget* list, QListWidgetItem* item, bool twice = false)
    {
        list->scrollToItem(item);
        const QPoint at = list->visualItemRect(item).center() - QPoint(list->visualItemRect(item).width() / 4, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice) {
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        }
    }
    // Returns false when the filter list has no such entry, so callers can wrap the call in
    // QVERIFY.
    bool ClickFilterEntry(const QString& text)
    {
        QListWidget* list = Child<QListWidget>(u"lstboxFilter1"_s);
        const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        list->scrollToItem(items.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
        return true;
    }
    // Returns -1 when the property list has no result set yet, which keeps that apart from a
    // search with no matches.
    int Apply()
    {
        Click(u"btnFilterApply"_s);
        TResultSet* rows = window->Properties()->PropertyList->ResultSet();
        return rows ? rows->RecordCount() : -1;
    }
    // Saves the filter on show as a new search through the dialog, typing its name.
    void SaveAs(const QString& name, bool shot = false)
    {
        DialogDriver driver;
        // name and shot are copied into the handler, which runs during the click that follows.
        driver.On("TfrmFilterSave", [name, shot](QWidget* dialog) {
            auto* save = static_cast<TfrmFilterSave*>(dialog);
            QCOMPARE(QApplication::focusWidget(), save->edtFilterName);
            ProgramFixture::Type(name);
            if (shot)
                SaveShot(save, u"srch-filter-save"_s);
            QTest::mouseClick(save->btnOk, Qt::LeftButton);
        });
        Click(u"btnFilterSave"_s);
        QVERIFY(driver.seen.contains(u"TfrmFilterSave"_s));
        // The dialog lives as long as the program; it is shown again for the next save.
        FilterSaveDialog()->setProperty("driven", false);
    }
    // Runs a synchronisation from the current window, as the user would start one.
    void Synchronise() { SynchroniseFromWindow(window); }

private Q_SLOTS:
    void initTestCase()
    {
        ServiceOptions service;
        // The service is filled with 400 properties.
        service.properties = 400;
        // The rest of the network changes only when a test asks it to.
        service.arguments = {u"--churn"_s, u"3600"_s, u"--churn-seed"_s, u"20261209"_s};
        // One fixture serves the whole class. It is created here, not per test, so the tests can
        // build on one another.
        program = std::make_unique<ProgramFixture>(service);
        QVERIFY2(program->Error().isEmpty(), qPrintable(program->Error()));
        {
            // A client whose search another workstation stored, delivered with the agency's data.
            MasterDb master(program->Service().DataFolder());
            // Takes the lowest code among the agency's clients with Cli_Tipo 0.
            clientCode = master
                             .Value(u"SELECT MIN(`Cli_Codigo`) FROM `W_Clientes` WHERE `Inmo_Codigo`=7 AND "
                                    u"`Cli_Tipo`=0;"_s)
                             .toInt();
            clientName =
                master.Value(u"SELECT `Cli_Nombre` FROM `W_Clientes` WHERE `Cli_Codigo`=%1;"_s.arg(clientCode));
            const QString admin = master.Value(
                u"SELECT `Usuario_Codigo` FROM `W_Usuarios` WHERE `Inmo_Codigo`=7 AND `Usuario_Login`='admin';"_s);
            QVERIFY(clientCode > 0 && !admin.isEmpty());
            // A fixed save time and user go with the search, so the client view's date and author
            // labels can be checked.
            QVERIFY(master.Exec(u"UPDATE `W_Clientes` SET `Cli_Filtro`='%1', `Cli_FiltroFecha`='2026-11-20 09:30:00', "
                                u"`Cli_FiltroUsuario`=%2 WHERE `Cli_Codigo`=%3;"_s.arg(kClientSearch, admin)
                                    .arg(clientCode)));
        }
        QVERIFY2(program->Install(), qPrintable(program->Error()));
        window = program->Start();
        QVERIFY2(window, qPrintable(program->Error()));
        QTest::mouseClick(window->btnFLProps, Qt::LeftButton);
        panel = window->Properties()->FilterPanel;
        // Created after start-up; from here on, message boxes are answered by the script.
        answers = std::make_unique<ScriptedAnswerer>();
    }

    void cleanupTestCase()
    {
        answers.reset();
        // If the fixture was never created there are no calls to copy. Otherwise they are copied
        // before the reset destroys the fixture.
        const auto calls = program ? program->Fatal().calls : decltype(program->Fatal().calls){};
        program.reset();
        QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
    }

    void savedSearchSurvivesARestart()
    {
        // The client's search is already listed before anything is saved. Load stays disabled
        // while no entry is selected.
        QVERIFY(Entry(u"Búsqueda para "_s + clientName));
        QVERIFY(!Child<QPushButton>(u"btnStoredSrchLoad"_s)->isEnabled());
        Click(u"btnFilterEdif"_s);
        QVERIFY(ClickFilterEntry(u"Casa"_s));
        Child<QLineEdit>(u"edtFilterPrecioHasta"_s)->setFocus();
        ProgramFixture::Type(u"90000000"_s);
        // Remembered to compare with the count after a restart and with the support tool's row
        // count.
        const int count = Apply();
        QVERIFY(count > 0);

        // A ")" would cut the stored text short: refused before the dialog opens.
        Child<QLineEdit>(u"edtFilterTexto"_s)->setFocus();
        ProgramFixture::Type(u"jardin)"_s);
        answers->shown.clear();
        {
            DialogDriver driver;
            // The handler would reject the dialog if it opened, but the check that follows
            // requires that it never appeared.
            driver.On("TfrmFilterSave", [](QWidget* dialog) { static_cast<TfrmFilterSave*>(dialog)->reject(); });
            Click(u"btnFilterSave"_s);
            QVERIFY(!driver.seen.contains(u"TfrmFilterSave"_s));
            FilterSaveDialog()->setProperty("driven", false);
        }
        QCOMPARE(answers->shown.size(), size_t(1));
        // Exactly one message, and it quotes the refused character.
        QVERIFY(answers->shown[0].text.contains(u"\")\""_s));
        QCOMPARE(LocalValue(u"SELECT COUNT(*) FROM `W_Filtros`;"_s), u"0"_s);
        Child<QLineEdit>(u"edtFilterTexto"_s)->clear();

        SaveAs(u"Casas hasta 90 millones"_s, true);
        QVERIFY(Entry(u"Casas hasta 90 millones"_s));
        // A new search starts in state "AM" until it has been uploaded.
        QCOMPARE(
            LocalValue(u"SELECT `Filtro_Estado` FROM `W_Filtros` WHERE `Filtro_Nombre`='Casas hasta 90 millones';"_s),
            u"AM"_s);
        // The same name again is refused in the dialog, which stays open.
        {
            DialogDriver driver;
            QString message;
            driver.On("TfrmFilterSave", [&message](QWidget* dialog) {
                auto* save = static_cast<TfrmFilterSave*>(dialog);
                ProgramFixture::Type(u"Casas hasta 90 millones"_s);
                QTest::mouseClick(save->btnOk, Qt::LeftButton);
                // The message is read while the dialog is still open, before Cancel closes it.
                message = save->lblMsg->text();
                QVERIFY(save->isVisible());
                QTest::mouseClick(save->btnCancel, Qt::LeftButton);
            });
            Click(u"btnFilterSave"_s);
            QCOMPARE(message, FilterSaveText::NameTaken);
            FilterSaveDialog()->setProperty("driven", false);
        }

        // Sent to the service, which keeps the very same text.
        const QString text = LocalValue(u"SELECT `Filtro_Parametros` FROM `W_Filtros`;"_s);
        Synchronise();
        const QString code = LocalValue(u"SELECT `Filtro_Codigo` || '|' || `Filtro_Estado` FROM `W_Filtros`;"_s);
        // Code and state come back joined by "|". After the upload the state is "OK" and the code
        // is below kLocalCodeFirst.
        QVERIFY2(code.endsWith(u"|OK"_s) && code.section(u'|', 0, 0).toLongLong() < kLocalCodeFirst, qPrintable(code));
        MasterDb master(program->Service().DataFolder());
        QCOMPARE(master.Value(u"SELECT `Filtro_Parametros` FROM `W_Filtros` WHERE `Filtro_Codigo`=%1;"_s.arg(
                     code.section(u'|', 0, 0))),
                 text);
        // The list shows the code the upload gave at once: the search loads without a word.
        QTest::mouseClick(window->btnFLProps, Qt::LeftButton);
        QListWidgetItem* uploaded = Entry(u"Casas hasta 90 millones"_s);
        QVERIFY(uploaded);
        // The item's UserRole data holds the search's code, which must already be the one the
        // upload gave.
        QCOMPARE(uploaded->data(Qt::UserRole).toString(), code.section(u'|', 0, 0));
        // Clearing the filter first makes the load visible in the price field.
        Click(u"btnFilterNew"_s);
        QCOMPARE(Child<QLineEdit>(u"edtFilterPrecioHasta"_s)->text(), QString());
        answers->shown.clear();
        ClickEntry(Stored(), Entry(u"Casas hasta 90 millones"_s), true);
        QVERIFY2(answers->shown.empty(), answers->shown.empty() ? "" : qPrintable(answers->shown[0].text));
        // The loaded price is shown with dot separators: 90000000 becomes "90.000.000".
        QCOMPARE(Child<QLineEdit>(u"edtFilterPrecioHasta"_s)->text(), u"90.000.000"_s);
        // The support tool finds as many rows with the text the service holds.
        QProcess tool;
        // The tool gets the database file and the stored text. Its output must contain "filas: "
        // followed by the count found in the window.
        tool.start(QStringLiteral(KORVEL_TOOL_BIN), {u"filter"_s, Paths.DatabaseFile, text});
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.readAllStandardOutput().contains(u"filas: %1"_s.arg(count).toUtf8()),
                 qPrintable(QString::fromUtf8(tool.readAllStandardError())));

        // After the restart the panel pointer is read again, and the saved search must load and
        // apply to the same count.
        program->Close();
        window = program->Start();
        QVERIFY2(window, qPrintable(program->Error()));
        QTest::mouseClick(window->btnFLProps, Qt::LeftButton);
        panel = window->Properties()->FilterPanel;
        QListWidgetItem* saved = Entry(u"Casas hasta 90 millones"_s);
        QVERIFY(saved);
        ClickEntry(Stored(), saved, true);
        QCOMPARE(Child<QLineEdit>(u"edtFilterPrecioHasta"_s)->text(), u"90.000.000"_s);
        QVERIFY(Child<QPushButton>(u"btnStoredSrchDel"_s)->isEnabled());
        QCOMPARE(Apply(), count);
    }

    void clientSearchOpensTheClientView()
    {
        QListWidgetItem* item = Entry(u"Búsqueda para "_s + clientName);
        QVERIFY(item);
        // A single click selects the entry, which is enough to enable Load.
        ClickEntry(Stored(), item);
        QVERIFY(Child<QPushButton>(u"btnStoredSrchLoad"_s)->isEnabled());
        Click(u"btnStoredSrchLoad"_s);
        QVERIFY(panel->StoredSearches()->InClientView());
        QVERIFY(Child<QWidget>(u"layoutFilterClient"_s)->isVisible());
        // The client view replaces the stored list.
        QVERIFY(!Stored()->isVisible());
        QCOMPARE(Child<QLabel>(u"lblFilterCliName"_s)->text(), clientName);
        QCOMPARE(Child<QLabel>(u"lblFilterCliDate"_s)->text(), u"Guardada el 20/11/2026 09:30"_s);
        QVERIFY(Child<QLabel>(u"lblFilterCliUser"_s)->text().startsWith(u"Por "_s));
        QVERIFY(panel->State().Codes(FilterList::Edificacion).contains(1));
        SaveShotsAtSizes(window, u"srch-client-view"_s);

        // Saving in the client view writes the client's search, marked for upload.
        Child<QLineEdit>(u"edtFilterPrecioDesde"_s)->setFocus();
        ProgramFixture::Type(u"50000"_s);
        answers->shown.clear();
        Click(u"btnFilterSave"_s);
        // Saving in the client view opens no dialog and shows one information message.
        QCOMPARE(answers->shown.size(), size_t(1));
        QCOMPARE(answers->shown[0].kind, TMessageKind::Information);
        const QString row = LocalValue(
            u"SELECT `Cli_Estado` || '|' || `Cli_Filtro` FROM `W_Clientes` WHERE `Cli_Codigo`=%1;"_s.arg(clientCode));
        QVERIFY2(row.startsWith(u"AM|"_s) && row.contains(u"<Precio(50000,0)>"_s), qPrintable(row));
        // The date label now shows today's date, because the save replaced the stored time.
        QVERIFY(Child<QLabel>(u"lblFilterCliDate"_s)
                    ->text()
                    .startsWith(u"Guardada el "_s + QDate::currentDate().toString(u"dd/MM/yyyy"_s)));

        // Cancel leaves the client view and brings the stored list back.
        Click(u"btnFilterCancel"_s);
        QVERIFY(!panel->StoredSearches()->InClientView());
        QVERIFY(Stored()->isVisible());

        // From a client's record, for a client without a search yet: the name says so until
        // the first one is saved, which then shows in the list.
        const QString other = LocalValue(u"SELECT `Cli_Codigo` FROM `W_Clientes` WHERE `Inmo_Codigo`=7 AND "
                                         u"COALESCE(`Cli_Filtro`, '')='' AND `Cli_Tipo`=0 ORDER BY 1 LIMIT 1;"_s);
        const QString otherName =
            LocalValue(u"SELECT `Cli_Nombre` FROM `W_Clientes` WHERE `Cli_Codigo`=%1;"_s.arg(other));
        // Opened directly, as a client's record does.
        panel->StoredSearches()->OpenClientView(other.toInt(), otherName);
        // A " *" after the name and a hidden date mark a client without a saved search. Saving
        // removes the mark and shows the date.
        QCOMPARE(Child<QLabel>(u"lblFilterCliName"_s)->text(), otherName + u" *"_s);
        QVERIFY(!Child<QLabel>(u"lblFilterCliDate"_s)->isVisible());
        Click(u"btnFilterEdif"_s);
        QVERIFY(ClickFilterEntry(u"Casa"_s));
        Click(u"btnFilterSave"_s);
        QCOMPARE(Child<QLabel>(u"lblFilterCliName"_s)->text(), otherName);
        QVERIFY(Child<QLabel>(u"lblFilterCliDate"_s)->isVisible());
        Click(u"btnFilterCancel"_s);
        QVERIFY(Entry(u"Búsqueda para "_s + otherName));
    }

    void damagedSearchIsRefusedAndTheListStillWorks()
    {
        // The stored text is cut off inside the price field, so it can't be parsed.
        QVERIFY(DB()->ExecNoCount(u"UPDATE `W_Filtros` SET `Filtro_Parametros`='{<Precio(1,2' WHERE `Filtro_Nombre`="
                                  u"'Casas hasta 90 millones';"_s));
        answers->shown.clear();
        ClickEntry(Stored(), Entry(u"Casas hasta 90 millones"_s), true);
        // Loading it gives exactly one error message and no fatal call.
        QCOMPARE(answers->shown.size(), size_t(1));
        QCOMPARE(answers->shown[0].kind, TMessageKind::Error);
        QVERIFY(program->Fatal().calls.empty());
        // The other entry still loads.
        ClickEntry(Stored(), Entry(u"Búsqueda para "_s + clientName), true);
        QVERIFY(panel->StoredSearches()->InClientView());
        Click(u"btnFilterCancel"_s);
    }

    void newMatchesAfterTheNetworkChanged()
    {
        // Listings that entered the network today, whatever else they are.
        Click(u"btnFilterNew"_s);
        auto* from = Child<QDateEdit>(u"edtFilterIngresoDesde"_s);
        // As the Tab key enters it: the day selected, the rest typed over section by section.
        from->setFocus(Qt::TabFocusReason);
        ProgramFixture::Type(QDate::currentDate().toString(u"ddMMyyyy"_s));
        QCOMPARE(from->date(), QDate::currentDate());
        SaveAs(u"Nuevas de hoy"_s);

        // Other agencies at work until one of them lists a new property.
        MasterDb master(program->Service().DataFolder());
        const QString listed = u"SELECT `Prop_Codigo` FROM `W_Propiedades` WHERE `Prop_CodigoInterno` LIKE 'N-%' "
                               u"AND `Prop_Publica`=1 AND `Prop_Estado`=2 ORDER BY 1;"_s;
        const QStringList before = master.Column(listed);
        QStringList added;
        for (int batch = 0; batch < 20 && added.isEmpty(); ++batch) {
            // Each request must be answered with status 200.
            QCOMPARE(program->Service().Post(u"/admin/churn"_s, R"({"batches":1})", "application/json").status, 200);
            added = master.Column(listed);
            for (const QString& code : before)
                added.removeAll(code);
        }
        QCOMPARE(added.size(), 1);
        QVERIFY(Entry(u"Nuevas de hoy"_s));
        // No new-matches button exists before the synchronisation.
        QVERIFY(!Stored()->findChild<QPushButton*>(u"btnStoredSrchNew"_s));

        Synchronise();
        QListWidgetItem* item = Entry(u"Nuevas de hoy"_s);
        QVERIFY(item);
        auto* news = Stored()->itemWidget(item)->findChild<QPushButton*>(u"btnStoredSrchNew"_s);
        QVERIFY(news);
        QCOMPARE(news->text(), u"1 nueva"_s);
        SaveShotsAtSizes(window, u"srch-new-matches"_s);
        // Survives a restart of the list (and of the program: the table is in the file).
        panel->StoredSearches()->Refresh();
        item = Entry(u"Nuevas de hoy"_s);
        news = Stored()->itemWidget(item)->findChild<QPushButton*>(u"btnStoredSrchNew"_s);
        QVERIFY(news);

        // One click: just those properties; seen, the count goes.
        QTest::mouseClick(news, Qt::LeftButton);
        TResultSet* rows = window->Properties()->PropertyList->ResultSet();
        QVERIFY(rows);
        QStringList shown;
        for (rows->First(); !rows->Eof(); rows->Next())
            shown << rows->AsString(u"Prop_Codigo"_s);
        QCOMPARE(shown, added);
        item = Entry(u"Nuevas de hoy"_s);
        QVERIFY(!Stored()->itemWidget(item)->findChild<QPushButton*>(u"btnStoredSrchNew"_s));
        // After viewing, every row left in the new-match table has Busqueda_Tipo 2: the total
        // equals the count of those rows.
        QCOMPARE(LocalValue(u"SELECT COUNT(*) FROM `%1`;"_s.arg(kNewMatchTable)),
                 LocalValue(u"SELECT COUNT(*) FROM `%1` WHERE `Busqueda_Tipo`=2;"_s.arg(kNewMatchTable)));

        // Removes this search before the next test, which counts what is stored.
        ClickEntry(Stored(), item);
        Click(u"btnStoredSrchDel"_s);
    }

    void deletionsLocalAndSynchronisedReachTheService()
    {
        // Saved and never sent: the row goes at once.
        answers->answer = true;
        Click(u"btnFilterEdif"_s);
        QVERIFY(ClickFilterEntry(u"Departamento"_s));
        SaveAs(u"Departamentos"_s);
        QVERIFY(Entry(u"Departamentos"_s));
        ClickEntry(Stored(), Entry(u"Departamentos"_s));
        Click(u"btnStoredSrchDel"_s);
        // A search never sent to the service is removed from W_Filtros at once.
        QVERIFY(!Entry(u"Departamentos"_s));
        QCOMPARE(LocalValue(u"SELECT COUNT(*) FROM `W_Filtros` WHERE `Filtro_Nombre`='Departamentos';"_s), u"0"_s);

        // The synchronised one stays, marked, until the upload takes the deletion along.
        const QString code =
            LocalValue(u"SELECT `Filtro_Codigo` FROM `W_Filtros` WHERE `Filtro_Nombre`='Casas hasta 90 millones';"_s);
        ClickEntry(Stored(), Entry(u"Casas hasta 90 millones"_s));
        Click(u"btnStoredSrchDel"_s);
        QVERIFY(!Entry(u"Casas hasta 90 millones"_s));
        // The synchronised one leaves the list but stays in the table with state "B" until an
        // upload carries the deletion.
        QCOMPARE(LocalValue(u"SELECT `Filtro_Estado` FROM `W_Filtros` WHERE `Filtro_Codigo`=%1;"_s.arg(code)), u"B"_s);
        Synchronise();
        MasterDb master(program->Service().DataFolder());
        QCOMPARE(master.Value(u"SELECT COUNT(*) FROM `W_Filtros` WHERE `Filtro_Codigo`=%1;"_s.arg(code)), u"0"_s);
        // The client's search went with the client.
        QVERIFY(master.Value(u"SELECT `Cli_Filtro` FROM `W_Clientes` WHERE `Cli_Codigo`=%1;"_s.arg(clientCode))
                    .contains(u"<Precio(50000,0)>"_s));
        // After the upload, the row marked "B" is gone from the local table too.
        QCOMPARE(LocalValue(u"SELECT COUNT(*) FROM `W_Filtros` WHERE `Filtro_Codigo`=%1;"_s.arg(code)), u"0"_s);
    }
};

QTEST_MAIN(TestStoredSearchWindow)
#include "test_StoredSearchWindow.moc"
