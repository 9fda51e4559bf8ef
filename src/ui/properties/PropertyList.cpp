/*
 * Shows one page at a time of a result held by a TResultListSession: property rows, or the user's
 * saved selections. Each Show… method builds a statement, and ShowStatement opens it reading only
 * LongestPage rows first, lets ShowList pick the mode, headers and page, and then starts the
 * count. ShowPage turns the codes of one page into row widgets through TPropertyRows, and
 * FinishPage sets the page label, the navigation buttons and the remembered position. The count
 * arrives later through NumberKnown and Counted, which finish or redraw the page shown. Each list
 * family keeps its mode, order and position in a TAppQuery, and m_filling blocks re-entry while a
 * page is being built.
 */
#include "ui/properties/PropertyList.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "records/UserData.h"
#include "search/Filter.h"
#include "search/ListStatements.h"
#include "search/Marks.h"
#include "search/PropertyQuery.h"
#include "selections/Selections.h"
#include "sync/Session.h"
#include "sync/SyncData.h"
#include "ui/properties/ListCells.h"
#include "ui/properties/PageStripBar.h"
#include "ui/properties/PropertyRows.h"
#include "ui/reports/Reports.h"
#include "ui/selections/SelectionDialogs.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace ListCells;

namespace PropertyListText {
// Every load path has its own message; the bracketed code tells them apart when the user reports
// it.
const QString FilterFailed = u"Error al ejecutar el filtro. [CODE F01]"_s;
const QString QuickSearchFailed = u"Error al cargar el listado. [CODE F02]"_s;
const QString OrderFailed = u"Error al ordenar el listado. [CODE F03]"_s;
const QString OwnFailed = u"Error al cargar el listado. [CODE F04]"_s;
const QString OwnFilterFailed = u"Error al cargar el listado. [CODE F05]"_s;
const QString MarksFailed = u"Error al cargar el listado. [CODE F06]"_s;
const QString SelectionsFailed = u"Error al cargar las selecciones. [CODE F07]"_s;
const QString SelectionPropertiesFailed = u"Error al cargar el listado. [CODE F08]"_s;
const QString PageFailed = u"Error al cargar los datos de la propiedad  [CODE P01]"_s;
const QString Counting = u"contando propiedades…"_s;
const QString MarkFailed = u"Error al indicar los ítems marcados."_s;
const QString UnmarkFailed = u"Se produjo un error al desmarcar la propiedad."_s;
const QString MarksPruned = u"Algunas propiedades marcadas ya no están vigentes y se quitaron de las marcadas."_s;
const QString DeleteQuestion = u"¿Desea eliminar la selección \"%1\"?"_s;
const QString DeleteFailed = u"No se pudo eliminar la selección."_s;
const QString OthersNotShared = u"Las selecciones de otros usuarios no pueden compartirse."_s;
} // namespace PropertyListText

namespace {

// The position of an item is what matters: ShowOwnProperties passes the combo's current index to
// OwnPropertiesWhere, so reordering these entries changes which filter each one applies.
const char* const kFastFilters[] = {"Todas",
                                    "Activas",
                                    "Activas públicas",
                                    "Activas y Suspendidas",
                                    "Suspendidas",
                                    "Bajas",
                                    "Bajas y Suspendidas",
                                    "Privadas",
                                    "Mis propiedades",
                                    "Pendientes de envío",
                                    "Casas",
                                    "Departamentos",
                                    "Duplex, Loft, PH",
                                    "Locales",
                                    "Oficinas",
                                    "Lotes"};

} // namespace

