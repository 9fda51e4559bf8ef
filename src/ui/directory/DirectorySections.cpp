// The agencies, clients and configuration sections: lists with search and sortable headers,
// the detail panels and the client and user forms, the program options and the system panel.
#include "ui/directory/DirectorySections.h"

#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "directory/DirectoryOptions.h"
#include "listings/OwnProperty.h"
#include "search/Marks.h"
#include "search/PropertyQuery.h"
#include "search/ResultLists.h"
#include "selections/Selections.h"
#include "sync/Session.h"
#include "sync/SyncData.h"
#include "sync/Terms.h"
#include "ui/reports/Reports.h"
#include "ui/sync/TermsWindows.h"
#include "ui/sync/TfrmUserCredentials.h"
#include "ui/widgets/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Prefix of each list's title while a search filters it. The agencies' title carries the count
// after it; clients and users show their count in a separate label.
const QString kSearchTitle = u"Resultado de la búsqueda: "_s;
// Shown under the client form only while the session's role may not change clients (m_role 2, see
// ClientFormState).
const QString kConsultaClients = u"Su perfil de usuario es de consulta: puede ver los clientes pero no agregarlos, "
                                 u"modificarlos ni eliminarlos."_s;
// Shown in the users' form to anyone whose role is not 3. It is also the information given when
// someone else asks to change access data or reassign sellers.
const QString kOnlyAdminUsers = u"Solo el administrador de la inmobiliaria puede agregar, modificar o eliminar "
                                u"usuarios, cambiar sus datos de acceso y reasignar vendedores."_s;
// Visible only in state 2 (modify), where the login and password fields are disabled and cannot
// carry the change.
const QString kCredentialsHint = u"El usuario y la contraseña se cambian con «Cambiar usuario y contraseña»."_s;
const QString kCredentialsChanged = u"Los datos de acceso se cambiaron correctamente."_s;
// Chosen over kCredentialsChanged when the changed user is the one logged in, since that user must
// type the new data at the next login.
const QString kOwnCredentialsChanged = u"Los datos de acceso se cambiaron correctamente.\n\n"
                                       u"Use el nuevo usuario y la nueva contraseña la próxima vez que ingrese."_s;
// DeleteUser refuses the session's own user before any confirmation is asked.
const QString kCannotDeleteSelf = u"No puede eliminar el usuario con el que ingresó al sistema."_s;
// Shown after the hardware-rendering check box is clicked, because the stored option takes effect
// only on the next start.
const QString kRestart = u"Debe reiniciar el sistema para que los cambios tengan efecto."_s;
const QString kSupportMissing = u"No se pudo abrir el soporte remoto: falta la dirección del servicio de soporte."_s;
const QString kWebRefused = u"La dirección del sitio web no es válida y no se puede abrir."_s;
const QString kMailRefused = u"La dirección de e-mail no es válida y no se puede usar."_s;
// Indexed by role minus one, so role 1 is Carga, 2 is Consulta and 3 is Administrador. RoleName
// and the users' role combo both rely on this order.
const QString kRoleNames[] = {u"Carga"_s, u"Consulta"_s, u"Administrador"_s};
// The agency whose record holds the remote-support site.
constexpr int kSupportAgency = 1;

// Turns a stored role into its display name, with bounds checked so that no out-of-range role
// reads past kRoleNames.
QString RoleName(int role)
{
    // For example, role 3 reads kRoleNames[2] and gives "Administrador". Role 0 or 4 gives an
    // empty string, so such a user's row shows a blank profile column.
    return role >= 1 && role <= 3 ? kRoleNames[role - 1] : QString();
}

// Every widget gets an object name so that findChild, FocusField and the style sheet can reach it.
// The style role is applied only when one is given.
QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text = QString(), const QString& role = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (!role.isEmpty())
        SetStyleRole(label, role);
    return label;
}

// Buttons are built here with auto-default off, so that in the dialogs no button becomes the
// default merely by taking focus and Enter does not press it that way.
QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// The maximum length caps what can be typed. The "tag" property is set only for a nonzero tag, so
// fields built with 0 carry no such property at all.
QLineEdit* NewEdit(QWidget* parent, const QString& name, int length, int tag = 0)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(length);
    if (tag)
        edit->setProperty("tag", tag);
    return edit;
}

// The style sheet's padding is not in the combo's own size hint: the longest entry is given
// room explicitly, so that no choice shows cut.
void FitCombo(QComboBox* combo)
{
    // Measures every entry with the combo's own font and keeps the widest. An empty combo keeps 0
    // and gets just the 48 pixels of padding.
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    // Worked example: if the longest entry measures 120 pixels, the minimum width becomes 168.
    combo->setMinimumWidth(widest + 48);
}

// Entries are added before FitCombo so that the width covers them. A combo filled later must be
// fitted again, as BuildOptionsTab does for the own-filter combo.
QComboBox* NewCombo(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    FitCombo(combo);
    return combo;
}

// Builds a flat single-selection list whose headers are clickable and show a sort indicator.
// Sorting is not done by the widget: each section's header click changes its TSort and queries
// again. The last section is not stretched, so each caller picks its own stretch columns.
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

// A framed panel with a title: the detail and form panels at the right of the lists.
QWidget* Panel(QWidget* parent, const QString& name, QLabel* title)
{
    // The panel's layout is a QVBoxLayout. Callers static_cast detail->layout() or form->layout()
    // to append rows below the title, so it must stay a vertical box.
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    SetStyleRole(panel, u"panel"_s);
    auto* column = new QVBoxLayout(panel);
    // The title label is built with the section as parent and is moved into the panel here, so it
    // belongs to the frame it heads.
    title->setParent(panel);
    SetStyleRole(title, u"panelTitle"_s);
    title->setWordWrap(true);
    column->addWidget(title);
    return panel;
}

// Puts the header's arrow on the column being sorted, found by the column's database name.
void ShowSortIndicator(QTreeWidget* list, const QStringList& columns, const Directory::TSort& sort)
{
    // The index is the position of sort.Column in the list's column names. For example, the users'
    // initial sort "Usuario_Nombre" is index 0, shown ascending. A name not among the columns
    // leaves the header as it was.
    const int index = int(columns.indexOf(sort.Column));
    if (index >= 0)
        list->header()->setSortIndicator(index, sort.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Keeps the chosen row when the list is built again, or the first one.
void ChooseRow(QTreeWidget* list, int code, bool first)
{
    // The default is the first row, or null for an empty list.
    QTreeWidgetItem* chosen = list->topLevelItemCount() > 0 ? list->topLevelItem(0) : nullptr;
    // With first set, the first row is kept whatever code was given. Otherwise the row whose
    // stored code matches wins. A code that is absent, such as 0 for no selection, leaves the
    // first row.
    if (!first)
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == code)
                chosen = list->topLevelItem(i);
    // Making the row current selects it, and that fires itemSelectionChanged unless the caller
    // still blocks the list's signals.
    list->setCurrentItem(chosen);
    // An empty list changes no selection, so the signal is raised by hand and the connected
    // handler blanks the panel.
    if (!chosen)
        Q_EMIT list->itemSelectionChanged();
}

// Database columns in the agency list's header order: a header click maps its index here to pick
// the sort, and ShowSortIndicator maps the sort back. For example, clicking column 2 sorts by
// "Inmo_Te".
const QStringList kBrokerColumns = {u"Inmo_Codigo"_s, u"Inmo_Nombre"_s, u"Inmo_Te"_s, u"Inmo_email"_s};
// Indexed by the "Buscar por" combo, not by the header: index 0 is the name, although the list's
// column 0 is the code.
const QStringList kBrokerSearchColumns = {u"Inmo_Nombre"_s, u"Inmo_Domicilio"_s, u"Inmo_Te"_s, u"Inmo_email"_s};
// Client header order: name, address, phone, e-mail, type.
const QStringList kClientColumns = {u"Cli_Nombre"_s, u"Cli_Domicilio"_s, u"Cli_Te"_s, u"Cli_email"_s, u"Cli_Tipo"_s};
// Search-combo order. Locality (index 2) can be searched but is not a list column, so a sort can
// never land on it.
const QStringList kClientSearchColumns = {u"Cli_Nombre"_s, u"Cli_Domicilio"_s, u"Cli_Localidad"_s, u"Cli_Te"_s};
// User header order. The profile column sorts by "Usuario_Perfil" while the list shows RoleName of
// the stored role.
const QStringList kUserColumns = {u"Usuario_Nombre"_s, u"Usuario_Domicilio"_s, u"Usuario_Te"_s, u"Usuario_Perfil"_s};
// Search-combo order for users: name, address, locality, phone.
const QStringList kUserSearchColumns = {u"Usuario_Nombre"_s, u"Usuario_Domicilio"_s, u"Usuario_Localidad"_s,
                                        u"Usuario_Te"_s};

} // namespace

// Each section widget must already own a QVBoxLayout, because every Build function static_casts
// section->layout() and appends to it.
TDirectoryView::TDirectoryView(QWidget* window, QWidget* brokers, QWidget* clients, QWidget* config,
                               const QStringList& ownFilterNames)
    : QObject(window), m_window(window), m_brokersSection(brokers), m_clientsSection(clients), m_configSection(config),
      m_ownFilterNames(ownFilterNames)
{
    // The object name lets the view be found by name like the widgets it builds.
    setObjectName(u"DirectoryView"_s);
    BuildBrokers(brokers);
    BuildClients(clients);
    // BuildConfig runs in the body, after m_ownFilterNames is set, because BuildOptionsTab fills a
    // combo from it.
    BuildConfig(config);
}

// Installed only on the three search fields. It handles Escape and keeps out characters that a
// search cannot match.
bool TDirectoryView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Any other watched object, or any other event, goes to the default handling below.
        if (edit && (edit == edtBrokersSearch || edit == edtClientsSearch || edit == edtUsersSearch)) {
            // Clearing emits textChanged, and the connected lambda queries again with no filter.
            if (key->key() == Qt::Key_Escape) {
                edit->clear();
                // Returning true consumes the key so the field never sees it.
                return true;
            }
            // Only what a search can match is typed.
            const QString typed = key->text();
            // Only printable characters that IsGeneralText refuses are dropped. Keys with no text,
            // such as arrows, Backspace or shortcuts, pass through untouched.
            if (!typed.isEmpty() && typed.at(0).isPrint() && !IsGeneralText(typed))
                return true;
        }
    }
    // Events not consumed above keep their normal route.
    return QObject::eventFilter(watched, event);
}

// Validation reports a field by object name. findChild searches every descendant of form, so the
// names given by NewEdit make the field reachable; an unknown or empty name does nothing.
void TDirectoryView::FocusField(QWidget* form, const QString& name)
{
    if (auto* field = form->findChild<QWidget*>(name))
        field->setFocus(Qt::OtherFocusReason);
}

