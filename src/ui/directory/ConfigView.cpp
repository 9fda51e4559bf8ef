// The configuration section: the agency's users and their form, the program options, the
// database maintenance and the system panel.
#include "ui/directory/ConfigView.h"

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
#include "records/SectionCounts.h"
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

// Shown to every non-administrator under the users' form, and as an information message when a
// non-administrator asks to change credentials or reassign sellers.
const QString kOnlyAdminUsers = u"Solo el administrador de la inmobiliaria puede agregar, modificar o eliminar "
                                u"usuarios, cambiar sus datos de acceso y reasignar vendedores."_s;
const QString kCredentialsHint = u"El usuario y la contraseña se cambian con «Cambiar usuario y contraseña»."_s;
const QString kCredentialsChanged = u"Los datos de acceso se cambiaron correctamente."_s;
const QString kOwnCredentialsChanged = u"Los datos de acceso se cambiaron correctamente.\n\n"
                                       u"Use el nuevo usuario y la nueva contraseña la próxima vez que ingrese."_s;
const QString kCannotDeleteSelf = u"No puede eliminar el usuario con el que ingresó al sistema."_s;
const QString kRestart = u"Debe reiniciar el sistema para que los cambios tengan efecto."_s;
const QString kSupportMissing = u"No se pudo abrir el soporte remoto: falta la dirección del servicio de soporte."_s;
// Role codes 1 to 3 index this array as role - 1, so code 3 reads kRoleNames[2].
const QString kRoleNames[] = {u"Carga"_s, u"Consulta"_s, u"Administrador"_s};
// The agency whose record holds the remote-support site.
constexpr int kSupportAgency = 1;
// The database column behind each list column, in the list's own order (name, address, phone,
// role), so a header click's section index picks the sort key.
const QStringList kUserColumns = {u"Usuario_Nombre"_s, u"Usuario_Domicilio"_s, u"Usuario_Te"_s, u"Usuario_Perfil"_s};
// In the order of the items in cboUsersSearch, so the combo's current index picks the column to
// search; the third, the locality, is searched but has no column in the list.
const QStringList kUserSearchColumns = {u"Usuario_Nombre"_s, u"Usuario_Domicilio"_s, u"Usuario_Localidad"_s,
                                        u"Usuario_Te"_s};

// Gives an empty name for any code outside 1 to 3 instead of reading past the array: role 0 or 4
// gives an empty text, role 2 gives kRoleNames[1].
QString RoleName(int role)
{
    return role >= 1 && role <= 3 ? kRoleNames[role - 1] : QString();
}

} // namespace

// Parented to the window, so Qt deletes the view with it; all widgets are built here, which is why
// every widget pointer is set before Initialise or Shown can run.
TConfigView::TConfigView(QWidget* window, QWidget* section, const QStringList& ownFilterNames)
    : QObject(window), m_window(window), m_section(section), m_ownFilterNames(ownFilterNames)
{
    setObjectName(u"ConfigView"_s);
    BuildConfig(section);
}

// Runs after each login: the role and the session user come from the session, so the list, the
// form and the permissions must be read again.
void TConfigView::Initialise()
{
    m_role = SessionUserRole();
    // State 3 lets the RefreshUsers below choose the form's state, since it only changes the state
    // when the form is not being edited (0 or 3); an edit left over from a previous session would
    // otherwise survive.
    m_userState = 3;
    ReadOptions();
    {
        // Blocked so clearing the text does not fire textChanged and query the users once more
        // before the single RefreshUsers(true) below.
        const QSignalBlocker quiet(edtUsersSearch);
        edtUsersSearch->clear();
    }
    // The checkbox is not a member; it is found by the object name BuildOptionsTab gave it, and
    // its signals are blocked so setting it writes nothing back.
    if (auto* visited = tabsConfig->findChild<QCheckBox*>(u"chkConfigMarkVisitedProps"_s)) {
        const QSignalBlocker quiet(visited);
        visited->setChecked(ReadSetting(Setting::MarkVisitedProps) == u"True"_s);
    }
    RefreshUsers(true);
    // The users' form opens on the one who logged in: their own data and access first.
    ChooseRow(lstboxUsers, SessionUserCode, false);
}

