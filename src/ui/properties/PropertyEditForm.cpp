/*
 * Turns a read-only property card into an entry form for new or modified listings. The Build steps
 * add hidden editing widgets beside or over the card's display fields: choice combos, a location
 * row, an owner selector, publication options and a header. SetLayout swaps which of each pair is
 * visible. Open copies the input into m_base, switches the layout and fills the widgets, and
 * Collect reads them back over a copy of m_base. While Fill populates widgets, the m_filling flag
 * stops handlers from marking the session changed or rebuilding type-dependent fields.
 */
#include "ui/properties/PropertyEditForm.h"

#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "listings/ListingQueries.h"
#include "listings/PropertyLocation.h"
#include "records/BrokerData.h"
#include "records/PropertyTexts.h"
#include "records/UserData.h"
#include "sync/Session.h"
#include "ui/listings/PhotoArea.h"
#include "ui/listings/TfrmLocation.h"
#include "ui/properties/CardActionColumn.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyMapView.h"
#include "ui/properties/PublicationBadges.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Function-local static, so every form in the process shares one set of hooks. It is created on
// first use and replaced wholesale by SetServices.
TCardEditServices& Services()
{
    static TCardEditServices services;
    return services;
}

// Placeholder for codes and dates that have no value yet, such as the code of a listing that has
// never been saved.
const QString kLocalCodeText = u"(Sin asignar)"_s;
// First owner entry, with data 0. DataOf also returns 0 when nothing is selected, so "no owner"
// and "no selection" collect the same way.
const QString kNoOwner = u"- Sin propietario asignado -"_s;
// Array position is the stored AddressLevel. Fill and Collect use the combo index directly, so
// reordering these entries changes the meaning of saved values.
const QString kAddressLevels[] = {u"Con dirección redondeada"_s, u"Con dirección exacta"_s, u"Sin dirección"_s};

// Hidden combo with an object name, so lookups by name (FieldCaption, FocusField) can reach it.
// Its visibility is then driven by SetLayout.
QComboBox* Combo(const QString& name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    // As narrow as the field it replaces: long names must not push the columns apart.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(4);
    c->hide();
    return c;
}

// Puts a combo in the same place of its layout as the display field it stands in for.
void Twin(QWidget* field, QComboBox* combo)
{
    // Reparented to the field's parent, so it lives in the same widget and is destroyed with it.
    QWidget* parent = field->parentWidget();
    combo->setParent(parent);
    // Fast path: the field sits directly in the parent's grid. The combo takes the same cell and
    // span, so both widgets share it, and SetLayout keeps only one of them visible.
    if (auto* grid = qobject_cast<QGridLayout*>(parent->layout())) {
        const int index = grid->indexOf(field);
        if (index >= 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            grid->addWidget(combo, row, column, rows, columns);
            return;
        }
    }
    // Inside nested layouts: find the box that holds it.
    for (QLayout* layout : parent->findChildren<QLayout*>()) {
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            const int index = box->indexOf(field);
            if (index >= 0) {
                // Placed right after the field with the same stretch, so the combo takes the
                // field's share of space when the field is hidden.
                box->insertWidget(index + 1, combo, box->stretch(index));
                return;
            }
        }
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            const int index = grid->indexOf(field);
            if (index >= 0) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(index, &row, &column, &rows, &columns);
                grid->addWidget(combo, row, column, rows, columns);
                return;
            }
        }
    }
}

// Selects the item whose data equals value. An unknown value falls back to the first item, so
// Collect would then return that item's code instead of the original value. An empty combo goes to
// -1.
void SelectData(QComboBox* combo, int value)
{
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
}

int DataOf(const QComboBox* combo)
{
    // No selection gives 0. Data that is not an integer also gives 0 through toInt.
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

// A reference list into a combo, each item carrying its code.
void FillReference(QComboBox* combo, TReferenceList which)
{
    // Cleared first, so each Fill replaces the list instead of appending duplicates.
    combo->clear();
    for (const TListEntry& entry : ReadReferenceList(which))
        combo->addItem(entry.Name, entry.Code);
}

} // namespace

void TPropertyEditForm::SetServices(TCardEditServices services)
{
    // Affects forms that already exist as well, because Services() is read at the moment of use
    // rather than stored per form.
    Services() = std::move(services);
}

TPhotoCommit TPropertyEditForm::PhotoCommit()
{
    return Services().Photos;
}

// Parented to the card, so the form is destroyed with it. WatchEdits runs last so that it also
// connects the widgets the Build steps have just created. Detail editors built later connect
// themselves in BuildDetailEditors.
TPropertyEditForm::TPropertyEditForm(TPropertyCard& card, TOwnListingSession& session)
    : QObject(&card), m_card(card), m_session(session)
{
    BuildHeader();
    BuildChoices();
    BuildLocation();
    BuildOwner();
    BuildPublication();
    WatchEdits(&m_card);
}

