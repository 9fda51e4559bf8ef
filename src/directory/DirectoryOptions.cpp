/*
 * Reads and writes the program options through ReadSetting and WriteSetting, turning each stored
 * text into a typed value with a fallback when it is unset or unusable. Time-outs pass through
 * ParseTimeout both when read and before they are stored, so only values from kTimeoutMin to
 * kTimeoutMax are written or returned. Flags are stored as "1" or "0" and read back through
 * IsTrue.
 */
#include "directory/DirectoryOptions.h"

#include "core/MiscFunc.h"
#include "db/Settings.h"
#include "db/uDB.h"

using namespace Qt::StringLiterals;

namespace Options {

namespace {

// Only "True" and "1" count as set; "true", "yes" or "" read as false.
bool IsTrue(const QString& value)
{
    return value == u"True"_s || value == u"1"_s;
}

// An unset, non-numeric or out-of-range stored value gives the fallback: a stored "500" makes
// ConnectTimeout return 5000.
int StoredTimeout(const QString& name, int fallback)
{
    int value = 0;
    return ParseTimeout(ReadSetting(name), value) ? value : fallback;
}

} // namespace

bool ParseTimeout(const QString& text, int& milliseconds)
{
    // Thousands separators go after trimming, so " 2.000 " becomes "2000" and parses like "2000".
    const QString digits = StripThousands(text.trimmed());
    if (digits.isEmpty() || !IsDigits(digits, 7))
        return false;
    const int value = digits.toInt();
    // "150.000" gives 150000, which is above kTimeoutMax, so false is returned and milliseconds is
    // left unchanged.
    if (value < kTimeoutMin || value > kTimeoutMax)
        return false;
    milliseconds = value;
    return true;
}

QString TimeoutRangeMessage()
{
    return u"El tiempo de espera debe estar entre %1 y %2 milisegundos."_s.arg(FormatThousands(kTimeoutMin),
                                                                               FormatThousands(kTimeoutMax));
}

int ConnectTimeout()
{
    return StoredTimeout(Setting::ConnectTimeout, kDefaultConnectTimeout);
}

int ReadTimeout()
{
    return StoredTimeout(Setting::ReadTimeout, kDefaultReadTimeout);
}

bool StoreTimeouts(int connect, int read)
{
    int checked = 0;
    // Each value gets the same check as typed text, so one value out of range stores neither.
    if (!ParseTimeout(QString::number(connect), checked) || !ParseTimeout(QString::number(read), checked))
        return false;
    // The connect time-out is written first. If its write fails, the read time-out is not written.
    // If only the second write fails, the new connect time-out stays stored.
    return WriteSetting(Setting::ConnectTimeout, QString::number(connect)) &&
           WriteSetting(Setting::ReadTimeout, QString::number(read));
}

int PhotoDownloadMode()
{
    // Any stored text other than exactly "1", an unset one included, means automatic (0).
    return ReadSetting(Setting::PhotoDownloadMode) == u"1"_s ? 1 : 0;
}

bool StorePhotoDownloadMode(int mode)
{
    return WriteSetting(Setting::PhotoDownloadMode, mode == 1 ? u"1"_s : u"0"_s);
}

int DefaultOwnFilter()
{
    // An unset or non-numeric setting reads as 0, the combo's first entry.
    return ReadSetting(Setting::DefaultOwnFilter).toInt();
}

bool StoreDefaultOwnFilter(int index)
{
    return WriteSetting(Setting::DefaultOwnFilter, QString::number(index < 0 ? 0 : index));
}

bool ListExpanded()
{
    const QString value = ReadSetting(Setting::ListExpanded);
    // An unset setting means expanded, so only an explicit false value collapses the list.
    return value.isEmpty() || IsTrue(value);
}

bool StoreListExpanded(bool expanded)
{
    return WriteSetting(Setting::ListExpanded, expanded ? u"1"_s : u"0"_s);
}

bool MaintenanceIntervalStore(int days)
{
    // The interval is clamped to 1..7 days: 0 is stored as 1, 10 as 7.
    return WriteSetting(Setting::MaintenanceInterval, QString::number(days < 1 ? 1 : days > 7 ? 7 : days));
}

bool HardwareRendering()
{
    return IsTrue(ReadSetting(Setting::UseHardwareRendering));
}

bool StoreHardwareRendering(bool on)
{
    return WriteSetting(Setting::UseHardwareRendering, on ? u"1"_s : u"0"_s);
}

} // namespace Options