// Builds a toolbar row, four column headers, the paged list and a navigation row, stacked in one
// column, and wires the session's count signals and the row widgets' signals.
TPropertyList::TPropertyList(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"layoutPropList"_s);
    // The session holds the result, the per-family states and the background count; its three
    // count signals drive the count label and the re-finishing of the shown page.
    m_session = new TResultListSession(this);
    connect(m_session, &TResultListSession::CountKnown, this, &TPropertyList::NumberKnown);
    connect(m_session, &TResultListSession::Counted, this, &TPropertyList::Counted);
    connect(m_session, &TResultListSession::CountFailed, this, &TPropertyList::CountFailed);
    m_rows = new TPropertyRows(this);
    connect(m_rows, &TPropertyRows::MarksChanged, this, &TPropertyList::MarksChanged);
    connect(m_rows, &TPropertyRows::OwnRowAction, this, &TPropertyList::OwnRowAction);
    // The list is shown again once the click that changed it has been handled.
    connect(m_rows, &TPropertyRows::MarkedRowRemoved, this,
            [this] { QTimer::singleShot(0, this, &TPropertyList::ShowMarked); });
    // The same selection (m_selection, m_selectionName) is reopened once the click that removed a
    // member has been handled.
    connect(m_rows, &TPropertyRows::SelectionMemberRemoved, this,
            [this] { QTimer::singleShot(0, this, [this] { ShowSelectionProperties(m_selection, m_selectionName); }); });
    // m_chosen holds the codes of the selections ticked on the selections list, without
    // duplicates; the share and merge buttons follow it.
    connect(m_rows, &TPropertyRows::SelectionChosen, this, [this](qint64 code, bool on) {
        if (on && !m_chosen.contains(code))
            m_chosen << code;
        else if (!on)
            m_chosen.removeAll(code);
        RefreshSelectionButtons();
    });
    connect(m_rows, &TPropertyRows::SelectionShareAsked, this, &TPropertyList::ShareSelection);
    // After an edit, the selections list is reloaded for the same client it was showing.
    connect(m_rows, &TPropertyRows::SelectionsEdited, this,
            [this] { ShowSelections(m_selectionsClient, m_selectionsClientName); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Every pixel of height left to the list is a better chance of one more row.
    column->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    lblPropListTitle = Text(this, u"lblPropListTitle"_s);
    SetStyleRole(lblPropListTitle, u"title"_s);
    lblPropListCount = Text(this, u"lblPropListCount"_s);
    toolbar->addWidget(lblPropListTitle);
    toolbar->addWidget(lblPropListCount);
    toolbar->addStretch(1);
    cboOwnFastFilter = new QComboBox(this);
    cboOwnFastFilter->setObjectName(u"cboOwnFastFilter"_s);
    for (const char* item : kFastFilters)
        cboOwnFastFilter->addItem(QString::fromUtf8(item));
    // activated fires only on the user's choice, so filling the combo does not reload the list.
    connect(cboOwnFastFilter, &QComboBox::activated, this,
            [this] { ShowOwnProperties(PropertyListText::OwnFilterFailed); });
    toolbar->addWidget(cboOwnFastFilter);
    // Every toolbar button goes through this helper so they share the compact style and end up in
    // the toolbar in creation order.
    const auto button = [this, toolbar](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setStyleSheet(u"QPushButton { min-height: 18px; padding: 1px 10px; }"_s);
        toolbar->addWidget(b);
        return b;
    };
    btnPropListNew = button(u"btnPropListNew"_s, u"Nueva"_s);
    connect(btnPropListNew, &QPushButton::clicked, this, [this] {
        // After the click: the list gives way to the card.
        QTimer::singleShot(0, this, [this] { Q_EMIT NewRequested(); });
    });
    btnPropListExpanded = button(u"btnPropListExpanded"_s, u"Ampliado"_s);
    btnPropListSummary = button(u"btnPropListSummary"_s, u"Resumido"_s);
    btnPropListCancel = button(u"btnPropListCancel"_s, u"Cancelar"_s);
    connect(btnPropListExpanded, &QPushButton::clicked, this, [this] { SwitchLayout(true); });
    connect(btnPropListSummary, &QPushButton::clicked, this, [this] { SwitchLayout(false); });
    connect(btnPropListCancel, &QPushButton::clicked, this, &TPropertyList::Cancelled);
    btnPropListReport = button(u"btnPropListReport"_s, u"Reporte"_s);
    btnPropListReport->setToolTip(u"Imprimir, guardar o enviar un reporte de las propiedades de la lista"_s);
    btnPropListExport = button(u"btnPropListExport"_s, u"Exportar"_s);
    btnPropListExport->setToolTip(u"Guardar la lista como planilla de cálculo"_s);
    // Narrow, so that the list's title keeps as much of its room as it can.
    for (QPushButton* b : {btnPropListReport, btnPropListExport})
        b->setStyleSheet(u"QPushButton { min-height: 18px; padding: 1px 6px; }"_s);
    // Both read WholeListCodes, so they wait for a list still being counted rather than using only
    // the rows read so far.
    connect(btnPropListReport, &QPushButton::clicked, this,
            [this] { OpenReportDialog(window(), TReportDataset(WholeListCodes())); });
    connect(btnPropListExport, &QPushButton::clicked, this,
            [this] { ExportPropertiesFile(window(), TReportDataset(WholeListCodes())); });
    btnPropMarkQuitar = button(u"btnPropMarkQuitar"_s, u"Quitar"_s);
    btnPropMarkQuitar->setToolTip(u"Desmarcar todas las propiedades"_s);
    btnSelectSave = button(u"btnSelectSave"_s, u"Guardar"_s);
    btnSelectSave->setToolTip(u"Guardar las marcadas como una selección"_s);
    btnSelectShare = button(u"btnSelectShare"_s, u"Compartir\nselecciones"_s);
    btnSelectJoin = button(u"btnSelectJoin"_s, u"Manipular\nselecciones"_s);
    btnSelectOthers = button(u"btnSelectOthers"_s, u"Selecciones de\notros usuarios"_s);
    // These stay hidden until ShowHeaders shows them for the marks list or the selections list.
    for (QPushButton* b : {btnPropMarkQuitar, btnSelectSave, btnSelectShare, btnSelectJoin, btnSelectOthers})
        b->hide();
    connect(btnPropMarkQuitar, &QPushButton::clicked, this, &TPropertyList::ClearMarks);
    connect(btnSelectSave, &QPushButton::clicked, this, &TPropertyList::SaveMarks);
    connect(btnSelectShare, &QPushButton::clicked, this, &TPropertyList::ShareChosen);
    connect(btnSelectJoin, &QPushButton::clicked, this, &TPropertyList::MergeChosen);
    // With no code the dialog is prepared without a single selection, unlike ShareSelection, which
    // passes the code of a selection that is not the user's own.
    connect(btnSelectOthers, &QPushButton::clicked, this, [this] { ShowOthers(std::nullopt); });
    column->addLayout(toolbar);

    BuildHeaders();
    // All four headers sit in the column, but ShowHeaders makes exactly one of them visible for
    // the current mode.
    for (QWidget* header : {rectHeaderExp, rectHeaderRes, rectHeaderOwnRes, rectHeaderSelec})
        column->addWidget(header);

    lstboxResult = new QListWidget(this);
    lstboxResult->setObjectName(u"lstboxResult"_s);
    // Paging replaces scrolling: PageSize fills the viewport's height with whole rows, so no row
    // should need a scrollbar.
    lstboxResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstboxResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstboxResult->setAlternatingRowColors(true);
    lstboxResult->setSelectionMode(QAbstractItemView::NoSelection);
    // The clicked item's row indexes m_pageCodes; a row outside it, or with an empty code, is
    // ignored.
    connect(lstboxResult, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = lstboxResult->row(item);
        if (row < 0 || row >= m_pageCodes.size() || m_pageCodes[row].isEmpty())
            return;
        if (m_mode == TRMSelecciones) {
            // Once this click has been handled: the list it came from goes away.
            const qint64 code = m_pageCodes[row].toLongLong();
            // FillSelectionPage stores the selection's name under UserRole + 1.
            const QString name = item->data(Qt::UserRole + 1).toString();
            QTimer::singleShot(0, this, [this, code, name] { ShowSelectionProperties(code, name); });
            return;
        }
        // UserRole holds the row's index in the whole list (first + i), not its place on the page.
        Q_EMIT RowOpened(m_pageCodes[row].toLongLong(), item->data(Qt::UserRole).toInt());
    });
    column->addWidget(lstboxResult, 1);

    // The empty-list picture and text are children of the viewport, so ShowList can centre them
    // over the list area.
    imgEmptyList = Text(lstboxResult->viewport(), u"imgEmptyListProps"_s);
    imgEmptyList->setPixmap(AppPicture(u"imgEmptyList"_s));
    lblEmptyList = Text(lstboxResult->viewport(), u"lblEmptyListProps"_s);
    imgEmptyList->hide();
    lblEmptyList->hide();

    auto* navigation = new QHBoxLayout;
    // Each navigation button passes a step to Navigate: 0 first, 1 previous, 2 next, 3 last; all
    // start disabled until FinishPage enables them.
    const auto nav = [this, navigation](const QString& name, const QString& text, int step) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setEnabled(false);
        b->setStyleSheet(u"QPushButton { min-height: 18px; padding: 1px 10px; }"_s);
        connect(b, &QPushButton::clicked, this, [this, step] { Navigate(step); });
        navigation->addWidget(b);
        return b;
    };
    btnPropNavFirst = nav(u"btnPropNavFirst"_s, u"|<"_s, 0);
    btnPropNavLeft = nav(u"btnPropNavLeft"_s, u"<"_s, 1);
    lblPropPage = Text(this, u"lblPropPage"_s, PageLabelText(0, 0));
    // Wide enough for four-digit page numbers, so the row does not shift as the label changes.
    lblPropPage->setMinimumWidth(lblPropPage->fontMetrics().horizontalAdvance(u"Página: 0000 / 0000"_s));
    // Clicks on the label go through eventFilter, which offers a jump to any page.
    lblPropPage->installEventFilter(this);
    navigation->addWidget(lblPropPage);
    btnPropNavRight = nav(u"btnPropNavRight"_s, u">"_s, 2);
    btnPropNavLast = nav(u"btnPropNavLast"_s, u">|"_s, 3);
    // The strip shares the row of the navigation buttons, in the room they leave: a row of
    // its own, or a place over the foot of the list, would cost the list a row or hide part
    // of one. It shows as many page numbers as that room holds.
    rectPropResultPages = new TPageStripBar(this);
    connect(rectPropResultPages, &TPageStripBar::StepAsked, this, &TPropertyList::Navigate);
    connect(rectPropResultPages, &TPageStripBar::PageAsked, this, &TPropertyList::ShowPage);
    navigation->addWidget(rectPropResultPages, 1);
    column->addLayout(navigation);
    // Resizes of the viewport go through eventFilter, which defers ListResized so the page size
    // can be recomputed.
    lstboxResult->viewport()->installEventFilter(this);
    // Starts every list family without a remembered statement, order or position.
    ResetStates();
}

