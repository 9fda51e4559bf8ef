// The card's edit mode: the form in which the agency creates, modifies and copies its own
// listings, and the action column that leads into it.
#include "ui/properties/PropertyCard.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/DBSchema.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "listings/ListingQueries.h"
#include "listings/PropertyLocation.h"
#include "records/BrokerData.h"
#include "records/PhotoFiles.h"
#include "records/PropertyTexts.h"
#include "records/UserData.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "ui/listings/CardActions.h"
#include "ui/listings/PhotoArea.h"
#include "ui/listings/TfrmDlg.h"
#include "ui/listings/TfrmLocation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

TCardEditServices& Services()
{
    static TCardEditServices services;
    return services;
}

// Placeholder shown in the code and date fields of a listing that has not been saved yet, so the
// form never shows a stale code from the listing viewed before.
const QString kLocalCodeText = u"(Sin asignar)"_s;
const QString kNoOwner = u"- Sin propietario asignado -"_s;
const QString kRecoveryQuestion = u"¿Desea solicitar la recuperación de esta propiedad?"_s;
// The position of each entry is the address level itself: CollectInput stores the combo's current
// index and FillEditForm selects by index, so reordering these changes what saved listings mean.
const QString kAddressLevels[] = {u"Con dirección redondeada"_s, u"Con dirección exacta"_s, u"Sin dirección"_s};

// Positions of the action column: each button has its slot, 36 pixels apart, and keeps
// it while hidden.
constexpr int kActionStep = 36;
// The column is four pixels wider than the buttons, and each button is four pixels shorter than
// its step, which leaves a 4 px gap between slots.
constexpr int kActionWidth = 96;

// Buttons are parented straight to the action column rather than added to a layout, so
// UpdateActions can place them by absolute position.
QPushButton* ActionButton(QWidget* parent, const QString& name, const QString& text)
{
    // Auto-default is turned off so that pressing Enter in a form field does not click an action
    // button.
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFixedSize(kActionWidth, kActionStep - 4);
    return b;
}

// Starts hidden: each combo is shown only in edit mode, by SetEditLayout.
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
    // The combo is reparented first so it can be added to the same layout as the field.
    QWidget* parent = field->parentWidget();
    combo->setParent(parent);
    // In a grid the combo takes the very same cell and span, overlapping the field; SetEditLayout
    // shows exactly one of the two at a time.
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
                // In a box layout two widgets cannot share a slot, so the combo goes right after
                // the field with the same stretch. Hiding the field lets the combo take the space.
                // If no layout holds the field, the combo is only reparented.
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

// Selects the item whose data equals value; if there is none it falls back to the first item, and
// to no selection (-1) only when the combo is empty.
void SelectData(QComboBox* combo, int value)
{
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
}

// Returns 0 when nothing is selected, so an empty combo reads the same as an item whose data is 0.
int DataOf(const QComboBox* combo)
{
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

// A reference list into a combo, each item carrying its code.
void FillReference(QComboBox* combo, TReferenceList which)
{
    combo->clear();
    // Each item carries its code as data, which is what SelectData and DataOf match against, never
    // the visible name.
    for (const TListEntry& entry : ReadReferenceList(which))
        combo->addItem(entry.Name, entry.Code);
}

} // namespace

// Replaces the services held by the function-local static in Services(). Hooks left empty fall
// back to the card's own behaviour, as in the location button's handler.
void TPropertyCard::SetEditServices(TCardEditServices services)
{
    Services() = std::move(services);
}

bool TPropertyCard::ChooseLocation(TPropertyLocation& location)
{
    // Codes are copied into the dialog's structure and are copied back only when the dialog is
    // accepted, so a cancelled choice leaves location untouched.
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
    TfrmLocation dialog(this);
    if (!dialog.Execute(codes, neighbourhood, locationText, placeText))
        return false;
    location.Country = codes.Country;
    location.Province = codes.Province;
    location.District = codes.District;
    location.Locality = codes.Locality;
    location.Zone = codes.Zone;
    location.Street = codes.Street;
    location.Neighbourhood = codes.Neighbourhood;
    // When the dialog returns no text, the path is built from the chosen codes instead.
    location.Path = locationText.isEmpty() ? LocationDisplayPath(codes) : locationText;
    location.StreetName = placeText;
    return true;
}

int TPropertyCard::CurrentRole() const
{
    TUserData user;
    // A user that cannot be loaded counts as role 2. UpdateActions and the action handlers treat
    // that role as read-only, so a lookup failure disables changes rather than allowing them.
    return LoadUser(CurrentAgencyCode(), SessionUserCode, user) ? user.Role : 2;
}

