/*
 * Builds and runs the filter panel of the property section. The panel is a scrolled column that
 * holds twelve list buttons sharing one list widget, the range fields, the tri-state feature boxes
 * and the text field, with the action buttons fixed below it. The chosen list entries live only in
 * m_state. All other values live in the controls: ReadFields merges them into a copy for State(),
 * and WriteFields pushes a state back into them. SetState is the single path that shows a whole
 * state: it stores it, writes the fields, repaints the lists and features, and reloads the shown
 * list. "Aplicar" and "Guardar" both let the edited field finish, refresh the environment,
 * normalise and write back before they validate and then emit or save.
 */
#include "ui/properties/FilterPanel.h"

#include "core/Bugs.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "search/StoredSearchText.h"
#include "sync/Session.h"
#include "ui/properties/StoredSearchBox.h"
#include "ui/properties/TfrmFilterSave.h"
#include "ui/widgets/EditKinds.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shown by SaveFilter when IsFilterActive finds no criterion in the normalised state.
const QString kEmptyFilterSave = u"El filtro está vacío: elija al menos un criterio antes de guardarlo."_s;

// Object name and caption of one list button; kListButtons is indexed by list number minus one.
struct TListButton {
    const char* name;
    QString caption;
};

// In list-number order.
const std::array<TListButton, FilterList::Count> kListButtons = {{
    {"btnFilterTipo", u"Tipo de ubicación"_s},
    {"btnFilterEdif", u"Edificación"_s},
    {"btnFilterSitu", u"Situación"_s},
    {"btnFilterEstado", u"Estado"_s},
    {"btnFilterInmo", u"Inmobiliaria"_s},
    {"btnFilterPais", u"País"_s},
    {"btnFilterProv", u"Provincia"_s},
    {"btnFilterPart", u"Partido"_s},
    {"btnFilterLoc", u"Localidad"_s},
    {"btnFilterZona", u"Zona"_s},
    {"btnFilterCalle", u"Calle"_s},
    {"btnFilterBarrio", u"Barrio cerrado"_s},
}};

// A key pause longer than this starts the type-ahead prefix afresh (7.5e-6 days).
constexpr qint64 kTypeAheadPauseMs = 648;

// The mark of a list button whose list has a choice.
QIcon SelectedIcon()
{
    // The icon is built once, on the first call, as a red disc with a white tick on a transparent
    // 14×14 pixmap, which matches the icon size set on the list buttons.
    static const QIcon icon = [] {
        QPixmap picture(14, 14);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colors::AccentRed);
        painter.drawEllipse(QRectF(1, 1, 12, 12));
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(4, 7.5), QPointF(6.2, 9.8), QPointF(10, 4.8)}));
        return QIcon(picture);
    }();
    return icon;
}

// Right-aligned edit whose tag is kept as a dynamic property, because SetNumber reads it back
// later; tag 6 fields get only a plain length limit and no validator.
QLineEdit* NumberEdit(const QString& name, int tag, int digits, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setProperty("tag", tag);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (tag == 6) {
        edit->setMaxLength(digits);
    } else {
        // The field shows its number with thousands dots outside editing: room for the
        // dots, while the validator keeps the digits within their limit.
        edit->setMaxLength(digits + (digits - 1) / 3);
        // Accepts any run of dots followed by at most `digits` digits, each of which may be
        // followed by dots, so "1..2" passes and the empty text passes too, while a tenth digit in
        // a 9-digit field is refused.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(u"^\\.*([0-9]\\.*){0,%1}$"_s.arg(digits)), edit));
    }
    return edit;
}

// Drops the dots and the surrounding spaces before parsing; empty or unparsable text gives 0, and
// 0 means "no bound" everywhere in the panel.
qint64 NumberOf(const QLineEdit* edit)
{
    bool ok = false;
    const qint64 value = edit->text().remove(u'.').trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Signals are blocked so that writing a value back does not look like user editing. A value of 0
// or less clears the field, mirroring NumberOf. Tag 6 fields and the focused field get raw digits
// so the caret and typing are not disturbed. Every other field gets the thousands-dotted form.
void SetNumber(QLineEdit* edit, qint64 value)
{
    const QSignalBlocker block(edit);
    if (value <= 0)
        edit->clear();
    else if (edit->property("tag").toInt() == 6 || edit->hasFocus())
        edit->setText(QString::number(value));
    else
        edit->setText(FormatThousands(double(value)));
}

// Dates show as dd/MM/yyyy with a calendar popup; their allowed range is set later by RefreshEnv,
// not here.
QDateEdit* DateEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(u"dd/MM/yyyy"_s);
    edit->setCalendarPopup(true);
    return edit;
}

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// The controls must exist before ConnectControls wires them. Reset(true) runs last, so the first
// state goes through the same path as "Nuevo filtro": fresh environment, default "Estado" entries,
// "Estado" list shown.
TFilterPanel::TFilterPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"rectFilterPanel"_s);
    BuildControls();
    ConnectControls();
    Reset(true);
}

