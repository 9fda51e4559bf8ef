/*
 * Runs the properties section: the quick code search, the marked and selections buttons with their
 * counters, the property list, the filter panel, and the single-property card that replaces the
 * list and filter while it is shown. ResultMode is TRMFicha while the card shows, and
 * PreviousResultMode keeps the list mode to return to; RefreshListButtons derives the buttons'
 * state from both. Ways into and out of the card go through OpenCard or CloseCard, which first ask
 * the card's CanLeave gate, so a pending edit can stop the move. ConnectList and ConnectCard route
 * the list's, the filter's and the card's signals here. Initialise runs once the data is open, and
 * Shown runs each time the section appears.
 */
#include "ui/properties/PropertySection.h"

#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/DataChanges.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "listings/OwnListingSession.h"
#include "search/Marks.h"
#include "search/PropertyQuery.h"
#include "selections/Selections.h"
#include "sync/Session.h"
#include "ui/properties/CardActionColumn.h"
#include "ui/properties/FilterPanel.h"
#include "ui/properties/PropertyCard.h"
#include "ui/properties/PropertyList.h"
#include "ui/properties/StoredSearchBox.h"
#include "ui/widgets/SectionWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PropertySectionText {
const QString NoSelections = u"Todavía no hay selecciones guardadas. Marque propiedades y use \"Guardar\" en la lista "
                             u"de marcadas para crear una."_s;
const QString KeepMarksForSearch = u"¿Desea conservar las propiedades marcadas para la nueva búsqueda?"_s;
} // namespace PropertySectionText

namespace {

// Page Up and Page Down step through the properties also where the focus is on a control
// that would otherwise scroll with them (the result list, the card's description); on
// the list Home and End go to the first and the last page.
class TPropertyKeys : public QObject {
public:
    // Parented to the section, and filters both widgets for as long as it lives.
    TPropertyKeys(TPropertySection* section, QWidget* list, QWidget* description)
        : QObject(section), m_section(section), m_list(list)
    {
        list->installEventFilter(this);
        description->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Any Ctrl, Alt or Shift combination is left to the widget.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
            return false;
        int step = -1;
        switch (key->key()) {
        case Qt::Key_PageUp:
            step = TPropertySection::StepPrevious;
            break;
        case Qt::Key_PageDown:
            step = TPropertySection::StepNext;
            break;
        case Qt::Key_Home:
            // Home and End only move pages on the list; in the description they keep moving the
            // text cursor.
            step = watched == m_list ? TPropertySection::StepFirst : -1;
            break;
        case Qt::Key_End:
            step = watched == m_list ? TPropertySection::StepLast : -1;
            break;
        default:
            break;
        }
        // Other keys, or any key while the section is hidden, fall through. A handled key is
        // consumed, so the widget does not also scroll.
        if (step < 0 || !m_section->Widget()->isVisible())
            return false;
        m_section->Step(step);
        return true;
    }

private:
    TPropertySection* m_section;
    QObject* m_list;
};

// Own listings in either presentation.
bool IsOwnMode(int mode)
{
    return mode == TRMOwnAmpliado || mode == TRMOwnResumido;
}

} // namespace

TPropertySection::TPropertySection(QWidget* content, QObject* parent) : TSection(parent)
{
    // The controls come first, because both connection steps refer to them.
    BuildControls(content);
    ConnectList();
    ConnectCard();
}

