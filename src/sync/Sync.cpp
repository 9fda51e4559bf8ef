/*
 * Sends requests to the service and reads the answers. BuildRequestJson writes the request members
 * in a fixed order, EncodeEnvelope packs them, and Send hands the envelope to Post. Post uploads
 * it as a multipart form on a shared manager, waits in a local event loop, and reports progress
 * and speed to the sinks. It enforces a connect timeout and a size cap, then passes a 200 answer
 * to an unpack callback that either unpacks it or only checks it. g_posting allows one transfer at
 * a time, g_reply lets CancelTransfer reach it, and three consecutive failures switch SyncEnabled
 * off.
 */
#include "sync/Sync.h"

#include "core/Bugs.h"
#include "core/BusyState.h"
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "core/ServiceTrust.h"
#include "core/SystemInfo.h"
#include "core/uTypes.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "sync/Envelope.h"
#include "sync/Import.h"
#include "sync/WireProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// Either pointer may be null; each use checks it. g_failures counts consecutive failed sends.
TTransferSinks* g_sinks = nullptr;
TConnectionTimers* g_timers = nullptr;
int g_failures = 0;

// The one transfer in flight.
bool g_posting = false;
// The QPointer turns null when the reply is deleted, so CancelTransfer never touches a reply that
// is gone.
QPointer<QNetworkReply> g_reply;

// Speed sampling of the running transfer.
QElapsedTimer g_transferClock;
QElapsedTimer g_sampleClock;
// Bytes per second, averaged with each new sample; 0 means no estimate yet, and Work then leaves
// the speed off the label.
double g_speed = 0;

const QString kConnecting = u"Conectando con el servidor..."_s;
const QString kSending = u"Enviando datos"_s;
const QString kReceiving = u"Recibiendo datos"_s;
const QString kSent = u"Datos enviados."_s;
const QString kReceived = u"Datos recibidos."_s;
const QString kProcessing = u"Procesando la respuesta..."_s;
const QString kCancelling = u"Cancelando la transferencia..."_s;

// A static QPointer, so CloseNetwork can delete the manager and Manager builds a new one on the
// next use.
QPointer<QNetworkAccessManager>& ManagerSlot()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

QNetworkAccessManager& Manager()
{
    QPointer<QNetworkAccessManager>& manager = ManagerSlot();
    if (!manager) {
        // The manager is parented to the application, so it also goes when the application object
        // is destroyed.
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(nullptr);
    }
    return *manager;
}

// A std::exception thrown by a sink is logged under code and swallowed, so a failing display never
// ends a transfer.
void Guarded(const char* code, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        WriteLog(QString::fromLatin1(code), QString::fromUtf8(e.what()));
    }
}

enum class Mode { Writing, Reading };

// These run inside the reply's progress signals, while the transfer's own event loop
// already keeps the window painted. Processing events from within them again re-enters the
// reply: a large upload then stopped after its first piece and waited for the time-out.

void WorkBegin(Mode mode, qint64 expected)
{
    // An unknown total (-1) becomes 0.
    SinkProgress(std::max<qint64>(expected, 0), 0);
    SinkStatus(mode == Mode::Writing ? kSending : kReceiving);
}

void Work(Mode mode, qint64 bytes)
{
    SinkProgress(-1, bytes);
    const QString text = mode == Mode::Writing ? kSending : kReceiving;
    // A sample is taken at most once a second and averaged with the previous speed. Starting from
    // 0, 2,000,000 bytes after 2 s give (0 + 1,000,000) / 2 = 500,000 bytes/s, and the estimate
    // then moves toward the true rate.
    if (g_sampleClock.isValid() && g_sampleClock.elapsed() > 1000) {
        g_sampleClock.restart();
        // At least 1 ms, so the division never uses zero.
        const double seconds = std::max<double>(g_transferClock.elapsed(), 1) / 1000.0;
        g_speed = (g_speed + double(bytes) / seconds) / 2;
    }
    QString label = text + u": "_s + FormatSize(double(bytes));
    if (g_speed > 0)
        label += u" a "_s + FormatSize(g_speed) + u"/s"_s;
    SinkStatus(label + u"..."_s);
}

