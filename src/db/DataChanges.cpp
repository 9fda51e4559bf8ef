/*
 * Keeps the single process-wide TDataChanges and emits its Changed signal for stores.
 */
#include "db/DataChanges.h"

TDataChanges& DataChanges()
{
    static TDataChanges changes;
    return changes;
}

void NotifyDataChanged(int kinds)
{
    Q_EMIT DataChanges().Changed(kinds);
}
