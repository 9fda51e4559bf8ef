/*
 * A modal dialog that saves the filter's parameter text as a stored search, either as a new one
 * under a typed name or over one of the user's listed searches, own or a client's. Execute takes
 * the parameters, agency and user, fills the combo from ListStoredSearches and runs the dialog.
 * Accept checks the choice, writes to the database and records the saved search's kind and code in
 * m_savedKind and m_savedCode before closing. ChoiceChanged decides which of the name field and
 * the combo is enabled, following the radio buttons. The first dialog constructed is kept in
 * g_instance and handed out by FilterSaveDialog.
 */
#include "ui/properties/TfrmFilterSave.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "records/ClientSearch.h"
#include "ui/widgets/Style.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace FilterSaveText {
// InvalidName, NameTaken and ChooseEntry appear in lblMsg and leave the dialog open; SaveFailed
// goes through FatalError and the dialog is rejected.
const QString InvalidName = u"El nombre de la búsqueda no es válido."_s;
const QString NameTaken = u"El nombre ya existe, por favor elija otro."_s;
const QString ChooseEntry = u"Elija la búsqueda que desea reemplazar."_s;
const QString SaveFailed = u"Se produjo un error al guardar la búsqueda."_s;
} // namespace FilterSaveText

namespace {

constexpr int kWidth = 400;
// A QPointer turns null when its dialog is destroyed, so FilterSaveDialog then returns nullptr
// instead of a dangling pointer.
QPointer<TfrmFilterSave> g_instance;

} // namespace

TfrmFilterSave* FilterSaveDialog()
{
    return g_instance.data();
}

