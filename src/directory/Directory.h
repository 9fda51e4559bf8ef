#pragma once

#include "records/BrokerData.h"
#include "records/UserData.h"

#include <QList>
#include <QString>

// The directory of the agencies, the agency's clients and its users: the queries behind the
// three lists and the writes of the client and user forms. Every write to a table the agency
// owns marks its row for upload ("AM", or "B" for a row the service already has and that is
// deleted), so the change reaches the service with the next synchronisation.

// A client of the agency (0 "Cliente", 1 "Propietario").
struct TCliData {
    int Code = 0;
    QString Name;
    QString Address;
    QString PostalCode; // as shown: the stored number cleaned
    QString Locality;
    QString Phone;
    QString Email;
    QString Notes;
    int Type = 0;
    QString Search;
    QString SearchDate;
    bool Active = true;
    QString GenerationCode;
    QString State;
    int AgencyCode = 0;
};

namespace Directory {

// A list's order: a click on the column already sorted ascending turns it descending, any
// other click sorts its column ascending.
struct TSort {
    QString Column;
    bool Descending = false;
    void Click(const QString& column);
    QString Clause() const;
};

// The typed search text as the queries compare it: general-text characters only, without
// accents, lower case. "" lists everything.
QString SearchText(const QString& typed);
// " AND <column contains the text>", "" for an empty text.
QString SearchCondition(const QString& column, const QString& typed);

// --- Agencies ---------------------------------------------------------------------------
// "$2017": the member agencies (those that have not left, or came back), searched in the
// column and ordered. False when they cannot be read.
bool QueryBrokers(const QString& typed, const QString& searchColumn, const TSort& sort, QList<TBrokerData>& rows);

// --- Clients ----------------------------------------------------------------------------
// "$2018": one active client of the agency.
bool LoadClient(int agency, int code, TCliData& client);
// "$2020": the agency's active clients, searched and ordered.
bool QueryClients(int agency, const QString& typed, const QString& searchColumn, const TSort& sort,
                  QList<TCliData>& rows);
// "$2028": "0.0" is no postal code, and a trailing ".0" of a stored number goes.
QString CleanPostalCode(const QString& stored);
// "$2030": another active client of the agency already has the name (any letter case); true
// also when it cannot be told, so that a failing check never lets a duplicate in.
bool ClientNameUsed(int agency, const QString& name, int exceptCode);
// "$2024": the client's selections that are not deleted, whoever made them; -1 unknown.
int ClientSelectionCount(int agency, int code);
// "$2029": the client owns a property that is not deleted; true when it cannot be told.
bool OwnerHasProperties(int code);

// The first rule the trimmed form breaks, "" when it passes; field names the control.
QString ValidateClient(TCliData& client, bool isNew, const QString& oldName, int agency, QString* field = nullptr);
// "$2021": a new client with a local code and its generation code, marked "AM".
bool InsertClient(int agency, TCliData& client);
// "$2022": name, address, postal code, locality, telephone, e-mail and notes, marked "AM".
bool UpdateClient(int agency, const TCliData& client);

enum class TDeleteResult { Deleted, IsOwner, HasSelections, Protected, Failed };
// "$2023": a client that owns no property and has no selection; a local one goes, one the
// service knows is marked "B".
TDeleteResult DeleteClient(int agency, int code);

// --- Users ------------------------------------------------------------------------------
// "$2034": the agency's active users, searched and ordered.
bool QueryUsers(int agency, const QString& typed, const QString& searchColumn, const TSort& sort,
                QList<TUserData>& rows);
// "$2040": another active user of the agency has the login; true when it cannot be told.
bool LoginUsed(int agency, const QString& login, int exceptCode);
// The first rule the trimmed form breaks, "" when it passes. A new user's login and
// password are checked; an existing user's are not part of the form.
QString ValidateUser(TUserData& user, bool isNew, const QString& password, int agency, QString* field = nullptr);
// "$2037": a new user with a local code, the password stored as its digest, marked "AM".
bool InsertUser(int agency, TUserData& user, const QString& password);
// "$2038": the user's personal data and role, marked "AM". Login and password are left as
// they are: the service ignores them for an existing user, and they change only through
// the credentials dialog. The administrator keeps role 3 and nobody else gets it.
bool UpdateUser(int agency, const TUserData& user);
// "$2039": the administrator cannot be deleted; a local user goes, one the service knows is
// marked "B".
TDeleteResult DeleteUser(int agency, int code);

// The time of the newest change to the agency's properties, as stored; "" when none.
QString LastPropertyChange(int agency);

} // namespace Directory

// The user-visible texts of the directory.
namespace DirectoryText {
extern const QString BrokerLoadFailed, ClientLoadFailed, UserLoadFailed;
extern const QString MissingName, NameTooShort, DuplicateName, CouldNotAdd, CouldNotChange, CouldNotDelete;
extern const QString IsOwner, HasSelections, DeleteQuestion, AdminCannotBeDeleted;
extern const QString MissingUserData, MissingPassword, PasswordTooShort, DuplicateLogin, InvalidEmail;
extern const QString NameTooShortUser, PhoneTooShort, LoginTooShort;
QString InvalidField(const QString& caption);
} // namespace DirectoryText