// Reads options and users again each time the section is shown; an edit in progress survives,
// because RefreshUsers leaves the form's state alone while it is 1 or 2.
void TConfigView::Shown()
{
    ReadOptions();
    RefreshUsers();
    RefreshSystemPanel();
}

// Expects section to already carry a QVBoxLayout; the static_cast does not check it.
void TConfigView::BuildConfig(QWidget* section)
{
    auto* column = static_cast<QVBoxLayout*>(section->layout());
    tabsConfig = new QTabWidget(section);
    tabsConfig->setObjectName(u"tabsConfig"_s);
    tabsConfig->addTab(BuildUsersTab(), u"Usuarios"_s);
    // The options, maintenance and system panels share the second tab inside a scroll area that
    // only scrolls vertically, so a small window keeps the full width and scrolls down.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"scrollConfigOptions"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(u"tabConfigOptions"_s);
    // Options and maintenance side by side on row 0; the system panel on row 1 spans both columns;
    // the stretch on the empty row 2 keeps the panels at the top.
    auto* grid = new QGridLayout(page);
    grid->addWidget(BuildOptionsTab(), 0, 0);
    grid->addWidget(BuildMaintenanceTab(), 0, 1);
    grid->addWidget(BuildSystemTab(), 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    scroll->setWidget(page);
    tabsConfig->addTab(scroll, u"Opciones y sistema"_s);
    // Stretch 1 lets the tabs take the height left in the section's column.
    column->addWidget(tabsConfig, 1);
    // Index 1 is the options and system tab; the system data and the last maintenance date are
    // read afresh each time it is opened, since a sync or an optimisation may have changed them.
    connect(tabsConfig, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            RefreshSystemPanel();
            lblConfigLastOptimization->setText(LastMaintenanceText());
        }
    });
}

QWidget* TConfigView::BuildUsersTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(u"tabConfigUsers"_s);
    auto* column = new QVBoxLayout(tab);
    auto* bar = new QHBoxLayout;
    lblUsersTitle = NewLabel(tab, u"lblUsersTitle"_s, {}, u"subtitle"_s);
    // The count label is kept only as a child of the tab; RefreshUsers finds it again by its
    // object name.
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
    FilterSearchKeys(edtUsersSearch);
    bar->addWidget(edtUsersSearch);
    column->addLayout(bar);

    auto* body = new QHBoxLayout;
    // The four columns follow kUserColumns, so header indexes and sort keys line up; the user's
    // code is stored on column 0 as Qt::UserRole data.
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
    edtUserPassword->setEchoMode(QLineEdit::Password);
    // Only the two roles that can be given are listed: index + 1 is the role code (0 gives 1, 1
    // gives 2); UserChosen adds a third item only to show an administrator.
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
    // Local, like the count label; UserFormState looks it up by the object name btnUsrChgCre to
    // enable it.
    auto* credentials = NewButton(form, u"btnUsrChgCre"_s, u"Cambiar usuario y contraseña"_s);
    btnUsersReassign = NewButton(form, u"btnUsersReassign"_s, u"Asignar vendedor a las propiedades"_s);
    btnUsersVerProps = NewButton(form, u"btnUsersVerProps"_s, u"Ver sus propiedades"_s);
    access->addWidget(btnUserMail, 0, 0);
    access->addWidget(credentials, 0, 1);
    access->addWidget(btnUsersVerProps, 1, 0);
    // The reassign button spans both columns of row 2, since its caption is the longest.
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

    // A change of search column only matters with text typed, so an empty search is not run again.
    connect(cboUsersSearch, &QComboBox::currentIndexChanged, this, [this] {
        if (!edtUsersSearch->text().isEmpty())
            RefreshUsers();
    });
    connect(edtUsersSearch, &QLineEdit::textChanged, this, [this] { RefreshUsers(); });
    // value() falls back to the first column for any section index outside the list; m_sort.Click
    // gets the column name, and the list is read again in the new order.
    connect(lstboxUsers->header(), &QHeaderView::sectionClicked, this, [this](int index) {
        m_sort.Click(kUserColumns.value(index, kUserColumns[0]));
        RefreshUsers();
    });
    // The form follows the selection only while it is not being edited, so an edit in progress is
    // never overwritten with another user's data.
    connect(lstboxUsers, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_userState == 0 || m_userState == 3)
            UserChosen();
    });
    connect(btnUsersAdd, &QPushButton::clicked, this, [this] { UserFormState(1); });
    // Modifying needs a selected user; with an empty list or no current item the click does
    // nothing.
    connect(btnUsersMod, &QPushButton::clicked, this, [this] {
        if (SelectedUser() > 0)
            UserFormState(2);
    });
    connect(btnUsersSave, &QPushButton::clicked, this, [this] { SaveUser(); });
    // State 0 reloads the selected user's stored data into the form through UserChosen, discarding
    // what was typed; the list is then read again.
    connect(btnUsersCancel, &QPushButton::clicked, this, [this] {
        UserFormState(0);
        RefreshUsers();
    });
    connect(btnUsersDel, &QPushButton::clicked, this, [this] { DeleteUser(); });
    // The e-mail is trimmed before it is handed to the mail client; a refusal is reported instead
    // of failing silently.
    connect(btnUserMail, &QPushButton::clicked, this, [this] {
        if (!SafeMailTo(edtUserEmail->text().trimmed()))
            ShowError(MailRefused);
    });
    connect(credentials, &QPushButton::clicked, this, [this] { ChangeUserCredentials(); });
    connect(btnUsersReassign, &QPushButton::clicked, this, [this] { ReassignSellers(); });
    connect(btnUsersVerProps, &QPushButton::clicked, this, [this] { SellerProperties(); });
    return tab;
}

