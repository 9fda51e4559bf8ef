#pragma once

#include "sync/Sync.h"

#include <QObject>
#include <QString>

class QTimer;
class QImage;
class QSize;

// One synchronisation as the user starts it from the sync section, and the connection
// state around it: the steps (service status, validation, upload of pending changes,
// incremental import), the timers that take the program offline and test the connection
// again, and the count-down after a run that ends the start-up or the program. It touches
// no widget: the section shows what its signals say, and gives it the sinks its transfers
// report to.
class TSyncRunController : public QObject, public TConnectionTimers {
    Q_OBJECT
public:
    // 0 offline, 1 online, 2 testing the connection.
    enum TConnection { Offline = 0, Online = 1, Testing = 2 };

    explicit TSyncRunController(QObject* parent = nullptr);
    ~TSyncRunController() override;

    // Where the run's transfers report (the section's progress bar, status and log).
    void SetSinks(TTransferSinks* sinks) { m_sinks = sinks; }

    // Runs a synchronisation; a request still on the line is waited for first.
    void Run();
    // The validation key the service asked for, with the security code typed; a refusal or
    // the service's answer shows as a message, an accepted key runs the synchronisation.
    void Validate(const QString& key, const QString& code);
    // A new security code drawn at size; the controller keeps its digest.
    QImage NewCaptcha(const QSize& size);
    QString CaptchaDigest() const { return m_captchaDigest; }

    // The connection test: true when the service answered; otherwise offline, and the
    // test comes again after its interval.
    bool TestConnection();
    int ConnectionState() const { return m_connection; }
    void SetConnectionState(int state);

    // The count-down after a run, stopped: the run's message stays.
    void StopCountDown();

    // TConnectionTimers
    void StartResetTimer() override;
    void StopResetTimer() override;
    void StartConnectionTestTimer() override;
    void ShowOffline() override;

    // Milliseconds between the steps of the end-of-run count-down; tests shorten it.
    static inline int CountDownStepMs = 1000;

    QTimer* timerResetSyncErrors = nullptr;
    QTimer* timerTestConnection = nullptr;
    QTimer* timerCountDown = nullptr;

Q_SIGNALS:
    // A request is still on the line: the run starts once it has ended.
    void WaitingForLine();
    // The run began: the section hides its panels and shows the data as it is.
    void RunStarted();
    // A message for the section's panel; close offers to try again.
    void Message(const QString& text, bool icon, bool close, bool alert);
    // The service asks for the validation key before it takes the pending changes.
    void ValidationAsked();
    // The key is on its way (true) and back (false): its form waits meanwhile.
    void ValidationSending(bool sending);
    // A line for the run's log outside a run (the validation granted).
    void Logged(const QString& line);
    // What the probes found: the Internet, the service, the public address ("-" unknown).
    void Probed(const QString& internet, const QString& service, const QString& address);
    // The transfers begin: the progress panel shows, its log starting with carried.
    void TransfersStarting(const QString& carried);
    // The incremental import is about to write, and has written (ok when it succeeded):
    // whoever follows what it brings watches in between.
    void ImportStarting();
    void ImportFinished(bool ok);
    // The run ended; succeeded when the data arrived.
    void RunEnded(bool succeeded);
    // The end-of-run count-down: seconds left, then its end.
    void CountDown(int remaining);
    void CountDownEnded();
    void ConnectionStateChanged(int state);

private:
    void CountDownTick();

    TTransferSinks* m_sinks = nullptr;
    int m_connection = Online;
    QString m_captchaDigest;
    // What the validation left in the log, kept above the run's own lines.
    QString m_logCarry;
    int m_countDown = 0;
};

namespace SyncRunText {
extern const QString PleaseWait, Finished, UploadFailed, SyncFailed, Validated, Closing, Continuing, KeyIncomplete,
    KeyInvalid, CodeInvalid;
} // namespace SyncRunText
