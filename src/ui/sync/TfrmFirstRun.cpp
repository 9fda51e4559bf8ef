/*
 * Runs a new installation in one modal dialog that switches between three pages: entry of agency
 * code, user and password; a working page that shows each step; and a download page with progress
 * and Cancel. Run checks the fields and calls Attempt. Attempt fetches the terms, asks for their
 * acceptance, downloads the agency's database file, verifies it, records the acceptance in it and
 * imports the full data. m_busy covers the whole attempt and blocks closing, while m_cancelled is
 * reset on each download page and read after each transfer. Any error returns to the entry page
 * with its message.
 */
#include "ui/sync/TfrmFirstRun.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "sync/Import.h"
#include "sync/Requests.h"
#include "sync/Sync.h"
#include "sync/SyncData.h"
#include "sync/Terms.h"
#include "sync/WireProtocol.h"
#include "ui/sync/TWidgetTransferSinks.h"
#include "ui/sync/TfrmToS.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace FirstRunText {
const QString Incomplete = u"Complete los tres datos para continuar."_s;
const QString AgencyNotNumber = u"El código de inmobiliaria solo puede tener números."_s;
const QString UserNotAlphanumeric = u"El nombre de usuario solo puede tener letras y números."_s;
const QString PasswordNotAlphanumeric = u"La contraseña solo puede tener letras y números."_s;
const QString CannotOpen = u"No se pudo abrir la base de datos descargada. Intente nuevamente."_s;
const QString WrongAgency = u"La base de datos recibida no corresponde a la inmobiliaria indicada. "
                            u"Intente nuevamente."_s;
const QString DownloadCancelled = u"Se canceló la descarga de la base de datos."_s;
const QString DataCancelled = u"Se canceló la descarga de los datos del sistema."_s;
const QString MaintenanceExplained = u"El servicio de Korvel se encuentra en mantenimiento en este momento. "
                                     u"Intente la instalación nuevamente en unos minutos."_s;
} // namespace FirstRunText

namespace {

// Window width; every geometry below is laid out against it, with 16-pixel margins.
constexpr int kWidth = 400;
// Top of the message and button strip on each page: the entry page is 172 + 92 = 264 pixels high,
// the working page 104 + 92 = 196, and the download page a fixed 156.
constexpr int kEntryActionsTop = 172;
constexpr int kWorkingActionsTop = 104;
constexpr int kActionsHeight = 92;
constexpr int kDownloadHeight = 156;
// ShowInfo holds each step's message this long after painting it.
constexpr int kInfoPauseMs = 250;
const QString kInfoStyle = u"color: #6E6D72; font-weight: normal;"_s;
const QString kErrorStyle = u"color: #EA1515; font-weight: bold;"_s;

const QString kEntryTitle = u"Instalación del sistema"_s;
const QString kEntryInfo = u"Ingrese el código de su inmobiliaria y el usuario y la contraseña del administrador "
                           u"de la inmobiliaria en Korvel."_s;
const QString kWorkingTitle = u"Preparando el sistema"_s;
const QString kDownloadTitle = u"Descarga de la base de datos"_s;
const QString kDataTitle = u"Descarga de los datos del sistema"_s;
const QString kWorkingInfo = u"Aguarde mientras se prepara el sistema para su inmobiliaria."_s;
const QString kStepTerms = u"Consultando los términos y condiciones del servicio..."_s;
const QString kStepAcceptance = u"Registrando la aceptación de los términos y condiciones..."_s;
const QString kStepData = u"Descargando los datos del sistema. Esto puede demorar varios minutos..."_s;
const QString kStepDone = u"El sistema quedó instalado correctamente."_s;

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& caption, int maxLength, int top)
{
    // The caption's name comes from the edit's, so "edtUsr" gives "lblUsr". The caption sits at x
    // 16, and the field at x 170 with width 400 − 186 = 214, ending 16 pixels from the right edge.
    MakeLabel(parent, u"lbl"_s + name.mid(3), caption, QRect(16, top, 150, 24));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setGeometry(170, top, kWidth - 186, 24);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // No button becomes default, so Enter in a field is left to the event filter.
    button->setAutoDefault(false);
    button->setGeometry(geometry);
    return button;
}

} // namespace

