// The stored searches under the filter: the user's own and the clients' searches with the
// count of new matches beside each, their loading and deletion, and the client view that a
// client's record opens, with the client's search on show.
#include "ui/properties/StoredSearchBox.h"

#include "core/Bugs.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "records/ClientSearch.h"
#include "search/NewMatches.h"
#include "sync/Session.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Creates the button as a child of parent, so Qt deletes it with parent, and gives it the object
// name.
QPushButton* Button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// User-facing texts. kClientPrefix goes before a client search's name wherever it is shown, in the
// list rows and in the delete question, while the stored name itself stays bare.
const QString kStoredCaption = u"Búsquedas guardadas"_s;
const QString kClientPrefix = u"Búsqueda para "_s;
const QString kClientSaved = u"La búsqueda del cliente se guardó correctamente."_s;
const QString kClientSaveFailed = u"No se pudo guardar la búsqueda del cliente."_s;
const QString kDeleteQuestion = u"¿Desea eliminar la búsqueda guardada \"%1\"?"_s;
const QString kDeleteFailed = u"No se pudo eliminar la búsqueda guardada."_s;
const QString kLoadFailed = u"Error al cargar el filtro almacenado."_s;
const QString kSearchGone = u"La búsqueda ya no existe: puede haber sido eliminada en otro equipo."_s;
const QString kDateCaption = u"Guardada el "_s;
const QString kUserCaption = u"Por "_s;

// The two pictures of the list: a funnel for the user's own searches, a person for a
// client's.
QPixmap StoredPicture(bool client)
{
    // Only filled shapes with no outline are drawn on a transparent 16×16 pixmap, so the row's
    // background and selection show around them.
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colors::ServiceBlue);
    if (client) {
        painter.drawEllipse(QRectF(5, 1.5, 6, 6));
        painter.drawRoundedRect(QRectF(2.5, 9, 11, 6), 3, 3);
    } else {
        painter.drawPolygon(QPolygonF({QPointF(1.5, 2), QPointF(14.5, 2), QPointF(9.5, 8.5), QPointF(9.5, 14),
                                       QPointF(6.5, 12.5), QPointF(6.5, 8.5)}));
    }
    return picture;
}

// The stored-search rows are drawn by their own widgets: the list paints only the row's
// background and its selection beneath them, never the item's text a second time.
class TRowBackgroundDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // initStyleOption copies the item's text and icon into the option. Both are emptied so
    // CE_ItemViewItem paints only the background and the selection highlight, leaving the row
    // widget on top as the only text. Without a widget in the option, the application's style
    // draws it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    }
};

} // namespace

