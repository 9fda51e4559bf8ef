/*
 * Builds the row widgets of the property list: an expanded row with a photo and several lines of
 * cells, a one-line summary row, and a stored selection's row. Expanded and Summary lay their
 * cells over a grid whose columns come from the shared column sets, then call Decorate to add the
 * mark box, an own row's buttons and the dimming of visited rows. The row controls change marks
 * and selection members directly through Marks and Selections. Everything else is reported through
 * TPropertyRows's signals, so the list can rebuild itself. An own row's buttons sit outside the
 * grid and are kept in place by an event filter on the row.
 */
#include "ui/properties/PropertyRows.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "search/Marks.h"
#include "search/ResultLists.h"
#include "selections/Selections.h"
#include "sync/Session.h"
#include "ui/properties/ListCells.h"
#include "ui/properties/PropertyList.h"
#include "ui/selections/SelectionDialogs.h"
#include "ui/widgets/Style.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace ListCells;

namespace {

// Returns empty when the column is missing, null, blank or not readable as a date; otherwise
// day/month/year hours:minutes.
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
    // Auto-raise draws no frame until hover, and the stylesheet greys the word while the button is
    // disabled, as it is in other users' selections.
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

// Keeps an own row's buttons at its right end, over the room its cells leave them: the
// bottom line of an expanded row (the agency's cell ends above it), the end of a summary
// row's address (its text ends before them).
class TRowActionsPlacer : public QObject {
public:
    // Parented to the actions widget, so the filter object is deleted together with the buttons.
    explicit TRowActionsPlacer(QWidget* actions) : QObject(actions), m_actions(actions) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* row = static_cast<QWidget*>(watched);
            // A row more than three times as tall as the buttons is treated as expanded, and the
            // buttons sit 4 pixels above its bottom; otherwise they are centred vertically. With
            // 20-pixel buttons, a 100-pixel row puts them at y 76 and a 30-pixel row at y 5.
            const bool tall = row->height() > 3 * m_actions->height();
            m_actions->move(row->width() - m_actions->width() - kRowActionsInset,
                            tall ? row->height() - m_actions->height() - 4 : (row->height() - m_actions->height()) / 2);
            // Raised each time so that cells added after the buttons cannot cover them.
            m_actions->raise();
        }
        // The event is never consumed, so the row still resizes and shows as usual.
        return false;
    }

private:
    QWidget* m_actions;
};

} // namespace