void TPropertyCard::BuildEditControls()
{
    // --- Action column.
    const QStringList captions = {u"Nueva\npropiedad"_s,       u"Modificar\npropiedad"_s, u"Suspender\npropiedad"_s,
                                  u"Dar de baja\npropiedad"_s, u"Recuperar\npropiedad"_s, u"Copiar\npropiedad"_s};
    // All eight edit buttons live in the one action column. Save and Cancel take the same slots as
    // New and Modify, and UpdateActions keeps each pair from showing together.
    btnPropNew = ActionButton(layoutPropActions, u"btnPropNew"_s, captions[0]);
    btnPropMod = ActionButton(layoutPropActions, u"btnPropMod"_s, captions[1]);
    btnPropSuspend = ActionButton(layoutPropActions, u"btnPropSuspend"_s, captions[2]);
    btnPropDel = ActionButton(layoutPropActions, u"btnPropDel"_s, captions[3]);
    btnPropRecovery = ActionButton(layoutPropActions, u"btnPropRecovery"_s, captions[4]);
    btnPropCopy = ActionButton(layoutPropActions, u"btnPropCopy"_s, captions[5]);
    btnPropSave = ActionButton(layoutPropActions, u"btnPropSave"_s, u"Guardar"_s);
    btnPropCancel = ActionButton(layoutPropActions, u"btnPropCancel"_s, u"Cancelar"_s);
    layoutPropActions->setFixedWidth(kActionWidth + 4);
    connect(btnPropNew, &QPushButton::clicked, this, [this] { StartEdit(EditNew); });
    connect(btnPropMod, &QPushButton::clicked, this, [this] { StartEdit(EditModify); });
    connect(btnPropCopy, &QPushButton::clicked, this, [this] { StartEdit(EditCopy); });
    connect(btnPropSave, &QPushButton::clicked, this, [this] { SaveEdit(); });
    connect(btnPropCancel, &QPushButton::clicked, this, [this] { CancelEdit(); });
    connect(btnPropSuspend, &QPushButton::clicked, this, [this] { SuspendProperty(); });
    connect(btnPropDel, &QPushButton::clicked, this, [this] { WithdrawProperty(); });
    connect(btnPropRecovery, &QPushButton::clicked, this, [this] { RequestRecovery(); });
    // These three are created after the edit actions but are placed by slot in UpdateActions, so
    // creation order does not affect layout.
    btnPropShare = ActionButton(layoutPropActions, u"btnPropShare"_s, u"Compartir"_s);
    btnPropQR = ActionButton(layoutPropActions, u"btnPropQR"_s, u"Código QR"_s);
    btnPropSavePhotos = ActionButton(layoutPropActions, u"btnPropSavePhotos"_s, u"Guardar\nfotos"_s);
    // Another agency's listing: its two actions stand beside the report in the bar above the
    // tabs, so its fields keep the action column's width.
    const auto barButton = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, layoutPropNav);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // Inserting right after the report button puts both buttons beside it in the navigation
        // bar. Visit ends up after Denunciar because each insert goes directly after the report
        // button.
        auto* bar = static_cast<QBoxLayout*>(layoutPropNav->layout());
        bar->insertWidget(bar->indexOf(btnPropReport) + 1, b);
        return b;
    };
    btnPropVisit = barButton(u"btnPropVisit"_s, u"Pedir visita"_s);
    btnPropReportThis = barButton(u"btnPropReportThis"_s, u"Denunciar"_s);
    btnPropShare->setToolTip(u"Comparte la propiedad en una red social"_s);
    btnPropQR->setToolTip(u"Guarda el código QR de la propiedad como imagen"_s);
    btnPropSavePhotos->setToolTip(u"Guarda las fotos de la propiedad en una carpeta"_s);
    btnPropReportThis->setToolTip(u"Denuncia la propiedad ante Vodadez Korvel"_s);
    btnPropVisit->setToolTip(u"Pide una visita a la inmobiliaria de la propiedad"_s);
    // The lambdas read m_code and m_summary when clicked, not when connected, so they always act
    // on the listing shown at that moment.
    connect(btnPropShare, &QPushButton::clicked, this, [this] { ShareProperty(this, m_code, m_summary); });
    connect(btnPropQR, &QPushButton::clicked, this, [this] { SavePropertyQR(this, m_code); });
    connect(btnPropSavePhotos, &QPushButton::clicked, this, [this] { SavePropertyPhotos(this, m_code); });
    connect(btnPropReportThis, &QPushButton::clicked, this, [this] { DenounceProperty(this, m_code); });
    connect(btnPropVisit, &QPushButton::clicked, this, [this] { RequestPropertyVisit(this, m_code, m_visitAddress); });

    // --- Form header.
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
    connect(lblPropFormTerms, &QLabel::linkActivated, this, [this] {
        ShowInformation(u"Los \"Términos y Condiciones\" pueden leerse desde el menú de ayuda del programa."_s);
    });
    header->addWidget(lblPropFormTitle);
    header->addWidget(lblPropFormNotes);
    header->addWidget(lblPropFormTerms);
    // The header is shown only while editing; SetEditLayout toggles it together with the
    // navigation bar.
    layoutPropFormHeader->hide();

    // --- Combos that stand in for display fields.
    cboPropMoneda = Combo(u"cboPropMoneda"_s, this);
    cboPropEdif = Combo(u"cboPropEdif"_s, this);
    cboPropSitu = Combo(u"cboPropSitu"_s, this);
    cboPropPlazo = Combo(u"cboPropPlazo"_s, this);
    cboPropEstado = Combo(u"cboPropEstado"_s, this);
    cboPropSellerName = Combo(u"cboPropSellerName"_s, this);
    // Twin needs the display fields already in their layouts, so it must run after the form's
    // widgets are built.
    Twin(edtPropMoneda, cboPropMoneda);
    Twin(edtPropEdif, cboPropEdif);
    Twin(edtPropSitu, cboPropSitu);
    Twin(edtPropPlazo, cboPropPlazo);
    Twin(edtPropEstado, cboPropEstado);
    Twin(edtPropSellerName, cboPropSellerName);
    // Term items carry their day count as data, so SelectData(cboPropPlazo, 30) matches the "30"
    // item.
    for (const char* days : {"1", "7", "15", "30"})
        cboPropPlazo->addItem(QString::fromLatin1(days), QString::fromLatin1(days).toInt());

    // Public or private, beside the status.
    auto* grid = qobject_cast<QGridLayout*>(tabGeneral->layout()->itemAt(0)->layout());
    lblPropTipo = new QLabel(u"Tipo"_s, tabGeneral);
    lblPropTipo->setObjectName(u"lblPropTipo"_s);
    cboPropTipo = Combo(u"cboPropTipo"_s, tabGeneral);
    cboPropTipo->addItem(u"Privada"_s, 0);
    cboPropTipo->addItem(u"Pública"_s, 1);
    lblPropTipo->hide();
    if (grid) {
        // Five equal column stretches keep the columns the same width when the type widgets are
        // added to column 2.
        for (int column = 0; column < 5; ++column)
            grid->setColumnStretch(column, 1);
        grid->addWidget(lblPropTipo, 0, 2);
        grid->addWidget(cboPropTipo, 1, 2);
    }

    // Street or neighbourhood and the location path, in the place of the five location
    // fields of the display.
    layoutPropUbicacion = new QWidget(tabGeneral);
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
    edtPropUbicacion->setReadOnly(true);
    btnPropLocation = new QPushButton(u"Elegir ubicación..."_s, layoutPropUbicacion);
    btnPropLocation->setObjectName(u"btnPropLocation"_s);
    btnPropLocation->setAutoDefault(false);
    where->addWidget(cboPropCalleBarrio);
    where->addWidget(whereCaption);
    where->addWidget(edtPropUbicacion, 1);
    where->addWidget(btnPropLocation);
    layoutPropUbicacion->hide();
    if (grid) {
        const int index = grid->indexOf(edtProptLoc);
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        // The location strip takes the row of the locality field but spans all five columns,
        // covering the place of the five location fields that SetEditLayout hides in edit mode.
        grid->addWidget(layoutPropUbicacion, row, 0, 1, 5);
    }
    connect(btnPropLocation, &QPushButton::clicked, this, [this] {
        // Works on a copy, so m_editBase changes only when a location is actually chosen. An
        // installed ChooseLocation hook takes the place of the built-in dialog.
        TPropertyLocation location = m_editBase.Location;
        if (Services().ChooseLocation ? Services().ChooseLocation(this, location) : ChooseLocation(location)) {
            m_editBase.Location = location;
            m_session->MarkChanged();
            edtPropUbicacion->setText(location.Path);
            // Runs after the new path is set, so the field's start and tooltip match the new text.
            ShowFieldStarts();
            edtPropCalleBarrio->setText(location.StreetName);
        }
    });
    connect(cboPropCalleBarrio, &QComboBox::currentIndexChanged, this, [this] {
        // Changes made by FillEditForm (m_filling) or outside edit mode are ignored, so filling
        // the form does not rebuild the detail editors.
        if (m_filling || EditMode() == 0)
            return;
        EditTypeChanged();
    });

    // --- Owner on the private tab.
    auto* privateLayout = qobject_cast<QVBoxLayout*>(tabPrivateInfo->layout());
    auto* ownerCaption = new QLabel(u"Propietario"_s, tabPrivateInfo);
    ownerCaption->setObjectName(u"lblPropCliNombre"_s);
    cboPropCliNombre = new QComboBox(tabPrivateInfo);
    cboPropCliNombre->setObjectName(u"cboPropCliNombre"_s);
    lblPropCliDatos = new QLabel(tabPrivateInfo);
    lblPropCliDatos->setObjectName(u"lblPropCliDatos"_s);
    lblPropCliDatos->setWordWrap(true);
    auto* notesCaption = new QLabel(u"Notas de la propiedad"_s, tabPrivateInfo);
    notesCaption->setObjectName(u"lblPropInfoPrivada"_s);
    // Indices 0 to 3 put the owner widgets and the notes caption above whatever the private tab's
    // layout already held.
    privateLayout->insertWidget(0, ownerCaption);
    privateLayout->insertWidget(1, cboPropCliNombre);
    privateLayout->insertWidget(2, lblPropCliDatos);
    privateLayout->insertWidget(3, notesCaption);
    // The notes caption stays visible; only the owner caption, combo and details are edit-only, as
    // SetEditLayout repeats by name.
    for (QWidget* w : {static_cast<QWidget*>(ownerCaption), static_cast<QWidget*>(cboPropCliNombre),
                       static_cast<QWidget*>(lblPropCliDatos)})
        w->hide();
    connect(cboPropCliNombre, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            ShowOwnerDetails();
    });

    // --- Publication options under the photo.
    rectPublicationOptions = new QWidget(tabGeneral);
    rectPublicationOptions->setObjectName(u"rectPublicationOptions"_s);
    auto* publication = new QVBoxLayout(rectPublicationOptions);
    publication->setContentsMargins(4, 4, 4, 4);
    auto* publicationTitle = new QLabel(u"Opciones de publicación"_s, rectPublicationOptions);
    publicationTitle->setStyleSheet(u"font-weight: bold;"_s);
    chkPropPublicarKV = new QCheckBox(u"Publicar en Vodadez Korvel Web"_s, rectPublicationOptions);
    chkPropPublicarKV->setObjectName(u"chkPropPublicarKV"_s);
    cboPropPublicarDireccion = new QComboBox(rectPublicationOptions);
    cboPropPublicarDireccion->setObjectName(u"cboPropPublicarDireccion"_s);
    for (const QString& level : kAddressLevels)
        cboPropPublicarDireccion->addItem(level);
    chkPropPublicarZP = new QCheckBox(u"Publicar en Zonaprop"_s, rectPublicationOptions);
    chkPropPublicarZP->setObjectName(u"chkPropPublicarZP"_s);
    publication->addWidget(publicationTitle);
    publication->addWidget(chkPropPublicarKV);
    publication->addWidget(cboPropPublicarDireccion);
    publication->addWidget(chkPropPublicarZP);
    rectPublicationOptions->hide();
    // Assumes the second item of the general tab's layout is the photo column. count() - 1 inserts
    // before its last item.
    if (auto* photoColumn = qobject_cast<QVBoxLayout*>(tabGeneral->layout()->itemAt(1)->layout()))
        photoColumn->insertWidget(photoColumn->count() - 1, rectPublicationOptions);
    // Where an own listing is published, under the photo in display mode.
    layoutPropPublication = new QWidget(tabGeneral);
    layoutPropPublication->setObjectName(u"layoutPropPublication"_s);
    auto* status = new QVBoxLayout(layoutPropPublication);
    status->setContentsMargins(4, 4, 4, 4);
    imgPropKV = new TClickLabel(layoutPropPublication);
    imgPropKV->setObjectName(u"imgPropKV"_s);
    imgPropStatusZP = new TClickLabel(layoutPropPublication);
    imgPropStatusZP->setObjectName(u"imgPropStatusZP"_s);
    lblPropWebApp =
        new QLabel(u"<a href=\"#\">Ingresar a Vodadez Korvel Web para gestionar la publicación en otros portales</a>"_s,
                   layoutPropPublication);
    lblPropWebApp->setObjectName(u"lblPropWebApp"_s);
    lblPropWebApp->setWordWrap(true);
    status->addWidget(imgPropKV);
    status->addWidget(imgPropStatusZP);
    status->addWidget(lblPropWebApp);
    layoutPropPublication->hide();
    if (auto* photoColumn = qobject_cast<QVBoxLayout*>(tabGeneral->layout()->itemAt(1)->layout()))
        photoColumn->insertWidget(photoColumn->count() - 1, layoutPropPublication);
    connect(imgPropKV, &TClickLabel::clicked, this, [this] {
        // The property "linked" is set by ShowPublicationStatus only on a published, already-sent
        // listing, so clicks on the other badges do nothing.
        if (!imgPropKV->property("linked").toBool() || IsLocalCode(m_code))
            return;
        QString url;
        // The link is requested from the service on each click. An error message from the request
        // aborts opening anything.
        const QString error = RequestShareLink(CurrentSessionValues(), int(m_code), 18, url);
        if (!error.isEmpty()) {
            ShowError(error);
            return;
        }
        // The returned link is percent-decoded before being opened.
        ShellOpen(QUrl::fromPercentEncoding(url.toUtf8()));
    });
    connect(lblPropWebApp, &QLabel::linkActivated, this, [] {
        // Only scheme and authority of the configured service address are kept; any path it has is
        // replaced by /web/.
        const QUrl service(Config::ServiceUrl());
        ShellOpen(service.scheme() + u"://"_s + service.authority() + u"/web/"_s);
    });
    connect(imgPropStatusZP, &TClickLabel::clicked, this, [this] {
        // m_portalStatus is empty unless the listing has a portal record, so this badge shows
        // nothing for other listings.
        if (!m_portalStatus.isEmpty())
            ShowInformation(m_portalStatus);
    });

    connect(chkPropPublicarKV, &QCheckBox::toggled, this, [this](bool on) {
        // Turning publication off also resets the address level to rounded and clears the portal
        // request, because both depend on publishing on the service.
        if (!on) {
            cboPropPublicarDireccion->setCurrentIndex(AddressRounded);
            chkPropPublicarZP->setChecked(false);
        }
        cboPropPublicarDireccion->setEnabled(on);
        chkPropPublicarZP->setEnabled(on);
    });

    connect(cboPropEdif, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling && EditMode() != 0)
            EditTypeChanged();
    });
    connect(cboPropSitu, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling && EditMode() != 0)
            EditTypeChanged();
    });
    connect(cboPropSellerName, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            ShowSellerContact();
    });
    // Sets the initial visibility of every button created above, so no button is shown before a
    // listing is loaded.
    UpdateActions();
}