void TPropertySection::BuildControls(QWidget* content)
{
    layoutProps = NewSectionWidget(content, u"layoutProps"_s, u"Propiedades"_s);
    edtPropSearch = new QLineEdit(layoutProps);
    edtPropSearch->setObjectName(u"edtPropSearch"_s);
    // Typed codes are capped at 16 characters.
    edtPropSearch->setMaxLength(16);
    edtPropSearch->setPlaceholderText(u"Código de la propiedad"_s);
    edtPropSearch->setToolTip(u"Escriba el código (por ejemplo 0007-00012) o el código interno y presione Enter."_s);
    edtPropSearch->setFixedWidth(220);

    // "Marcadas" with its counter, beside the quick search.
    auto* marksRow = new QHBoxLayout;
    btnSLPropMarks = new QPushButton(u"Marcadas"_s, layoutProps);
    btnSLPropMarks->setObjectName(u"btnSLPropMarks"_s);
    lblBtnPropMarks2 = new QLabel(layoutProps);
    lblBtnPropMarks2->setObjectName(u"lblBtnPropMarks2"_s);
    // "Marcadas" shows as current while the marked list is shown.
    btnSLPropMarks->setCheckable(true);
    btnSLPropMarks->setStyleSheet(u"QPushButton:checked { background: #01548E; color: white; }"_s);
    marksRow->addWidget(btnSLPropMarks);
    marksRow->addWidget(lblBtnPropMarks2);
    marksRow->addSpacing(16);
    btnSLPropSelections = new QPushButton(u"Selecciones"_s, layoutProps);
    btnSLPropSelections->setObjectName(u"btnSLPropSelections"_s);
    lblBtnPropSelections2 = new QLabel(layoutProps);
    lblBtnPropSelections2->setObjectName(u"lblBtnPropSelections2"_s);
    marksRow->addWidget(btnSLPropSelections);
    marksRow->addWidget(lblBtnPropSelections2);
    marksRow->addStretch(1);
    auto* searchCaption = new QLabel(u"Buscar por código:"_s, layoutProps);
    searchCaption->setObjectName(u"lblPropSearch"_s);
    searchCaption->setBuddy(edtPropSearch);
    marksRow->addWidget(searchCaption);
    marksRow->addWidget(edtPropSearch);
    static_cast<QVBoxLayout*>(layoutProps->layout())->addLayout(marksRow);

    // The property list takes the section's width; the filter's controls wait beside it.
    PropertyList = new TPropertyList(layoutProps);
    auto* props = new QHBoxLayout;
    // The list takes stretch 3, the card 4 and the filter a fixed 340 pixels. The card starts
    // hidden, so at first only the list and the filter share the row.
    props->addWidget(PropertyList, 3);
    static_cast<QVBoxLayout*>(layoutProps->layout())->addLayout(props, 1);
    FilterPanel = new TFilterPanel(layoutProps);
    FilterPanel->setObjectName(u"rectFilter"_s);
    FilterPanel->setFixedWidth(340);
    props->addWidget(FilterPanel, 0);
    PropertyCard = new TPropertyCard(layoutProps);
    PropertyCard->hide();
    props->addWidget(PropertyCard, 4);
    btnPropCardBack = new QPushButton(u"Volver al listado"_s, layoutProps);
    btnPropCardBack->setObjectName(u"btnPropCardBack"_s);
    btnPropCardBack->hide();
    static_cast<QVBoxLayout*>(layoutProps->layout())->addWidget(btnPropCardBack, 0, Qt::AlignLeft);
    // Owned by the section through its QObject parent, so no member keeps it.
    new TPropertyKeys(this, PropertyList->lstboxResult, PropertyCard->mmoPropDesc);
}

