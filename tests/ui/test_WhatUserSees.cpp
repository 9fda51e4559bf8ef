// What a user sees in the main window: Spanish everywhere, whole texts, no internal
// names, panels that show the data as it is now, and clicks that always say something.
#include "app/Startup.h"
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "support/ClientSetup.h"
#include "support/ProgramFixture.h"
#include "support/Screenshot.h"
#include "support/ServiceProcess.h"
#include "support/TestRoot.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "sync/SyncData.h"
#include "sync/SyncRun.h"
#include "ui/properties/FilterPanel.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/PropertySection.h"
#include "ui/shell/TfrmMain.h"
#include "ui/sync/SyncSection.h"
#include "ui/sync/TfrmToS.h"
#include "ui/sync/TfrmUserCredentials.h"
#include "ui/widgets/LabelTrimming.h"
#include "ui/widgets/Style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The texts a person can read on the visible widgets under root.
QStringList VisibleTexts(QWidget* root)
{
    // A widget counts only if it is shown relative to root and also visible on screen. Labels and
    // buttons give their text, line edits give both their text and placeholder, and combos give
    // every item, shown or not.
    QStringList texts;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            texts << edit->text() << edit->placeholderText();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
    }
    // Widgets with no text would otherwise add empty strings, which no check needs.
    texts.removeAll(QString());
    return texts;
}

// Any name the program gives its controls, and any word written the way those are.
QString InternalNameIn(const QString& text, const QStringList& objectNames)
{
    // Object names of 3 or fewer characters are skipped, since such short strings could turn up
    // inside ordinary words.
    for (const QString& name : objectNames)
        if (name.size() > 3 && text.contains(name))
            return name;
    // This matches camel-case words. For example, "btnOk" matches the first form (lower case, then
    // a capital), and "PropCard" matches the second (a capital, lower case, then another capital).
    // "Avisos" matches neither. Only the first match is returned.
    static const QRegularExpression identifier(u"\\b([a-z]+[A-Z][A-Za-z0-9]*|[A-Z][a-z]+[A-Z][A-Za-z0-9]*)\\b"_s);
    const QRegularExpressionMatch match = identifier.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The width a line edit has for its text.
int TextRoom(QLineEdit* edit)
{
    // This rebuilds the frame option the way the widget's style sees it, so the contents rectangle
    // matches what QLineEdit paints into.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // The text margins and a further 4 pixels are subtracted; a text wider than the result counts
    // as clipped.
    return contents.width() - margins.left() - margins.right() - 4;
}

// Whether w sits in the list rows or the page strip, which are looked after elsewhere.
bool InListRowsOrPages(QWidget* w)
{
    // The walk starts at w itself, so the list container and the page strip are excluded along
    // with everything inside them.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->objectName() == u"lstboxResult"_s || p->objectName() == u"rectPropResultPages"_s)
            return true;
    return false;
}

// Plain one-line labels and fields under root whose text does not fit them.
QStringList ClippedTexts(QWidget* root)
{
    QStringList clipped;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Only plain single-line text is measured: wrapped, pixmap, empty, multi-line and
        // rich-text labels are skipped, because their width says nothing about clipping.
        if (!label->isVisible() || InListRowsOrPages(label) || label->wordWrap() || !label->pixmap().isNull() ||
            label->text().isEmpty() || label->text().contains(u'\n') || Qt::mightBeRichText(label->text()))
            continue;
        // The room is counted on both sides of the text, and a negative indent is treated as 0.
        // For example, a 120-pixel contents rectangle with margin 2 and indent -1 leaves 116.
        const int room = label->contentsRect().width() - 2 * label->margin() - 2 * std::max(0, label->indent());
        if (label->fontMetrics().horizontalAdvance(label->text()) > room)
            clipped << label->objectName() + u": "_s + label->text();
    }
    // Only read-only fields are checked: an editable field can be scrolled by the user, so a long
    // text there is not lost.
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        if (!edit->isVisible() || !edit->isReadOnly() || edit->text().isEmpty())
            continue;
        if (edit->fontMetrics().horizontalAdvance(edit->text()) > TextRoom(edit))
            clipped << edit->objectName() + u": "_s + edit->text();
    }
    return clipped;
}