void TPropertyEditForm::BuildHeader()
{
    layoutPropFormHeader = new QWidget(&m_card);
    layoutPropFormHeader->setObjectName(u"layoutPropFormHeader"_s);
    auto* header = new QVBoxLayout(layoutPropFormHeader);
    header->setContentsMargins(0, 0, 0, 4);
    lblPropFormTitle = new QLabel(layoutPropFormHeader);
    lblPropFormTitle->setObjectName(u"lblPropFormTitle"_s);
    lblPropFormTitle->setStyleSheet(u"font-size: 15px; font-weight: bold; color: #01548E;"_s);
    lblPropFormNotes = new QLabel(
        u"Recuerde que según los \"Términos y Condiciones\" de uso del sistema que aceptó al instalar el programa, "
        u"todos los datos de la propiedad deben ser reales y exactos."_s,
        layoutPropFormHeader);
    lblPropFormNotes->setObjectName(u"lblPropFormNotes"_s);
    lblPropFormNotes->setWordWrap(true);
    lblPropFormTerms =
        new QLabel(u"<a href=\"#\">Para volver a leer los \"Términos y Condiciones\" haga click aquí.</a>"_s,
                   layoutPropFormHeader);
    lblPropFormTerms->setObjectName(u"lblPropFormTerms"_s);
    // The "#" link is never followed: activating it only shows a message.
    connect(lblPropFormTerms, &QLabel::linkActivated, this, [] {
        ShowInformation(u"Los \"Términos y Condiciones\" pueden leerse desde el menú de ayuda del programa."_s);
    });
    header->addWidget(lblPropFormTitle);
    header->addWidget(lblPropFormNotes);
    header->addWidget(lblPropFormTerms);
    layoutPropFormHeader->hide();
    // Between the card's bar and its tabs.
    auto* outer = static_cast<QBoxLayout*>(m_card.layout());
    outer->insertWidget(outer->indexOf(m_card.layoutPropNav) + 1, layoutPropFormHeader);
}

void TPropertyEditForm::BuildChoices()
{
    TPropertyCard& c = m_card;
    cboPropMoneda = Combo(u"cboPropMoneda"_s, &c);
    cboPropEdif = Combo(u"cboPropEdif"_s, &c);
    cboPropSitu = Combo(u"cboPropSitu"_s, &c);
    cboPropPlazo = Combo(u"cboPropPlazo"_s, &c);
    cboPropEstado = Combo(u"cboPropEstado"_s, &c);
    cboPropSellerName = Combo(u"cboPropSellerName"_s, &c);
    Twin(c.edtPropMoneda, cboPropMoneda);
    Twin(c.edtPropEdif, cboPropEdif);
    Twin(c.edtPropSitu, cboPropSitu);
    Twin(c.edtPropPlazo, cboPropPlazo);
    Twin(c.edtPropEstado, cboPropEstado);
    Twin(c.edtPropSellerName, cboPropSellerName);
    // The item data is the number itself. Fill selects term 30 for "30", and Collect returns 30.
    for (const char* days : {"1", "7", "15", "30"})
        cboPropPlazo->addItem(QString::fromLatin1(days), QString::fromLatin1(days).toInt());

    // Public or private, beside the status.
    auto* grid = qobject_cast<QGridLayout*>(c.tabGeneral->layout()->itemAt(0)->layout());
    lblPropTipo = new QLabel(u"Tipo"_s, c.tabGeneral);
    lblPropTipo->setObjectName(u"lblPropTipo"_s);
    cboPropTipo = Combo(u"cboPropTipo"_s, c.tabGeneral);
    cboPropTipo->addItem(u"Privada"_s, 0);
    cboPropTipo->addItem(u"Pública"_s, 1);
    lblPropTipo->hide();
    if (grid) {
        // Equal stretch on columns 0–4, so the Tipo column added at column 2 gets the same width
        // as the others.
        for (int column = 0; column < 5; ++column)
            grid->setColumnStretch(column, 1);
        grid->addWidget(lblPropTipo, 0, 2);
        grid->addWidget(cboPropTipo, 1, 2);
    }

    // The building type and the operation decide which fields and details apply.
    for (QComboBox* decides : {cboPropEdif, cboPropSitu})
        connect(decides, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling && Mode() != 0)
                TypeChanged();
        });
    connect(cboPropSellerName, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            ShowSellerContact();
    });
}