void TPropertySection::ConnectList()
{
    connect(PropertyList, &TPropertyList::MarksChanged, this, &TPropertySection::RefreshMarksCounter);
    // The button is checkable, so a click toggles it by itself. RefreshListButtons sets its state
    // back from the list mode, including when the card refuses to close.
    connect(btnSLPropMarks, &QPushButton::clicked, this, [this] {
        if (!CloseCard()) {
            RefreshListButtons();
            return;
        }
        PropertyList->ShowMarked();
        RefreshListButtons();
    });
    connect(btnSLPropSelections, &QPushButton::clicked, this, &TPropertySection::SelectionsButton);
    connect(PropertyList, &TPropertyList::SelectionsChanged, this, &TPropertySection::RefreshListButtons);
    // Only changes to selections touch the counter here.
    connect(&DataChanges(), &TDataChanges::Changed, this, [this](int kinds) {
        if (kinds & TDataChanges::Selections)
            RefreshSelectionCount();
    });
    connect(PropertyList, &TPropertyList::ListShown, this, &TPropertySection::RefreshListButtons);
    // Before the filter is judged the user settles the marks (an empty filter still asks).
    // The list, its statement and the quick-search text stay until a filter is accepted:
    // a refused one leaves on screen rows that must still order and page as they are.
    connect(FilterPanel, &TFilterPanel::Applying, this, &TPropertySection::AskAboutMarks);
    connect(FilterPanel, &TFilterPanel::Apply, this, [this](const TFilterQuery& query) {
        PropertyList->ClearState(TListFamily::Search);
        edtPropSearch->clear();
        // Falls back to the expanded presentation when ModeForNewList gives no mode.
        int mode = ModeForNewList(TListFamily::Search, PresentationSetting());
        if (mode == TRMNone)
            mode = TRMAmpliado;
        PropertyList->ShowStatement(TListFamily::Search, query.BaseSql, query.OrderBy, query.SortKey, mode,
                                    PropertyListText::FilterFailed);
    });
    // The card must close first. Then come the marks question, a cleared quick search and a filter
    // reset with false, not the full reset that Initialise asks for, before the code list runs.
    connect(FilterPanel, &TFilterPanel::CodeListApply, this, [this](const QString& codes) {
        if (!CloseCard())
            return;
        AskAboutMarks();
        edtPropSearch->clear();
        FilterPanel->Reset(false);
        PropertyList->CodeListSearch(codes);
    });
    // Codes copied in another program while the section is open are offered at once.
    if (QClipboard* clipboard = QApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] {
            // Clipboard changes while the section is hidden are ignored; Shown examines the
            // clipboard on its own.
            if (layoutProps->isVisible())
                FilterPanel->ExamineClipboard();
        });
    // Leaving the filter returns to the agency's own listings.
    connect(FilterPanel, &TFilterPanel::Cancelled, this,
            [this] { PropertyList->ShowOwnProperties(PropertyListText::OwnFailed); });
    connect(PropertyList, &TPropertyList::RowOpened, this, [this](qint64, int record) { OpenCard(record); });
    connect(PropertyList, &TPropertyList::NewRequested, this, [this] {
        // The card first: on the current listing, or empty when the agency has none yet.
        TResultSet* rows = PropertyList->ResultSet();
        if (rows && rows->RecordCount() > 0) {
            // The card opens on the list's current row, clamped into range, so a row of -1 becomes
            // 0.
            if (!OpenCard(std::clamp(rows->Row(), 0, rows->RecordCount() - 1)))
                return;
        } else {
            ShowCard();
        }
        // If the new form does not start and the card holds no listing, nothing is left to show,
        // so the card closes.
        if (!PropertyCard->StartEdit(EditNew) && PropertyCard->PropertyCode() <= 0)
            CloseCard();
    });
    connect(PropertyList, &TPropertyList::OwnRowAction, this, [this](qint64 code, int action) {
        TResultSet* rows = PropertyList->ResultSet();
        if (!rows)
            return;
        // Finds the row by listing code. The action runs only if the gate lets the card open and
        // the card ends up on that same listing.
        for (int record = 0; record < rows->RecordCount(); ++record) {
            rows->Seek(record);
            if (rows->AsInt64(u"Prop_Codigo"_s) != code)
                continue;
            if (!OpenCard(record) || PropertyCard->PropertyCode() != code)
                return;
            // 0 modifies, 1 withdraws, and any other value asks for recovery.
            if (action == 0)
                PropertyCard->StartEdit(EditModify);
            else if (action == 1)
                PropertyCard->Actions()->WithdrawProperty();
            else
                PropertyCard->Actions()->RequestRecovery();
            return;
        }
    });
    // With PropertyList as context, the connection is dropped along with the list. Blank text does
    // nothing, and a card that refuses to close keeps the search from running.
    connect(edtPropSearch, &QLineEdit::returnPressed, PropertyList, [this] {
        if (edtPropSearch->text().trimmed().isEmpty() || !CloseCard())
            return;
        FilterPanel->Reset(false);
        PropertyList->QuickSearch(edtPropSearch->text());
    });
    // Codes are typed with letters, digits, blanks and "-" only; a pasted text with anything
    // else is no code at all.
    edtPropSearch->installEventFilter(this);
    // eventFilter handles typed characters; this handler catches pasted text and clears the field
    // when it holds anything outside the code characters.
    connect(edtPropSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && !IsCodeChars(text))
            edtPropSearch->clear();
    });
    // The list's cancel also clears the quick search before returning to the own listings.
    connect(PropertyList, &TPropertyList::Cancelled, this, [this] {
        edtPropSearch->clear();
        PropertyList->ShowOwnProperties(PropertyListText::OwnFailed);
    });
}