// The code comes from the current item's column 0 UserRole data; 0 means no user is current.
int TConfigView::SelectedUser() const
{
    const QTreeWidgetItem* item = lstboxUsers->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// The current code is taken before the list is cleared, so the same user can be chosen again once
// the rows are rebuilt.
void TConfigView::RefreshUsers(bool first)
{
    const int kept = SelectedUser();
    const QString typed = edtUsersSearch->text();
    // On a failed query the list, m_users and the form are left as they were and only the error is
    // shown.
    if (!Directory::QueryUsers(CurrentAgencyCode(), typed, kUserSearchColumns.value(cboUsersSearch->currentIndex()),
                               m_sort, m_users)) {
        ShowError(DirectoryText::UserLoadFailed);
        return;
    }
    {
        // Signals stay blocked while rows are rebuilt, so itemSelectionChanged does not call
        // UserChosen once for each row added.
        const QSignalBlocker quiet(lstboxUsers);
        lstboxUsers->clear();
        for (const TUserData& u : std::as_const(m_users)) {
            auto* item = new QTreeWidgetItem(lstboxUsers, {u.Name, u.Address, u.Phone, RoleName(u.Role)});
            item->setData(0, Qt::UserRole, u.Code);
            item->setToolTip(0, u.Name);
        }
    }
    ShowSortIndicator(lstboxUsers, kUserColumns, m_sort);
    lblUsersTitle->setText(Directory::SearchText(typed).isEmpty() ? u"Usuarios: "_s : SearchTitle);
    // The count label is a child of the tab, which is also the list's parent.
    if (auto* count = lstboxUsers->parentWidget()->findChild<QLabel*>(u"lblUsersCount"_s))
        count->setText(PluralText(u"%s activo"_s, u"%s activos"_s, m_users.size()));
    ChooseRow(lstboxUsers, kept, first);
    // Not while editing; otherwise an empty list gives state 3 and any rows give state 0, which
    // fills the form from the chosen row.
    if (m_userState == 0 || m_userState == 3)
        UserFormState(m_users.isEmpty() ? 3 : 0);
}

// Looks the current code up in m_users rather than the database; when nothing matches, u keeps its
// default values and the form is cleared.
void TConfigView::UserChosen()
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
    // An existing user's password is shown only as a mask; a user without a positive code gets an
    // empty field.
    edtUserPassword->setText(u.Code > 0 ? u"********"_s : QString());
    // Puts the cursor at the start so long texts show their beginning rather than their end.
    for (QLineEdit* edit : {edtUserName, edtUserAddress, edtUserLocality, edtUserEmail})
        edit->setCursorPosition(0);
    {
        // Signals are blocked so rebuilding and setting the role combo is not taken as a change.
        const QSignalBlocker quiet(cboUserRole);
        // The administrator's role is shown, never offered.
        if (cboUserRole->count() > 2)
            cboUserRole->removeItem(2);
        if (u.Role == 3)
            cboUserRole->addItem(RoleName(3));
        // Role 3 maps to the added index 2, role 2 to index 1, any other to index 0 (Carga).
        cboUserRole->setCurrentIndex(u.Role == 3 ? 2 : u.Role == 2 ? 1 : 0);
    }
    // The mail button follows the stored address of the chosen user.
    btnUserMail->setEnabled(!u.Email.isEmpty());
}

