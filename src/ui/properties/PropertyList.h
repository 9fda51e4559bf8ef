#pragma once

#include "search/Filter.h"
#include "search/ResultListSession.h"
#include "ui/properties/PageStripBar.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;
class TPropertyRows;
class TResultSet;

// The list of the property section: one statement run into the shared result set and shown
// a page at a time, with its header, ordering, page strip and navigation.
class TPropertyList : public QWidget {
    Q_OBJECT
public:
    explicit TPropertyList(QWidget* parent = nullptr);
    ~TPropertyList() override;

    // Builds and runs a family's statement and shows it in mode. A failing statement ends
    // the program with failMessage.
    void ShowStatement(TListFamily family, const QString& baseSql, const QString& orderBy, const QString& sortKey,
                       int mode, const QString& failMessage);
    // The agency's own properties with the fast filter's current choice.
    void ShowOwnProperties(const QString& failMessage);
    // The marked properties (modes 8 and 9); nothing when there are none and the list is
    // not already showing them.
    void ShowMarked();
    // The quick search by property code or internal code; false when the text is empty.
    bool QuickSearch(const QString& text);
    // The clipboard's code list, shown like a quick search.
    void CodeListSearch(const QString& codes);
    // Forgets a family's statement, order and page: the next list of it starts afresh.
    void ClearState(TListFamily family);
    // Runs the family's remembered statement again (its rows changed) and shows it in mode,
    // on the same order and position; false when the family has none.
    bool ReloadFamily(int mode, const QString& failMessage);
    void ShowList(int mode);
    void ShowPage(int page);
    // The page that holds a record (0-based) of the result set; that record then decides
    // the page when the list changes size, as on returning from its card.
    void ShowRecord(int record);
    void OrderBy(const QString& sortKey);
    void SwitchLayout(bool toExpanded);
    // 0 first, 1 previous, 2 next, 3 last page.
    void Navigate(int step);
    // A long list shows its first page before its count: whoever needs every row of it now
    // (the last page, the card's steps) reads the count here instead of waiting for it.
    void CompleteResult();
    // True from the first page of a long list until its count has arrived.
    bool Counting() const;
    // Frees the shared result set and reopens the connection, as every new list does first.
    void ReleaseResultSet();
    // Frees the shared result set only (the window is closing).
    void FreeResultSet();
    void ResetStates();

    int CurrentMode() const { return m_mode; }
    int PreviousMode() const { return m_previousMode; }
    int CurrentPage() const { return m_page; }
    int PageCountShown() const { return m_pages; }
    int PageSize() const;
    const TAppQuery& State(TListFamily family) const;
    // The shared result set. For property lists it holds each row's `Prop_Codigo` and
    // `Prop_PrecioPesos` in the list's order; the full rows are read a page at a time
    // (PageRows) or, for whoever needs them all, by FullResultSet.
    TResultSet* ResultSet() const;
    TResultSet* PageRows() const;
    std::unique_ptr<TResultSet> FullResultSet() const;
    // The codes of the rows of the shown page, by position.
    QStringList PageCodes() const;
    // The properties of the shown list in its order, for its reports and exports: as read
    // so far, or whole (its count awaited when it is still running).
    QList<qint64> ListCodes() const;
    QList<qint64> WholeListCodes();
    // Tests and the reports read the row height of the current layout.
    int RowHeight() const;

    QLabel* lblPropListTitle = nullptr;
    QLabel* lblPropListCount = nullptr;
    QWidget* rectHeaderExp = nullptr;
    QWidget* rectHeaderRes = nullptr;
    QWidget* rectHeaderOwnRes = nullptr;
    QWidget* rectHeaderSelec = nullptr;
    QListWidget* lstboxResult = nullptr;
    QLabel* lblPropPage = nullptr;
    TPageStripBar* rectPropResultPages = nullptr;
    QPushButton* btnPropNavFirst = nullptr;
    QPushButton* btnPropNavLeft = nullptr;
    QPushButton* btnPropNavRight = nullptr;
    QPushButton* btnPropNavLast = nullptr;
    QPushButton* btnPropListExpanded = nullptr;
    QPushButton* btnPropListSummary = nullptr;
    QPushButton* btnPropListCancel = nullptr;
    // The report dialog and the spreadsheet of the whole list, in its order.
    QPushButton* btnPropListReport = nullptr;
    QPushButton* btnPropListExport = nullptr;
    QComboBox* cboOwnFastFilter = nullptr;
    QPushButton* btnPropListNew = nullptr;
    QLabel* lblEmptyList = nullptr;
    QLabel* imgEmptyList = nullptr;
    // Select-all boxes of the expanded, summary and own summary headers.
    QCheckBox* txtSelectAll = nullptr;
    QCheckBox* txtSelectAllR = nullptr;
    QCheckBox* Text3 = nullptr;
    // Marks tools (modes 8 and 9) and selection tools (mode 10).
    QPushButton* btnPropMarkQuitar = nullptr;
    QPushButton* btnSelectSave = nullptr;
    QPushButton* btnSelectShare = nullptr;
    QPushButton* btnSelectJoin = nullptr;
    QPushButton* btnSelectOthers = nullptr;