// Builds the widgets into content's column in this order: caption and list, the hidden client
// panel, then the row of buttons. As a QObject child of content, the box is deleted with it.
TStoredSearchBox::TStoredSearchBox(QWidget* content, QVBoxLayout* column) : QObject(content)
{
    layoutStoredSrch = new QWidget(content);
    layoutStoredSrch->setObjectName(u"layoutStoredSrch"_s);
    auto* stored = new QVBoxLayout(layoutStoredSrch);
    stored->setContentsMargins(0, 0, 0, 0);
    stored->setSpacing(4);
    auto* caption = new QLabel(kStoredCaption, layoutStoredSrch);
    caption->setObjectName(u"lblStoredSrch"_s);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    stored->addWidget(caption);
    lstboxStoredSrch = new QListWidget(layoutStoredSrch);
    lstboxStoredSrch->setObjectName(u"lstboxStoredSrch"_s);
    lstboxStoredSrch->setSelectionMode(QAbstractItemView::SingleSelection);
    // Fixed height: the list scrolls instead of growing, and horizontal scrolling is off because
    // names are elided to fit.
    lstboxStoredSrch->setFixedHeight(118);
    lstboxStoredSrch->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstboxStoredSrch->setItemDelegate(new TRowBackgroundDelegate(lstboxStoredSrch));
    stored->addWidget(lstboxStoredSrch);
    column->addWidget(layoutStoredSrch);

    // The client view: whose search is on show, when and by whom it was stored.
    layoutFilterClient = new QWidget(content);
    layoutFilterClient->setObjectName(u"layoutFilterClient"_s);
    auto* client = new QVBoxLayout(layoutFilterClient);
    client->setContentsMargins(8, 6, 8, 6);
    client->setSpacing(2);
    auto* clientCaption = new QLabel(u"Búsqueda del cliente"_s, layoutFilterClient);
    clientCaption->setObjectName(u"lblFilterCliCaption"_s);
    lblFilterCliName = new QLabel(layoutFilterClient);
    lblFilterCliName->setObjectName(u"lblFilterCliName"_s);
    QFont large = bold;
    // The client name is made 2 points larger, or 3 pixels larger when the font is sized in pixels
    // and pointSize() reports -1.
    if (large.pointSize() > 0)
        large.setPointSize(large.pointSize() + 2);
    else
        large.setPixelSize(large.pixelSize() + 3);
    lblFilterCliName->setFont(large);
    lblFilterCliName->setWordWrap(true);
    lblFilterCliDate = new QLabel(layoutFilterClient);
    lblFilterCliDate->setObjectName(u"lblFilterCliDate"_s);
    lblFilterCliUser = new QLabel(layoutFilterClient);
    lblFilterCliUser->setObjectName(u"lblFilterCliUser"_s);
    lblFilterCliUser->setWordWrap(true);
    for (QLabel* label : {clientCaption, lblFilterCliName, lblFilterCliDate, lblFilterCliUser})
        client->addWidget(label);
    layoutFilterClient->setStyleSheet(
        u"QWidget#layoutFilterClient { background: #E8F0F6; border: 1px solid #01548E; border-radius: 4px; }"_s);
    // Starts hidden; RefreshClientHeader shows it in place of the list while a client view is
    // active.
    layoutFilterClient->hide();
    column->addWidget(layoutFilterClient);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    btnFilterSave = Button(u"btnFilterSave"_s, u"Guardar filtro"_s, content);
    btnStoredSrchLoad = Button(u"btnStoredSrchLoad"_s, u"Cargar"_s, content);
    btnStoredSrchDel = Button(u"btnStoredSrchDel"_s, u"Eliminar"_s, content);
    btnFilterSave->setToolTip(u"Guarda el filtro actual como una búsqueda"_s);
    btnStoredSrchLoad->setToolTip(u"Carga en el filtro la búsqueda elegida"_s);
    btnStoredSrchDel->setToolTip(u"Elimina la búsqueda elegida"_s);
    buttons->addWidget(btnFilterSave, 1);
    buttons->addWidget(btnStoredSrchLoad);
    buttons->addWidget(btnStoredSrchDel);
    column->addLayout(buttons);
    // Each selection change recolours the row names and enables or disables Load and Delete.
    connect(lstboxStoredSrch, &QListWidget::itemSelectionChanged, this, &TStoredSearchBox::Chosen);
    connect(lstboxStoredSrch, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Load(lstboxStoredSrch->row(item)); });
    connect(btnStoredSrchLoad, &QPushButton::clicked, this, [this] { Load(lstboxStoredSrch->currentRow()); });
    connect(btnStoredSrchDel, &QPushButton::clicked, this, &TStoredSearchBox::Delete);
    // No row is current yet, so Load and Delete start disabled.
    Chosen();
}

