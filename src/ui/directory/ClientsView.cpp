// The clients section: the agency's clients with search and sortable header, the client's
// form (new, modify, delete) and the ways from a client to its properties, selections and
// searches.
#include "ui/directory/ClientsView.h"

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

#include "ui/directory/DirectoryWidgets.h"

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
using namespace DirectoryWidgets;

namespace {

// Shown in the form only when m_role is 2, the role ClientFormState treats as unable to add,
// modify or delete.
const QString kConsultaClients = u"Su perfil de usuario es de consulta: puede ver los clientes pero no agregarlos, "
                                 u"modificarlos ni eliminarlos."_s;
// Field names in the list's header-column order. An index past the end falls back to the name,
// index 0.
const QStringList kClientColumns = {u"Cli_Nombre"_s, u"Cli_Domicilio"_s, u"Cli_Te"_s, u"Cli_email"_s, u"Cli_Tipo"_s};
// Search field for each combo item, in the same order. Locality can be searched although the list
// has no column for it.
const QStringList kClientSearchColumns = {u"Cli_Nombre"_s, u"Cli_Domicilio"_s, u"Cli_Localidad"_s, u"Cli_Te"_s};

} // namespace

// The section must have a QVBoxLayout, since BuildClients casts its layout to one without
// checking.
TClientsView::TClientsView(QWidget* window, QWidget* section) : QObject(window), m_window(window), m_section(section)
{
    setObjectName(u"ClientsView"_s);
    BuildClients(section);
}

void TClientsView::Initialise()
{
    // The role is read once per login. ClientFormState uses it to decide whether the change
    // buttons are offered.
    m_role = SessionUserRole();
    // State 3 (empty list) is set first because RefreshClients only sets the form state while it
    // is 0 or 3. This way the refresh below always picks 0 or 3 and loads the form.
    m_clientState = 3;
    {
        // Blocking the box's signals stops clear() from starting a refresh of its own before the
        // one with first set.
        const QSignalBlocker quiet(edtClientsSearch);
        edtClientsSearch->clear();
    }
    RefreshClients(true);
}

void TClientsView::Shown()
{
    RefreshClients();
    // Asked for here because ClientFormState emits the empty placeholder only while the section is
    // visible, which may not yet be so during the refresh.
    if (m_clients.isEmpty() && m_clientState == 3)
        Q_EMIT EmptyList(2);
    edtClientsSearch->setFocus(Qt::OtherFocusReason);
}