void WorkEnd(Mode mode)
{
    if (mode == Mode::Writing) {
        SinkStatus(kSent);
        // Once sent, the bar is moved to the sink's own maximum.
        if (g_sinks)
            SinkProgress(-1, g_sinks->ProgressMaximum());
    } else {
        SinkStatus(kReceived);
    }
}

void CountFailure()
{
    // While offline, failures are not counted.
    if (!SyncEnabled)
        return;
    // The first failure of a series starts the reset timer.
    if (g_failures == 0 && g_timers)
        g_timers->StartResetTimer();
    ++g_failures;
    WriteLog(u"$3006"_s, u"Solicitudes fallidas consecutivas: %1"_s.arg(g_failures));
    // On the third consecutive failure, the counter is zeroed, the reset timer is stopped and the
    // connection-test timer is started. SyncEnabled is set to false, so Send refuses until
    // something sets it back.
    if (g_failures > 2) {
        if (g_timers)
            g_timers->StopResetTimer();
        g_failures = 0;
        if (g_timers)
            g_timers->StartConnectionTestTimer();
        SyncEnabled = false;
        if (g_timers)
            g_timers->ShowOffline();
        WriteLog(u"$3006"_s, u"Sin conexión con el servidor: el sistema pasa a trabajar desconectado."_s);
    }
}