void TPropertyCard::UpdateActions()
{
    const bool editing = EditMode() != 0;
    // Listings not yet loaded have a code of 0 or less, so every state-derived flag is false for
    // them.
    const bool shown = m_code > 0;
    const TListingState state = ReadListingState(m_code, CurrentAgencyCode());
    const bool own = shown && state.Own;
    const bool readOnly = CurrentRole() == 2;
    const bool withdrawn = own && state.Withdrawn;
    const bool suspended = own && state.Suspended;

    btnPropSave->setVisible(editing);
    btnPropCancel->setVisible(editing);
    // column: an own listing shown outside the form; foreign: a listing of another agency shown
    // outside the form. Both are false while editing.
    const bool column = !editing && own;
    const bool foreign = !editing && shown && !own;
    layoutPropActions->setVisible(editing || column);
    btnPropNew->setVisible(column);
    btnPropMod->setVisible(column);
    btnPropSuspend->setVisible(column);
    // Withdraw and Recover share slot 3, and only one of them shows: Recover for a withdrawn
    // listing, Withdraw otherwise.
    btnPropDel->setVisible(column && !withdrawn);
    btnPropRecovery->setVisible(column && withdrawn);
    btnPropCopy->setVisible(column);
    // Enablement is set independently of visibility. Hidden buttons may be enabled, which has no
    // effect while they stay hidden.
    btnPropNew->setEnabled(!readOnly);
    btnPropMod->setEnabled(!withdrawn && !readOnly);
    btnPropSuspend->setEnabled(!withdrawn && !suspended && !readOnly);
    btnPropDel->setEnabled(!readOnly);
    btnPropRecovery->setEnabled(!readOnly);
    btnPropCopy->setEnabled(!readOnly);
    btnPropMark->setVisible(!editing);
    imgPropMark->setVisible(!editing);
    // Sharing needs a listing already sent to the service (not a local code) that the state marks
    // shareable.
    const bool shareable = column && !IsLocalCode(m_code) && state.Shareable;
    btnPropShare->setVisible(column);
    btnPropQR->setVisible(column);
    btnPropShare->setEnabled(shareable);
    btnPropQR->setEnabled(shareable);
    btnPropSavePhotos->setVisible(column);
    btnPropSavePhotos->setEnabled(column && !IsLocalCode(m_code) && m_photoCount > 0);
    btnPropReportThis->setVisible(foreign);
    btnPropVisit->setVisible(foreign);

    // Slots: new, modify, suspend, withdraw or recover, two for the mark and the report
    // (beside the navigation in this window), then copy.
    const auto place = [](QWidget* w, int slot) { w->move(0, slot * kActionStep); };
    place(btnPropNew, 0);
    place(btnPropMod, 1);
    place(btnPropSuspend, 2);
    place(btnPropDel, 3);
    place(btnPropRecovery, 3);
    place(btnPropCopy, 6);
    place(btnPropShare, 7);
    place(btnPropQR, 8);
    place(btnPropSavePhotos, 9);
    place(btnPropSave, 0);
    place(btnPropCancel, 1);
    // Ten slots (0 to 9) outside edit mode give 360 px; in edit mode only Save and Cancel remain,
    // so two slots (72 px) suffice.
    layoutPropActions->setMinimumHeight((editing ? 2 : 10) * kActionStep);
    // Skipped while the publication widget has not been created.
    if (layoutPropPublication)
        ShowPublicationStatus(state);
}