TfrmFilterSave::TfrmFilterSave(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TfrmFilterSave"_s);
    setWindowTitle(QString());
    setModal(true);
    setFixedWidth(kWidth);
    // Only the first dialog is registered; later ones don't take its place while it lives.
    if (!g_instance)
        g_instance = this;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    lblTitle = new QLabel(u"Guardar filtro"_s, this);
    lblTitle->setObjectName(u"lblTitle"_s);
    // The program's font is set in pixels: a point size would read as -1 here.
    QFont titleFont = lblTitle->font();
    if (titleFont.pointSize() > 0)
        titleFont.setPointSize(titleFont.pointSize() + 4);
    else
        titleFont.setPixelSize(titleFont.pixelSize() + 5);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    column->addWidget(lblTitle);

    // Each choice above its field, so that the field has the dialog's whole width for long
    // client names.
    auto* choices = new QGridLayout;
    choices->setHorizontalSpacing(0);
    choices->setVerticalSpacing(4);
    // The radio buttons span both columns and the fields sit only in column 1, so this 22 px
    // column indents each field under its choice.
    choices->setColumnMinimumWidth(0, 22);
    rbNew = new QRadioButton(u"Nuevo filtro"_s, this);
    rbNew->setObjectName(u"rbNew"_s);
    edtFilterName = new QLineEdit(this);
    edtFilterName->setObjectName(u"edtFilterName"_s);
    edtFilterName->setMaxLength(kStoredSearchNameMax);
    edtFilterName->setPlaceholderText(u"Nombre de la búsqueda"_s);
    rbReplace = new QRadioButton(u"Reemplazar existente"_s, this);
    rbReplace->setObjectName(u"rbReplace"_s);
    cboStoredFilters = new QComboBox(this);
    cboStoredFilters->setObjectName(u"cboStoredFilters"_s);
    cboStoredFilters->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboStoredFilters->setMinimumContentsLength(16);
    choices->addWidget(rbNew, 0, 0, 1, 2);
    choices->addWidget(edtFilterName, 1, 1);
    // Row 2 stays empty, a 6 px gap between the two choices.
    choices->setRowMinimumHeight(2, 6);
    choices->addWidget(rbReplace, 3, 0, 1, 2);
    choices->addWidget(cboStoredFilters, 4, 1);
    choices->setColumnStretch(1, 1);
    column->addLayout(choices);
    auto* group = new QButtonGroup(this);
    group->addButton(rbNew);
    group->addButton(rbReplace);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(u"lblMsg"_s);
    lblMsg->setWordWrap(true);
    QPalette palette = lblMsg->palette();
    palette.setColor(QPalette::WindowText, Colors::ErrorRed);
    lblMsg->setPalette(palette);
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);
    // Room for two lines is kept even when empty, so a wrapped message doesn't change the dialog's
    // height.
    lblMsg->setMinimumHeight(lblMsg->fontMetrics().height() * 2);
    column->addWidget(lblMsg);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(u"Aceptar"_s, this);
    btnOk->setObjectName(u"btnOk"_s);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"Cancelar"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);

    // Only rbNew is connected: in the exclusive pair, checking rbReplace also unchecks rbNew, so
    // every switch reaches ChoiceChanged.
    connect(rbNew, &QRadioButton::toggled, this, &TfrmFilterSave::ChoiceChanged);
    connect(btnOk, &QPushButton::clicked, this, &TfrmFilterSave::Accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmFilterSave::~TfrmFilterSave() = default;

// Returns true only when Accept wrote the search and accepted; a failed list read returns false
// without showing the dialog.
bool TfrmFilterSave::Execute(const QString& parameters, int agency, int user, QWidget* owner)
{
    // Created before any window it could belong to: it opens over the window that asks.
    if (owner && parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    m_parameters = parameters;
    m_agency = agency;
    m_user = user;
    // Zeroed on each run, so a cancelled or failed run never reports the previous save.
    m_savedKind = m_savedCode = 0;
    if (!ListStoredSearches(agency, user, m_entries)) {
        FatalError(u"Error al cargar el filtro almacenado."_s);
        return false;
    }
    cboStoredFilters->clear();
    for (const TStoredSrchData& entry : m_entries)
        cboStoredFilters->addItem(entry.Kind == SrchClient ? u"Búsqueda para "_s + entry.Name : entry.Name);
    // An empty list leaves no entry chosen (index -1) rather than a blank one.
    cboStoredFilters->setCurrentIndex(m_entries.isEmpty() ? -1 : 0);
    // Nothing to replace: the choice would only lead to a message.
    rbReplace->setEnabled(!m_entries.isEmpty());
    edtFilterName->clear();
    lblMsg->clear();
    rbNew->setChecked(true);
    // Called directly because rbNew may already be checked from a previous run, in which case no
    // toggled signal fires.
    ChoiceChanged();
    edtFilterName->setFocus();
    return exec() == QDialog::Accepted;
}

void TfrmFilterSave::ChoiceChanged()
{
    const bool fresh = rbNew->isChecked();
    edtFilterName->setEnabled(fresh);
    cboStoredFilters->setEnabled(!fresh);
    (fresh ? static_cast<QWidget*>(edtFilterName) : cboStoredFilters)->setFocus();
}

void TfrmFilterSave::ShowMessage(const QString& text)
{
    lblMsg->setText(text);
}

void TfrmFilterSave::Accept()
{
    lblMsg->clear();
    if (rbNew->isChecked()) {
        // The trimmed name is written back into the field, so the user sees the name as it will be
        // stored.
        const QString name = edtFilterName->text().trimmed();
        edtFilterName->setText(name);
        if (name.isEmpty() || !IsGeneralText(name)) {
            ShowMessage(FilterSaveText::InvalidName);
            edtFilterName->setFocus();
            return;
        }
        // A name already used by this agency and user is refused, and the dialog stays open for
        // another one.
        if (StoredSearchNameExists(m_agency, m_user, name)) {
            ShowMessage(FilterSaveText::NameTaken);
            edtFilterName->setFocus();
            return;
        }
        int code = 0;
        // On success InsertStoredSearch fills code with the new search's code, which becomes
        // m_savedCode.
        if (!InsertStoredSearch(m_agency, m_user, name, m_parameters, &code)) {
            FatalError(FilterSaveText::SaveFailed);
            reject();
            return;
        }
        m_savedKind = SrchOwn;
        m_savedCode = code;
        accept();
        return;
    }
    // Replace path: the combo index must point into m_entries; -1 appears when nothing is chosen.
    const int index = cboStoredFilters->currentIndex();
    if (index < 0 || index >= m_entries.size()) {
        ShowMessage(FilterSaveText::ChooseEntry);
        return;
    }
    const TStoredSrchData& entry = m_entries[index];
    // A client's search is written with m_user as its author; an own search is updated for this
    // agency and user.
    const bool saved = entry.Kind == SrchClient ? WriteClientSearch(m_agency, entry.Code, m_parameters, m_user)
                                                : UpdateStoredSearch(entry.Code, m_agency, m_user, m_parameters);
    if (!saved) {
        FatalError(FilterSaveText::SaveFailed);
        reject();
        return;
    }
    m_savedKind = entry.Kind;
    m_savedCode = entry.Code;
    accept();
}