// --- Agencies --------------------------------------------------------------------------

void TDirectoryView::BuildBrokers(QWidget* section)
{
    // The section's layout must already be a QVBoxLayout; the search bar, the body and the row
    // under the list are stacked into it in that order.
    auto* column = static_cast<QVBoxLayout*>(section->layout());
    auto* bar = new QHBoxLayout;
    lblBrokersTitle = NewLabel(section, u"lblBrokersTitle"_s, {}, u"subtitle"_s);
    bar->addWidget(lblBrokersTitle, 1);
    bar->addWidget(NewLabel(section, u"lblBrokersSearch"_s, u"Buscar por"_s));
    // The combo's index selects the column from kBrokerSearchColumns when querying.
    cboBrokersSearch =
        NewCombo(section, u"cboBrokersSearch"_s, {u"Nombre"_s, u"Domicilio"_s, u"Teléfono"_s, u"E-mail"_s});
    bar->addWidget(cboBrokersSearch);
    edtBrokersSearch = NewEdit(section, u"edtBrokersSearch"_s, 30);
    edtBrokersSearch->setPlaceholderText(u"Texto a buscar"_s);
    edtBrokersSearch->setClearButtonEnabled(true);
    // The filter (eventFilter above) handles Escape and drops unmatched characters for this field.
    edtBrokersSearch->installEventFilter(this);
    bar->addWidget(edtBrokersSearch);
    btnBrokersSLExport = NewButton(section, u"btnBrokersSLExport"_s, u"Exportar a Excel"_s);
    btnBrokersSLReport = NewButton(section, u"btnBrokersSLReport"_s, u"Imprimir"_s);
    bar->addWidget(btnBrokersSLExport);
    bar->addWidget(btnBrokersSLReport);
    column->addLayout(bar);

    auto* body = new QHBoxLayout;
    // Column 0 shows the padded code; the raw code lives in the item's UserRole data for lookups.
    lstboxBrokers = NewList(section, u"lstboxBrokers"_s, {u"Código"_s, u"Nombre"_s, u"Teléfono"_s, u"E-mail"_s});
    lstboxBrokers->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lstboxBrokers->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lstboxBrokers->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lstboxBrokers->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    // Stretch 3 against the detail panel's 2 splits the width 3:2.
    body->addWidget(lstboxBrokers, 3);

    QWidget* detail = Panel(section, u"rectBrokersDetail"_s,
                            NewLabel(section, u"lblBrokersDetailTitle"_s, u"Datos de la inmobiliaria"_s));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Each entry pairs a member pointer with its object name and form label, so one loop below
    // creates and stores every read-only field.
    const std::pair<QLineEdit**, std::pair<const char*, const char*>> fields[] = {
        {&edtInmoCod, {"edtInmoCod", "Código"}},
        {&edtInmoName, {"edtInmoName", "Nombre"}},
        {&edtInmoMartillero, {"edtInmoMartillero", "Martillero"}},
        {&edtInmoMatricula, {"edtInmoMatricula", "Matrícula"}},
        {&edtInmoDom, {"edtInmoDom", "Domicilio"}},
        {&edtInmoTel, {"edtInmoTel", "Teléfono"}},
        {&edtInmoMail, {"edtInmoMail", "E-mail"}},
        {&edtInmoWeb, {"edtInmoWeb", "Sitio web"}},
    };
    // Writes each new edit through the member pointer, so the named members are set when the loop
    // ends.
    for (const auto& [member, names] : fields) {
        *member = NewEdit(detail, QString::fromLatin1(names.first), 200);
        (*member)->setReadOnly(true);
        // Labels carry accented text and are read as UTF-8; the object names are plain ASCII, read
        // as Latin-1.
        form->addRow(QString::fromUtf8(names.second), *member);
    }
    // The detail panel's layout is the QVBoxLayout that Panel made, below the title.
    static_cast<QVBoxLayout*>(detail->layout())->addLayout(form);
    auto* actions = new QHBoxLayout;
    btnBrokersWeb = NewButton(detail, u"btnBrokersWeb"_s, u"Visitar sitio web"_s);
    btnBrokersEMail = NewButton(detail, u"btnBrokersEMail"_s, u"Enviar e-mail"_s);
    actions->addStretch(1);
    actions->addWidget(btnBrokersWeb);
    actions->addWidget(btnBrokersEMail);
    static_cast<QVBoxLayout*>(detail->layout())->addLayout(actions);
    static_cast<QVBoxLayout*>(detail->layout())->addStretch(1);
    body->addWidget(detail, 2);
    column->addLayout(body, 1);
    // The list's own e-mail button sits under the list.
    auto* under = new QHBoxLayout;
    btnBrokersSLEMail = NewButton(section, u"btnBrokersSLEMail"_s, u"Enviar e-mail a la inmobiliaria elegida"_s);
    under->addWidget(btnBrokersSLEMail);
    under->addStretch(1);
    column->addLayout(under);

    // With an empty search text the chosen column changes nothing, so the query runs only when
    // there is text.
    connect(cboBrokersSearch, &QComboBox::currentIndexChanged, this, [this] {
        if (!edtBrokersSearch->text().isEmpty())
            RefreshBrokers();
    });
    // Every change to the text, typing or clearing, queries again.
    connect(edtBrokersSearch, &QLineEdit::textChanged, this, [this] { RefreshBrokers(); });
    // Click receives the database column of the clicked header; an index out of range falls back
    // to the name column.
    connect(lstboxBrokers->header(), &QHeaderView::sectionClicked, this, [this](int index) {
        m_brokerSort.Click(kBrokerColumns.value(index, kBrokerColumns[1]));
        RefreshBrokers();
    });
    // Selecting a row fills the detail panel from the rows already loaded, without another query.
    connect(lstboxBrokers, &QTreeWidget::itemSelectionChanged, this, [this] { BrokerChosen(); });
    // SafeOpenUrl decides whether the address may be opened; a refusal is reported instead of
    // doing nothing.
    connect(btnBrokersWeb, &QPushButton::clicked, this, [this] {
        if (!SafeOpenUrl(edtInmoWeb->text()))
            ShowError(kWebRefused);
    });
    // Both mail buttons, the panel's and the one under the list, use the e-mail shown in the
    // detail panel, that is, the selected agency's.
    for (QPushButton* mail : {btnBrokersEMail, btnBrokersSLEMail})
        connect(mail, &QPushButton::clicked, this, [this] {
            if (!SafeMailTo(edtInmoMail->text()))
                ShowError(kMailRefused);
        });
    // The export and the report get the main window as their parent.
    connect(btnBrokersSLExport, &QPushButton::clicked, this, [this] { ExportAgenciesXls(m_window); });
    connect(btnBrokersSLReport, &QPushButton::clicked, this, [this] { PrintAgencies(m_window); });
}

// Queries the agencies with the current search and sort, rebuilds the list, then reselects the
// previously chosen agency if it is still there.
void TDirectoryView::RefreshBrokers()
{
    // The code of the selected agency is remembered before the list is cleared; 0 when there is
    // none.
    const int kept = lstboxBrokers->currentItem() ? lstboxBrokers->currentItem()->data(0, Qt::UserRole).toInt() : 0;
    const QString typed = edtBrokersSearch->text();
    // m_brokers is filled by the query. On failure the function returns early, leaving the list
    // and the title as they were.
    if (!Directory::QueryBrokers(typed, kBrokerSearchColumns.value(cboBrokersSearch->currentIndex()), m_brokerSort,
                                 m_brokers)) {
        ShowError(DirectoryText::BrokerLoadFailed);
        return;
    }
    // The blocker lasts to the end of the function, so neither clearing nor the reselection below
    // fires BrokerChosen through the signal.
    const QSignalBlocker quiet(lstboxBrokers);
    lstboxBrokers->clear();
    for (const TBrokerData& b : std::as_const(m_brokers)) {
        // ZeroPad formats the code for display only; the numeric code is kept in UserRole below.
        auto* item = new QTreeWidgetItem(lstboxBrokers, {ZeroPad(b.Code, 4), b.Name, b.Phone, b.Email});
        item->setData(0, Qt::UserRole, b.Code);
        item->setToolTip(1, b.Name);
    }
    ShowSortIndicator(lstboxBrokers, kBrokerColumns, m_brokerSort);
    // The count is appended to whichever title applies. A search whose text SearchText reduces to
    // nothing counts as no search.
    lblBrokersTitle->setText((Directory::SearchText(typed).isEmpty() ? u"Asociadas: "_s : kSearchTitle) +
                             FormatThousands(m_brokers.size()));
    // The signals are still blocked here, so this selection reaches no handler.
    ChooseRow(lstboxBrokers, kept, false);
    // Called directly because the blocked signals would not call it; this fills the panel for the
    // reselected row, or blanks it.
    BrokerChosen();
}

void TDirectoryView::BrokerChosen()
{
    // With no current row the code is 0 and no agency matches, so every field below comes from the
    // empty record.
    const QTreeWidgetItem* item = lstboxBrokers->currentItem();
    const int code = item ? item->data(0, Qt::UserRole).toInt() : 0;
    const TBrokerData* found = nullptr;
    // A linear search over the loaded rows; if codes repeat, the last match wins.
    for (const TBrokerData& b : std::as_const(m_brokers))
        if (b.Code == code)
            found = &b;
    const TBrokerData empty;
    const TBrokerData& b = found ? *found : empty;
    // The code field is left blank, rather than showing a padded zero, when no agency is found.
    edtInmoCod->setText(found ? ZeroPad(b.Code, 4) : QString());
    edtInmoName->setText(b.Name);
    edtInmoMartillero->setText(b.Auctioneer);
    edtInmoMatricula->setText(b.Registration);
    edtInmoDom->setText(b.Address);
    edtInmoTel->setText(b.Phone);
    edtInmoMail->setText(b.Email);
    edtInmoWeb->setText(b.Website);
    // Puts the cursor at position 0 so the start of a long value is visible; the tooltip carries
    // the whole text.
    for (QLineEdit* edit : {edtInmoName, edtInmoDom, edtInmoMail, edtInmoWeb}) {
        edit->setCursorPosition(0);
        edit->setToolTip(edit->text());
    }
    // Each action is enabled only when there is something to act on: an e-mail for the two mail
    // buttons, a site for the web button.
    btnBrokersEMail->setEnabled(!b.Email.isEmpty());
    btnBrokersSLEMail->setEnabled(!b.Email.isEmpty());
    btnBrokersWeb->setEnabled(!b.Website.isEmpty());
    // Kind 1 is the agencies' empty-list placeholder. It is emitted even while the section is
    // hidden, but the placeholder is cleared (-1) only while the section is visible.
    if (m_brokers.isEmpty())
        Q_EMIT EmptyList(1);
    else if (m_brokersSection->isVisible())
        Q_EMIT EmptyList(-1);
}

