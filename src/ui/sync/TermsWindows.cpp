/*
 * Checks at start-up that the terms accepted for this installation are current, and asks for
 * acceptance of newer ones; it also shows the terms on request. Both fetch the terms from the
 * service and show them in TfrmToS.
 */
#include "ui/sync/TermsWindows.h"

#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "sync/Session.h"
#include "sync/Terms.h"
#include "ui/sync/TfrmToS.h"

#include <QWidget>

using namespace Qt::StringLiterals;

QString TermsCheck(QWidget* splash)
{
    const double accepted = ParseDotFloat(ReadSetting(Setting::AcceptedTermsVersion).trimmed());
    // Anything not above zero stops the start-up with NotAccepted.
    if (!(accepted > 0))
        return TermsText::NotAccepted;
    double version = accepted;
    TTerms terms;
    if (!FetchTerms(CurrentSessionValues(), version, terms).isEmpty() || !terms.New)
        return {};

    const bool splashShown = splash && splash->isVisible();
    if (splashShown)
        splash->hide();
    QString result;
    {
        // Scoped so the dialog is gone before the splash returns.
        TfrmToS dialog;
        dialog.SetMode(TfrmToS::ModeAcceptance);
        dialog.Fill(terms.Text, terms.Date, terms.Version);
        if (dialog.exec() == QDialog::Accepted) {
            // A failure in any of the three writes reports NotRecorded, even though the person
            // accepted.
            if (!WriteSetting(Setting::AcceptedTermsVersion, FloatToDotText(terms.Version)) ||
                !WriteSetting(Setting::TermsUserName, terms.UserName) ||
                !WriteSetting(Setting::TermsAcceptedAt, terms.ServerTime))
                result = TermsText::NotRecorded;
        } else {
            result = TermsText::Declined;
        }
    }
    if (splashShown)
        splash->show();
    return result;
}

void ViewTerms(QWidget* parent)
{
    double version = 0.5;
    TTerms terms;
    const QString error = FetchTerms(CurrentSessionValues(), version, terms);
    // A fetch error and an answer without terms both reach the person as an error with the same
    // prefix.
    if (!error.isEmpty()) {
        ShowError(TermsText::ViewPrefix + error);
        return;
    }
    if (!terms.New) {
        ShowError(TermsText::ViewPrefix + TermsText::Unavailable);
        return;
    }
    TfrmToS dialog(parent);
    dialog.SetMode(TfrmToS::ModeView);
    dialog.Fill(terms.Text, terms.Date, terms.Version);
    dialog.exec();
}