// Rebuilds the list from ListStoredSearches and the new-match counts. Rows of m_stored and of the
// list share indices, which Load, Delete and ShowNewMatches rely on.
void TStoredSearchBox::Refresh(bool keepChoice)
{
    // The choice is remembered by (Kind, Code), not by row, because the new list may hold it
    // elsewhere; a Kind of 0 stands for no choice. Example: the client search with code 57 at row
    // 3 moves to row 2 after the refresh, and row 2 is made current.
    const int previous = lstboxStoredSrch->currentRow();
    const bool keep =
        keepChoice && previous >= 0 && lstboxStoredSrch->currentItem() && lstboxStoredSrch->currentItem()->isSelected();
    const std::pair<int, int> chosen = keep && previous < m_stored.size()
                                           ? std::pair{m_stored[previous].Kind, m_stored[previous].Code}
                                           : std::pair{0, 0};
    // Blocks itemSelectionChanged while the list is cleared, rebuilt and its row restored, so
    // Chosen doesn't run against a half-built list; Chosen is called once at the end instead.
    const QSignalBlocker block(lstboxStoredSrch);
    lstboxStoredSrch->clear();
    m_stored.clear();
    // With no database, or when reading fails, the list stays empty rather than half-filled.
    if (!DB() || !ListStoredSearches(CurrentAgencyCode(), SessionUserCode, m_stored))
        m_stored.clear();
    const TNewMatchCounts counts = DB() ? NewMatchCounts(CurrentAgencyCode()) : TNewMatchCounts();
    // Static: both pictures are painted once, on the first refresh, and shared by every row after
    // that.
    static const QPixmap own = StoredPicture(false);
    static const QPixmap client = StoredPicture(true);
    try {
        for (int row = 0; row < m_stored.size(); ++row) {
            const TStoredSrchData& entry = m_stored[row];
            const QString text = entry.Kind == SrchClient ? kClientPrefix + entry.Name : entry.Name;
            auto* item = new QListWidgetItem(text, lstboxStoredSrch);
            item->setData(Qt::UserRole, entry.Code);
            item->setToolTip(text);
            // The row is drawn by its widget (picture, name, new matches); the item keeps the
            // text for the keyboard's type-ahead and for whoever reads the list.
            auto* line = new QWidget;
            line->setObjectName(u"itemBusquedasFiltro"_s);
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(4, 1, 4, 1);
            layout->setSpacing(6);
            auto* picture = new QLabel(line);
            picture->setObjectName(entry.Kind == SrchClient ? u"imgFilterStoredCli"_s : u"imgFilterStoredFil"_s);
            picture->setPixmap(entry.Kind == SrchClient ? client : own);
            auto* name = new QLabel(line);
            name->setObjectName(u"lblStoredSrchName"_s);
            // The name label is elided to 230 px; the item's own text and tooltip keep the full
            // name.
            name->setText(name->fontMetrics().elidedText(text, Qt::ElideRight, 230));
            layout->addWidget(picture);
            layout->addWidget(name, 1);
            const int fresh = counts.value({entry.Kind, entry.Code});
            // Only a count above zero gets the red button: a count of 1 reads "1 nueva", a count
            // of 4 reads "4 nuevas".
            if (fresh > 0) {
                auto* news = new QPushButton(fresh == 1 ? u"1 nueva"_s : u"%1 nuevas"_s.arg(fresh), line);
                news->setObjectName(u"btnStoredSrchNew"_s);
                news->setToolTip(u"Ver las propiedades nuevas para esta búsqueda"_s);
                news->setCursor(Qt::PointingHandCursor);
                news->setStyleSheet(u"QPushButton { background: #F81C1C; color: white; border: none; "
                                    u"border-radius: 8px; padding: 1px 8px; font-weight: bold; }"_s);
                // The name is elided again to leave room for the button and the 6 px spacing: with
                // a 60 px button the name gets 230 − 60 − 6 = 164 px.
                name->setText(name->fontMetrics().elidedText(text, Qt::ElideRight, 230 - news->sizeHint().width() - 6));
                // The lambda captures the row index, and ShowNewMatches checks it again against
                // m_stored.
                connect(news, &QPushButton::clicked, this, [this, row] { ShowNewMatches(row); });
                layout->addWidget(news);
            }
            // Width 0 lets the list size the row across; the height is the widget's own, but at
            // least 24 px.
            item->setSizeHint(QSize(0, std::max(line->sizeHint().height(), 24)));
            lstboxStoredSrch->setItemWidget(item, line);
        }
    } catch (const std::exception& e) {
        // On an exception the error text is logged and a fatal error is shown; the method returns
        // before the choice is restored and before Chosen runs.
        WriteLog(u"$2044"_s, QString::fromUtf8(e.what()));
        FatalError(kLoadFailed);
        return;
    }
    // Nothing stays chosen after a new list, unless asked to keep the user's choice (new
    // alert counts must not take it away).
    for (int row = 0; row < m_stored.size() && chosen.first != 0; ++row)
        if (m_stored[row].Kind == chosen.first && m_stored[row].Code == chosen.second)
            lstboxStoredSrch->setCurrentRow(row);
    // Without a kept choice, the current row is cleared, so Chosen leaves Load and Delete
    // disabled.
    if (chosen.first == 0)
        lstboxStoredSrch->setCurrentRow(-1);
    Chosen();
}

void TStoredSearchBox::Reset()
{
    // Leaves the client view and clears the current row before the list is read again, as after a
    // new login.
    LeaveClientView();
    lstboxStoredSrch->setCurrentRow(-1);
    Refresh();
}