// The outer layout holds the scroll area with stretch 1 and the action row; every field is
// parented to the scrolled content widget, so only the action row stays outside the scroll.
void TFilterPanel::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(u"rectFilterContent"_s);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    m_stored = new TStoredSearchBox(content, column);
    // The stored-search box's signals lead to a reset, to applying a stored parameter text, and to
    // forwarding a code list unchanged to this panel's own CodeListApply signal.
    connect(m_stored, &TStoredSearchBox::ResetAsked, this, &TFilterPanel::Reset);
    connect(m_stored, &TStoredSearchBox::ParametersChosen, this, &TFilterPanel::ApplyStoredText);
    connect(m_stored, &TStoredSearchBox::CodeListApply, this, &TFilterPanel::CodeListApply);

    // The twelve lists, two buttons a row; the shown list's button stays down.
    auto* lists = new QGridLayout;
    lists->setSpacing(3);
    // The group's id for each button is its list number; being exclusive, it keeps exactly one
    // list button down, and ShowList sets that button checked in code.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int list = 1; list <= FilterList::Count; ++list) {
        const TListButton& spec = kListButtons[size_t(list - 1)];
        auto* button = Button(QString::fromLatin1(spec.name), spec.caption, content);
        button->setCheckable(true);
        button->setProperty("filterList", true);
        button->setIconSize(QSize(14, 14));
        group->addButton(button, list);
        m_listButtons[size_t(list - 1)] = button;
        // List n goes to row (n-1)/2 and column (n-1)%2, so list 1 lands at (0,0), list 2 at
        // (0,1), list 3 at (1,0) and list 12 at (5,1).
        lists->addWidget(button, (list - 1) / 2, (list - 1) % 2);
    }
    column->addLayout(lists);
    lstboxFilter1 = new QListWidget(content);
    lstboxFilter1->setObjectName(u"lstboxFilter1"_s);
    lstboxFilter1->setMinimumHeight(170);
    lstboxFilter1->setSelectionMode(QAbstractItemView::SingleSelection);
    lstboxFilter1->setUniformItemSizes(true);
    // The event filter lets eventFilter take letters and digits for type-ahead and the space bar
    // for toggling before the list widget sees them.
    lstboxFilter1->installEventFilter(this);
    column->addWidget(lstboxFilter1, 1);

    auto* all = new QHBoxLayout;
    btnFilterSelectAll = Button(u"btnFilterSelectAll"_s, u"Seleccionar todo"_s, content);
    btnFilterDeselectAll = Button(u"btnFilterDeselectAll"_s, u"Deseleccionar todo"_s, content);
    all->addWidget(btnFilterSelectAll);
    all->addWidget(btnFilterDeselectAll);
    column->addLayout(all);

    // Ranges: caption, lower and upper bound.
    auto* ranges = new QGridLayout;
    ranges->setHorizontalSpacing(6);
    ranges->setVerticalSpacing(4);
    ranges->setColumnStretch(1, 1);
    ranges->setColumnStretch(2, 1);
    // The lambdas below capture row by reference; caption places its label on the current row
    // without moving on, and each pair helper advances row after placing its two fields.
    int row = 0;
    auto* desde = new QLabel(u"Desde"_s, content);
    auto* hasta = new QLabel(u"Hasta"_s, content);
    ranges->addWidget(desde, row, 1, Qt::AlignHCenter);
    ranges->addWidget(hasta, row, 2, Qt::AlignHCenter);
    ++row;

    const auto caption = [&](const QString& text) {
        auto* label = new QLabel(text, content);
        ranges->addWidget(label, row, 0);
        return label;
    };
    caption(u"Precio"_s);
    edtFilterPrecioDesde = NumberEdit(u"edtFilterPrecioDesde"_s, 1, 9, content);
    edtFilterPrecioHasta = NumberEdit(u"edtFilterPrecioHasta"_s, 1, 9, content);
    ranges->addWidget(edtFilterPrecioDesde, row, 1);
    ranges->addWidget(edtFilterPrecioHasta, row, 2);
    ++row;
    caption(u"Moneda"_s);
    cboFilterMoneda = new QComboBox(content);
    cboFilterMoneda->setObjectName(u"cboFilterMoneda"_s);
    ranges->addWidget(cboFilterMoneda, row, 1, 1, 2);
    ++row;

    const auto datePair = [&](const QString& text, const QString& from, const QString& to, QDateEdit*& lower,
                              QDateEdit*& upper) {
        caption(text);
        lower = DateEdit(from, content);
        upper = DateEdit(to, content);
        ranges->addWidget(lower, row, 1);
        ranges->addWidget(upper, row, 2);
        ++row;
    };
    datePair(u"Ingreso"_s, u"edtFilterIngresoDesde"_s, u"edtFilterIngresoHasta"_s, edtFilterIngresoDesde,
             edtFilterIngresoHasta);
    datePair(u"Modificado"_s, u"edtFilterModDesde"_s, u"edtFilterModHasta"_s, edtFilterModDesde, edtFilterModHasta);

    // The caption is kept in the pair so UpdateFeatureFields can disable it together with both
    // fields; the stem builds names such as "edtFilterTnoDesde" and "edtFilterTnoHasta".
    const auto numberPair = [&](const QString& text, const QString& stem, int tag, int digits, TRangeEdits& pair) {
        pair.Caption = caption(text);
        pair.From = NumberEdit(u"edtFilter%1Desde"_s.arg(stem), tag, digits, content);
        pair.To = NumberEdit(u"edtFilter%1Hasta"_s.arg(stem), tag, digits, content);
        ranges->addWidget(pair.From, row, 1);
        ranges->addWidget(pair.To, row, 2);
        ++row;
    };
    numberPair(u"Sup. Terreno"_s, u"Tno"_s, 1, 6, m_tno);
    numberPair(u"Sup. Cubierta"_s, u"Cub"_s, 1, 6, m_cub);
    numberPair(u"Dorm. / Desp."_s, u"Dorm"_s, 1, 2, m_dorm);
    numberPair(u"Ambientes"_s, u"Amb"_s, 1, 2, m_amb);
    numberPair(u"Baños"_s, u"Banos"_s, 1, 2, m_banos);
    numberPair(u"Plantas"_s, u"Plantas"_s, 1, 2, m_plantas);
    // The year pair is the only one with tag 6, so it has a plain 4-character limit, no dot
    // validator, and always shows raw digits through SetNumber.
    numberPair(u"Año"_s, u"Ano"_s, 6, 4, m_ano);
    column->addLayout(ranges);

    // The features, two a row, each box with its caption.
    auto* features = new QGridLayout;
    features->setHorizontalSpacing(6);
    features->setVerticalSpacing(4);
    const auto feature = [&](const QString& name, const QString& text, int index) {
        auto* box = new TTriStateBox(content);
        box->setObjectName(name);
        auto* label = new QLabel(text, content);
        // The label's name is the box's name with its first three characters replaced, e.g.
        // "chkFilterDepend" gives "lblFilterDepend"; UpdateFeatureFields finds the label again by
        // this rule.
        label->setObjectName(u"lbl"_s + name.mid(3));
        label->setBuddy(box);
        // Index i goes to row i/2, with the box in column (i%2)*2 and its label just right of it;
        // index 3 gives row 1, box column 2, label column 3.
        features->addWidget(box, index / 2, (index % 2) * 2);
        features->addWidget(label, index / 2, (index % 2) * 2 + 1);
        return box;
    };
    chkFilterDepend = feature(u"chkFilterDepend"_s, u"Dependencias"_s, 0);
    chkFilterCochera = feature(u"chkFilterCochera"_s, u"Cochera"_s, 1);
    chkFilterTel = feature(u"chkFilterTel"_s, u"Teléfono"_s, 2);
    chkFilterAEstrenar = feature(u"chkFilterAEstrenar"_s, u"A estrenar"_s, 3);
    features->setColumnStretch(1, 1);
    features->setColumnStretch(3, 1);
    column->addLayout(features);

    column->addWidget(new QLabel(u"Con el texto"_s, content));
    edtFilterTexto = new QLineEdit(content);
    edtFilterTexto->setObjectName(u"edtFilterTexto"_s);
    edtFilterTexto->setProperty("tag", 3);
    edtFilterTexto->setMaxLength(255);
    column->addWidget(edtFilterTexto);

    chkFilterValoresEnCero = new QCheckBox(u"Mostrar valores en cero"_s, content);
    chkFilterValoresEnCero->setObjectName(u"chkFilterValoresEnCero"_s);
    column->addWidget(chkFilterValoresEnCero);

    // Starts empty and hidden; ExamineClipboard gives it its caption and shows it only when the
    // clipboard holds codes.
    btnFilterClipboard = Button(u"btnFilterClipboard"_s, QString(), content);
    btnFilterClipboard->hide();
    column->addWidget(btnFilterClipboard);

    // The action buttons stay in sight below the scrolled fields.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(8, 0, 8, 8);
    // Parented to the panel itself rather than the scrolled content, so these buttons stay in the
    // fixed row below the scroll area.
    btnFilterNew = Button(u"btnFilterNew"_s, u"Nuevo\nfiltro"_s, this);
    btnFilterApply = Button(u"btnFilterApply"_s, u"Aplicar\nfiltro"_s, this);
    btnFilterCancel = Button(u"btnFilterCancel"_s, u"Cancelar"_s, this);
    btnFilterApply->setDefault(true);
    QFont bold = btnFilterApply->font();
    bold.setBold(true);
    btnFilterApply->setFont(bold);
    actions->addWidget(btnFilterNew);
    actions->addWidget(btnFilterApply);
    actions->addWidget(btnFilterCancel);
    outer->addLayout(actions);

    // The button of the list on show stays pressed; the action buttons have two lines.
    setStyleSheet(u"QPushButton[filterList=\"true\"]:checked { background: #D0DFEA; border-color: #01548E; } "
                  u"QPushButton#btnFilterNew, QPushButton#btnFilterApply, QPushButton#btnFilterCancel "
                  u"{ min-height: 34px; }"_s);

    m_kinds = new TEditKindFilter(this);
    for (QLineEdit* edit :
         {edtFilterPrecioDesde, edtFilterPrecioHasta, m_tno.From, m_tno.To, m_cub.From, m_cub.To, m_dorm.From,
          m_dorm.To, m_amb.From, m_amb.To, m_banos.From, m_banos.To, m_plantas.From, m_plantas.To})
        m_kinds->Watch(edit, true);
    m_kinds->Watch(edtFilterTexto, false);
    // A year can only be judged once typed in full: the year fields drop non-digits as
    // they are typed and are checked when their editing ends.
    m_yearKinds = new TEditKindFilter(this);
    m_yearKinds->SetChecking([] { return false; });
    m_yearKinds->Watch(m_ano.From, false);
    m_yearKinds->Watch(m_ano.To, false);
}