void TPropertyCard::ShowPublicationStatus(const TListingState& state)
{
    // Cleared first so the portal badge shows nothing on click for a listing without a portal
    // record.
    m_portalStatus.clear();
    // Only an own listing outside edit mode shows where it is published.
    const bool own = m_code > 0 && EditMode() == 0 && state.Own;
    layoutPropPublication->setVisible(own);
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
    const bool published = state.PublishedOnService;
    // A local code has never reached the service, so neither published state applies and the badge
    // is not clickable.
    if (IsLocalCode(m_code))
        badge(imgPropKV, u"Sin enviar al servicio"_s, "#808080", false);
    else if (published)
        badge(imgPropKV, u"Publicada en Vodadez Korvel Web"_s, "#2E8B57", true);
    else
        badge(imgPropKV, u"No publicada en Vodadez Korvel Web"_s, "#A0A0A0", false);
    lblPropWebApp->setVisible(published && !IsLocalCode(m_code));

    const TPortalState portal = ReadPortalState(m_code);
    if (!portal.Found) {
        badge(imgPropStatusZP, u"No publicada en Zonaprop"_s, "#A0A0A0", false);
        return;
    }
    const QString& word = portal.State;
    // A state starting with PENDIENTE is amber, a requested publication green, anything else grey.
    // Every found record is clickable for its details.
    const bool pending = word.startsWith(u"PENDIENTE"_s);
    const bool asked = portal.Asked;
    badge(imgPropStatusZP, u"Zonaprop: "_s + (word.isEmpty() ? u"SIN ESTADO"_s : word),
          pending ? "#E0A000" : (asked ? "#2E8B57" : "#A0A0A0"), true);
    QString text = u"Estado actual: "_s + word;
    if (pending)
        text += u" (la solicitud se envía en la próxima sincronización)"_s;
    const QString& message = portal.Message;
    // The portal's message is HTML-decoded and sanitized before being shown as plain text.
    if (!message.trimmed().isEmpty())
        text += u"\r\n\r\nMensaje de Zonaprop: "_s + SanitizeText(DecodeHtmlEntities(message), true);
    const QDateTime& when = portal.Date;
    // Dates that are invalid or earlier than a fixed cutoff are left out of the details.
    if (when.isValid() && when.date() >= QDate(1992, 8, 1))
        text += u"\r\n\r\nFecha: "_s + DisplayDateTime(when);
    m_portalStatus = u"Estado de la publicación en Zonaprop\r\n\r\n"_s + text +
                     u"\r\n\r\n\r\nIMPORTANTE: \r\nANTE CUALQUIER DUDA CON RESPECTO AL ESTADO DE PUBLICACIÓN DE LA "
                     u"PROPIEDAD COMUNÍQUESE CON ZONAPROP AL TELÉFONO 0810-222-9767."_s;
}

