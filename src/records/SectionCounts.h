#pragma once

#include <QtGlobal>

// What the main window's first-level buttons count: current listings, the agency's active
// messages, member agencies, the agency's clients and its active users.
struct TSectionCounts {
    qint64 Listings = 0;
    qint64 Messages = 0;
    qint64 Agencies = 0;
    qint64 Clients = 0;
    qint64 Users = 0;
};

TSectionCounts ReadSectionCounts(int agency);

// The network's listings: current ones and those no longer current.
struct TListingCounts {
    qint64 Current = 0;
    qint64 Other = 0;
};
TListingCounts ReadListingCounts();
// The agency's own listings: current ones, and the rest (withdrawn or deleted).
TListingCounts ReadOwnListingCounts(int agency);