TfrmFirstRun::TfrmFirstRun(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TfrmFirstRun"_s);
    setWindowTitle(Config::AppTitle);
    setModal(true);

    layoutFirstRun = new QWidget(this);
    layoutFirstRun->setObjectName(u"layoutFirstRun"_s);
    lblTitle = MakeLabel(layoutFirstRun, u"lblTitle"_s, kEntryTitle, QRect(16, 12, kWidth - 32, 28));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);

    layoutFirstRunForm = new QWidget(layoutFirstRun);
    layoutFirstRunForm->setObjectName(u"layoutFirstRunForm"_s);
    layoutFirstRunForm->setGeometry(0, 44, kWidth, kEntryActionsTop - 44);
    lblInfo = MakeLabel(layoutFirstRunForm, u"lblInfo"_s, kEntryInfo, QRect(16, 0, kWidth - 32, 44));
    lblInfo->setWordWrap(true);
    edtInmoCodigo = MakeEdit(layoutFirstRunForm, u"edtInmoCodigo"_s, u"Código de inmobiliaria"_s, 4, 48);
    edtUsr = MakeEdit(layoutFirstRunForm, u"edtUsr"_s, u"Usuario administrador"_s, 32, 76);
    edtPsw = MakeEdit(layoutFirstRunForm, u"edtPsw"_s, u"Contraseña"_s, 32, 104);
    edtPsw->setEchoMode(QLineEdit::Password);
    // Enter in these fields moves on instead of pressing a button; see eventFilter.
    for (QLineEdit* edit : {edtInmoCodigo, edtUsr, edtPsw})
        edit->installEventFilter(this);

    layoutFirstRunActions = new QWidget(layoutFirstRun);
    layoutFirstRunActions->setObjectName(u"layoutFirstRunActions"_s);
    lblMsg = MakeLabel(layoutFirstRunActions, u"lblMsg"_s, QString(), QRect(16, 0, kWidth - 32, 48));
    lblMsg->setWordWrap(true);
    // Aceptar spans x 188–284 and Cancelar x 288–384, right-aligned inside the margin.
    btnOk = MakeButton(layoutFirstRunActions, u"btnOk"_s, u"Aceptar"_s, QRect(kWidth - 212, 54, 96, 28));
    btnCancel = MakeButton(layoutFirstRunActions, u"btnCancel"_s, u"Cancelar"_s, QRect(kWidth - 112, 54, 96, 28));
    connect(btnOk, &QPushButton::clicked, this, &TfrmFirstRun::Run);
    // Cancel does nothing during an attempt, just as reject does.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            QDialog::reject();
    });

    layoutDownload = new QWidget(this);
    layoutDownload->setObjectName(u"layoutDownload"_s);
    layoutDownload->setGeometry(0, 0, kWidth, kDownloadHeight);
    lblDownloadTitle = MakeLabel(layoutDownload, u"lblDownloadTitle"_s, kDownloadTitle, QRect(16, 12, kWidth - 32, 28));
    lblDownloadTitle->setFont(titleFont);
    pbarDownload = new QProgressBar(layoutDownload);
    pbarDownload->setObjectName(u"pbarDownload"_s);
    pbarDownload->setGeometry(16, 52, kWidth - 32, 22);
    pbarDownload->setTextVisible(false);
    lblProgress = MakeLabel(layoutDownload, u"lblProgress"_s, QString(), QRect(16, 80, kWidth - 32, 24));
    // Centred: (400 − 96) / 2 = 152.
    btnCancelDwl = MakeButton(layoutDownload, u"btnCancelDwl"_s, u"Cancelar"_s, QRect((kWidth - 96) / 2, 112, 96, 28));
    // Enabled and disabled by the transfer, never hidden.
    btnCancelDwl->setProperty("tag", 1);
    connect(btnCancelDwl, &QPushButton::clicked, this, &TfrmFirstRun::CancelDownload);

    // Sizes and centres the window for the entry page before it is first shown.
    ShowPage(TPage::Entry);
    edtInmoCodigo->setFocus();
}

void TfrmFirstRun::ShowPage(TPage page)
{
    m_page = page;
    const bool download = page == TPage::Download;
    layoutFirstRun->setVisible(!download);
    layoutDownload->setVisible(download);
    // The download page keeps this fixed height; the other two take theirs from where the action
    // strip starts.
    int height = kDownloadHeight;
    if (page == TPage::Download) {
        lblProgress->clear();
        lblProgress->setStyleSheet(kInfoStyle);
        pbarDownload->setMaximum(100);
        pbarDownload->setValue(0);
        // Each transfer starts with a fresh cancel flag and an enabled Cancel, so a cancel from an
        // earlier phase does not carry over.
        m_cancelled = false;
        btnCancelDwl->setEnabled(true);
    } else {
        const bool entry = page == TPage::Entry;
        const int top = entry ? kEntryActionsTop : kWorkingActionsTop;
        for (QLineEdit* edit : {edtInmoCodigo, edtUsr, edtPsw})
            edit->setVisible(entry);
        // Every label in the form except the explanatory text is a field caption made by MakeEdit,
        // so the captions follow the fields.
        for (QLabel* caption : layoutFirstRunForm->findChildren<QLabel*>())
            if (caption != lblInfo)
                caption->setVisible(entry);
        btnOk->setVisible(entry);
        btnCancel->setVisible(entry);
        // Both buttons are re-enabled on every non-download page; Attempt disables them again
        // after each switch to the working page.
        btnOk->setEnabled(true);
        btnCancel->setEnabled(true);
        lblTitle->setText(entry ? kEntryTitle : kWorkingTitle);
        lblInfo->setText(entry ? kEntryInfo : kWorkingInfo);
        // Only the entry page clears the message, so ShowErrorText has to come after
        // ShowPage(Entry).
        if (entry)
            lblMsg->clear();
        layoutFirstRunActions->setGeometry(0, top, kWidth, kActionsHeight);
        height = top + kActionsHeight;
        layoutFirstRun->setGeometry(0, 0, kWidth, height);
    }
    setFixedSize(kWidth, height);
    // Centres on the window's screen, or on the primary one: for a 1920 × 1040 work area at 0,0
    // and the 264-pixel entry page, the window goes to 760, 388.
    if (const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - height) / 2);
    }
}

