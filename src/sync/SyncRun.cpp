/*
 * Drives one synchronisation run and reports to the windows through signals. The service status is
 * asked first, pending changes are uploaded only if it accepts them, and then the incremental
 * import runs. A startup or closing run that succeeds ends in a countdown from 10. Validate checks
 * a key and captcha locally, sends the key and, once it is accepted, starts a run that carries the
 * validation text into its log. The controller also owns the connection timers: a failure-reset
 * timer and a retry timer that calls TestConnection while offline.
 */
#include "sync/SyncRun.h"

#include "core/BusyState.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "sync/Captcha.h"
#include "sync/Probes.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/SyncData.h"
#include "sync/Upload.h"
#include "sync/WireProtocol.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace SyncRunText {
const QString PleaseWait = u"Actualizando los datos, por favor espere..."_s;
const QString Finished = u"Los datos se actualizaron correctamente."_s;
const QString UploadFailed = u"No se pudieron enviar los cambios pendientes."_s;
const QString SyncFailed = u"No se pudieron actualizar los datos."_s;
const QString Validated = u"La instalación fue validada correctamente."_s;
const QString Closing = u"El sistema se cerrará en %1 segundos..."_s;
const QString Continuing = u"Continuando en %1 segundos..."_s;
const QString KeyIncomplete = u"Complete la clave de validación y el código de seguridad."_s;
const QString KeyInvalid = u"La clave de validación solo puede tener letras y números."_s;
const QString CodeInvalid = u"El código de seguridad no es correcto."_s;
} // namespace SyncRunText

namespace {
// Both the plain and the with-notice answers count as acceptance, for uploading and for validation
// alike.
bool Accepted(const QString& status)
{
    return status == Wire::StatusAccepted || status == Wire::StatusAcceptedWithNotice;
}
} // namespace

TSyncRunController::TSyncRunController(QObject* parent) : QObject(parent)
{
    timerResetSyncErrors = new QTimer(this);
    timerResetSyncErrors->setObjectName(u"timerResetSyncErrors"_s);
    // Stops itself, so it fires once per start. Each restart delays the reset by a full interval.
    connect(timerResetSyncErrors, &QTimer::timeout, this, [this] {
        timerResetSyncErrors->stop();
        ResetConsecutiveFailures();
    });
    timerTestConnection = new QTimer(this);
    timerTestConnection->setObjectName(u"timerTestConnection"_s);
    // The timer stops itself first. TestConnection restarts it only on failure.
    connect(timerTestConnection, &QTimer::timeout, this, [this] {
        timerTestConnection->stop();
        // Not while a maintenance run reopens the connection or other work holds the line:
        // the test comes a moment after it.
        if (Busy().IsHeld()) {
            timerTestConnection->start(1000);
            return;
        }
        TestConnection();
    });
    timerCountDown = new QTimer(this);
    timerCountDown->setObjectName(u"timerCountDown"_s);
    connect(timerCountDown, &QTimer::timeout, this, &TSyncRunController::CountDownTick);
}

TSyncRunController::~TSyncRunController() = default;

void TSyncRunController::SetConnectionState(int state)
{
    m_connection = state;
    Q_EMIT ConnectionStateChanged(state);
}

// SyncEnabled is turned on before the check and off only on failure. Success means the failure
// counter did not grow, so a refusing answer still counts as online. On failure the counter is
// cleared and the next test is scheduled after ConnectionTest, which is 15 minutes by default.
bool TSyncRunController::TestConnection()
{
    SetConnectionState(Testing);
    timerTestConnection->stop();
    SyncEnabled = true;
    const int failuresBefore = ConsecutiveFailures();
    TSessionAnswer answer;
    RequestSessionCheck(CurrentSessionValues(), answer);
    // Any answer, even a refusal, shows the service is there; only a failed transfer counts.
    if (SyncEnabled && ConsecutiveFailures() <= failuresBefore) {
        SetConnectionState(Online);
        return true;
    }
    timerResetSyncErrors->stop();
    ResetConsecutiveFailures();
    timerTestConnection->start(int(TimerIntervals().ConnectionTest.count()));
    SyncEnabled = false;
    SetConnectionState(Offline);
    return false;
}

void TSyncRunController::StartResetTimer()
{
    // Each call restarts the countdown, so the reset comes FailureReset (5 minutes by default)
    // after the latest failure.
    timerResetSyncErrors->start(int(TimerIntervals().FailureReset.count()));
}

void TSyncRunController::StopResetTimer()
{
    timerResetSyncErrors->stop();
}

void TSyncRunController::StartConnectionTestTimer()
{
    timerTestConnection->start(int(TimerIntervals().ConnectionTest.count()));
}

void TSyncRunController::ShowOffline()
{
    SetConnectionState(Offline);
}

// Only the digest of the drawn code is kept. A new image therefore replaces the code Validate will
// accept.
QImage TSyncRunController::NewCaptcha(const QSize& size)
{
    QImage image;
    m_captchaDigest = ::CaptchaDigest(CaptchaImage(image, size));
    return image;
}

