#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

// The service's messages to the agencies, as the last synchronisation left them in the
// local database. Nothing here writes them: they are read, searched and shown.

struct TMessageRow {
    qint64 Code = 0;
    int AgencyCode = -1; // -1: addressed to every agency
    QString Subject;
    QString Body;
    QDateTime Date;
};

// The search text as the list's condition compares it: general-text characters only,
// without accents, in lower case ("Actualización" and "ACTUALIZACION" both become
// "actualizacion").
QString NormaliseMessageSearch(const QString& text);

// The list statement: the active messages to every agency and to this one, published up
// to the last synchronisation, newest first; with a search text, only those whose subject
// or body holds it, compared without accents or letter case.
QString MessageListSql(int agencyCode, const QDateTime& lastSync, const QString& search);

// Runs the list statement; false when it fails (logged).
bool LoadMessageRows(int agencyCode, const QString& search, std::vector<TMessageRow>& rows);

// Who the service's messages come from, and the addressee of a message to all agencies.
extern const QString MessageSender;
extern const QString MessageToAll;
// The addressee line of a message.
QString MessageAddressee(const TMessageRow& row);

// The e-mail address of the service's own record among the agencies, "" when the local
// data has none or it is not a valid address.
QString ServiceContactEmail();