void TfrmFirstRun::ShowInfo(const QString& text)
{
    lblMsg->setStyleSheet(kInfoStyle);
    lblMsg->setText(text);
    // Repainted at once so the text shows before the work that follows, then held for
    // kInfoPauseMs.
    repaint();
    PauseWithEvents(kInfoPauseMs);
}

void TfrmFirstRun::ShowErrorText(const QString& text)
{
    lblMsg->setStyleSheet(kErrorStyle);
    lblMsg->setText(text);
}

bool TfrmFirstRun::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtInmoCodigo)
                edtUsr->setFocus();
            else if (watched == edtUsr)
                edtPsw->setFocus();
            else if (watched == edtPsw)
                btnOk->click();
            // Enter is consumed in the three fields so it never reaches the dialog; other keys go
            // on as usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmFirstRun::reject()
{
    // Escape or the window's close box must not walk away from a download in progress.
    if (m_busy)
        return;
    QDialog::reject();
}

QString TfrmFirstRun::CheckInput()
{
    // The fields are trimmed, user and password are lowercased, and the results are written back
    // so the values sent are the ones shown.
    edtInmoCodigo->setText(edtInmoCodigo->text().trimmed());
    edtUsr->setText(QLocale().toLower(edtUsr->text().trimmed()));
    edtPsw->setText(QLocale().toLower(edtPsw->text().trimmed()));
    // Emptiness is tested first, so a blank field gives Incomplete rather than a character rule.
    if (edtInmoCodigo->text().isEmpty() || edtUsr->text().isEmpty() || edtPsw->text().isEmpty())
        return FirstRunText::Incomplete;
    if (!IsDigits(edtInmoCodigo->text(), 9))
        return FirstRunText::AgencyNotNumber;
    if (!IsAlphanumeric(edtUsr->text()))
        return FirstRunText::UserNotAlphanumeric;
    if (!IsAlphanumeric(edtPsw->text()))
        return FirstRunText::PasswordNotAlphanumeric;
    return {};
}

void TfrmFirstRun::Run()
{
    if (m_busy)
        return;
    const QString refusal = CheckInput();
    if (!refusal.isEmpty()) {
        ShowErrorText(refusal);
        return;
    }
    // m_busy blocks Escape, the close box, Cancel and a second Run for the whole attempt, the
    // nested terms dialog included.
    m_busy = true;
    bool declined = false;
    QString error = Attempt(declined);
    m_busy = false;
    // Declining the terms ends the setup as a rejection, not as an error to retry.
    if (declined) {
        QDialog::reject();
        return;
    }
    if (error.isEmpty()) {
        accept();
        return;
    }
    // The service's maintenance answer is replaced by an explanation that asks the person to retry
    // later.
    if (error == Wire::ServiceMaintenance)
        error = FirstRunText::MaintenanceExplained;
    ShowPage(TPage::Entry);
    ShowErrorText(error);
    edtInmoCodigo->setFocus();
}