void TPropertyRows::Decorate(TResultSet& r, QWidget* row, QGridLayout* grid, const TRowContext& context)
{
    const qint64 code = PropInteger(r, u"Prop_Codigo"_s);
    auto* box = new QCheckBox(row);
    box->setObjectName(u"chkMark"_s);
    // Prop_Estado 1 both disables the mark box and puts the recovery button in place of
    // withdrawal.
    const bool withdrawn = PropInteger(r, u"Prop_Estado"_s) == 1;
    const bool marksList = context.mode == TRMMarkAmpliado || context.mode == TRMMarkResumido;
    if (FamilyOfMode(context.mode) == TListFamily::SelectionProperties) {
        // Here the box takes the property out of the selection, when the selection is the
        // user's own; in another user's selection it only shows membership.
        box->setChecked(true);
        box->setEnabled(context.selectionOwn);
        box->setToolTip(context.selectionOwn ? u"Quitar de la selección"_s
                                             : u"La selección es de otro usuario: no se puede modificar."_s);
        SetRemovePicture(box);
        // The click has already cleared the box, so a failed removal ticks it again. A successful
        // one lets the list drop the row.
        connect(box, &QCheckBox::clicked, this, [this, box, code, selection = context.selection] {
            if (!Selections::RemoveMember(code, selection)) {
                box->setChecked(true);
                ShowError(PropertyListText::UnmarkFailed);
                return;
            }
            Q_EMIT SelectionMemberRemoved();
        });
    } else {
        // Withdrawn listings cannot be marked or unmarked from the list.
        box->setEnabled(!withdrawn);
        // In the marked list every row is checked, so the mark set is not consulted.
        box->setChecked(marksList || Marks().IsMarked(code));
        if (marksList)
            SetRemovePicture(box);
        connect(box, &QCheckBox::clicked, this, [this, box, code, marksList](bool checked) {
            // In the marked list any click unmarks, whatever the box's new state. Success emits
            // the new count and then asks the list to remove the row.
            if (marksList) {
                if (!Marks().Unmark(code)) {
                    box->setChecked(true);
                    ShowError(PropertyListText::UnmarkFailed);
                    return;
                }
                Q_EMIT MarksChanged(Marks().Count());
                Q_EMIT MarkedRowRemoved();
                return;
            }
            // Marks or unmarks according to the box's new state. A failure here is reported as
            // fatal and is not undone.
            if (!(checked ? Marks().Mark(code) : Marks().Unmark(code))) {
                FatalError(PropertyListText::MarkFailed);
                return;
            }
            Q_EMIT MarksChanged(Marks().Count());
        });
    }
    // Under the photo in an expanded row, in the lead column of a summary row.
    if (IsExpandedMode(context.mode))
        grid->addWidget(box, 4, 0, Qt::AlignLeft | Qt::AlignBottom);
    else {
        // Fixed to the lead column's width so the box lines up with the header's first column.
        box->setFixedWidth(kMarkWidth);
        grid->addWidget(box, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The agency's own rows carry the way into the card's form and the withdrawal.
    if ((context.mode == TRMOwnAmpliado || context.mode == TRMOwnResumido)) {
        // The container is a child of the row but stays out of its grid; TRowActionsPlacer moves
        // it.
        auto* actions = new QWidget(row);
        actions->setObjectName(u"layoutRowActions"_s);
        auto* buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(kRowIconSpacing);
        // Expanded rows have room for the buttons' words; a summary row's line shows their
        // pictures, with the words as their tips.
        const bool words = IsExpandedMode(context.mode);
        // The lambda is called only within Decorate, so the layout, code and words flag it
        // captures by reference are those of this row.
        const auto add = [&](const QString& name, const QString& text, const QString& picture, int action) {
            auto* b = new QPushButton(actions);
            b->setObjectName(name);
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::NoFocus);
            b->setToolTip(text);
            b->setAccessibleName(text);
            if (words) {
                b->setText(text);
                b->setStyleSheet(u"QPushButton { font-size: 11px; padding: 0 6px; min-height: 0; }"_s);
                b->setFixedHeight(18);
            } else {
                b->setIcon(AppIcon(picture));
                b->setIconSize(QSize(14, 14));
                b->setStyleSheet(u"QPushButton { padding: 0; min-height: 0; }"_s);
                b->setFixedSize(kRowIconButton, 20);
            }
            // The action codes are 0 modify, 1 withdraw and 2 recover, as OwnRowAction expects.
            // The deferred emit has this object as its context, so it is dropped if the rows
            // object is destroyed before it runs.
            connect(b, &QPushButton::clicked, this, [this, code, action] {
                // After the click: the action may rebuild this very row.
                QTimer::singleShot(0, this, [this, code, action] { Q_EMIT OwnRowAction(code, action); });
            });
            buttons->addWidget(b);
        };
        // Every own row gets exactly two buttons, modify and then either recover or withdraw;
        // Summary reserves room for two.
        add(u"btnRowEdit"_s, u"Modificar"_s, u"imgRowEdit"_s, 0);
        if (withdrawn)
            add(u"btnRowRecovery"_s, u"Recuperar"_s, u"imgRowRecover"_s, 2);
        else
            add(u"btnRowDel"_s, u"Dar de baja"_s, u"imgRowWithdraw"_s, 1);
        // Sized before the placer first runs, because the position it computes depends on the
        // widget's width and height.
        actions->adjustSize();
        // Over the row, outside its grid: the columns must keep lining up with the header's.
        row->installEventFilter(new TRowActionsPlacer(actions));
    }
    // Visited properties fade to half opacity; the effect is parented to the row.
    if (Marks().IsVisited(code)) {
        auto* dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.5);
        row->setGraphicsEffect(dim);
    }
}