// --- Clients ---------------------------------------------------------------------------

void TDirectoryView::BuildClients(QWidget* section)
{
    // Same layout as the agencies: a bar with title, count, search and export, then the list
    // beside the form, but the count has its own label here.
    auto* column = static_cast<QVBoxLayout*>(section->layout());
    auto* bar = new QHBoxLayout;
    lblClientsTitle = NewLabel(section, u"lblClientsTitle"_s, {}, u"subtitle"_s);
    lblClientsCount = NewLabel(section, u"lblClientsCount"_s);
    bar->addWidget(lblClientsTitle);
    bar->addWidget(lblClientsCount, 1);
    bar->addWidget(NewLabel(section, u"lblClientsSearch"_s, u"Buscar por"_s));
    // The combo's order must match kClientSearchColumns.
    cboCliSearch = NewCombo(section, u"cboCliSearch"_s, {u"Nombre"_s, u"Domicilio"_s, u"Localidad"_s, u"Teléfono"_s});
    bar->addWidget(cboCliSearch);
    edtClientsSearch = NewEdit(section, u"edtClientsSearch"_s, 20);
    edtClientsSearch->setPlaceholderText(u"Texto a buscar"_s);
    edtClientsSearch->setClearButtonEnabled(true);
    edtClientsSearch->installEventFilter(this);
    bar->addWidget(edtClientsSearch);
    btnCliSLExport = NewButton(section, u"btnCliSLExport"_s, u"Exportar a Excel"_s);
    btnCliSLReport = NewButton(section, u"btnCliSLReport"_s, u"Imprimir"_s);
    bar->addWidget(btnCliSLExport);
    bar->addWidget(btnCliSLReport);
    column->addLayout(bar);

    auto* body = new QHBoxLayout;
    lstboxClients =
        NewList(section, u"lstboxClients"_s, {u"Nombre"_s, u"Domicilio"_s, u"Teléfono"_s, u"E-mail"_s, u"Tipo"_s});
    // Every column starts interactive, then the overrides follow: name and e-mail stretch, phone
    // and type fit their contents, and address starts at 110 pixels.
    lstboxClients->header()->setSectionResizeMode(QHeaderView::Interactive);
    lstboxClients->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstboxClients->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lstboxClients->header()->setSectionResizeMode(4, QHeaderView::ResizeToContents);
    lstboxClients->header()->resizeSection(1, 110);
    lstboxClients->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    lstboxClients->setMinimumWidth(480);
    body->addWidget(lstboxClients, 3);

    lblCliFormTitle = NewLabel(section, u"lblCliFormTitle"_s, u"Datos del cliente"_s);
    QWidget* form = Panel(section, u"rectCliForm"_s, lblCliFormTitle);
    auto* grid = new QFormLayout;
    grid->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edtCliName = NewEdit(form, u"edtCliName"_s, 64, 3);
    // Index 0 "Cliente" and 1 "Propietario" match the stored Type values 0 and 1, so SaveClient
    // stores the index as the type.
    cboCliTipo = NewCombo(form, u"cboCliTipo"_s, {u"Cliente"_s, u"Propietario"_s});
    edtCliAddress = NewEdit(form, u"edtCliAddress"_s, 64, 3);
    edtCliPostalCode = NewEdit(form, u"edtCliPostalCode"_s, 9, 1);
    edtCliLocality = NewEdit(form, u"edtCliLocality"_s, 64, 3);
    edtCliPhone = NewEdit(form, u"edtCliPhone"_s, 40, 4);
    edtCliEmail = NewEdit(form, u"edtCliEmail"_s, 64, 5);
    mmoCliNotes = new QPlainTextEdit(form);
    mmoCliNotes->setObjectName(u"mmoCliNotes"_s);
    // Tab leaves the notes box instead of inserting a tab character, so keyboard navigation goes
    // on to the buttons.
    mmoCliNotes->setTabChangesFocus(true);
    mmoCliNotes->setMinimumHeight(60);
    grid->addRow(u"Nombre"_s, edtCliName);
    grid->addRow(u"Tipo"_s, cboCliTipo);
    grid->addRow(u"Domicilio"_s, edtCliAddress);
    grid->addRow(u"Código postal"_s, edtCliPostalCode);
    grid->addRow(u"Localidad"_s, edtCliLocality);
    grid->addRow(u"Teléfono"_s, edtCliPhone);
    grid->addRow(u"E-mail"_s, edtCliEmail);
    grid->addRow(u"Notas"_s, mmoCliNotes);
    auto* formColumn = static_cast<QVBoxLayout*>(form->layout());
    formColumn->addLayout(grid, 1);
    auto* views = new QHBoxLayout;
    btnCliEMail = NewButton(form, u"btnCliEMail"_s, u"Enviar e-mail"_s);
    btnCliVerProps = NewButton(form, u"btnCliVerProps"_s, u"Ver sus propiedades"_s);
    btnCliSelec = NewButton(form, u"btnCliSelec"_s, u"Ver sus selecciones"_s);
    btnCliFiltro = NewButton(form, u"btnCliFiltro"_s, u"Búsqueda guardada"_s);
    for (QPushButton* b : {btnCliEMail, btnCliVerProps, btnCliSelec, btnCliFiltro})
        views->addWidget(b);
    views->addStretch(1);
    formColumn->addLayout(views);
    // Shown only when the role may not change clients; ClientFormState sets its visibility.
    lblCliReadOnly = NewLabel(form, u"lblCliReadOnly"_s, kConsultaClients, u"message"_s);
    lblCliReadOnly->setWordWrap(true);
    formColumn->addWidget(lblCliReadOnly);
    auto* edits = new QHBoxLayout;
    btnClientsAdd = NewButton(form, u"btnClientsAdd"_s, u"Agregar"_s);
    btnClientsMod = NewButton(form, u"btnClientsMod"_s, u"Modificar"_s);
    btnClientsDel = NewButton(form, u"btnClientsDel"_s, u"Eliminar"_s);
    btnCliSave = NewButton(form, u"btnCliSave"_s, u"Guardar"_s);
    btnCliCancel = NewButton(form, u"btnCliCancel"_s, u"Cancelar"_s);
    for (QPushButton* b : {btnClientsAdd, btnClientsMod, btnClientsDel})
        edits->addWidget(b);
    edits->addStretch(1);
    edits->addWidget(btnCliSave);
    edits->addWidget(btnCliCancel);
    formColumn->addLayout(edits);
    body->addWidget(form, 2);
    column->addLayout(body, 1);

    // Same pattern as the agencies: a column change queries again only when there is text to
    // search.
    connect(cboCliSearch, &QComboBox::currentIndexChanged, this, [this] {
        if (!edtClientsSearch->text().isEmpty())
            RefreshClients();
    });
    connect(edtClientsSearch, &QLineEdit::textChanged, this, [this] { RefreshClients(); });
    // The fallback for an out-of-range header index is the name column, index 0 here.
    connect(lstboxClients->header(), &QHeaderView::sectionClicked, this, [this](int index) {
        m_clientSort.Click(kClientColumns.value(index, kClientColumns[0]));
        RefreshClients();
    });
    // While a client is being added or modified (states 1 and 2), selection changes are ignored so
    // the typed input is not overwritten.
    connect(lstboxClients, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_clientState == 0 || m_clientState == 3)
            ClientChosen();
    });
    connect(btnClientsAdd, &QPushButton::clicked, this, [this] { ClientFormState(1); });
    // Modify needs a selected client; with none, the click does nothing.
    connect(btnClientsMod, &QPushButton::clicked, this, [this] {
        if (SelectedClient() > 0)
            ClientFormState(2);
    });
    connect(btnCliSave, &QPushButton::clicked, this, [this] { SaveClient(); });
    // Going back to state 0 refills the form from the selection, discarding the input; the refresh
    // then queries the list again.
    connect(btnCliCancel, &QPushButton::clicked, this, [this] {
        ClientFormState(0);
        RefreshClients();
    });
    connect(btnClientsDel, &QPushButton::clicked, this, [this] { DeleteClient(); });
    connect(btnCliEMail, &QPushButton::clicked, this, [this] {
        // The address is trimmed before SafeMailTo checks it.
        if (!SafeMailTo(edtCliEmail->text().trimmed()))
            ShowError(kMailRefused);
    });
    connect(btnCliVerProps, &QPushButton::clicked, this, [this] { OwnerProperties(); });
    connect(btnCliSelec, &QPushButton::clicked, this, [this] { ClientSelections(); });
    connect(btnCliFiltro, &QPushButton::clicked, this, [this] { ClientSearch(); });
    connect(btnCliSLExport, &QPushButton::clicked, this, [this] { ExportClientsXls(m_window); });
    connect(btnCliSLReport, &QPushButton::clicked, this, [this] { PrintClients(m_window); });
}