// The state is 0 read-only, 1 new, 2 modify or 3 empty list; each control's access is set from it
// and from whether the session user is the administrator (role 3).
void TConfigView::UserFormState(int state)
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
    edtUserPassword->setReadOnly(state != 1);
    // In modify state the login and password are disabled outright, not just read-only, so they
    // are not edited by mistake.
    edtUserLogin->setEnabled(state != 2);
    edtUserPassword->setEnabled(state != 2);
    // The hint points to the credentials button only while an existing user is being modified.
    lblUserCredentialsHint->setVisible(state == 2);
    // List and search are locked while editing, so the selection, and with it the user being
    // saved, cannot change under the form.
    lstboxUsers->setEnabled(!editing);
    edtUsersSearch->setEnabled(!editing);
    cboUsersSearch->setEnabled(!editing);
    // Adding, modifying, deleting and reassigning are only open to the administrator; modify and
    // delete also need state 0, so they stay off with an empty list.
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
    btnUserMail->setEnabled(!editing && !edtUserEmail->text().trimmed().isEmpty());
    btnUsersVerProps->setEnabled(!editing && SelectedUser() > 0);
    // A new user starts from empty fields with the role Carga; any administrator item is removed,
    // so a new user cannot be made administrator.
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
        UserChosen();
    }
    // The role can only be changed while editing and never for an administrator, whose role sits
    // at index 2: editing an administrator leaves the combo disabled.
    cboUserRole->setEnabled(editing && cboUserRole->currentIndex() < 2);
    // Signal 3 asks for the empty-list placeholder and -1 for none; nothing is sent while the
    // section is hidden.
    if (state == 3 && m_section->isVisible())
        Q_EMIT EmptyList(3);
    else if (m_section->isVisible())
        Q_EMIT EmptyList(-1);
    // Focus on the first field so typing starts right away.
    if (editing)
        edtUserName->setFocus(Qt::OtherFocusReason);
}