QWidget* TPropertyRows::Expanded(TResultSet& r, const QString& photo, const TRowContext& context)
{
    // Created without a parent; the caller places the row.
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(kRowMargin, 2, kRowMargin, 2);
    grid->setVerticalSpacing(0);
    const std::vector<TListColumn> columns = Columns(TColumnSet::Expanded);
    SetUpColumns(grid, kPhotoWidth, columns, context.font);
    // Five lines of text: two under the header's two caption lines, then the description,
    // the rest of the address and the agency with its telephone.
    for (int line = 0; line < 5; ++line)
        grid->setRowStretch(line, 1);
    auto* image = Text(row, u"imgItem"_s);
    image->setFixedSize(kPhotoWidth, kPhotoHeight);
    // A missing or unreadable photo falls back to the placeholder picture, which is scaled to fit
    // the photo box while keeping its proportions.
    const QPixmap picture(photo);
    image->setPixmap((picture.isNull() ? AppPicture(u"imgNoPhoto"_s) : picture)
                         .scaled(kPhotoWidth, kPhotoHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    grid->addWidget(image, 0, 0, 4, 1, Qt::AlignTop);
    Decorate(r, row, grid, context);

    QMap<QString, QString> texts = ExpandedRowTexts(r);
    const bool own = context.mode == TRMOwnAmpliado;
    // An own row's buttons take the last line of the agency's cell: its telephone goes
    // right under its name there.
    if (own)
        texts[u"TxtInm"_s].replace(u"\n\n"_s, u"\n"_s);
    // Text columns are numbered from 1, beside the photo, so grid column n reads entry n-1 of the
    // column set. Only single-column cells in a column marked centred are centred.
    const auto cell = [&](const QString& name, int line, int column, int lines = 1, int span = 1, bool wrap = false) {
        auto* label = new TCellLabel(name, texts.value(name), wrap, row);
        const bool centred = span == 1 && columns[size_t(column - 1)].centred;
        label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        grid->addWidget(label, line, column, lines, span);
        return label;
    };
    cell(u"TxtCodDat"_s, 0, 1);
    cell(u"TxtEdif"_s, 0, 2);
    cell(u"TxtSitu"_s, 1, 2);
    TCellLabel* price = cell(u"TextPrecio"_s, 0, 3);
    price->setStyleSheet(u"font-weight: bold; font-size: 13px; color: #01548E;"_s);
    cell(u"TxtCiud"_s, 0, 4);
    cell(u"TxtDir"_s, 1, 4);
    cell(u"txtResto"_s, 2, 4);
    cell(u"TxtTno"_s, 0, 5);
    cell(u"TxtPl"_s, 1, 5);
    cell(u"TxtCub"_s, 0, 6);
    cell(u"TxtDorm"_s, 1, 6);

    // The status badge gives both colours. QColor::name() writes them as #rrggbb, dropping any
    // alpha.
    const TStatusBadge badge = StatusBadge(StatusText(r, true));
    auto* state = new TCellLabel(u"txtEstado"_s, texts.value(u"txtEstado"_s), false, row);
    state->setAlignment(Qt::AlignCenter);
    state->setStyleSheet(u"background: %1; color: %2; font-size: 11px; font-weight: bold; padding: 0 2px;"_s.arg(
        QColor::fromRgba(badge.background).name(), QColor::fromRgba(badge.text).name()));
    grid->addWidget(state, 1, 1);
    // The agency's telephone goes with its name; this cell stays empty.
    cell(u"TxtTel"_s, 3, 4);
    cell(u"TxtDes"_s, 2, 1, 3, 3, true);
    cell(u"TxtInm"_s, 2, 5, own ? 2 : 3, 2);
    return row;
}

QWidget* TPropertyRows::Summary(TResultSet& r, const TRowContext& context)
{
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
    const bool own = context.mode == TRMOwnResumido;
    // Own summary rows use their own column set.
    const std::vector<TListColumn> columns = own ? Columns(TColumnSet::OwnSummary) : Columns(TColumnSet::Summary);
    SetUpColumns(grid, kMarkWidth, columns, context.font);
    Decorate(r, row, grid, context);
    const QMap<QString, QString> texts = SummaryRowTexts(r);
    // The order must match the column set: name i fills grid column i+1 and takes its alignment
    // from columns[i], because column 0 holds the mark box. In own rows the last cell's right
    // margin is two icon buttons, their spacing, the placer's inset and 4 pixels, less the row
    // margin already on that side.
    const char* const names[] = {"TxtCodR", "TxtEdif", "TxtSitu", "TxtPrecio", "TxtSup", "TxtUbic", "TxtDom"};
    for (size_t i = 0; i < std::size(names); ++i) {
        const QString name = QString::fromLatin1(names[i]);
        auto* label = new TCellLabel(name, texts.value(name), false, row);
        label->setAlignment(CellAlignment(columns[i], Qt::AlignVCenter));
        // An own row's buttons stand over the end of the address, which stops short of them.
        if (own && i + 1 == std::size(names))
            label->setContentsMargins(0, 0, 2 * kRowIconButton + kRowIconSpacing + kRowActionsInset + 4 - kRowMargin,
                                      0);
        grid->addWidget(label, 0, int(i) + 1);
        // The code cell takes the status badge's background colour as its text colour.
        if (i == 0) {
            const TStatusBadge badge = StatusBadge(StatusText(r, true));
            label->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(QColor::fromRgba(badge.background).name()));
        }
    }
    return row;
}

QWidget* TPropertyRows::Selection(TResultSet& r, bool chosen, const QFont& font)
{
    // own is decided by comparing the selection's user with the session's user.
    const qint64 code = r.AsInt64(u"Selec_Codigo"_s);
    const QString name = r.AsString(u"Selec_Nombre"_s);
    const bool own = r.AsInteger(u"Usuario_Codigo"_s) == SessionUserCode;
    const QString owner = r.AsString(u"Usuario_Nombre"_s);
    auto* row = new QWidget;
    row->setObjectName(u"ItemSelecciones"_s);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
    SetUpColumns(grid, kMarkWidth, Columns(TColumnSet::Selection), font);
    auto* box = new QCheckBox(row);
    box->setObjectName(u"chkSelect"_s);
    // The box is set before the signal is connected, so building the row emits no SelectionChosen.
    // Every later toggle emits, whether made by a click or by code.
    box->setChecked(chosen);
    connect(box, &QCheckBox::toggled, this, [this, code](bool on) { Q_EMIT SelectionChosen(code, on); });
    grid->addWidget(box, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The cells under the header's captions: name, client, owner, created, modified.
    grid->setVerticalSpacing(0);
    const auto cell = [&](const QString& objectName, const QString& text, int line, int column, bool bold = false) {
        QLabel* label = new TCellLabel(objectName, text, false, row);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (bold)
            label->setStyleSheet(u"font-weight: bold;"_s);
        grid->addWidget(label, line, column);
        return label;
    };
    cell(u"txtName"_s, name, 0, 1, true);
    // The client column may be absent from the query, in which case the cell is blank.
    cell(u"txtClient"_s, r.FieldIndex(u"Cli_Nombre"_s) >= 0 ? r.AsString(u"Cli_Nombre"_s) : QString(), 1, 1);
    // The user's own selections show as "Mi (name)".
    cell(u"txtUser"_s, own ? u"Mi ("_s + owner + u")"_s : owner, 0, 2);
    cell(u"txtDate"_s, ListDate(r, u"Selec_FechaAlta"_s), 0, 3);
    cell(u"txtModDate"_s, ListDate(r, u"Selec_FechaMod"_s), 1, 3);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    grid->addLayout(actions, 0, 4, 2, 1);

    // Counts as shared only when the column exists, is not null and equals 1.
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
    // The dynamic "picture" property names the picture for the share button's state: on, off, or
    // shared by another user.
    share->setProperty("picture",
                       own ? (shared ? u"imgSelectShareOn"_s : u"imgSelectShareOff"_s) : u"imgSelectShareByOther"_s);
    auto* modify = RowAction(row, u"imgSelectMod"_s, u"Modificar"_s,
                             own ? u"Cambiar el nombre o el cliente"_s : u"Solo su creador puede modificarla"_s);
    auto* remove = RowAction(row, u"imgSelectDel"_s, u"Eliminar"_s,
                             own ? u"Eliminar la selección"_s : u"Solo su creador puede eliminarla"_s);
    // On other users' selections, modify and delete stay visible but disabled, with tooltips that
    // say why.
    modify->setEnabled(own);
    remove->setEnabled(own);
    for (QToolButton* b : {share, modify, remove})
        actions->addWidget(b);
    connect(share, &QToolButton::clicked, this, [this, code, own] { Q_EMIT SelectionShareAsked(code, own); });
    // The dialog is modal on the row's window. SelectionsEdited follows whatever its outcome.
    connect(modify, &QToolButton::clicked, this, [this, row, code, name] {
        TfrmSelectEdit dialog(code, name, row->window());
        dialog.exec();
        Q_EMIT SelectionsEdited();
    });
    // Nothing happens if the user declines. A failed delete shows an error and emits nothing.
    connect(remove, &QToolButton::clicked, this, [this, code, name] {
        if (!AskConfirmation(PropertyListText::DeleteQuestion.arg(name)))
            return;
        if (!Selections::Delete(code)) {
            ShowError(PropertyListText::DeleteFailed);
            return;
        }
        Q_EMIT SelectionsEdited();
    });
    return row;
}