// Runs on each selection change and after each rebuild of the list.
void TStoredSearchBox::Chosen()
{
    // The chosen row's name in the selection's text colour, like any list's.
    for (int row = 0; row < lstboxStoredSrch->count(); ++row)
        if (QWidget* line = lstboxStoredSrch->itemWidget(lstboxStoredSrch->item(row)))
            if (auto* name = line->findChild<QLabel*>(u"lblStoredSrchName"_s))
                name->setForegroundRole(lstboxStoredSrch->item(row)->isSelected() ? QPalette::HighlightedText
                                                                                  : QPalette::WindowText);
    QListWidgetItem* item = lstboxStoredSrch->currentItem();
    // An item can be current without being selected (after clearSelection), so both are checked,
    // and the row must also fall inside m_stored.
    const bool chosen = item && item->isSelected() && lstboxStoredSrch->currentRow() < m_stored.size();
    btnStoredSrchLoad->setEnabled(chosen);
    btnStoredSrchDel->setEnabled(chosen);
}

// The filter is reset first with ResetAsked(false), and the parameters follow in ParametersChosen,
// so the filter applies them over its default.
void TStoredSearchBox::Load(int row)
{
    if (row < 0 || row >= m_stored.size())
        return;
    // Taken as a copy because Refresh, on the failure path below, clears m_stored.
    const TStoredSrchData entry = m_stored[row];
    Q_EMIT ResetAsked(false);
    QString parameters;
    if (entry.Kind == SrchClient) {
        TClientSearch search;
        // When the client's search can't be read, the view is left, the error shown and the list
        // read again from the database.
        if (!ReadClientSearch(CurrentAgencyCode(), entry.Code, search)) {
            LeaveClientView();
            ShowError(kSearchGone);
            Refresh();
            return;
        }
        // The view keeps the bare name without the list's prefix, plus the date and author from
        // the record read.
        m_client = {true, entry.Code, entry.Name, search.Date, search.UserName};
        parameters = search.Parameters;
    } else {
        LeaveClientView();
        // An own search whose parameters can't be read is still applied, as empty parameters,
        // after the reset.
        if (!ReadStoredSearchParameters(entry.Code, parameters))
            parameters.clear();
    }
    RefreshClientHeader();
    Q_EMIT ParametersChosen(parameters);
    // The loaded row becomes the current one, and Chosen then shows it as chosen.
    lstboxStoredSrch->setCurrentRow(row);
    Chosen();
}

void TStoredSearchBox::OpenClientView(int clientCode, const QString& clientName)
{
    // The filter is reset even if the client's search can't be read; on that failure the header
    // stays as it was.
    Q_EMIT ResetAsked(false);
    TClientSearch search;
    if (!ReadClientSearch(CurrentAgencyCode(), clientCode, search)) {
        ShowError(kSearchGone);
        return;
    }
    // A client without a search yet: the name says so until the first one is saved.
    const bool none = search.Parameters.isEmpty();
    // Example: a client name N with no parameters yet shows as "N *", and SaveClientSearch removes
    // the mark. With no parameters nothing is emitted and the filter stays at its reset state.
    m_client = {true, clientCode, none ? clientName + u" *"_s : clientName, search.Date, search.UserName};
    RefreshClientHeader();
    if (!none)
        Q_EMIT ParametersChosen(search.Parameters);
}

void TStoredSearchBox::LeaveClientView()
{
    // An empty TClientView has Active false, which RefreshClientHeader turns back into the list.
    m_client = {};
    RefreshClientHeader();
}

void TStoredSearchBox::RefreshClientHeader()
{
    // The list panel and the client panel take turns: exactly one of them is visible.
    layoutFilterClient->setVisible(m_client.Active);
    layoutStoredSrch->setVisible(!m_client.Active);
    if (!m_client.Active)
        return;
    lblFilterCliName->setText(m_client.Name);
    lblFilterCliDate->setText(
        m_client.Date.isValid() ? kDateCaption + FormatDateTimeText(u"dd/mm/yyyy hh:nn"_s, m_client.Date) : QString());
    lblFilterCliUser->setText(m_client.User.isEmpty() ? QString() : kUserCaption + m_client.User);
    lblFilterCliDate->setVisible(m_client.Date.isValid());
    lblFilterCliUser->setVisible(!m_client.User.isEmpty());
}

