#pragma once

#include "listings/OwnProperty.h"

#include <QDateTime>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// What the card reads about a listing besides its row: the state its actions depend on,
// its portal publication, the reference lists of the edit form and its owner's details.

class TResultSet;

// The listing's row as the lists and the card read it (the property query); false, with the
// reason logged, when it cannot be read or does not exist.
bool ReadPropertyRow(qint64 code, std::unique_ptr<TResultSet>& row);
// The listing's photos, those marked for deletion left out.
int ReadPhotoCount(qint64 code);

// One extra detail of a listing as the card shows it: its caption and its value (a combo's
// chosen option as text).
struct TShownDetail {
    int Code = 0;
    QString Caption;
    QString Type; // "TEXT" or "COMBO"; another type is reported by the caller
    QString Value;
};
// The listing's extra details by caption; false when they cannot be read.
bool ReadShownDetails(qint64 code, QList<TShownDetail>& details);

struct TListingState {
    bool Own = false;       // the agency's own listing
    bool Withdrawn = false; // withdrawn from the network
    bool Suspended = false; // current, with a standby reason
    bool Shareable = false; // public, current and not suspended: the service shares only such
    bool PublishedOnService = false;
};
TListingState ReadListingState(qint64 code, int agency);

// The listing's portal publication; Found is false when it has none.
struct TPortalState {
    bool Found = false;
    bool Asked = false;
    QString State;
    QString Message;
    QDateTime Date;
};
TPortalState ReadPortalState(qint64 code);

enum class TReferenceList { Currencies, BuildingTypes, Operations, StandbyReasons };
// A reference list with each entry's code, in the order the form offers it.
QList<TListEntry> ReadReferenceList(TReferenceList which);

// The owner's details as the form shows them, one "caption: value" line each; empty when
// the client cannot be read.
QStringList OwnerSummary(int client);
