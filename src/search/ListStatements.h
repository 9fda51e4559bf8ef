#pragma once

#include <QList>
#include <QString>

// The statements a long property list runs besides its own: the codes alone in the list's
// order, and the first rows of that order without reading the rest.

// The property statement with its column list cut down to the code and the local price: the
// same rows in the same order, without carrying 120 columns through the sort. Empty when sql
// is not a property statement.
QString KeysStatement(const QString& sql);

// The keys statement with ties broken by the property code in the order's direction, so
// that the first rows of it and the whole of it agree on every position.
QString OrderedKeysStatement(const QString& keys);

// The first limit rows of an ordered keys statement. Ordered by price, and given the
// currencies (all with a positive rate), each currency's rows are walked in its own price
// order on the client's list index and the walks merged: the local price is the currency's
// price times one positive rate, so each walk is already in the list's order and stops after
// limit rows instead of reading and sorting every match.
QString FirstRowsStatement(const QString& orderedKeys, int limit, const QList<int>& currencies);

// An ordered keys statement in the location order narrowed to the first localities whose
// listings fill limit rows: the localities are walked in name order, a growing batch at a
// time, each batch's matching listings counted through the locality index, so the first
// page sorts a few thousand rows instead of every match. The statement unchanged when the
// order is another, the filter names a place, or the walk would read too many listings.
QString FirstLocalitiesStatement(const QString& orderedKeys, int limit);

// An ordered keys statement narrowed to the codes of its first rows, found by the same
// statement without the inner joins that only check that a listing's keys find their rows:
// those lookups are most of the cost of an order no index gives (a surface, a building
// type, an address), and without them SQLite reads the list index alone. More candidates
// are taken while the whole statement keeps fewer than limit of them; the statement
// unchanged when there is no such join or too many candidates are dropped.
QString FirstCandidatesStatement(const QString& orderedKeys, int limit);

// The statement of the first limit rows of an ordered keys statement, by the fastest of the
// above that applies: the price walk, the first localities, the candidates.
QString FirstPageStatement(const QString& orderedKeys, int limit, const QList<int>& currencies);

// The currency codes to walk for FirstRowsStatement; empty when a rate is missing or not
// positive (that list then takes the plain bounded statement) or when they cannot be read.
QList<int> PriceWalkCurrencies();

// How many rows a keys statement gives, counted no further than limit + 1: what tells a short
// list (read whole at once) from a long one, at the cost of limit rows at most.
QString ShortListProbeStatement(const QString& keys, int limit);

// The number of rows of a keys statement, without sorting them.
QString NumberStatement(const QString& keys);