void TPropertySection::ConnectCard()
{
    connect(btnPropCardBack, &QPushButton::clicked, this, &TPropertySection::CloseCard);
    connect(PropertyCard, &TPropertyCard::MarksChanged, this, &TPropertySection::RefreshMarksCounter);
    // While the card is a form, the way back to the list is its Cancel button.
    connect(PropertyCard, &TPropertyCard::EditModeChanged, this, [this](bool editing) {
        // The back button shows only while the card is shown and not editing.
        btnPropCardBack->setVisible(!editing && ResultMode == TRMFicha);
        // A new listing cancelled where there was none to go back to: the list again.
        if (!editing && ResultMode == TRMFicha && PropertyCard->PropertyCode() <= 0)
            QTimer::singleShot(0, this, [this] { CloseCard(); });
    });
    connect(PropertyCard, &TPropertyCard::PropertiesChanged, this, &TPropertySection::OwnListingChanged);
    // Shared by the four navigation signals, and each connection holds its own copy.
    const auto step = [this](int delta, bool absolute) {
        // The card steps through the whole list, not only the rows read before its count.
        PropertyList->CompleteResult();
        TResultSet* rows = PropertyList->ResultSet();
        if (!rows || rows->RecordCount() == 0)
            return;
        // Absolute steps go to the first or the last row; relative ones add delta to the current
        // row. With 10 rows, Next from row 9 gives 10, which clamps to 9, so the last card opens
        // again.
        const int target = absolute ? (delta < 0 ? 0 : rows->RecordCount() - 1) : rows->Row() + delta;
        OpenCard(std::clamp(target, 0, rows->RecordCount() - 1));
    };
    connect(PropertyCard, &TPropertyCard::NavigateFirst, this, [step] { step(-1, true); });
    connect(PropertyCard, &TPropertyCard::NavigatePrevious, this, [step] { step(-1, false); });
    connect(PropertyCard, &TPropertyCard::NavigateNext, this, [step] { step(1, false); });
    connect(PropertyCard, &TPropertyCard::NavigateLast, this, [step] { step(1, true); });
}

void TPropertySection::Initialise()
{
    // Neither a list mode nor a card mode is set yet.
    ResultMode = PreviousResultMode = TRMNone;
    PropertyList->ResetStates();
    RefreshMarksCounter(Marks().Count());
    RefreshSelectionCount();
    // The panel was built before the data was open: its lists, currencies and date ranges
    // come from the data and the user now known.
    FilterPanel->Reset(true);
    FilterPanel->StoredSearches()->Reset();
    edtPropSearch->clear();
    // The stored default own filter is used only when it indexes an item of the combo box; -1, or
    // a value past the end, selects the first item.
    const int stored = ReadSetting(Setting::DefaultOwnFilter).toInt();
    QComboBox* fastFilter = PropertyList->cboOwnFastFilter;
    fastFilter->setCurrentIndex(stored >= 0 && stored < fastFilter->count() ? stored : 0);
    // Needs the filter fields to be already built under layoutProps.
    SetFilterTabOrder();
}

void TPropertySection::SetFilterTabOrder()
{
    // The tab chain runs through these object names, looked up among all descendants of
    // layoutProps. A renamed or removed field makes this method throw std::runtime_error with the
    // field's name.
    static const char* const order[] = {
        "edtPropSearch",         "edtFilterPrecioDesde",  "edtFilterPrecioHasta", "cboFilterMoneda",
        "edtFilterIngresoDesde", "edtFilterIngresoHasta", "edtFilterModDesde",    "edtFilterModHasta",
        "edtFilterTnoDesde",     "edtFilterTnoHasta",     "edtFilterCubDesde",    "edtFilterCubHasta",
        "edtFilterDormDesde",    "edtFilterDormHasta",    "edtFilterAmbDesde",    "edtFilterAmbHasta",
        "edtFilterPlantasDesde", "edtFilterPlantasHasta", "edtFilterBanosDesde",  "edtFilterBanosHasta",
        "edtFilterAnoDesde",     "edtFilterAnoHasta",     "edtFilterTexto",       "chkFilterValoresEnCero"};
    QWidget* previous = nullptr;
    for (const char* name : order) {
        QWidget* field = layoutProps->findChild<QWidget*>(QString::fromLatin1(name));
        if (!field)
            throw std::runtime_error(std::string("missing filter field ") + name);
        if (previous)
            QWidget::setTabOrder(previous, field);
        previous = field;
    }
}

