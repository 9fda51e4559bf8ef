// The agencies section: the members' list with its search and sortable header, and the
// chosen agency's details with its web site and e-mail.
#include "ui/directory/AgenciesView.h"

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

// Field names in the list's header-column order. A clicked section index picks its name for the
// sort, and an index past the end falls back to the name column (index 1).
const QStringList kBrokerColumns = {u"Inmo_Codigo"_s, u"Inmo_Nombre"_s, u"Inmo_Te"_s, u"Inmo_email"_s};
// Field searched for each item of the "Buscar por" combo, in the same order as its four entries.
// The combo's current index selects one.
const QStringList kBrokerSearchColumns = {u"Inmo_Nombre"_s, u"Inmo_Domicilio"_s, u"Inmo_Te"_s, u"Inmo_email"_s};

} // namespace

// Parented to window, so the view is destroyed with it. The section must already have a
// QVBoxLayout, because BuildBrokers casts its layout to one without checking.
TAgenciesView::TAgenciesView(QWidget* window, QWidget* section) : QObject(window), m_window(window), m_section(section)
{
    setObjectName(u"AgenciesView"_s);
    BuildBrokers(section);
}

// Blocking the search box's signals while clearing it keeps textChanged from running a refresh of
// its own. The single RefreshBrokers below then reads the whole list.
void TAgenciesView::Initialise()
{
    {
        const QSignalBlocker quiet(edtBrokersSearch);
        edtBrokersSearch->clear();
    }
    RefreshBrokers();
}

// Reads the list again each time the section is shown, so ChooseRow can keep the chosen agency if
// it is still there. Then the cursor is put in the search box.
void TAgenciesView::Shown()
{
    RefreshBrokers();
    edtBrokersSearch->setFocus(Qt::OtherFocusReason);
}

void TAgenciesView::BuildBrokers(QWidget* section)
{
    // Unchecked cast: the section's layout must be a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(section->layout());
    auto* bar = new QHBoxLayout;
    lblBrokersTitle = NewLabel(section, u"lblBrokersTitle"_s, {}, u"subtitle"_s);
    bar->addWidget(lblBrokersTitle, 1);
    bar->addWidget(NewLabel(section, u"lblBrokersSearch"_s, u"Buscar por"_s));
    cboBrokersSearch =
        NewCombo(section, u"cboBrokersSearch"_s, {u"Nombre"_s, u"Domicilio"_s, u"Teléfono"_s, u"E-mail"_s});
    bar->addWidget(cboBrokersSearch);
    edtBrokersSearch = NewEdit(section, u"edtBrokersSearch"_s, 30);
    edtBrokersSearch->setPlaceholderText(u"Texto a buscar"_s);
    edtBrokersSearch->setClearButtonEnabled(true);
    FilterSearchKeys(edtBrokersSearch);
    bar->addWidget(edtBrokersSearch);
    btnBrokersSLExport = NewButton(section, u"btnBrokersSLExport"_s, u"Exportar a Excel"_s);
    btnBrokersSLReport = NewButton(section, u"btnBrokersSLReport"_s, u"Imprimir"_s);
    bar->addWidget(btnBrokersSLExport);
    bar->addWidget(btnBrokersSLReport);
    column->addLayout(bar);

    auto* body = new QHBoxLayout;
    // Column 0 shows the padded code for display. Each row also keeps the raw code under
    // Qt::UserRole, and that is what the selection lookups read.
    lstboxBrokers = NewList(section, u"lstboxBrokers"_s, {u"Código"_s, u"Nombre"_s, u"Teléfono"_s, u"E-mail"_s});
    lstboxBrokers->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lstboxBrokers->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lstboxBrokers->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lstboxBrokers->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    body->addWidget(lstboxBrokers, 3);

    QWidget* detail = Panel(section, u"rectBrokersDetail"_s,
                            NewLabel(section, u"lblBrokersDetailTitle"_s, u"Datos de la inmobiliaria"_s));
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Each entry pairs the member to set with its object name and its form label. Labels carry
    // accents, so they are read with fromUtf8, while object names use fromLatin1.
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
    // Each member is set through its pointer, so all eight edits are created only here. They are
    // read-only because the details only show the chosen agency.
    for (const auto& [member, names] : fields) {
        *member = NewEdit(detail, QString::fromLatin1(names.first), 200);
        (*member)->setReadOnly(true);
        form->addRow(QString::fromUtf8(names.second), *member);
    }
    // Panel must give its widget a QVBoxLayout, since this cast is not checked.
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

    // A new search field only changes the result when there is text to search for, so an empty box
    // runs no query.
    connect(cboBrokersSearch, &QComboBox::currentIndexChanged, this, [this] {
        if (!edtBrokersSearch->text().isEmpty())
            RefreshBrokers();
    });
    connect(edtBrokersSearch, &QLineEdit::textChanged, this, [this] { RefreshBrokers(); });
    // The clicked column's field name goes to m_sort, which decides the new order, and the list is
    // then read again.
    connect(lstboxBrokers->header(), &QHeaderView::sectionClicked, this, [this](int index) {
        m_sort.Click(kBrokerColumns.value(index, kBrokerColumns[1]));
        RefreshBrokers();
    });
    connect(lstboxBrokers, &QTreeWidget::itemSelectionChanged, this, [this] { BrokerChosen(); });
    // Opens the address shown in the detail field, that is, the chosen agency's site. A refused
    // address shows WebRefused.
    connect(btnBrokersWeb, &QPushButton::clicked, this, [this] {
        if (!SafeOpenUrl(edtInmoWeb->text()))
            ShowError(WebRefused);
    });
    // Both e-mail buttons, the one under the details and the one under the list, write to the
    // address in the detail field.
    for (QPushButton* mail : {btnBrokersEMail, btnBrokersSLEMail})
        connect(mail, &QPushButton::clicked, this, [this] {
            if (!SafeMailTo(edtInmoMail->text()))
                ShowError(MailRefused);
        });
    connect(btnBrokersSLExport, &QPushButton::clicked, this, [this] { ExportAgenciesXls(m_window); });
    connect(btnBrokersSLReport, &QPushButton::clicked, this, [this] { PrintAgencies(m_window); });
}

