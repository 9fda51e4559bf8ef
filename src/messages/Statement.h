#pragma once

#include "sync/Requests.h"

#include <QString>

// The agency's account statement with the service, as its panel shows it. The statement
// is never kept: it is asked for each time the messages section opens.

struct TStatementView {
    bool Available = false;
    QString LastDate, LastValue, LastMonth; // "-" when not available
    QString Balance;                        // "Saldo pendiente $0"
    bool BalanceClear = false;              // exactly "$0": drawn blue, otherwise red
    QString Note1, Note4, Update;
};

// What the panel shows for the request's outcome: the answer, or (error not empty) the
// reason it is missing.
TStatementView ComposeStatement(const QString& error, const TStatementAnswer& answer);

// The text every failure of the statement request presets.
QString StatementUnavailableText();

// Asks the service for the statement and composes it.
TStatementView FetchStatement(const TSessionValues& session);

// The payment report's fields before they are sent: "" when they may go, otherwise the
// message to show. Address and amount are taken trimmed.
QString CheckPaymentFields(const QString& address, const QString& amount);