void TPropertyEditForm::BuildLocation()
{
    // Street or neighbourhood and the location path, in the place of the five location
    // fields of the display.
    QWidget* general = m_card.tabGeneral;
    // This row stands in for the five location display fields, which SetLayout hides while
    // editing.
    layoutPropUbicacion = new QWidget(general);
    layoutPropUbicacion->setObjectName(u"layoutPropUbicacion"_s);
    auto* where = new QHBoxLayout(layoutPropUbicacion);
    where->setContentsMargins(0, 0, 0, 0);
    cboPropCalleBarrio = new QComboBox(layoutPropUbicacion);
    cboPropCalleBarrio->setObjectName(u"cboPropCalleBarrio"_s);
    cboPropCalleBarrio->addItem(u"Calle"_s, 0);
    cboPropCalleBarrio->addItem(u"Barrio cerrado"_s, 1);
    auto* whereCaption = new QLabel(u"Ubicación"_s, layoutPropUbicacion);
    whereCaption->setObjectName(u"lblPropUbicacion"_s);
    edtPropUbicacion = new QLineEdit(layoutPropUbicacion);
    edtPropUbicacion->setObjectName(u"edtPropUbicacion"_s);
    // Read-only: the path changes only through the button's dialog.
    edtPropUbicacion->setReadOnly(true);
    btnPropLocation = new QPushButton(u"Elegir ubicación..."_s, layoutPropUbicacion);
    btnPropLocation->setObjectName(u"btnPropLocation"_s);
    // Keeps the button from acting as a default button that Enter in another field would press.
    btnPropLocation->setAutoDefault(false);
    where->addWidget(cboPropCalleBarrio);
    where->addWidget(whereCaption);
    where->addWidget(edtPropUbicacion, 1);
    where->addWidget(btnPropLocation);
    layoutPropUbicacion->hide();
    if (auto* grid = qobject_cast<QGridLayout*>(general->layout()->itemAt(0)->layout())) {
        const int index = grid->indexOf(m_card.edtProptLoc);
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        // Occupies the row of edtProptLoc across all five grid columns.
        grid->addWidget(layoutPropUbicacion, row, 0, 1, 5);
    }
    // Works on a copy of m_base.Location, so cancelling leaves the location untouched. A
    // configured ChooseLocation hook takes precedence over the built-in dialog. On success the
    // session is marked changed directly, because setText emits no watched signal. The field
    // starts are recomputed for the new path.
    connect(btnPropLocation, &QPushButton::clicked, this, [this] {
        TPropertyLocation location = m_base.Location;
        if (Services().ChooseLocation ? Services().ChooseLocation(&m_card, location) : ChooseLocation(location)) {
            m_base.Location = location;
            m_session.MarkChanged();
            edtPropUbicacion->setText(location.Path);
            ShowFieldStarts();
            m_card.edtPropCalleBarrio->setText(location.StreetName);
        }
    });
    // Switching between street and neighbourhood reapplies the building type rules, but only
    // outside Fill and when Mode() is non-zero.
    connect(cboPropCalleBarrio, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling && Mode() != 0)
            TypeChanged();
    });
}

void TPropertyEditForm::BuildOwner()
{
    // The owner on the private tab, above the listing's notes.
    QWidget* tab = m_card.tabPrivateInfo;
    // The private tab must use a vertical box layout. These four widgets go at positions 0–3,
    // above its existing content.
    auto* privateLayout = qobject_cast<QVBoxLayout*>(tab->layout());
    auto* ownerCaption = new QLabel(u"Propietario"_s, tab);
    ownerCaption->setObjectName(u"lblPropCliNombre"_s);
    cboPropCliNombre = new QComboBox(tab);
    cboPropCliNombre->setObjectName(u"cboPropCliNombre"_s);
    lblPropCliDatos = new QLabel(tab);
    lblPropCliDatos->setObjectName(u"lblPropCliDatos"_s);
    lblPropCliDatos->setWordWrap(true);
    auto* notesCaption = new QLabel(u"Notas de la propiedad"_s, tab);
    notesCaption->setObjectName(u"lblPropInfoPrivada"_s);
    privateLayout->insertWidget(0, ownerCaption);
    privateLayout->insertWidget(1, cboPropCliNombre);
    privateLayout->insertWidget(2, lblPropCliDatos);
    privateLayout->insertWidget(3, notesCaption);
    // Only these three start hidden, and SetLayout shows them while editing. The notes caption
    // stays visible in both layouts.
    for (QWidget* w : {static_cast<QWidget*>(ownerCaption), static_cast<QWidget*>(cboPropCliNombre),
                       static_cast<QWidget*>(lblPropCliDatos)})
        w->hide();
    connect(cboPropCliNombre, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            ShowOwnerDetails();
    });
}