int TimeoutSetting(const QString& name, int fallback)
{
    // With no connected database, or a setting that is not a positive integer ("abc", "0", "-5"),
    // the fallback is used.
    if (!DB() || !DB()->Connected())
        return fallback;
    const QString text = ReadSetting(name).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// Members are written by hand: the order is fixed and strings take the two-stage form.
class RequestWriter {
public:
    // Members go out in call order. The name is written raw as Latin-1, and the value must already
    // be JSON text: a number, dot-decimal text or WireString's form. A name given twice is written
    // twice.
    void Number(const QString& name, qint64 value) { Member(name, QByteArray::number(value)); }
    void Real(const QString& name, double value) { Member(name, FloatToDotText(value).toLatin1()); }
    void String(const QString& name, const QString& value) { Member(name, WireString(value)); }
    QByteArray Text() const { return "{" + m_body + "}"; }

private:
    void Member(const QString& name, const QByteArray& value)
    {
        // Adds a comma before every member but the first.
        if (!m_body.isEmpty())
            m_body += ',';
        m_body += '"' + name.toLatin1() + "\":" + value;
    }
    QByteArray m_body;
};

// Posts an envelope and hands the answer to unpack, which fills the caller's response.
bool Post(const QByteArray& envelope, QByteArray& response,
          const std::function<bool(const QByteArray& answer, QByteArray& response)>& unpack);

void WriteReportMembers(RequestWriter& w, const TSyncRequestData& d, bool mail)
{
    // Mail and web reports send the same members; for a web report the address is blank and the
    // copy flag is 0.
    w.String(Wire::MMailTo, mail ? d.MailTo : QString());
    w.String(Wire::MSubject, d.Subject);
    w.String(Wire::MBody, d.Body);
    w.String(Wire::MReportOptions, d.ReportOptions);
    w.String(Wire::MPropertyList, d.PropertyList);
    w.Number(Wire::MSendCopy, mail && d.SendCopy ? 1 : 0);
    w.Number(Wire::MReportFlag, d.ReportFlag ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Sinks and timers

void SetTransferSinks(TTransferSinks* sinks)
{
    g_sinks = sinks;
}

TTransferSinks* TransferSinks()
{
    return g_sinks;
}

void SinkStatus(const QString& text)
{
    // Status text reaches only sinks that report HasStatus.
    Guarded("$3007", [&] {
        if (g_sinks && g_sinks->HasStatus())
            g_sinks->SetStatusText(text);
    });
}

void SinkProgress(qint64 maximum, qint64 position)
{
    Guarded("$3008", [&] {
        if (g_sinks)
            g_sinks->SetProgress(maximum, position);
    });
}

void SinkLog(const QString& line)
{
    Guarded("$3009", [&] {
        if (g_sinks)
            g_sinks->AppendLogLine(FormatDateTimeText(u"dd-mmm-yy hh:nn:ss"_s, QDateTime::currentDateTime()) + u' ' +
                                   line);
    });
}

void SinkLogSeparator()
{
    Guarded("$3010", [&] {
        if (g_sinks)
            g_sinks->AppendLogSeparator();
    });
}

void SinkOfferAction()
{
    Guarded("$3011", [&] {
        if (g_sinks)
            g_sinks->OfferAction();
    });
}

void SinkWithdrawAction()
{
    Guarded("$3012", [&] {
        if (g_sinks)
            g_sinks->WithdrawAction();
    });
}

void SetConnectionTimers(TConnectionTimers* timers)
{
    g_timers = timers;
}

TTimerIntervals& TimerIntervals()
{
    static TTimerIntervals intervals;
    return intervals;
}

int ConsecutiveFailures()
{
    return g_failures;
}

void ResetConsecutiveFailures()
{
    g_failures = 0;
}

int ConnectTimeoutMs()
{
    // The defaults are 5 s to connect and 60 s for a stalled transfer.
    return TimeoutSetting(Setting::ConnectTimeout, 5000);
}

int ReadTimeoutMs()
{
    return TimeoutSetting(Setting::ReadTimeout, 60000);
}

// ---------------------------------------------------------------------------------------
// The request

QByteArray BuildRequestJson(const TSyncRequestData& d)
{
    using K = TRequestKind;
    RequestWriter w;
    w.Number(Wire::MAgency, d.AgencyCode);
    w.String(Wire::MUser, d.UserName);
    // Only the MD5 hex digest of the password goes out.
    w.String(Wire::MPassword, Md5Hex(d.Password));
    w.String(Wire::MAppVersion, Config::AppVersion);
    w.String(Wire::MPlatform, PlatformName());
    w.String(Wire::MArchitecture, ArchitectureName());
    w.String(Wire::MOsVersion, OsDescription());
    w.String(Wire::MScreen, ScreenSizeText());
    w.String(Wire::MClientTime, DateTimeToDbText(QDateTime::currentDateTime()));
    // The nonce is the digest of a random number below 2147483647.
    w.String(Wire::MNonce, Md5Hex(QString::number(QRandomGenerator::global()->bounded(2147483647))));
    // Terms-of-service and database-file requests omit the installation key and the accepted terms
    // version.
    if (d.Kind != K::rkTermsOfService && d.Kind != K::rkDatabaseFile) {
        w.String(Wire::MInstallKey, d.InstallKey);
        const QString accepted = DB() && DB()->Connected() ? ReadSetting(Setting::AcceptedTermsVersion) : QString();
        // The version is 0 when the setting is empty or no database is connected.
        w.Real(Wire::MAcceptedTerms, accepted.isEmpty() ? 0 : ParseDotFloat(accepted));
    }
    // The action follows the common members, and the members of the request kind come after it.
    w.String(Wire::MAction, ActionText(d.Kind));
    switch (d.Kind) {
    case K::rkTermsOfService:
        w.String(Wire::MAppName, Config::AppShortName);
        w.Real(Wire::MTermsVersion, d.TermsVersion);
        break;
    case K::rkProgramDownload:
        w.String(Wire::MPlatform, PlatformName());
        break;
    // A full request always sends mode 0 and version -1; an incremental one sends mode 1 and the
    // caller's version.
    case K::rkFullData:
        w.Number(Wire::MMode, 0);
        w.Number(Wire::MDataVersion, -1);
        break;
    case K::rkIncrementalData:
        w.Number(Wire::MMode, 1);
        w.Number(Wire::MDataVersion, d.DataVersion);
        break;
    case K::rkUploadChanges:
        w.String(Wire::MPayload, QString::fromLatin1(d.Payload));
        break;
    case K::rkPhotos:
        w.Number(Wire::MItemCode, d.ItemCode);
        w.String(Wire::MPhotoList, d.PhotoList);
        break;
    case K::rkPropertyQR:
    case K::rkPropertyRecovery:
        w.Number(Wire::MItemCode, d.ItemCode);
        break;
    case K::rkValidationKey:
        w.String(Wire::MValidationKey, Md5Hex(d.ValidationKey));
        break;
    case K::rkReportPayment:
        w.String(Wire::MPayDate, d.PayDate);
        w.String(Wire::MPayType, d.PayType);
        w.String(Wire::MPayBranch, d.PayBranch);
        w.String(Wire::MPayBank, d.PayBank);
        w.String(Wire::MPayAmount, d.PayAmount);
        break;
    case K::rkShareLink:
        w.Number(Wire::MItemCode, d.ItemCode);
        // Only the low byte of the channel is sent.
        w.Number(Wire::MChannel, d.Channel & 0xFF);
        break;
    case K::rkDenounceProperty:
        w.Number(Wire::MItemCode, d.ItemCode);
        w.String(Wire::MBody, d.Body);
        break;
    case K::rkMailReport:
        WriteReportMembers(w, d, true);
        break;
    case K::rkWebReport:
        WriteReportMembers(w, d, false);
        break;
    case K::rkHelpFile:
        w.Real(Wire::MHelpVersion, d.HelpVersion);
        break;
    case K::rkChangeCredentials:
        // The validation key is digested here; the new password is sent as given.
        w.String(Wire::MValidationKey, Md5Hex(d.ValidationKey));
        w.Number(Wire::MUserCode, d.UserCode);
        w.String(Wire::MNewUserName, d.NewUserName);
        w.String(Wire::MNewPassword, d.NewPasswordDigest);
        break;
    case K::rkVisitRequest:
        w.Number(Wire::MItemCode, d.ItemCode);
        w.String(Wire::MVisitAddress, d.VisitAddress);
        w.String(Wire::MVisitWhen, d.VisitWhen);
        w.String(Wire::MVisitSeller, d.VisitSeller);
        w.String(Wire::MVisitClient, d.VisitClient);
        w.String(Wire::MVisitBody, d.VisitBody);
        break;
    // These kinds carry only the common members and the action.
    case K::rkSessionCheck:
    case K::rkDatabaseFile:
    case K::rkVersionInfo:
    case K::rkAgencyLogo:
    case K::rkServiceStatus:
    case K::rkAccountStatement:
        break;
    }
    return w.Text();
}

bool EncodeEnvelope(const QByteArray& json, QByteArray& envelope)
{
    QString error;
    if (!PackEnvelope(RequestPreamble(), json, envelope, &error)) {
        WriteLog(u"$3003"_s, error);
        return false;
    }
    return true;
}

bool DecodeEnvelope(const QByteArray& envelope, QByteArray& response, qsizetype maxInflated)
{
    QString error;
    // maxInflated bounds what unpacking may produce.
    if (!UnpackEnvelope(envelope, Wire::ResponsePreambleLength, response, &error, maxInflated)) {
        WriteLog(u"$3004"_s, error);
        return false;
    }
    return true;
}

bool TransferInProgress()
{
    return g_posting;
}

bool PostEnvelope(const QByteArray& envelope, QByteArray& response)
{
    // The whole answer is unpacked into response.
    return Post(envelope, response,
                [](const QByteArray& answer, QByteArray& out) { return DecodeEnvelope(answer, out); });
}

bool PostEnvelopePacked(const QByteArray& envelope, QByteArray& packed, qsizetype maxInflated, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // The answer is only checked and is kept packed. *tooLarge is set only when the check fails
    // because of size.
    return Post(envelope, packed, [&](const QByteArray& answer, QByteArray& out) {
        QString error;
        bool large = false;
        // Unpacking a full answer takes a second or more: the window keeps answering.
        QElapsedTimer responsive;
        responsive.start();
        // CheckEnvelope calls this for each piece. Events are processed at most every 250 ms.
        const auto eachPiece = [&] {
            if (responsive.elapsed() > 250) {
                QCoreApplication::processEvents();
                responsive.restart();
            }
        };
        if (!CheckEnvelope(answer, Wire::ResponsePreambleLength, maxInflated, &error, &large, eachPiece)) {
            WriteLog(u"$3004"_s, error);
            if (tooLarge)
                *tooLarge = large;
            return false;
        }
        // On success the caller receives the packed bytes unchanged.
        out = answer;
        return true;
    });
}

namespace {

bool Post(const QByteArray& envelope, QByteArray& response,
          const std::function<bool(const QByteArray& answer, QByteArray& response)>& unpack)
{
    const QString code = u"$3005"_s;
    // Cleared first, so every failure leaves response empty.
    response.clear();
    // A second call made while a transfer runs, e.g. from an event handled inside the loop below,
    // fails at once.
    if (g_posting) {
        WriteLog(code, u"HTTP object in use."_s);
        return false;
    }
    if (!QCoreApplication::instance()) {
        WriteLog(code, u"Can't create HTTP object."_s);
        return false;
    }
    g_posting = true;
    // Clears g_posting on every return path.
    struct Done {
        ~Done() { g_posting = false; }
    } done;
    // Timers that would use the line or the data wait for the answer.
    const TBusyState::THold busy(TBusyState::Request);

    QNetworkRequest request{QUrl(Config::ServiceUrl())};
    request.setHeader(QNetworkRequest::UserAgentHeader, Wire::UserAgent);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The read timeout ends a transfer that stops moving data, and connectTimer covers the time
    // before the first byte.
    request.setTransferTimeout(ReadTimeoutMs());
    ApplyServiceTrust(request);

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QByteArray("form-data; name=\"" + Wire::FormFieldName + "\""));
    field.setHeader(QNetworkRequest::ContentTypeHeader, Wire::FormContentType);
    field.setBody(envelope);
    form->append(field);

    if (g_sinks && g_sinks->HasStatus()) {
        g_speed = 0;
        g_transferClock.start();
        g_sampleClock.start();
    }
    QNetworkReply* reply = Manager().post(request, form);
    // The form now belongs to the reply and is deleted with it.
    form->setParent(reply);
    g_reply = reply;

    // The lambdas below capture these locals by reference, so reply->disconnect() must run before
    // returning.
    bool writing = false, wrote = false, reading = false, connected = false;
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64 sent, qint64 total) {
        if (sent > 0)
            connected = true;
        // Writing starts at the first progress signal with a known total, and WorkEnd runs once,
        // when sent reaches total.
        if (!writing && total > 0) {
            writing = true;
            WorkBegin(Mode::Writing, total);
        }
        if (writing && !wrote) {
            Work(Mode::Writing, sent);
            if (total > 0 && sent >= total) {
                wrote = true;
                WorkEnd(Mode::Writing);
            }
        }
    });
    const qint64 maxBody = ImportLimits().maxPacked;
    bool oversized = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        connected = true;
        // Comparing the announced total as well aborts as soon as a declared length exceeds
        // maxPacked, before that much arrives.
        if (!oversized && qMax(received, total) > maxBody) {
            oversized = true;
            reply->abort();
            return;
        }
        if (!reading) {
            reading = true;
            WorkBegin(Mode::Reading, total);
        }
        Work(Mode::Reading, received);
    });
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    // The reply is aborted only when nothing was sent or received within ConnectTimeoutMs; once
    // connected, only the transfer timeout applies.
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
        if (!connected)
            reply->abort();
    });
    connectTimer.start(ConnectTimeoutMs());

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, and exec would then never
    // return.
    if (reply->isRunning())
        loop.exec();
    connectTimer.stop();
    if (reading)
        WorkEnd(Mode::Reading);

    SinkWithdrawAction();
    SinkStatus(kProcessing);
    // Lets the status text paint before the answer is handled.
    QCoreApplication::processEvents();

    bool ok = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    NoteSecureConnectionOutcome(reply);
    // Checked first, because the abort also sets a network error.
    if (oversized) {
        WriteLog(code, u"Answer larger than %1 bytes; transfer stopped."_s.arg(maxBody));
    } else if (reply->error() != QNetworkReply::NoError || status != 200) {
        WriteLog(code, u"Get data error. "_s + (reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                                         : u"HTTP %1"_s.arg(status)));
    } else {
        const QByteArray answer = reply->readAll();
        ok = unpack(answer, response);
        if (!ok)
            WriteLog(code, u"Can't decompress data."_s);
    }
    QCoreApplication::processEvents();
    g_reply.clear();
    // Removes the lambdas that refer to this frame's locals before the reply outlives it.
    reply->disconnect();
    reply->deleteLater();
    return ok;
}

} // namespace