// Returns the code stored in UserRole for the current row, or 0 when there is none.
int TDirectoryView::SelectedClient() const
{
    const QTreeWidgetItem* item = lstboxClients->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// Same steps as RefreshBrokers, but the query is scoped to the current agency, and first selects
// the top row instead of keeping the old one.
void TDirectoryView::RefreshClients(bool first)
{
    const int kept = SelectedClient();
    const QString typed = edtClientsSearch->text();
    // On failure the function returns before touching the list, so the old rows stay.
    if (!Directory::QueryClients(CurrentAgencyCode(), typed, kClientSearchColumns.value(cboCliSearch->currentIndex()),
                                 m_clientSort, m_clients)) {
        ShowError(DirectoryText::ClientLoadFailed);
        return;
    }
    {
        // Unlike the agencies, the blocker ends with this block, so the later ChooseRow selection
        // does reach the selection handler.
        const QSignalBlocker quiet(lstboxClients);
        lstboxClients->clear();
        // The list cuts a long name to its column's width; the whole name is the tip.
        for (const TCliData& c : std::as_const(m_clients)) {
            // simplified() collapses runs of whitespace in the shown name; the tooltip below keeps
            // the name exactly as stored.
            auto* item = new QTreeWidgetItem(lstboxClients, {c.Name.simplified(), c.Address, c.Phone, c.Email,
                                                             c.Type == 1 ? u"Propietario"_s : u"Cliente"_s});
            item->setData(0, Qt::UserRole, c.Code);
            item->setToolTip(0, c.Name);
        }
    }
    ShowSortIndicator(lstboxClients, kClientColumns, m_clientSort);
    lblClientsTitle->setText(Directory::SearchText(typed).isEmpty() ? u"Agendados: "_s : kSearchTitle);
    // PluralText picks the form from the count, so one row reads "1 cliente" and three read "3
    // clientes".
    lblClientsCount->setText(PluralText(u"%s cliente"_s, u"%s clientes"_s, m_clients.size()));
    ChooseRow(lstboxClients, kept, first);
    // The state is recomputed only when the form is not editing: 3 for an empty list, 0 otherwise.
    // During states 1 and 2 the typed input is left alone.
    if (m_clientState == 0 || m_clientState == 3)
        ClientFormState(m_clients.isEmpty() ? 3 : 0);
}

// Reads the full record from the database, not from the list rows, because the form shows fields
// the list lacks, such as postal code, locality and notes.
void TDirectoryView::ClientChosen()
{
    TCliData c;
    const int code = SelectedClient();
    // With no selection (code 0) nothing is read and the form blanks. A failed read reports the
    // error and also blanks the form.
    if (code > 0 && !Directory::LoadClient(CurrentAgencyCode(), code, c)) {
        ShowError(DirectoryText::ClientLoadFailed);
        c = {};
    }
    edtCliName->setText(c.Name);
    cboCliTipo->setCurrentIndex(c.Type == 1 ? 1 : 0);
    edtCliAddress->setText(c.Address);
    edtCliPostalCode->setText(c.PostalCode);
    edtCliLocality->setText(c.Locality);
    edtCliPhone->setText(c.Phone);
    edtCliEmail->setText(c.Email);
    mmoCliNotes->setPlainText(c.Notes);
    for (QLineEdit* edit : {edtCliName, edtCliAddress, edtCliLocality, edtCliEmail})
        edit->setCursorPosition(0);
    // Kept for SaveClient, which passes it to ValidateClient together with the edited record.
    m_clientOldName = c.Name;
    // An empty record has code 0, so it is neither owner nor client and every link button is
    // hidden.
    const bool owner = c.Code > 0 && c.Type == 1;
    const bool client = c.Code > 0 && c.Type == 0;
    btnCliVerProps->setVisible(owner);
    // The owner's button is shown for any owner but enabled only when OwnerHasProperties finds
    // some.
    btnCliVerProps->setEnabled(owner && Directory::OwnerHasProperties(c.Code));
    btnCliSelec->setVisible(client);
    // Counts the client's selections by wrapping Selections::ListSql, scoped to agency, session
    // user and client, in a COUNT(*) subquery.
    btnCliSelec->setEnabled(client &&
                            ReadCount(u"SELECT COUNT(*) FROM ("_s +
                                      Selections::ListSql(CurrentAgencyCode(), SessionUserCode, c.Code) + u");"_s) > 0);
    btnCliFiltro->setVisible(client);
    btnCliEMail->setEnabled(!c.Email.isEmpty());
    // A greyed button says why it cannot be used.
    btnCliVerProps->setToolTip(btnCliVerProps->isEnabled() ? QString() : u"El propietario no tiene propiedades."_s);
    btnCliSelec->setToolTip(btnCliSelec->isEnabled() ? QString() : u"El cliente no tiene selecciones guardadas."_s);
    btnCliEMail->setToolTip(btnCliEMail->isEnabled() ? QString() : u"El cliente no tiene e-mail."_s);
}

// States: 0 read-only, 1 new, 2 modify, 3 empty list. The form's fields, the list, the search
// controls and the buttons all follow the state.
void TDirectoryView::ClientFormState(int state)
{
    m_clientState = state;
    const bool editing = state == 1 || state == 2;
    // Role 2 is "Consulta" in kRoleNames, so only that role is kept from adding, modifying and
    // deleting clients.
    const bool mayChange = m_role != 2;
    lblCliFormTitle->setText(state == 1   ? u"Formulario de alta de clientes"_s
                             : state == 2 ? u"Formulario de modificación de clientes"_s
                                          : u"Datos del cliente"_s);
    for (QLineEdit* edit : {edtCliName, edtCliAddress, edtCliPostalCode, edtCliLocality, edtCliPhone, edtCliEmail})
        edit->setReadOnly(!editing);
    mmoCliNotes->setReadOnly(!editing);
    // The type decides the owner links; it is chosen once, when the client is added.
    cboCliTipo->setEnabled(state == 1);
    // The list and the search are disabled while editing, so the selected client cannot change
    // under the form.
    lstboxClients->setEnabled(!editing);
    edtClientsSearch->setEnabled(!editing);
    cboCliSearch->setEnabled(!editing);
    btnClientsAdd->setEnabled(!editing && mayChange);
    // Modify and delete need state 0, which means a shown client. In state 3 (empty list) they
    // stay off.
    btnClientsMod->setEnabled(state == 0 && mayChange);
    btnClientsDel->setEnabled(state == 0 && mayChange);
    btnCliSave->setVisible(editing);
    btnCliCancel->setVisible(editing);
    lblCliReadOnly->setVisible(!mayChange);
    // Keeps each link button's current enabled state but turns them all off while editing. For
    // state 0 the ClientChosen call below works them out again.
    for (QPushButton* b : {btnCliEMail, btnCliVerProps, btnCliSelec, btnCliFiltro})
        b->setEnabled(b->isEnabled() && !editing);
    // A new client starts from blank fields with type Cliente. The link buttons are hidden because
    // the record does not exist yet.
    if (state == 1) {
        for (QLineEdit* edit : {edtCliName, edtCliAddress, edtCliPostalCode, edtCliLocality, edtCliPhone, edtCliEmail})
            edit->clear();
        mmoCliNotes->clear();
        cboCliTipo->setCurrentIndex(0);
        for (QPushButton* b : {btnCliEMail, btnCliVerProps, btnCliSelec, btnCliFiltro})
            b->hide();
    }
    // With an empty list ClientChosen finds no selection and blanks the form. The link buttons are
    // then disabled, and kind 2, the clients' placeholder, is raised if the section shows.
    if (state == 3) {
        ClientChosen();
        for (QPushButton* b : {btnCliEMail, btnCliVerProps, btnCliSelec, btnCliFiltro})
            b->setEnabled(false);
        if (m_clientsSection->isVisible())
            Q_EMIT EmptyList(2);
    } else if (m_clientsSection->isVisible()) {
        Q_EMIT EmptyList(-1);
    }
    // Runs after the button loop above, so the link buttons' enabled states come fresh from the
    // selected client.
    if (state == 0)
        ClientChosen();
    // Editing starts at the name field.
    if (editing)
        edtCliName->setFocus(Qt::OtherFocusReason);
}

// Builds a client from the form and validates it. It then inserts (state 1) or updates (state 2),
// returns to read-only and reselects the saved client.
void TDirectoryView::SaveClient()
{
    const bool isNew = m_clientState == 1;
    TCliData c;
    // A new client goes in with code 0; for a modification the code is the selected row's.
    c.Code = isNew ? 0 : SelectedClient();
    c.Name = edtCliName->text();
    c.Type = cboCliTipo->currentIndex();
    c.Address = edtCliAddress->text();
    // The postal code is passed through StripThousands before validation and storage.
    c.PostalCode = StripThousands(edtCliPostalCode->text());
    c.Locality = edtCliLocality->text();
    c.Phone = edtCliPhone->text();
    c.Email = edtCliEmail->text();
    c.Notes = mmoCliNotes->toPlainText();
    QString field;
    // An empty message means the record passed. Otherwise field receives the object name of the
    // offending input.
    const QString broken = Directory::ValidateClient(c, isNew, m_clientOldName, CurrentAgencyCode(), &field);
    if (!broken.isEmpty()) {
        ShowError(broken);
        // The list's parent is the section, and the form panel lives inside it, so FocusField can
        // reach every field by name.
        FocusField(lstboxClients->parentWidget(), field);
        return;
    }
    const bool saved =
        isNew ? Directory::InsertClient(CurrentAgencyCode(), c) : Directory::UpdateClient(CurrentAgencyCode(), c);
    // A failed save is reported but still ends the editing below.
    if (!saved)
        ShowError(isNew ? DirectoryText::CouldNotAdd : DirectoryText::CouldNotChange);
    ClientFormState(0);
    // Clearing the search makes sure the saved client is among the listed rows.
    edtClientsSearch->clear();
    // first selects the top row; the next line then moves to the saved client. If c.Code matches
    // no row, the top row stays.
    RefreshClients(true);
    if (saved)
        ChooseRow(lstboxClients, c.Code, false);
}

// The record is loaded only to name the client in the confirmation question.
void TDirectoryView::DeleteClient()
{
    const int code = SelectedClient();
    if (code <= 0)
        return;
    TCliData c;
    if (!Directory::LoadClient(CurrentAgencyCode(), code, c)) {
        ShowError(DirectoryText::ClientLoadFailed);
        return;
    }
    if (!AskConfirmation(DirectoryText::DeleteQuestion.arg(c.Name)))
        return;
    // Being an owner or having selections are refusals that return without refreshing; any other
    // failure is reported and then the list is refreshed.
    switch (Directory::DeleteClient(CurrentAgencyCode(), code)) {
    case Directory::TDeleteResult::IsOwner:
        ShowError(DirectoryText::IsOwner);
        return;
    case Directory::TDeleteResult::HasSelections:
        ShowError(DirectoryText::HasSelections);
        return;
    case Directory::TDeleteResult::Deleted:
        break;
    default:
        ShowError(DirectoryText::CouldNotDelete);
        break;
    }
    RefreshClients(true);
}

// Only emits the request; the receiver of OwnerPropertiesAsked shows the listings.
void TDirectoryView::OwnerProperties()
{
    const int code = SelectedClient();
    if (code <= 0)
        return;
    Q_EMIT OwnerPropertiesAsked(code);
}

// A user's listings are those the agency has with the user as their seller (the user's
// code is no client's, so the owners' condition would list someone else's).
void TDirectoryView::SellerProperties()
{
    const int code = SelectedUser();
    if (code <= 0)
        return;
    Q_EMIT SellerPropertiesAsked(code);
}

// The name comes from the form, which in state 0 shows the selected client.
void TDirectoryView::ClientSelections()
{
    const int code = SelectedClient();
    if (code <= 0)
        return;
    const QString name = edtCliName->text();
    Q_EMIT ClientSelectionsAsked(code, name);
}

void TDirectoryView::ClientSearch()
{
    const int code = SelectedClient();
    if (code <= 0)
        return;
    const QString name = edtCliName->text();
    Q_EMIT ClientSearchAsked(code, name);
}

// --- Configuration ---------------------------------------------------------------------

void TDirectoryView::BuildConfig(QWidget* section)
{
    // The section's layout must be a QVBoxLayout. Tab 0 holds the users; tab 1 holds options and
    // maintenance side by side, with the system data below spanning both.
    auto* column = static_cast<QVBoxLayout*>(section->layout());
    tabsConfig = new QTabWidget(section);
    tabsConfig->setObjectName(u"tabsConfig"_s);
    tabsConfig->addTab(BuildUsersTab(), u"Usuarios"_s);
    // widgetResizable with no horizontal bar makes the page follow the viewport's width and scroll
    // only vertically.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"scrollConfigOptions"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(u"tabConfigOptions"_s);
    auto* grid = new QGridLayout(page);
    grid->addWidget(BuildOptionsTab(), 0, 0);
    grid->addWidget(BuildMaintenanceTab(), 0, 1);
    grid->addWidget(BuildSystemTab(), 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The empty third row takes the extra height, so the groups stay at the top.
    grid->setRowStretch(2, 1);
    scroll->setWidget(page);
    tabsConfig->addTab(scroll, u"Opciones y sistema"_s);
    column->addWidget(tabsConfig, 1);
    // Index 1 is the options page: the system panel and the last-maintenance text are read afresh
    // each time it is opened.
    connect(tabsConfig, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            RefreshSystemPanel();
            lblConfigLastOptimization->setText(LastMaintenanceText());
        }
    });
}

