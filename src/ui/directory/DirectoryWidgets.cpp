/*
 * Helper constructors and small behaviours shared by the directory sections. Each New* function
 * creates a named, parented control with the sections' common settings. ChooseRow,
 * ShowSortIndicator and FilterSearchKeys act on controls that already exist. A search field's
 * TSearchKeys filter is parented to that edit, so the filter lives exactly as long as its field.
 */
#include "ui/directory/DirectoryWidgets.h"

#include "core/MiscFunc.h"
#include "db/InstallContext.h"
#include "records/UserData.h"
#include "sync/Session.h"
#include "ui/widgets/Style.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace DirectoryWidgets {

const QString SearchTitle = u"Resultado de la búsqueda: "_s;
const QString WebRefused = u"La dirección del sitio web no es válida y no se puede abrir."_s;
const QString MailRefused = u"La dirección de e-mail no es válida y no se puede usar."_s;

namespace {

// Event filter for a search line. Escape empties the line, and any printable key whose text
// IsGeneralText rejects is consumed before the edit sees it.
class TSearchKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* edit = qobject_cast<QLineEdit*>(watched);
            const auto* key = static_cast<QKeyEvent*>(event);
            if (edit && key->key() == Qt::Key_Escape) {
                edit->clear();
                return true;
            }
            const QString typed = key->text();
            // Keys with no printable text, such as arrows or Backspace, fall through to the normal
            // handling.
            if (edit && !typed.isEmpty() && typed.at(0).isPrint() && !IsGeneralText(typed))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text, const QString& role)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (!role.isEmpty())
        SetStyleRole(label, role);
    return label;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Off, so that Return pressed in a dialog's field does not press this button.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* NewEdit(QWidget* parent, const QString& name, int length, int tag)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(length);
    // The "tag" property is set only for a non-zero tag, so an untagged edit has no such property
    // at all.
    if (tag)
        edit->setProperty("tag", tag);
    return edit;
}

void FitCombo(QComboBox* combo)
{
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    // Adds 48 pixels beyond the widest item text; for example, a widest item of 120 pixels gives a
    // minimum width of 168.
    combo->setMinimumWidth(widest + 48);
}

QComboBox* NewCombo(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    FitCombo(combo);
    return combo;
}

QTreeWidget* NewList(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(true);
    list->header()->setStretchLastSection(false);
    return list;
}

QWidget* Panel(QWidget* parent, const QString& name, QLabel* title)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    SetStyleRole(panel, u"panel"_s);
    auto* column = new QVBoxLayout(panel);
    // The label is reparented into the panel and becomes the first row of its vertical layout.
    title->setParent(panel);
    SetStyleRole(title, u"panelTitle"_s);
    title->setWordWrap(true);
    column->addWidget(title);
    return panel;
}

void ShowSortIndicator(QTreeWidget* list, const QStringList& columns, const Directory::TSort& sort)
{
    const int index = int(columns.indexOf(sort.Column));
    // A sort column that is not among the given columns leaves the header's indicator as it was.
    if (index >= 0)
        list->header()->setSortIndicator(index, sort.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ChooseRow(QTreeWidget* list, int code, bool first)
{
    QTreeWidgetItem* chosen = list->topLevelItemCount() > 0 ? list->topLevelItem(0) : nullptr;
    // When first is set, or no row carries the code, the first row stays chosen. When several rows
    // carry the code, the last one wins.
    if (!first)
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == code)
                chosen = list->topLevelItem(i);
    list->setCurrentItem(chosen);
    // An empty list leaves no current item, so the signal is emitted by hand and the list's
    // selection handlers still run.
    if (!chosen)
        Q_EMIT list->itemSelectionChanged();
}

void FocusField(QWidget* form, const QString& name)
{
    if (auto* field = form->findChild<QWidget*>(name))
        field->setFocus(Qt::OtherFocusReason);
}

void FilterSearchKeys(QLineEdit* edit)
{
    edit->installEventFilter(new TSearchKeys(edit));
}

} // namespace DirectoryWidgets