TPropertyList::~TPropertyList() = default;

// Builds the four header variants, each with its own column set and row-start width; every
// sortable caption calls OrderBy with its key.
void TPropertyList::BuildHeaders()
{
    const auto orderBy = [this](const QString& key) { OrderBy(key); };
    rectHeaderExp =
        BuildHeader(this, u"rectHeaderExp"_s, kPhotoWidth, TColumnSet::Expanded, u"txtSelectAll"_s, orderBy);
    rectHeaderRes = BuildHeader(this, u"rectHeaderRes"_s, kMarkWidth, TColumnSet::Summary, u"txtSelectAllR"_s, orderBy);
    rectHeaderOwnRes =
        BuildHeader(this, u"rectHeaderOwnRes"_s, kMarkWidth, TColumnSet::OwnSummary, u"Text3"_s, orderBy);
    // The selections header gets no select-all name, and its findChild lookup below is not made.
    rectHeaderSelec = BuildHeader(this, u"rectHeaderSelec"_s, kMarkWidth, TColumnSet::Selection, QString(), orderBy);
    txtSelectAll = rectHeaderExp->findChild<QCheckBox*>(u"txtSelectAll"_s);
    txtSelectAllR = rectHeaderRes->findChild<QCheckBox*>(u"txtSelectAllR"_s);
    Text3 = rectHeaderOwnRes->findChild<QCheckBox*>(u"Text3"_s);
    for (QCheckBox* box : {txtSelectAll, txtSelectAllR, Text3})
        connect(box, &QCheckBox::clicked, this, &TPropertyList::SelectAll);
}

// The strip is told whether the total is still unknown (counting with no known count), so it can
// show only the pages read so far.
void TPropertyList::FillStrip()
{
    rectPropResultPages->Show(m_page, m_pages, m_session->Counting() && m_session->KnownCount() < 0);
}

TAppQuery& TPropertyList::StateOf(TListFamily family)
{
    return m_session->State(family);
}

const TAppQuery& TPropertyList::State(TListFamily family) const
{
    return m_session->State(family);
}

void TPropertyList::ResetStates()
{
    m_session->ResetStates();
}

// The list widgets are cleared only when a result exists, and the session then releases it.
void TPropertyList::ReleaseResultSet()
{
    if (m_session->Result())
        lstboxResult->clear();
    m_session->Release();
}

void TPropertyList::FreeResultSet()
{
    lstboxResult->clear();
    m_session->Free();
}

bool TPropertyList::Counting() const
{
    return m_session->Counting();
}

TResultSet* TPropertyList::ResultSet() const
{
    return m_session->Result();
}

TResultSet* TPropertyList::PageRows() const
{
    return m_session->PageRows();
}

// The count became known before the whole list was read. If a page is shown and not being filled,
// FinishPage recomputes the page count from it. FinishPage moves the cursor to the page's last
// row, so the current row is saved and restored, clamped to the rows read: row 57 with 40 rows
// read goes back to 39.
void TPropertyList::NumberKnown(int rows)
{
    lblPropListCount->setText(ListCountText(m_mode, rows));
    TResultSet* result = m_session->Result();
    if (m_page > 0 && !m_filling && result) {
        const int size = m_shownPageSize > 0 ? m_shownPageSize : PageSize();
        const int row = result->Row();
        FinishPage(m_page, size * (m_page - 1), size);
        result->Seek(std::min(row, std::max(0, result->RecordCount() - 1)));
    }
    Q_EMIT ListCountKnown(rows);
}

// A failed count cannot be recovered here: it is logged and reported as a filter failure.
void TPropertyList::CountFailed(const QString& error)
{
    WriteLog(u"$8006"_s, error);
    FatalError(PropertyListText::FilterFailed);
}

// The whole list has been counted and read. When no page is shown, or one is being filled, only
// the signal is sent.
void TPropertyList::Counted(int rows)
{
    TResultSet* result = m_session->Result();
    lblPropListCount->setText(ListCountText(m_mode, rows));
    if (m_page <= 0 || m_filling) {
        Q_EMIT ListCounted(rows);
        return;
    }
    // The page shown stays unless the whole list puts other rows on it (ties the first
    // rows' statement broke otherwise, or rows changed meanwhile).
    const int row = result->Row();
    const int size = m_shownPageSize > 0 ? m_shownPageSize : PageSize();
    const int first = size * (m_page - 1);
    QStringList expected;
    // Collects the codes the full list now puts at the shown page's positions: page 3 of 10 rows
    // reads rows 20 to 29, stopping early where Seek fails past the end.
    for (int i = first; i < first + size && result->Seek(i); ++i)
        expected << QString::number(PropInteger(*result, u"Prop_Codigo"_s));
    // The cursor is restored before any redraw, clamped to the last row.
    result->Seek(std::min(row, std::max(0, rows - 1)));
    if (expected != m_pageCodes) {
        const int anchor = m_anchor;
        // ShowPage resets m_anchor to the first row of the page, so the remembered row is put back
        // afterwards and a later resize keeps it in view.
        ShowPage(std::clamp(m_page, 1, std::max(1, PageCount(rows, size))));
        m_anchor = anchor;
    } else {
        // Same rows: the page stays, and only the page count and the navigation are brought up to
        // date.
        m_pages = PageCount(rows, size);
        FinishPage(m_page, first, size);
        result->Seek(std::min(row, std::max(0, rows - 1)));
    }
    Q_EMIT ListCounted(rows);
}

void TPropertyList::CompleteResult()
{
    m_session->CompleteResult();
}

// The selections list holds selections, not properties, so it gives no property codes.
QList<qint64> TPropertyList::ListCodes() const
{
    if (m_mode == TRMSelecciones)
        return {};
    return m_session->Codes();
}

