#pragma once

#include "listings/ListingQueries.h"

#include <QWidget>

class QPushButton;
class TPropertyCard;

// The column beside the card's tabs: for the agency's own listing the way into the edit
// form, suspension, withdrawal and recovery, and its sharing; during an edit "Guardar" and
// "Cancelar". Another agency's listing gets its two actions (a visit, a denunciation) in
// the card's bar instead, where the card places them.
class TCardActionColumn : public QWidget {
    Q_OBJECT
public:
    explicit TCardActionColumn(TPropertyCard& card);

    // Shows the buttons that apply to the card's listing, its edit mode and the user's role.
    void Update(const TListingState& state);

    void SuspendProperty();
    void WithdrawProperty();
    void RequestRecovery();

    QPushButton *btnPropNew = nullptr, *btnPropMod = nullptr, *btnPropSuspend = nullptr, *btnPropDel = nullptr,
                *btnPropRecovery = nullptr, *btnPropCopy = nullptr, *btnPropSave = nullptr, *btnPropCancel = nullptr;
    QPushButton *btnPropShare = nullptr, *btnPropQR = nullptr, *btnPropSavePhotos = nullptr;
    // Another agency's listing.
    QPushButton *btnPropReportThis = nullptr, *btnPropVisit = nullptr;

Q_SIGNALS:
    // A suspension or withdrawal changed the card's listing; code 0 when it is gone.
    void ListingChanged(qint64 code);

private:
    TPropertyCard& m_card;
};