// Runs action on the next modal window once it is up, then gives control back.
void OnNextModal(std::function<void(QWidget*)> action)
{
    // The caller usually opens the modal right after this, and that call blocks, so a parentless
    // timer polls every 20 ms from inside the modal's event loop. It must be armed before the
    // blocking call.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopping and scheduling deletion before the action means the action runs exactly once,
        // even if it opens another modal.
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start();
}

// Each layout check repeats at these three window sizes.
const QSize kScreens[] = {{1024, 768}, {1366, 768}, {1920, 1080}};

} // namespace

class TestWhatUserSees : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void qtSpeaksSpanish();
    void sectionsShowNoInternalNames();
    void wholeTextsAtEverySize();
    void exitDialogShowsItsWholeTitle();
    void calendarShowsItsLastRow();
    void synchronisationPanelAfterTheRun();
    void clicksThatSayWhatHappened();
    void credentialsAndTermsFromTheConfiguration();
    void credentialsOnlyForTheAdministrator();
    void labelTrimmingFollowsTheInstallation_data();
    void labelTrimmingFollowsTheInstallation();

private:
    // The program as the entry starts it: with its first synchronisation, or offline (the
    // offline marker in the data folder).
    TfrmMain* StartProgram(bool online);
    // A fresh fixture is made in init and destroyed in cleanup, so no program state carries from
    // one test to the next.
    std::unique_ptr<ProgramFixture> m_program;
};

void TestWhatUserSees::init()
{
    m_program = std::make_unique<ProgramFixture>();
    QVERIFY2(m_program->Error().isEmpty(), qPrintable(m_program->Error()));
}

void TestWhatUserSees::cleanup()
{
    // The recorded fatal calls are copied out before reset destroys the fixture, and the
    // verification runs last, so teardown happens even when it fails.
    const auto calls = m_program->Fatal().calls;
    m_program.reset();
    // labelTrimmingFollowsTheInstallation changes this global, so it is restored to true for
    // whatever test runs next.
    LabelTrimming = true;
    QVERIFY2(calls.empty(), calls.empty() ? "" : qPrintable(calls.front().message));
}

TfrmMain* TestWhatUserSees::StartProgram(bool online)
{
    if (!m_program->Install())
        return nullptr;
    if (!online) {
        // Opening for writing creates the marker file; it stays empty, since only its presence is
        // needed.
        QFile marker(Paths.DataFolder + Config::OfflineMarkerFile);
        if (!marker.open(QIODevice::WriteOnly))
            return nullptr;
    }
    ProgramFixture::Options options;
    options.firstSync = online;
    TfrmMain* window = m_program->Start(options);
    // On failure the fixture's error goes to the warning log and null is returned, so the caller's
    // QVERIFY fails with the reason visible.
    if (!window)
        qWarning("%s", qPrintable(m_program->Error()));
    return window;
}

void TestWhatUserSees::qtSpeaksSpanish()
{
    // Standard buttons, the context menu of every field, and the calendar.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancelar"_s);
    QLineEdit field;
    field.setText(u"texto"_s);
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList actions;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            actions << action->text().remove(u'&').section(u'\t', 0, 0);
    // Requiring at least five entries keeps the English checks below from passing on an empty or
    // missing menu.
    QVERIFY(actions.size() >= 5);
    for (const QString& english : {u"Undo"_s, u"Redo"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Delete"_s, u"Select All"_s})
        QVERIFY2(!actions.contains(english), qPrintable(actions.join(u", "_s)));
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().language(), QLocale::Spanish);
    QCOMPARE(calendar.locale().monthName(12), u"diciembre"_s);
    QMessageBox box(QMessageBox::Question, u"t"_s, u"x"_s, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), u"Cancelar"_s);
}

