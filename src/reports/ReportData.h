#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TResultSet;

// What the report dialog chose: the layout and the options that shape it.
struct TReportOptions {
    bool Card = false;        // "Ficha"; else "Listado"
    bool Full = false;        // "Ficha completa"
    bool Description = false; // "Ficha con descripción ampliada"
    bool Photos = false;      // "Incluir fotografías"
    bool BrokerData = false;  // "Incluir datos de la inmobiliaria"
    bool BrokerLogo = false;  // "Incluir logo de la inmobiliaria"
};

// The three card layouts and the list.
enum class TReportLayout { List, CardFull, CardDescription, CardCompact };
TReportLayout LayoutOf(const TReportOptions& options);
// Properties on one page of a card report: one, or four in the compact card.
int CardsPerPage(const TReportOptions& options);
// "t=1&o1=0&o2=1&o3=1&o4=1&o5=0": the options as the service reads them.
QString ReportParameterString(const TReportOptions& options);

// The most rows a destination takes.
constexpr int kReportLimitPhotos = 50;
constexpr int kReportLimitPlain = 200;
constexpr int kReportLimitService = 50;
int PrintLimit(const TReportOptions& options);

// Progress of long work: done of total; false from the callback cancels.
using TProgress = std::function<bool(qint64 done, qint64 total)>;

// The properties of a report or an export, in the list's order. Only the codes are held;
// the full rows are read a block at a time, so 80,000 rows cost no more memory than a
// few hundred.
class TReportDataset {
public:
    TReportDataset() = default;
    explicit TReportDataset(QList<qint64> codes, int block = 2000);
    // The codes of a property statement's rows in its order, read without its 120 columns;
    // false when it cannot run.
    static bool FromStatement(const QString& sql, TReportDataset& dataset, QString* error = nullptr);

    int RecordCount() const { return static_cast<int>(m_codes.size()); }
    const QList<qint64>& Codes() const { return m_codes; }
    // "1,2,3" in the report's order; withoutLocal leaves out the codes the service does
    // not know yet.
    QString CodeList(bool withoutLocal) const;
    // Visits every row in order, the row standing on its property; the visitor stops the
    // walk by answering false. False when a block cannot be read (error says why) or
    // the walk was stopped.
    // columns: the select list to read instead of the property query's 120 columns (the
    // joins stay the same), for readers that need only a few.
    bool ForEach(const std::function<bool(const TResultSet& row, int index)>& visit, QString* error = nullptr,
                 const QString& columns = {}) const;

private:
    QList<qint64> m_codes;
    int m_block = 500;
};

// The photo files of the report's properties, by property code, in each one's order.
using TPhotoList = QHash<qint64, QStringList>;
TPhotoList PhotoListFromPaths(const QStringList& paths);

// Text helpers shared by the writers and the printed layouts.
QString ReportDateText(const QDate& date);
QString YesNo(bool value);
// The rooms, floors, bathrooms and covered surface when the building type has them.
QString AppliedValue(const TResultSet& row, const QString& key, const QString& column);
// Building type, operation, term, locality and zone: rows with the same key share a
// group heading.
QString ListGroupKey(const TResultSet& row);