void TPropertyEditForm::BuildPublication()
{
    // The publication options, under the photo.
    QWidget* general = m_card.tabGeneral;
    rectPublicationOptions = new QWidget(general);
    rectPublicationOptions->setObjectName(u"rectPublicationOptions"_s);
    auto* publication = new QVBoxLayout(rectPublicationOptions);
    publication->setContentsMargins(4, 4, 4, 4);
    auto* publicationTitle = new QLabel(u"Opciones de publicación"_s, rectPublicationOptions);
    publicationTitle->setStyleSheet(u"font-weight: bold;"_s);
    chkPropPublicarKV = new QCheckBox(u"Publicar en Vodadez Korvel Web"_s, rectPublicationOptions);
    chkPropPublicarKV->setObjectName(u"chkPropPublicarKV"_s);
    cboPropPublicarDireccion = new QComboBox(rectPublicationOptions);
    cboPropPublicarDireccion->setObjectName(u"cboPropPublicarDireccion"_s);
    // Each entry's index is its AddressLevel.
    for (const QString& level : kAddressLevels)
        cboPropPublicarDireccion->addItem(level);
    chkPropPublicarZP = new QCheckBox(u"Publicar en Zonaprop"_s, rectPublicationOptions);
    chkPropPublicarZP->setObjectName(u"chkPropPublicarZP"_s);
    publication->addWidget(publicationTitle);
    publication->addWidget(chkPropPublicarKV);
    publication->addWidget(cboPropPublicarDireccion);
    publication->addWidget(chkPropPublicarZP);
    rectPublicationOptions->hide();
    // Placed just before the last item of the photo column, which is item 1 of the general tab's
    // layout.
    if (auto* photoColumn = qobject_cast<QVBoxLayout*>(general->layout()->itemAt(1)->layout()))
        photoColumn->insertWidget(photoColumn->count() - 1, rectPublicationOptions);
    // Unchecking resets the address level to AddressRounded and clears the portal box. Both
    // dependent controls then follow the box's enabled state, so the user can request the portal
    // only while publishing is on.
    connect(chkPropPublicarKV, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) {
            cboPropPublicarDireccion->setCurrentIndex(AddressRounded);
            chkPropPublicarZP->setChecked(false);
        }
        cboPropPublicarDireccion->setEnabled(on);
        chkPropPublicarZP->setEnabled(on);
    });
}

// Copies the location's codes into the dialog's structure and back again. On cancel it returns
// false and leaves location unchanged. Path prefers the dialog's text and falls back to
// LocationDisplayPath(codes) when that text is empty. StreetName always takes the place text, even
// when it is empty.
bool TPropertyEditForm::ChooseLocation(TPropertyLocation& location)
{
    TLocationCodes codes;
    codes.Country = location.Country;
    codes.Province = location.Province;
    codes.District = location.District;
    codes.Locality = location.Locality;
    codes.Zone = location.Zone;
    codes.Street = location.Street;
    codes.Neighbourhood = location.Neighbourhood;
    // The street or neighbourhood choice of the form decides what the second step looks for.
    const bool neighbourhood = cboPropCalleBarrio->currentIndex() == 1;
    QString locationText, placeText;
    TfrmLocation dialog(&m_card);
    if (!dialog.Execute(codes, neighbourhood, locationText, placeText))
        return false;
    location.Country = codes.Country;
    location.Province = codes.Province;
    location.District = codes.District;
    location.Locality = codes.Locality;
    location.Zone = codes.Zone;
    location.Street = codes.Street;
    location.Neighbourhood = codes.Neighbourhood;
    location.Path = locationText.isEmpty() ? LocationDisplayPath(codes) : locationText;
    location.StreetName = placeText;
    return true;
}

void TPropertyEditForm::Open(const TOwnPropertyInput& input)
{
    m_base = input;
    lblPropFormTitle->setText(Mode() == EditModify ? u"Formulario de modificación de propiedades"_s
                                                   : u"Formulario de alta de propiedades"_s);
    // The layout is switched before Fill because ShowSellerContact, at the end of Fill, checks
    // whether the seller combo is visible.
    SetLayout(true);
    Fill(input);
}

void TPropertyEditForm::Close()
{
    // Only restores the display layout. Widget values and m_base are kept as they are.
    SetLayout(false);
}