void TAgenciesView::RefreshBrokers()
{
    // The chosen agency's code is taken before the rows are cleared (0 when none), so it can be
    // chosen again after the rebuild.
    const int kept = lstboxBrokers->currentItem() ? lstboxBrokers->currentItem()->data(0, Qt::UserRole).toInt() : 0;
    const QString typed = edtBrokersSearch->text();
    // On a failed query the shown rows and the details are left as they were.
    if (!Directory::QueryBrokers(typed, kBrokerSearchColumns.value(cboBrokersSearch->currentIndex()), m_sort,
                                 m_brokers)) {
        ShowError(DirectoryText::BrokerLoadFailed);
        return;
    }
    // Blocked while clearing and refilling, so itemSelectionChanged does not call BrokerChosen for
    // every row. BrokerChosen is called once at the end instead.
    const QSignalBlocker quiet(lstboxBrokers);
    lstboxBrokers->clear();
    for (const TBrokerData& b : std::as_const(m_brokers)) {
        auto* item = new QTreeWidgetItem(lstboxBrokers, {ZeroPad(b.Code, 4), b.Name, b.Phone, b.Email});
        item->setData(0, Qt::UserRole, b.Code);
        item->setToolTip(1, b.Name);
    }
    ShowSortIndicator(lstboxBrokers, kBrokerColumns, m_sort);
    // The title is "Asociadas: " when SearchText finds nothing to search by in the typed text,
    // otherwise SearchTitle. Either way it is followed by the number of agencies read.
    lblBrokersTitle->setText((Directory::SearchText(typed).isEmpty() ? u"Asociadas: "_s : SearchTitle) +
                             FormatThousands(m_brokers.size()));
    ChooseRow(lstboxBrokers, kept, false);
    // Called explicitly because the selection signal was blocked during the rebuild.
    BrokerChosen();
}

void TAgenciesView::BrokerChosen()
{
    // With no current row the code is 0. A code not found in m_brokers leaves found null, and the
    // default TBrokerData then blanks every field.
    const QTreeWidgetItem* item = lstboxBrokers->currentItem();
    const int code = item ? item->data(0, Qt::UserRole).toInt() : 0;
    const TBrokerData* found = nullptr;
    // Linear scan with no early exit: if two entries share a code, the last one is shown.
    for (const TBrokerData& b : std::as_const(m_brokers))
        if (b.Code == code)
            found = &b;
    const TBrokerData empty;
    const TBrokerData& b = found ? *found : empty;
    // With no agency the code field is left blank rather than showing a padded zero.
    edtInmoCod->setText(found ? ZeroPad(b.Code, 4) : QString());
    edtInmoName->setText(b.Name);
    edtInmoMartillero->setText(b.Auctioneer);
    edtInmoMatricula->setText(b.Registration);
    edtInmoDom->setText(b.Address);
    edtInmoTel->setText(b.Phone);
    edtInmoMail->setText(b.Email);
    edtInmoWeb->setText(b.Website);
    // Long fields are scrolled back to their start and carry their whole text as a tooltip.
    for (QLineEdit* edit : {edtInmoName, edtInmoDom, edtInmoMail, edtInmoWeb}) {
        edit->setCursorPosition(0);
        edit->setToolTip(edit->text());
    }
    // Each button is enabled only when the chosen agency has an address for it to open.
    btnBrokersEMail->setEnabled(!b.Email.isEmpty());
    btnBrokersSLEMail->setEnabled(!b.Email.isEmpty());
    btnBrokersWeb->setEnabled(!b.Website.isEmpty());
    // An empty list always asks for placeholder 1. A non-empty list clears the placeholder only
    // while this section is visible.
    if (m_brokers.isEmpty())
        Q_EMIT EmptyList(1);
    else if (m_section->isVisible())
        Q_EMIT EmptyList(-1);
}