void TPropertySection::Shown()
{
    // The section opens on the agency's own listings; the gate was passed before it was
    // left, so no edit stands in the way here.
    CloseCard();
    PropertyList->ShowOwnProperties(PropertyListText::OwnFailed);
    // Offers codes that are already on the clipboard when the section opens.
    FilterPanel->ExamineClipboard();
}

bool TPropertySection::CanLeave(bool closing)
{
    // The card's own gate, asked with the closing question when the application is closing.
    return PropertyCard->CanLeave(closing ? OwnListingText::CloseQuestion : OwnListingText::LeaveQuestion);
}

bool TPropertySection::PendingEdit() const
{
    // True while the card's listing session is active.
    return PropertyCard->Session().IsActive();
}

bool TPropertySection::HandleKey(QKeyEvent* event)
{
    // Unlike TPropertyKeys, Shift does not block these keys here; only Ctrl and Alt do.
    if (!layoutProps->isVisible() || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const std::pair<int, TStep> keys[] = {{Qt::Key_PageUp, StepPrevious},
                                          {Qt::Key_PageDown, StepNext},
                                          {Qt::Key_End, StepLast},
                                          {Qt::Key_Home, StepFirst}};
    for (const auto& [key, step] : keys)
        if (event->key() == key) {
            // A matched key is consumed; other keys return false so the caller can route them.
            Step(step);
            return true;
        }
    return false;
}

void TPropertySection::Step(int step)
{
    // Outside the card, the list pages through its rows by itself.
    if (ResultMode != TRMFicha) {
        PropertyList->Navigate(step);
        return;
    }
    // In the card, each step becomes the matching navigation signal, which the step lambda in
    // ConnectCard handles. Any value other than the first three means the last row.
    switch (step) {
    case StepFirst:
        Q_EMIT PropertyCard->NavigateFirst();
        break;
    case StepPrevious:
        Q_EMIT PropertyCard->NavigatePrevious();
        break;
    case StepNext:
        Q_EMIT PropertyCard->NavigateNext();
        break;
    default:
        Q_EMIT PropertyCard->NavigateLast();
        break;
    }
}

bool TPropertySection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtPropSearch && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Blocks a key whose text starts with a printable character outside the code set. Editing
        // keys such as Backspace carry no printable text and pass through.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !IsCodeChars(typed))
            return true;
    }
    return TSection::eventFilter(watched, event);
}

void TPropertySection::ShowCard()
{
    // PreviousResultMode is recorded only on entering the card, so stepping from card to card
    // keeps the list mode to return to.
    if (ResultMode != TRMFicha) {
        PreviousResultMode = PropertyList->CurrentMode();
        ResultMode = TRMFicha;
    }
    PropertyList->hide();
    FilterPanel->hide();
    PropertyCard->show();
    // Hidden while the card is editing, where the form's Cancel leads back.
    btnPropCardBack->setVisible(PropertyCard->EditMode() == 0);
    RefreshListButtons();
}