QList<qint64> TPropertyList::WholeListCodes()
{
    // A long list shows its first page before it is counted: a report or an export of it
    // waits for the rest of its codes instead of writing only the rows read so far.
    if (Counting()) {
        // The wait cursor covers the blocking read of the remaining rows.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CompleteResult();
        QApplication::restoreOverrideCursor();
    }
    return ListCodes();
}

// After an empty result ShowPage sets m_mode to TRMNone, so the previous mode still names the
// family whose rows are wanted.
std::unique_ptr<TResultSet> TPropertyList::FullResultSet() const
{
    return m_session->FullRows(FamilyOfMode(m_mode == TRMNone ? m_previousMode : m_mode));
}

// TRMNone uses the expanded height, and so does any expanded mode.
int TPropertyList::RowHeight() const
{
    if (m_mode == TRMSelecciones)
        return kSelectionRowHeight;
    return IsExpandedMode(m_mode) || m_mode == TRMNone ? kExpandedRowHeight : kSummaryRowHeight;
}

// Whole rows that fit the viewport: a 600 px viewport with 80 px rows gives 7. It is never below
// 1, even when the viewport is shorter than a row.
int TPropertyList::PageSize() const
{
    const int height = lstboxResult->viewport()->height();
    const int rows = RowHeight() < 1 ? 0 : height / RowHeight();
    // The codes of the shown rows are kept in a list as long as the page, so a tall window
    // shows every row that fits rather than stopping at a fixed count.
    return std::max(rows, 1);
}

// The number of rows the session reads before counting, passed to Open and Reorder, so the first
// page is full in any layout: 700 px with 30 px as the shortest row gives 700 / 30 + 1 = 24.
int TPropertyList::LongestPage() const
{
    // The shortest rows give the longest page, whichever layout the list takes.
    const int rowHeight = std::min({kExpandedRowHeight, kSummaryRowHeight, kSelectionRowHeight});
    // The list's own height when its viewport has not been laid out yet.
    const int height = std::max(lstboxResult->viewport()->height(), this->height());
    return std::max(1, height / std::max(1, rowHeight) + 1);
}

QStringList TPropertyList::PageCodes() const
{
    return m_pageCodes;
}

// Drops the old result first, so on failure the list stays cleared and a fatal error is shown.
// ShowList runs before StartCount, so the first page appears from the rows read up front while the
// rest is counted.
void TPropertyList::ShowStatement(TListFamily family, const QString& baseSql, const QString& orderBy,
                                  const QString& sortKey, int mode, const QString& failMessage)
{
    ReleaseResultSet();
    if (!m_session->Open(family, baseSql, orderBy, sortKey, LongestPage())) {
        FatalError(failMessage);
        return;
    }
    ShowList(mode);
    m_session->StartCount();
}

// Reopens a family with the statement, order and sort key it remembers. It returns false when the
// mode has no family or the family was never opened (empty BaseSql).
bool TPropertyList::ReloadFamily(int mode, const QString& failMessage)
{
    const TListFamily family = FamilyOfMode(mode);
    const TAppQuery state = StateOf(family);
    if (family == TListFamily::None || state.BaseSql.isEmpty())
        return false;
    ShowStatement(family, state.BaseSql, state.OrderBy, state.SortKey, mode, failMessage);
    return true;
}

// The layout comes from the presentation setting, or the expanded one when that gives none. An own
// list already on screen keeps its layout, and the fast-filter combo's index picks the filter.
void TPropertyList::ShowOwnProperties(const QString& failMessage)
{
    int mode = ModeForNewList(TListFamily::Own, PresentationSetting());
    if (mode == TRMNone)
        mode = TRMOwnAmpliado;
    if (m_mode == TRMOwnAmpliado || m_mode == TRMOwnResumido)
        mode = m_mode;
    ShowStatement(TListFamily::Own,
                  PropertyQuerySql() +
                      OwnPropertiesWhere(CurrentAgencyCode(), cboOwnFastFilter->currentIndex(), SessionUserCode),
                  OrderByClause(u"Ubicacion"_s, false), u"Ubicacion"_s, mode, failMessage);
}

// Returns false when building the query throws (logged) or yields no query; true means the search
// was started, even if opening it fails later.
bool TPropertyList::QuickSearch(const QString& text)
{
    std::optional<TFilterQuery> query;
    try {
        query = BuildQuickSearch(text);
    } catch (const std::exception& e) {
        WriteLog(u"$8005"_s, QString::fromUtf8(e.what()));
        return false;
    }
    if (!query)
        return false;
    ShowQuickQuery(*query);
    return true;
}

// A code list that cannot be turned into a query is only logged; the list on screen is left as it
// was.
void TPropertyList::CodeListSearch(const QString& codes)
{
    TFilterQuery query;
    try {
        query = BuildCodeListSearch(codes);
    } catch (const std::exception& e) {
        WriteLog(u"$8005"_s, QString::fromUtf8(e.what()));
        return;
    }
    ShowQuickQuery(query);
}

void TPropertyList::ClearState(TListFamily family)
{
    m_session->ClearState(family);
}

// Search lists have only two layouts: a summary setting gives the summary search mode, and
// anything else gives the expanded one.
void TPropertyList::ShowQuickQuery(const TFilterQuery& query)
{
    int mode = ModeForNewList(TListFamily::Search, PresentationSetting());
    mode = mode == TRMResumido ? TRMSrchResumido : TRMSrchAmpliado;
    // A new search starts from its first row.
    StateOf(TListFamily::Search) = {};
    ShowStatement(TListFamily::Search, query.BaseSql, query.OrderBy, query.SortKey, mode,
                  PropertyListText::QuickSearchFailed);
}

