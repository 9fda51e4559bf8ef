/*
 * Exercises the synchronisation window parts. TWidgetTransferSinks must show, hide, enable or
 * disable an action button and resize the progress bar beside it. The free Sink functions must
 * forward to whatever sinks SetTransferSinks registered, and do nothing when none are registered.
 * TfrmSyncDlg must list pending changes in both of its modes from an otherwise empty installation
 * database holding one client row and one property row.
 */
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "service/Schema.h"
#include "support/SchemaDatabase.h"
#include "support/TestRoot.h"
#include "sync/Sync.h"
#include "ui/sync/TWidgetTransferSinks.h"
#include "ui/sync/TfrmSyncDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestSyncWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void actionButtonIsOfferedAndWithdrawn();
    void progressOperationsReachTheControls();
    void pendingChangesDialogInBothModes();
};

void TestSyncWindows::actionButtonIsOfferedAndWithdrawn()
{
    QWidget panel;
    auto* bar = new QProgressBar(&panel);
    bar->setGeometry(10, 10, 300, 20);
    auto* cancel = new QPushButton(u"Cancelar"_s, &panel);
    cancel->setGeometry(330, 5, 80, 30);
    cancel->hide();
    // The label and log are passed as null, so these sinks work with only a bar and a button.
    TWidgetTransferSinks sinks(bar, nullptr, nullptr, cancel);

    // Without a tag the button appears and the bar makes room for it.
    sinks.OfferAction();
    QVERIFY(!cancel->isHidden());
    // QRect::right is x + width - 1, hence the + 1. The bar must end 8 pixels before the button,
    // at 322, and on withdrawal it grows back to the button's right edge, 330 + 80 = 410.
    QCOMPARE(bar->geometry().right() + 1, 330 - 8);
    sinks.WithdrawAction();
    QVERIFY(cancel->isHidden());
    QCOMPARE(bar->geometry().right() + 1, 330 + 80);

    // With a tag it only changes its enabled state.
    cancel->setProperty("tag", 1);
    cancel->setEnabled(false);
    cancel->show();
    const QRect before = bar->geometry();
    sinks.OfferAction();
    QVERIFY(cancel->isEnabled());
    sinks.WithdrawAction();
    QVERIFY(!cancel->isEnabled());
    QVERIFY(!cancel->isHidden());
    QCOMPARE(bar->geometry(), before);
}

void TestSyncWindows::progressOperationsReachTheControls()
{
    QProgressBar bar;
    QLabel status;
    QPlainTextEdit log;
    InitFormatSettings();
    TWidgetTransferSinks sinks(&bar, &status, &log, nullptr);
    SetTransferSinks(&sinks);
    SinkStatus(u"Recibiendo datos"_s);
    // A total of five billion with half of it done: the bar must still show exactly 0.5, so the
    // sinks scale the values into the int range that QProgressBar takes.
    SinkProgress(5000000000LL, 2500000000LL); // beyond what an int holds
    SinkLog(u"Tabla Propiedades, 1.234 registros"_s);
    SinkLogSeparator();
    SinkOfferAction(); // no button: nothing happens
    // After unregistering, the status call below must leave the label text from before.
    SetTransferSinks(nullptr);
    SinkStatus(u"sin destino"_s); // no sinks: nothing happens

    QCOMPARE(status.text(), u"Recibiendo datos"_s);
    QVERIFY(bar.maximum() > 0);
    QCOMPARE(double(bar.value()) / bar.maximum(), 0.5);
    const QStringList lines = log.toPlainText().split(u'\n');
    // The log holds the timestamped line and one line for the separator; the pattern requires a
    // two-digit day, a three-letter month, a two-digit year and a time in front of the text.
    QCOMPARE(lines.size(), 2);
    QVERIFY(QRegularExpression(u"^\\d\\d-\\w{3}-\\d\\d \\d\\d:\\d\\d:\\d\\d Tabla Propiedades, 1.234 registros$"_s)
                .match(lines[0])
                .hasMatch());
}

void TestSyncWindows::pendingChangesDialogInBothModes()
{
    TestRoot root;
    QVERIFY(OpenEmptyInstallationDatabase());
    QVERIFY(DB()->ExecNoCount(
        u"INSERT INTO `W_Clientes` (`Cli_Codigo`, `Inmo_Codigo`, `Cli_Nombre`, `Cli_Estado`) VALUES (2147473647, 7, "
        u"\"Gómez, Ana\", \"AM\");"
        u"INSERT INTO `W_Propiedades` (`Prop_Codigo`, `Inmo_Codigo`, `Sync_Tipo`) VALUES (700012, 7, \"B\");"_s));

    // What the shown dialog holds is read while it is up, and checked once it has closed.
    TfrmSyncDlg dialog;
    bool okHidden = false;
    QString cancelText, text, notes;
    // exec blocks in its own event loop, so the zero-delay timer fires inside it; the lambda
    // records what the shown dialog displays and then presses the given button to end exec.
    auto readAndPress = [&](QPushButton* button) {
        okHidden = dialog.btnOk->isHidden();
        cancelText = dialog.btnCancel->text();
        text = dialog.findChild<QPlainTextEdit*>(u"mmoChanges"_s)->toPlainText();
        notes = dialog.lblNotes->text();
        button->click();
    };
    // With true, the dialog offers only a close button: OK is hidden and Cancel reads "Cerrar".
    dialog.setMode(true);
    QTimer::singleShot(0, &dialog, [&] { readAndPress(dialog.btnCancel); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(okHidden);
    QCOMPARE(cancelText, u"Cerrar"_s);
    QVERIFY2(text.contains(u"Propiedad 0007-00012 (baja)"_s), qPrintable(text));
    QVERIFY(text.contains(u"Cliente Gómez, Ana"_s));
    QVERIFY(text.contains(u"  - Clientes: 1"_s));
    QCOMPARE(dialog.width(), 800);

    // With false, OK is offered and accepting returns Accepted. The notes checked below must
    // contain a blank line.
    dialog.setMode(false);
    QTimer::singleShot(0, &dialog, [&] { readAndPress(dialog.btnOk); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(!okHidden);
    QCOMPARE(dialog.btnOk->text(), u"Actualizar y salir"_s);
    QCOMPARE(cancelText, u"Cancelar"_s);
    QVERIFY(notes.contains(u"\n\n"_s));
    // These undo what OpenEmptyInstallationDatabase and the installation set up, so later tests in
    // the process start without an open database.
    CloseDatabase();
    ResetInstallContext();
}

QTEST_MAIN(TestSyncWindows)
#include "test_SyncWindows.moc"