void TPropertyCard::SetEditLayout(bool editing)
{
    layoutPropFormHeader->setVisible(editing);
    layoutPropNav->setVisible(!editing);
    const auto swap = [editing](QWidget* display, QWidget* edit) {
        display->setVisible(!editing);
        edit->setVisible(editing);
    };
    swap(edtPropMoneda, cboPropMoneda);
    swap(edtPropEstado, cboPropEstado);
    lblPropTipo->setVisible(editing);
    cboPropTipo->setVisible(editing);
    // Building type, operation and street-or-neighbourhood can be chosen only for a new or copied
    // listing. When modifying they stay read-only text.
    const bool choosesType = editing && EditMode() != EditModify;
    edtPropEdif->setVisible(!choosesType);
    cboPropEdif->setVisible(choosesType);
    edtPropSitu->setVisible(!choosesType);
    cboPropSitu->setVisible(choosesType);
    cboPropCalleBarrio->setEnabled(choosesType);
    // Only role 3 picks the seller from a list; every other user shows as the seller through
    // ShowSellerContact.
    const bool choosesSeller = editing && CurrentRole() == 3;
    edtPropSellerName->setVisible(!choosesSeller);
    cboPropSellerName->setVisible(choosesSeller);
    // The five location captions are matched by object name, as they are not held in members.
    for (QWidget* w : tabGeneral->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name == u"lblProptLoc"_s || name == u"lblPropZon"_s || name == u"lblPropPart"_s ||
            name == u"lblPropProv"_s || name == u"lblPropPais"_s)
            w->setVisible(!editing);
    }
    for (QLineEdit* e : {edtProptLoc, edtPropZon, edtPropPart, edtPropProv, edtPropPais})
        e->setVisible(!editing);
    layoutPropUbicacion->setVisible(editing);
    rectPublicationOptions->setVisible(editing);
    if (editing)
        layoutPropPublication->hide();
    for (QLineEdit* e : {edtPropCodigoInterno, edtPropPrecio, edtPropNum, edtPropPiso, edtPropDto, edtPropOtros,
                         edtPropSupTno, edtPropSupCub, edtPropPlantas, edtPropDorm, edtPropBanos, edtPropAno}) {
        e->setReadOnly(!editing);
        // The style sheet tells read-only fields apart by that property: it must be read again.
        e->style()->unpolish(e);
        e->style()->polish(e);
    }
    mmoPropDesc->setReadOnly(!editing);
    mmoPropInfoPrivada->setReadOnly(!editing);
    // 32767 is the usual QLineEdit maximum, which lifts the form's limits on the display side.
    edtPropPrecio->setMaxLength(editing ? 15 : 32767);
    edtPropNum->setMaxLength(editing ? 6 : 32767);
    edtPropAno->setMaxLength(editing ? 4 : 32767);
    for (QWidget* w : tabPrivateInfo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->objectName() == u"lblPropCliNombre"_s || w == cboPropCliNombre || w == lblPropCliDatos)
            w->setVisible(editing);
    // The photo tab shows only outside the form and only when there are photos. The map is
    // display-only, the extra details are form-only, and the private tab shows in both modes.
    tabsProp->setTabVisible(tabsProp->indexOf(tabImages), !editing && m_photoCount > 0);
    tabsProp->setTabVisible(tabsProp->indexOf(tabMap), !editing);
    tabsProp->setTabVisible(tabsProp->indexOf(tabMoreInfo), editing);
    tabsProp->setTabVisible(tabsProp->indexOf(tabPrivateInfo), true);
    lblPropPhotoDownload->setVisible(!editing);
    imgPropPhoto->setVisible(!editing);
    rectPropEditPhotos->setVisible(editing);
    // The photo area of the form takes over the browsing of the photos.
    for (QWidget* w : {static_cast<QWidget*>(btnPropImgPrior), static_cast<QWidget*>(btnPropImgNext),
                       static_cast<QWidget*>(lblPropImgIndex)})
        w->setVisible(!editing);
    // The video button appears only outside edit mode and only when m_video is not empty.
    btnPropPlayVideo->setVisible(!editing && !m_video.isEmpty());
}

bool TPropertyCard::StartEdit(int mode)
{
    // Only one edit at a time: a second New, Modify or Copy while the session is active is
    // ignored.
    if (m_session->IsActive())
        return false;
    // The photo hook is passed on before Begin, so the session has it from the start of the edit.
    m_session->SetPhotoCommit(Services().Photos);
    const TOwnListingSession::TStart start =
        m_session->Begin(mode, m_code, CurrentAgencyCode(), SessionUserCode, CurrentRole());
    if (!start.Started) {
        // A failure is shown as an error. Any other refusal with a message is shown as
        // information, and a refusal without a message is silent.
        if (start.Failure)
            ShowError(start.Message);
        else if (!start.Message.isEmpty())
            ShowInformation(start.Message);
        return false;
    }
    if (!start.Notice.isEmpty())
        ShowInformation(start.Notice);
    rectPropEditPhotos->Refresh();
    m_editBase = start.Input;
    lblPropFormTitle->setText(mode == EditModify ? u"Formulario de modificación de propiedades"_s
                                                 : u"Formulario de alta de propiedades"_s);
    // The layout must change before filling. ShowSellerContact, called at the end of FillEditForm,
    // chooses its source by whether the seller combo is visible, and ShowFieldStarts measures
    // fields in their edit-mode state.
    SetEditLayout(true);
    FillEditForm(start.Input);
    tabsProp->setCurrentWidget(tabGeneral);
    UpdateActions();
    edtPropPrecio->setFocus();
    Q_EMIT EditModeChanged(true);
    return true;
}

