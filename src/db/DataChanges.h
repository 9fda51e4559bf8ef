#pragma once

#include <QObject>

// What the stores tell the program after they changed the agency's data: the main window
// turns it into its counters, the pending-changes badge and the lists it shows again. A
// store reports after its transaction has committed; a report with nothing changed is
// harmless (the receivers read afresh).
class TDataChanges : public QObject {
    Q_OBJECT
public:
    enum TKind {
        Listings = 1,
        Photos = 2,
        Selections = 4,
        StoredSearches = 8,
        Clients = 16,
        Users = 32,
        Marks = 64,
        Synchronised = 128,
    };

Q_SIGNALS:
    void Changed(int kinds);
};

TDataChanges& DataChanges();

// Called by a store after a change of the given kinds.
void NotifyDataChanged(int kinds);