void TestWhatUserSees::sectionsShowNoInternalNames()
{
    TfrmMain* window = StartProgram(true);
    QVERIFY(window);
    QStringList names;
    // Every named object in the window is collected, so a text showing any control's name is
    // caught, not just a visible one's.
    for (QObject* child : window->findChildren<QObject*>())
        if (!child->objectName().isEmpty())
            names << child->objectName();
    const std::pair<QPushButton*, const char*> sections[] = {{window->btnFLNews, "Avisos"},
                                                             {window->btnFLBrokers, "Inmobiliarias"},
                                                             {window->btnFLClients, "Clientes"},
                                                             {window->btnFLConfig, "Configuración"},
                                                             {window->btnFLUpdate, "Actualizar"}};
    for (const auto& [button, title] : sections) {
        QTest::mouseClick(button, Qt::LeftButton);
        // The update section starts a synchronisation, so the texts are read only after it ends.
        QTRY_VERIFY(!SyncInProgress);
        const QStringList texts = VisibleTexts(window);
        QVERIFY2(texts.contains(QString::fromUtf8(title)), title);
        for (const QString& text : texts) {
            const QString found = InternalNameIn(text, names);
            QVERIFY2(found.isEmpty(), qPrintable(QString::fromUtf8(title) + u": \""_s + text + u"\" shows "_s + found));
        }
    }
    // The synchronisation panel names the operating system in Spanish.
    QVERIFY(VisibleTexts(window->layoutSync).contains(u"Sistema operativo"_s));
}

void TestWhatUserSees::wholeTextsAtEverySize()
{
    TfrmMain* window = StartProgram(true);
    QVERIFY(window);
    // A withdrawn card sold by another agency, with the longest seller e-mail there is.
    std::unique_ptr<TResultSet> rows;
    // Sorting a comparison in descending order puts rows with Baja_Codigo 5 first, and then the
    // longest seller e-mail. LEFT JOIN with IFNULL keeps properties that have no seller, with
    // length 0.
    QVERIFY(DB()->QueryNoCount(u"SELECT `W_Propiedades`.`Prop_Codigo` FROM `W_Propiedades` LEFT JOIN `W_Usuarios` ON "
                               u"`W_Propiedades`.`Prop_Vendedor` = `W_Usuarios`.`Usuario_Codigo` WHERE "
                               u"`Prop_Estado`=1 ORDER BY `Baja_Codigo`=5 DESC, "
                               u"LENGTH(IFNULL(`W_Usuarios`.`Usuario_email`, \"\")) DESC LIMIT 1;"_s,
                               rows) &&
            rows && rows->RecordCount() == 1);
    const qint64 withdrawn = rows->AsInt64At(0);
    // At each size the checks are: four sections for clipping, the synchronisation panel after a
    // run, the result list after a quick search, and the opened card, with screenshots along the
    // way.
    for (const QSize& screen : kScreens) {
        const QString size = u"%1x%2"_s.arg(screen.width()).arg(screen.height());
        ResizeAndSettle(window, screen);
        for (QPushButton* button :
             {window->btnFLNews, window->btnFLBrokers, window->btnFLClients, window->btnFLConfig}) {
            QTest::mouseClick(button, Qt::LeftButton);
            // The short wait lets the new section lay itself out before widths are measured.
            QTest::qWait(10);
            const QStringList clipped = ClippedTexts(window);
            QVERIFY2(clipped.isEmpty(), qPrintable(size + u": "_s + clipped.join(u" | "_s)));
        }
        SaveShot(window, u"look-configuration-"_s + size);
        QTest::mouseClick(window->btnFLBrokers, Qt::LeftButton);
        SaveShot(window, u"look-agencies-"_s + size);
        QTest::mouseClick(window->btnFLUpdate, Qt::LeftButton);
        QTRY_VERIFY(!SyncInProgress);
        QVERIFY2(ClippedTexts(window->layoutSync).isEmpty(),
                 qPrintable(ClippedTexts(window->layoutSync).join(u" | "_s)));
        SaveShot(window, u"look-synchronisation-"_s + size);

        QTest::mouseClick(window->btnFLProps, Qt::LeftButton);
        QVERIFY(window->Properties()->PropertyList->QuickSearch(QString::number(withdrawn)));
        QTest::qWait(10);
        QVERIFY2(ClippedTexts(window->Properties()->PropertyList).isEmpty(),
                 qPrintable(size + u": "_s + ClippedTexts(window->Properties()->PropertyList).join(u" | "_s)));
        // The signal is emitted directly, as a row activation would, so the card opens without
        // locating the row on screen.
        Q_EMIT window->Properties()->PropertyList->RowOpened(withdrawn, 0);
        QVERIFY(window->Properties()->PropertyCard->isVisible());
        QTest::qWait(10);
        SaveShot(window, u"look-card-"_s + size);
        QVERIFY(!window->Properties()->PropertyCard->edtPropEstado->text().isEmpty());
        QVERIFY2(ClippedTexts(window->Properties()->PropertyCard).isEmpty(),
                 qPrintable(size + u": "_s + ClippedTexts(window->Properties()->PropertyCard).join(u" | "_s)));
        // Going back to the list leaves the window on the list for the next screen size.
        window->Properties()->btnPropCardBack->click();
    }
}