void TPropertyEditForm::SetLayout(bool editing)
{
    TPropertyCard& c = m_card;
    layoutPropFormHeader->setVisible(editing);
    c.layoutPropNav->setVisible(!editing);
    const auto swap = [editing](QWidget* display, QWidget* edit) {
        display->setVisible(!editing);
        edit->setVisible(editing);
    };
    swap(c.edtPropMoneda, cboPropMoneda);
    swap(c.edtPropEstado, cboPropEstado);
    lblPropTipo->setVisible(editing);
    cboPropTipo->setVisible(editing);
    // In modify mode the building type and operation stay display-only, and the
    // street/neighbourhood choice is disabled.
    const bool choosesType = editing && Mode() != EditModify;
    c.edtPropEdif->setVisible(!choosesType);
    cboPropEdif->setVisible(choosesType);
    c.edtPropSitu->setVisible(!choosesType);
    cboPropSitu->setVisible(choosesType);
    cboPropCalleBarrio->setEnabled(choosesType);
    // The seller can be chosen only when SessionUserRole() returns 3.
    const bool choosesSeller = editing && SessionUserRole() == 3;
    c.edtPropSellerName->setVisible(!choosesSeller);
    cboPropSellerName->setVisible(choosesSeller);
    // The five location captions are found by object name anywhere under the general tab.
    for (QWidget* w : c.tabGeneral->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name == u"lblProptLoc"_s || name == u"lblPropZon"_s || name == u"lblPropPart"_s ||
            name == u"lblPropProv"_s || name == u"lblPropPais"_s)
            w->setVisible(!editing);
    }
    for (QLineEdit* e : {c.edtProptLoc, c.edtPropZon, c.edtPropPart, c.edtPropProv, c.edtPropPais})
        e->setVisible(!editing);
    layoutPropUbicacion->setVisible(editing);
    rectPublicationOptions->setVisible(editing);
    // While editing, the card's own publication display gives way to the options box.
    if (editing)
        c.Publication()->hide();
    for (QLineEdit* e :
         {c.edtPropCodigoInterno, c.edtPropPrecio, c.edtPropNum, c.edtPropPiso, c.edtPropDto, c.edtPropOtros,
          c.edtPropSupTno, c.edtPropSupCub, c.edtPropPlantas, c.edtPropDorm, c.edtPropBanos, c.edtPropAno}) {
        e->setReadOnly(!editing);
        // The style sheet tells read-only fields apart by that property: it must be read again.
        e->style()->unpolish(e);
        e->style()->polish(e);
    }
    c.mmoPropDesc->setReadOnly(!editing);
    c.mmoPropInfoPrivada->setReadOnly(!editing);
    // Length limits apply only while editing: price 15, number 6, year 4. 32767 is QLineEdit's
    // default maximum, which lifts the limit for display.
    c.edtPropPrecio->setMaxLength(editing ? 15 : 32767);
    c.edtPropNum->setMaxLength(editing ? 6 : 32767);
    c.edtPropAno->setMaxLength(editing ? 4 : 32767);
    // Only direct children are checked. The owner caption is matched by name and the other two by
    // pointer.
    for (QWidget* w : c.tabPrivateInfo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->objectName() == u"lblPropCliNombre"_s || w == cboPropCliNombre || w == lblPropCliDatos)
            w->setVisible(editing);
    QTabWidget* tabs = c.tabsProp;
    // The images tab appears only in display mode and only when there are photos. The map appears
    // only in display mode, and more info only while editing.
    tabs->setTabVisible(tabs->indexOf(c.tabImages), !editing && c.PhotoCount() > 0);
    tabs->setTabVisible(tabs->indexOf(c.tabMap), !editing);
    tabs->setTabVisible(tabs->indexOf(c.tabMoreInfo), editing);
    tabs->setTabVisible(tabs->indexOf(c.tabPrivateInfo), true);
    c.lblPropPhotoDownload->setVisible(!editing);
    c.imgPropPhoto->setVisible(!editing);
    c.rectPropEditPhotos->setVisible(editing);
    // The photo area of the form takes over the browsing of the photos.
    for (QWidget* w : {static_cast<QWidget*>(c.btnPropImgPrior), static_cast<QWidget*>(c.btnPropImgNext),
                       static_cast<QWidget*>(c.lblPropImgIndex)})
        w->setVisible(!editing);
    // The video button appears only in display mode and only when the card has a video.
    c.btnPropPlayVideo->setVisible(!editing && c.HasVideo());
}

