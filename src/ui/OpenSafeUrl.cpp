/*
 * Opens only absolute http or https addresses that have a host, or mail addresses that IsEmail
 * accepts; rejected text is logged, cut to 200 characters.
 */
#include "ui/OpenSafeUrl.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"

#include <QDesktopServices>
#include <QUrl>

using namespace Qt::StringLiterals;

bool IsSafeWebUrl(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

bool OpenSafeUrl(const QString& address)
{
    if (!IsSafeWebUrl(address)) {
        WriteLog(u"$7004"_s, u"Dirección rechazada: "_s + address.left(200));
        return false;
    }
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

bool OpenSafeMail(const QString& address)
{
    const QString target = address.trimmed();
    if (!IsEmail(target)) {
        WriteLog(u"$7004"_s, u"Correo rechazado: "_s + target.left(200));
        return false;
    }
    QUrl url;
    url.setScheme(u"mailto"_s);
    url.setPath(target);
    return QDesktopServices::openUrl(url);
}