// Builds the users' tab: the search bar, then the list beside the user form, with its access and
// editing buttons.
QWidget* TDirectoryView::BuildUsersTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(u"tabConfigUsers"_s);
    auto* column = new QVBoxLayout(tab);
    auto* bar = new QHBoxLayout;
    lblUsersTitle = NewLabel(tab, u"lblUsersTitle"_s, {}, u"subtitle"_s);
    // The count label is not kept as a member; RefreshUsers finds it by this object name.
    auto* count = NewLabel(tab, u"lblUsersCount"_s);
    bar->addWidget(lblUsersTitle);
    bar->addWidget(count, 1);
    bar->addWidget(NewLabel(tab, u"lblUsersSearch"_s, u"Buscar por"_s));
    cboUsersSearch =
        NewCombo(tab, u"cboUsersSearch"_s, {u"Nombre y apellido"_s, u"Domicilio"_s, u"Localidad"_s, u"Teléfono"_s});
    bar->addWidget(cboUsersSearch);
    edtUsersSearch = NewEdit(tab, u"edtUsersSearch"_s, 20);
    edtUsersSearch->setPlaceholderText(u"Texto a buscar"_s);
    edtUsersSearch->setClearButtonEnabled(true);
    edtUsersSearch->installEventFilter(this);
    bar->addWidget(edtUsersSearch);
    column->addLayout(bar);

    auto* body = new QHBoxLayout;
    lstboxUsers = NewList(tab, u"lstboxUsers"_s, {u"Nombre y apellido"_s, u"Domicilio"_s, u"Teléfono"_s, u"Perfil"_s});
    lstboxUsers->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstboxUsers->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lstboxUsers->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    lstboxUsers->header()->resizeSection(1, 110);
    lstboxUsers->setMinimumWidth(360);
    body->addWidget(lstboxUsers, 1);

    lblUserFormTitle = NewLabel(tab, u"lblUserFormTitle"_s, u"Datos del usuario"_s);
    QWidget* form = Panel(tab, u"rectUserForm"_s, lblUserFormTitle);
    auto* grid = new QFormLayout;
    grid->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edtUserName = NewEdit(form, u"edtUserName"_s, 64, 3);
    edtUserAddress = NewEdit(form, u"edtUserAddress"_s, 64, 3);
    edtUserPostalCode = NewEdit(form, u"edtUserPostalCode"_s, 10, 2);
    edtUserLocality = NewEdit(form, u"edtUserLocality"_s, 64, 3);
    edtUserPhone = NewEdit(form, u"edtUserPhone"_s, 40, 4);
    edtUserEmail = NewEdit(form, u"edtUserEmail"_s, 64, 5);
    edtUserLogin = NewEdit(form, u"edtUserLogin"_s, 32, 2);
    edtUserPassword = NewEdit(form, u"edtUserPassword"_s, 32, 2);
    // Password mode hides the eight asterisks that UserChosen puts here for an existing user.
    edtUserPassword->setEchoMode(QLineEdit::Password);
    // Only the two assignable roles are offered. UserChosen appends a third entry only to show a
    // user whose role is 3.
    cboUserRole = NewCombo(form, u"cboUserRole"_s, {u"Carga"_s, u"Consulta"_s});
    grid->addRow(u"Nombre y apellido"_s, edtUserName);
    grid->addRow(u"Domicilio"_s, edtUserAddress);
    grid->addRow(u"Código postal"_s, edtUserPostalCode);
    grid->addRow(u"Localidad"_s, edtUserLocality);
    grid->addRow(u"Teléfono"_s, edtUserPhone);
    grid->addRow(u"E-mail"_s, edtUserEmail);
    grid->addRow(u"Usuario"_s, edtUserLogin);
    grid->addRow(u"Contraseña"_s, edtUserPassword);
    grid->addRow(u"Perfil"_s, cboUserRole);
    auto* formColumn = static_cast<QVBoxLayout*>(form->layout());
    formColumn->addLayout(grid);
    lblUserCredentialsHint = NewLabel(form, u"lblUserCredentialsHint"_s, kCredentialsHint, u"message"_s);
    lblUserCredentialsHint->setWordWrap(true);
    formColumn->addWidget(lblUserCredentialsHint);
    lblUsersReadOnly = NewLabel(form, u"lblUsersReadOnly"_s, kOnlyAdminUsers, u"message"_s);
    lblUsersReadOnly->setWordWrap(true);
    formColumn->addWidget(lblUsersReadOnly);
    formColumn->addStretch(1);
    // Two rows: the access buttons are long and the panel is narrow on small screens.
    auto* access = new QGridLayout;
    btnUserMail = NewButton(form, u"btnUserMail"_s, u"Enviar e-mail"_s);
    // Kept as a local; UserFormState finds it again by the name "btnUsrChgCre".
    auto* credentials = NewButton(form, u"btnUsrChgCre"_s, u"Cambiar usuario y contraseña"_s);
    btnUsersReassign = NewButton(form, u"btnUsersReassign"_s, u"Asignar vendedor a las propiedades"_s);
    btnUsersVerProps = NewButton(form, u"btnUsersVerProps"_s, u"Ver sus propiedades"_s);
    access->addWidget(btnUserMail, 0, 0);
    access->addWidget(credentials, 0, 1);
    access->addWidget(btnUsersVerProps, 1, 0);
    // Row 0 holds mail and credentials, row 1 the listings button, and row 2 the long reassign
    // button across two columns. Column 2's stretch keeps them left.
    access->addWidget(btnUsersReassign, 2, 0, 1, 2);
    access->setColumnStretch(2, 1);
    formColumn->addLayout(access);
    auto* edits = new QHBoxLayout;
    btnUsersAdd = NewButton(form, u"btnUsersAdd"_s, u"Agregar"_s);
    btnUsersMod = NewButton(form, u"btnUsersMod"_s, u"Modificar"_s);
    btnUsersDel = NewButton(form, u"btnUsersDel"_s, u"Eliminar"_s);
    btnUsersSave = NewButton(form, u"btnUsersSave"_s, u"Guardar"_s);
    btnUsersCancel = NewButton(form, u"btnUsersCancel"_s, u"Cancelar"_s);
    for (QPushButton* b : {btnUsersAdd, btnUsersMod, btnUsersDel})
        edits->addWidget(b);
    edits->addStretch(1);
    edits->addWidget(btnUsersSave);
    edits->addWidget(btnUsersCancel);
    formColumn->addLayout(edits);
    body->addWidget(form, 1);
    column->addLayout(body, 1);

    connect(cboUsersSearch, &QComboBox::currentIndexChanged, this, [this] {
        if (!edtUsersSearch->text().isEmpty())
            RefreshUsers();
    });
    connect(edtUsersSearch, &QLineEdit::textChanged, this, [this] { RefreshUsers(); });
    connect(lstboxUsers->header(), &QHeaderView::sectionClicked, this, [this](int index) {
        m_userSort.Click(kUserColumns.value(index, kUserColumns[0]));
        RefreshUsers();
    });
    // As with clients, the selection is ignored while a user is being added or modified.
    connect(lstboxUsers, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_userState == 0 || m_userState == 3)
            UserChosen();
    });
    connect(btnUsersAdd, &QPushButton::clicked, this, [this] { UserFormState(1); });
    connect(btnUsersMod, &QPushButton::clicked, this, [this] {
        if (SelectedUser() > 0)
            UserFormState(2);
    });
    connect(btnUsersSave, &QPushButton::clicked, this, [this] { SaveUser(); });
    connect(btnUsersCancel, &QPushButton::clicked, this, [this] {
        UserFormState(0);
        RefreshUsers();
    });
    connect(btnUsersDel, &QPushButton::clicked, this, [this] { DeleteUser(); });
    connect(btnUserMail, &QPushButton::clicked, this, [this] {
        if (!SafeMailTo(edtUserEmail->text().trimmed()))
            ShowError(kMailRefused);
    });
    connect(credentials, &QPushButton::clicked, this, [this] { ChangeUserCredentials(); });
    connect(btnUsersReassign, &QPushButton::clicked, this, [this] { ReassignSellers(); });
    connect(btnUsersVerProps, &QPushButton::clicked, this, [this] { SellerProperties(); });
    return tab;
}