// Brings the toolbar and header in line with m_mode: which header, which buttons, the sort marker,
// the title and the count.
void TPropertyList::ShowHeaders()
{
    const bool summary = m_mode == TRMResumido || m_mode == TRMSrchResumido || m_mode == TRMMarkResumido ||
                         m_mode == TRMSelecPropResumido;
    rectHeaderRes->setVisible(summary);
    rectHeaderOwnRes->setVisible(m_mode == TRMOwnResumido);
    rectHeaderSelec->setVisible(m_mode == TRMSelecciones);
    rectHeaderExp->setVisible(!summary && m_mode != TRMOwnResumido && m_mode != TRMSelecciones);
    btnPropListCancel->setVisible(FamilyOfMode(m_mode) == TListFamily::Search);
    btnPropListSummary->setVisible(IsExpandedMode(m_mode));
    btnPropListExpanded->setVisible(!IsExpandedMode(m_mode) && m_mode != TRMSelecciones && m_mode != TRMNone);
    cboOwnFastFilter->setVisible(FamilyOfMode(m_mode) == TListFamily::Own);
    btnPropListNew->setVisible(FamilyOfMode(m_mode) == TListFamily::Own);
    if (btnPropListNew->isVisibleTo(this)) {
        // Role 2 may only consult, so the New button stays visible but disabled and its tooltip
        // says why.
        const bool readOnly = SessionUserRole() == 2;
        btnPropListNew->setEnabled(!readOnly);
        btnPropListNew->setToolTip(readOnly ? u"Su usuario solo puede consultar: no puede cargar propiedades."_s
                                            : u"Cargar una propiedad nueva de la inmobiliaria"_s);
    }
    const TListFamily shownFamily = FamilyOfMode(m_mode);
    const bool properties = m_mode != TRMSelecciones && m_mode != TRMNone;
    btnPropListReport->setVisible(properties);
    btnPropListExport->setVisible(properties);
    btnPropMarkQuitar->setVisible(shownFamily == TListFamily::Marks);
    btnSelectSave->setVisible(shownFamily == TListFamily::Marks);
    // Saving or clearing marks only makes sense with at least one mark.
    btnSelectSave->setEnabled(Marks().Count() > 0);
    btnPropMarkQuitar->setEnabled(Marks().Count() > 0);
    for (QPushButton* b : {btnSelectShare, btnSelectJoin, btnSelectOthers})
        b->setVisible(m_mode == TRMSelecciones || (m_mode == TRMNone && m_previousMode == TRMSelecciones));
    // The properties of a selection are not marked from their header.
    const bool selectAll = shownFamily != TListFamily::SelectionProperties;
    for (QCheckBox* box : {txtSelectAll, txtSelectAllR, Text3}) {
        box->setVisible(selectAll);
        // Every refresh of the headers unticks the select-all boxes, so they never carry a state
        // over from another page or list.
        box->setChecked(false);
    }

    const TAppQuery& state = State(FamilyOfMode(m_mode));
    // The captions line up with the cells of the rows, which sit inside the list's frame.
    const int inset = lstboxResult->frameWidth() + kRowMargin;
    for (QWidget* header : {rectHeaderExp, rectHeaderRes, rectHeaderOwnRes, rectHeaderSelec}) {
        header->layout()->setContentsMargins(inset, 0, inset, 0);
        for (THeaderLabel* label : header->findChildren<THeaderLabel*>()) {
            QString caption = label->property("caption").toString();
            // Only the caption whose sort key matches the family's current sort gets the arrow, ▼
            // for descending and ▲ otherwise.
            if (!caption.isEmpty() && label->property("sortKey").toString() == state.SortKey)
                caption += state.Descending ? u" ▼"_s : u" ▲"_s;
            label->SetFullText(caption);
        }
    }

    const int mode = m_mode;
    QString title = u"Resultado de la búsqueda: "_s;
    if (mode == TRMMarkAmpliado || mode == TRMMarkResumido)
        title = u"Marcadas: "_s;
    else if (mode == TRMSelecciones)
        title = m_selectionsClient > 0 ? u"Selecciones para "_s + m_selectionsClientName + u": "_s
                                       : u"Cantidad de selecciones: "_s;
    else if (mode == TRMSelecPropAmpliado || mode == TRMSelecPropResumido)
        title = u"Selección:"_s + u" ("_s + m_selectionName.left(Selections::kNameLength) + u") "_s;
    lblPropListTitle->setText(title);
    // While counting with no total yet, the label says it is counting; while counting with a known
    // total, it shows that total; otherwise it shows the rows in the result.
    lblPropListCount->setText(
        m_session->Counting() && m_session->KnownCount() < 0
            ? PropertyListText::Counting
            : ListCountText(mode, m_session->Counting()
                                      ? m_session->KnownCount()
                                      : (m_session->Result() ? m_session->Result()->RecordCount() : 0)));
}

// Makes mode the current layout, records it in its family's state and shows the page that holds
// the remembered position.
void TPropertyList::ShowList(int mode)
{
    m_mode = mode;
    TAppQuery& state = StateOf(FamilyOfMode(mode));
    state.Mode = quint8(mode);
    // A remembered row past the rows read so far: the whole list is needed to show its page.
    if (m_session->Counting() && m_session->Result() && state.Position > m_session->Result()->RecordCount())
        CompleteResult();
    const int rows = m_session->Result() ? m_session->Result()->RecordCount() : 0;
    // Clamped to the rows there are: a remembered 57 with 40 rows gives 40.
    const int position = std::min(state.Position, std::max(rows, 1));
    lblPropPage->setText(PageLabelText(0, 0));
    // Navigation is disabled until FinishPage knows which page is shown.
    for (QPushButton* b : {btnPropNavFirst, btnPropNavLeft, btnPropNavRight, btnPropNavLast})
        b->setEnabled(false);
    ShowHeaders();
    // The header of the new layout may differ in height: the page size reads the list's
    // height once the column has taken it.
    if (isVisible())
        layout()->activate();
    imgEmptyList->hide();
    lblEmptyList->hide();
    if (rows == 0) {
        const TListFamily family = FamilyOfMode(mode);
        lblEmptyList->setText(family == TListFamily::Marks                 ? u"No hay propiedades marcadas"_s
                              : family == TListFamily::Selections          ? u"No hay selecciones guardadas"_s
                              : family == TListFamily::SelectionProperties ? u"No hay propiedades en la selección"_s
                                                                           : u"No se han encontrado propiedades"_s);
        lblEmptyList->adjustSize();
        const QRect area = lstboxResult->viewport()->rect();
        // The picture sits just above the middle of the viewport and the text 8 px below it, both
        // centred across.
        imgEmptyList->move((area.width() - imgEmptyList->width()) / 2, area.height() / 2 - imgEmptyList->height());
        lblEmptyList->move((area.width() - lblEmptyList->width()) / 2, area.height() / 2 + 8);
        imgEmptyList->show();
        lblEmptyList->show();
    }
    // The page holding the position at the current page size.
    ShowPage(CeilDiv(position, PageSize()));
    m_previousMode = mode;
    Q_EMIT ListShown(mode);
}