// A modification starts from the user's record in m_users, so fields not on the form, such as the
// code, login and role, are kept.
void TConfigView::SaveUser()
{
    const bool isNew = m_userState == 1;
    TUserData u;
    if (!isNew) {
        for (const TUserData& row : std::as_const(m_users))
            if (row.Code == SelectedUser())
                u = row;
        // No row with the current code: there is nothing to update, so the save stops before
        // reading the form.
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
    // The login is only taken from the form for a new user; an existing user's login only changes
    // through the credentials dialog.
    if (isNew)
        u.Login = edtUserLogin->text();
    // An administrator keeps role 3; anyone else gets the combo index + 1, so index 1 saves role 2
    // (Consulta).
    if (u.Role != 3)
        u.Role = cboUserRole->currentIndex() + 1;
    // A password is only sent for a new user; a modification passes an empty one.
    const QString password = isNew ? edtUserPassword->text() : QString();
    QString field;
    // Returns the message for the first rule broken, or an empty text when the user can be saved,
    // and names the offending field so it can be focused.
    const QString broken = Directory::ValidateUser(u, isNew, password, CurrentAgencyCode(), &field);
    if (!broken.isEmpty()) {
        ShowError(broken);
        FocusField(lstboxUsers->parentWidget(), field);
        return;
    }
    const bool saved =
        isNew ? Directory::InsertUser(CurrentAgencyCode(), u, password) : Directory::UpdateUser(CurrentAgencyCode(), u);
    // Whether the save worked or not, the form goes back to read-only, the search is cleared and
    // the full list is read again, so the typed input is not kept.
    if (!saved)
        ShowError(isNew ? DirectoryText::CouldNotAdd : DirectoryText::CouldNotChange);
    UserFormState(0);
    edtUsersSearch->clear();
    RefreshUsers(true);
    // Only after a successful save is the saved user chosen again by code.
    if (saved)
        ChooseRow(lstboxUsers, u.Code, false);
}

// The user is read again from the database rather than from m_users, so the checks below see the
// stored role.
void TConfigView::DeleteUser()
{
    const int code = SelectedUser();
    if (code <= 0)
        return;
    TUserData u;
    if (!LoadUser(CurrentAgencyCode(), code, u)) {
        ShowError(DirectoryText::UserLoadFailed);
        return;
    }
    // The administrator and the logged-in user are refused before the confirmation is asked.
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
    // The delete itself can also report Protected, which gets the same message as the
    // administrator check above.
    if (result == Directory::TDeleteResult::Protected)
        ShowError(DirectoryText::AdminCannotBeDeleted);
    else if (result != Directory::TDeleteResult::Deleted)
        ShowError(DirectoryText::CouldNotDelete);
    // Read again whatever the result, so the list shows what the database holds.
    RefreshUsers(true);
}

// The role is checked against a fresh database record of the session user, not against m_role read
// at login.
void TConfigView::ChangeUserCredentials()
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
    // With no user selected, the session user's own credentials are changed.
    const int code = SelectedUser() > 0 ? SelectedUser() : SessionUserCode;
    TfrmUserCredentials dialog(m_window);
    dialog.usrCode = code;
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The change is applied to the code the dialog carries back, after it was accepted.
    ApplyCredentialsChange(dialog.usrCode, dialog.newUser, dialog.newPassword);
    Q_EMIT CredentialsChanged();
    RefreshUsers();
    // Changing one's own credentials gets the longer message telling the user to log in with the
    // new data next time.
    ShowInformation(code == SessionUserCode ? kOwnCredentialsChanged : kCredentialsChanged);
}

// Moves the seller of properties from one user, from all or from unassigned ones, to another
// seller; only the administrator, read again from the database, may do it.
void TConfigView::ReassignSellers()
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
    // Two extra origins before the sellers: -1 for all sellers and -2 for properties without a
    // seller; the target only lists real sellers.
    from->addItem(u"- Todos los vendedores -"_s, -1);
    from->addItem(u"- Vendedor no asignado -"_s, -2);
    for (const TListEntry& s : std::as_const(sellers)) {
        from->addItem(s.Name, s.Code);
        to->addItem(s.Name, s.Code);
    }
    // Both combos start with nothing chosen, so the placeholders show and an explicit choice is
    // required.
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
    // Close is the only way out; assignments are made by the Assign button while the dialog stays
    // open.
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Captures the dialog's locals by reference, which is valid because dialog.exec() below keeps
    // them alive until the dialog closes.
    connect(assign, &QPushButton::clicked, &dialog, [&] {
        SetStyleRole(message, u"error"_s);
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
        // Painted and given a short pause with events so the progress text appears before the
        // reassignment runs.
        message->repaint();
        PauseWithEvents(250);
        int changed = 0;
        // from's data is a seller code or -1 or -2; to's is always a seller code.
        const bool ok = ReassignSeller(from->currentData().toInt(), to->currentData().toInt(), changed);
        SetStyleRole(message, ok ? u"message"_s : u"error"_s);
        message->setText(ok ? u"El usuario se asignó correctamente"_s : u"Error, volver a intentar"_s);
    });
    dialog.exec();
}

