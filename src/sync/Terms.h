#pragma once

#include "sync/Requests.h"

#include <QDate>
#include <QString>

// Terms of service as the service publishes them.
struct TTerms {
    QString Text;
    QDate Date;
    double Version = 0;
    QString UserName;   // the user name the service returns with them
    QString ServerTime; // "yyyy-mm-dd hh:mm:ss", the service's clock
    bool New = false;   // newer than the version asked with, and complete
};

// Asks the service for terms newer than version (which becomes the service's version).
// Returns "" with terms.New set when newer complete terms came, "" when there is nothing
// new, the service's text for an error object and the terms-unavailable text otherwise.
QString FetchTerms(const TSessionValues& session, double& version, TTerms& terms);

namespace TermsText {
extern const QString Unavailable;
extern const QString NotAccepted;
extern const QString Declined;
extern const QString NotRecorded;
extern const QString ViewPrefix;
} // namespace TermsText