void TClientsView::BuildClients(QWidget* section)
{
    // Unchecked cast: the section's layout must be a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(section->layout());
    auto* bar = new QHBoxLayout;
    lblClientsTitle = NewLabel(section, u"lblClientsTitle"_s, {}, u"subtitle"_s);
    lblClientsCount = NewLabel(section, u"lblClientsCount"_s);
    bar->addWidget(lblClientsTitle);
    bar->addWidget(lblClientsCount, 1);
    bar->addWidget(NewLabel(section, u"lblClientsSearch"_s, u"Buscar por"_s));
    cboCliSearch = NewCombo(section, u"cboCliSearch"_s, {u"Nombre"_s, u"Domicilio"_s, u"Localidad"_s, u"Teléfono"_s});
    bar->addWidget(cboCliSearch);
    edtClientsSearch = NewEdit(section, u"edtClientsSearch"_s, 20);
    edtClientsSearch->setPlaceholderText(u"Texto a buscar"_s);
    edtClientsSearch->setClearButtonEnabled(true);
    FilterSearchKeys(edtClientsSearch);
    bar->addWidget(edtClientsSearch);
    btnCliSLExport = NewButton(section, u"btnCliSLExport"_s, u"Exportar a Excel"_s);
    btnCliSLReport = NewButton(section, u"btnCliSLReport"_s, u"Imprimir"_s);
    bar->addWidget(btnCliSLExport);
    bar->addWidget(btnCliSLReport);
    column->addLayout(bar);

    auto* body = new QHBoxLayout;
    lstboxClients =
        NewList(section, u"lstboxClients"_s, {u"Nombre"_s, u"Domicilio"_s, u"Teléfono"_s, u"E-mail"_s, u"Tipo"_s});
    // Every column starts as user-resizable. Then name and e-mail stretch, phone and type fit
    // their contents, and the address column starts at 110 pixels.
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
    cboCliTipo = NewCombo(form, u"cboCliTipo"_s, {u"Cliente"_s, u"Propietario"_s});
    edtCliAddress = NewEdit(form, u"edtCliAddress"_s, 64, 3);
    edtCliPostalCode = NewEdit(form, u"edtCliPostalCode"_s, 9, 1);
    edtCliLocality = NewEdit(form, u"edtCliLocality"_s, 64, 3);
    edtCliPhone = NewEdit(form, u"edtCliPhone"_s, 40, 4);
    edtCliEmail = NewEdit(form, u"edtCliEmail"_s, 64, 5);
    mmoCliNotes = new QPlainTextEdit(form);
    mmoCliNotes->setObjectName(u"mmoCliNotes"_s);
    // Tab moves to the next field instead of typing a tab into the notes.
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

    // A new search field changes nothing while the box is empty, so no query is run then.
    connect(cboCliSearch, &QComboBox::currentIndexChanged, this, [this] {
        if (!edtClientsSearch->text().isEmpty())
            RefreshClients();
    });
    connect(edtClientsSearch, &QLineEdit::textChanged, this, [this] { RefreshClients(); });
    connect(lstboxClients->header(), &QHeaderView::sectionClicked, this, [this](int index) {
        m_sort.Click(kClientColumns.value(index, kClientColumns[0]));
        RefreshClients();
    });
    // While adding or modifying (states 1 and 2) a selection change must not reload the form over
    // the typed data.
    connect(lstboxClients, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_clientState == 0 || m_clientState == 3)
            ClientChosen();
    });
    connect(btnClientsAdd, &QPushButton::clicked, this, [this] { ClientFormState(1); });
    // Modify needs a chosen client with a positive code.
    connect(btnClientsMod, &QPushButton::clicked, this, [this] {
        if (SelectedClient() > 0)
            ClientFormState(2);
    });
    connect(btnCliSave, &QPushButton::clicked, this, [this] { SaveClient(); });
    // Returning to state 0 and reading again lets RefreshClients call ClientFormState, whose
    // ClientChosen puts the stored client back over the unsaved edits.
    connect(btnCliCancel, &QPushButton::clicked, this, [this] {
        ClientFormState(0);
        RefreshClients();
    });
    connect(btnClientsDel, &QPushButton::clicked, this, [this] { DeleteClient(); });
    connect(btnCliEMail, &QPushButton::clicked, this, [this] {
        // Trimmed so stray spaces around the address are not handed to the mail program.
        if (!SafeMailTo(edtCliEmail->text().trimmed()))
            ShowError(MailRefused);
    });
    connect(btnCliVerProps, &QPushButton::clicked, this, [this] { OwnerProperties(); });
    connect(btnCliSelec, &QPushButton::clicked, this, [this] { ClientSelections(); });
    connect(btnCliFiltro, &QPushButton::clicked, this, [this] { ClientSearch(); });
    connect(btnCliSLExport, &QPushButton::clicked, this, [this] { ExportClientsXls(m_window); });
    connect(btnCliSLReport, &QPushButton::clicked, this, [this] { PrintClients(m_window); });
}

