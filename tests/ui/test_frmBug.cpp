/*
 * Checks the bug dialog in its two modes. Error mode shows the given detail read-only under a
 * caption. Unexpected mode hides the detail and shows a fixed intro. The tests also cover the
 * 400-pixel layout, how the close button sets the global ForceClose flag, and that showing the
 * dialog hides other visible widgets. Each slot builds its own dialog.
 */
#include "core/uTypes.h"
#include "ui/core/TfrmBug.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestFrmBug : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorModeShowsTheMessage();
    void unexpectedModeHidesTheMessage();
    void closeButtonSetsForceClose();
    void otherWindowsAreHidden();
};

void TestFrmBug::errorModeShowsTheMessage()
{
    TfrmBug bug;
    bug.ShowErrorMode(QStringLiteral("detalle del fallo"));
    QCOMPARE(bug.findChild<QLabel*>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Error"));
    QCOMPARE(bug.lblTitle->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF000000));
    QVERIFY(bug.lblIntro->text().startsWith(QStringLiteral("Se produjo un error al ejecutar un proceso del sistema.")));
    QCOMPARE(bug.mmoMessage->toPlainText(), QStringLiteral("detalle del fallo"));
    QVERIFY(bug.mmoMessage->isReadOnly());
    QVERIFY(!bug.mmoMessage->isHidden());
    QVERIFY(!bug.imgErrorHeader->isHidden());
    QVERIFY(bug.imgBugHeader->isHidden());
    QCOMPARE(bug.lblMessageCaption->text(), QStringLiteral("Mensaje de error"));
    QCOMPARE(bug.width(), 400);
    // Height is the close button's bottom edge plus 1, because bottom() is inclusive, plus a
    // 12-pixel margin.
    QCOMPARE(bug.height(), bug.btnClose->geometry().bottom() + 1 + 12);
    // The button is centred: a 120-wide button would sit at x = (400 - 120) / 2 = 140.
    QCOMPARE(bug.btnClose->x(), (400 - bug.btnClose->width()) / 2);
    // Each header and icon pair shares one geometry, so switching mode swaps the images in place.
    QCOMPARE(bug.imgBugHeader->geometry(), bug.imgErrorHeader->geometry());
    QCOMPARE(bug.imgBugIcon->geometry(), bug.imgErrorIcon->geometry());
}

void TestFrmBug::unexpectedModeHidesTheMessage()
{
    TfrmBug bug;
    bug.ShowUnexpectedMode();
    QCOMPARE(bug.lblTitle->text(), QStringLiteral("Error inesperado"));
    QCOMPARE(bug.lblTitle->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFFFFFFF));
    QCOMPARE(bug.lblIntro->height(), 193);
    QCOMPARE(
        bug.lblIntro->text(),
        QStringLiteral("Se produjo un error inesperado.\n\nCierre el programa y vuelva a realizar la operación que "
                       "produjo el error.\n\nSi el problema persiste comuníquese con nuestro soporte técnico."));
    QVERIFY(bug.mmoMessage->isHidden());
    QVERIFY(bug.lblMessageCaption->isHidden());
    QVERIFY(!bug.imgBugHeader->isHidden());
    QVERIFY(bug.imgErrorIcon->isHidden());
}

void TestFrmBug::closeButtonSetsForceClose()
{
    // ForceClose is global, so it is cleared before the click and again afterwards to keep other
    // tests from seeing it set.
    ForceClose = false;
    TfrmBug bug;
    bug.ShowErrorMode(QStringLiteral("x"));
    QCOMPARE(bug.btnClose->text(), QStringLiteral("Cerrar el sistema"));
    // A zero timer fires only once exec has started its event loop, so the click reaches the
    // running modal dialog.
    QTimer::singleShot(0, &bug, [&bug] { bug.btnClose->click(); });
    QCOMPARE(bug.exec(), int(QDialog::Rejected));
    QVERIFY(ForceClose);
    ForceClose = false;
}

void TestFrmBug::otherWindowsAreHidden()
{
    QWidget mainWindow;
    mainWindow.show();
    QWidget splash;
    splash.show();
    TfrmBug bug;
    bug.ShowUnexpectedMode();
    QVERIFY(!mainWindow.isVisible());
    QVERIFY(!splash.isVisible());
}

QTEST_MAIN(TestFrmBug)
#include "test_frmBug.moc"
