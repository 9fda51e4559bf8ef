/*
 * Runs the program's start-up as a fixed chain of steps sharing one TSequence: a step runs only
 * when Step() allows it, and a failing step records its text with Fail() or stops outright, so no
 * later step runs. CreateProgramWindows hands RunStartupSequence to the splash with a callback
 * that shows the main window. The steps rely on each other's effects through process-wide state
 * such as Paths, the open database, settings and sync flags, so their order matters.
 */
#include "app/Startup.h"

#include "ui/selections/SelectionDialogs.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/DBOptimize.h"
#include "db/DBSchema.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "listings/PropertyPhotos.h"
#include "records/BrokerData.h"
#include "records/PhotoFiles.h"
#include "sync/Dwl.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "sync/Terms.h"
#include "ui/properties/TfrmFilterSave.h"
#include "ui/shell/TfrmMain.h"
#include "ui/shell/TfrmSplash.h"
#include "ui/sync/TermsWindows.h"
#include "ui/sync/TfrmDownload.h"
#include "ui/sync/TfrmFirstRun.h"
#include "ui/sync/TfrmLogin.h"
#include "ui/sync/TfrmToS.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace StartupText {
// User-facing texts: each folder text is paired with its path in Folders, and the others go to
// Fail, Status or Final in the steps below.
const QString DataFolder = u"No se pudo crear la carpeta de datos del sistema."_s;
const QString PhotoFolder = u"No se pudo crear la carpeta de fotos del sistema."_s;
const QString ToolsFolder = u"No se pudo crear la carpeta de herramientas del sistema."_s;
const QString ReportFolder = u"No se pudo crear la carpeta de informes del sistema."_s;
const QString FailedChange = u"El sistema no puede iniciarse porque en una sesión anterior no se pudo guardar un "
                             u"cambio en la base de datos. Comuníquese con el soporte de Korvel."_s;
const QString ScreenTooSmall = u"La pantalla es demasiado pequeña para el sistema: se necesitan al menos "
                               u"1008 x 526 puntos."_s;
const QString DateFormat = u"La configuración regional del equipo no permite leer fechas con el formato "
                           u"dd/mm/aaaa."_s;
const QString SetupCancelled = u"No se completó la instalación del sistema."_s;
const QString NotEncrypted = u"La base de datos no es válida.\nInstale nuevamente el sistema."_s;
const QString CannotOpen = u"No se pudo abrir la base de datos.\nCierre otros programas e intente nuevamente."_s;
const QString Opening = u"Abriendo la base de datos..."_s;
const QString Maintenance = u"Optimizando la base de datos..."_s;
const QString MaintenanceFailed = u"La verificación de la base de datos encontró errores. "
                                  u"Comuníquese con el soporte de Korvel."_s;
const QString SchemaFailed = u"No se pudo actualizar la estructura de la base de datos. "
                             u"Comuníquese con el soporte de Korvel."_s;
const QString SettingsMissing = u"No se pudieron leer los datos de la instalación. "
                                u"Comuníquese con el soporte de Korvel."_s;
const QString AgencyMissing = u"No se encontraron los datos de su inmobiliaria. "
                              u"Comuníquese con el soporte de Korvel."_s;
const QString Terms = u"Verificando los términos y condiciones del servicio..."_s;
const QString Version = u"Verificando la versión del sistema..."_s;
const QString UpdateCancelled = u"Se canceló la actualización del sistema."_s;
const QString NewVersionLog = u"Nueva versión disponible:"_s;
} // namespace StartupText

namespace {

// A step runs while the sequence has not stopped and is not told to skip it.
struct TSequence {
    // Once set, every later Step() returns false, so the rest of the chain is skipped.
    bool stopped = false;
    // Skips exactly one step: the next Step() clears it and returns false.
    bool skipNext = false;
    // Shown on the splash and logged when the sequence ends, unless empty; it can be set without
    // stopping, as a version check error is.
    QString message;