void TFilterPanel::ConnectControls()
{
    for (int list = 1; list <= FilterList::Count; ++list)
        connect(m_listButtons[size_t(list - 1)], &QPushButton::clicked, this, [this, list] { ShowList(list); });
    connect(lstboxFilter1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ToggleEntry(lstboxFilter1->row(item)); });
    connect(btnFilterSelectAll, &QPushButton::clicked, this, &TFilterPanel::SelectAll);
    connect(btnFilterDeselectAll, &QPushButton::clicked, this, &TFilterPanel::DeselectAll);

    // The two "Desde" dates are clamped as lower bounds and the two "Hasta" dates as upper bounds.
    connect(edtFilterIngresoDesde, &QDateEdit::dateChanged, this, [this] { DateEdited(edtFilterIngresoDesde, true); });
    connect(edtFilterModDesde, &QDateEdit::dateChanged, this, [this] { DateEdited(edtFilterModDesde, true); });
    connect(edtFilterIngresoHasta, &QDateEdit::dateChanged, this, [this] { DateEdited(edtFilterIngresoHasta, false); });
    connect(edtFilterModHasta, &QDateEdit::dateChanged, this, [this] { DateEdited(edtFilterModHasta, false); });
    connect(m_ano.From, &QLineEdit::editingFinished, this, [this] { YearEditFinished(m_ano.From, true); });
    connect(m_ano.To, &QLineEdit::editingFinished, this, [this] { YearEditFinished(m_ano.To, false); });

    connect(btnFilterApply, &QPushButton::clicked, this, &TFilterPanel::ApplyClicked);
    connect(btnFilterNew, &QPushButton::clicked, this, [this] { Reset(true); });
    // The reset and the clearing of the stored choice both come before Cancelled, so whoever
    // handles the signal already sees the default filter.
    connect(btnFilterCancel, &QPushButton::clicked, this, [this] {
        Reset(true);
        m_stored->ClearChoice();
        Q_EMIT Cancelled();
    });
    connect(m_stored->btnFilterSave, &QPushButton::clicked, this, &TFilterPanel::SaveFilter);
    // Uses the codes captured by the last ExamineClipboard, not whatever the clipboard holds when
    // the button is clicked.
    connect(btnFilterClipboard, &QPushButton::clicked, this, [this] {
        if (!m_clipboardCodes.isEmpty())
            Q_EMIT CodeListApply(m_clipboardCodes);
    });
}