void TestWhatUserSees::exitDialogShowsItsWholeTitle()
{
    int width = 0, titleWidth = 0;
    // This must be armed before AskConfirmation, which blocks until the box is answered.
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        width = box->width();
        // A desktop's title bar uses a larger, bold font and keeps room for its buttons.
        QFont title = box->font();
        title.setBold(true);
        // A font set in pixels reports a point size of -1, so the pixel size is scaled instead. In
        // both cases the enlargement is 1.25, so 10 points becomes 12.5 points bold.
        if (title.pointSizeF() > 0)
            title.setPointSizeF(title.pointSizeF() * 1.25);
        else
            title.setPixelSize(title.pixelSize() * 5 / 4);
        // The extra 120 pixels are room for the title-bar buttons, so the box must be at least the
        // title's bold width plus that.
        titleWidth = QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 120;
        SaveShot(box, u"look-exit-dialog"_s);
        box->button(QMessageBox::No)->click();
    });
    // Pressing No from the armed action makes AskConfirmation return false.
    QVERIFY(!AskConfirmation(MainText::CloseQuestion));
    QVERIFY2(width >= titleWidth, qPrintable(u"%1 < %2"_s.arg(width).arg(titleWidth)));
}

void TestWhatUserSees::calendarShowsItsLastRow()
{
    TFilterPanel panel;
    panel.resize(340, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QDateEdit* edit = panel.findChild<QDateEdit*>(u"edtFilterIngresoDesde"_s);
    QVERIFY(edit);
    edit->setDate(QDate(2026, 8, 1)); // a month that takes six rows
    // The click lands 6 pixels from the right edge, at mid-height, which is where the date edit's
    // popup arrow sits.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
    QCalendarWidget* calendar = edit->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    auto* table = calendar->findChild<QTableView*>();
    QVERIFY(table);
    const int last = table->model()->rowCount() - 1;
    const int bottom = table->rowViewportPosition(last) + table->rowHeight(last);
    SaveShot(calendar->window(), u"look-calendar"_s);
    // The last row's top must be inside the viewport and its bottom no lower than the viewport's
    // height, so the sixth week is fully shown.
    QVERIFY2(table->rowViewportPosition(last) >= 0 && bottom <= table->viewport()->height(),
             qPrintable(u"%1 > %2"_s.arg(bottom).arg(table->viewport()->height())));
    // Hiding the popup closes it before the panel is destroyed at the end of the test.
    calendar->window()->hide();
}

void TestWhatUserSees::synchronisationPanelAfterTheRun()
{
    TfrmMain* window = StartProgram(true);
    QVERIFY(window);
    // Other agencies change their listings: the next run brings a new data version.
    const ServiceProcess::HttpReply reply = m_program->Service().Post(
        u"/admin/churn"_s, QJsonDocument(QJsonObject{{u"batches"_s, 3}}).toJson(), "application/json");
    QCOMPARE(reply.status, 200);
    const int before = LocalDataVersion();
    QTest::mouseClick(window->btnFLUpdate, Qt::LeftButton);
    QTRY_VERIFY(!SyncInProgress);
    // After the run, the panel must show the finished message, the new data version, and the last
    // synchronisation time in dd-mmm-yy hh:nn form.
    QCOMPARE(window->layoutSync->lblSyncMessage->text(), SyncRunText::Finished);
    QVERIFY(LocalDataVersion() > before);
    QCOMPARE(window->layoutSync->lblSyncDBVer->text(), QString::number(LocalDataVersion()));
    QCOMPARE(window->layoutSync->lblSyncLastSync->text(), FormatDateTimeText(u"dd-mmm-yy hh:nn"_s, LastSyncTime()));
}

void TestWhatUserSees::clicksThatSayWhatHappened()
{
    TfrmMain* window = StartProgram(false);
    QVERIFY(window);
    // The offline caption, whole at every size.
    QCOMPARE(window->titBtnUpdate->text(), MainText::OfflineTitle);
    for (const QSize& screen : kScreens) {
        const QString size = u"%1x%2"_s.arg(screen.width()).arg(screen.height());
        ResizeAndSettle(window, screen);
        QVERIFY2(ClippedTexts(window->layoutFirstLevel).isEmpty(),
                 qPrintable(size + u": "_s + ClippedTexts(window->layoutFirstLevel).join(u" | "_s)));
        SaveShot(window, u"look-offline-"_s + size);
    }
    // Counting starts here, so messages raised during startup are not in the list.
    ScriptedAnswerer messages;

    // "Sin conexión" with the service down: the test fails, and the user is told.
    DropConnections();
    m_program->Service().Stop();
    QTest::mouseClick(window->btnFLUpdate, Qt::LeftButton);
    QCOMPARE(window->SyncRuns()->ConnectionState(), 0);
    QVERIFY(window->SyncRuns()->timerTestConnection->isActive());
    QCOMPARE(window->CurrentSection(), int(TfrmMain::SecNews));
    QCOMPARE(messages.shown.size(), size_t(1));
    QCOMPARE(messages.shown[0].kind, TMessageKind::Error);
    QVERIFY(messages.shown[0].text.contains(u"No se pudo conectar"_s));

    // The service back: the connection is back, and the click says so.
    QVERIFY(m_program->Service().Start());
    // The click below connects to whatever address this variable gives, so it is set to the
    // address of the restarted service.
    qputenv("KORVEL_SERVICE_URL", m_program->Service().SyncUrl().toUtf8());
    QTest::mouseClick(window->btnFLUpdate, Qt::LeftButton);
    // State 1 and an information message show the reconnection was noticed on this click, with the
    // section still unchanged.
    QCOMPARE(window->SyncRuns()->ConnectionState(), 1);
    QCOMPARE(window->CurrentSection(), int(TfrmMain::SecNews));
    QCOMPARE(messages.shown.size(), size_t(2));
    QCOMPARE(messages.shown[1].kind, TMessageKind::Information);
    QVERIFY(messages.shown[1].text.contains(u"Se restableció la conexión"_s));

    // The help document comes, but this machine has nothing to open it with.
    QTest::mouseClick(window->btnFLHelp, Qt::LeftButton);
    // The help file has to exist, so the error is about opening it and not fetching it; the
    // message must name its path with native separators.
    QVERIFY(QFile::exists(HelpDocumentFile()));
    QCOMPARE(messages.shown.size(), size_t(3));
    QCOMPARE(messages.shown[2].kind, TMessageKind::Error);
    QVERIFY(messages.shown[2].text.contains(QDir::toNativeSeparators(HelpDocumentFile())));
}

void TestWhatUserSees::credentialsAndTermsFromTheConfiguration()
{
    QVERIFY(m_program->Install());
    TfrmMain* window = m_program->Start();
    QVERIFY2(window, qPrintable(m_program->Error()));
    // The terms are published after the program has started, so the view below has to read what
    // the service currently holds.
    QVERIFY(m_program->Service().PublishTerms(3.5, u"2026-11-02 10:00:00"_s, u"Texto de los términos publicados."_s));
    QTest::mouseClick(window->btnFLConfig, Qt::LeftButton);
    QVERIFY(window->btnUsrChgCre->isVisible());
    SaveShot(window, u"look-configuration"_s);
    // The terms are on the options' page.
    QTabBar* configTabs = window->findChild<QTabWidget*>(u"tabsConfig"_s)->tabBar();
    // Tab index 1 of the configuration tabs holds the button for viewing the terms.
    QTest::mouseClick(configTabs, Qt::LeftButton, {}, configTabs->tabRect(1).center());
    QVERIFY(window->btnViewTerms->isVisible());

    // The terms, to read again.
    QString shownTerms;
    int termsMode = -1;
    OnNextModal([&](QWidget* modal) {
        auto* terms = qobject_cast<TfrmToS*>(modal);
        QVERIFY(terms);
        termsMode = terms->Mode();
        shownTerms = terms->mmoTOS->toPlainText();
        SaveShot(terms, u"look-terms"_s);
        terms->btnOk->click();
    });
    QTest::mouseClick(window->btnViewTerms, Qt::LeftButton);
    // The terms dialog must open in view mode and show the published text.
    QCOMPARE(termsMode, int(TfrmToS::ModeView));
    QVERIFY(shownTerms.contains(u"Texto de los términos publicados."_s));

    // The administrator's own access data.
    int dialogUser = -1;
    QString shownName;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmUserCredentials*>(modal);
        QVERIFY(dialog);
        dialogUser = dialog->usrCode;
        shownName = dialog->edtNewUsr->text();
        SaveShot(dialog, u"look-credentials"_s);
        dialog->btnCancel->click();
    });
    // Back on tab 0, the credentials button must be visible again, and its dialog must open for
    // the session user with the name "admin".
    QTest::mouseClick(configTabs, Qt::LeftButton, {}, configTabs->tabRect(0).center());
    QVERIFY(window->btnUsrChgCre->isVisible());
    QTest::mouseClick(window->btnUsrChgCre, Qt::LeftButton);
    QCOMPARE(dialogUser, SessionUserCode);
    QCOMPARE(shownName, u"admin"_s);
}

