#pragma once

#include "listings/ListingQueries.h"
#include "ui/widgets/ClickLabel.h"

#include <QWidget>

class QLabel;

// Under the photo of an own listing in display mode: whether the service publishes it on
// the web and what the portal answered to its publication request.
class TPublicationBadges : public QWidget {
    Q_OBJECT
public:
    explicit TPublicationBadges(QWidget* parent = nullptr);

    // Shows the badges of the listing, or hides them for code 0 and another agency's one.
    void Show(qint64 code, const TListingState& state);
    // The text imgPropStatusZP shows when clicked; empty without a portal record.
    QString PortalStatusText() const { return m_portalStatus; }

    TClickLabel* imgPropKV = nullptr;
    TClickLabel* imgPropStatusZP = nullptr;
    QLabel* lblPropWebApp = nullptr;

Q_SIGNALS:
    // The web badge of a published listing was clicked: its page on the service is wanted.
    void ServicePageRequested();

private:
    QString m_portalStatus;
};
