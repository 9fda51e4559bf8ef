#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One client of the agency as the combo boxes offer it.
struct TClientEntry {
    int Code = 0;
    QString Name;
};

// The agency's clients that are not deleted, by name; false when they cannot be read.
bool LoadClientList(int agencyCode, QList<TClientEntry>& clients);
// The agency's current clients with an e-mail address, as "name <address>", by name.
QStringList ClientMailAddresses(int agencyCode);
// The names of the agency's active clients that contain typed (accents and case aside),
// by name, at most limit of them; empty, with the reason logged, when they cannot be read.
QStringList ActiveClientNames(int agencyCode, const QString& typed, int limit);
