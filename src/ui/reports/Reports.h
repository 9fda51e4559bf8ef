#pragma once

// What the sections call for their prints, reports and exports. Every entry point is
// modal, shows its own messages (in Spanish) and its own progress, and writes files whole
// or not at all.

#include "reports/ReportData.h"
#include "reports/ReportPrint.h"

#include <QString>

class QWidget;

// The report dialog on a set of properties in their list's order. fromCard: the card's
// report button, with "Ficha" and "Ficha completa" chosen.
void OpenReportDialog(QWidget* parent, const TReportDataset& rows, bool fromCard = false);

// The result list's spreadsheet: a save dialog offering "Excel (.xlsx)" and
// "Planilla de cálculo (*.xls)", then the file with progress and a cancel.
void ExportPropertiesFile(QWidget* parent, const TReportDataset& rows);

// The fixed prints, previewed before printing (the preview also saves a PDF). statement:
// the section's query without its search text; empty: all by name.
void PrintAgencies(QWidget* parent, const QString& statement = {});
void PrintClients(QWidget* parent, const QString& statement = {});
void PrintMessage(QWidget* parent, const TMessagePrint& message);

// The directory's spreadsheets, with the same save dialog as the property list's.
void ExportAgenciesXls(QWidget* parent, const QString& statement = {});
void ExportClientsXls(QWidget* parent, const QString& statement = {});
