#pragma once

#include <QString>

// The program options of the configuration section, kept in the installation's settings.
namespace Options {

constexpr int kTimeoutMin = 2000;
constexpr int kTimeoutMax = 120000;
constexpr int kDefaultConnectTimeout = 5000;
constexpr int kDefaultReadTimeout = 60000;

// A time-out as typed ("2.000" or "2000") in milliseconds; false outside 2.000 to 120.000
// or when it is no number.
bool ParseTimeout(const QString& text, int& milliseconds);
// "El tiempo de espera debe estar entre 2.000 y 120.000 milisegundos."
QString TimeoutRangeMessage();
// The stored time-outs (the defaults when unset or out of range).
int ConnectTimeout();
int ReadTimeout();
bool StoreTimeouts(int connect, int read);

// Photo download mode: 0 automatic, 1 manual.
int PhotoDownloadMode();
bool StorePhotoDownloadMode(int mode);
// The own list's initial quick filter (index of its combo) and the expanded presentation.
int DefaultOwnFilter();
bool StoreDefaultOwnFilter(int index);
bool ListExpanded();
bool StoreListExpanded(bool expanded);
bool MaintenanceIntervalStore(int days);
bool HardwareRendering();
bool StoreHardwareRendering(bool on);

} // namespace Options
