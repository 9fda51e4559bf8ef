/*
 * Asks the service, through RequestTerms, for terms newer than the version the caller holds, and
 * turns the answer into a TTerms that counts as new only when it is both newer and complete. A
 * request error, or an exception (which is logged), comes back as text for the caller to show.
 */
#include "sync/Terms.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "sync/Session.h"

using namespace Qt::StringLiterals;

namespace TermsText {
const QString Unavailable = u"No se pudieron obtener los términos y condiciones del servicio."_s;
const QString NotAccepted = u"Esta instalación no tiene aceptados los términos y condiciones del servicio.\n"
                            u"Instale nuevamente el sistema para aceptarlos."_s;
const QString Declined = u"No aceptó los nuevos términos y condiciones del servicio, por lo que el sistema "
                         u"no puede continuar."_s;
const QString NotRecorded = u"No se pudo registrar la aceptación de los términos y condiciones.\n"
                            u"Vuelva a iniciar el sistema para aceptarlos nuevamente.\n"
                            u"Si el problema continúa, comuníquese con el soporte de Korvel."_s;
const QString ViewPrefix = u"No se pueden mostrar los términos y condiciones del servicio.\n\n"_s;
} // namespace TermsText

namespace {

double ParseVersion(const QString& text)
{
    return ParseDotFloat(text.trimmed());
}

} // namespace

// With 2 sent: an answer of "3" with a valid date and text gives "" with New set; "2" gives ""
// with New false; "3" with empty text gives the unavailable text. In that last case version still
// takes the parsed 3.
QString FetchTerms(const TSessionValues& session, double& version, TTerms& terms)
{
    QString error = TermsText::Unavailable;
    // Reset first, so a failed or incomplete answer leaves default terms with New false.
    terms = {};
    try {
        const double sent = version;
        TTermsAnswer answer;
        const QString requestError = RequestTerms(session, sent, answer);
        if (!requestError.isEmpty())
            return requestError;
        version = ParseVersion(answer.Version);
        if (version > sent) {
            terms.Version = version;
            terms.Date = DbTextToDateTime(answer.Date).date();
            terms.ServerTime = answer.ServerTime.trimmed();
            terms.Text = answer.Text;
            terms.UserName = answer.UserName;
            if (terms.Version > 0 && terms.Date.isValid() && !terms.Text.isEmpty()) {
                terms.New = true;
                error.clear();
            }
        } else {
            error.clear();
        }
    } catch (const std::exception& e) {
        WriteLog(u"$3101"_s, QString::fromUtf8(e.what()));
    }
    return error;
}