// Opens or refreshes the marked list. With no marks it does nothing, unless the marks list is
// already shown, so an emptied list reopens as empty.
void TPropertyList::ShowMarked()
{
    const bool showing = m_mode == TRMMarkAmpliado || m_mode == TRMMarkResumido;
    if (Marks().Count() == 0 && !showing)
        return;
    int mode = showing ? m_mode : ModeForNewList(TListFamily::Marks, PresentationSetting());
    if (mode == TRMNone)
        mode = TRMMarkAmpliado;
    const TAppQuery& state = State(TListFamily::Marks);
    const QString base = PropertyQuerySql() + MarkedPropertiesWhere(Marks().Codes());
    // A list built before keeps its order; a new one starts by price.
    const bool known = !state.OrderBy.isEmpty();
    ShowStatement(TListFamily::Marks, base, known ? state.OrderBy : OrderByClause(u"Precio"_s, false),
                  known ? state.SortKey : u"Precio"_s, mode, PropertyListText::MarksFailed);
    // The marks are compared with the whole list, not the rows read before its count.
    CompleteResult();
    const int rows = m_session->Result() ? m_session->Result()->RecordCount() : 0;
    // A result with fewer or more rows than the marks is passed to TMarks::Prune; only when that
    // reports a change are the marks reloaded and the user told.
    if (rows != Marks().Count() && TMarks::Prune()) {
        Marks().Reload(CurrentAgencyCode(), SessionUserCode);
        ShowInformation(PropertyListText::MarksPruned);
    }
    Q_EMIT MarksChanged(rows);
}

// Fills the list with the rows of page, which is 1-based. A page out of range shows nothing and
// leaves m_page at 0; an empty result turns the mode into TRMNone.
void TPropertyList::ShowPage(int page)
{
    // A page of the known count past the codes read so far: the whole list is read first.
    if (m_session->Counting() && !m_filling && m_session->Result() &&
        page > PageCount(m_session->Result()->RecordCount(), PageSize()))
        CompleteResult();
    try {
        // While m_filling is set, the count handlers, Navigate, ListResized and the page-label
        // click leave the list alone; every exit below clears it.
        m_filling = true;
        lstboxResult->clear();
        m_pageCodes.clear();
        const int rows = m_session->Result() ? m_session->Result()->RecordCount() : 0;
        const int size = PageSize();
        m_pages = PageCount(rows, size);
        m_page = 0;
        if (rows == 0) {
            // The mode that had no rows is kept in m_previousMode, so FullResultSet and
            // ShowHeaders still know the family.
            m_previousMode = m_mode;
            m_mode = TRMNone;
            m_filling = false;
            FillStrip();
            return;
        }
        if (page <= 0 || page > m_pages) {
            m_filling = false;
            return;
        }
        m_page = page;
        m_shownPageSize = size;
        const int first = size * (page - 1);
        // The anchor is the 1-based first row of the page: page 3 of 10 rows gives 21. ListResized
        // keeps it in view.
        m_anchor = first + 1;
        const bool expanded = IsExpandedMode(m_mode);
        if (m_mode == TRMSelecciones) {
            FillSelectionPage(first, size);
            FinishPage(page, first, size);
            m_filling = false;
            return;
        }
        QStringList codes;
        m_session->Result()->Seek(first);
        // The list's result gives only the codes of this page's rows, from first for up to size
        // rows or to its end.
        for (int i = 0; i < size && !m_session->Result()->Eof(); ++i, m_session->Result()->Next())
            codes << QString::number(PropInteger(*m_session->Result(), u"Prop_Codigo"_s));
        // The full rows of this page, in the list's order.
        std::vector<int> order;
        // ReadPage gives the full rows and, for each code, the index of its row in them; a
        // negative index means it was not found.
        TResultSet* rowsOfPage = m_session->ReadPage(codes, first, order);
        // The first photo of each property, by the property code in its file name.
        QHash<QString, QString> photos;
        if (expanded)
            for (const QString& path : FetchPhotos(CurrentSessionValues(), codes.join(u','), true, false))
                photos.insert(QFileInfo(path).completeBaseName().section(u'_', 1, 1), path);
        for (int i = 0; i < codes.size(); ++i) {
            // A code with no full row is left out, so the page can hold fewer items than codes,
            // while the indices of those kept still count from first.
            if (order[size_t(i)] < 0 || !rowsOfPage->Seek(order[size_t(i)]))
                continue;
            QWidget* row = nullptr;
            try {
                const TRowContext context{m_mode, m_selection, m_selectionOwn, lstboxResult->font()};
                row = expanded ? m_rows->Expanded(*rowsOfPage, photos.value(codes[i]), context)
                               : m_rows->Summary(*rowsOfPage, context);
            } catch (const std::exception& e) {
                m_filling = false;
                WriteLog(u"$8006"_s, QString::fromUtf8(e.what()));
                FatalError(RowFailedMessage(m_mode));
                return;
            }
            auto* item = new QListWidgetItem(lstboxResult);
            item->setData(Qt::UserRole, first + i);
            item->setSizeHint(QSize(0, RowHeight()));
            lstboxResult->setItemWidget(item, row);
            m_pageCodes << codes[i];
        }
        FinishPage(page, first, size);
        m_filling = false;
    } catch (const std::exception& e) {
        m_filling = false;
        WriteLog(u"$8006"_s, QString::fromUtf8(e.what()));
        FatalError(PropertyListText::PageFailed);
    }
}

// Settles the page's navigation once its rows are on screen. It needs a result; the callers check
// for one.
void TPropertyList::FinishPage(int page, int first, int size)
{
    const int rows = m_session->Result()->RecordCount();
    // The count may have arrived while the page was being filled, or be known before the
    // codes of the whole list.
    const bool numbered = m_session->Counting() && m_session->KnownCount() >= 0;
    // With a count known before all the codes have been read, the page count comes from that count
    // rather than from the rows read.
    m_pages = PageCount(numbered ? m_session->KnownCount() : rows, size);
    // The cursor ends on the page's last row: first 20 and size 10 with 25 rows gives row 24.
    m_session->Result()->Seek(std::min(first + size, rows) - 1);
    // Until the count arrives the last page is unknown: the pages read so far can be shown.
    const bool unknown = m_session->Counting() && !numbered;
    // While the total is unknown, the label ends in "/ …" instead of a page total of 0.
    lblPropPage->setText(unknown ? PageLabelText(page, 0).replace(u"/ 0"_s, u"/ …"_s) : PageLabelText(page, m_pages));
    lblPropPage->setCursor(m_pages >= 2 && !unknown ? Qt::PointingHandCursor : Qt::ArrowCursor);
    btnPropNavFirst->setEnabled(page > 1);
    btnPropNavLeft->setEnabled(page > 1);
    btnPropNavRight->setEnabled(page < m_pages);
    // Last stays enabled while the total is unknown, since Navigate(3) reads the whole list first.
    btnPropNavLast->setEnabled(page < m_pages || unknown);
    // Each new page starts SelectAll's alternation from marking.
    m_selectAllMarks = true;
    FillStrip();
    // The family remembers the last row of this page, 1-based, so ShowList can later reopen the
    // page that holds it.
    StateOf(FamilyOfMode(m_mode)).Position = m_session->Result()->Row() + 1;
}