// Same as SelectedClient: the current row's stored code, or 0.
int TDirectoryView::SelectedUser() const
{
    const QTreeWidgetItem* item = lstboxUsers->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// Same steps as RefreshClients, with the query scoped to the current agency's users.
void TDirectoryView::RefreshUsers(bool first)
{
    const int kept = SelectedUser();
    const QString typed = edtUsersSearch->text();
    if (!Directory::QueryUsers(CurrentAgencyCode(), typed, kUserSearchColumns.value(cboUsersSearch->currentIndex()),
                               m_userSort, m_users)) {
        ShowError(DirectoryText::UserLoadFailed);
        return;
    }
    {
        // The blocker ends with this block, so ChooseRow's selection reaches UserChosen when the
        // form is not editing.
        const QSignalBlocker quiet(lstboxUsers);
        lstboxUsers->clear();
        for (const TUserData& u : std::as_const(m_users)) {
            auto* item = new QTreeWidgetItem(lstboxUsers, {u.Name, u.Address, u.Phone, RoleName(u.Role)});
            item->setData(0, Qt::UserRole, u.Code);
            item->setToolTip(0, u.Name);
        }
    }
    ShowSortIndicator(lstboxUsers, kUserColumns, m_userSort);
    lblUsersTitle->setText(Directory::SearchText(typed).isEmpty() ? u"Usuarios: "_s : kSearchTitle);
    // lstboxUsers' parent is the tab built in BuildUsersTab, which also holds the count label; if
    // the lookup fails the count is simply not shown.
    if (auto* count = lstboxUsers->parentWidget()->findChild<QLabel*>(u"lblUsersCount"_s))
        count->setText(PluralText(u"%s activo"_s, u"%s activos"_s, m_users.size()));
    ChooseRow(lstboxUsers, kept, first);
    if (m_userState == 0 || m_userState == 3)
        UserFormState(m_users.isEmpty() ? 3 : 0);
}

// Fills the form from the rows already loaded, without a database read. No selection, or a code
// missing from m_users, leaves an empty TUserData and a blank form.
void TDirectoryView::UserChosen()
{
    TUserData u;
    const int code = SelectedUser();
    for (const TUserData& row : std::as_const(m_users))
        if (row.Code == code)
            u = row;
    edtUserName->setText(u.Name);
    edtUserAddress->setText(u.Address);
    edtUserPostalCode->setText(u.PostalCode);
    edtUserLocality->setText(u.Locality);
    edtUserPhone->setText(u.Phone);
    edtUserEmail->setText(u.Email);
    edtUserLogin->setText(u.Login);
    // An existing user's password is shown only as eight asterisks, never as a stored value.
    edtUserPassword->setText(u.Code > 0 ? u"********"_s : QString());
    for (QLineEdit* edit : {edtUserName, edtUserAddress, edtUserLocality, edtUserEmail})
        edit->setCursorPosition(0);
    {
        // Blocked so that rebuilding the role entries fires no index-change signal.
        const QSignalBlocker quiet(cboUserRole);
        // The administrator's role is shown, never offered.
        if (cboUserRole->count() > 2)
            cboUserRole->removeItem(2);
        if (u.Role == 3)
            cboUserRole->addItem(RoleName(3));
        // Maps role to entry: 3 to index 2, 2 (Consulta) to 1, anything else to 0 (Carga). A blank
        // record, role 0, shows Carga.
        cboUserRole->setCurrentIndex(u.Role == 3 ? 2 : u.Role == 2 ? 1 : 0);
    }
    btnUserMail->setEnabled(!u.Email.isEmpty());
}

// Same states as the clients' form, but adding, modifying, deleting and reassigning need role 3
// rather than only excluding role 2.
void TDirectoryView::UserFormState(int state)
{
    m_userState = state;
    const bool editing = state == 1 || state == 2;
    const bool admin = m_role == 3;
    lblUserFormTitle->setText(state == 1   ? u"Formulario de alta de usuarios"_s
                              : state == 2 ? u"Formulario de modificación de usuarios"_s
                                           : u"Datos del usuario"_s);
    for (QLineEdit* edit :
         {edtUserName, edtUserAddress, edtUserPostalCode, edtUserLocality, edtUserPhone, edtUserEmail})
        edit->setReadOnly(!editing);
    // A user's login and password are typed only for a new user; an existing user's change
    // only through the credentials dialog, which the service checks with the validation key.
    edtUserLogin->setReadOnly(state != 1);
    // Modify disables the access fields outright, and state 2 also shows lblUserCredentialsHint
    // pointing to the dialog.
    edtUserPassword->setReadOnly(state != 1);
    edtUserLogin->setEnabled(state != 2);
    edtUserPassword->setEnabled(state != 2);
    lblUserCredentialsHint->setVisible(state == 2);
    // The list and the search are disabled while editing, so the selection cannot move under the
    // form.
    lstboxUsers->setEnabled(!editing);
    edtUsersSearch->setEnabled(!editing);
    cboUsersSearch->setEnabled(!editing);
    btnUsersAdd->setEnabled(!editing && admin);
    btnUsersMod->setEnabled(state == 0 && admin);
    btnUsersDel->setEnabled(state == 0 && admin);
    btnUsersSave->setVisible(editing);
    btnUsersCancel->setVisible(editing);
    btnUsersReassign->setEnabled(!editing && admin);
    // Open to everyone: anyone but the administrator is told why it changes nothing.
    if (auto* credentials = lstboxUsers->parentWidget()->findChild<QPushButton*>(u"btnUsrChgCre"_s))
        credentials->setEnabled(!editing);
    lblUsersReadOnly->setVisible(!admin);
    // In states 0 and 3 UserChosen below sets this again from the chosen user's e-mail.
    btnUserMail->setEnabled(!editing && !edtUserEmail->text().trimmed().isEmpty());
    // The listings button needs a selected user and no editing in progress.
    btnUsersVerProps->setEnabled(!editing && SelectedUser() > 0);
    // A new user starts from blank fields, login and password included. Any administrator entry is
    // removed so the combo offers Carga (index 0) and Consulta.
    if (state == 1) {
        for (QLineEdit* edit : {edtUserName, edtUserAddress, edtUserPostalCode, edtUserLocality, edtUserPhone,
                                edtUserEmail, edtUserLogin, edtUserPassword})
            edit->clear();
        const QSignalBlocker quiet(cboUserRole);
        if (cboUserRole->count() > 2)
            cboUserRole->removeItem(2);
        cboUserRole->setCurrentIndex(0);
        btnUserMail->setEnabled(false);
    } else if (!editing) {
        // States 0 and 3 refill the form from the selection; in state 3 there is none, so it
        // blanks.
        UserChosen();
    }
    // The role is editable only while editing, and not when it shows the administrator (index 2).
    // Modifying an administrator thus leaves the combo disabled.
    cboUserRole->setEnabled(editing && cboUserRole->currentIndex() < 2);
    // Kind 3 is the users' placeholder; it is raised only while the configuration section shows,
    // and cleared otherwise.
    if (state == 3 && m_configSection->isVisible())
        Q_EMIT EmptyList(3);
    else if (m_configSection->isVisible())
        Q_EMIT EmptyList(-1);
    if (editing)
        edtUserName->setFocus(Qt::OtherFocusReason);
}

// Collects the form into a user record and validates it. It inserts with the typed password or
// updates without one, returns to read-only and reselects the user.
void TDirectoryView::SaveUser()
{
    const bool isNew = m_userState == 1;
    TUserData u;
    // A modification starts from the listed record, so its code, login and role 3, if held, carry
    // over unchanged.
    if (!isNew) {
        for (const TUserData& row : std::as_const(m_users))
            if (row.Code == SelectedUser())
                u = row;
        // If the selected user is not among the loaded rows, nothing is saved.
        if (u.Code <= 0) {
            ShowError(DirectoryText::UserLoadFailed);
            return;
        }
    }
    u.Name = edtUserName->text();
    u.Address = edtUserAddress->text();
    u.PostalCode = edtUserPostalCode->text();
    u.Locality = edtUserLocality->text();
    u.Phone = edtUserPhone->text();
    u.Email = edtUserEmail->text();
    if (isNew)
        u.Login = edtUserLogin->text();
    // Entry 0 becomes role 1 and entry 1 role 2. A role-3 user keeps role 3 whatever the combo
    // shows.
    if (u.Role != 3)
        u.Role = cboUserRole->currentIndex() + 1;
    // The password goes in only for a new user; for a modification an empty string is passed.
    const QString password = isNew ? edtUserPassword->text() : QString();
    QString field;
    const QString broken = Directory::ValidateUser(u, isNew, password, CurrentAgencyCode(), &field);
    if (!broken.isEmpty()) {
        ShowError(broken);
        // Focus goes to the field that ValidateUser named, searched for inside the users' tab.
        FocusField(lstboxUsers->parentWidget(), field);
        return;
    }
    const bool saved =
        isNew ? Directory::InsertUser(CurrentAgencyCode(), u, password) : Directory::UpdateUser(CurrentAgencyCode(), u);
    // A failed save is reported and the form still leaves editing below.
    if (!saved)
        ShowError(isNew ? DirectoryText::CouldNotAdd : DirectoryText::CouldNotChange);
    UserFormState(0);
    // Clearing the search puts the saved user back among the rows, so the reselection below can
    // find them.
    edtUsersSearch->clear();
    RefreshUsers(true);
    if (saved)
        ChooseRow(lstboxUsers, u.Code, false);
}

// Reads the user from the database, not from the list, to check the role and to name them in the
// question.
void TDirectoryView::DeleteUser()
{
    const int code = SelectedUser();
    if (code <= 0)
        return;
    TUserData u;
    if (!LoadUser(CurrentAgencyCode(), code, u)) {
        ShowError(DirectoryText::UserLoadFailed);
        return;
    }
    // Role-3 users and the session's own user are refused before any confirmation.
    if (u.Role == 3) {
        ShowError(DirectoryText::AdminCannotBeDeleted);
        return;
    }
    if (code == SessionUserCode) {
        ShowError(kCannotDeleteSelf);
        return;
    }
    if (!AskConfirmation(DirectoryText::DeleteQuestion.arg(u.Name)))
        return;
    const Directory::TDeleteResult result = Directory::DeleteUser(CurrentAgencyCode(), code);
    // A Protected result gives the same administrator message; any other result except Deleted
    // gives the general failure.
    if (result == Directory::TDeleteResult::Protected)
        ShowError(DirectoryText::AdminCannotBeDeleted);
    else if (result != Directory::TDeleteResult::Deleted)
        ShowError(DirectoryText::CouldNotDelete);
    // The list is read again after any outcome that got past the confirmation.
    RefreshUsers(true);
}

// The role is checked against the session user's stored record, not against m_role, so a role
// changed since login is still seen.
void TDirectoryView::ChangeUserCredentials()
{
    TUserData me;
    if (!LoadUser(CurrentAgencyCode(), SessionUserCode, me)) {
        ShowError(DirectoryText::UserLoadFailed);
        return;
    }
    if (me.Role != 3) {
        ShowInformation(kOnlyAdminUsers);
        return;
    }
    // The target is the selected user, or the session user when no row is selected.
    const int code = SelectedUser() > 0 ? SelectedUser() : SessionUserCode;
    TfrmUserCredentials dialog(m_window);
    // The dialog is told which user it changes before it opens; after acceptance, its code, new
    // login and new password are applied.
    dialog.usrCode = code;
    if (dialog.exec() != QDialog::Accepted)
        return;
    ApplyCredentialsChange(dialog.usrCode, dialog.newUser, dialog.newPassword);
    // Emitted after every accepted change, whichever user it concerned.
    Q_EMIT CredentialsChanged();
    RefreshUsers();
    // When the session user changed their own data, they are reminded to use it at the next login.
    ShowInformation(code == SessionUserCode ? kOwnCredentialsChanged : kCredentialsChanged);
}

// Only a role-3 user gets the dialog, checked from the stored record. Failing to load the session
// user also gets the information message.
void TDirectoryView::ReassignSellers()
{
    TUserData me;
    if (!LoadUser(CurrentAgencyCode(), SessionUserCode, me) || me.Role != 3) {
        ShowInformation(kOnlyAdminUsers);
        return;
    }
    QList<TListEntry> sellers;
    if (!LoadSellers(CurrentAgencyCode(), sellers)) {
        ShowError(DirectoryText::UserLoadFailed);
        return;
    }
    QDialog dialog(m_window);
    dialog.setObjectName(u"TfrmReassignSeller"_s);
    dialog.setWindowTitle(Config::AppTitle);
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(NewLabel(&dialog, u"lblReassignTitle"_s, u"Asignar vendedor a las propiedades"_s, u"title"_s));
    auto* form = new QFormLayout;
    auto* from = NewCombo(&dialog, u"cboReassignFrom"_s, {});
    auto* to = NewCombo(&dialog, u"cboReassignTo"_s, {});
    // The source combo leads with two choices carrying -1 (all sellers) and -2 (unassigned). Real
    // sellers carry their codes in both combos, and those data values go to ReassignSeller.
    from->addItem(u"- Todos los vendedores -"_s, -1);
    from->addItem(u"- Vendedor no asignado -"_s, -2);
    for (const TListEntry& s : std::as_const(sellers)) {
        from->addItem(s.Name, s.Code);
        to->addItem(s.Name, s.Code);
    }
    // Index -1 with placeholder text starts both combos without a choice, which the assign handler
    // checks for.
    from->setCurrentIndex(-1);
    to->setCurrentIndex(-1);
    from->setPlaceholderText(u"Elija el vendedor actual"_s);
    to->setPlaceholderText(u"Elija el nuevo vendedor"_s);
    form->addRow(u"Propiedades de"_s, from);
    form->addRow(u"Asignar a"_s, to);
    column->addLayout(form);
    auto* message = NewLabel(&dialog, u"lblReassignMsg"_s, {}, u"message"_s);
    message->setWordWrap(true);
    message->setMinimumHeight(36);
    column->addWidget(message);
    auto* buttons = new QHBoxLayout;
    auto* assign = NewButton(&dialog, u"btnReassign"_s, u"Asignar"_s);
    auto* close = NewButton(&dialog, u"btnReassignClose"_s, u"Cerrar"_s);
    buttons->addStretch(1);
    buttons->addWidget(assign);
    buttons->addWidget(close);
    column->addLayout(buttons);
    dialog.setMinimumWidth(460);
    // Closing only ends the dialog; exec's result is not read.
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Captures by reference: from, to and message are locals that stay alive because exec below
    // blocks until the dialog closes.
    connect(assign, &QPushButton::clicked, &dialog, [&] {
        SetStyleRole(message, u"error"_s);
        // Both choices are required; a missing one is reported in the message label with the error
        // style and nothing runs.
        if (from->currentIndex() < 0) {
            message->setText(u"Debe elegir el nombre del vendedor al que se le reasignarán las propiedades."_s);
            return;
        }
        if (to->currentIndex() < 0) {
            message->setText(u"Debe elegir el nombre del vendedor al que se le asignarán las propiedades."_s);
            return;
        }
        SetStyleRole(message, u"message"_s);
        message->setText(u"Asignando usuario a las propiedades..."_s);
        // The label is repainted and events are processed for 250 ms, so the progress text shows
        // before the reassignment runs.
        message->repaint();
        PauseWithEvents(250);
        int changed = 0;
        // The data values are the seller codes, or -1 and -2 from the source's leading entries;
        // only the success flag is shown afterwards.
        const bool ok = ReassignSeller(from->currentData().toInt(), to->currentData().toInt(), changed);
        SetStyleRole(message, ok ? u"message"_s : u"error"_s);
        // The dialog stays open after each assignment, so more can be made before closing.
        message->setText(ok ? u"El usuario se asignó correctamente"_s : u"Error, volver a intentar"_s);
    });
    dialog.exec();
}

// Each control here writes its option as soon as it changes; ReadOptions blocks these signals
// while loading, so loading stores nothing back.
QWidget* TDirectoryView::BuildOptionsTab()
{
    auto* tab = new QGroupBox(u"Transferencias y listados"_s);
    tab->setObjectName(u"rectConfigOptions"_s);
    auto* column = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    cboConfigPhotoDownloadMode = NewCombo(tab, u"cboConfigPhotoDownloadMode"_s, {u"Automática"_s, u"Manual"_s});
    form->addRow(u"Descarga de fotos"_s, cboConfigPhotoDownloadMode);
    edtConfigConnectTimeout = NewEdit(tab, u"edtConfigConnectTimeout"_s, 7, 1);
    edtConfigReadTimeout = NewEdit(tab, u"edtConfigReadTimeout"_s, 7, 1);
    for (QLineEdit* edit : {edtConfigConnectTimeout, edtConfigReadTimeout})
        edit->setFixedWidth(110);
    form->addRow(u"Tiempo de espera de conexión (milisegundos)"_s, edtConfigConnectTimeout);
    form->addRow(u"Tiempo de espera de respuesta (milisegundos)"_s, edtConfigReadTimeout);
    btnConfigRestoreTimeouts =
        NewButton(tab, u"btnConfigRestoreTimeouts"_s, u"Restablecer los valores predeterminados"_s);
    form->addRow(QString(), btnConfigRestoreTimeouts);
    // Built empty and filled from m_ownFilterNames afterwards, so it is fitted again once the
    // entries are in.
    cboConfigDefaultOwnFilter = NewCombo(tab, u"cboConfigDefaultOwnFilter"_s, {});
    cboConfigDefaultOwnFilter->addItems(m_ownFilterNames);
    FitCombo(cboConfigDefaultOwnFilter);
    form->addRow(u"Filtro inicial de las propiedades propias"_s, cboConfigDefaultOwnFilter);
    cboConfigDefaultListType =
        NewCombo(tab, u"cboConfigDefaultListType"_s, {u"Listado resumido"_s, u"Listado ampliado"_s});
    form->addRow(u"Presentación inicial de los listados"_s, cboConfigDefaultListType);
    column->addLayout(form);
    // Kept as a local; Initialise finds it by this object name to set its state.
    auto* visited = new QCheckBox(u"Atenuar las propiedades vistas"_s, tab);
    visited->setObjectName(u"chkConfigMarkVisitedProps"_s);
    visited->setToolTip(
        u"Las propiedades cuya ficha ya abrió desde que ingresó se muestran atenuadas en los listados."_s);
    column->addWidget(visited, 0, Qt::AlignLeft);
    chkConfigUseDirect2D = new QCheckBox(u"Usar aceleración por hardware"_s, tab);
    chkConfigUseDirect2D->setObjectName(u"chkConfigUseDirect2D"_s);
    column->addWidget(chkConfigUseDirect2D, 0, Qt::AlignLeft);
    column->addStretch(1);

    // The index is stored as the mode: 0 Automática, 1 Manual.
    connect(cboConfigPhotoDownloadMode, &QComboBox::currentIndexChanged, this,
            [](int index) { Options::StorePhotoDownloadMode(index); });
    // editingFinished fires on Enter or focus loss; the edit is captured so TimeoutEdited knows
    // which timeout changed.
    for (QLineEdit* edit : {edtConfigConnectTimeout, edtConfigReadTimeout})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { TimeoutEdited(edit); });
    connect(btnConfigRestoreTimeouts, &QPushButton::clicked, this, [this] { RestoreTimeouts(); });
    connect(cboConfigDefaultOwnFilter, &QComboBox::currentIndexChanged, this,
            [](int index) { Options::StoreDefaultOwnFilter(index); });
    // Index 1, "Listado ampliado", stores true.
    connect(cboConfigDefaultListType, &QComboBox::currentIndexChanged, this,
            [](int index) { Options::StoreListExpanded(index == 1); });
    // clicked fires only on user action, not on setChecked. The setting stores "1" or "0" and the
    // marks of visited listings are cleared.
    connect(visited, &QCheckBox::clicked, this, [](bool on) {
        WriteSetting(Setting::MarkVisitedProps, on ? u"1"_s : u"0"_s);
        Marks().ClearVisited();
    });
    // Stored right away, then the user is told it needs a restart.
    connect(chkConfigUseDirect2D, &QCheckBox::clicked, this, [](bool on) {
        Options::StoreHardwareRendering(on);
        ShowInformation(kRestart);
    });
    return tab;
}