bool TPropertySection::OpenCard(int record)
{
    TResultSet* rows = PropertyList->ResultSet();
    // Returns false when there is no result set or the record is out of range.
    if (!rows || record < 0 || record >= rows->RecordCount())
        return false;
    if (!PropertyCard->CanLeave(OwnListingText::LeaveQuestion))
        return false;
    // The gate may have saved the listing and read the list again: the row is looked up anew.
    rows = PropertyList->ResultSet();
    // Bounds are checked again, because the re-read list may be shorter.
    if (!rows || record >= rows->RecordCount())
        return false;
    // The seek also leaves the list's current row on this record; CloseCard and the step lambda
    // read it back from there.
    rows->Seek(record);
    const qint64 code = rows->AsInt64(u"Prop_Codigo"_s);
    ShowCard();
    // Cards seen while dimming is on fade in the lists.
    if (ReadSetting(Setting::MarkVisitedProps) == u"True"_s)
        Marks().Visit(code);
    PropertyCard->ShowProperty(code);
    // The position is one-based: record 0 of 25 shows as 1 of 25.
    PropertyCard->SetNavigation(record + 1, rows->RecordCount());
    RefreshListButtons();
    return true;
}

bool TPropertySection::CloseCard()
{
    // When no card is shown, the card counts as already closed.
    if (ResultMode != TRMFicha)
        return true;
    if (!PropertyCard->CanLeave(OwnListingText::LeaveQuestion))
        return false;
    // Checked again after the gate: if the card was already left while the question was open, the
    // list is not brought back a second time.
    if (ResultMode != TRMFicha)
        return true;
    PropertyCard->hide();
    btnPropCardBack->hide();
    PropertyList->show();
    FilterPanel->show();
    // Returns to the list mode recorded by ShowCard.
    ResultMode = PreviousResultMode;
    // The list opens again on the page of the card's property, and keeps that property in
    // view when its size settles.
    if (TResultSet* rows = PropertyList->ResultSet())
        PropertyList->ShowRecord(rows->Row());
    RefreshListButtons();
    return true;
}

void TPropertySection::OwnListingChanged(qint64 code)
{
    // A saved, suspended or withdrawn listing: the list the card came from is read again and
    // the card stands on the listing in it; a listing gone from it leaves the card for the list.
    if (ResultMode != TRMFicha || PreviousResultMode == TRMNone || PreviousResultMode == TRMSelecciones)
        return;
    // Own lists are always read again. For other families, a failed reload stops here and leaves
    // the card as it is.
    if (IsOwnMode(PreviousResultMode))
        PropertyList->ShowOwnProperties(PropertyListText::OwnFailed);
    else if (!PropertyList->ReloadFamily(PreviousResultMode, PropertyListText::FilterFailed))
        return;
    // Loads every row, so the listing can be found even past the rows read so far.
    PropertyList->CompleteResult();
    TResultSet* rows = PropertyList->ResultSet();
    // A code of 0 or less skips the search.
    for (int record = 0; rows && code > 0 && record < rows->RecordCount(); ++record) {
        rows->Seek(record);
        if (rows->AsInt64(u"Prop_Codigo"_s) == code) {
            OpenCard(record);
            return;
        }
    }
    // Gone from the own listings (or for good): back to the list. A search that does not
    // find the listing just saved (a new one, one changed out of it) leaves its card shown.
    if (code <= 0 || IsOwnMode(PreviousResultMode))
        CloseCard();
}

void TPropertySection::AskAboutMarks()
{
    // Asked only when marks exist. Answering no clears both the marks and the counter.
    if (Marks().Count() > 0 && !AskConfirmation(PropertySectionText::KeepMarksForSearch)) {
        Marks().Clear();
        RefreshMarksCounter(0);
    }
}

void TPropertySection::RefreshMarksCounter(int count)
{
    // Also refreshes the buttons, because the marked button's enabled state depends on the count.
    lblBtnPropMarks2->setText(PluralText(u"%s propiedad"_s, u"%s propiedades"_s, count));
    RefreshListButtons();
}