// The date range runs from the base date to the data date. When the data date is invalid or
// earlier than the base, the base date serves as both ends, so the range is never inverted.
// Signals are blocked so that clamping by setDateRange does not run DateEdited.
void TFilterPanel::RefreshEnv()
{
    m_env = CurrentFilterEnv();
    const QDate base = FilterBaseDate();
    const QDate data = m_env.DataDate.isValid() && m_env.DataDate >= base ? m_env.DataDate : base;
    for (QDateEdit* edit : {edtFilterIngresoDesde, edtFilterIngresoHasta, edtFilterModDesde, edtFilterModHasta}) {
        const QSignalBlocker block(edit);
        edit->setDateRange(base, data);
    }
    const int index = cboFilterMoneda->currentIndex();
    const QSignalBlocker block(cboFilterMoneda);
    cboFilterMoneda->clear();
    for (const TCurrency& currency : LoadFilterCurrencies())
        cboFilterMoneda->addItem(currency.Name, currency.Code);
    // Keeps the previous choice where possible: index 3 with two currencies becomes 1, and -1 from
    // an empty combo becomes 0; with no currencies at all the result is -1, no choice.
    cboFilterMoneda->setCurrentIndex(std::min(std::max(index, 0), cboFilterMoneda->count() - 1));
}

// The current state is compared with the default built from the old environment, because the
// default itself depends on the environment. A default state is rebuilt in full but keeps the
// shown list. A composed state keeps its choices. Any "Hasta" date that stood at the old data date
// D moves to the new one, and a year upper bound equal to D's year moves to the new data year.
void TFilterPanel::DataChanged()
{
    const QDate before = m_env.DataDate;
    TFilterState state = State();
    const bool wasDefault =
        state == DefaultFilterState(m_env, true, LoadFilterList(FilterList::Estado, TFilterState()));
    if (wasDefault) {
        const int shown = m_shownList;
        Reset(true);
        ShowList(shown);
        return;
    }
    RefreshEnv();
    for (TFilterDates* dates : {&state.Ingreso, &state.Modificado})
        if (dates->To == before)
            dates->To = m_env.DataDate;
    if (state.Anio.To == before.year())
        state.Anio.To = m_env.DataYear();
    SetState(state);
}