    // A fatal error wins over a stop, and a stop over a pending skip, so a skip set after a stop
    // is never consumed.
    bool Step()
    {
        // After a fatal error (a test's handler returns) the sequence has nothing left to do.
        if (FatalErrorRaised())
            stopped = true;
        if (stopped)
            return false;
        if (skipNext) {
            skipNext = false;
            return false;
        }
        return true;
    }
    // The usual way a step fails: the text becomes the final message and the sequence stops.
    void Fail(const QString& text)
    {
        message = text;
        stopped = true;
    }
};

void Status(const QString& text, bool pause)
{
    if (TfrmSplash* splash = Splash())
        splash->ShowSplashMessage(TfrmSplash::StatusGrey, text, pause, TfrmSplash::ModeStatus);
}

// Shows the splash again, since a dialog may have hidden it, then puts the text there in red as
// the last message.
void Final(const QString& text)
{
    if (TfrmSplash* splash = Splash()) {
        splash->show();
        splash->ShowSplashMessage(TfrmSplash::ErrorRed, text, false, TfrmSplash::ModeFinal);
    }
}

void SetSplashVisible(bool visible)
{
    if (TfrmSplash* splash = Splash())
        splash->setVisible(visible);
}

// Creates the folders in order and fails with the text of the first one whose path is empty or
// cannot be made; an existing folder passes, because mkpath succeeds on it.
bool Folders(TSequence& s)
{
    const std::pair<const QString*, const QString*> folders[] = {
        {&Paths.DataFolder, &StartupText::DataFolder},
        {&Paths.PhotoFolder, &StartupText::PhotoFolder},
        {&Paths.ToolsFolder, &StartupText::ToolsFolder},
        {&Paths.ReportFolder, &StartupText::ReportFolder},
    };
    for (const auto& [folder, message] : folders)
        if (folder->isEmpty() || !QDir().mkpath(*folder)) {
            s.Fail(*message);
            return false;
        }
    return true;
}

// The maintenance run as the start-up shows it: indicator and label beside it.
class TSplashOptimizeScreen : public TOptimizeScreen {
public:
    // The colour chosen by the maintenance run goes straight to the splash; the third argument is
    // ignored.
    void ShowOptimizeStatus(const QString& text, quint32 argb, bool) override
    {
        if (TfrmSplash* splash = Splash())
            splash->ShowSplashMessage(argb, text, false, TfrmSplash::ModeStatus);
    }
    bool DefragmenterWanted() override { return false; }
    void DisableOptimizeButton() override {}
};

// Asks the service for the current version; a newer one is downloaded and started.
void CheckProgramVersion(TSequence& s)
{
    Status(StartupText::Version, false);
    QString version, changeLog;
    const QString error = FetchVersionInfo(CurrentSessionValues(), version, changeLog);
    if (!error.isEmpty()) {
        // The start-up goes on; the text is shown at the end.
        s.message = error;
        return;
    }
    // Stored before the comparison, so the change log is kept even when no update is offered.
    WriteSetting(Setting::ChangeLog, changeLog);
    version = version.trimmed();
    if (!UpdateOffered(version, Config::AppVersion))
        return;
    WriteSetting(Setting::ShowChangeLog, u"1"_s);
    WriteLog(u"$0001"_s, StartupText::NewVersionLog + u' ' + version);
    SetSplashVisible(false);
    TfrmDownload update;
    update.SetMode(1);
    // Any result but Accepted, closing the dialog included, counts as cancelled and stops the
    // start-up with its own text.
    const bool cancelled = update.exec() != QDialog::Accepted;
    const QString outcome = update.ResultText();
    if (cancelled) {
        s.Fail(StartupText::UpdateCancelled);
        SetSplashVisible(true);
        return;
    }
    // A refused build changed nothing: the running version goes on starting, once the
    // person has read why it was not replaced (a final splash text would be gone as soon as
    // the main window opens). Its change log belongs to the refused build.
    if (outcome == DwlText::NotVerified) {
        WriteSetting(Setting::ShowChangeLog, u"0"_s);
        ShowError(outcome);
        SetSplashVisible(true);
        return;
    }
    // Any other non-empty result becomes the final text and stops the start-up, while an empty one
    // lets it go on; the splash comes back for the text except after DwlText::Close.
    s.message = outcome;
    if (!outcome.isEmpty() && outcome != DwlText::Close)
        SetSplashVisible(true);
    if (!outcome.isEmpty())
        s.stopped = true;
}

} // namespace