void TPropertyCard::FillEditForm(const TOwnPropertyInput& in)
{
    // Set for the whole fill so the combo and edit handlers do not react to programmatic changes
    // or mark the edit as changed.
    m_filling = true;
    FillReference(cboPropMoneda, TReferenceList::Currencies);
    FillReference(cboPropEdif, TReferenceList::BuildingTypes);
    FillReference(cboPropSitu, TReferenceList::Operations);
    FillReference(cboPropEstado, TReferenceList::StandbyReasons);
    cboPropSellerName->clear();
    QList<TListEntry> sellers;
    LoadSellers(CurrentAgencyCode(), sellers);
    for (const TListEntry& s : sellers)
        cboPropSellerName->addItem(s.Name, s.Code);
    cboPropCliNombre->clear();
    // The "no owner" entry carries 0, which is also what DataOf gives with nothing selected.
    cboPropCliNombre->addItem(kNoOwner, 0);
    QList<TListEntry> owners;
    LoadOwners(CurrentAgencyCode(), owners);
    for (const TListEntry& o : owners)
        cboPropCliNombre->addItem(o.Name, o.Code);

    SelectData(cboPropMoneda, in.Currency);
    SelectData(cboPropEdif, in.BuildingType);
    SelectData(cboPropSitu, in.Operation);
    SelectData(cboPropEstado, in.Standby);
    // A term of 0 or less starts at 30 days.
    SelectData(cboPropPlazo, in.Term > 0 ? in.Term : 30);
    SelectData(cboPropTipo, in.Public);
    SelectData(cboPropSellerName, in.Seller);
    SelectData(cboPropCliNombre, in.Owner);
    cboPropCalleBarrio->setCurrentIndex(in.OnStreet ? 0 : 1);

    if (EditMode() == EditNew) {
        ClearFields();
        ShowPhoto(0);
        // A new listing starts empty but carries the broker's contact data. Only the part of the
        // name before the first '|' is kept.
        edtPropInmoNombre->setText(CurrentBroker.Name.section(u'|', 0, 0).trimmed());
        edtPropInmoTel->setText(CurrentBroker.Phone.trimmed());
        edtPropInmoEmail->setText(CurrentBroker.Email.trimmed());
    }
    edtPropCodigo->setText(EditMode() == EditModify ? FormatCode(in.Code) : kLocalCodeText);
    // When modifying, the entry date of the listing is kept; new and copied listings show the
    // placeholder.
    if (EditMode() != EditModify)
        edtPropIngreso->setText(kLocalCodeText);
    edtPropModificado->setText(kLocalCodeText);
    // The read-only type and operation fields mirror the combos, since in modify mode the fields,
    // not the combos, are visible.
    edtPropEdif->setText(cboPropEdif->currentText());
    edtPropSitu->setText(cboPropSitu->currentText());
    edtPropCodigoInterno->setText(in.InternalCode);
    // The price is reformatted with thousands separators; a price that does not parse as an
    // integer becomes 0.
    edtPropPrecio->setText(in.Price.isEmpty() ? QString() : FormatThousands(in.Price.toLongLong()));
    edtPropNum->setText(in.Number);
    edtPropPiso->setText(in.Floor);
    edtPropDto->setText(in.Unit);
    edtPropOtros->setText(in.Rest);
    edtPropSupTno->setText(in.LandSurface);
    edtPropSupCub->setText(in.CoveredSurface);
    edtPropPlantas->setText(in.Floors);
    edtPropDorm->setText(in.Rooms);
    edtPropBanos->setText(in.Baths);
    edtPropAno->setText(in.Year);
    mmoPropDesc->setPlainText(in.Description);
    mmoPropInfoPrivada->setPlainText(in.PrivateNotes);
    chkPropDepend->setChecked(in.Dependency);
    chkPropTel->setChecked(in.Phone);
    chkPropCochera->setChecked(in.Garage);
    chkPropAEstrenar->setChecked(in.BrandNew);
    // Without a stored path, the path is built from the display fields from country down to zone,
    // skipping empty ones. For example a country, an empty province and a district give "country >
    // district".
    if (in.Location.Path.isEmpty()) {
        QStringList path;
        for (QLineEdit* e : {edtPropPais, edtPropProv, edtPropPart, edtProptLoc, edtPropZon})
            if (!e->text().trimmed().isEmpty())
                path << e->text().trimmed();
        edtPropUbicacion->setText(path.join(u" > "_s));
    } else {
        edtPropUbicacion->setText(in.Location.Path);
    }
    // Forcing true first makes the next call emit toggled when the stored value is false, so the
    // off handler runs and disables the dependent options. The three lines after it then restore
    // the stored values.
    chkPropPublicarKV->setChecked(true);
    chkPropPublicarKV->setChecked(in.PublishOnService);
    cboPropPublicarDireccion->setCurrentIndex(in.AddressLevel);
    chkPropPublicarZP->setChecked(in.PublishOnService && in.PortalRequest);
    cboPropPublicarDireccion->setEnabled(in.PublishOnService);
    chkPropPublicarZP->setEnabled(in.PublishOnService);
    ApplyBuildingType(in.BuildingType, !in.OnStreet, in.Operation);
    std::vector<TExtraDetail> details = in.Details;
    // A listing without stored details gets the default set for its building type.
    if (details.empty())
        ::LoadExtraDetails(in.BuildingType, 0, details);
    BuildDetailEditors(details);
    m_filling = false;
    // These are deferred until m_filling is cleared and every combo holds its final selection, so
    // each is computed once from the filled form.
    ShowSellerContact();
    ShowOwnerDetails();
    ShowFieldStarts();
}

void TPropertyCard::ShowFieldStarts()
{
    // A read-only field too narrow for its text shows its beginning, and the whole text on
    // hover: a location or a date cut at its start reads as another one.
    for (QLineEdit* e : tabGeneral->findChildren<QLineEdit*>()) {
        if (!e->isReadOnly())
            continue;
        e->setCursorPosition(0);
        // Six pixels allow for the field's frame and inner margin. Text wider than what remains
        // counts as cut.
        const bool cut = e->fontMetrics().horizontalAdvance(e->text()) > e->contentsRect().width() - 6;
        e->setToolTip(cut ? e->text() : QString());
    }
}

