/*
 * Drives the account dialogs through their widgets: the security-code helpers, the terms dialog in
 * its three modes, and the credentials dialog with fake user stores and change requests. Each
 * dialog test queues its typing and clicks on a zero-delay timer. They therefore run inside
 * exec()'s loop, and the value exec() returns shows whether the dialog accepted or rejected. The
 * credentials dialog reads the user through a TUserStore and sends the change through a
 * change-request callback. Only when that callback returns an empty string does it write the user
 * locally and fill newUser and newPassword. The last test uses a running service and a delivered
 * database instead of fakes.
 */
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "support/ClientSetup.h"
#include "support/ServiceProcess.h"
#include "support/TestRoot.h"
#include "sync/Captcha.h"
#include "ui/sync/TfrmToS.h"
#include "ui/sync/TfrmUserCredentials.h"
#include "ui/widgets/FileDialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The session password the fake store hashes; the current-password field must match it.
const QString kSessionPassword = u"clave1"_s;
constexpr int kUserCode = 5;
constexpr int kOtherUserCode = 6;

// One recorded change. The request fills Key; the local update leaves it empty.
struct TSentChange {
    QString Key, Name, Digest;
    int UserCode = 0;
};

// A users table of two: the one whose credentials change and another named "otro".
struct TFakeUsers {
    // Local updates in call order; empty means the dialog never wrote the user.
    QList<TSentChange> Updates;
    TUserStore Store()
    {
        TUserStore store;
        // Only user 5 exists. Any other code leaves the name empty and reports failure.
        store.LoadUserName = [](int code, QString& name) {
            name = code == kUserCode ? u"juan"_s : QString();
            return code == kUserCode;
        };
        store.SessionPasswordDigest = [] { return Md5Hex(kSessionPassword); };
        // Names are looked up exactly as given. A match on the excepted code returns 0, so a user
        // keeping their own name is no clash.
        store.OtherUserWithName = [](const QString& name, int except) {
            const int code = name == u"otro"_s ? kOtherUserCode : name == u"juan"_s ? kUserCode : 0;
            return code == except ? 0 : code;
        };
        // Captures this, so the store must not outlive the TFakeUsers that made it.
        store.UpdateUser = [this](int code, const QString& name, const QString& digest) {
            Updates.append({{}, name, digest, code});
            return true;
        };
        return store;
    }
};

// The code the dialog drew, read off its kept digest.
QString DrawnCode(const TfrmUserCredentials& dialog)
{
    // The dialog's current code, so a test can type the right one.
    return DrawnCaptchaCode(dialog.CaptchaDigestKept());
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// with the same name.
class TestAccountDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captchaCodeDigestAndImage();
    void termsDialogModes_data();
    void termsDialogModes();
    void termsAcceptanceNeedsAgreement();
    void termsSaveWritesTheText();
    void credentialsRules_data();
    void credentialsRules();
    void credentialsChangeSendsAndCloses();
    void credentialsServiceErrorKeepsDialogOpen();
    void credentialsPictureClickDrawsNewCode();
    void credentialsChangeAgainstTheService();
};

void TestAccountDialogs::captchaCodeDigestAndImage()
{
    // Fifty draws check the shape of the code: four capital letters from A to Z.
    for (int i = 0; i < 50; ++i) {
        const QString code = NewCaptchaCode();
        QCOMPARE(code.size(), 4);
        for (const QChar c : code)
            QVERIFY2(c >= u'A' && c <= u'Z', qPrintable(code));
    }
    // The digest is the MD5 hex of the code's Base64 form, and matching ignores case.
    QCOMPARE(CaptchaDigest(u"ABCD"_s), Md5Hex(Base64Encode(u"ABCD"_s)));
    const QString digest = CaptchaDigest(u"QWER"_s);
    QVERIFY(CaptchaMatches(u"QWER"_s, digest));
    QVERIFY(CaptchaMatches(u"qwEr"_s, digest));
    QVERIFY(!CaptchaMatches(u"QWEE"_s, digest));

    QImage image;
    const QString code = CaptchaImage(image, QSize(160, 48));
    QCOMPARE(code.size(), 4);
    QCOMPARE(image.size(), QSize(160, 48));
    // Every fourth pixel both ways gives 40 × 12 = 480 samples of the 160 × 48 picture.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 10, "the picture is drawn, not a flat fill");
}