void TestWhatUserSees::credentialsOnlyForTheAdministrator()
{
    // Anyone else is told why the button does not open the dialog.
    QVERIFY(m_program->Install());
    ProgramFixture::Options options;
    options.user = u"carga1"_s;
    TfrmMain* window = m_program->Start(options);
    QVERIFY2(window, qPrintable(m_program->Error()));
    QTest::mouseClick(window->btnFLConfig, Qt::LeftButton);
    // Created after the section click, so only messages raised by the button click below are
    // counted; exactly one must appear and mention the administrator.
    ScriptedAnswerer messages;
    QTest::mouseClick(window->btnUsrChgCre, Qt::LeftButton);
    QCOMPARE(messages.shown.size(), size_t(1));
    QVERIFY(messages.shown[0].text.contains(u"administrador"_s));
}

void TestWhatUserSees::labelTrimmingFollowsTheInstallation_data()
{
    // The same test runs once with trimming on and once with it off.
    QTest::addColumn<bool>("trimming");
    QTest::newRow("trimmed texts") << true;
    QTest::newRow("whole texts") << false;
}

void TestWhatUserSees::labelTrimmingFollowsTheInstallation()
{
    // As the launch read it from the display marker or the stored setting: the main
    // window's creation sets every label accordingly.
    QFETCH(bool, trimming);
    // The global is set before Start, because the window's creation is what applies it to each
    // label; cleanup restores it.
    LabelTrimming = trimming;
    QVERIFY(m_program->Install());
    TfrmMain* window = m_program->Start();
    QVERIFY2(window, qPrintable(m_program->Error()));
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    QVERIFY(labels.size() > 20);
    for (QLabel* label : labels)
        QVERIFY2(LabelTrimmed(label) == trimming, qPrintable(label->objectName()));
    // A text too long for its label: trimmed, it ends otherwise than cut off.
    QLabel* label = window->layoutSync->lblSyncStatus;
    label->setText(u"Un texto bastante más largo que el lugar que tiene"_s);
    // A fixed 120 x 20 size makes the long text overflow whatever the layout would give.
    label->setFixedSize(120, 20);
    const QImage shown = label->grab().toImage();
    SetLabelTrimming(label, !trimming);
    // The label is grabbed before and after switching the trimming mode, and the two images must
    // differ, so the setting changes what is painted and not only a flag.
    QVERIFY(shown != label->grab().toImage());
}

QTEST_MAIN(TestWhatUserSees)
#include "test_WhatUserSees.moc"
