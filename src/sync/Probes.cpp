/*
 * Checks reachability outside the main transfer path. Exchange runs one HTTP request on a
 * QNetworkAccessManager of its own, inside a local event loop that ignores user input, and caps it
 * with both a transfer timeout and a single-shot timer. ProbeHost sends a HEAD to plain http on a
 * host and reports "OK" for any HTTP status. PublicAddress sends a GET to the service URL with its
 * path replaced and accepts only a short body. Any exception is logged and becomes "ERROR".
 */
#include "sync/Probes.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/ServiceTrust.h"
#include "sync/WireProtocol.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One exchange on a client of its own, so a probe never waits behind a transfer. The
// status is -1 when nothing answered in time.
int Exchange(const QUrl& url, bool head, int timeoutMs, QByteArray* body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // The transfer timeout ends a reply that stalls, and the timer below caps the whole exchange
    // at timeoutMs even while bytes keep arriving.
    request.setTransferTimeout(timeoutMs);
    ApplyServiceTrust(request);
    // The reply is declared after the manager, so it is destroyed first on every return path.
    std::unique_ptr<QNetworkReply> reply(head ? manager.head(request) : manager.get(request));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // Clicks and keys are held back until the probe ends; timers and painting still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // When the timer quit the loop, the reply is still running: it is aborted and counts as no
    // answer.
    if (!reply->isFinished()) {
        reply->abort();
        return -1;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (body)
        *body = reply->readAll();
    // A finished reply with no HTTP status gives -1, but any status at all, 404 or 500 included,
    // counts as an answer.
    return status.isValid() ? status.toInt() : -1;
}

} // namespace

QString ReferenceHost()
{
    const QByteArray env = qgetenv("KORVEL_REFERENCE_HOST");
    return env.isEmpty() ? u"www.debian.org"_s : QString::fromUtf8(env);
}

QString ServiceHost()
{
    const QUrl url(Config::ServiceUrl());
    // url.port() is -1 when the URL names no port, so only the host is returned; a URL with port
    // 8443 gives the host followed by ":8443".
    return url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

QString ProbeHost(const QString& host)
{
    try {
        return Exchange(QUrl(u"http://"_s + host), true, 2000, nullptr) != -1 ? u"OK"_s : u"ERROR"_s;
    } catch (...) {
        WriteLog(u"$3050"_s, u"Uncaught exception."_s);
        return u"ERROR"_s;
    }
}

QString PublicAddress()
{
    try {
        QUrl url(Config::ServiceUrl());
        url.setPath(Wire::PublicAddressPath);
        QByteArray body;
        if (Exchange(url, false, 3000, &body) == -1) {
            WriteLog(u"$3051"_s, u"Can't get response."_s);
            return u"ERROR"_s;
        }
        const QString text = QString::fromUtf8(body).trimmed();
        // An empty body, or one of 16 characters or more, gives "ERROR" instead of the text.
        return !text.isEmpty() && text.size() < 16 ? text : u"ERROR"_s;
    } catch (...) {
        WriteLog(u"$3051"_s, u"Uncaught exception."_s);
        return u"ERROR"_s;
    }
}