// RefreshEnv runs first so DefaultFilterState sees the current data date and currencies. The shown
// list is set before SetState, because SetState reshows m_shownList.
void TFilterPanel::Reset(bool withDefaultEntries)
{
    RefreshEnv();
    const QList<TFilterEntry> estado =
        withDefaultEntries ? LoadFilterList(FilterList::Estado, TFilterState()) : QList<TFilterEntry>();
    m_shownList = FilterList::Estado;
    SetState(DefaultFilterState(m_env, withDefaultEntries, estado));
}

void TFilterPanel::SetState(const TFilterState& state)
{
    // m_state is stored first because PaintEntry, UpdateListButtons and ShowList all read the sets
    // from it. SetsChanged(true) runs UpdateFeatureFields, which can clear range fields that the
    // chosen building types do not have.
    m_state = state;
    WriteFields(state);
    SetsChanged(true);
    ShowList(m_shownList);
}

TFilterState TFilterPanel::State() const
{
    // Works on a copy: the sets come from m_state, the field values come from the controls, and
    // m_state itself is left untouched.
    TFilterState state = m_state;
    ReadFields(state);
    return state;
}

void TFilterPanel::WriteFields(const TFilterState& state)
{
    SetNumber(edtFilterPrecioDesde, state.Precio.From);
    SetNumber(edtFilterPrecioHasta, state.Precio.To);
    {
        const QSignalBlocker block(cboFilterMoneda);
        // A currency index outside the combo falls back to the first currency.
        cboFilterMoneda->setCurrentIndex(state.Moneda >= 0 && state.Moneda < cboFilterMoneda->count() ? state.Moneda
                                                                                                      : 0);
    }
    // An invalid date is shown as the base date in a "Desde" field and as the data date in a
    // "Hasta" field; signals are blocked so DateEdited does not fire mid-write.
    const auto setDate = [](QDateEdit* edit, const QDate& date, const QDate& fallback) {
        const QSignalBlocker block(edit);
        edit->setDate(date.isValid() ? date : fallback);
    };
    setDate(edtFilterIngresoDesde, state.Ingreso.From, FilterBaseDate());
    setDate(edtFilterIngresoHasta, state.Ingreso.To, m_env.DataDate);
    setDate(edtFilterModDesde, state.Modificado.From, FilterBaseDate());
    setDate(edtFilterModHasta, state.Modificado.To, m_env.DataDate);
    const auto setRange = [](const TRangeEdits& pair, const TFilterRange& range) {
        SetNumber(pair.From, range.From);
        SetNumber(pair.To, range.To);
    };
    setRange(m_tno, state.SupTno);
    setRange(m_cub, state.SupCub);
    setRange(m_dorm, state.Dormitorios);
    setRange(m_amb, state.Ambientes);
    setRange(m_banos, state.Banos);
    setRange(m_plantas, state.Plantas);
    setRange(m_ano, state.Anio);
    chkFilterDepend->SetTriState(state.Dependencias);
    chkFilterCochera->SetTriState(state.Cochera);
    chkFilterTel->SetTriState(state.Telefono);
    chkFilterAEstrenar->SetTriState(state.AEstrenar);
    {
        const QSignalBlocker block(edtFilterTexto);
        edtFilterTexto->setText(state.Texto);
    }
    const QSignalBlocker block(chkFilterValoresEnCero);
    chkFilterValoresEnCero->setChecked(state.EnCero);
}

void TFilterPanel::ReadFields(TFilterState& state) const
{
    state.Precio = {NumberOf(edtFilterPrecioDesde), NumberOf(edtFilterPrecioHasta)};
    // An empty combo reports -1, which is stored as 0, the same fallback WriteFields uses.
    state.Moneda = std::max(cboFilterMoneda->currentIndex(), 0);
    state.Ingreso = {edtFilterIngresoDesde->date(), edtFilterIngresoHasta->date()};
    state.Modificado = {edtFilterModDesde->date(), edtFilterModHasta->date()};
    const auto range = [](const TRangeEdits& pair) { return TFilterRange{NumberOf(pair.From), NumberOf(pair.To)}; };
    state.SupTno = range(m_tno);
    state.SupCub = range(m_cub);
    state.Dormitorios = range(m_dorm);
    state.Ambientes = range(m_amb);
    state.Banos = range(m_banos);
    state.Plantas = range(m_plantas);
    state.Anio = range(m_ano);
    state.Dependencias = chkFilterDepend->Value();
    state.Cochera = chkFilterCochera->Value();
    state.Telefono = chkFilterTel->Value();
    state.AEstrenar = chkFilterAEstrenar->Value();
    state.Texto = edtFilterTexto->text();
    state.EnCero = chkFilterValoresEnCero->isChecked();
}

