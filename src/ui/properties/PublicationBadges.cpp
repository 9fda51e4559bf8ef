/*
 * Builds and fills the small status panel for an own listing: a service badge, a portal badge and
 * a link line, stacked vertically. The constructor creates the labels, hides the panel and wires
 * the clicks. Show then decides visibility and rewrites each badge's text, colour and clickability
 * from the listing state and from the portal record read for the code. The portal badge's click
 * shows m_portalStatus, the text Show composed last. The web badge emits ServicePageRequested only
 * after Show has marked it "linked".
 */
#include "ui/properties/PublicationBadges.h"

#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "records/PropertyTexts.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPublicationBadges::TPublicationBadges(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"layoutPropPublication"_s);
    auto* status = new QVBoxLayout(this);
    status->setContentsMargins(4, 4, 4, 4);
    imgPropKV = new TClickLabel(this);
    imgPropKV->setObjectName(u"imgPropKV"_s);
    imgPropStatusZP = new TClickLabel(this);
    imgPropStatusZP->setObjectName(u"imgPropStatusZP"_s);
    lblPropWebApp = new QLabel(
        u"<a href=\"#\">Ingresar a Vodadez Korvel Web para gestionar la publicación en otros portales</a>"_s, this);
    lblPropWebApp->setObjectName(u"lblPropWebApp"_s);
    lblPropWebApp->setWordWrap(true);
    status->addWidget(imgPropKV);
    status->addWidget(imgPropStatusZP);
    status->addWidget(lblPropWebApp);
    // The panel starts hidden; Show makes it visible only for an own listing with a positive code.
    hide();
    connect(imgPropKV, &TClickLabel::clicked, this, [this] {
        // The "linked" property is set by the badge helper in Show. Before any Show it is unset
        // and reads false, so clicks do nothing.
        if (imgPropKV->property("linked").toBool())
            Q_EMIT ServicePageRequested();
    });
    connect(lblPropWebApp, &QLabel::linkActivated, this, [] {
        const QUrl service(Config::ServiceUrl());
        ShellOpen(service.scheme() + u"://"_s + service.authority() + u"/web/"_s);
    });
    connect(imgPropStatusZP, &TClickLabel::clicked, this, [this] {
        if (!m_portalStatus.isEmpty())
            ShowInformation(m_portalStatus);
    });
}

void TPublicationBadges::Show(qint64 code, const TListingState& state)
{
    // The text is cleared before the early return, so a hidden or foreign listing keeps no stale
    // portal text from the previous one.
    m_portalStatus.clear();
    const bool own = code > 0 && state.Own;
    setVisible(own);
    if (!own)
        return;
    const auto badge = [](QLabel* label, const QString& text, const char* colour, bool linked) {
        label->setText(text);
        label->setStyleSheet(u"QLabel { color: white; background: %1; padding: 3px 6px; font-weight: bold; }"_s.arg(
            QLatin1StringView(colour)));
        label->setCursor(linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
        label->setProperty("linked", linked);
        // The padding comes with the style sheet: the height must be taken after it applies.
        label->ensurePolished();
        label->setMinimumHeight(label->sizeHint().height());
    };
    // The local check wins over the published flag: a local listing gets the unlinked badge and no
    // web-link line even when PublishedOnService is set.
    const bool local = IsLocalCode(code);
    const bool published = state.PublishedOnService;
    if (local)
        badge(imgPropKV, u"Sin enviar al servicio"_s, "#808080", false);
    else if (published)
        badge(imgPropKV, u"Publicada en Vodadez Korvel Web"_s, "#2E8B57", true);
    else
        badge(imgPropKV, u"No publicada en Vodadez Korvel Web"_s, "#A0A0A0", false);
    lblPropWebApp->setVisible(published && !local);

    const TPortalState portal = ReadPortalState(code);
    // The badge is not linked here and m_portalStatus stays empty, so clicking it shows nothing.
    if (!portal.Found) {
        badge(imgPropStatusZP, u"No publicada en Zonaprop"_s, "#A0A0A0", false);
        return;
    }
    const QString& word = portal.State;
    // Only the prefix is compared, so any state beginning with "PENDIENTE" counts as pending. For
    // the colour, pending wins over Asked, and Asked wins over the plain colour. The badge stays
    // linked in all three cases so a click shows the details.
    const bool pending = word.startsWith(u"PENDIENTE"_s);
    badge(imgPropStatusZP, u"Zonaprop: "_s + (word.isEmpty() ? u"SIN ESTADO"_s : word),
          pending ? "#E0A000" : (portal.Asked ? "#2E8B57" : "#A0A0A0"), true);
    QString text = u"Estado actual: "_s + word;
    if (pending)
        text += u" (la solicitud se envía en la próxima sincronización)"_s;
    // Whitespace-only messages are skipped. The rest are HTML-decoded before they are sanitised.
    if (!portal.Message.trimmed().isEmpty())
        text += u"\r\n\r\nMensaje de Zonaprop: "_s + SanitizeText(DecodeHtmlEntities(portal.Message), true);
    // An invalid date, or one earlier than the fixed cutoff, is left out of the text.
    if (portal.Date.isValid() && portal.Date.date() >= QDate(1992, 8, 1))
        text += u"\r\n\r\nFecha: "_s + DisplayDateTime(portal.Date);
    m_portalStatus = u"Estado de la publicación en Zonaprop\r\n\r\n"_s + text +
                     u"\r\n\r\n\r\nIMPORTANTE: \r\nANTE CUALQUIER DUDA CON RESPECTO AL ESTADO DE PUBLICACIÓN DE LA "
                     u"PROPIEDAD COMUNÍQUESE CON ZONAPROP AL TELÉFONO 0810-222-9767."_s;
}