void TPropertyList::Navigate(int step)
{
    // Ignored while a page is being filled or when there are no rows.
    if (m_filling || !m_session->Result() || m_session->Result()->RecordCount() == 0)
        return;
    // Last page: the whole list is read so m_pages covers every row.
    if (step == 3)
        CompleteResult();
    if (!m_session->Result())
        return;
    const int target = step == 0 ? 1 : step == 1 ? m_page - 1 : step == 2 ? m_page + 1 : m_pages;
    // Only a real change of page within range redraws the list.
    if (target >= 1 && target <= m_pages && target != m_page)
        ShowPage(target);
}

// A click on a header caption. The session reorders the family and tells whether anything changed;
// on a change page 1 is shown in the new order and counting restarts.
void TPropertyList::OrderBy(const QString& sortKey)
{
    TResultSet* result = m_session->Result();
    if (!result || result->RecordCount() == 0)
        return;
    const TResultListSession::TReorder reorder = m_session->Reorder(FamilyOfMode(m_mode), sortKey, LongestPage());
    if (reorder == TResultListSession::TReorder::Unchanged)
        return;
    lstboxResult->clear();
    if (reorder == TResultListSession::TReorder::Failed) {
        FatalError(PropertyListText::OrderFailed);
        return;
    }
    // The headers are redrawn so the sort arrow moves to the new key.
    ShowHeaders();
    ShowPage(1);
    m_session->StartCount();
}

// SwitchedMode picks the other layout of the same family; it is told whether there are marks.
void TPropertyList::SwitchLayout(bool toExpanded)
{
    const int mode = SwitchedMode(m_mode, toExpanded, Marks().Count() > 0);
    if (mode == m_mode)
        return;
    // The page that holds the first row shown now stays in view.
    StateOf(FamilyOfMode(mode)).Position = (m_page - 1) * PageSize() + 1;
    m_mode = mode;
    ShowList(mode);
}