// The caller owns the returned windows, in this order: splash, main window, filter window and the
// two selection dialogs.
std::vector<std::unique_ptr<QWidget>> CreateProgramWindows()
{
    std::vector<std::unique_ptr<QWidget>> windows;
    auto splash = std::make_unique<TfrmSplash>();
    auto main = std::make_unique<TfrmMain>();
    // A guarded pointer, so the callback does nothing if the main window has already been
    // destroyed when it runs.
    QPointer<TfrmMain> mainWindow = main.get();
    splash->SetStartup(RunStartupSequence, [mainWindow] {
        if (mainWindow)
            mainWindow->show();
    });
    splash->show();
    windows.push_back(std::move(splash));
    windows.push_back(std::move(main));
    windows.push_back(std::make_unique<TfrmFilterSave>());
    // The two selection dialogs live as long as the program and are shown again for each use.
    windows.push_back(std::make_unique<TfrmSelectShare>());
    windows.push_back(std::make_unique<TfrmSelectOthers>());
    return windows;
}

// Parses a sample day-first date with the converted pattern and the same separator; usable only
// when the pattern is not empty and the parsed date matches. Day and month in the sample differ,
// so a pattern with them swapped fails.
bool DateFormatUsable(const TFormatSettings& settings)
{
    // The program's short date pattern in Qt's notation, with the settings' separator.
    QString pattern = settings.ShortDateFormat;
    // Qt reads lowercase m as minutes, so dd/mm/yyyy becomes dd/MM/yyyy.
    pattern.replace(u'm', u'M');
    // With a separator of '-', pattern and sample both use '-' in place of '/'; a null separator
    // keeps the slashes.
    if (!settings.DateSeparator.isNull())
        pattern.replace(u'/', settings.DateSeparator);
    QString text = u"01/08/1992"_s;
    if (!settings.DateSeparator.isNull())
        text.replace(u'/', settings.DateSeparator);
    const QDate date = QDate::fromString(text, pattern);
    return !pattern.isEmpty() && date == QDate(1992, 8, 1);
}