void TPropertySection::RefreshListButtons()
{
    // While the card shows, the buttons follow the list it came from, but the marked button is
    // never checked then.
    const int mode = ResultMode == TRMFicha ? PreviousResultMode : PropertyList->CurrentMode();
    // When the list has no current mode, its previous mode decides whether the marked list counts
    // as shown.
    const bool marksShown =
        ResultMode != TRMFicha && (mode == TRMMarkAmpliado || mode == TRMMarkResumido ||
                                   (mode == TRMNone && (PropertyList->PreviousMode() == TRMMarkAmpliado ||
                                                        PropertyList->PreviousMode() == TRMMarkResumido)));
    btnSLPropMarks->setChecked(marksShown);
    // Enabled when marks exist or while the marked list is on screen; a disabled button explains
    // itself in its tooltip.
    btnSLPropMarks->setEnabled(Marks().Count() > 0 || marksShown);
    btnSLPropMarks->setToolTip(btnSLPropMarks->isEnabled() ? QString() : u"No hay propiedades marcadas"_s);
    const bool fromSelection = ResultMode == TRMFicha && (PreviousResultMode == TRMSelecPropAmpliado ||
                                                          PreviousResultMode == TRMSelecPropResumido);
    QString second;
    // From a card opened in a selection's properties, the button becomes the way back;
    // SelectionsButton handles that case first.
    if (fromSelection) {
        btnSLPropSelections->setText(u"Volver"_s);
        second = u"al listado"_s;
    } else {
        btnSLPropSelections->setText(u"Selecciones"_s);
        // "Ver todas" replaces the count while one client's selections are shown, and a negative
        // count shows as 0.
        second = PropertyList->SelectionsClient() > 0 && mode == TRMSelecciones
                     ? u"Ver todas"_s
                     : PluralText(u"%s guardada"_s, u"%s guardadas"_s, std::max(0, m_selectionCount));
    }
    lblBtnPropSelections2->setText(second);
}

void TPropertySection::SelectionsButton()
{
    // From a card opened in a selection's properties: back to that list.
    if (ResultMode == TRMFicha &&
        (PreviousResultMode == TRMSelecPropAmpliado || PreviousResultMode == TRMSelecPropResumido)) {
        CloseCard();
        RefreshListButtons();
        return;
    }
    const bool shown = PropertyList->CurrentMode() == TRMSelecciones;
    // The selections list opens when any are counted, when it is already shown, or when another
    // user shares one with this user; otherwise an explanation is shown.
    if (m_selectionCount > 0 || shown || Selections::AnythingSharedWithMe()) {
        if (CloseCard())
            PropertyList->ShowSelections();
        return;
    }
    ShowInformation(PropertySectionText::NoSelections);
}

void TPropertySection::ShowSearchStatement(const QString& where)
{
    // Appends the WHERE text to the base property query, ordered by Ubicacion. A presentation
    // setting of "0" gives summary rows; any other value gives expanded rows.
    PropertyList->ShowStatement(TListFamily::Search, PropertyQuerySql() + where, OrderByClause(u"Ubicacion"_s, false),
                                u"Ubicacion"_s, PresentationSetting() == u"0"_s ? TRMSrchResumido : TRMSrchAmpliado,
                                PropertyListText::QuickSearchFailed);
}

void TPropertySection::ShowOwnerProperties(int owner)
{
    ShowSearchStatement(OwnerPropertiesWhere(owner));
}

void TPropertySection::ShowSellerProperties(int seller)
{
    // Restricted to the current agency's listings for that seller.
    ShowSearchStatement(SellerPropertiesWhere(CurrentAgencyCode(), seller));
}

void TPropertySection::ShowClientSelections(int client, const QString& name)
{
    PropertyList->ShowSelections(client, name);
}

void TPropertySection::OpenClientSearch(int client, const QString& name)
{
    FilterPanel->StoredSearches()->OpenClientView(client, name);
}

void TPropertySection::DataChanged(int kinds)
{
    // After a synchronisation, the selection count, the stored searches and the filter panel's
    // data are all refreshed. A change to stored searches alone refreshes only the stored
    // searches.
    if (kinds & TDataChanges::Synchronised)
        RefreshSelectionCount();
    if (kinds & (TDataChanges::StoredSearches | TDataChanges::Synchronised))
        FilterPanel->StoredSearches()->Refresh(true);
    if (kinds & TDataChanges::Synchronised)
        FilterPanel->DataChanged();
}

void TPropertySection::RefreshSelectionCount()
{
    // Recounts the listed selections and updates the button captions.
    m_selectionCount = Selections::CountListed();
    RefreshListButtons();
}

void TPropertySection::FreeResults()
{
    // Releases the list's result set.
    PropertyList->FreeResultSet();
}