void TPropertyEditForm::Fill(const TOwnPropertyInput& in)
{
    TPropertyCard& c = m_card;
    // Kept true while widgets are populated, so the index-change handlers do nothing. The three
    // Show methods at the end run once, explicitly, in their place.
    m_filling = true;
    FillReference(cboPropMoneda, TReferenceList::Currencies);
    FillReference(cboPropEdif, TReferenceList::BuildingTypes);
    FillReference(cboPropSitu, TReferenceList::Operations);
    FillReference(cboPropEstado, TReferenceList::StandbyReasons);
    cboPropSellerName->clear();
    QList<TListEntry> sellers;
    // Sellers and owners are reloaded for the current agency on every Fill.
    LoadSellers(CurrentAgencyCode(), sellers);
    for (const TListEntry& s : sellers)
        cboPropSellerName->addItem(s.Name, s.Code);
    cboPropCliNombre->clear();
    cboPropCliNombre->addItem(kNoOwner, 0);
    QList<TListEntry> owners;
    LoadOwners(CurrentAgencyCode(), owners);
    for (const TListEntry& o : owners)
        cboPropCliNombre->addItem(o.Name, o.Code);

    SelectData(cboPropMoneda, in.Currency);
    SelectData(cboPropEdif, in.BuildingType);
    SelectData(cboPropSitu, in.Operation);
    SelectData(cboPropEstado, in.Standby);
    // A term of 0 or less defaults to 30.
    SelectData(cboPropPlazo, in.Term > 0 ? in.Term : 30);
    SelectData(cboPropTipo, in.Public);
    SelectData(cboPropSellerName, in.Seller);
    SelectData(cboPropCliNombre, in.Owner);
    // OnStreet true selects index 0 ("Calle"); false selects index 1 ("Barrio cerrado").
    cboPropCalleBarrio->setCurrentIndex(in.OnStreet ? 0 : 1);

    if (Mode() == EditNew) {
        c.ClearFields();
        c.ShowPhoto(0);
        // Only the text before the first '|' is used, so "A | B" shows "A".
        c.edtPropInmoNombre->setText(CurrentBroker.Name.section(u'|', 0, 0).trimmed());
        c.edtPropInmoTel->setText(CurrentBroker.Phone.trimmed());
        c.edtPropInmoEmail->setText(CurrentBroker.Email.trimmed());
    }
    // A modified listing shows its formatted code, and any other mode shows the placeholder. In
    // modify mode edtPropIngreso keeps its existing text.
    c.edtPropCodigo->setText(Mode() == EditModify ? FormatCode(in.Code) : kLocalCodeText);
    if (Mode() != EditModify)
        c.edtPropIngreso->setText(kLocalCodeText);
    c.edtPropModificado->setText(kLocalCodeText);
    // The display fields get the chosen names, so they read correctly when the combos are hidden,
    // as in modify mode.
    c.edtPropEdif->setText(cboPropEdif->currentText());
    c.edtPropSitu->setText(cboPropSitu->currentText());
    c.edtPropCodigoInterno->setText(in.InternalCode);
    // A price that is not numeric turns into 0 through toLongLong before formatting.
    c.edtPropPrecio->setText(in.Price.isEmpty() ? QString() : FormatThousands(in.Price.toLongLong()));
    c.edtPropNum->setText(in.Number);
    c.edtPropPiso->setText(in.Floor);
    c.edtPropDto->setText(in.Unit);
    c.edtPropOtros->setText(in.Rest);
    c.edtPropSupTno->setText(in.LandSurface);
    c.edtPropSupCub->setText(in.CoveredSurface);
    c.edtPropPlantas->setText(in.Floors);
    c.edtPropDorm->setText(in.Rooms);
    c.edtPropBanos->setText(in.Baths);
    c.edtPropAno->setText(in.Year);
    c.mmoPropDesc->setPlainText(in.Description);
    c.mmoPropInfoPrivada->setPlainText(in.PrivateNotes);
    c.chkPropDepend->setChecked(in.Dependency);
    c.chkPropTel->setChecked(in.Phone);
    c.chkPropCochera->setChecked(in.Garage);
    c.chkPropAEstrenar->setChecked(in.BrandNew);
    // With no stored path, one is built from the non-empty display fields in order from country to
    // zone. For example, country "A", an empty province and district "B" give "A > B".
    if (in.Location.Path.isEmpty()) {
        QStringList path;
        for (QLineEdit* e : {c.edtPropPais, c.edtPropProv, c.edtPropPart, c.edtProptLoc, c.edtPropZon})
            if (!e->text().trimmed().isEmpty())
                path << e->text().trimmed();
        edtPropUbicacion->setText(path.join(u" > "_s));
    } else {
        edtPropUbicacion->setText(in.Location.Path);
    }
    // Checking first guarantees that setting a false value emits toggled(false), so the handler
    // resets the dependent controls. The address level set next overrides that reset.
    chkPropPublicarKV->setChecked(true);
    chkPropPublicarKV->setChecked(in.PublishOnService);
    cboPropPublicarDireccion->setCurrentIndex(in.AddressLevel);
    chkPropPublicarZP->setChecked(in.PublishOnService && in.PortalRequest);
    cboPropPublicarDireccion->setEnabled(in.PublishOnService);
    chkPropPublicarZP->setEnabled(in.PublishOnService);
    // The second argument is true for a neighbourhood.
    c.ApplyBuildingType(in.BuildingType, !in.OnStreet, in.Operation);
    std::vector<TExtraDetail> details = in.Details;
    // With no stored details, the default set for the building type is loaded.
    if (details.empty())
        ::LoadExtraDetails(in.BuildingType, 0, details);
    BuildDetailEditors(details);
    // Cleared before the Show methods. Their setText calls emit no textEdited, so the session is
    // not marked changed.
    m_filling = false;
    ShowSellerContact();
    ShowOwnerDetails();
    ShowFieldStarts();
}

void TPropertyEditForm::ShowFieldStarts()
{
    // A read-only field too narrow for its text shows its beginning, and the whole text on
    // hover: a location or a date cut at its start reads as another one.
    for (QLineEdit* e : m_card.tabGeneral->findChildren<QLineEdit*>()) {
        if (!e->isReadOnly())
            continue;
        e->setCursorPosition(0);
        // Allows 6 pixels for margins. With a content width of 200, text measuring 197 pixels
        // counts as cut, because 197 > 194.
        const bool cut = e->fontMetrics().horizontalAdvance(e->text()) > e->contentsRect().width() - 6;
        e->setToolTip(cut ? e->text() : QString());
    }
}