QString TfrmFirstRun::Attempt(bool& declined)
{
    // The session is built from the typed fields with an empty install key, which the downloaded
    // file supplies later.
    const TSessionValues typed{edtInmoCodigo->text().toInt(), edtUsr->text(), edtPsw->text(), QString()};
    const QString databaseFile = Paths.DatabaseFile;

    ShowPage(TPage::Working);
    ShowInfo(kStepTerms);
    double version = 0;
    TTerms terms;
    QString error = FetchTerms(typed, version, terms);
    if (!error.isEmpty())
        return error;
    // An answer without terms cannot be accepted, so the setup stops with Unavailable.
    if (!terms.New)
        return TermsText::Unavailable;

    // The terms dialog opens over this one, which stays shown: hiding a dialog ends its
    // modal loop, and the start-up would then take a later failure for a cancelled setup
    // and delete the database instead of letting the person try again.
    {
        TfrmToS dialog(this);
        dialog.SetMode(TfrmToS::ModeAcceptance);
        dialog.Fill(terms.Text, terms.Date, terms.Version);
        if (dialog.exec() != QDialog::Accepted) {
            declined = true;
            return {};
        }
    }

    ShowPage(TPage::Download);
    // Paints the download page before the request runs.
    QApplication::processEvents();
    // An open database on the target file is closed first so the file can be deleted.
    if (DB() && QFileInfo(DB()->Path()) == QFileInfo(databaseFile))
        CloseDatabase();
    // A leftover file is removed before the request; if it cannot be, the path is logged and the
    // attempt stops.
    if (QFile::exists(databaseFile) && !QFile::remove(databaseFile)) {
        WriteLog(u"$3110"_s, u"No se pudo borrar %1"_s.arg(databaseFile));
        return FirstRunText::CannotOpen;
    }
    QByteArray file;
    {
        TWidgetTransferSinks sinks(pbarDownload, lblProgress, nullptr, btnCancelDwl);
        // The sinks are installed only for the request and removed before the local object goes
        // out of scope.
        SetTransferSinks(&sinks);
        error = RequestDatabaseFile(typed, file);
        SetTransferSinks(nullptr);
    }
    // Cancellation is tested before the error, so a cancelled download reports DownloadCancelled
    // whatever the transfer returned.
    if (m_cancelled)
        return FirstRunText::DownloadCancelled;
    if (!error.isEmpty())
        return error;
    if (file.isEmpty())
        return FirstRunText::CannotOpen;
    // The folder is created when needed, and any file already there is removed before the bytes
    // are written.
    QDir().mkpath(QFileInfo(databaseFile).absolutePath());
    QFile::remove(databaseFile);
    if (!WriteBytesFile(databaseFile, file))
        return FirstRunText::CannotOpen;

    ShowPage(TPage::Working);
    // Kept disabled as well as hidden, because ShowPage re-enables them.
    btnOk->setEnabled(false);
    btnCancel->setEnabled(false);
    ShowInfo(kStepAcceptance);
    if (!OpenDatabase(databaseFile, Config::DatabasePassword, Config::DatabaseDriverId))
        return FirstRunText::CannotOpen;
    // The service delivers the agency number and this installation's key inside the file;
    // everything after this point, and every later start, reads them from its settings.
    TSessionValues installed = typed;
    installed.InstallKey = ReadSetting(Setting::InstallKey).trimmed();
    // The file must name the agency that was typed and carry an install key; otherwise it is
    // closed and refused, and the next attempt downloads it again.
    if (ReadSetting(Setting::AgencyNumber).trimmed().toInt() != typed.AgencyCode || installed.InstallKey.isEmpty()) {
        CloseDatabase();
        return FirstRunText::WrongAgency;
    }
    // The acceptance is recorded in the new database; a failed write closes it and stops with
    // NotRecorded.
    if (!WriteSetting(Setting::AcceptedTermsVersion, FloatToDotText(terms.Version)) ||
        !WriteSetting(Setting::TermsUserName, terms.UserName) ||
        !WriteSetting(Setting::TermsAcceptedAt, terms.ServerTime)) {
        CloseDatabase();
        return TermsText::NotRecorded;
    }

    ShowInfo(kStepData);
    {
        // The data of a large network take minutes to arrive and to write: the transfer and
        // the import show their progress on the download page, whose Cancel stops either.
        lblDownloadTitle->setText(kDataTitle);
        ShowPage(TPage::Download);
        TWidgetTransferSinks sinks(pbarDownload, lblProgress, nullptr, btnCancelDwl);
        // ImportFullData works on the open database with the installed session, install key
        // included.
        SetTransferSinks(&sinks);
        error = ImportFullData(installed);
        SetTransferSinks(nullptr);
        // Title and page are set back on every outcome, before the flag and the error are read.
        lblDownloadTitle->setText(kDownloadTitle);
        ShowPage(TPage::Working);
        btnOk->setEnabled(false);
        btnCancel->setEnabled(false);
    }
    // Closed on every outcome of the import, success included.
    CloseDatabase();
    // A new attempt downloads the database file again, so what was written stays unused.
    if (m_cancelled)
        return FirstRunText::DataCancelled;
    if (!error.isEmpty())
        return error;

    // Shown, with its pause, before the dialog is accepted.
    ShowInfo(kStepDone);
    return {};
}

void TfrmFirstRun::CancelDownload()
{
    // Disabled first so a second click cannot repeat the cancel; processEvents lets that show
    // before cancelling.
    btnCancelDwl->setEnabled(false);
    m_cancelled = true;
    QApplication::processEvents();
    // Both are called because the same button serves the file download and the data import.
    CancelTransfer();
    StopImport();
}