// Each control stores its option as soon as it changes; there is no save step, and ReadOptions
// blocks signals so loading the values does not store them again.
QWidget* TConfigView::BuildOptionsTab()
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
    cboConfigDefaultOwnFilter = NewCombo(tab, u"cboConfigDefaultOwnFilter"_s, {});
    // The filter names come from the constructor; their positions are the stored index.
    cboConfigDefaultOwnFilter->addItems(m_ownFilterNames);
    FitCombo(cboConfigDefaultOwnFilter);
    form->addRow(u"Filtro inicial de las propiedades propias"_s, cboConfigDefaultOwnFilter);
    cboConfigDefaultListType =
        NewCombo(tab, u"cboConfigDefaultListType"_s, {u"Listado resumido"_s, u"Listado ampliado"_s});
    form->addRow(u"Presentación inicial de los listados"_s, cboConfigDefaultListType);
    column->addLayout(form);
    auto* visited = new QCheckBox(u"Atenuar las propiedades vistas"_s, tab);
    visited->setObjectName(u"chkConfigMarkVisitedProps"_s);
    visited->setToolTip(
        u"Las propiedades cuya ficha ya abrió desde que ingresó se muestran atenuadas en los listados."_s);
    column->addWidget(visited, 0, Qt::AlignLeft);
    chkConfigUseDirect2D = new QCheckBox(u"Usar aceleración por hardware"_s, tab);
    chkConfigUseDirect2D->setObjectName(u"chkConfigUseDirect2D"_s);
    column->addWidget(chkConfigUseDirect2D, 0, Qt::AlignLeft);
    column->addStretch(1);

    connect(cboConfigPhotoDownloadMode, &QComboBox::currentIndexChanged, this,
            [](int index) { Options::StorePhotoDownloadMode(index); });
    for (QLineEdit* edit : {edtConfigConnectTimeout, edtConfigReadTimeout})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { TimeoutEdited(edit); });
    connect(btnConfigRestoreTimeouts, &QPushButton::clicked, this, [this] { RestoreTimeouts(); });
    connect(cboConfigDefaultOwnFilter, &QComboBox::currentIndexChanged, this,
            [](int index) { Options::StoreDefaultOwnFilter(index); });
    connect(cboConfigDefaultListType, &QComboBox::currentIndexChanged, this,
            [](int index) { Options::StoreListExpanded(index == 1); });
    // clicked fires only on a user's click, not on setChecked, so loading the setting does not
    // clear the marks.
    connect(visited, &QCheckBox::clicked, this, [](bool on) {
        WriteSetting(Setting::MarkVisitedProps, on ? u"1"_s : u"0"_s);
        // The visited marks are cleared whichever way the option is switched.
        Marks().ClearVisited();
    });
    connect(chkConfigUseDirect2D, &QCheckBox::clicked, this, [](bool on) {
        Options::StoreHardwareRendering(on);
        // Hardware rendering is only stored; the user is told a restart is needed for it to take
        // effect.
        ShowInformation(kRestart);
    });
    return tab;
}

