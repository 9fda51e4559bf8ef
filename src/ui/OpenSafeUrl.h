#pragma once

#include <QString>

// Addresses that come from data (the service's answers, records of other agencies) are
// opened only as what they claim to be: a web page over http or https, or a new mail to
// an address that passes the address check. Anything else (file:, javascript:, a local
// program) is refused and logged, never handed to the desktop.

// Whether the text is an absolute http or https address with a host.
bool IsSafeWebUrl(const QString& address);
// Opens the web address in the browser; false (and nothing opened) when it is not safe.
bool OpenSafeUrl(const QString& address);
// Opens a new mail to the address; false (and nothing opened) when it is not an address.
bool OpenSafeMail(const QString& address);