void TPropertyCard::BuildDetailEditors(const std::vector<TExtraDetail>& details)
{
    // Removes the previous editors and captions. Their connections from WatchEdits go with them,
    // so each rebuild starts clean.
    qDeleteAll(tabMoreInfo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    int x = 7, y = 10;
    // At least 200 px is used even when the tab widget is still small or not laid out.
    const int bottom = std::max(200, tabsProp->height() - 80);
    for (const TExtraDetail& d : details) {
        // Each detail takes 46 px (a 16 px caption over a 24 px field, plus a gap), in columns 177
        // px apart. With a bottom of 320, items sit at y = 10, 56, …, 240, and the seventh starts
        // a new column because 286 + 46 > 320.
        if (y + 46 > bottom) {
            x += 177;
            y = 10;
        }
        // The object name encodes the detail's code, which CollectInput reads back. For example
        // MASDATO_TEXT_12 gives code 12.
        const QString name = (d.IsCombo ? u"MASDATO_COMBO_"_s : u"MASDATO_TEXT_"_s) + QString::number(d.Code);
        auto* caption = new QLabel(EscapeAmpersands(d.Caption), tabMoreInfo);
        caption->setObjectName(u"lbl"_s + name);
        caption->setGeometry(x, y, 165, 16);
        caption->show();
        QWidget* field = nullptr;
        if (d.IsCombo) {
            auto* combo = new QComboBox(tabMoreInfo);
            // The leading empty item means "no option": index = Option + 1, so Option −1 selects
            // the blank.
            combo->addItem(QString());
            combo->addItems(d.Options);
            combo->setCurrentIndex(d.Option + 1);
            field = combo;
        } else {
            auto* edit = new QLineEdit(d.Text, tabMoreInfo);
            edit->setMaxLength(200);
            field = edit;
        }
        field->setObjectName(name);
        // Caption and options are kept on the widget so CollectInput can rebuild the detail
        // without the original list.
        field->setProperty("caption", d.Caption);
        field->setProperty("options", d.Options);
        field->setGeometry(x, y + 16, 165, 24);
        field->show();
        y += 46;
    }
    // The editors just created are hooked to the change tracking; the form's other fields are
    // hooked elsewhere.
    WatchEdits(tabMoreInfo);
}

void TPropertyCard::EditTypeChanged()
{
    const int type = DataOf(cboPropEdif);
    const bool onStreet = cboPropCalleBarrio->currentIndex() == 0;
    ApplyBuildingType(type, !onStreet, DataOf(cboPropSitu));
    // In modify mode the details are never replaced. Otherwise they are reloaded only when the
    // type really differs from the last one loaded, and recording it in m_editBase stops a
    // repeated selection from wiping what was typed.
    if (EditMode() != EditModify && type != m_editBase.BuildingType) {
        m_editBase.BuildingType = type;
        std::vector<TExtraDetail> details;
        ::LoadExtraDetails(type, 0, details);
        BuildDetailEditors(details);
    }
}

void TPropertyCard::ShowSellerContact()
{
    // The combo decides the seller when it is visible or the user is role 3; otherwise the session
    // user is the seller.
    const int seller =
        cboPropSellerName->isVisible() || CurrentRole() == 3 ? DataOf(cboPropSellerName) : SessionUserCode;
    TUserData user;
    // A seller code of 0 or less, or one that cannot be loaded, clears the contact fields.
    const bool known = seller > 0 && LoadUser(CurrentAgencyCode(), seller, user);
    // When the combo is visible it already shows the name, so only the hidden text field needs it.
    if (!cboPropSellerName->isVisible())
        edtPropSellerName->setText(known ? user.Name.trimmed() : QString());
    edtPropSellerTel->setText(known ? user.Phone.trimmed() : QString());
    edtPropSellerEmail->setText(known ? user.Email.trimmed() : QString());
}

void TPropertyCard::ShowOwnerDetails()
{
    lblPropCliDatos->setText(OwnerSummary(DataOf(cboPropCliNombre)).join(u'\n'));
}

TOwnPropertyInput TPropertyCard::CollectInput() const
{
    // Starts from the edit's base, so values not held in form widgets, such as the chosen
    // location, pass through unchanged.
    TOwnPropertyInput in = m_editBase;
    in.Mode = EditMode();
    in.Code = m_session->Code();
    in.BuildingType = DataOf(cboPropEdif);
    in.Operation = DataOf(cboPropSitu);
    in.Currency = DataOf(cboPropMoneda);
    in.Term = DataOf(cboPropPlazo);
    in.Standby = DataOf(cboPropEstado);
    in.Public = DataOf(cboPropTipo);
    in.OnStreet = cboPropCalleBarrio->currentIndex() == 0;
    in.InternalCode = edtPropCodigoInterno->text();
    in.Price = edtPropPrecio->text();
    in.Number = edtPropNum->text();
    // isVisibleTo(this) reports whether floor and unit are shown within the card, independent of
    // the window itself being shown. Hidden fields are saved empty.
    in.Floor = edtPropPiso->isVisibleTo(this) ? edtPropPiso->text() : QString();
    in.Unit = edtPropDto->isVisibleTo(this) ? edtPropDto->text() : QString();
    in.Rest = edtPropOtros->text();
    in.LandSurface = edtPropSupTno->text();
    in.CoveredSurface = edtPropSupCub->text();
    in.Floors = edtPropPlantas->text();
    in.Rooms = edtPropDorm->text();
    in.Baths = edtPropBanos->text();
    in.Year = edtPropAno->text();
    in.Description = mmoPropDesc->toPlainText();
    in.PrivateNotes = mmoPropInfoPrivada->toPlainText();
    in.Dependency = chkPropDepend->isChecked();
    in.Phone = chkPropTel->isChecked();
    in.Garage = chkPropCochera->isChecked();
    in.BrandNew = chkPropAEstrenar->isChecked();
    in.Seller = DataOf(cboPropSellerName);
    in.Owner = DataOf(cboPropCliNombre);
    in.PublishOnService = chkPropPublicarKV->isChecked();
    // The combo index is stored directly as the address level, matching the order of
    // kAddressLevels.
    in.AddressLevel = cboPropPublicarDireccion->currentIndex();
    in.PortalRequest = chkPropPublicarZP->isChecked();
    in.Details.clear();
    for (QWidget* w : tabMoreInfo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QString name = w->objectName();
        if (!name.startsWith(u"MASDATO_"_s))
            continue;
        TExtraDetail d;
        // section('_', 2) takes everything from the third part on, e.g. "12" from
        // MASDATO_COMBO_12.
        d.Code = name.section(u'_', 2).toInt();
        d.Caption = w->property("caption").toString();
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            d.IsCombo = true;
            d.Options = w->property("options").toStringList();
            // Index 0 is the blank item, so no selection is stored as −1.
            d.Option = combo->currentIndex() - 1;
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            d.Text = edit->text();
        }
        in.Details.push_back(d);
    }
    return in;
}

