/*
 * Shows one property listing in a tabbed card with a navigation bar, a mark toggle, a report, and
 * an edit mode run by an own-listing session. ShowProperty reads the listing's row and, with the
 * tabs' signals blocked and m_filling set, clears and then refills every tab. FillFields sets the
 * general fields, hides the fields that the building type and operation do not use, and shows the
 * private tab only to the listing's own agency. It also fills the extra-details tab and loads the
 * first photo. The photo strip and the map are built lazily, when their tab is chosen. Editing
 * goes through m_session: StartEdit begins it, the session saves through SaveEdit, and its
 * ActiveChanged(false) leads to EditEnded, which closes the form and shows a listing again.
 */
#include "ui/properties/PropertyCard.h"

#include "ui/listings/PhotoArea.h"
#include "ui/widgets/ClickLabel.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "search/Marks.h"
#include "search/PropertyQuery.h"
#include "sync/Session.h"
#include "sync/SyncData.h"
#include "ui/listings/CardActions.h"
#include "ui/properties/CardActionColumn.h"
#include "ui/properties/PropertyEditForm.h"
#include "ui/properties/PropertyMapView.h"
#include "ui/properties/PublicationBadges.h"
#include "ui/properties/TfrmViewer.h"
#include "ui/reports/Reports.h"
#include "ui/widgets/FitText.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// kLoadFailed is shown when the listing's row cannot be read, kDetailsFailed when its extra
// details cannot, and kDetailFailed once for each extra detail of an unknown type.
const QString kLoadFailed = u"Error al cargar los datos de la propiedad \r\n[CODE P02]"_s;
const QString kDetailsFailed = u"Error al cargar los datos de la propiedad \r\n[CODE P03]"_s;
const QString kDetailFailed = u"Error al cargar los datos de la propiedad  [CODE P04]"_s;
// DownloadPhotos uses these messages: the first when sync was off before or after the fetch, the
// second when every file is missing, and the third with the missing count and the total.
const QString kPhotosOffline = u"No hay conexión con el servicio de Korvel: las fotografías de esta propiedad "
                               u"no se pudieron descargar.\n\nIntente nuevamente cuando vuelva la conexión."_s;
const QString kPhotosNotOnService = u"El servicio de Korvel todavía no tiene los archivos de las fotografías de "
                                    u"esta propiedad.\n\nIntente nuevamente más tarde."_s;
const QString kSomePhotosNotOnService = u"No se pudieron descargar %1 de las %2 fotografías de esta propiedad: "
                                        u"el servicio de Korvel todavía no tiene sus archivos."_s;
// VideoWatchUrl appends the video id to one of these bases.
const QString kYouTubeWatch = u"https://www.youtube.com/watch?v="_s;
const QString kVimeoWatch = u"https://vimeo.com/"_s;

constexpr int kPhotoWidth = 299;
// Thumbnails are spaced 8 px apart both ways. In the 815-px strip they start at x = 0, 163, 326,
// 489 and 652; the next would start at 815, and 815 + 155 passes the edge, so each row holds five.
constexpr int kThumbWidth = 155, kThumbHeight = 116, kThumbStep = 163, kThumbRowStep = 124;