void TFilterPanel::ShowList(int list)
{
    // List numbers outside 1..Count are ignored and leave the panel as it is.
    if (list < 1 || list > FilterList::Count)
        return;
    m_shownList = list;
    m_listButtons[size_t(list - 1)]->setChecked(true);
    // A new list starts its type-ahead prefix afresh.
    m_typeAhead.clear();

    // Clicks and keys that arrive while the list refills must not toggle anything.
    m_filling = true;
    // The blocker keeps clear() and the new items from emitting item signals while the list
    // refills.
    const QSignalBlocker block(lstboxFilter1);
    lstboxFilter1->clear();
    // When the list cannot be used with the current choices, m_entries is emptied and only
    // explanation lines are shown, so ToggleEntry's bounds check refuses any click on them.
    const bool enabled = IsFilterListEnabled(m_state, list);
    if (enabled) {
        m_entries = LoadFilterList(list, m_state);
        for (const TFilterEntry& entry : m_entries) {
            auto* item = new QListWidgetItem(entry.Text, lstboxFilter1);
            // Each item also carries the entry's code under Qt::UserRole.
            item->setData(Qt::UserRole, entry.Code);
        }
        for (int position = 0; position < m_entries.size(); ++position)
            PaintEntry(position);
    } else {
        m_entries.clear();
        const QStringList lines =
            list == FilterList::Calle
                ? QStringList{u"No se pueden seleccionar calles si en \"Tipo de ubicación\""_s,
                              u"ha seleccionado \"Propiedades en Barrios Cerrados\"."_s}
                : QStringList{u"No se pueden seleccionar barrios cerrados si en \"Tipo de ubicación\""_s,
                              u"ha seleccionado \"Propiedades a la Calle\". "_s};
        for (const QString& line : lines)
            new QListWidgetItem(line, lstboxFilter1);
    }
    lstboxFilter1->setEnabled(enabled);
    // Word wrap is on only for the explanation lines, so their long sentences stay readable.
    lstboxFilter1->setWordWrap(!enabled);
    btnFilterSelectAll->setEnabled(enabled && list != FilterList::Ubicacion && list != FilterList::Estado);
    btnFilterDeselectAll->setEnabled(enabled);
    if (lstboxFilter1->count() > 0)
        lstboxFilter1->setCurrentRow(0);
    m_filling = false;
}

void TFilterPanel::PaintEntry(int position)
{
    QListWidgetItem* item = lstboxFilter1->item(position);
    if (!item)
        return;
    // Sets are keyed by the entry's position in the shown list; a checked entry shows in bold and
    // in the accent red.
    const bool checked = m_state.Set(m_shownList).contains(position);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    QFont font = lstboxFilter1->font();
    font.setBold(checked);
    item->setFont(font);
    item->setForeground(checked ? Colors::AccentRed : QColor(Qt::black));
}

void TFilterPanel::ToggleEntry(int position)
{
    // Rejects clicks that arrive during a refill, a row of -1 from the space bar with no current
    // row, and rows of the explanation text.
    if (m_filling || position < 0 || position >= m_entries.size() || !lstboxFilter1->isEnabled())
        return;
    ToggleFilterEntry(m_state, m_shownList, position, m_entries[position].Code);
    // Only changes in "Tipo de ubicación" or "Edificación" run UpdateFeatureFields again.
    SetsChanged(m_shownList == FilterList::Ubicacion || m_shownList == FilterList::Edificacion);
}

void TFilterPanel::SelectAll()
{
    // Repaints only when SelectAllFilterEntries reports a change; only the "Edificación" list also
    // rechecks the feature fields.
    if (SelectAllFilterEntries(m_state, m_shownList, m_entries))
        SetsChanged(m_shownList == FilterList::Edificacion);
}

void TFilterPanel::DeselectAll()
{
    // A disabled list cannot be cleared, so its set stays as it is.
    if (!IsFilterListEnabled(m_state, m_shownList))
        return;
    DeselectAllFilterEntries(m_state, m_shownList);
    SetsChanged(m_shownList == FilterList::Ubicacion || m_shownList == FilterList::Edificacion);
}

void TFilterPanel::SetsChanged(bool buildingTypesChanged)
{
    // Repaints every row of the shown list, then the bold type and mark of all twelve buttons.
    for (int position = 0; position < m_entries.size(); ++position)
        PaintEntry(position);
    UpdateListButtons();
    if (buildingTypesChanged)
        UpdateFeatureFields();
}

void TFilterPanel::UpdateListButtons()
{
    for (int list = 1; list <= FilterList::Count; ++list) {
        QPushButton* button = m_listButtons[size_t(list - 1)];
        // A list counts as chosen when its set is not empty; the "selected" property mirrors the
        // bold type and the mark.
        const bool chosen = !m_state.Set(list).empty();
        QFont font = button->font();
        font.setBold(chosen);
        button->setFont(font);
        button->setIcon(chosen ? SelectedIcon() : QIcon());
        button->setProperty("selected", chosen);
    }
}