void TDirectoryView::ReadOptions()
{
    // Blocks every control whose change signal stores an option, so putting the stored values in
    // does not write them back.
    const QSignalBlocker a(cboConfigPhotoDownloadMode), b(cboConfigDefaultOwnFilter), c(cboConfigDefaultListType),
        d(chkConfigUseDirect2D), e(cboConfigOptimizeDays), f(edtConfigConnectTimeout), g(edtConfigReadTimeout);
    cboConfigPhotoDownloadMode->setCurrentIndex(Options::PhotoDownloadMode());
    const int own = Options::DefaultOwnFilter();
    // A stored index outside the available filters falls back to entry 0.
    cboConfigDefaultOwnFilter->setCurrentIndex(own >= 0 && own < cboConfigDefaultOwnFilter->count() ? own : 0);
    cboConfigDefaultListType->setCurrentIndex(Options::ListExpanded() ? 1 : 0);
    chkConfigUseDirect2D->setChecked(Options::HardwareRendering());
    edtConfigConnectTimeout->setText(FormatThousands(Options::ConnectTimeout()));
    edtConfigReadTimeout->setText(FormatThousands(Options::ReadTimeout()));
    // The interval is clamped to 1..7 and shifted to an index. For example, 10 becomes 7 and picks
    // "7 días"; 0 becomes 1 and picks "1 día".
    cboConfigOptimizeDays->setCurrentIndex(std::clamp(MaintenanceInterval(), 1, 7) - 1);
    lblConfigLastOptimization->setText(LastMaintenanceText());
    // Without a defragmenter the check box is disabled, unchecked and given a tooltip saying why,
    // and the missing notice is shown.
    chkConfigDefragDB->setEnabled(DefragmenterPresent());
    lblConfigDefragMissing->setVisible(!DefragmenterPresent());
    if (!DefragmenterPresent()) {
        chkConfigDefragDB->setChecked(false);
        chkConfigDefragDB->setToolTip(u"El desfragmentador no está instalado en este equipo."_s);
    }
}

// Parses the edited timeout. A refused value puts back the one in force and reports the allowed
// range; an accepted one is stored and shown formatted.
void TDirectoryView::TimeoutEdited(QLineEdit* edit)
{
    const bool connect = edit == edtConfigConnectTimeout;
    // The value in force for whichever field was edited.
    const int stored = connect ? Options::ConnectTimeout() : Options::ReadTimeout();
    int value = 0;
    if (!Options::ParseTimeout(edit->text(), value)) {
        // The refused value is not kept: the field shows what is in force.
        const QSignalBlocker quiet(edit);
        edit->setText(FormatThousands(stored));
        ShowError(Options::TimeoutRangeMessage());
        return;
    }
    // Stored only when it changed, together with the other timeout as it stands. For example, a
    // new read timeout of 30000 stores the current connect timeout and 30000.
    if (value != stored)
        Options::StoreTimeouts(connect ? value : Options::ConnectTimeout(), connect ? Options::ReadTimeout() : value);
    const QSignalBlocker quiet(edit);
    // The accepted value is written back through FormatThousands, so the field always shows it in
    // that format.
    edit->setText(FormatThousands(value));
}

