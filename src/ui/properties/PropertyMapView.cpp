/*
 * Shows where one listing stands on a static map picture, with three labels laid over it: an
 * address caption in the top left, a badge in the bottom right and a marker in the centre. Load
 * reads the listing's row once and takes its coordinates from its neighbourhood, from the listing
 * itself or from a geocoding lookup, then fills the labels. Clear resets the view and the m_done
 * flag so that the next Load runs again. m_coordinates and m_foundLabel feed the click on the map
 * and the context menu. PlaceOverlays repositions the layers after every Load and on every resize.
 */
#include "ui/properties/PropertyMapView.h"

#include "core/MiscFunc.h"
#include "db/uDB.h"
#include "listings/ListingQueries.h"
#include "listings/MapService.h"
#include "records/PropertyTexts.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Caption used when neither the stored coordinates nor the geocoding lookup give a position.
const QString kNotFound = u"No se encontró la dirección."_s;
// Text of the map label until Load either sets a picture or clears the text.
const QString kFetching = u"Obteniendo datos..."_s;

// The label is not put in a layout: the caller sets its content and PlaceOverlays positions it.
QLabel* Overlay(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TPropertyMapView::TPropertyMapView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"tabMap"_s);
    imgPropMap = new TClickLabel(this);
    imgPropMap->setObjectName(u"imgPropMap"_s);
    imgPropMap->setAlignment(Qt::AlignCenter);
    imgPropMap->setText(kFetching);
    lblPropMapAddress = Overlay(u"lblPropMapAddress"_s, this);
    lblPropMapAddress->setStyleSheet(u"background: rgba(255,255,255,220); padding: 3px;"_s);
    imgPropMapBadge = Overlay(u"imgPropMapBadge"_s, this);
    imgPropMapBadge->setPixmap(AppPicture(u"imgMapBadge"_s));
    imgPropMapApprox = Overlay(u"imgPropMapApprox"_s, this);
    imgPropMapApprox->setPixmap(AppPicture(u"imgMapApprox"_s));
    // Clicks on the centred marker fall through to the map label underneath, so a click in the
    // map's middle still opens directions.
    imgPropMapApprox->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cast gives the braced list a single element type, since imgPropMap is a TClickLabel.
    // Each right click builds a new menu, so its enabled entries match the state at that moment,
    // and WA_DeleteOnClose frees the menu once it closes.
    for (QLabel* w : {static_cast<QLabel*>(imgPropMap), lblPropMapAddress, imgPropMapBadge}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            QMenu* menu = Menu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(w->mapToGlobal(at));
        });
    }
    imgPropMapBadge->hide();
    imgPropMapApprox->hide();
    // The click does nothing until a position is known.
    connect(imgPropMap, &TClickLabel::clicked, this, [this] {
        if (!m_coordinates.isEmpty())
            OpenUrl(DirectionsMapUrl(m_coordinates));
    });
}

void TPropertyMapView::Clear()
{
    // Clearing m_done lets the next Load look the listing up again.
    m_done = false;
    m_coordinates.clear();
    m_foundLabel.clear();
    imgPropMap->setPixmap(QPixmap());
    imgPropMap->setText(kFetching);
    imgPropMap->unsetCursor();
    lblPropMapAddress->clear();
    imgPropMapBadge->hide();
    imgPropMapApprox->hide();
}