void TFilterPanel::UpdateFeatureFields()
{
    // A field applies when no building type is chosen, or when at least one chosen type has it
    // according to FieldApplies. With types {A, B} and a field that only B has, the field stays
    // enabled. Price and land area are not in the tables below, so they stay enabled at all times.
    const QList<int> types = m_state.Codes(FilterList::Edificacion);
    const auto applies = [&](const QString& key) {
        return types.isEmpty() ||
               std::any_of(types.begin(), types.end(), [&](int type) { return FieldApplies(key, type); });
    };
    const struct {
        QString key;
        const TRangeEdits* pair;
    } pairs[] = {{u"Dormitorios"_s, &m_dorm},  {u"Ambientes"_s, &m_amb},   {u"Baños"_s, &m_banos},
                 {u"Sup. Cubierta"_s, &m_cub}, {u"Plantas"_s, &m_plantas}, {u"Año"_s, &m_ano}};
    for (const auto& p : pairs) {
        const bool enabled = applies(p.key);
        p.pair->From->setEnabled(enabled);
        p.pair->To->setEnabled(enabled);
        p.pair->Caption->setEnabled(enabled);
        // A field that no longer applies is emptied, except the year's upper bound, which is reset
        // to the data year to match YearEditFinished.
        if (!enabled) {
            SetNumber(p.pair->From, 0);
            SetNumber(p.pair->To, p.pair == &m_ano ? m_env.DataYear() : 0);
        }
    }
    const struct {
        QString key;
        TTriStateBox* box;
    } boxes[] = {{u"Dependencias"_s, chkFilterDepend},
                 {u"Cochera"_s, chkFilterCochera},
                 {u"Teléfono"_s, chkFilterTel},
                 {u"A estrenar"_s, chkFilterAEstrenar}};
    for (const auto& b : boxes) {
        const bool enabled = applies(b.key);
        b.box->setEnabled(enabled);
        // The label is found by the name rule from BuildControls; a disabled box is set to -1.
        if (auto* label = findChild<QLabel*>(u"lbl"_s + b.box->objectName().mid(3)))
            label->setEnabled(enabled);
        if (!enabled)
            b.box->SetTriState(-1);
    }
}

void TFilterPanel::TypeAhead(QChar c)
{
    // The prefix restarts when no key was typed before or when the last key is more than
    // kTypeAheadPauseMs old. For example, "b" then "a" within the pause search "BA"; an "a" after
    // a longer pause searches "A" alone.
    if (!m_typeAheadClock.isValid() || m_typeAheadClock.elapsed() > kTypeAheadPauseMs)
        m_typeAhead.clear();
    m_typeAheadClock.start();
    m_typeAhead += c;
    const QString prefix = m_typeAhead.toUpper();
    // The match ignores case and takes the first match from the top; with no match, the current
    // row stays where it was.
    for (int row = 0; row < lstboxFilter1->count(); ++row)
        if (lstboxFilter1->item(row)->text().toUpper().startsWith(prefix)) {
            lstboxFilter1->setCurrentRow(row);
            lstboxFilter1->scrollToItem(lstboxFilter1->item(row));
            return;
        }
}

