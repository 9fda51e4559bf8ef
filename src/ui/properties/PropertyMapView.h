#pragma once

#include "ui/widgets/ClickLabel.h"

#include <QPixmap>
#include <QWidget>

class QLabel;
class QMenu;

// The card's map tab: where the listing stands (its own position, its gated
// neighbourhood's, or its address looked up), on a static map with its links. The lookup
// runs once per shown listing, the first time the tab opens.
class TPropertyMapView : public QWidget {
    Q_OBJECT
public:
    explicit TPropertyMapView(QWidget* parent = nullptr);

    // Forgets the map of the listing shown before.
    void Clear();
    // Looks the listing up and shows its map, unless it is already shown.
    void Load(qint64 code);

    QString Coordinates() const { return m_coordinates; }
    // The address the lookup found; empty when the position was known.
    QString FoundLabel() const { return m_foundLabel; }
    // The map's context menu, built for where it is shown.
    QMenu* Menu(QWidget* parent);

    TClickLabel* imgPropMap = nullptr;
    QLabel* lblPropMapAddress = nullptr;
    QLabel* imgPropMapBadge = nullptr;
    QLabel* imgPropMapApprox = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceOverlays();

    bool m_done = false;
    bool m_busy = false;
    QString m_coordinates;
    QString m_foundLabel;
};