    // The selections list (mode 10): all of them, or one client's (client > 0).
    void ShowSelections(int client = 0, const QString& clientName = QString());
    // The properties of a selection (modes 11 and 12).
    void ShowSelectionProperties(qint64 code, const QString& name);
    // The select-all box of the header was clicked.
    void SelectAll();
    // "Quitar": every mark goes, and the (now empty) marked list shows.
    void ClearMarks();
    // "Guardar": the marks into a selection.
    void SaveMarks();
    int SelectionsClient() const { return m_selectionsClient; }
    qint64 ShownSelection() const { return m_selection; }
    const QList<qint64>& ChosenSelections() const { return m_chosen; }

Q_SIGNALS:
    // A row was clicked: its property (or selection) code and its record in the result set.
    void RowOpened(qint64 code, int record);
    // The mark set changed size.
    void MarksChanged(int count);
    // The selections list shown changed (all, a client's, one selection's properties): the
    // section button's captions.
    void SelectionsChanged();
    // A list was shown in this mode.
    void ListShown(int mode);
    // An own row's button: 0 modify, 1 withdraw or delete, 2 recover.
    void OwnRowAction(qint64 code, int action);
    // "Nueva" in the own listings: a new listing in the card.
    void NewRequested();
    void Cancelled();
    // The count of a long list arrived after its first page: the counter, the page label and
    // the strip show it.
    void ListCounted(int rows);
    // The number of rows of a long list is known, before its codes: the counter, the page
    // label and the strip show it while the codes are still being read.
    void ListCountKnown(int rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildHeaders();
    void ShowHeaders();
    void FillStrip();
    // The list's height or width changed: refill for the new number of rows.
    void ListResized();
    void FillSelectionPage(int first, int size);
    void FinishPage(int page, int first, int size);
    void RefreshSelectionButtons();
    // A selection row's share tool (for another user's selection, whether it shows).
    void ShareSelection(qint64 code, bool own);
    void ShareChosen();
    void MergeChosen();
    void ShowOthers(std::optional<qint64> only);
    // The most rows a page of the list can show, in the layout with the shortest rows.
    int LongestPage() const;
    // The session's count of a long list: its number, its codes, or its failure.
    void NumberKnown(int rows);
    void Counted(int rows);
    void CountFailed(const QString& error);
    TAppQuery& StateOf(TListFamily family);
    void ShowQuickQuery(const TFilterQuery& query);

    // The statements, the result set and the count of the list: the window shows pages of it.
    TResultListSession* m_session = nullptr;
    // Builds the rows; what their controls ask for comes back as its signals.
    TPropertyRows* m_rows = nullptr;
    int m_mode = 0;
    int m_previousMode = 0;
    int m_page = 0;
    int m_pages = 0;
    // The page size the shown page was built with, and the row (1-based) a new page size
    // keeps in view.
    int m_shownPageSize = 0;
    int m_anchor = 1;
    bool m_filling = false;
    QStringList m_pageCodes;
    bool m_selectAllMarks = true;
    int m_selectionsClient = 0;
    QString m_selectionsClientName;
    QList<qint64> m_chosen;
    qint64 m_selection = -1;
    QString m_selectionName;
    bool m_selectionOwn = false;
};

namespace PropertyListText {
extern const QString FilterFailed, QuickSearchFailed, OrderFailed, OwnFailed, OwnFilterFailed, MarksFailed,
    SelectionsFailed, SelectionPropertiesFailed, PageFailed, MarkFailed, UnmarkFailed, MarksPruned, DeleteQuestion,
    DeleteFailed, OthersNotShared, Counting;
} // namespace PropertyListText