void TStoredSearchBox::Delete()
{
    const int row = lstboxStoredSrch->currentRow();
    if (row < 0 || row >= m_stored.size())
        return;
    const TStoredSrchData entry = m_stored[row];
    const QString shown = entry.Kind == SrchClient ? kClientPrefix + entry.Name : entry.Name;
    // The question shows the name as the list does, with the client prefix.
    if (!AskConfirmation(kDeleteQuestion.arg(shown)))
        return;
    // The filter is reset with its default entries before anything is deleted.
    Q_EMIT ResetAsked(true);
    const int agency = CurrentAgencyCode();
    bool deleted = false;
    try {
        // The matches go first: afterwards the search's row may be gone, and with it the key.
        ClearNewMatches(agency, entry.Kind, entry.Code);
        // A client's search is cleared for that client; an own search is deleted for this agency
        // and the session user.
        deleted = entry.Kind == SrchClient ? ClearClientSearch(agency, entry.Code)
                                           : ::DeleteStoredSearch(entry.Code, agency, SessionUserCode);
    } catch (const std::exception& e) {
        WriteLog(u"$2048"_s, QString::fromUtf8(e.what()));
        FatalError(kDeleteFailed);
        return;
    }
    // A false return only shows an error; an exception is treated as fatal.
    if (!deleted) {
        ShowError(kDeleteFailed);
        return;
    }
    // Deleting the search on show in the client view also leaves that view.
    if (m_client.Active && entry.Kind == SrchClient && m_client.Code == entry.Code)
        LeaveClientView();
    // With no row current, the refresh keeps no choice.
    lstboxStoredSrch->setCurrentRow(-1);
    Refresh();
}

void TStoredSearchBox::ShowNewMatches(int row)
{
    if (row < 0 || row >= m_stored.size())
        return;
    const TStoredSrchData entry = m_stored[row];
    const int agency = CurrentAgencyCode();
    // Read before ClearNewMatches, which would otherwise leave nothing to show.
    const QString codes = NewMatchCodes(agency, entry.Kind, entry.Code);
    // Seen once shown: the count goes, the properties stay where they are.
    ClearNewMatches(agency, entry.Kind, entry.Code);
    // The refresh removes the row's button now that its count is gone; an empty code list emits
    // nothing.
    Refresh();
    if (!codes.isEmpty())
        Q_EMIT CodeListApply(codes);
}

void TStoredSearchBox::SaveClientSearch(const QString& parameters)
{
    const int agency = CurrentAgencyCode();
    // Written under the code of the client on show, with the session user as author.
    if (!WriteClientSearch(agency, m_client.Code, parameters, SessionUserCode)) {
        FatalError(kClientSaveFailed);
        return;
    }
    // The old new-match counts belonged to the previous parameters, so they are cleared.
    ClearNewMatches(agency, SrchClient, m_client.Code);
    ShowInformation(kClientSaved);
    TClientSearch search;
    // Read back for the stored date and author; when no valid date comes back, the header shows
    // the current time.
    ReadClientSearch(agency, m_client.Code, search);
    // The " *" mark of a client without a search goes away with the first save.
    if (const qsizetype mark = m_client.Name.indexOf(u" *"_s); mark >= 0)
        m_client.Name.remove(mark, 2);
    m_client.Date = search.Date.isValid() ? search.Date : QDateTime::currentDateTime();
    m_client.User = search.UserName;
    RefreshClientHeader();
    // The list is read again so the client's row and its count reflect the save.
    Refresh();
}

void TStoredSearchBox::OwnSearchSaved(int kind, qint64 code)
{
    // A replaced search's old matches no longer stand for what it searches now.
    if (code != 0)
        ClearNewMatches(CurrentAgencyCode(), kind, code);
    // A code of 0 skips the clearing; the list is read again in either case.
    Refresh();
}

void TStoredSearchBox::ClearChoice()
{
    LeaveClientView();
    // Both the selection and the current row are cleared, so no row shows as chosen and a later
    // Refresh(true) has nothing to keep.
    lstboxStoredSrch->clearSelection();
    lstboxStoredSrch->setCurrentRow(-1);
    Chosen();
}