bool TPropertyList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstboxResult->viewport() && event->type() == QEvent::Resize) {
        // The default handling runs first; the page is recomputed only after the event loop, once
        // the viewport has its new size.
        const bool handled = QWidget::eventFilter(watched, event);
        // After the viewport has taken its new size, so that the page size reads it.
        QTimer::singleShot(0, this, &TPropertyList::ListResized);
        return handled;
    }
    // A click on the page label offers to go to any page.
    if (watched == lblPropPage && event->type() == QEvent::MouseButtonRelease && m_pages >= 2 && !m_filling &&
        !m_session->Counting()) {
        bool ok = false;
        const int page = QInputDialog::getInt(this, u"Ir a la página"_s, u"Número de página (1 a %1):"_s.arg(m_pages),
                                              m_page, 1, m_pages, 1, &ok);
        if (ok && page != m_page)
            ShowPage(page);
        // The release is consumed even when the dialog is cancelled.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Redraws the list when a resize changes how many rows fit or which page holds the anchor.
void TPropertyList::ListResized()
{
    if (m_filling || !m_session->Result() || m_session->Result()->RecordCount() == 0 || m_page <= 0)
        return;
    // The page that holds the remembered row at the new page size: the first row of the
    // page shown, or the row whose card was open.
    const int size = PageSize();
    // The anchor's page at the new size: anchor 21 with 7 rows a page lies on page 3.
    const int page = CeilDiv(m_anchor, size);
    if (size != m_shownPageSize || page != m_page) {
        const int anchor = m_anchor;
        // ShowPage resets m_anchor to the page's first row, so the anchor is put back and keeps
        // its row across repeated resizes.
        ShowPage(std::clamp(page, 1, PageCount(m_session->Result()->RecordCount(), size)));
        m_anchor = anchor;
    }
}

// record is a 0-based index into the whole list; out-of-range values and a missing result are
// ignored.
void TPropertyList::ShowRecord(int record)
{
    if (!m_session->Result() || record < 0 || record >= m_session->Result()->RecordCount())
        return;
    ShowPage(CeilDiv(record + 1, PageSize()));
    // The anchor becomes that record, 1-based, so a resize keeps its page rather than the page's
    // first row.
    m_anchor = record + 1;
}

// Opens the saved selections list for a client, or for the user when client is not positive, as
// the title shows. It forgets the ticked selections and the selection that was open.
void TPropertyList::ShowSelections(int client, const QString& clientName)
{
    m_chosen.clear();
    m_selection = -1;
    m_selectionName.clear();
    m_selectionsClient = client;
    m_selectionsClientName = clientName;
    const int agency = CurrentAgencyCode();
    const QString base = Selections::ListSql(agency, SessionUserCode, client);
    const TAppQuery& state = State(TListFamily::Selections);
    const bool known = !state.OrderBy.isEmpty();
    // A list opened before keeps its order; a new one sorts by the selections' order with
    // Selec_Nombre as the key.
    ShowStatement(TListFamily::Selections, base, known ? state.OrderBy : Selections::ListOrder(),
                  known ? state.SortKey : u"Selec_Nombre"_s, TRMSelecciones, PropertyListText::SelectionsFailed);
    RefreshSelectionButtons();
    Q_EMIT SelectionsChanged();
}

// Opens the properties of one selection. If its members cannot be read, the list on screen stays
// and a fatal error is shown.
void TPropertyList::ShowSelectionProperties(qint64 code, const QString& name)
{
    QStringList members;
    if (!Selections::Members({code}, members)) {
        FatalError(PropertyListText::SelectionPropertiesFailed);
        return;
    }
    QList<qint64> codes;
    for (const QString& m : std::as_const(members))
        codes << m.toLongLong();
    TAppQuery& state = StateOf(TListFamily::SelectionProperties);
    // Another selection starts by price from its first row; the same one keeps its place.
    if (code != m_selection)
        state = {};
    m_selection = code;
    m_selectionName = name;
    m_selectionOwn = Selections::IsOwnActive(code);
    // The layout kept is the one shown, when it is already this family; otherwise the family's
    // remembered mode; failing both, the presentation setting, and expanded as the last resort.
    int mode = FamilyOfMode(m_mode) == TListFamily::SelectionProperties ? m_mode : state.Mode;
    if (mode != TRMSelecPropAmpliado && mode != TRMSelecPropResumido)
        mode = ModeForNewList(TListFamily::SelectionProperties, PresentationSetting());
    if (mode == TRMNone)
        mode = TRMSelecPropAmpliado;
    const bool known = !state.OrderBy.isEmpty();
    ShowStatement(TListFamily::SelectionProperties, PropertyQuerySql() + SelectionPropertiesWhere(codes),
                  known ? state.OrderBy : OrderByClause(u"Precio"_s, false), known ? state.SortKey : u"Precio"_s, mode,
                  PropertyListText::SelectionPropertiesFailed);
    Q_EMIT SelectionsChanged();
}

// Fills a page of the selections list from the shared result, between first and size rows or up to
// its end; ShowPage then calls FinishPage.
void TPropertyList::FillSelectionPage(int first, int size)
{
    TResultSet* result = ResultSet();
    result->Seek(first);
    for (int i = 0; i < size && !result->Eof(); ++i, result->Next()) {
        const qint64 code = result->AsInt64(u"Selec_Codigo"_s);
        // A selection's tick is drawn from m_chosen, so choices survive paging and redraws.
        QWidget* row = m_rows->Selection(*result, m_chosen.contains(code), lstboxResult->font());
        auto* item = new QListWidgetItem(lstboxResult);
        item->setData(Qt::UserRole, first + i);
        item->setData(Qt::UserRole + 1, result->AsString(u"Selec_Nombre"_s));
        item->setSizeHint(QSize(0, RowHeight()));
        lstboxResult->setItemWidget(item, row);
        m_pageCodes << QString::number(code);
    }
}

// Another user's selection goes to the dialog for others' selections, prepared with its code. The
// user's own opens the share dialog; after it closes, the ticks are cleared and the list reloaded.
void TPropertyList::ShareSelection(qint64 code, bool own)
{
    if (!own) {
        ShowOthers(code);
        return;
    }
    TfrmSelectShare* dialog = SelectShareDialog();
    if (!dialog || !dialog->Prepare({code}))
        return;
    dialog->exec();
    m_chosen.clear();
    btnSelectShare->setEnabled(false);
    btnSelectJoin->setEnabled(false);
    ShowSelections(m_selectionsClient, m_selectionsClientName);
}

void TPropertyList::RefreshSelectionButtons()
{
    // Sharing needs at least one of the chosen selections to be the user's own and active; merging
    // needs any chosen.
    btnSelectShare->setEnabled(!m_chosen.isEmpty() && Selections::CountOwnActive(m_chosen) > 0);
    btnSelectJoin->setEnabled(!m_chosen.isEmpty());
    const QString why = u"Marque primero una o más selecciones con su casilla."_s;
    // The hint is shown only while the button is disabled.
    btnSelectShare->setToolTip(btnSelectShare->isEnabled() ? QString() : why);
    btnSelectJoin->setToolTip(btnSelectJoin->isEnabled() ? QString() : why);
}

void TPropertyList::ShareChosen()
{
    // Only the user's own active selections can be shared; when some were dropped the user is
    // told, and with none left nothing opens.
    QList<qint64> own;
    for (qint64 code : std::as_const(m_chosen))
        if (Selections::IsOwnActive(code))
            own << code;
    if (own.size() != m_chosen.size())
        ShowInformation(PropertyListText::OthersNotShared);
    if (own.isEmpty())
        return;
    TfrmSelectShare* dialog = SelectShareDialog();
    if (!dialog || !dialog->Prepare(own))
        return;
    dialog->exec();
    ShowSelections(m_selectionsClient, m_selectionsClientName);
}

void TPropertyList::MergeChosen()
{
    if (m_chosen.isEmpty())
        return;
    // The merge dialog is modal; the list is reloaded afterwards whatever the user did in it.
    TfrmSelectMerge dialog(m_chosen, window());
    dialog.exec();
    ShowSelections(m_selectionsClient, m_selectionsClientName);
}

// Nothing opens when the dialog is missing or refuses to prepare; otherwise the selections list is
// reloaded after it closes.
void TPropertyList::ShowOthers(std::optional<qint64> only)
{
    TfrmSelectOthers* dialog = SelectOthersDialog();
    if (!dialog || !dialog->Prepare(only))
        return;
    dialog->exec();
    ShowSelections(m_selectionsClient, m_selectionsClientName);
}

void TPropertyList::ClearMarks()
{
    // After the signal, ShowMarked redraws an open marks list as empty and does nothing otherwise.
    Marks().Clear();
    Q_EMIT MarksChanged(0);
    ShowMarked();
}

void TPropertyList::SaveMarks()
{
    if (Marks().Count() == 0)
        return;
    TfrmSelectSave dialog(Marks().Codes(), window());
    // The marks are cleared, and the selections list is opened with no arguments, only when the
    // save dialog was accepted.
    if (dialog.exec() != QDialog::Accepted)
        return;
    Marks().Clear();
    Q_EMIT MarksChanged(0);
    ShowSelections();
}

// A click on a select-all box in the header. It has no effect on selection lists or an empty list.
void TPropertyList::SelectAll()
{
    const TListFamily family = FamilyOfMode(m_mode);
    if (family == TListFamily::SelectionProperties || family == TListFamily::Selections || m_mode == TRMNone)
        return;
    QList<QCheckBox*> boxes;
    for (int i = 0; i < lstboxResult->count(); ++i)
        if (QWidget* row = lstboxResult->itemWidget(lstboxResult->item(i)))
            if (auto* box = row->findChild<QCheckBox*>(u"chkMark"_s))
                boxes << box;
    // On the marks list the header only unmarks the page: each failure is reported and the rest
    // are still tried, and the list is redrawn after the click.
    if (family == TListFamily::Marks) {
        for (int i = 0; i < m_pageCodes.size(); ++i)
            if (!Marks().Unmark(m_pageCodes[i].toLongLong()))
                ShowError(PropertyListText::UnmarkFailed);
        Q_EMIT MarksChanged(Marks().Count());
        QTimer::singleShot(0, this, &TPropertyList::ShowMarked);
        return;
    }
    int checked = 0;
    int markable = 0;
    for (QCheckBox* box : std::as_const(boxes))
        if (box->isEnabled()) {
            ++markable;
            checked += box->isChecked() ? 1 : 0;
        }
    // None ticked marks all; all ticked unmarks all; a mixed page follows m_selectAllMarks, which
    // flips on each click and is reset to true by each new page. With 4 of 10 ticked, the first
    // click marks all.
    const bool mark = checked == 0 ? true : checked == markable ? false : m_selectAllMarks;
    m_selectAllMarks = !m_selectAllMarks;
    for (int i = 0; i < lstboxResult->count() && i < m_pageCodes.size(); ++i) {
        QWidget* row = lstboxResult->itemWidget(lstboxResult->item(i));
        auto* box = row ? row->findChild<QCheckBox*>(u"chkMark"_s) : nullptr;
        // Rows without a box, or with a disabled one, are neither counted nor changed.
        if (!box || !box->isEnabled())
            continue;
        box->setChecked(mark);
        const qint64 code = m_pageCodes[i].toLongLong();
        // The first mark that fails stops the loop with a fatal error; the boxes already set stay
        // as they are.
        if (!(mark ? Marks().Mark(code) : Marks().Unmark(code))) {
            FatalError(PropertyListText::MarkFailed);
            return;
        }
    }
    // The header boxes show the last action, and the new count is reported.
    for (QCheckBox* box : {txtSelectAll, txtSelectAllR, Text3})
        box->setChecked(mark);
    Q_EMIT MarksChanged(Marks().Count());
}