// The card only displays values, so every field it builds is read-only.
QLineEdit* Field(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

QLabel* Caption(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// propVideo is "provider,id", split at its first comma; the id is everything after that comma. For
// example, "YouTube, abc" gives provider "youtube" and id "abc", so the result is the YouTube base
// plus "abc". With no comma, an empty id or any other provider, the result is empty.
QString VideoWatchUrl(const QString& propVideo)
{
    const QString provider = propVideo.section(u',', 0, 0).trimmed().toLower();
    const QString id = propVideo.section(u',', 1).trimmed();
    if (id.isEmpty())
        return {};
    if (provider == u"youtube"_s)
        return kYouTubeWatch + id;
    if (provider == u"vimeo"_s)
        return kVimeoWatch + id;
    return {};
}

// The session exists before BuildControls, but the photo area is created there, so it can only be
// attached afterwards.
TPropertyCard::TPropertyCard(QWidget* parent) : QWidget(parent), m_session(new TOwnListingSession(this))
{
    setObjectName(u"PropertyCard"_s);
    BuildControls();
    rectPropEditPhotos->Attach(m_session->Photos());
    connect(rectPropEditPhotos, &TPhotoArea::EditedByUser, m_session, &TOwnListingSession::MarkChanged);
    // The session saves by calling back into SaveEdit, which collects the form's values.
    m_session->SetSaver([this] { return SaveEdit(); });
    // The end of an edit, whether saved or cancelled, reaches the card only through this signal.
    connect(m_session, &TOwnListingSession::ActiveChanged, this, [this](bool active) {
        if (!active)
            EditEnded();
    });
    // m_form stays null until this line, which is why ApplyBuildingType checks it.
    // SetNavigation(0, 0) then shows "Prop: 0 / 0" with all four navigation buttons disabled.
    m_form = new TPropertyEditForm(*this, *m_session);
    SetNavigation(0, 0);
    ClearFields();
    UpdateActions();
}

TPropertyCard::~TPropertyCard() = default;

void TPropertyCard::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    layoutPropNav = new QWidget(this);
    layoutPropNav->setObjectName(u"layoutPropNav"_s);
    auto* nav = new QHBoxLayout(layoutPropNav);
    nav->setContentsMargins(0, 0, 0, 0);
    // Navigation buttons are a fixed 36 px wide, so their short arrow texts do not stretch them.
    const auto navButton = [&](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, layoutPropNav);
        b->setObjectName(name);
        b->setFixedWidth(36);
        return b;
    };
    btnPropNavFirst = navButton(u"btnPropNavFirst"_s, u"|<"_s);
    btnPropNavLeft = navButton(u"btnPropNavLeft"_s, u"<"_s);
    lblPropNav = Caption(u"lblPropNav"_s, QString(), layoutPropNav);
    lblPropNav->setAlignment(Qt::AlignCenter);
    lblPropNav->setMinimumWidth(120);
    btnPropNavRight = navButton(u"btnPropNavRight"_s, u">"_s);
    btnPropNavLast = navButton(u"btnPropNavLast"_s, u">|"_s);
    // The card's mark toggle, its picture beside its word.
    imgPropMark = new QLabel(layoutPropNav);
    imgPropMark->setObjectName(u"imgPropMark"_s);
    btnPropMark = new QPushButton(u"Marcar"_s, layoutPropNav);
    btnPropMark->setObjectName(u"btnPropMark"_s);
    btnPropMark->setAutoDefault(false);
    nav->addWidget(imgPropMark);
    nav->addWidget(btnPropMark);
    btnPropReport = new QPushButton(u"Reporte"_s, layoutPropNav);
    btnPropReport->setObjectName(u"btnPropReport"_s);
    btnPropReport->setAutoDefault(false);
    btnPropReport->setToolTip(u"Imprimir, guardar o enviar un reporte de esta propiedad"_s);
    nav->addWidget(btnPropReport);
    // The report gets the listing alone; the list it came from keeps its place.
    connect(btnPropReport, &QPushButton::clicked, this, [this] {
        // The dataset holds this single code.
        if (m_code > 0)
            OpenReportDialog(window(), TReportDataset({m_code}), true);
    });
    // Flips the mark of the listing shown. If Mark or Unmark fails, a fatal error is shown and the
    // button keeps its old text; on success the button and picture are refreshed, and listeners
    // get the new total through MarksChanged.
    connect(btnPropMark, &QPushButton::clicked, this, [this] {
        if (m_code <= 0)
            return;
        const bool marked = Marks().IsMarked(m_code);
        if (!(marked ? Marks().Unmark(m_code) : Marks().Mark(m_code))) {
            FatalError(u"Error al indicar los ítems marcados."_s);
            return;
        }
        ShowMarkState();
        Q_EMIT MarksChanged(Marks().Count());
    });
    nav->addStretch();
    // Added after the stretch, so navigation sits at the right end, while the mark and report
    // controls stay at the left.
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnPropNavFirst, btnPropNavLeft, lblPropNav, btnPropNavRight, btnPropNavLast})
        nav->addWidget(w);
    connect(btnPropNavFirst, &QPushButton::clicked, this, &TPropertyCard::NavigateFirst);
    connect(btnPropNavLeft, &QPushButton::clicked, this, &TPropertyCard::NavigatePrevious);
    connect(btnPropNavRight, &QPushButton::clicked, this, &TPropertyCard::NavigateNext);
    connect(btnPropNavLast, &QPushButton::clicked, this, &TPropertyCard::NavigateLast);
    outer->addWidget(layoutPropNav);

    // The tabs with the action column beside them.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(body, 1);
    tabsProp = new QTabWidget(this);
    tabsProp->setObjectName(u"tabsProp"_s);
    body->addWidget(tabsProp, 1);
    m_actions = new TCardActionColumn(*this);
    body->addWidget(m_actions);
    // Another agency's listing: its two actions stand beside the report in the bar above the
    // tabs, so its fields keep the action column's width.
    auto* bar = static_cast<QBoxLayout*>(layoutPropNav->layout());
    // Both widgets go in at the slot right after the report button, so the second one lands in
    // front of the first; the bar reads report, visit, then report-this.
    bar->insertWidget(bar->indexOf(btnPropReport) + 1, m_actions->btnPropReportThis);
    bar->insertWidget(bar->indexOf(btnPropReport) + 1, m_actions->btnPropVisit);
    connect(m_actions, &TCardActionColumn::ListingChanged, this, &TPropertyCard::ListingChangedHere);
    // The page is created without a parent; addTab reparents it to the tab widget.
    const auto page = [&](const QString& name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(name);
        tabsProp->addTab(w, caption);
        return w;
    };
    tabGeneral = page(u"tabGeneral"_s, u"  Datos generales  "_s);
    tabMoreInfo = page(u"tabMoreInfo"_s, u"  Más información  "_s);
    tabImages = page(u"tabImages"_s, u"  Imágenes  "_s);
    tabMap = new TPropertyMapView;
    tabsProp->addTab(tabMap, u"  Mapa  "_s);
    tabPrivateInfo = page(u"tabPrivateInfo"_s, u"  Información privada  "_s);
    // TabChanged builds the photo strip or loads the map only when their tab is chosen.
    connect(tabsProp, &QTabWidget::currentChanged, this, &TPropertyCard::TabChanged);

    // --- General data: fields on the left, the photo on the right.
    auto* general = new QHBoxLayout(tabGeneral);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    general->addLayout(grid, 1);
    int row = 0;
    // Caption above field, several pairs per line.
    const auto pair = [&](int r, int column, QLabel* caption, QWidget* field, int span = 1) {
        grid->addWidget(caption, r, column, 1, span);
        grid->addWidget(field, r + 1, column, 1, span);
    };
    edtPropCodigo = Field(u"edtPropCodigo"_s, tabGeneral);
    edtPropCodigoInterno = Field(u"edtPropCodigoInterno"_s, tabGeneral);
    edtPropEstado = Field(u"edtPropEstado"_s, tabGeneral);
    edtPropIngreso = Field(u"edtPropIngreso"_s, tabGeneral);
    edtPropModificado = Field(u"edtPropModificado"_s, tabGeneral);
    pair(row, 0, Caption(u"lblPropCodigo"_s, u"Código"_s, tabGeneral), edtPropCodigo);
    pair(row, 1, Caption(u"lblPropCodigoInterno"_s, u"Código interno"_s, tabGeneral), edtPropCodigoInterno);
    // Column 2 stays empty on this line; edtPropEstado is created above but placed beside the
    // photo.
    pair(row, 3, Caption(u"lblPropIngreso"_s, u"Ingreso"_s, tabGeneral), edtPropIngreso);
    pair(row, 4, Caption(u"lblPropModificado"_s, u"Modificado"_s, tabGeneral), edtPropModificado);
    row += 2;
    edtPropEdif = Field(u"edtPropEdif"_s, tabGeneral);
    edtPropSitu = Field(u"edtPropSitu"_s, tabGeneral);
    edtPropPlazo = Field(u"edtPropPlazo"_s, tabGeneral);
    edtPropMoneda = Field(u"edtPropMoneda"_s, tabGeneral);
    edtPropPrecio = Field(u"edtPropPrecio"_s, tabGeneral);
    lblPropPlazo = Caption(u"lblPropPlazo"_s, u"Plazo"_s, tabGeneral);
    pair(row, 0, Caption(u"lblPropEdif"_s, u"Edificación"_s, tabGeneral), edtPropEdif);
    pair(row, 1, Caption(u"lblPropSitu"_s, u"Operación"_s, tabGeneral), edtPropSitu);
    // lblPropPlazo is kept as a member because ApplyBuildingType hides it together with the term
    // field.
    pair(row, 2, lblPropPlazo, edtPropPlazo);
    pair(row, 3, Caption(u"lblPropMoneda"_s, u"Moneda"_s, tabGeneral), edtPropMoneda);
    pair(row, 4, Caption(u"lblPropPrecio"_s, u"Precio"_s, tabGeneral), edtPropPrecio);
    row += 2;

    // The address line is placed by hand: the rest field follows whichever field ends the
    // number part, which changes with the building type.
    layoutPropAddr = new QWidget(tabGeneral);
    layoutPropAddr->setObjectName(u"layoutPropAddr"_s);
    // Tall enough for the 16-px captions over 24-px fields that PlaceRestField places by hand.
    layoutPropAddr->setMinimumHeight(42);
    lblPropCalleBarrio = Caption(u"lblPropCalleBarrio"_s, StreetCaption(false), layoutPropAddr);
    lblPropNum = Caption(u"lblPropNum"_s, NumberCaption(false), layoutPropAddr);
    lblPropPiso = Caption(u"lblPropPiso"_s, u"Piso"_s, layoutPropAddr);
    lblPropDto = Caption(u"lblPropDto"_s, u"U.F."_s, layoutPropAddr);
    lblPropOtros = Caption(u"lblPropOtros"_s, u"Resto"_s, layoutPropAddr);
    edtPropCalleBarrio = Field(u"edtPropCalleBarrio"_s, layoutPropAddr);
    edtPropNum = Field(u"edtPropNum"_s, layoutPropAddr);
    edtPropPiso = Field(u"edtPropPiso"_s, layoutPropAddr);
    edtPropDto = Field(u"edtPropDto"_s, layoutPropAddr);
    edtPropOtros = Field(u"edtPropOtros"_s, layoutPropAddr);
    // Takes a single grid row across all five columns, since it carries its own captions.
    grid->addWidget(layoutPropAddr, row++, 0, 1, 5);

    edtProptLoc = Field(u"edtProptLoc"_s, tabGeneral);
    edtPropZon = Field(u"edtPropZon"_s, tabGeneral);
    edtPropPart = Field(u"edtPropPart"_s, tabGeneral);
    edtPropProv = Field(u"edtPropProv"_s, tabGeneral);
    edtPropPais = Field(u"edtPropPais"_s, tabGeneral);
    pair(row, 0, Caption(u"lblProptLoc"_s, u"Localidad"_s, tabGeneral), edtProptLoc);
    pair(row, 1, Caption(u"lblPropZon"_s, u"Zona"_s, tabGeneral), edtPropZon);
    pair(row, 2, Caption(u"lblPropPart"_s, u"Partido"_s, tabGeneral), edtPropPart);
    pair(row, 3, Caption(u"lblPropProv"_s, u"Provincia"_s, tabGeneral), edtPropProv);
    pair(row, 4, Caption(u"lblPropPais"_s, u"País"_s, tabGeneral), edtPropPais);
    row += 2;

    edtPropSupTno = Field(u"edtPropSupTno"_s, tabGeneral);
    edtPropSupCub = Field(u"edtPropSupCub"_s, tabGeneral);
    edtPropPlantas = Field(u"edtPropPlantas"_s, tabGeneral);
    edtPropBanos = Field(u"edtPropBanos"_s, tabGeneral);
    edtPropDorm = Field(u"edtPropDorm"_s, tabGeneral);
    edtPropAno = Field(u"edtPropAno"_s, tabGeneral);
    // These captions start with their type-0 text; ApplyBuildingType replaces them for each
    // listing.
    lblPropSupTno = Caption(u"lblPropSupTno"_s, SurfaceLabel(0, false), tabGeneral);
    lblPropSupCub = Caption(u"lblPropSupCub"_s, u"Sup. Cubierta"_s, tabGeneral);
    lblPropPlantas = Caption(u"lblPropPlantas"_s, u"Plantas"_s, tabGeneral);
    lblPropBanos = Caption(u"lblPropBanos"_s, u"Baños"_s, tabGeneral);
    lblPropDorm = Caption(u"lblPropDorm"_s, RoomsLabel(0, true), tabGeneral);
    lblPropAno = Caption(u"lblPropAno"_s, YearCaption(false), tabGeneral);
    pair(row, 0, lblPropSupTno, edtPropSupTno);
    pair(row, 1, lblPropSupCub, edtPropSupCub);
    pair(row, 2, lblPropPlantas, edtPropPlantas);
    pair(row, 3, lblPropDorm, edtPropDorm);
    pair(row, 4, lblPropBanos, edtPropBanos);
    row += 2;
    pair(row, 0, lblPropAno, edtPropAno);
    auto* checks = new QHBoxLayout;
    const auto check = [&](const QString& name, const QString& text) {
        auto* box = new QCheckBox(text, tabGeneral);
        box->setObjectName(name);
        // Display mode: a click is undone at once.
        connect(box, &QCheckBox::clicked, box, [this, box](bool on) {
            if (EditMode() == 0)
                box->setChecked(!on);
        });
        checks->addWidget(box);
        return box;
    };
    chkPropDepend = check(u"chkPropDepend"_s, u"Dependencias"_s);
    chkPropCochera = check(u"chkPropCochera"_s, u"Cochera"_s);
    chkPropTel = check(u"chkPropTel"_s, u"Teléfono"_s);
    chkPropAEstrenar = check(u"chkPropAEstrenar"_s, u"A estrenar"_s);
    checks->addStretch();
    // The boxes sit on the field row beside the year field, spanning columns 1 to 4.
    grid->addLayout(checks, row + 1, 1, 1, 4);
    row += 2;

    edtPropInmoNombre = Field(u"edtPropInmoNombre"_s, tabGeneral);
    edtPropInmoTel = Field(u"edtPropInmoTel"_s, tabGeneral);
    edtPropInmoEmail = Field(u"edtPropInmoEmail"_s, tabGeneral);
    pair(row, 0, Caption(u"lblPropInmoNombre"_s, u"Inmobiliaria"_s, tabGeneral), edtPropInmoNombre, 2);
    pair(row, 2, Caption(u"lblPropInmoTel"_s, u"Teléfono"_s, tabGeneral), edtPropInmoTel);
    pair(row, 3, Caption(u"lblPropInmoEmail"_s, u"E-mail"_s, tabGeneral), edtPropInmoEmail, 2);
    row += 2;
    edtPropSellerName = Field(u"edtPropSellerName"_s, tabGeneral);
    edtPropSellerTel = Field(u"edtPropSellerTel"_s, tabGeneral);
    edtPropSellerEmail = Field(u"edtPropSellerEmail"_s, tabGeneral);
    pair(row, 0, Caption(u"lblPropSellerName"_s, u"Vendedor"_s, tabGeneral), edtPropSellerName, 2);
    pair(row, 2, Caption(u"lblPropSellerTel"_s, u"Teléfono"_s, tabGeneral), edtPropSellerTel);
    pair(row, 3, Caption(u"lblPropSellerEmail"_s, u"E-mail"_s, tabGeneral), edtPropSellerEmail, 2);
    // FillFields calls FitText::Fit on most of these fields after setting their text;
    // edtPropEstado gets its style through FitText::SetStyle instead.
    for (QLineEdit* edit : {edtPropEstado, edtPropInmoNombre, edtPropInmoEmail, edtPropSellerName, edtPropSellerEmail})
        FitText::Watch(edit);
    row += 2;
    mmoPropDesc = new QPlainTextEdit(tabGeneral);
    mmoPropDesc->setObjectName(u"mmoPropDesc"_s);
    mmoPropDesc->setReadOnly(true);
    grid->addWidget(Caption(u"lblPropDesc"_s, u"Descripción"_s, tabGeneral), row++, 0, 1, 5);
    grid->addWidget(mmoPropDesc, row++, 0, 1, 5);
    // row − 1 is the description's row, so the description takes any spare height in the grid.
    grid->setRowStretch(row - 1, 1);

    auto* photoColumn = new QVBoxLayout;
    general->addLayout(photoColumn);
    // The status badge heads the photo: a withdrawal reason such as "Vendida por otra
    // inmobiliaria" needs more room than a field column has.
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(Caption(u"lblPropEstado"_s, u"Estado"_s, tabGeneral));
    statusRow->addWidget(edtPropEstado, 1);
    photoColumn->addLayout(statusRow);
    imgPropPhoto = new TClickLabel(tabGeneral);
    imgPropPhoto->setObjectName(u"imgPropPhoto"_s);
    // 299 × 224 px, a 4:3 frame.
    imgPropPhoto->setFixedSize(kPhotoWidth, kPhotoWidth * 3 / 4);
    imgPropPhoto->setAlignment(Qt::AlignCenter);
    // Only a photo that really loaded opens the images tab. m_photoIndex is taken before the
    // switch and put back after it, so whatever TabChanged does on the way leaves the card on the
    // same photo.
    connect(imgPropPhoto, &TClickLabel::clicked, this, [this] {
        if (!m_photoLoaded)
            return;
        const int index = m_photoIndex;
        tabsProp->setCurrentWidget(tabImages);
        m_photoIndex = index;
    });
    photoColumn->addWidget(imgPropPhoto);
    // In the edit form the photo area stands where the photo is: add, delete, rotate, or drop files.
    rectPropEditPhotos = new TPhotoArea(tabGeneral);
    rectPropEditPhotos->setObjectName(u"rectPropEditPhotos"_s);
    // Smaller than the shown photo: the form's buttons and publication options share the column.
    rectPropEditPhotos->SetPhotoSize(QSize(240, 180));
    rectPropEditPhotos->hide();
    photoColumn->addWidget(rectPropEditPhotos);
    auto* photoNav = new QHBoxLayout;
    btnPropImgPrior = new QPushButton(u"<"_s, tabGeneral);
    btnPropImgPrior->setObjectName(u"btnPropImgPrior"_s);
    lblPropImgIndex = Caption(u"lblPropImgIndex"_s, u"0 / 0"_s, tabGeneral);
    lblPropImgIndex->setAlignment(Qt::AlignCenter);
    btnPropImgNext = new QPushButton(u">"_s, tabGeneral);
    btnPropImgNext->setObjectName(u"btnPropImgNext"_s);
    photoNav->addWidget(btnPropImgPrior);
    photoNav->addWidget(lblPropImgIndex, 1);
    photoNav->addWidget(btnPropImgNext);
    photoColumn->addLayout(photoNav);
    connect(btnPropImgPrior, &QPushButton::clicked, this, [this] {
        // The photo list is read again before each step; ShowPhoto then clamps the new index to
        // that list.
        m_photos = FetchPhotos(CurrentSessionValues(), QString::number(m_code), false, false);
        ShowPhoto(m_photoIndex - 1);
    });
    connect(btnPropImgNext, &QPushButton::clicked, this, [this] {
        m_photos = FetchPhotos(CurrentSessionValues(), QString::number(m_code), false, false);
        ShowPhoto(m_photoIndex + 1);
    });
    // The "#" link only raises linkActivated; ShowPhoto shows it when photos exist but none could
    // be loaded.
    lblPropPhotoDownload = Caption(u"lblPropPhotoDownload"_s, u"<a href=\"#\">Descargar fotografías</a>"_s, tabGeneral);
    lblPropPhotoDownload->setAlignment(Qt::AlignCenter);
    connect(lblPropPhotoDownload, &QLabel::linkActivated, this, [this] { DownloadPhotos(); });
    photoColumn->addWidget(lblPropPhotoDownload);
    btnPropPlayVideo = new QPushButton(u"Ver video"_s, tabGeneral);
    btnPropPlayVideo->setObjectName(u"btnPropPlayVideo"_s);
    connect(btnPropPlayVideo, &QPushButton::clicked, this, [this] { OpenVideo(); });
    photoColumn->addWidget(btnPropPlayVideo);
    photoColumn->addStretch();

    // --- Photo strip: a fixed container centred in the tab.
    rectPropPhotoStrip = new QWidget(tabImages);
    rectPropPhotoStrip->setObjectName(u"rectPropPhotoStrip"_s);
    // A fixed size; the resize filter centres the strip horizontally in the images tab.
    rectPropPhotoStrip->setFixedSize(815, 372);

    // --- Private data.
    auto* privateLayout = new QVBoxLayout(tabPrivateInfo);
    mmoPropInfoPrivada = new QPlainTextEdit(tabPrivateInfo);
    mmoPropInfoPrivada->setObjectName(u"mmoPropInfoPrivada"_s);
    mmoPropInfoPrivada->setReadOnly(true);
    privateLayout->addWidget(mmoPropInfoPrivada);

    // eventFilter re-places the address row and the photo strip when these widgets resize.
    for (QWidget* w : {layoutPropAddr, tabImages})
        w->installEventFilter(this);
    // Where an own listing is published, under the photo in display mode.
    m_publication = new TPublicationBadges(tabGeneral);
    // Item 1 of the general tab's layout is the photo column. Inserting at count() − 1 puts the
    // badges above the column's closing stretch, below the video button.
    if (auto* photoColumn = qobject_cast<QVBoxLayout*>(tabGeneral->layout()->itemAt(1)->layout()))
        photoColumn->insertWidget(photoColumn->count() - 1, m_publication);
    connect(m_publication, &TPublicationBadges::ServicePageRequested, this, [this] { OpenPropertyWebPage(m_code); });
}