void TConfigView::ReadOptions()
{
    // Every option widget's signals stay blocked for the whole function so loading values does not
    // write them back.
    const QSignalBlocker a(cboConfigPhotoDownloadMode), b(cboConfigDefaultOwnFilter), c(cboConfigDefaultListType),
        d(chkConfigUseDirect2D), e(cboConfigOptimizeDays), f(edtConfigConnectTimeout), g(edtConfigReadTimeout);
    cboConfigPhotoDownloadMode->setCurrentIndex(Options::PhotoDownloadMode());
    const int own = Options::DefaultOwnFilter();
    // A stored filter index outside the list falls back to the first filter.
    cboConfigDefaultOwnFilter->setCurrentIndex(own >= 0 && own < cboConfigDefaultOwnFilter->count() ? own : 0);
    cboConfigDefaultListType->setCurrentIndex(Options::ListExpanded() ? 1 : 0);
    chkConfigUseDirect2D->setChecked(Options::HardwareRendering());
    edtConfigConnectTimeout->setText(FormatThousands(Options::ConnectTimeout()));
    edtConfigReadTimeout->setText(FormatThousands(Options::ReadTimeout()));
    // The interval is clamped to 1 to 7 days and shifted to an index: 10 gives 7 and index 6, 0
    // gives 1 and index 0.
    cboConfigOptimizeDays->setCurrentIndex(std::clamp(MaintenanceInterval(), 1, 7) - 1);
    lblConfigLastOptimization->setText(LastMaintenanceText());
    // Without the defragmenter the box is disabled and unticked, so DefragmenterWanted answers
    // false.
    chkConfigDefragDB->setEnabled(DefragmenterPresent());
    lblConfigDefragMissing->setVisible(!DefragmenterPresent());
    if (!DefragmenterPresent()) {
        chkConfigDefragDB->setChecked(false);
        chkConfigDefragDB->setToolTip(u"El desfragmentador no está instalado en este equipo."_s);
    }
}

// Runs when editing of either timeout field finishes; the field is rewritten with the value in
// force, formatted with thousands separators.
void TConfigView::TimeoutEdited(QLineEdit* edit)
{
    const bool connect = edit == edtConfigConnectTimeout;
    const int stored = connect ? Options::ConnectTimeout() : Options::ReadTimeout();
    int value = 0;
    // An unparseable or out-of-range entry is refused and the stored value put back.
    if (!Options::ParseTimeout(edit->text(), value)) {
        // The refused value is not kept: the field shows what is in force.
        const QSignalBlocker quiet(edit);
        edit->setText(FormatThousands(stored));
        ShowError(Options::TimeoutRangeMessage());
        return;
    }
    // Both timeouts are stored together: the edited one with the new value and the other with its
    // stored value; nothing is written when the value did not change.
    if (value != stored)
        Options::StoreTimeouts(connect ? value : Options::ConnectTimeout(), connect ? Options::ReadTimeout() : value);
    const QSignalBlocker quiet(edit);
    edit->setText(FormatThousands(value));
}

void TConfigView::RestoreTimeouts()
{
    // Stores both defaults first, then shows them in the fields with their signals blocked.
    Options::StoreTimeouts(Options::kDefaultConnectTimeout, Options::kDefaultReadTimeout);
    const QSignalBlocker a(edtConfigConnectTimeout), b(edtConfigReadTimeout);
    edtConfigConnectTimeout->setText(FormatThousands(Options::kDefaultConnectTimeout));
    edtConfigReadTimeout->setText(FormatThousands(Options::kDefaultReadTimeout));
}

QWidget* TConfigView::BuildMaintenanceTab()
{
    auto* tab = new QGroupBox(u"Mantenimiento de la base de datos"_s);
    tab->setObjectName(u"rectConfigMaintenance"_s);
    auto* column = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    QStringList days;
    // Seven entries, 1 to 7 days, so an entry's index + 1 is the interval that is stored.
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
    connect(cboConfigOptimizeDays, &QComboBox::currentIndexChanged, this,
            [](int index) { Options::MaintenanceIntervalStore(index + 1); });
    connect(btnConfigOptimizeDB, &QPushButton::clicked, this, [this] { OptimizeNow(); });
    return tab;
}

void TConfigView::ShowOptimizeStatus(const QString& text, quint32 argb, bool)
{
    // The colour comes as ARGB and is read with its alpha through QColor::fromRgba.
    QPalette palette = lblConfigOptimizeStatus->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(argb));
    lblConfigOptimizeStatus->setPalette(palette);
    lblConfigOptimizeStatus->setText(text);
}

