// The selections side of the property list: the selections list (mode 10) with its rows
// and tools, the properties of one selection (modes 11 and 12), the marks tools and the
// select-all boxes of the headers.
#include "ui/properties/PropertyList.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "search/Marks.h"
#include "search/PropertyQuery.h"
#include "selections/Selections.h"
#include "sync/Session.h"
#include "ui/selections/SelectionDialogs.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Returns empty when the column is absent from the query, null, or empty text, so statements
// without the date column give blank cells. Text that DbTextToDateTime cannot parse also gives
// empty.
QString ListDate(const TResultSet& r, const QString& column)
{
    if (r.FieldIndex(column) < 0 || r.IsNull(column) || r.AsString(column).isEmpty())
        return {};
    const QDateTime when = DbTextToDateTime(r.AsString(column));
    return when.isValid() ? when.toString(u"dd/MM/yyyy HH:mm"_s) : QString();
}

// A row picture that acts on a click: a small flat button with its word.
QToolButton* RowAction(QWidget* row, const QString& name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(row);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(u"QToolButton { color: #01548E; font-size: 11px; padding: 0 2px; }"
                     u"QToolButton:disabled { color: #A0A0A0; }"_s);
    return b;
}

// The remove picture of a box while the pointer is over it.
class TRemoveHover : public QObject {
public:
    using QObject::QObject;

protected:
    // Acts only on enabled check boxes entering or leaving the pointer. It sets "removing" and
    // shows the red bold cross while hovered, and restores empty text and style on leave. It
    // returns false, so the box still receives every event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QCheckBox*>(watched);
        if (box && box->isEnabled() && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
            const bool over = event->type() == QEvent::Enter;
            box->setProperty("removing", over);
            box->setText(over ? u"✕"_s : QString());
            box->setStyleSheet(over ? u"QCheckBox { color: #EA1515; font-weight: bold; }"_s : QString());
        }
        return false;
    }
};

} // namespace

void TPropertyList::SetRemovePicture(QCheckBox* box)
{
    box->setCursor(Qt::PointingHandCursor);
    // The filter is parented to the box and is deleted with it. Each call installs another filter,
    // so calling this twice on one box installs two.
    box->installEventFilter(new TRemoveHover(box));
}

void TPropertyList::SetSelectionCount(int count)
{
    m_selectionCount = count;
    Q_EMIT SelectionsChanged();
}

void TPropertyList::ShowSelections(int client, const QString& clientName)
{
    // m_chosen is cleared so the toolbar tools start empty. m_selection = -1 makes the next
    // ShowSelectionProperties reset its sort state for any code other than -1.
    m_chosen.clear();
    m_selection = -1;
    m_selectionName.clear();
    m_selectionsClient = client;
    m_selectionsClientName = clientName;
    const int agency = CurrentAgencyCode();
    const QString base = Selections::ListSql(agency, SessionUserCode, client);
    const TAppQuery& state = State(TListFamily::Selections);
    // A stored sort is reused only when it has an ORDER BY. Otherwise the default order and the
    // "Selec_Nombre" key apply.
    const bool known = !state.OrderBy.isEmpty();
    ShowStatement(TListFamily::Selections, base, known ? state.OrderBy : Selections::ListOrder(),
                  known ? state.SortKey : u"Selec_Nombre"_s, TRMSelecciones, PropertyListText::SelectionsFailed);
    // Only the unfiltered list (client <= 0) is counted from the result set. A client-filtered
    // list holds a subset, and counting it would understate the total.
    if (client <= 0)
        m_selectionCount = ResultSet() ? ResultSet()->RecordCount() : 0;
    RefreshSelectionButtons();
    Q_EMIT SelectionsChanged();
}

