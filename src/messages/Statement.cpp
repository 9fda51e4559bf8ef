/*
 * Turns the account-statement request's answer, or its error text, into the strings the statement
 * view shows, and checks the payment form's two fields. FetchStatement runs the request and hands
 * its result to ComposeStatement. A non-empty error takes priority over anything in the answer.
 */
#include "messages/Statement.h"

using namespace Qt::StringLiterals;

QString StatementUnavailableText()
{
    return u"El estado de cuenta no está disponible en este momento."_s;
}

TStatementView ComposeStatement(const QString& error, const TStatementAnswer& answer)
{
    TStatementView view;
    if (!error.isEmpty()) {
        // On any error the three figures show a dash and Available is left at its default.
        view.LastDate = view.LastValue = view.LastMonth = u"-"_s;
        // The preset text says it all; anything else is the service's or the transfer's own
        // reason, which needs the context of what could not be shown.
        view.Note1 = error == StatementUnavailableText()
                         ? error
                         : u"No se pudo obtener el estado de cuenta."_s + u"\n\n"_s + error;
        return view;
    }
    view.Available = true;
    view.LastDate = answer.Fecha;
    view.LastValue = answer.Importe;
    view.LastMonth = answer.Hasta;
    view.Balance = u"Saldo pendiente "_s + answer.Saldo;
    // The text is compared exactly: "$0" counts as clear, while "$0,00" or " $0" would not.
    view.BalanceClear = answer.Saldo == u"$0"_s;
    // A discount note, when present, comes before the VAT note, separated by a blank line.
    view.Note1 = answer.Descuento.isEmpty() ? answer.IVA : answer.Descuento + u"\n\n"_s + answer.IVA;
    view.Note4 = u"Los pagos se verán reflejado dentro de las\r\n72 hs. posteriores a haberse informado."_s;
    view.Update = u"Estado de cuenta actualizado al \r\n"_s + answer.LastUpdate;
    return view;
}

TStatementView FetchStatement(const TSessionValues& session)
{
    TStatementAnswer answer;
    // An empty error means the answer was filled and the view is built from it.
    const QString error = RequestAccountStatement(session, answer);
    return ComposeStatement(error, answer);
}

QString CheckPaymentFields(const QString& address, const QString& amount)
{
    // Fields holding only whitespace count as empty. An empty return means both fields are filled.
    if (address.trimmed().isEmpty() || amount.trimmed().isEmpty())
        return u"Complete todos los datos del pago antes de informarlo."_s;
    return {};
}