// The code stored under Qt::UserRole on the current row, or 0 with no row. Every action that needs
// a client reads it through here.
int TClientsView::SelectedClient() const
{
    const QTreeWidgetItem* item = lstboxClients->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TClientsView::RefreshClients(bool first)
{
    // Taken before the rows are cleared so the same client can be chosen again.
    const int kept = SelectedClient();
    const QString typed = edtClientsSearch->text();
    // On failure the rows and the form state are left as they were.
    if (!Directory::QueryClients(CurrentAgencyCode(), typed, kClientSearchColumns.value(cboCliSearch->currentIndex()),
                                 m_sort, m_clients)) {
        ShowError(DirectoryText::ClientLoadFailed);
        return;
    }
    {
        // Blocked so filling the rows does not call ClientChosen once per row.
        const QSignalBlocker quiet(lstboxClients);
        lstboxClients->clear();
        // The list cuts a long name to its column's width; the whole name is the tip.
        for (const TCliData& c : std::as_const(m_clients)) {
            // simplified() collapses runs of spaces for the row. A Type of 1 shows as owner, and
            // any other value as client.
            auto* item = new QTreeWidgetItem(lstboxClients, {c.Name.simplified(), c.Address, c.Phone, c.Email,
                                                             c.Type == 1 ? u"Propietario"_s : u"Cliente"_s});
            item->setData(0, Qt::UserRole, c.Code);
            item->setToolTip(0, c.Name);
        }
    }
    ShowSortIndicator(lstboxClients, kClientColumns, m_sort);
    lblClientsTitle->setText(Directory::SearchText(typed).isEmpty() ? u"Agendados: "_s : SearchTitle);
    // PluralText chooses between the singular and plural wording by m_clients.size().
    lblClientsCount->setText(PluralText(u"%s cliente"_s, u"%s clientes"_s, m_clients.size()));
    ChooseRow(lstboxClients, kept, first);
    // In states 1 and 2 the form is kept so typed data survives a refresh. Otherwise an empty
    // result goes to state 3 and any other to state 0, and both reload the form.
    if (m_clientState == 0 || m_clientState == 3)
        ClientFormState(m_clients.isEmpty() ? 3 : 0);
}

void TClientsView::ClientChosen()
{
    TCliData c;
    const int code = SelectedClient();
    // With no chosen client (code 0) nothing is read, and the default TCliData blanks the form. A
    // failed read shows the error and also blanks it.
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
    // Kept as the name before any edit, and passed to ValidateClient when saving.
    m_clientOldName = c.Name;
    // With no client (code 0) both flags are false, so the properties, selections and search
    // buttons are all hidden.
    const bool owner = c.Code > 0 && c.Type == 1;
    const bool client = c.Code > 0 && c.Type == 0;
    btnCliVerProps->setVisible(owner);
    // Enabled only when the owner actually has properties. This is checked against the database on
    // every selection.
    btnCliVerProps->setEnabled(owner && Directory::OwnerHasProperties(c.Code));
    btnCliSelec->setVisible(client);
    btnCliSelec->setEnabled(client && Selections::CountListed(c.Code) > 0);
    btnCliFiltro->setVisible(client);
    btnCliEMail->setEnabled(!c.Email.isEmpty());
    // A greyed button says why it cannot be used.
    btnCliVerProps->setToolTip(btnCliVerProps->isEnabled() ? QString() : u"El propietario no tiene propiedades."_s);
    btnCliSelec->setToolTip(btnCliSelec->isEnabled() ? QString() : u"El cliente no tiene selecciones guardadas."_s);
    btnCliEMail->setToolTip(btnCliEMail->isEnabled() ? QString() : u"El cliente no tiene e-mail."_s);
}

void TClientsView::ClientFormState(int state)
{
    m_clientState = state;
    const bool editing = state == 1 || state == 2;
    // Role 2 may only look: the add, modify and delete buttons stay disabled and the read-only
    // notice is shown.
    const bool mayChange = m_role != 2;
    lblCliFormTitle->setText(state == 1   ? u"Formulario de alta de clientes"_s
                             : state == 2 ? u"Formulario de modificación de clientes"_s
                                          : u"Datos del cliente"_s);
    for (QLineEdit* edit : {edtCliName, edtCliAddress, edtCliPostalCode, edtCliLocality, edtCliPhone, edtCliEmail})
        edit->setReadOnly(!editing);
    mmoCliNotes->setReadOnly(!editing);
    // The type decides the owner links; it is chosen once, when the client is added.
    cboCliTipo->setEnabled(state == 1);
    // The list and search are locked while editing, so the selected code SaveClient uses for a
    // modification cannot change underneath it.
    lstboxClients->setEnabled(!editing);
    edtClientsSearch->setEnabled(!editing);
    cboCliSearch->setEnabled(!editing);
    btnClientsAdd->setEnabled(!editing && mayChange);
    btnClientsMod->setEnabled(state == 0 && mayChange);
    btnClientsDel->setEnabled(state == 0 && mayChange);
    btnCliSave->setVisible(editing);
    btnCliCancel->setVisible(editing);
    lblCliReadOnly->setVisible(!mayChange);
    // This can only disable buttons. A button ClientChosen left disabled stays so, and buttons
    // come back only through the ClientChosen calls for states 0 and 3.
    for (QPushButton* b : {btnCliEMail, btnCliVerProps, btnCliSelec, btnCliFiltro})
        b->setEnabled(b->isEnabled() && !editing);
    // Adding starts from a blank form of type client, with the link buttons hidden since there is
    // no client yet.
    if (state == 1) {
        for (QLineEdit* edit : {edtCliName, edtCliAddress, edtCliPostalCode, edtCliLocality, edtCliPhone, edtCliEmail})
            edit->clear();
        mmoCliNotes->clear();
        cboCliTipo->setCurrentIndex(0);
        for (QPushButton* b : {btnCliEMail, btnCliVerProps, btnCliSelec, btnCliFiltro})
            b->hide();
    }
    if (state == 3) {
        // With an empty list there is no chosen code, so ClientChosen blanks the form before the
        // link buttons are disabled.
        ClientChosen();
        for (QPushButton* b : {btnCliEMail, btnCliVerProps, btnCliSelec, btnCliFiltro})
            b->setEnabled(false);
        if (m_section->isVisible())
            Q_EMIT EmptyList(2);
    } else if (m_section->isVisible()) {
        Q_EMIT EmptyList(-1);
    }
    if (state == 0)
        ClientChosen();
    if (editing)
        edtCliName->setFocus(Qt::OtherFocusReason);
}

void TClientsView::SaveClient()
{
    const bool isNew = m_clientState == 1;
    TCliData c;
    // A modification takes the selected row's code, which is locked while editing. A new client
    // gets 0.
    c.Code = isNew ? 0 : SelectedClient();
    c.Name = edtCliName->text();
    c.Type = cboCliTipo->currentIndex();
    c.Address = edtCliAddress->text();
    c.PostalCode = StripThousands(edtCliPostalCode->text());
    c.Locality = edtCliLocality->text();
    c.Phone = edtCliPhone->text();
    c.Email = edtCliEmail->text();
    c.Notes = mmoCliNotes->toPlainText();
    QString field;
    // Returns an empty string when the data is acceptable. Otherwise it returns the message to
    // show and names in field the input to focus.
    const QString broken = Directory::ValidateClient(c, isNew, m_clientOldName, CurrentAgencyCode(), &field);
    if (!broken.isEmpty()) {
        ShowError(broken);
        // The field is looked up by name under the list's parent widget.
        FocusField(lstboxClients->parentWidget(), field);
        return;
    }
    const bool saved =
        isNew ? Directory::InsertClient(CurrentAgencyCode(), c) : Directory::UpdateClient(CurrentAgencyCode(), c);
    if (!saved)
        ShowError(isNew ? DirectoryText::CouldNotAdd : DirectoryText::CouldNotChange);
    // The form returns to viewing even after a failed save. Clearing the search makes sure the
    // saved client is among the rows, and then the list is read with first set.
    ClientFormState(0);
    edtClientsSearch->clear();
    RefreshClients(true);
    // Chooses the row with c.Code, which for a new client was set to 0 above unless InsertClient
    // changed it.
    if (saved)
        ChooseRow(lstboxClients, c.Code, false);
}

void TClientsView::DeleteClient()
{
    const int code = SelectedClient();
    if (code <= 0)
        return;
    TCliData c;
    // Read again so the confirmation can name the client.
    if (!Directory::LoadClient(CurrentAgencyCode(), code, c)) {
        ShowError(DirectoryText::ClientLoadFailed);
        return;
    }
    if (!AskConfirmation(DirectoryText::DeleteQuestion.arg(c.Name)))
        return;
    // A refusal because the client is an owner or has selections returns without a refresh. Any
    // other failure shows its message and still reads the list again.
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

void TClientsView::OwnerProperties()
{
    const int code = SelectedClient();
    if (code <= 0)
        return;
    // Only the code is passed on. Whatever is connected to the signal does the navigation.
    Q_EMIT OwnerPropertiesAsked(code);
}

void TClientsView::ClientSelections()
{
    const int code = SelectedClient();
    if (code <= 0)
        return;
    // The name comes from the form, which shows the chosen client because these buttons are
    // disabled while editing.
    const QString name = edtCliName->text();
    Q_EMIT ClientSelectionsAsked(code, name);
}

void TClientsView::ClientSearch()
{
    const int code = SelectedClient();
    if (code <= 0)
        return;
    const QString name = edtCliName->text();
    Q_EMIT ClientSearchAsked(code, name);
}
