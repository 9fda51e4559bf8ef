/*
 * Lets the user pick a property's location in two steps on a stacked widget: first a locality or
 * zone found by keyword, then a street or gated neighbourhood. Execute resets both pages and
 * preselects the current location when the given codes are complete. It then runs the dialog
 * modally and copies the result out only when accepted. Searches fill m_locations and m_places and
 * their list widgets row for row, so a list's current row indexes straight into the matching
 * QList. ShowStep and UpdateButtons keep the navigation buttons in step with the page and the
 * selections, and Finish turns the two chosen rows into location codes.
 */
#include "ui/listings/TfrmLocation.h"

#include "core/MiscFunc.h"
#include "db/uDB.h"
#include "ui/widgets/Style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace LocationText {
const QString KeywordTooShort = u"Escriba al menos 3 letras de lo que busca."_s;
const QString SelectionMissing = u"Seleccione un elemento del listado."_s;
const QString Incomplete =
    u"La ubicación elegida no está completa: elija una localidad y una calle o un barrio cerrado."_s;
const QString SearchFailed = u"No se pudo realizar la búsqueda."_s;
const QString NothingFound = u"No se encontró nada con esa palabra clave."_s;
} // namespace LocationText

namespace {

constexpr int kClientWidth = 600;

const QString kNoteLocation =
    u"Ingrese una palabra clave de la localidad, ciudad o zona que está buscando, haga click en \"Buscar "
    u"ubicación\", seleccione la ubicación deseada del listado y haga click en \"Siguiente\""_s;
const QString kNoteStreet =
    u"Ingrese una palabra clave de la calle que está buscando, haga click en \"Buscar calle\", seleccione la "
    u"calle deseada del listado y haga click en \"Finalizar\""_s;
const QString kNoteNeighbourhood =
    u"Ingrese una palabra clave del barrio que está buscando, haga click en \"Buscar barrio\", seleccione el "
    u"barrio deseado del listado y haga click en \"Finalizar\""_s;

QLineEdit* KeywordEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(60);
    edit->setPlaceholderText(u"Palabra clave"_s);
    return edit;
}

} // namespace