void TSyncRunController::Run()
{
    // A request of its own (the account statement) may still be on the line: the run waits
    // for it instead of failing its first request on a busy transfer.
    if (TransferInProgress()) {
        Q_EMIT WaitingForLine();
        // Retries every 100 ms until the other transfer ends, emitting WaitingForLine each time.
        QTimer::singleShot(100, this, &TSyncRunController::Run);
        return;
    }
    // The windows take no input but the run's own cancel until it ends.
    const TBusyState::THold busy(TBusyState::Sync);
    SyncInProgress = true;
    Q_EMIT RunStarted();
    Q_EMIT Message(SyncRunText::PleaseWait, false, false, false);
    Q_EMIT Probed(ProbeHost(ReferenceHost()), u"-"_s, u"-"_s);

    // Every exit after RunStarted goes through finish, so RunEnded is always emitted and a
    // validation's log carry is shown only once.
    const auto finish = [this](bool succeeded) {
        m_logCarry.clear();
        StartupSyncPending = false;
        SyncInProgress = false;
        Q_EMIT RunEnded(succeeded);
    };
    const TSessionValues session = CurrentSessionValues();
    TStatusAnswer status;
    if (const QString error = RequestServiceStatus(session, status); !error.isEmpty()) {
        Q_EMIT Message(error, true, true, true);
        const QString service = ProbeHost(ServiceHost());
        // The service answered the probe: the Internet is there, whatever the first probe said.
        Q_EMIT Probed(service == u"OK"_s ? u"OK"_s : QString(), service, PublicAddress());
        finish(false);
        return;
    }
    Q_EMIT Probed(u"OK"_s, u"OK"_s, status.PublicAddress);
    const bool pending = HasPendingChanges();
    // With nothing to upload, the run goes on even without acceptance; only sending changes needs
    // it.
    if (pending && !Accepted(status.Status)) {
        if (status.ValidationRequired) {
            CloseAfterSync = false;
            Q_EMIT ValidationAsked();
        } else {
            Q_EMIT Message(status.Status, true, false, true);
        }
        finish(false);
        return;
    }

    // Sinks are installed only for the transfer part. Failures before this point are reported
    // through Message alone.
    SetTransferSinks(m_sinks);
    // The run's log starts afresh, but a validation just granted stays readable above it.
    Q_EMIT TransfersStarting(m_logCarry);
    SinkOfferAction();
    QElapsedTimer watch;
    watch.start();
    bool countDown = false;
    QString failure;
    if (pending) {
        failure = UploadChanges(session);
        SinkLog(u"Envío de cambios: %1 s"_s.arg(FormatTwoDecimals(double(watch.elapsed()) / 1000.0)));
        if (!failure.isEmpty()) {
            Q_EMIT Message(failure, true, true, true);
            SinkLog(SyncRunText::UploadFailed);
        }
    }
    // A failed upload skips the import.
    if (failure.isEmpty()) {
        Q_EMIT ImportStarting();
        failure = SyncIncremental(session);
        Q_EMIT ImportFinished(failure.isEmpty());
        if (!failure.isEmpty()) {
            Q_EMIT Message(failure, true, true, true);
            SinkLog(SyncRunText::SyncFailed);
        } else if (StartupSyncPending || CloseAfterSync) {
            countDown = true;
        } else {
            Q_EMIT Message(SyncRunText::Finished, true, false, false);
        }
    }
    SinkLog(u"Tiempo total: %1 s"_s.arg(FormatTwoDecimals(double(watch.elapsed()) / 1000.0)));
    SinkLogSeparator();
    SetTransferSinks(nullptr);
    finish(failure.isEmpty());
    // Started after finish, so RunEnded comes before the first CountDown. The 1 ms first interval
    // makes the first tick almost immediate, and CountDownTick then switches to CountDownStepMs.
    if (countDown) {
        m_countDown = 10;
        timerCountDown->start(1);
    }
}

// The local checks run in order and stop at the first refusal; the captcha digest is compared only
// after the code is found to be letters. Nothing is sent until all of them pass.
void TSyncRunController::Validate(const QString& key, const QString& code)
{
    QString refusal;
    if (key.isEmpty() || code.isEmpty())
        refusal = SyncRunText::KeyIncomplete;
    else if (!IsAlphanumeric(key))
        refusal = SyncRunText::KeyInvalid;
    else if (!IsLetters(code) || !CaptchaMatches(code, m_captchaDigest))
        refusal = SyncRunText::CodeInvalid;
    if (!refusal.isEmpty()) {
        Q_EMIT Message(refusal, true, true, true);
        return;
    }
    TStatusAnswer answer;
    // The key is sent once: the form waits for the answer.
    Q_EMIT ValidationSending(true);
    const QString error = RequestValidationKey(CurrentSessionValues(), key, answer);
    Q_EMIT ValidationSending(false);
    if (!error.isEmpty()) {
        Q_EMIT Message(error, true, true, true);
        return;
    }
    if (!Accepted(answer.Status)) {
        Q_EMIT Message(answer.Status, true, answer.ValidationRequired, true);
        return;
    }
    // Kept for Run, whose TransfersStarting shows it above the new log; finish clears it. With a
    // notice, the carry is the validated text, a newline, then the status in brackets.
    m_logCarry = SyncRunText::Validated;
    if (answer.Status == Wire::StatusAcceptedWithNotice)
        m_logCarry += u"\n["_s + answer.Status + u']';
    Q_EMIT Logged(m_logCarry);
    Run();
}

// Does nothing unless a countdown is running. Stopping one shows the finished message instead of
// emitting CountDownEnded.
void TSyncRunController::StopCountDown()
{
    if (!timerCountDown->isActive())
        return;
    timerCountDown->stop();
    Q_EMIT Message(SyncRunText::Finished, true, false, false);
}

// Starting from 10, it emits 9 down to 1, one per tick. The tick after 1 stops the timer and emits
// CountDownEnded, so there are nine CountDown signals in all.
void TSyncRunController::CountDownTick()
{
    timerCountDown->setInterval(CountDownStepMs);
    if (m_countDown >= 2) {
        --m_countDown;
        Q_EMIT CountDown(m_countDown);
        return;
    }
    timerCountDown->stop();
    Q_EMIT CountDownEnded();
}
