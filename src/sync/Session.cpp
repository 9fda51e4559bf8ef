/*
 * Keeps the logged-in user as globals and mirrors name and code into CurrentUser. StartSession
 * fills both, ClearSession empties both, and ApplyCredentialsChange updates them only for the user
 * who is logged in. CurrentSessionValues gathers what each request sends.
 */
#include "sync/Session.h"

#include "core/InstallState.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "records/UserData.h"

int SessionUserCode = 0;
QString SessionUserName;
QString SessionPassword;
QDateTime SessionLoginTime;

int SessionUserRole()
{
    TUserData user;
    // When LoadUser fails, the read-only role 2 is returned.
    return LoadUser(CurrentAgencyCode(), SessionUserCode, user) ? user.Role : 2;
}

void StartSession(int userCode, const QString& userName, const QString& password, const QString& displayName)
{
    SessionUserCode = userCode;
    SessionUserName = userName;
    SessionPassword = password;
    SessionLoginTime = QDateTime::currentDateTime();
    CurrentUser.Code = userCode;
    CurrentUser.Name = userName;
    CurrentUser.DisplayName = displayName;
}

void ClearSession()
{
    SessionUserCode = 0;
    SessionUserName.clear();
    SessionPassword.clear();
    SessionLoginTime = QDateTime();
    CurrentUser = {};
}

void ApplyCredentialsChange(int userCode, const QString& newUserName, const QString& newPassword)
{
    // With no session (code 0) or a change made to another user, the session stays as it is.
    if (userCode == 0 || userCode != SessionUserCode)
        return;
    SessionUserName = newUserName;
    SessionPassword = newPassword;
    CurrentUser.Name = newUserName;
}

TSessionValues CurrentSessionValues()
{
    // Without an open database the installation key goes out empty.
    return {CurrentAgencyCode(), SessionUserName, SessionPassword,
            DB() ? ReadSetting(Setting::InstallKey).trimmed() : QString()};
}