void TestAccountDialogs::termsDialogModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<QString>("title");
    // Mode 0 views the terms, mode 1 asks for acceptance, and mode 2 shows the change log under
    // its own title.
    QTest::newRow("view") << 0 << false << u"Términos y Condiciones de uso del servicio"_s;
    QTest::newRow("acceptance") << 1 << true << u"Términos y Condiciones de uso del servicio"_s;
    QTest::newRow("change log") << 2 << false << u"Novedades de esta versión"_s;
}

void TestAccountDialogs::termsDialogModes()
{
    QFETCH(int, mode);
    QFETCH(bool, accepting);
    QFETCH(QString, title);
    TfrmToS dialog;
    // Before SetMode, OK is disabled and the text is read-only.
    QVERIFY(!dialog.btnOk->isEnabled());
    QVERIFY(dialog.mmoTOS->isReadOnly());
    dialog.SetMode(mode);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.width(), 800);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.lblTitle2->isVisible(), accepting);
    QCOMPARE(dialog.chkAgree->isVisible(), accepting);
    QCOMPARE(dialog.btnCancel->isVisible(), accepting);
    QVERIFY(dialog.btnOk->isVisible());
    QVERIFY(dialog.btnSave->isVisible());
    QVERIFY(!dialog.btnPrint->isVisible());
    // In acceptance mode the box starts unchecked and OK disabled. In the other modes the box
    // starts checked and OK enabled.
    QCOMPARE(dialog.chkAgree->isChecked(), !accepting);
    QCOMPARE(dialog.btnOk->isEnabled(), !accepting);
    QCOMPARE(dialog.lblTitle2->text(), u"Manifieste su conformidad con el siguiente documento"_s);
    QCOMPARE(dialog.chkAgree->text(), u"Acepto los Términos y Condiciones de uso de Vodadez Korvel."_s);
    QCOMPARE(dialog.btnOk->text(), u"Aceptar"_s);
    QCOMPARE(dialog.btnCancel->text(), u"Rechazar"_s);
    const QWidget* panel = dialog.btnOk->parentWidget();
    // With both buttons shown, Cancel sits 16 pixels right of OK. Alone, OK is centred in its
    // panel by integer division.
    if (accepting)
        QCOMPARE(dialog.btnOk->geometry().right() + 1 + 16, dialog.btnCancel->x());
    else
        QCOMPARE(dialog.btnOk->x(), (panel->width() - dialog.btnOk->width()) / 2);
}

void TestAccountDialogs::termsAcceptanceNeedsAgreement()
{
    TfrmToS dialog;
    dialog.SetMode(TfrmToS::ModeAcceptance);
    bool closedWithoutAgreeing = true;
    bool enabledAfterAgreeing = false;
    // The zero-delay timer fires once exec() has started its loop, so the clicks reach the shown
    // modal dialog.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.btnOk->click(); // disabled: nothing happens
        // OK is forced on to show that accepting still needs the checked box, not just an enabled
        // button.
        dialog.btnOk->setEnabled(true);
        dialog.btnOk->click(); // still not agreed: stays open
        closedWithoutAgreeing = !dialog.isVisible();
        // Turned off again, so the next line shows that checking the box is what enables OK.
        dialog.btnOk->setEnabled(false);
        dialog.chkAgree->click();
        enabledAfterAgreeing = dialog.btnOk->isEnabled();
        dialog.btnOk->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(!closedWithoutAgreeing);
    QVERIFY(enabledAfterAgreeing);

    TfrmToS declined;
    // Cancel rejects even without SetMode.
    QTimer::singleShot(0, &declined, [&] { declined.btnCancel->click(); });
    QCOMPARE(declined.exec(), int(QDialog::Rejected));
}