void TPropertyMapView::Load(qint64 code)
{
    // Returns at once while a load is running, when a listing is already shown, or for code 0, so
    // Clear must run before another listing can load.
    if (m_busy || m_done || code == 0)
        return;
    m_busy = true;
    // Resets m_busy on every way out of Load, including the early return after a failed read.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_busy};

    std::unique_ptr<TResultSet> row;
    // m_done stays false after a failed read, so a later Load tries again.
    if (!ReadPropertyRow(code, row))
        return;
    m_done = true;
    // Stored coordinates may use a decimal comma, so " -34,6 " becomes "-34.6".
    const auto decimal = [](QString text) { return text.trimmed().replace(u',', u'.'); };
    QString lat, lon, caption;
    bool exact = false;
    // A row that names a neighbourhood (Barrio_Codigo above 0) only ever uses the neighbourhood's
    // coordinates; the listing's own coordinates are ignored for it.
    const bool gated = PropInteger(*row, u"Barrio_Codigo"_s) > 0;
    const QString barrioLat = decimal(PropText(*row, u"Barrio_Latitud"_s)),
                  barrioLon = decimal(PropText(*row, u"Barrio_Longitud"_s));
    const QString propLat = decimal(PropText(*row, u"Prop_Latitud"_s)),
                  propLon = decimal(PropText(*row, u"Prop_Longitud"_s));
    if (gated && !barrioLat.isEmpty() && !barrioLon.isEmpty()) {
        lat = barrioLat;
        lon = barrioLon;
        exact = true;
        caption = u"Barrio "_s + PropText(*row, u"Barrio_Nombre"_s) + u" ("_s + lat + u',' + lon + u')';
    } else if (!gated && !propLat.isEmpty() && !propLon.isEmpty()) {
        lat = propLat;
        lon = propLon;
        exact = true;
        caption = u"Ubicación ingresada manualmente ("_s + lat + u',' + lon + u')';
    } else {
        // Reached when the chosen source lacks a coordinate. For a listing with a neighbourhood
        // the caption is only the found label. Otherwise the district, when present, and the
        // coordinates are appended, as in "Label [District] (-34.6,-58.4)".
        const TGeocodeResult found = Geocode(GeocodeQueryFor(*row));
        if (found.ok) {
            lat = found.latitude;
            lon = found.longitude;
            exact = found.exact;
            m_foundLabel = found.label;
            caption = found.label;
            if (!gated) {
                if (!found.district.isEmpty())
                    caption += u" ["_s + found.district + u']';
                caption += u" ("_s + lat + u',' + lon + u')';
            }
        } else {
            caption = kNotFound;
        }
    }
    lblPropMapAddress->setText(caption);
    lblPropMapAddress->adjustSize();
    // Without a position the caption carries the outcome, and the map stays blank with no hand
    // cursor and no badge.
    if (lat.isEmpty()) {
        imgPropMap->setText(QString());
        PlaceOverlays();
        return;
    }
    m_coordinates = lat + u',' + lon;
    imgPropMap->setText(QString());
    imgPropMap->setPixmap(QPixmap::fromImage(FetchStaticMap(lat, lon)));
    imgPropMap->setCursor(Qt::PointingHandCursor);
    imgPropMapBadge->show();
    // The marker shows only when the position is not flagged exact, which happens only when the
    // lookup reports an inexact result.
    imgPropMapApprox->setVisible(!exact);
    PlaceOverlays();
}

// Entries that need a found address or coordinates are disabled while those values are empty.
QMenu* TPropertyMapView::Menu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"mnuPropMap"_s);
    QAction* copyLabel = menu->addAction(u"Copiar dirección encontrada"_s, this,
                                         [this] { QApplication::clipboard()->setText(m_foundLabel); });
    copyLabel->setEnabled(!m_foundLabel.isEmpty());
    QAction* copyCoordinates =
        menu->addAction(u"Copiar coordenadas"_s, this, [this] { QApplication::clipboard()->setText(m_coordinates); });
    QAction* search = menu->addAction(u"Ver en Google Maps"_s, this, [this] { OpenUrl(SearchMapUrl(m_coordinates)); });
    copyCoordinates->setEnabled(!m_coordinates.isEmpty());
    search->setEnabled(!m_coordinates.isEmpty());
    return menu;
}

void TPropertyMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceOverlays();
}

void TPropertyMapView::PlaceOverlays()
{
    // The map label fills the view, and the overlays are raised above it with 8 pixels of margin.
    // For a 400×300 view and a 40×20 badge, the badge goes to (352, 272).
    const QRect area = rect();
    imgPropMap->setGeometry(area);
    lblPropMapAddress->move(8, 8);
    lblPropMapAddress->raise();
    imgPropMapBadge->adjustSize();
    imgPropMapBadge->move(area.width() - imgPropMapBadge->width() - 8, area.height() - imgPropMapBadge->height() - 8);
    imgPropMapBadge->raise();
    imgPropMapApprox->adjustSize();
    // adjustSize first sizes the marker to its picture, so it is centred on the view whatever its
    // size.
    imgPropMapApprox->move(area.center() - imgPropMapApprox->rect().center());
    imgPropMapApprox->raise();
}