void TDirectoryView::RestoreTimeouts()
{
    // Both defaults are stored first, then the fields are shown with signals blocked.
    Options::StoreTimeouts(Options::kDefaultConnectTimeout, Options::kDefaultReadTimeout);
    const QSignalBlocker a(edtConfigConnectTimeout), b(edtConfigReadTimeout);
    edtConfigConnectTimeout->setText(FormatThousands(Options::kDefaultConnectTimeout));
    edtConfigReadTimeout->setText(FormatThousands(Options::kDefaultReadTimeout));
}

QWidget* TDirectoryView::BuildMaintenanceTab()
{
    auto* tab = new QGroupBox(u"Mantenimiento de la base de datos"_s);
    tab->setObjectName(u"rectConfigMaintenance"_s);
    auto* column = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    QStringList days;
    // Builds the seven choices in order, "1 día" to "7 días", so an index plus one is the number
    // of days.
    for (int d = 1; d <= 7; ++d)
        days << PluralText(u"%s día"_s, u"%s días"_s, d);
    cboConfigOptimizeDays = NewCombo(tab, u"cboConfigOptimizeDays"_s, days);
    form->addRow(u"Optimizar la base de datos cada"_s, cboConfigOptimizeDays);
    column->addLayout(form);
    lblConfigLastOptimization = NewLabel(tab, u"lblConfigLastOptimization"_s);
    lblConfigLastOptimization->setWordWrap(true);
    column->addWidget(lblConfigLastOptimization);
    chkConfigDefragDB = new QCheckBox(u"Desfragmentar después de optimizar"_s, tab);
    chkConfigDefragDB->setObjectName(u"chkConfigDefragDB"_s);
    column->addWidget(chkConfigDefragDB, 0, Qt::AlignLeft);
    lblConfigDefragMissing = NewLabel(tab, u"lblConfigDefragMissing"_s,
                                      u"El desfragmentador no está instalado en este equipo."_s, u"message"_s);
    lblConfigDefragMissing->setWordWrap(true);
    column->addWidget(lblConfigDefragMissing);
    btnConfigOptimizeDB = NewButton(tab, u"btnConfigOptimizeDB"_s, u"Optimizar la base de datos ahora"_s);
    column->addWidget(btnConfigOptimizeDB, 0, Qt::AlignLeft);
    lblConfigOptimizeStatus = NewLabel(tab, u"lblConfigOptimizeStatus"_s, {}, u"message"_s);
    lblConfigOptimizeStatus->setWordWrap(true);
    column->addWidget(lblConfigOptimizeStatus);
    column->addStretch(1);
    // For example, index 0 stores an interval of 1 day.
    connect(cboConfigOptimizeDays, &QComboBox::currentIndexChanged, this,
            [](int index) { Options::MaintenanceIntervalStore(index + 1); });
    connect(btnConfigOptimizeDB, &QPushButton::clicked, this, [this] { OptimizeNow(); });
    return tab;
}

// Colours the status text from the 32-bit ARGB value given by the maintenance run; the third
// argument is not read here.
void TDirectoryView::ShowOptimizeStatus(const QString& text, quint32 argb, bool)
{
    QPalette palette = lblConfigOptimizeStatus->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(argb));
    lblConfigOptimizeStatus->setPalette(palette);
    lblConfigOptimizeStatus->setText(text);
}

bool TDirectoryView::DefragmenterWanted()
{
    // A check left on a disabled box, such as when no defragmenter is present, does not count.
    return chkConfigDefragDB->isEnabled() && chkConfigDefragDB->isChecked();
}

void TDirectoryView::DisableOptimizeButton()
{
    btnConfigOptimizeDB->setEnabled(false);
}

// Refused while a data update runs. Otherwise the button is disabled, the maintenance runs with
// this view as its screen for status and the defragment choice, and then the button is enabled
// again.
void TDirectoryView::OptimizeNow()
{
    if (SyncInProgress) {
        ShowInformation(u"Debe esperar a que termine la actualización de los datos."_s);
        return;
    }
    btnConfigOptimizeDB->setEnabled(false);
    const int result = RunMaintenance(true, this);
    // Only a result of 0 stores the maintenance date; the last-maintenance text is refreshed
    // either way.
    if (result == 0)
        StoreMaintenanceDate();
    btnConfigOptimizeDB->setEnabled(true);
    lblConfigLastOptimization->setText(LastMaintenanceText());
}

QWidget* TDirectoryView::BuildSystemTab()
{
    auto* tab = new QGroupBox(u"Datos del sistema"_s);
    tab->setObjectName(u"rectConfigSystem"_s);
    auto* column = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    // Same table pattern as the agency detail: member pointer, object name and label, built by one
    // loop into selectable labels.
    const std::pair<QLabel**, std::pair<const char*, const char*>> rows[] = {
        {&lblConfigSysUser, {"lblConfigSysUser", "Usuario"}},
        {&lblConfigSysLastSync, {"lblConfigSysLastSync", "Última actualización"}},
        {&lblConfigSysAppVer, {"lblConfigSysAppVer", "Versión del programa"}},
        {&lblConfigSysDBVer, {"lblConfigSysDBVer", "Versión de los datos"}},
        {&lblConfigSysProps, {"lblConfigSysProps", "Propiedades de la inmobiliaria"}},
        {&lblConfigSysLastChange, {"lblConfigSysLastChange", "Última modificación de propiedades"}},
        {&lblConfigSysService, {"lblConfigSysService", "Servicio de Korvel"}},
    };
    for (const auto& [member, names] : rows) {
        *member = NewLabel(tab, QString::fromLatin1(names.first));
        (*member)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(names.second), *member);
    }
    column->addLayout(form);
    auto* actions = new QHBoxLayout;
    btnConfigSupport = NewButton(tab, u"btnConfigSupport"_s, u"Soporte remoto"_s);
    auto* terms = NewButton(tab, u"btnViewTerms"_s, u"Leer los Términos y Condiciones de uso"_s);
    actions->addWidget(btnConfigSupport);
    actions->addWidget(terms);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addStretch(1);
    connect(btnConfigSupport, &QPushButton::clicked, this, [this] { RemoteSupport(); });
    // The terms are shown with the main window as parent.
    connect(terms, &QPushButton::clicked, this, [this] { ViewTerms(m_window); });
    return tab;
}

// Fills the system labels: user and role, last update, program and data versions, the agency's
// listings by state, last listing change and service state.
void TDirectoryView::RefreshSystemPanel()
{
    TUserData me;
    LoadUser(CurrentAgencyCode(), SessionUserCode, me);
    // A failed load leaves me.Code at 0, and the session name is shown without a role.
    lblConfigSysUser->setText(me.Code > 0 ? me.Name + u" ("_s + RoleName(me.Role) + u")"_s : SessionUserName);
    lblConfigSysLastSync->setText(FormatDateTimeText(u"dd-mmm-yy hh:nn"_s, LastSyncTime()));
    lblConfigSysAppVer->setText(Config::AppVersion);
    lblConfigSysDBVer->setText(QString::number(LocalDataVersion()));
    const int agency = CurrentAgencyCode();
    // Listings in state 2 count as active and every other state as withdrawn, for example "12
    // activas, 1 dada de baja".
    lblConfigSysProps->setText(
        PluralText(u"%s activa"_s, u"%s activas"_s,
                   ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Inmo_Codigo`=%1 AND `Prop_Estado`=2;"_s.arg(
                       agency))) +
        PluralText(u", %s dada de baja"_s, u", %s dadas de baja"_s,
                   ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Inmo_Codigo`=%1 AND `Prop_Estado`<>2;"_s.arg(
                       agency))));
    const QString last = Directory::LastPropertyChange(agency);
    const QDateTime changed = DbTextToDateTime(last);
    // With no recorded change the label shows "-".
    lblConfigSysLastChange->setText(last.isEmpty() ? u"-"_s : FormatDateTimeText(u"dd-mmm-yy hh:nn:ss"_s, changed));
    lblConfigSysService->setText(SyncEnabled ? u"OK"_s : u"Sin conexión"_s);
}

void TDirectoryView::RemoteSupport()
{
    // Without the support agency's record there is nowhere to go; the user is told so rather
    // than left with a button that does nothing.
    TBrokerData support;
    // Remote support opens the website of agency kSupportAgency; a missing record or a blank site
    // gives kSupportMissing instead.
    if (!LoadBroker(kSupportAgency, support) || support.Website.trimmed().isEmpty()) {
        ShowError(kSupportMissing);
        return;
    }
    if (!SafeOpenUrl(support.Website))
        ShowError(kWebRefused);
}

// ---------------------------------------------------------------------------------------

void TDirectoryView::Initialise()
{
    TUserData me;
    // If the session user cannot be read, the role falls back to 2 (Consulta), which can change
    // neither clients nor users.
    m_role = LoadUser(CurrentAgencyCode(), SessionUserCode, me) ? me.Role : 2;
    // Both forms restart at 3, one of the states in which the Refresh calls below recompute them.
    m_clientState = m_userState = 3;
    ReadOptions();
    {
        // Cleared with signals blocked, so clearing does not query each list; each list is read
        // once below.
        const QSignalBlocker a(edtBrokersSearch), b(edtClientsSearch), c(edtUsersSearch);
        edtBrokersSearch->clear();
        edtClientsSearch->clear();
        edtUsersSearch->clear();
    }
    if (auto* visited = tabsConfig->findChild<QCheckBox*>(u"chkConfigMarkVisitedProps"_s)) {
        const QSignalBlocker quiet(visited);
        // The setting is compared with "True".
        visited->setChecked(ReadSetting(Setting::MarkVisitedProps) == u"True"_s);
    }
    RefreshBrokers();
    // first puts both lists on their top row after login.
    RefreshClients(true);
    RefreshUsers(true);
    // The users' form opens on the one who logged in: their own data and access first.
    ChooseRow(lstboxUsers, SessionUserCode, false);
}

// Reloads the agencies each time the section is shown and puts the cursor in the search field.
void TDirectoryView::BrokersShown()
{
    RefreshBrokers();
    edtBrokersSearch->setFocus(Qt::OtherFocusReason);
}

void TDirectoryView::ClientsShown()
{
    RefreshClients();
    // Raised here too because ClientFormState raises the placeholder only while the section
    // reports itself visible.
    if (m_clients.isEmpty() && m_clientState == 3)
        Q_EMIT EmptyList(2);
    edtClientsSearch->setFocus(Qt::OtherFocusReason);
}

void TDirectoryView::ConfigShown()
{
    // Options, users and the system panel are read afresh each time the configuration section is
    // shown.
    ReadOptions();
    RefreshUsers();
    RefreshSystemPanel();
}