// position is 1-based. Position 1 of 5 disables first and previous and enables next and last; 0 of
// 0 disables all four.
void TPropertyCard::SetNavigation(int position, int count)
{
    lblPropNav->setText(u"Prop: %1 / %2"_s.arg(position).arg(count));
    btnPropNavFirst->setEnabled(position > 1);
    btnPropNavLeft->setEnabled(position > 1);
    btnPropNavRight->setEnabled(position < count);
    btnPropNavLast->setEnabled(position < count);
}

void TPropertyCard::ShowMarkState()
{
    const bool marked = Marks().IsMarked(m_code);
    btnPropMark->setText(marked ? u"Desmarcar"_s : u"Marcar"_s);
    imgPropMark->setText(marked ? u"☑"_s : u"☐"_s);
    imgPropMark->setStyleSheet(marked ? u"color: #01548E; font-size: 16px;"_s : u"color: #808080; font-size: 16px;"_s);
}

// findChildren searches the whole tree, so every line edit below the card is cleared, including
// those of the extra details just before they are deleted. Resetting m_stripBuilt and the photo
// state makes the images tab rebuild for the next listing.
void TPropertyCard::ClearFields()
{
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->clear();
    for (QCheckBox* box : {chkPropDepend, chkPropCochera, chkPropTel, chkPropAEstrenar})
        box->setChecked(false);
    FitText::SetStyle(edtPropEstado, QString());
    mmoPropDesc->clear();
    mmoPropInfoPrivada->clear();
    qDeleteAll(tabMoreInfo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(rectPropPhotoStrip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_stripBuilt = false;
    m_photos.clear();
    m_photoIndex = 0;
    m_photoCount = 0;
    m_photoLoaded = false;
    m_video.clear();
    tabMap->Clear();
}

// Returns false, leaving the previous listing on screen, when an edit is open or the row cannot be
// read. m_code changes only after a successful read.
bool TPropertyCard::ShowProperty(qint64 code)
{
    // An open edit is left only through its gate (CanLeave): replacing the form here would
    // drop what the user typed.
    if (m_session->IsActive()) {
        WriteLog(u"$8017"_s, u"Prop=%1 while an edit is open"_s.arg(code));
        return false;
    }
    std::unique_ptr<TResultSet> row;
    if (!ReadPropertyRow(code, row)) {
        ShowError(kLoadFailed);
        return false;
    }
    m_filling = true;
    m_code = code;
    ShowMarkState();
    // With signals blocked, neither the clearing, the filling nor the switch to the general tab
    // calls TabChanged, so no strip is built and no map is loaded for a listing only half filled.
    tabsProp->blockSignals(true);
    ClearFields();
    FillFields(*row);
    tabsProp->setCurrentWidget(tabGeneral);
    tabsProp->blockSignals(false);
    m_filling = false;
    UpdateActions();
    return true;
}

void TPropertyCard::FillFields(const TResultSet& row)
{
    edtPropCodigo->setText(FormatCode(m_code));
    edtPropCodigoInterno->setText(PropText(row, u"Prop_CodigoInterno"_s));
    edtPropMoneda->setText(CurrencyNameText(row));
    edtPropPrecio->setText(PriceText(row));
    edtPropEdif->setText(DecodeHtmlEntities(PropText(row, u"Edif_Nombre"_s)));
    edtPropSitu->setText(DecodeHtmlEntities(PropText(row, u"Situ_Nombre"_s)));
    edtPropPlazo->setText(PropText(row, u"Prop_Plazo"_s));
    // A listing in a gated neighbourhood shows the neighbourhood's name instead of the street, and
    // ApplyBuildingType switches the captions to match.
    const bool gated = PropInteger(row, u"Barrio_Codigo"_s) > 0;
    edtPropCalleBarrio->setText(gated ? PropText(row, u"Barrio_Nombre"_s)
                                      : ReorderStreetName(PropText(row, u"Calle_Nombre"_s)));
    edtPropNum->setText(NumberText(row, u"Prop_Numero"_s));
    edtPropPiso->setText(PropText(row, u"Prop_Piso"_s).trimmed());
    edtPropDto->setText(PropText(row, u"Prop_Dto"_s).trimmed());
    edtPropOtros->setText(PropText(row, u"Prop_Resto"_s).trimmed());
    edtProptLoc->setText(PropText(row, u"Loc_Nombre"_s));
    edtPropZon->setText(PropText(row, u"Zon_Nombre"_s));
    edtPropPart->setText(PropText(row, u"Part_Nombre"_s));
    edtPropProv->setText(PropText(row, u"Prov_Nombre"_s));
    edtPropPais->setText(PropText(row, u"Pais_Nombre"_s));
    edtPropSupTno->setText(NumberText(row, u"Prop_SupTno"_s));
    edtPropSupCub->setText(NumberText(row, u"Prop_SupCub"_s));
    edtPropPlantas->setText(NumberText(row, u"Prop_Plantas"_s));
    edtPropBanos->setText(NumberText(row, u"Prop_Banos"_s));
    edtPropDorm->setText(RoomsValue(row));
    edtPropAno->setText(AgeText(row));
    edtPropIngreso->setText(DisplayDateTime(PropDateTime(row, u"Prop_FechaAlta"_s)));
    edtPropModificado->setText(DisplayDateTime(PropDateTime(row, u"Prop_FechaMod"_s)));
    edtPropInmoNombre->setText(AgencyNameText(row).trimmed());
    edtPropInmoTel->setText(PropText(row, u"Inmo_Te"_s).trimmed());
    edtPropInmoEmail->setText(PropText(row, u"Inmo_email"_s).trimmed());
    edtPropSellerName->setText(PropText(row, u"Vend_Nombre"_s).trimmed());
    edtPropSellerTel->setText(PropText(row, u"Vend_Te"_s).trimmed());
    edtPropSellerEmail->setText(PropText(row, u"Vend_email"_s).trimmed());
    mmoPropDesc->setPlainText(DescriptionText(row));
    // Moves the caret to the start, so the description shows from its top.
    QTextCursor caret = mmoPropDesc->textCursor();
    caret.movePosition(QTextCursor::Start);
    mmoPropDesc->setTextCursor(caret);
    chkPropDepend->setChecked(PropBoolean(row, u"Prop_Depn"_s));
    chkPropCochera->setChecked(PropBoolean(row, u"Prop_Cochera"_s));
    chkPropTel->setChecked(PropBoolean(row, u"Prop_Te"_s));
    chkPropAEstrenar->setChecked(PropBoolean(row, u"Prop_aEstrenar"_s));

    const TPropertyStatus status = StatusText(row, false);
    const TStatusBadge badge = StatusBadge(status);
    edtPropEstado->setText(status.text);
    // QColor::name() gives "#rrggbb", so the badge colours lose any alpha.
    FitText::SetStyle(edtPropEstado,
                      u"background: %1; color: %2; font-weight: bold;"_s.arg(QColor::fromRgba(badge.background).name(),
                                                                             QColor::fromRgba(badge.text).name()));
    for (QLineEdit* edit : {edtPropInmoNombre, edtPropInmoEmail, edtPropSellerName, edtPropSellerEmail})
        FitText::Fit(edit);

    ApplyBuildingType(row);

    // Other agencies' listings get an empty private memo and a hidden private tab.
    const bool ownAgency = PropInteger(row, u"Inmo_Codigo"_s) == CurrentAgencyCode();
    mmoPropInfoPrivada->setPlainText(ownAgency ? PropText(row, u"Prop_InformacionPrivada"_s) : QString());
    tabsProp->setTabVisible(tabsProp->indexOf(tabPrivateInfo), ownAgency);

    // LoadExtraDetails is true only when at least one field was placed, so a read failure or an
    // empty list hides the tab.
    tabsProp->setTabVisible(tabsProp->indexOf(tabMoreInfo), LoadExtraDetails());

    // The card opens on the first photo; the count is that of all the property's photos.
    m_photoCount = ReadPhotoCount(m_code);
    m_photos = FetchPhotos(CurrentSessionValues(), QString::number(m_code), true, false);
    ShowPhoto(0);
    tabsProp->setTabVisible(tabsProp->indexOf(tabImages), m_photoCount > 0);
    tabsProp->setTabVisible(tabsProp->indexOf(tabMap), true);

    m_video = PropText(row, u"Prop_Video"_s).trimmed();
    // OpenVideo still does nothing when VideoWatchUrl cannot make a link from this text.
    btnPropPlayVideo->setVisible(!m_video.isEmpty());

    m_summary = ComposeSummary(row);
    const QString locality = edtProptLoc->text().trimmed();
    // An address "A 100" with locality "B" gives "A 100, B"; with no locality, the address stands
    // alone.
    m_visitAddress = ComposeAddress(row) + (locality.isEmpty() ? QString() : u", "_s + locality);
}

void TPropertyCard::ApplyBuildingType(const TResultSet& row)
{
    ApplyBuildingType(int(PropInteger(row, u"Edif_Codigo"_s)), PropInteger(row, u"Barrio_Codigo"_s) > 0,
                      int(PropInteger(row, u"Situ_Codigo"_s)));
}

// Sets the captions for this type, then hides the caption and field of every value the type does
// not use. A hidden line edit is cleared and a hidden box unchecked, so no stale value stays
// behind them. One floor rule governs both the floor and the unit.
void TPropertyCard::ApplyBuildingType(int type, bool gated, int operation)
{
    lblPropCalleBarrio->setText(StreetCaption(gated));
    lblPropNum->setText(NumberCaption(gated));
    lblPropDorm->setText(RoomsLabel(type, true));
    lblPropDto->setText(UnitLabel(type));
    lblPropSupTno->setText(SurfaceLabel(type, false));
    lblPropAno->setText(YearCaption(EditMode() != 0));

    const auto applies = [&](QWidget* caption, QWidget* field, bool on) {
        caption->setVisible(on);
        field->setVisible(on);
        if (!on) {
            if (auto* edit = qobject_cast<QLineEdit*>(field))
                edit->clear();
        }
    };
    applies(lblPropDorm, edtPropDorm, RoomsApply(type));
    applies(lblPropBanos, edtPropBanos, FieldApplies(u"Baños"_s, type));
    applies(lblPropSupCub, edtPropSupCub, FieldApplies(u"Sup. Cubierta"_s, type));
    applies(lblPropPlantas, edtPropPlantas, FieldApplies(u"Plantas"_s, type));
    applies(lblPropAno, edtPropAno, FieldApplies(u"Año"_s, type));
    const std::pair<QCheckBox*, QString> boxes[] = {{chkPropDepend, u"Dependencias"_s},
                                                    {chkPropCochera, u"Cochera"_s},
                                                    {chkPropTel, u"Teléfono"_s},
                                                    {chkPropAEstrenar, u"A estrenar"_s}};
    for (const auto& [box, key] : boxes) {
        const bool on = FieldApplies(key, type);
        box->setVisible(on);
        if (!on)
            box->setChecked(false);
    }
    const bool floor = FieldApplies(u"Piso"_s, type);
    applies(lblPropPiso, edtPropPiso, floor);
    applies(lblPropDto, edtPropDto, floor);
    const bool term = TermApplies(operation, TTermRule::Card);
    lblPropPlazo->setVisible(term);
    // In display mode the term shows as the read-only field; while editing, the form's combo takes
    // its place.
    edtPropPlazo->setVisible(term && EditMode() == 0);
    if (m_form)
        m_form->cboPropPlazo->setVisible(term && EditMode() != 0);
    if (!term)
        edtPropPlazo->clear();
    // Must come last, because PlaceRestField reads whether the floor field is visible.
    PlaceRestField();
}

// Street, number, floor and unit at fixed widths; the rest takes what is left.
void TPropertyCard::PlaceRestField()
{
    // Fields are placed at fixed widths with 3-px gaps. With floor and unit, x reaches
    // 220+3+70+3+50+3+50+3 = 402, so a 700-px row leaves the rest max(40, 700 − 17 − 402) = 281
    // px; without them x is 296 and the rest gets 387.
    const int captionHeight = 16, fieldHeight = 24;
    int x = 0;
    const auto place = [&](QLabel* caption, QLineEdit* field, int width) {
        caption->setGeometry(x, 0, width, captionHeight);
        field->setGeometry(x, captionHeight, width, fieldHeight);
        x += width + 3;
    };
    place(lblPropCalleBarrio, edtPropCalleBarrio, 220);
    place(lblPropNum, edtPropNum, 70);
    // isVisibleTo(this) tests the field's own flag, so it also works while the card itself is
    // hidden.
    if (edtPropPiso->isVisibleTo(this)) {
        place(lblPropPiso, edtPropPiso, 50);
        place(lblPropDto, edtPropDto, 50);
    }
    const int width = std::max(40, layoutPropAddr->width() - 17 - x);
    place(lblPropOtros, edtPropOtros, width);
}

// Lays out the extra details top to bottom in columns of 165-px fields, each 46 px tall, with
// columns 177 px apart. With bottom = 300, y runs 10, 56 … 240; at y = 286, 286 + 46 passes 300,
// so the next field starts a new column at x = 184, y = 10.
bool TPropertyCard::LoadExtraDetails()
{
    QList<TShownDetail> details;
    if (!ReadShownDetails(m_code, details)) {
        ShowError(kDetailsFailed);
        return false;
    }
    // Columns of label and field, top to bottom, a new column before the tab's bottom.
    const int bottom = tabsProp->height() - 73 - tabMoreInfo->mapTo(tabsProp, QPoint(0, 0)).y();
    int x = 7, y = 10, count = 0;
    for (const TShownDetail& detail : details) {
        const QString name = u"MASDATO_"_s + detail.Type + u'_' + QString::number(detail.Code);
        // The name comes from the type and the code, so a detail whose widget already exists is
        // skipped rather than drawn twice.
        if (tabMoreInfo->findChild<QWidget*>(name))
            continue;
        // Only COMBO and TEXT are shown; any other type is logged, reported, and left out of the
        // count.
        if (detail.Type != u"COMBO"_s && detail.Type != u"TEXT"_s) {
            WriteLog(u"$8018"_s, u"Tipo de campo desconocido: "_s + detail.Type);
            ShowError(kDetailFailed);
            continue;
        }
        // The count check keeps the first field in the first column even when the tab is shorter
        // than one entry.
        if (count > 0 && y + 46 > bottom) {
            x += 177;
            y = 10;
        }
        auto* caption = new QLabel(EscapeAmpersands(detail.Caption), tabMoreInfo);
        caption->setObjectName(u"lbl"_s + name);
        caption->setGeometry(x, y, 165, 16);
        // The widgets are added to an already shown tab without a layout, so each must be shown
        // explicitly.
        caption->show();
        QLineEdit* field = Field(name, tabMoreInfo);
        field->setText(detail.Value);
        // Puts the cursor at 0, so a long value shows from its start.
        field->setCursorPosition(0);
        field->setGeometry(x, y + 16, 165, 24);
        field->show();
        y += 46;
        ++count;
    }
    return count > 0;
}

void TPropertyCard::ShowPhoto(int index)
{
    // The index is clamped to the list, so −1 becomes 0 and a step past the end stays on the last
    // photo.
    if (!m_photos.isEmpty())
        m_photoIndex = qBound(0, index, int(m_photos.size()) - 1);
    else
        m_photoIndex = 0;
    // m_photoLoaded is set only when a file really loads; no paths give the no-photo picture, and
    // a path that fails to load gives the available picture.
    QPixmap picture;
    m_photoLoaded = false;
    if (m_photos.isEmpty()) {
        picture = AppPicture(u"imgNoPhoto"_s);
    } else if (picture.load(m_photos.at(m_photoIndex)) && !picture.isNull()) {
        m_photoLoaded = true;
    } else {
        picture = AppPicture(u"imgPhotoAvailable"_s);
    }
    imgPropPhoto->setPixmap(picture.scaled(imgPropPhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imgPropPhoto->setCursor(m_photoLoaded ? Qt::PointingHandCursor : Qt::ArrowCursor);
    lblPropImgIndex->setText(m_photoCount > 0 ? u"%1 / %2"_s.arg(m_photoIndex + 1).arg(m_photoCount) : u"0 / 0"_s);
    btnPropImgPrior->setEnabled(m_photoIndex > 0);
    btnPropImgNext->setEnabled(m_photoIndex < m_photoCount - 1);
    lblPropPhotoDownload->setVisible(!m_photoLoaded && m_photoCount > 0);
}

void TPropertyCard::DownloadPhotos()
{
    // Sync is read before the fetch and again after it, so sync being off at either moment counts
    // as offline.
    const bool online = SyncEnabled;
    m_photos = FetchPhotos(CurrentSessionValues(), QString::number(m_code), false, true);
    ShowPhoto(0);
    // Forces the strip to be rebuilt, which reads the photo list again.
    m_stripBuilt = false;
    BuildPhotoStrip();
    int missing = 0;
    for (const QString& path : std::as_const(m_photos))
        missing += QFileInfo::exists(path) ? 0 : 1;
    // For example, 2 of 5 files missing gives the partial message with 2 and 5.
    if (missing == 0)
        return;
    // A click that brings nothing must say why: offline, or the service has no files.
    if (!online || !SyncEnabled)
        ShowInformation(kPhotosOffline);
    else if (missing == m_photos.size())
        ShowInformation(kPhotosNotOnService);
    else
        ShowInformation(kSomePhotosNotOnService.arg(missing).arg(m_photos.size()));
}

// Places one thumbnail per photo path, five to a row, and then, when the video gives a watch link,
// one more at the next free slot. Each thumbnail keeps its full pixmap for the viewer. If an
// exception is thrown, it is logged and m_stripBuilt stays false, so the next visit to the tab
// tries again.
void TPropertyCard::BuildPhotoStrip()
{
    try {
        qDeleteAll(rectPropPhotoStrip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        m_photos = FetchPhotos(CurrentSessionValues(), QString::number(m_code), false, false);
        int x = 0, y = 0;
        const auto next = [&] {
            x += kThumbStep;
            // Wraps to the next row once another thumbnail would pass the strip's right edge.
            if (x + kThumbWidth > rectPropPhotoStrip->width()) {
                x = 0;
                y += kThumbRowStep;
            }
        };
        for (int i = 0; i < m_photos.size(); ++i) {
            auto* thumb = new TClickLabel(rectPropPhotoStrip);
            thumb->setObjectName(u"imgPhotoThumb"_s + QString::number(i));
            thumb->setProperty("tag", i);
            thumb->setGeometry(x, y, kThumbWidth, kThumbHeight);
            thumb->setAlignment(Qt::AlignCenter);
            QPixmap picture;
            if (!picture.load(m_photos.at(i)) || picture.isNull())
                picture = AppPicture(u"imgPhotoAvailable"_s);
            thumb->fullPicture = picture;
            thumb->setPixmap(picture.scaled(thumb->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            thumb->setCursor(Qt::PointingHandCursor);
            connect(thumb, &TClickLabel::clicked, this, [this, i] { OpenViewer(i); });
            thumb->show();
            next();
        }
        const QString watch = VideoWatchUrl(m_video);
        if (!watch.isEmpty()) {
            auto* video = new TClickLabel(rectPropPhotoStrip);
            video->setObjectName(u"imgPhotoThumbVideo"_s);
            video->setProperty("tag", watch);
            video->setGeometry(x, y, kThumbWidth, kThumbHeight);
            // Any provider other than Vimeo that produced a link gets the YouTube picture.
            video->setPixmap(AppPicture(m_video.section(u',', 0, 0).trimmed().toLower() == u"vimeo"_s ? u"imgVimeo"_s
                                                                                                      : u"imgYouTube"_s,
                                        QSize(kThumbWidth, kThumbHeight)));
            video->setCursor(Qt::PointingHandCursor);
            // watch is captured by value, so the click still opens the right link after the card
            // moves on.
            connect(video, &TClickLabel::clicked, this, [watch] { OpenUrl(watch); });
            video->show();
        }
        m_stripBuilt = true;
    } catch (const std::exception& e) {
        WriteLog(u"$8014"_s, QString::fromUtf8(e.what()));
    }
}

// Collects the full pictures from the thumbnails named with consecutive numbers from 0, stopping
// at the first gap. The video thumbnail has another name, so it is left out.
void TPropertyCard::OpenViewer(int index)
{
    QList<QPixmap> pictures;
    for (int i = 0;; ++i) {
        auto* thumb = rectPropPhotoStrip->findChild<TClickLabel*>(u"imgPhotoThumb"_s + QString::number(i));
        if (!thumb)
            break;
        pictures << thumb->fullPicture;
    }
    if (pictures.isEmpty())
        return;
    // Modal over the card, without a loop of its own inside the thumbnail's click: a loop
    // there let the card show another listing meanwhile, which deleted the thumbnail whose
    // click was still being handled.
    auto* viewer = new TfrmViewer(pictures, index, this);
    // Nothing else keeps the viewer, so it deletes itself when closed.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->open();
    viewer->activateWindow();
}

void TPropertyCard::TabChanged(int index)
{
    // Ignored while ShowProperty fills the card.
    if (m_filling)
        return;
    QWidget* page = tabsProp->widget(index);
    // The strip is built once per listing; the map is loaded each time its tab is chosen.
    if (page == tabImages && !m_stripBuilt)
        BuildPhotoStrip();
    else if (page == tabMap)
        tabMap->Load(m_code);
}

void TPropertyCard::OpenVideo()
{
    const QString watch = VideoWatchUrl(m_video);
    if (!watch.isEmpty())
        OpenUrl(watch);
}

void TPropertyCard::UpdateActions()
{
    // While editing, the mark controls are hidden, and the badges get code 0 in place of the
    // listing's code.
    const bool editing = EditMode() != 0;
    const TListingState state = ReadListingState(m_code, CurrentAgencyCode());
    m_actions->Update(state);
    btnPropMark->setVisible(!editing);
    imgPropMark->setVisible(!editing);
    m_publication->Show(editing ? 0 : m_code, state);
}

// Refuses while an edit is already open. When Begin does not start, its message is shown as an
// error for a failure and as information otherwise. On success the photo area is refreshed, the
// form opens on the general tab with focus on the price, and listeners learn that edit mode began.
bool TPropertyCard::StartEdit(int mode)
{
    if (m_session->IsActive())
        return false;
    m_session->SetPhotoCommit(TPropertyEditForm::PhotoCommit());
    const TOwnListingSession::TStart start =
        m_session->Begin(mode, m_code, CurrentAgencyCode(), SessionUserCode, SessionUserRole());
    if (!start.Started) {
        if (start.Failure)
            ShowError(start.Message);
        else if (!start.Message.isEmpty())
            ShowInformation(start.Message);
        return false;
    }
    if (!start.Notice.isEmpty())
        ShowInformation(start.Notice);
    rectPropEditPhotos->Refresh();
    m_form->Open(start.Input);
    tabsProp->setCurrentWidget(tabGeneral);
    UpdateActions();
    edtPropPrecio->setFocus();
    Q_EMIT EditModeChanged(true);
    return true;
}

// Works only in edit mode. On failure the session names the field at fault, the error is shown and
// focus moves to that field; the caption lambda lets the session refer to fields by the form's
// captions. On success listeners get the saved code through PropertiesChanged.
bool TPropertyCard::SaveEdit()
{
    if (EditMode() == 0)
        return false;
    int saved = 0;
    QString error;
    QString field;
    const auto caption = [this](const QString& name) { return m_form->FieldCaption(name); };
    if (!m_session->Save(m_form->Collect(), SessionUserCode, SessionUserRole(), saved, error, &field, caption)) {
        ShowError(error);
        m_form->FocusField(field);
        return false;
    }
    Q_EMIT PropertiesChanged(saved);
    return true;
}

void TPropertyCard::CancelEdit()
{
    m_session->Cancel();
}

bool TPropertyCard::CanLeave(const QString& question)
{
    // Any answer other than Stay lets the caller leave.
    return m_session->ConfirmLeave(question) != TOwnListingSession::Stay;
}

void TPropertyCard::EditEnded()
{
    m_form->Close();
    Q_EMIT EditModeChanged(false);
    // After a save the saved listing, after a cancel the one shown before the edit.
    if (const qint64 show = m_session->ReturnCode(); show > 0)
        ShowProperty(show);
    else
        UpdateActions();
}

void TPropertyCard::ListingChangedHere(qint64 code)
{
    // Code 0 means no listing is left to show, so the card is cleared. Either way, listeners get
    // the code.
    if (code == 0) {
        m_code = 0;
        ClearFields();
        UpdateActions();
    } else {
        ShowProperty(code);
    }
    Q_EMIT PropertiesChanged(code);
}

// The hand-placed parts follow the size of the widget they sit in.
bool TPropertyCard::eventFilter(QObject* watched, QEvent* event)
{
    // A resized address row re-places its fields. A resized images tab re-centres the fixed strip
    // 13 px from the top; the x offset turns negative when the tab is narrower than 815 px.
    if (event->type() == QEvent::Resize) {
        if (watched == layoutPropAddr)
            PlaceRestField();
        else if (watched == tabImages)
            rectPropPhotoStrip->move((tabImages->width() - rectPropPhotoStrip->width()) / 2 + 4, 13);
    }
    // Always passes the event on, so the watched widgets still handle their own resize.
    return QWidget::eventFilter(watched, event);
}