bool TConfigView::DefragmenterWanted()
{
    // Ticked alone is not enough: the box is disabled when no defragmenter is present.
    return chkConfigDefragDB->isEnabled() && chkConfigDefragDB->isChecked();
}

void TConfigView::DisableOptimizeButton()
{
    btnConfigOptimizeDB->setEnabled(false);
}

void TConfigView::OptimizeNow()
{
    // No maintenance while a data update is running; the user is told to wait.
    if (SyncInProgress) {
        ShowInformation(u"Debe esperar a que termine la actualización de los datos."_s);
        return;
    }
    // Disabled so a second click cannot start another run while this one is going.
    btnConfigOptimizeDB->setEnabled(false);
    const int result = RunMaintenance(true, this);
    // The maintenance date is stored only when the run returns 0, so a failed run is done again on
    // the next interval.
    if (result == 0)
        StoreMaintenanceDate();
    btnConfigOptimizeDB->setEnabled(true);
    lblConfigLastOptimization->setText(LastMaintenanceText());
}

QWidget* TConfigView::BuildSystemTab()
{
    auto* tab = new QGroupBox(u"Datos del sistema"_s);
    tab->setObjectName(u"rectConfigSystem"_s);
    auto* column = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    // Each row pairs a label member with its object name and caption, so one loop creates and
    // places all seven labels.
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
        // The captions hold accented letters and are read as UTF-8; the object names as Latin-1.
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
    connect(terms, &QPushButton::clicked, this, [this] { ViewTerms(m_window); });
    return tab;
}

void TConfigView::RefreshSystemPanel()
{
    TUserData me;
    // The load result is not checked: on failure me keeps a code that is not positive and the
    // session's user name is shown instead.
    LoadUser(CurrentAgencyCode(), SessionUserCode, me);
    lblConfigSysUser->setText(me.Code > 0 ? me.Name + u" ("_s + RoleName(me.Role) + u")"_s : SessionUserName);
    lblConfigSysLastSync->setText(FormatDateTimeText(u"dd-mmm-yy hh:nn"_s, LastSyncTime()));
    lblConfigSysAppVer->setText(Config::AppVersion);
    lblConfigSysDBVer->setText(QString::number(LocalDataVersion()));
    const int agency = CurrentAgencyCode();
    const TListingCounts own = ReadOwnListingCounts(agency);
    // Active and removed counts in one text, for example "12 activas, 1 dada de baja".
    lblConfigSysProps->setText(PluralText(u"%s activa"_s, u"%s activas"_s, own.Current) +
                               PluralText(u", %s dada de baja"_s, u", %s dadas de baja"_s, own.Other));
    const QString last = Directory::LastPropertyChange(agency);
    const QDateTime changed = DbTextToDateTime(last);
    // An empty last change shows "-" rather than a formatted invalid date.
    lblConfigSysLastChange->setText(last.isEmpty() ? u"-"_s : FormatDateTimeText(u"dd-mmm-yy hh:nn:ss"_s, changed));
    lblConfigSysService->setText(SyncEnabled ? u"OK"_s : u"Sin conexión"_s);
}

void TConfigView::RemoteSupport()
{
    // Without the support agency's record there is nowhere to go; the user is told so rather
    // than left with a button that does nothing.
    TBrokerData support;
    // The website is required as well as the record.
    if (!LoadBroker(kSupportAgency, support) || support.Website.trimmed().isEmpty()) {
        ShowError(kSupportMissing);
        return;
    }
    if (!SafeOpenUrl(support.Website))
        ShowError(WebRefused);
}

// A user's listings are those the agency has with the user as their seller (the user's
// code is no client's, so the owners' condition would list someone else's).
void TConfigView::SellerProperties()
{
    const int code = SelectedUser();
    if (code <= 0)
        return;
    // The properties are shown elsewhere; this only passes the selected seller's code, and nothing
    // is sent when no user is selected.
    Q_EMIT SellerPropertiesAsked(code);
}