// Lays out caption and field pairs by absolute position, each pair 46 pixels tall, starting at
// (7,10). When the next pair would pass bottom, a new column starts 177 pixels to the right. With
// bottom 200, pairs go at y 10, 56, 102 and 148; the fifth would end at 240, so it starts the
// column at x 184.
void TPropertyEditForm::BuildDetailEditors(const std::vector<TExtraDetail>& details)
{
    QWidget* page = m_card.tabMoreInfo;
    // Only direct children are deleted. Their own children go with them.
    qDeleteAll(page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    int x = 7, y = 10;
    const int bottom = std::max(200, m_card.tabsProp->height() - 80);
    for (const TExtraDetail& d : details) {
        if (y + 46 > bottom) {
            x += 177;
            y = 10;
        }
        // The object name encodes the kind and the code: a combo with code 12 becomes
        // "MASDATO_COMBO_12". Collect parses the code back from the name, and FocusField looks up
        // only the TEXT form.
        const QString name = (d.IsCombo ? u"MASDATO_COMBO_"_s : u"MASDATO_TEXT_"_s) + QString::number(d.Code);
        auto* caption = new QLabel(EscapeAmpersands(d.Caption), page);
        caption->setObjectName(u"lbl"_s + name);
        caption->setGeometry(x, y, 165, 16);
        caption->show();
        QWidget* field = nullptr;
        if (d.IsCombo) {
            auto* combo = new QComboBox(page);
            // The blank first item means "none": Option -1 maps to index 0 and Option 2 to index
            // 3. Collect subtracts 1 to undo this.
            combo->addItem(QString());
            combo->addItems(d.Options);
            combo->setCurrentIndex(d.Option + 1);
            field = combo;
        } else {
            auto* edit = new QLineEdit(d.Text, page);
            edit->setMaxLength(200);
            field = edit;
        }
        field->setObjectName(name);
        // Caption and options are kept as dynamic properties, so Collect can rebuild each
        // TExtraDetail from the widget alone.
        field->setProperty("caption", d.Caption);
        field->setProperty("options", d.Options);
        field->setGeometry(x, y + 16, 165, 24);
        field->show();
        y += 46;
    }
    // Connects only the new fields, because the earlier ones were deleted along with their
    // connections.
    WatchEdits(page);
}

void TPropertyEditForm::TypeChanged()
{
    const int type = DataOf(cboPropEdif);
    const bool onStreet = cboPropCalleBarrio->currentIndex() == 0;
    m_card.ApplyBuildingType(type, !onStreet, DataOf(cboPropSitu));
    // Details are replaced with the defaults only outside modify mode and only when the type
    // differs from m_base's, which discards any values already entered. Updating
    // m_base.BuildingType means picking the same type again does not rebuild. Changing only the
    // operation or the street choice never rebuilds.
    if (Mode() != EditModify && type != m_base.BuildingType) {
        m_base.BuildingType = type;
        std::vector<TExtraDetail> details;
        ::LoadExtraDetails(type, 0, details);
        BuildDetailEditors(details);
    }
}

void TPropertyEditForm::ShowSellerContact()
{
    // Uses the combo's seller when the combo is shown or the role is 3, and otherwise the session
    // user. A zero or unknown seller clears the contact fields.
    const int seller =
        cboPropSellerName->isVisible() || SessionUserRole() == 3 ? DataOf(cboPropSellerName) : SessionUserCode;
    TUserData user;
    const bool known = seller > 0 && LoadUser(CurrentAgencyCode(), seller, user);
    // The name field is written only when the combo is hidden, because the display field then
    // stands for the seller.
    if (!cboPropSellerName->isVisible())
        m_card.edtPropSellerName->setText(known ? user.Name.trimmed() : QString());
    m_card.edtPropSellerTel->setText(known ? user.Phone.trimmed() : QString());
    m_card.edtPropSellerEmail->setText(known ? user.Email.trimmed() : QString());
}

void TPropertyEditForm::ShowOwnerDetails()
{
    // Code 0, "no owner", is passed like any other owner code.
    lblPropCliDatos->setText(OwnerSummary(DataOf(cboPropCliNombre)).join(u'\n'));
}

TOwnPropertyInput TPropertyEditForm::Collect() const
{
    const TPropertyCard& c = m_card;
    // Starts from m_base, so values that have no widget, such as Location, carry over unchanged.
    TOwnPropertyInput in = m_base;
    in.Mode = Mode();
    // The code comes from the session, not from m_base.
    in.Code = m_session.Code();
    in.BuildingType = DataOf(cboPropEdif);
    in.Operation = DataOf(cboPropSitu);
    in.Currency = DataOf(cboPropMoneda);
    in.Term = DataOf(cboPropPlazo);
    in.Standby = DataOf(cboPropEstado);
    in.Public = DataOf(cboPropTipo);
    in.OnStreet = cboPropCalleBarrio->currentIndex() == 0;
    in.InternalCode = c.edtPropCodigoInterno->text();
    in.Price = c.edtPropPrecio->text();
    in.Number = c.edtPropNum->text();
    // Floor and unit are collected empty when the building type rules have hidden them.
    in.Floor = c.edtPropPiso->isVisibleTo(&c) ? c.edtPropPiso->text() : QString();
    in.Unit = c.edtPropDto->isVisibleTo(&c) ? c.edtPropDto->text() : QString();
    in.Rest = c.edtPropOtros->text();
    in.LandSurface = c.edtPropSupTno->text();
    in.CoveredSurface = c.edtPropSupCub->text();
    in.Floors = c.edtPropPlantas->text();
    in.Rooms = c.edtPropDorm->text();
    in.Baths = c.edtPropBanos->text();
    in.Year = c.edtPropAno->text();
    in.Description = c.mmoPropDesc->toPlainText();
    in.PrivateNotes = c.mmoPropInfoPrivada->toPlainText();
    in.Dependency = c.chkPropDepend->isChecked();
    in.Phone = c.chkPropTel->isChecked();
    in.Garage = c.chkPropCochera->isChecked();
    in.BrandNew = c.chkPropAEstrenar->isChecked();
    in.Seller = DataOf(cboPropSellerName);
    in.Owner = DataOf(cboPropCliNombre);
    in.PublishOnService = chkPropPublicarKV->isChecked();
    in.AddressLevel = cboPropPublicarDireccion->currentIndex();
    in.PortalRequest = chkPropPublicarZP->isChecked();
    in.Details.clear();
    for (QWidget* w : c.tabMoreInfo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QString name = w->objectName();
        if (!name.startsWith(u"MASDATO_"_s))
            continue;
        TExtraDetail d;
        // The third part of the name: "MASDATO_TEXT_12" gives 12.
        d.Code = name.section(u'_', 2).toInt();
        d.Caption = w->property("caption").toString();
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            d.IsCombo = true;
            d.Options = w->property("options").toStringList();
            // Subtracting 1 undoes the blank item, so the blank selection gives -1.
            d.Option = combo->currentIndex() - 1;
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            d.Text = edit->text();
        }
        in.Details.push_back(d);
    }
    return in;
}