bool TFilterPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstboxFilter1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only single characters without Ctrl or Alt are taken. ASCII letters and digits feed the
        // type-ahead, and the space bar toggles the current row. Returning true consumes the key
        // so the list's own keyboard search does not also move the row; any other key goes to the
        // default handling.
        if (text.size() == 1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const QChar c = text[0];
            if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
                TypeAhead(c);
                return true;
            }
            if (c == u' ') {
                ToggleEntry(lstboxFilter1->currentRow());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Clamps a "Desde" date to no earlier than the base date and a "Hasta" date to no later than the
// data date; the blocker stops setDate from calling this again.
void TFilterPanel::DateEdited(QDateEdit* edit, bool lowerBound)
{
    const QDate date = edit->date();
    const QSignalBlocker block(edit);
    if (lowerBound && (!date.isValid() || date < FilterBaseDate()))
        edit->setDate(FilterBaseDate());
    else if (!lowerBound && (!date.isValid() || date > m_env.DataDate))
        edit->setDate(m_env.DataDate);
}

void TFilterPanel::YearEditFinished(QLineEdit* edit, bool lowerBound)
{
    const QString text = edit->text().trimmed();
    // An empty "Desde" is kept, while an empty "Hasta" is refilled with the data year. Text
    // accepted by KindAcceptsText is kept. Rejected text clears a "Desde" and resets a "Hasta" to
    // the data year.
    if (text.isEmpty() ? lowerBound : KindAcceptsText(6, text, 4))
        return;
    const QSignalBlocker block(edit);
    if (lowerBound)
        edit->clear();
    else
        edit->setText(QString::number(m_env.DataYear()));
}

void TFilterPanel::ApplyClicked()
{
    // Moving the focus lets the field being edited finish (thousands, year check).
    edtFilterPrecioDesde->setFocus();
    // Processing events delivers the focus change, so editingFinished and the thousands formatting
    // run before State() reads the fields.
    QApplication::processEvents();

    // Applying is emitted before the state is read and judged, so listeners settle first.
    Q_EMIT Applying();
    RefreshEnv();
    TFilterState state = State();
    // The normalised state is written back, so the fields show exactly what will be applied, and
    // the feature fields are rechecked against it.
    NormaliseFilter(state, m_env);
    m_state = state;
    WriteFields(state);
    UpdateFeatureFields();
    if (!IsSearchableText(state.Texto)) {
        ShowInformation(
            u"El texto a buscar en la descripción tiene caracteres que no se pueden buscar o es "
            u"demasiado largo (hasta %1 caracteres). Corríjalo e intente nuevamente."_s.arg(kFilterTextMax));
        edtFilterTexto->setFocus();
        return;
    }
    // The text is checked before emptiness here, so an unsearchable text is reported even when it
    // is the only criterion.
    if (!IsFilterActive(state, m_env)) {
        ShowInformation(u"El filtro está vacío: elija al menos un criterio antes de aplicarlo."_s);
        return;
    }
    TFilterQuery query;
    try {
        query = BuildFilterStatement(state, m_env);
    } catch (const std::exception& e) {
        // When building the statement throws, the exception text is logged under the shown code
        // and no Apply signal is sent.
        WriteLog(u"$8004"_s, QString::fromUtf8(e.what()));
        return;
    }
    Q_EMIT Apply(query);
}

void TFilterPanel::ExamineClipboard()
{
    const QClipboard* clipboard = QApplication::clipboard();
    // A missing clipboard counts as no codes, which hides the button.
    m_clipboardCodes = clipboard ? ClipboardCodeList(clipboard->text()) : QString();
    if (m_clipboardCodes.isEmpty()) {
        btnFilterClipboard->hide();
        return;
    }
    // The count is commas plus one, so "1200345,1200346" gives 2 and the plural caption; the
    // tooltip shows the whole list.
    const int count = int(m_clipboardCodes.count(u',')) + 1;
    btnFilterClipboard->setText(count == 1 ? u"Ver la propiedad copiada"_s
                                           : u"Ver las %1 propiedades copiadas"_s.arg(count));
    btnFilterClipboard->setToolTip(m_clipboardCodes);
    btnFilterClipboard->show();
}

// --- Stored searches ------------------------------------------------------------------------

bool TFilterPanel::ApplyStoredText(const QString& parameters)
{
    // A refused text is logged with at most its first 300 characters and shown to the user, and
    // the current state is left untouched.
    const QString problem = StoredSearchTextProblem(parameters);
    if (!problem.isEmpty()) {
        WriteLog(u"$2045"_s, u"Stored search refused: "_s + parameters.left(300));
        ShowError(problem);
        return false;
    }
    RefreshEnv();
    // The stored parameters build a whole new state that replaces every set and field, and the
    // "Estado" list is shown.
    TFilterState state = ApplySearchParameters(parameters, m_env);
    m_shownList = FilterList::Estado;
    SetState(state);
    return true;
}

void TFilterPanel::SaveFilter()
{
    // Moving the focus lets the field being edited finish, as for "Aplicar".
    m_stored->btnFilterSave->setFocus();
    QApplication::processEvents();
    RefreshEnv();
    TFilterState state = State();
    // Same preparation as "Aplicar": normalise, write back, recheck the features. Checks then run
    // in order: not empty, searchable text, text fit to be stored, and finally that composing the
    // parameters gave some text.
    NormaliseFilter(state, m_env);
    m_state = state;
    WriteFields(state);
    UpdateFeatureFields();
    if (!IsFilterActive(state, m_env)) {
        ShowInformation(kEmptyFilterSave);
        return;
    }
    if (!IsSearchableText(state.Texto)) {
        ShowInformation(
            u"El texto a buscar en la descripción tiene caracteres que no se pueden buscar o es "
            u"demasiado largo (hasta %1 caracteres). Corríjalo e intente nuevamente."_s.arg(kFilterTextMax));
        edtFilterTexto->setFocus();
        return;
    }
    if (const QString problem = StoredSearchSaveProblem(state.Texto); !problem.isEmpty()) {
        ShowInformation(problem);
        edtFilterTexto->setFocus();
        return;
    }
    const QString parameters = ComposeSearchParameters(state, m_env);
    if (parameters.isEmpty()) {
        FatalError(FilterSaveText::SaveFailed);
        return;
    }
    // The agency code is read here, but only the dialog path below uses it.
    const int agency = CurrentAgencyCode();
    // In the client view the box stores the search for the client and no dialog is shown.
    if (m_stored->InClientView()) {
        m_stored->SaveClientSearch(parameters);
        return;
    }
    std::unique_ptr<TfrmFilterSave> own;
    // The shared dialog from FilterSaveDialog is used when there is one. Otherwise a temporary
    // dialog over the window is owned by own and destroyed when the method returns.
    TfrmFilterSave* dialog = FilterSaveDialog();
    if (!dialog) {
        own = std::make_unique<TfrmFilterSave>(window());
        dialog = own.get();
    }
    // A cancelled dialog leaves the stored-search box unchanged; a completed save reports the
    // saved kind and code to it.
    if (!dialog->Execute(parameters, agency, SessionUserCode, window()))
        return;
    m_stored->OwnSearchSaved(dialog->SavedKind(), dialog->SavedCode());
}