TfrmLocation::TfrmLocation(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TfrmLocation"_s);
    setWindowTitle(u"Ubicación de la propiedad"_s);
    setModal(true);
    setFixedWidth(kClientWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(u"lblTitle"_s);
    QFont titleFont = lblTitle->font();
    // A font set in pixels reports a point size of -1, so in that case the title grows by pixels
    // instead.
    if (titleFont.pointSize() > 0)
        titleFont.setPointSize(titleFont.pointSize() + 4);
    else
        titleFont.setPixelSize(titleFont.pixelSize() + 5);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblStep = new QLabel(this);
    lblStep->setObjectName(u"lblStep"_s);
    heading->addWidget(lblTitle);
    heading->addWidget(lblStep);
    heading->addStretch(1);
    column->addLayout(heading);
    lblNote = new QLabel(this);
    lblNote->setObjectName(u"lblNote"_s);
    lblNote->setWordWrap(true);
    column->addWidget(lblNote);

    pages = new QStackedWidget(this);
    pages->setObjectName(u"pages"_s);
    // Builds one step's page (keyword edit, search button and result list) and stores its widgets
    // through the reference parameters; the first call makes page 0 and the second makes page 1.
    auto page = [&](QLineEdit*& edit, QPushButton*& search, QListWidget*& list, const QString& suffix) {
        auto* widget = new QWidget(pages);
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        edit = KeywordEdit(u"edt"_s + suffix + u"Keyword"_s, widget);
        search = new QPushButton(widget);
        search->setObjectName(u"btnSearch"_s + suffix);
        // With no auto-default buttons, Return in a keyword edit only runs that edit's
        // returnPressed search and does not also press a button.
        search->setAutoDefault(false);
        row->addWidget(edit, 1);
        row->addWidget(search);
        layout->addLayout(row);
        list = new QListWidget(widget);
        list->setObjectName(u"lstbox"_s + suffix + u"s"_s);
        list->setMinimumHeight(260);
        layout->addWidget(list, 1);
        pages->addWidget(widget);
    };
    page(edtLocationKeyword, btnSearchLocation, lstboxLocations, u"Location"_s);
    page(edtPlaceKeyword, btnSearchPlace, lstboxPlaces, u"Place"_s);
    // Only the location search button gets its text here; the place button's text depends on the
    // mode, so Execute sets it.
    btnSearchLocation->setText(u"Buscar ubicación"_s);
    column->addWidget(pages, 1);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(u"lblMsg"_s);
    lblMsg->setWordWrap(true);
    column->addWidget(lblMsg);

    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(u"Cancelar"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnPrevious = new QPushButton(u"Anterior"_s, this);
    btnPrevious->setObjectName(u"btnPrevious"_s);
    btnNext = new QPushButton(u"Siguiente"_s, this);
    btnNext->setObjectName(u"btnNext"_s);
    btnFinish = new QPushButton(u"Finalizar"_s, this);
    btnFinish->setObjectName(u"btnFinish"_s);
    for (QPushButton* b : {btnCancel, btnPrevious, btnNext, btnFinish})
        b->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnPrevious);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnFinish);
    column->addLayout(buttons);

    connect(btnSearchLocation, &QPushButton::clicked, this, [this] { SearchLocation(); });
    connect(edtLocationKeyword, &QLineEdit::returnPressed, this, [this] { SearchLocation(); });
    connect(btnSearchPlace, &QPushButton::clicked, this, [this] { SearchPlace(); });
    connect(edtPlaceKeyword, &QLineEdit::returnPressed, this, [this] { SearchPlace(); });
    connect(lstboxLocations, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(lstboxPlaces, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // A double click goes through the button's click, so it gets the same checks as pressing
    // "Siguiente" or "Finalizar".
    connect(lstboxLocations, &QListWidget::itemDoubleClicked, this, [this] { btnNext->click(); });
    connect(lstboxPlaces, &QListWidget::itemDoubleClicked, this, [this] { btnFinish->click(); });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        // Without a chosen location the dialog stays on step 1 and says why.
        if (lstboxLocations->currentRow() < 0) {
            ShowMessage(LocationText::SelectionMissing, true);
            return;
        }
        ShowStep(2);
    });
    connect(btnPrevious, &QPushButton::clicked, this, [this] { ShowStep(1); });
    connect(btnFinish, &QPushButton::clicked, this, [this] { Finish(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmLocation::Execute(TLocationCodes& codes, bool neighbourhood, QString& locationText, QString& placeText)
{
    m_neighbourhood = neighbourhood;
    // The given codes are only a starting point; they are copied back to the caller only after the
    // user finishes.
    m_codes = codes;
    btnSearchPlace->setText(neighbourhood ? u"Buscar barrio"_s : u"Buscar calle"_s);
    edtLocationKeyword->clear();
    edtPlaceKeyword->clear();
    lstboxLocations->clear();
    lstboxPlaces->clear();
    m_locations.clear();
    m_places.clear();
    // Only a location that Complete() accepts is preselected; otherwise both steps open empty.
    if (codes.Complete()) {
        // The current location and street, found again the way the user found them.
        const QString locality =
            ReadValue(u"W_Localidades"_s, u"Loc_Nombre"_s, u"Loc_Codigo"_s, QString::number(codes.Locality));
        edtLocationKeyword->setText(locality);
        if (SearchLocation())
            for (int i = 0; i < m_locations.size(); ++i) {
                const TLocationEntry& e = m_locations.at(i);
                // A zone of 0 or less in the codes is matched as zone 1. For example, Locality 5
                // with Zone 0 selects the row with Locality 5 and Zone 1.
                if (e.Locality == codes.Locality && e.Zone == (codes.Zone > 0 ? codes.Zone : 1)) {
                    lstboxLocations->setCurrentRow(i);
                    break;
                }
            }
        const int place = neighbourhood ? codes.Neighbourhood : codes.Street;
        // If this search fails or no row matches, the list is left without a current row and the
        // user picks by hand.
        edtPlaceKeyword->setText(PlaceName(place, neighbourhood));
        if (SearchPlace())
            for (int i = 0; i < m_places.size(); ++i)
                if (m_places.at(i).Code == place) {
                    lstboxPlaces->setCurrentRow(i);
                    break;
                }
    }
    // Clears any message the preselecting searches may have left.
    ShowMessage(QString(), false);
    ShowStep(1);
    edtLocationKeyword->setFocus();
    // When the dialog is cancelled, the caller's codes and texts are left untouched.
    if (exec() != QDialog::Accepted)
        return false;
    codes = m_codes;
    locationText = m_locationText;
    placeText = m_placeText;
    return true;
}

void TfrmLocation::ShowStep(int step)
{
    // Steps are numbered from 1, while pages are numbered from 0.
    pages->setCurrentIndex(step - 1);
    lblStep->setText(step == 1 ? u"(Paso 1/2)"_s : u"(Paso 2/2)"_s);
    if (step == 1) {
        lblTitle->setText(u"Buscar ubicación"_s);
        lblNote->setText(kNoteLocation);
        edtLocationKeyword->setFocus();
    } else {
        lblTitle->setText(m_neighbourhood ? u"Buscar barrio cerrado"_s : u"Buscar calle"_s);
        lblNote->setText(m_neighbourhood ? kNoteNeighbourhood : kNoteStreet);
        edtPlaceKeyword->setFocus();
    }
    ShowMessage(QString(), false);
    UpdateButtons();
}

bool TfrmLocation::SearchLocation()
{
    // A keyword too short by LocationKeyword's measure is refused before any search runs, and the
    // list keeps its previous rows.
    if (LocationKeyword(edtLocationKeyword->text()).size() < kMinLocationKeyword) {
        ShowMessage(LocationText::KeywordTooShort, true);
        return false;
    }
    // The list is cleared before searching, so a failing search leaves it empty.
    lstboxLocations->clear();
    if (!SearchLocations(edtLocationKeyword->text(), m_locations)) {
        ShowMessage(LocationText::SearchFailed, true);
        return false;
    }
    // Rows are added in m_locations order, which keeps row i and m_locations[i] the same entry.
    for (const TLocationEntry& e : std::as_const(m_locations))
        lstboxLocations->addItem(e.Text);
    // Passed with error false, so this line shows in the normal colour.
    ShowMessage(m_locations.size() > 1 ? QString() : LocationText::NothingFound, false);
    UpdateButtons();
    return true;
}

bool TfrmLocation::SearchPlace()
{
    if (LocationKeyword(edtPlaceKeyword->text()).size() < kMinLocationKeyword) {
        ShowMessage(LocationText::KeywordTooShort, true);
        return false;
    }
    lstboxPlaces->clear();
    // m_neighbourhood decides whether streets or gated neighbourhoods are searched.
    if (!SearchPlaces(edtPlaceKeyword->text(), m_neighbourhood, m_places)) {
        ShowMessage(LocationText::SearchFailed, true);
        return false;
    }
    for (const TPlaceEntry& e : std::as_const(m_places))
        lstboxPlaces->addItem(e.Text);
    ShowMessage(m_places.size() > 1 ? QString() : LocationText::NothingFound, false);
    UpdateButtons();
    return true;
}

void TfrmLocation::UpdateButtons()
{
    // Page 0 shows only "Siguiente"; page 1 shows "Anterior" and "Finalizar".
    const bool first = pages->currentIndex() == 0;
    btnPrevious->setVisible(!first);
    btnNext->setVisible(first);
    btnFinish->setVisible(!first);
    btnNext->setEnabled(lstboxLocations->currentRow() >= 0);
    // Finishing needs both a location row and a place row; the location list keeps its row while
    // the second page is shown.
    btnFinish->setEnabled(lstboxLocations->currentRow() >= 0 && lstboxPlaces->currentRow() >= 0);
}

void TfrmLocation::Finish()
{
    const int location = lstboxLocations->currentRow();
    const int place = lstboxPlaces->currentRow();
    // Rows are also checked against the stored lists, so a list out of step with its QList cannot
    // index past the end.
    if (location < 0 || location >= m_locations.size() || place < 0 || place >= m_places.size()) {
        ShowMessage(LocationText::SelectionMissing, true);
        return;
    }
    const TLocationEntry& l = m_locations.at(location);
    // The codes are built fresh from the chosen row. Only the street or the neighbourhood is set,
    // never both, and the other keeps TLocationCodes' default.
    TLocationCodes codes;
    codes.Country = l.Country;
    codes.Province = l.Province;
    codes.District = l.District;
    codes.Locality = l.Locality;
    codes.Zone = l.Zone;
    (m_neighbourhood ? codes.Neighbourhood : codes.Street) = m_places.at(place).Code;
    // On an incomplete location the dialog stays open and nothing is stored.
    if (!codes.Complete()) {
        ShowMessage(LocationText::Incomplete, true);
        return;
    }
    // Results are stored only after the check; Execute copies them out once exec returns Accepted.
    m_codes = codes;
    m_locationText = l.Text;
    m_placeText = m_places.at(place).Text;
    accept();
}

void TfrmLocation::ShowMessage(const QString& text, bool error)
{
    QPalette palette = lblMsg->palette();
    // Errors show in red and bold, other messages in grey and regular weight. An empty text with
    // error false clears the line.
    palette.setColor(QPalette::WindowText, error ? Colors::ErrorRed : Colors::MessageGrey);
    lblMsg->setPalette(palette);
    QFont font = lblMsg->font();
    font.setBold(error);
    lblMsg->setFont(font);
    lblMsg->setText(text);
}