QString TPropertyEditForm::FieldCaption(const QString& field) const
{
    // Descriptions and names without the "edt" prefix have no caption.
    if (field == u"mmoPropDesc"_s || field == u"mmoPropInfoPrivada"_s || !field.startsWith(u"edt"_s))
        return {};
    // Replaces the prefix: "edtPropPrecio" looks up "lblPropPrecio". A missing label gives an
    // empty string.
    auto* label = m_card.findChild<QLabel*>(u"lbl"_s + field.mid(3));
    return label ? label->text() : QString();
}

void TPropertyEditForm::FocusField(const QString& field)
{
    if (field.isEmpty())
        return;
    // The location field is read-only, so focus goes to its button. "detail:12" reaches
    // "MASDATO_TEXT_12"; combo details cannot be reached this way.
    QWidget* target = field == u"edtPropUbicacion"_s ? btnPropLocation : m_card.findChild<QWidget*>(field);
    if (!target && field.startsWith(u"detail:"_s))
        target = m_card.tabMoreInfo->findChild<QWidget*>(u"MASDATO_TEXT_"_s + field.section(u':', 1));
    if (!target)
        return;
    // The page holding the target is shown first, so the focused widget is not left on a hidden
    // tab.
    for (QWidget* page : {m_card.tabGeneral, m_card.tabMoreInfo, m_card.tabPrivateInfo})
        if (page->isAncestorOf(target))
            m_card.tabsProp->setCurrentWidget(page);
    target->setFocus();
}

void TPropertyEditForm::WatchEdits(QWidget* under)
{
    // Whatever the user changes in the form makes the edit one worth asking about; what the
    // form itself fills in does not.
    const auto changed = [this] {
        if (!m_filling)
            m_session.MarkChanged();
    };
    // textEdited, activated and clicked fire on user action rather than on setText or
    // setCurrentIndex. Text areas have no such signal, so their textChanged is filtered by
    // read-only state and by m_filling.
    for (QLineEdit* e : under->findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, this, changed);
    for (QPlainTextEdit* e : under->findChildren<QPlainTextEdit*>())
        connect(e, &QPlainTextEdit::textChanged, this, [e, changed] {
            if (!e->isReadOnly())
                changed();
        });
    for (QComboBox* c : under->findChildren<QComboBox*>())
        connect(c, &QComboBox::activated, this, changed);
    for (QCheckBox* c : under->findChildren<QCheckBox*>())
        connect(c, &QCheckBox::clicked, this, changed);
}