bool TPropertyCard::SaveEdit()
{
    if (EditMode() == 0)
        return false;
    const TOwnPropertyInput input = CollectInput();
    int saved = 0;
    QString error;
    QString field;
    // Maps a field name to the text of its label for the session's messages: "edtPropPrecio" →
    // lblPropPrecio. Text boxes and names not starting with edt get no caption.
    const auto caption = [this](const QString& name) {
        if (name == u"mmoPropDesc"_s || name == u"mmoPropInfoPrivada"_s || !name.startsWith(u"edt"_s))
            return QString();
        auto* label = findChild<QLabel*>(u"lbl"_s + name.mid(3));
        return label ? label->text() : QString();
    };
    if (!m_session->Save(input, SessionUserCode, CurrentRole(), saved, error, &field, caption)) {
        ShowError(error);
        if (!field.isEmpty()) {
            // A location error focuses the location button, since the path field itself is
            // read-only. A "detail:<code>" field maps to the text editor of that detail; combo
            // details are not matched this way.
            QWidget* target = field == u"edtPropUbicacion"_s ? btnPropLocation : findChild<QWidget*>(field);
            if (!target && field.startsWith(u"detail:"_s))
                target = tabMoreInfo->findChild<QWidget*>(u"MASDATO_TEXT_"_s + field.section(u':', 1));
            if (target) {
                // Switches to the tab that holds the field before focusing it, since focus on a
                // widget in a hidden tab would not be visible.
                for (QWidget* page : {tabGeneral, tabMoreInfo, tabPrivateInfo})
                    if (page->isAncestorOf(target))
                        tabsProp->setCurrentWidget(page);
                target->setFocus();
            }
        }
        return false;
    }
    // saved holds the code that Save reported.
    Q_EMIT PropertiesChanged(saved);
    return true;
}

void TPropertyCard::CancelEdit()
{
    m_session->Cancel();
}

bool TPropertyCard::CanLeave(const QString& question)
{
    // Leaving is allowed for every answer other than Stay.
    return m_session->ConfirmLeave(question) != TOwnListingSession::Stay;
}

void TPropertyCard::EditEnded()
{
    SetEditLayout(false);
    Q_EMIT EditModeChanged(false);
    // After a save the saved listing, after a cancel the one shown before the edit.
    if (const qint64 show = m_session->ReturnCode(); show > 0)
        ShowProperty(show);
    else
        UpdateActions();
}

void TPropertyCard::WatchEdits(QWidget* under)
{
    // Whatever the user changes in the form makes the edit one worth asking about; what the
    // form itself fills in (m_filling) does not.
    const auto changed = [this] {
        if (!m_filling)
            m_session->MarkChanged();
    };
    // textEdited, activated and clicked fire only on user action, not on setText or
    // setCurrentIndex, so code that fills the form does not count as a change.
    for (QLineEdit* e : under->findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, this, changed);
    for (QPlainTextEdit* e : under->findChildren<QPlainTextEdit*>())
        connect(e, &QPlainTextEdit::textChanged, this, [this, e, changed] {
            if (!e->isReadOnly())
                changed();
        });
    for (QComboBox* c : under->findChildren<QComboBox*>())
        connect(c, &QComboBox::activated, this, changed);
    for (QCheckBox* c : under->findChildren<QCheckBox*>())
        connect(c, &QCheckBox::clicked, this, changed);
}

void TPropertyCard::SuspendProperty()
{
    // The same rule as UpdateActions: role 2 and an unloaded listing cannot be suspended, even
    // when called directly.
    if (m_code <= 0 || CurrentRole() == 2) {
        ShowInformation(OwnPropertyText::NoPermission);
        return;
    }
    TfrmDlg dialog(this);
    dialog.SetPropCode(int(m_code));
    // If SetMode fails or the dialog is not accepted, nothing happens and no message is shown.
    if (!dialog.SetMode(TfrmDlg::ModeSuspend) || dialog.exec() != QDialog::Accepted)
        return;
    // A negative reason code means no reason was picked.
    if (dialog.ReasonCode() < 0) {
        ShowInformation(u"Debe elegir el motivo de la suspensión; la propiedad no se suspendió."_s);
        return;
    }
    if (!::SuspendProperty(int(m_code), dialog.ReasonCode(), SessionUserCode)) {
        ShowError(OwnPropertyText::CouldNotSuspend);
        return;
    }
    // Reloads the card so the action column reflects the new suspended state before others are
    // told.
    ShowProperty(m_code);
    Q_EMIT PropertiesChanged(m_code);
}

void TPropertyCard::WithdrawProperty()
{
    if (m_code <= 0 || CurrentRole() == 2) {
        ShowInformation(OwnPropertyText::NoPermission);
        return;
    }
    TfrmDlg dialog(this);
    dialog.SetPropCode(int(m_code));
    if (!dialog.SetMode(TfrmDlg::ModeWithdraw) || dialog.exec() != QDialog::Accepted)
        return;
    // A listing never sent goes whatever reason was picked.
    const bool local = IsLocalCode(m_code);
    if (!local && dialog.ReasonCode() < 0) {
        ShowInformation(u"Debe elegir el motivo de la baja; la propiedad no se dio de baja."_s);
        return;
    }
    QString error;
    if (!::WithdrawProperty(int(m_code), dialog.ReasonCode(), SessionUserCode, error)) {
        ShowError(error);
        return;
    }
    // A withdrawn local listing no longer exists, so the card is emptied rather than reloaded, and
    // code 0 is reported as changed.
    if (local) {
        m_code = 0;
        ClearFields();
        UpdateActions();
        Q_EMIT PropertiesChanged(0);
        return;
    }
    ShowProperty(m_code);
    Q_EMIT PropertiesChanged(m_code);
}

void TPropertyCard::RequestRecovery()
{
    // Recovery goes through the service, so a local listing that was never sent cannot be
    // recovered.
    if (m_code <= 0 || IsLocalCode(m_code) || CurrentRole() == 2) {
        ShowInformation(OwnPropertyText::NoPermission);
        return;
    }
    TfrmDlg dialog(this);
    dialog.SetPropCode(int(m_code));
    if (!dialog.SetMode(TfrmDlg::ModeRecover) || dialog.exec() != QDialog::Accepted)
        return;
    // The request is only sent here; the listing's state is not reloaded, so the card stays as it
    // was.
    const QString error = RequestPropertyRecovery(CurrentSessionValues(), int(m_code));
    if (!error.isEmpty()) {
        ShowError(error);
        return;
    }
    ShowInformation(OwnPropertyText::RecoveryRequested);
}