void TPropertyList::ShowSelectionProperties(qint64 code, const QString& name)
{
    QStringList members;
    // A failure here is fatal and leaves m_selection and the list unchanged. Member texts that do
    // not parse become code 0 through toLongLong.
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
    // The current mode is kept while already inside this family; otherwise the family's remembered
    // mode is used. Anything but the two selection-property modes falls to the presentation
    // setting, and TRMNone from that falls to the extended mode.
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

void TPropertyList::FillSelectionPage(int first, int size)
{
    TResultSet* result = ResultSet();
    // Reads up to size rows from first and stops early at the end of the result. Each item stores
    // its absolute row (first + i) and the selection name. Codes are appended to m_pageCodes in
    // item order, which SelectAll relies on when it pairs item i with code i.
    result->Seek(first);
    for (int i = 0; i < size && !result->Eof(); ++i, result->Next()) {
        QWidget* row = SelectionRow(*result);
        auto* item = new QListWidgetItem(lstboxResult);
        item->setData(Qt::UserRole, first + i);
        item->setData(Qt::UserRole + 1, result->AsString(u"Selec_Nombre"_s));
        item->setSizeHint(QSize(0, RowHeight()));
        lstboxResult->setItemWidget(item, row);
        m_pageCodes << QString::number(result->AsInt64(u"Selec_Codigo"_s));
    }
}

QWidget* TPropertyList::SelectionRow(TResultSet& r)
{
    const qint64 code = r.AsInt64(u"Selec_Codigo"_s);
    const QString name = r.AsString(u"Selec_Nombre"_s);
    // own decides what the share action does and whether modify and remove are enabled.
    const bool own = r.AsInteger(u"Usuario_Codigo"_s) == SessionUserCode;
    const QString owner = r.AsString(u"Usuario_Nombre"_s);
    auto* row = new QWidget;
    row->setObjectName(u"ItemSelecciones"_s);
    auto* grid = new QGridLayout(row);
    SetUpSelectionColumns(grid);
    auto* box = new QCheckBox(row);
    box->setObjectName(u"chkSelect"_s);
    // The box reflects m_chosen, so a row rebuilt for another page keeps its state. Toggling adds
    // the code without duplicates, removes it otherwise, and re-evaluates the toolbar buttons.
    box->setChecked(m_chosen.contains(code));
    connect(box, &QCheckBox::toggled, this, [this, code](bool on) {
        if (on && !m_chosen.contains(code))
            m_chosen << code;
        else if (!on)
            m_chosen.removeAll(code);
        RefreshSelectionButtons();
    });
    grid->addWidget(box, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The cells under the header's captions: name, client, owner, created, modified.
    grid->setVerticalSpacing(0);
    const auto cell = [&](const QString& objectName, const QString& text, int line, int column, bool bold = false) {
        QLabel* label = Cell(row, objectName, text);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (bold)
            label->setStyleSheet(u"font-weight: bold;"_s);
        grid->addWidget(label, line, column);
        return label;
    };
    cell(u"txtName"_s, name, 0, 1, true);
    cell(u"txtClient"_s, r.FieldIndex(u"Cli_Nombre"_s) >= 0 ? r.AsString(u"Cli_Nombre"_s) : QString(), 1, 1);
    // Own rows show "Mi (name)"; other rows show the creator's name alone.
    cell(u"txtUser"_s, own ? u"Mi ("_s + owner + u")"_s : owner, 0, 2);
    cell(u"txtDate"_s, ListDate(r, u"Selec_FechaAlta"_s), 0, 3);
    cell(u"txtModDate"_s, ListDate(r, u"Selec_FechaMod"_s), 1, 3);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    grid->addLayout(actions, 0, 4, 2, 1);

    // A selection counts as shared only when the column exists, is not null and equals 1.
    const bool shared = r.FieldIndex(u"Selec_Compartir"_s) >= 0 && !r.IsNull(u"Selec_Compartir"_s) &&
                        r.AsInteger(u"Selec_Compartir"_s) == 1;
    QToolButton* share = nullptr;
    if (own)
        share = RowAction(row, u"imgSelectShare"_s, shared ? u"Compartida"_s : u"Compartir"_s,
                          shared ? u"Compartida con otros usuarios: cambiar con quién"_s
                                 : u"Compartir con otros usuarios de la inmobiliaria"_s);
    else
        share = RowAction(row, u"imgSelectShare"_s, u"Mostrar"_s,
                          u"Compartida por %1: elegir si se muestra en su lista"_s.arg(owner));
    // The "picture" property distinguishes three states: own shared, own unshared, and shared by
    // another user.
    share->setProperty("picture",
                       own ? (shared ? u"imgSelectShareOn"_s : u"imgSelectShareOff"_s) : u"imgSelectShareByOther"_s);
    auto* modify = RowAction(row, u"imgSelectMod"_s, u"Modificar"_s,
                             own ? u"Cambiar el nombre o el cliente"_s : u"Solo su creador puede modificarla"_s);
    auto* remove = RowAction(row, u"imgSelectDel"_s, u"Eliminar"_s,
                             own ? u"Eliminar la selección"_s : u"Solo su creador puede eliminarla"_s);
    modify->setEnabled(own);
    remove->setEnabled(own);
    for (QToolButton* b : {share, modify, remove})
        actions->addWidget(b);
    connect(share, &QToolButton::clicked, this, [this, code, own] {
        // On another user's selection the action opens the others dialog limited to this one code.
        if (!own) {
            ShowOthers(code);
            return;
        }
        TfrmSelectShare* dialog = SelectShareDialog();
        if (!dialog || !dialog->Prepare({code}))
            return;
        dialog->exec();
        // After sharing, the chosen set is emptied and both toolbar buttons are disabled before
        // the list is rebuilt, because the rebuild clears m_chosen anyway.
        m_chosen.clear();
        btnSelectShare->setEnabled(false);
        btnSelectJoin->setEnabled(false);
        ShowSelections(m_selectionsClient, m_selectionsClientName);
    });
    connect(modify, &QToolButton::clicked, this, [this, code, name] {
        TfrmSelectEdit dialog(code, name, window());
        dialog.exec();
        ShowSelections(m_selectionsClient, m_selectionsClientName);
    });
    connect(remove, &QToolButton::clicked, this, [this, code, name] {
        if (!AskConfirmation(PropertyListText::DeleteQuestion.arg(name)))
            return;
        if (!Selections::Delete(code)) {
            ShowError(PropertyListText::DeleteFailed);
            return;
        }
        // The count is adjusted locally instead of reread and floored at 0. For example, an
        // unknown -1 becomes 0, not -2.
        m_selectionCount = std::max(0, m_selectionCount - 1);
        ShowSelections(m_selectionsClient, m_selectionsClientName);
    });
    return row;
}

void TPropertyList::RefreshSelectionButtons()
{
    // Share needs at least one chosen selection the user owns and has active; join needs any
    // chosen one. The explanatory tooltip appears only while a button is disabled.
    btnSelectShare->setEnabled(!m_chosen.isEmpty() && Selections::CountOwnActive(m_chosen) > 0);
    btnSelectJoin->setEnabled(!m_chosen.isEmpty());
    const QString why = u"Marque primero una o más selecciones con su casilla."_s;
    btnSelectShare->setToolTip(btnSelectShare->isEnabled() ? QString() : why);
    btnSelectJoin->setToolTip(btnSelectJoin->isEnabled() ? QString() : why);
}

void TPropertyList::ShareChosen()
{
    QList<qint64> own;
    for (qint64 code : std::as_const(m_chosen))
        if (Selections::IsOwnActive(code))
            own << code;
    // The user is told when some chosen selections are not their own. The own ones are still
    // shared, and nothing opens when none are own.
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
    TfrmSelectMerge dialog(m_chosen, window());
    dialog.exec();
    // A negative count means it could not be read; the previous count is kept and the list is
    // rebuilt anyway.
    const int count = Selections::CountListed();
    if (count >= 0)
        m_selectionCount = count;
    ShowSelections(m_selectionsClient, m_selectionsClientName);
}

void TPropertyList::ShowOthers(std::optional<qint64> only)
{
    TfrmSelectOthers* dialog = SelectOthersDialog();
    if (!dialog || !dialog->Prepare(only))
        return;
    dialog->exec();
    const int count = Selections::CountListed();
    if (count >= 0)
        m_selectionCount = count;
    ShowSelections(m_selectionsClient, m_selectionsClientName);
}

void TPropertyList::ClearMarks()
{
    Marks().Clear();
    Q_EMIT MarksChanged(0);
    ShowMarked();
}

void TPropertyList::SaveMarks()
{
    if (Marks().Count() == 0)
        return;
    TfrmSelectSave dialog(Marks().Codes(), window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    Marks().Clear();
    Q_EMIT MarksChanged(0);
    // An unknown count (-1) is treated as 0 before adding the newly saved selection, giving 1.
    m_selectionCount = std::max(0, m_selectionCount) + 1;
    ShowSelections();
}

void TPropertyList::SelectAll()
{
    const TListFamily family = FamilyOfMode(m_mode);
    // Selection lists have no mark boxes, and with no list there is nothing to toggle.
    if (family == TListFamily::SelectionProperties || family == TListFamily::Selections || m_mode == TRMNone)
        return;
    QList<QCheckBox*> boxes;
    for (int i = 0; i < lstboxResult->count(); ++i)
        if (QWidget* row = lstboxResult->itemWidget(lstboxResult->item(i)))
            if (auto* box = row->findChild<QCheckBox*>(u"chkMark"_s))
                boxes << box;
    if (family == TListFamily::Marks) {
        // In the marks list the header box always unmarks the whole page. A failing code is
        // reported and the loop goes on. The list is redrawn through a zero-delay timer, after
        // this handler returns.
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
    // Disabled boxes are not counted. Example: 0 of 5 checked marks all, and 5 of 5 unmarks all.
    // With 2 of 5 the choice comes from m_selectAllMarks, which flips on every call, so repeated
    // clicks on a mixed page alternate.
    const bool mark = checked == 0 ? true : checked == markable ? false : m_selectAllMarks;
    m_selectAllMarks = !m_selectAllMarks;
    // The first failing mark or unmark is fatal and stops the loop. Earlier rows stay changed, and
    // the header boxes and counter are not updated.
    for (int i = 0; i < lstboxResult->count() && i < m_pageCodes.size(); ++i) {
        QWidget* row = lstboxResult->itemWidget(lstboxResult->item(i));
        auto* box = row ? row->findChild<QCheckBox*>(u"chkMark"_s) : nullptr;
        if (!box || !box->isEnabled())
            continue;
        box->setChecked(mark);
        const qint64 code = m_pageCodes[i].toLongLong();
        if (!(mark ? Marks().Mark(code) : Marks().Unmark(code))) {
            FatalError(PropertyListText::MarkFailed);
            return;
        }
    }
    // All three header variants are set alike, so whichever one is showing matches the page.
    for (QCheckBox* box : {txtSelectAll, txtSelectAllR, Text3})
        box->setChecked(mark);
    Q_EMIT MarksChanged(Marks().Count());
}