void TestAccountDialogs::termsSaveWritesTheText()
{
    TfrmToS dialog;
    dialog.SetMode(TfrmToS::ModeView);
    // After the text, Fill adds a line ending in the version with two decimals, a line ending in
    // the date as dd/MM/yyyy, and five empty lines.
    dialog.Fill(u"Primera cláusula.\nSegunda cláusula."_s, QDate(2024, 3, 7), 2.5);
    const QStringList lines = dialog.mmoTOS->toPlainText().split(u'\n');
    QCOMPARE(lines.mid(0, 2), QStringList({u"Primera cláusula."_s, u"Segunda cláusula."_s}));
    QVERIFY(lines.at(2).endsWith(FormatTwoDecimals(2.5)));
    QVERIFY(lines.at(3).endsWith(u"07/03/2024"_s));
    QCOMPARE(lines.mid(4), QStringList(5, QString()));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Scripts the answer of the next file dialog; the save must use it up.
    SetNextFileAnswer({dir.filePath(u"terminos.txt"_s)});
    dialog.btnSave->click();
    QVERIFY(!NextFileAnswerPending());
    QFile file(dir.filePath(u"terminos.txt"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file uses CRLF line ends, and its first lines equal what the text box shows.
    QCOMPARE(QString::fromUtf8(file.readAll()).split(u"\r\n"_s).mid(0, lines.size()), lines);
}

void TestAccountDialogs::credentialsRules_data()
{
    // Fields: current password, new name, new password, repetition, key, code ("*" = the drawn one).
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");
    // Each row's fields are joined by '|' and split back, so an empty piece stays an empty field.
    auto row = [&](const char* name, QString fields, const QString& message) {
        QTest::newRow(name) << fields.split(u'|') << message;
    };
    row("empty field", u"clave1|pedro|nueva1|nueva1||*"_s, u"Complete todos los datos"_s);
    // A field of spaces counts as empty.
    row("blank field", u"clave1|pedro|nueva1|   |demo0007|*"_s, u"Complete todos los datos"_s);
    // A current password with a symbol is reported for its characters, not as incorrect.
    row("current password symbols", u"clave.1|pedro|nueva1|nueva1|demo0007|*"_s,
        u"La contraseña actual sólo puede tener letras y números"_s);
    row("key symbols", u"clave1|pedro|nueva1|nueva1|demo-007|*"_s,
        u"La clave de validación sólo puede tener letras y números"_s);
    row("wrong current password", u"clave2|pedro|nueva1|nueva1|demo0007|*"_s, u"La contraseña actual no es correcta"_s);
    row("wrong code", u"clave1|pedro|nueva1|nueva1|demo0007|!"_s, u"El código de seguridad no es correcto"_s);
    row("name with full stop", u"clave1|pe.dro|nueva1|nueva1|demo0007|*"_s,
        u"El nuevo nombre de usuario sólo puede tener letras y números"_s);
    // The name is trimmed and lowercased before the clash check, and the message shows it that
    // way.
    row("name of another user", u"clave1| OTRO|nueva1|nueva1|demo0007|*"_s,
        u"Ya existe otro usuario con el nombre \"otro\""_s);
    row("short password", u"clave1|pedro|abc|abc|demo0007|*"_s,
        u"La nueva contraseña debe tener al menos 4 letras o números"_s);
    // A space makes the new password fail the same rule as a short one.
    row("password symbols", u"clave1|pedro|nue va|nue va|demo0007|*"_s,
        u"La nueva contraseña debe tener al menos 4 letras o números"_s);
    row("repetition differs", u"clave1|pedro|nueva1|nueva2|demo0007|*"_s,
        u"La nueva contraseña y su repetición no coinciden"_s);
    // Every field fails here. The message shows the current password is checked before the name,
    // the new passwords and the code.
    row("first failing rule wins", u"clave2|pe.dro|abc|x|demo0007|!"_s, u"La contraseña actual no es correcta"_s);
}

void TestAccountDialogs::credentialsRules()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    TFakeUsers users;
    int sent = 0;
    TfrmUserCredentials dialog;
    dialog.usrCode = kUserCode;
    dialog.SetUserStore(users.Store());
    // Counts any request; no row here may reach it.
    dialog.SetChangeRequest([&](auto&&...) {
        ++sent;
        return QString();
    });
    const QString drawn = DrawnCode(dialog);
    QCOMPARE(drawn.size(), 4);
    // A code other than the drawn one, still made of letters.
    const QString wrong = drawn == u"ZZZZ"_s ? u"AAAA"_s : u"ZZZZ"_s;
    QString shown;
    bool open = false;
    QTimer::singleShot(0, &dialog, [&] {
        const QList<QLineEdit*> edits = {dialog.edtCurrentPsw, dialog.edtNewUsr, dialog.edtNewPsw1,
                                         dialog.edtNewPsw2,    dialog.edtFwKey,  dialog.edtCAPTCHA};
        for (int i = 0; i < edits.size(); ++i)
            edits[i]->setText(fields[i] == u"*"_s ? drawn.toLower() : fields[i] == u"!"_s ? wrong : fields[i]);
        dialog.btnChange->click();
        shown = dialog.lblMsg->text();
        open = dialog.isVisible();
        // Each rule failure keeps the dialog open; Cancel then ends exec() with Rejected.
        dialog.btnCancel->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(open);
    QCOMPARE(shown, message);
    QCOMPARE(sent, 0);
    QVERIFY(users.Updates.isEmpty());
    // A refused change leaves both results empty.
    QVERIFY(dialog.newUser.isEmpty());
    QVERIFY(dialog.newPassword.isEmpty());
}

void TestAccountDialogs::credentialsChangeSendsAndCloses()
{
    TFakeUsers users;
    QList<TSentChange> sent;
    TSessionValues session;
    session.AgencyCode = 7;
    TfrmUserCredentials dialog;
    dialog.usrCode = kUserCode;
    dialog.SetSession(session);
    dialog.SetUserStore(users.Store());
    int sentAgency = 0;
    // Receives the session, key, user code, new name and password digest. An empty string means
    // the change succeeded.
    dialog.SetChangeRequest(
        [&](const TSessionValues& s, const QString& key, int code, const QString& name, const QString& digest) {
            sentAgency = s.AgencyCode;
            sent.append({key, name, digest, code});
            return QString();
        });
    QCOMPARE(dialog.windowTitle(), Config::AppTitle);
    const QString drawn = DrawnCode(dialog);
    QString loadedName;
    QTimer::singleShot(0, &dialog, [&] {
        loadedName = dialog.edtNewUsr->text();
        // Spaces are trimmed and case is ignored: " CLAVE1" matches the hash of "clave1", and
        // "Nueva1" equals "nueva1 ".
        dialog.edtCurrentPsw->setText(u" CLAVE1"_s);
        dialog.edtNewUsr->setText(u"Pedro "_s);
        dialog.edtNewPsw1->setText(u"Nueva1"_s);
        dialog.edtNewPsw2->setText(u"nueva1 "_s);
        dialog.edtFwKey->setText(u"demo0007"_s);
        dialog.edtCAPTCHA->setText(drawn);
        dialog.btnChange->click();
        // If Change failed, the dialog is still shown. Cancel ends exec(), so the comparison below
        // reports the failure instead of waiting.
        if (dialog.isVisible())
            dialog.btnCancel->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The name field opens with the name from LoadUserName.
    QCOMPARE(loadedName, u"juan"_s);
    QCOMPARE(sentAgency, 7);
    QCOMPARE(sent.size(), 1);
    // The key is sent in capitals and the name in lower case. The digest is the lowercase MD5 hex
    // of the lowered password.
    QCOMPARE(sent[0].Key, u"DEMO0007"_s);
    QCOMPARE(sent[0].UserCode, kUserCode);
    QCOMPARE(sent[0].Name, u"pedro"_s);
    QCOMPARE(sent[0].Digest, Md5Hex(u"nueva1"_s).toLower());
    // After the request succeeds, the local store gets the same name and digest, once.
    QCOMPARE(users.Updates.size(), 1);
    QCOMPARE(users.Updates[0].Name, u"pedro"_s);
    QCOMPARE(users.Updates[0].Digest, Md5Hex(u"nueva1"_s).toLower());
    QCOMPARE(dialog.newUser, u"pedro"_s);
    QCOMPARE(dialog.newPassword, u"nueva1"_s);
}

void TestAccountDialogs::credentialsServiceErrorKeepsDialogOpen()
{
    TFakeUsers users;
    TfrmUserCredentials dialog;
    dialog.usrCode = kUserCode;
    dialog.SetUserStore(users.Store());
    // The request answers with an error text, which the dialog must show unchanged.
    dialog.SetChangeRequest([](auto&&...) { return u"Clave de validación incorrecta"_s; });
    const QString drawn = DrawnCode(dialog);
    QString shown;
    bool open = false;
    QTimer::singleShot(0, &dialog, [&] {
        // The new name field keeps the loaded name of user 5, which OtherUserWithName does not
        // count as a clash.
        for (QLineEdit* edit : {dialog.edtCurrentPsw, dialog.edtNewPsw1, dialog.edtNewPsw2})
            edit->setText(kSessionPassword);
        // The shown message equals the request's answer, so a two-character key passes the local
        // rules.
        dialog.edtFwKey->setText(u"X1"_s);
        dialog.edtCAPTCHA->setText(drawn);
        dialog.btnChange->click();
        shown = dialog.lblMsg->text();
        open = dialog.isVisible();
        dialog.btnCancel->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(open);
    QCOMPARE(shown, u"Clave de validación incorrecta"_s);
    QVERIFY(users.Updates.isEmpty());
}

void TestAccountDialogs::credentialsPictureClickDrawsNewCode()
{
    TfrmUserCredentials dialog;
    // The field limits are 4 code letters, 8 key characters and 32 characters for the masked
    // current password.
    QCOMPARE(dialog.width(), 400);
    QCOMPARE(dialog.edtCAPTCHA->maxLength(), 4);
    QCOMPARE(dialog.edtFwKey->maxLength(), 8);
    QCOMPARE(dialog.edtCurrentPsw->maxLength(), 32);
    QCOMPARE(dialog.edtCurrentPsw->echoMode(), QLineEdit::Password);
    QVERIFY(!dialog.imgCaptcha->pixmap().isNull());
    dialog.show();
    // With no user store or user code set, the dialog reports that it could not get the user's
    // data.
    QCOMPARE(dialog.lblMsg->text(), u"No se pudieron obtener los datos del usuario"_s);

    // Letters only, as capitals.
    QTest::keyClicks(dialog.edtCAPTCHA, u"a1b-c"_s);
    QCOMPARE(dialog.edtCAPTCHA->text(), u"ABC"_s);

    // Codes repeat by chance only once in 26^4 drawings; a few clicks make that negligible.
    QSet<QString> digests{dialog.CaptchaDigestKept()};
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(dialog.imgCaptcha, Qt::LeftButton);
    QVERIFY(dialog.edtCAPTCHA->text().isEmpty());
    digests.insert(dialog.CaptchaDigestKept());
    QCOMPARE(digests.size(), 2);
}

void TestAccountDialogs::credentialsChangeAgainstTheService()
{
    TestRoot root;
    RecordingFatalHandler fatal;
    ServiceProcess service;
    QVERIFY2(service.Start(), qPrintable(service.LastError()));
    qputenv("KORVEL_SERVICE_URL", service.SyncUrl().toUtf8());
    SyncEnabled = true;
    // Restores the globals set here even when a check returns early.
    const auto cleanup = qScopeGuard([] {
        CloseDatabase();
        SyncEnabled = false;
        ResetInstallContext();
        qunsetenv("KORVEL_SERVICE_URL");
    });
    // The demo agency's administrator on a new installation.
    TSessionValues session{7, u"admin"_s, u"demo"_s, QString()};
    QByteArray file;
    // An empty string means the request succeeded; the bytes received are the database file.
    QCOMPARE(RequestDatabaseFile(session, file), QString());
    QVERIFY(WriteBytesFile(Paths.DatabaseFile, file));
    QVERIFY(OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId));
    session.InstallKey = ReadSetting(Setting::InstallKey);
    QVERIFY(!session.InstallKey.isEmpty());

    // The administrator changes the credentials of the demo user 2.
    const int userCode = 2;
    // The local store is stubbed and no change request is set. The session check below shows the
    // change still reached the service.
    TUserStore store;
    store.LoadUserName = [](int, QString& name) {
        name = u"carga1"_s;
        return true;
    };
    store.SessionPasswordDigest = [] { return Md5Hex(u"demo"_s); };
    store.OtherUserWithName = [](const QString&, int) { return 0; };
    store.UpdateUser = [](int, const QString&, const QString&) { return true; };
    TfrmUserCredentials dialog;
    dialog.usrCode = userCode;
    dialog.SetSession(session);
    dialog.SetUserStore(store);
    const QString drawn = DrawnCode(dialog);
    QString shown;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.edtCurrentPsw->setText(u"demo"_s);
        // "Carga1B" becomes "carga1b", the name the session check uses.
        dialog.edtNewUsr->setText(u"Carga1B"_s);
        dialog.edtNewPsw1->setText(u"nueva"_s);
        dialog.edtNewPsw2->setText(u"nueva"_s);
        dialog.edtFwKey->setText(u"demo0007"_s);
        dialog.edtCAPTCHA->setText(drawn);
        dialog.btnChange->click();
        shown = dialog.lblMsg->text();
        if (dialog.isVisible())
            dialog.btnCancel->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // No message means every local rule and the service accepted the change.
    QCOMPARE(shown, QString());

    TSessionValues changed = session;
    changed.UserName = u"carga1b"_s;
    changed.Password = u"nueva"_s;
    TSessionAnswer check;
    // The service confirms a session with the new name and password, so the change took effect
    // there.
    QCOMPARE(RequestSessionCheck(changed, check), QString());
    QVERIFY(check.Confirmed);
    // Nothing in the exchange reached the fatal handler.
    QVERIFY(fatal.calls.empty());
}

QTEST_MAIN(TestAccountDialogs)
#include "test_AccountDialogs.moc"