bool RunStartupSequence()
{
    const QString code = u"$0001"_s;
    bool result = false;
    TSequence s;
    try {
        // Shared sync and close flags are reset on every run, so nothing carries over from an
        // earlier one.
        ForceClose = false;
        SkipAutoSync = false;
        CloseAfterSync = false;
        StartupSyncPending = true;
        SyncEnabled = !QFile::exists(Paths.DataFolder + Config::OfflineMarkerFile);
        ResetConsecutiveFailures();

        if (s.Step())
            Folders(s);
        if (s.Step() && QFile::exists(Paths.DataFolder + Config::FailedChangeFileName))
            s.Fail(StartupText::FailedChange);
        if (s.Step()) {
            const QSize screen = ScreenSize();
            if (screen.width() < kMinScreenWidth || screen.height() < kMinScreenHeight)
                s.Fail(StartupText::ScreenTooSmall);
        }
        if (s.Step() && !DateFormatUsable(AppFormatSettings))
            s.Fail(StartupText::DateFormat);
        // An existing database file means the first-run setup is not needed; skipNext is consumed
        // by the very next Step().
        if (!s.stopped && QFile::exists(Paths.DatabaseFile))
            s.skipNext = true;
        if (s.Step()) {
            SetSplashVisible(false);
            TfrmFirstRun setup;
            if (setup.exec() == QDialog::Accepted) {
                SetSplashVisible(true);
            } else {
                // Removing the database file makes the next start find none and offer the setup
                // again.
                if (DB())
                    CloseDatabase();
                QFile::remove(Paths.DatabaseFile);
                s.Fail(StartupText::SetupCancelled);
            }
        }
        if (s.Step()) {
            Status(StartupText::Opening, true);
            if (!OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId)) {
                // These two are shown without a log line: the database layer logged why.
                Final(StartupText::CannotOpen);
                // Stopped directly rather than through Fail: Final has already shown the text, and
                // an empty message keeps the end from showing or logging it again.
                s.stopped = true;
            } else if (!DB()->IsEncrypted()) {
                CloseDatabase();
                Final(StartupText::NotEncrypted);
                s.stopped = true;
            }
        }
        // The splash indicator is shown for the run's length and hidden afterwards, whatever the
        // outcome.
        if (s.Step() && MaintenanceDue()) {
            if (TfrmSplash* splash = Splash())
                splash->ShowIndicator(true);
            Status(StartupText::Maintenance, false);
            TSplashOptimizeScreen screen;
            // A non-zero outcome is a failure; the maintenance date is stored only after a clean
            // run.
            const int outcome = RunMaintenance(false, &screen);
            if (outcome != 0)
                s.Fail(StartupText::MaintenanceFailed);
            else
                StoreMaintenanceDate();
            if (TfrmSplash* splash = Splash())
                splash->ShowIndicator(false);
        }
        if (s.Step()) {
            Status(Config::SplashWaitText, false);
            if (!EnsureSchema())
                s.Fail(StartupText::SchemaFailed);
        }
        // The installation data must load before the broker record, which is looked up by
        // CurrentAgencyCode(); unfinished photo edits are recovered only when both loaded.
        if (s.Step()) {
            Status(Config::SplashWaitText, false);
            if (!LoadInstallContext())
                s.Fail(StartupText::SettingsMissing);
            else if (!LoadBroker(CurrentAgencyCode(), CurrentBroker))
                s.Fail(StartupText::AgencyMissing);
            else
                RecoverUnfinishedPhotoEdits(); // the program stopped during a listing's edit
        }
        // A rejected login stops the sequence with no message, so the start-up ends quietly.
        if (s.Step()) {
            SetSplashVisible(false);
            TfrmLogin login;
            if (login.exec() == QDialog::Accepted)
                SetSplashVisible(true);
            else
                s.stopped = true;
        }
        // A failure of this photo cleanup is only logged and does not stop the start-up.
        if (s.Step()) {
            int unlinked = 0;
            if (!UnlinkSentLocalPhotos(CurrentAgencyCode(), unlinked))
                WriteLog(code, u"JPG file unlink failed."_s);
            else if (unlinked > 0)
                WriteLog(code, QString::number(unlinked) + u" JPG files unlinked."_s);
            DeleteRotationFiles(CurrentAgencyCode());
        }
        if (s.Step()) {
            Status(StartupText::Terms, false);
            const QString error = TermsCheck(Splash());
            if (!error.isEmpty())
                s.Fail(error);
        }
        if (s.Step())
            CheckProgramVersion(s);
        // Shown once; the flag is cleared afterwards so later starts skip it.
        if (s.Step() && ReadSetting(Setting::ShowChangeLog) == u"True"_s) {
            TfrmToS changes;
            changes.SetMode(TfrmToS::ModeChangeLog);
            changes.Fill(ReadSetting(Setting::ChangeLog), QDate::currentDate(), ParseDotFloat(Config::AppVersion));
            changes.exec();
            WriteSetting(Setting::ShowChangeLog, u"0"_s);
        }
        if (s.Step()) {
            result = true;
            s.stopped = true;
        }
    } catch (const std::exception& e) {
        // An exception from any step ends the chain; its text is shown and logged at the end like
        // a failure's.
        s.message = QString::fromUtf8(e.what());
        result = false;
    }
    // A fatal error has said all there is: a start-up message after it would only mislead.
    if (FatalErrorRaised())
        return false;
    // A message is shown even after success, as a version check error can leave one; the text
    // Close is neither shown nor logged.
    if (!s.message.isEmpty() && s.message != u"Close"_s) {
        Final(s.message);
        WriteLog(code, s.message);
    }
    return result;
}