void DropConnections()
{
    // The connection cache is left alone while a transfer runs.
    if (!TransferInProgress())
        Manager().clearConnectionCache();
}

void CloseNetwork()
{
    // The QPointer turns null, and Manager creates a new manager when next used.
    delete ManagerSlot().data();
    // The finished replies and the HTTP thread's helpers go by deleteLater; a process that
    // ends without another turn of its event loop would leave them behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CancelTransfer()
{
    try {
        if (!g_posting || !g_reply)
            return;
        SinkStatus(kCancelling);
        SinkProgress(-1, 0);
        g_reply->abort();
        QElapsedTimer clock;
        clock.start();
        // Aborts repeatedly for up to 2 s, handling events 50 ms at a time, so Post's loop sees
        // finished. g_reply is checked on each turn because Post clears it.
        while (g_reply && g_reply->isRunning() && clock.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (g_reply)
                g_reply->abort();
        }
    } catch (const std::exception& e) {
        WriteLog(u"$3114"_s, QString::fromUtf8(e.what()));
    }
}

namespace {

bool Send(const TSyncRequestData& data, QByteArray& response,
          const std::function<bool(const QByteArray& envelope, QByteArray& response)>& post)
{
    response.clear();
    // While offline, nothing is sent and no failure is counted.
    if (!SyncEnabled)
        return false;
    SinkStatus(kConnecting);
    SinkProgress(-1, 0);
    QByteArray envelope;
    if (!EncodeEnvelope(BuildRequestJson(data), envelope)) {
        WriteLog(u"$3006"_s, u"Can't compress request stream."_s);
        return false;
    }
    // Only a failed post counts toward going offline; a failed encoding does not.
    if (post(envelope, response))
        return true;
    WriteLog(u"$3006"_s, u"Error getting data."_s);
    CountFailure();
    return false;
}

} // namespace

bool SendRequest(const TSyncRequestData& data, QByteArray& response)
{
    return Send(data, response,
                [](const QByteArray& envelope, QByteArray& out) { return PostEnvelope(envelope, out); });
}

bool SendRequestPacked(const TSyncRequestData& data, QByteArray& packed, qsizetype maxInflated, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    return Send(data, packed, [&](const QByteArray& envelope, QByteArray& out) {
        return PostEnvelopePacked(envelope, out, maxInflated, tooLarge);
    });
}

// ---------------------------------------------------------------------------------------
// Reading answers

bool ExtractServiceError(const QByteArray& response, QString& text)
{
    text.clear();
    try {
        return IsErrorObject(response, &text);
    } catch (const std::exception& e) {
        WriteLog(u"$3001"_s, QString::fromUtf8(e.what()));
        return false;
    }
}

struct TAnswerObject::Data {
    nlohmann::json object;
};

TAnswerObject::TAnswerObject(const QByteArray& response) : m_data(new Data)
{
    try {
        QByteArray ascii = response;
        for (char& c : ascii)
            if (static_cast<unsigned char>(c) > 127)
                c = '?';
        // Invalid JSON gives a discarded value without throwing, and IsObject is then false.
        m_data->object = nlohmann::json::parse(ascii.constData(), ascii.constData() + ascii.size(), nullptr, false);
    } catch (const std::exception& e) {
        WriteLog(u"$3002"_s, QString::fromUtf8(e.what()));
        m_data->object = nlohmann::json();
    }
}

TAnswerObject::~TAnswerObject()
{
    delete m_data;
}

bool TAnswerObject::IsObject() const
{
    return m_data->object.is_object();
}

// A missing member or null gives an empty string and a string gives its text. Any other value
// gives its JSON text: 42 gives "42", true gives "true".
QString TAnswerObject::Value(const QString& member) const
{
    if (!IsObject())
        return {};
    const auto it = m_data->object.find(member.toStdString());
    if (it == m_data->object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

QString ResponseValue(const QByteArray& response, const QString& member)
{
    // The whole response is parsed again on every call.
    return TAnswerObject(response).Value(member);
}
