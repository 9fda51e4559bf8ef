/*
 * Shows the agency's messages in a searchable list beside the selected message, next to a panel
 * with the account statement. Buttons print the message, open a mail to the service and report a
 * payment. LoadMessages reads rows into m_rows and builds one widget per list row, so the list's
 * current row indexes m_rows; ShowMessage and PrintMessage read the message from there. Typing in
 * the search box, or in the list, reloads the rows through SearchChanged, and a resize reloads
 * them when the cut subjects no longer fit. LoadStatement asks for the statement only when no
 * other transfer is running, and retries on a timer until the line is free.
 */
#include "ui/messages/NewsSection.h"

#include "core/FormatSettings.h"
#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/uDB.h"
#include "messages/Statement.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "ui/messages/TfrmReportPayment.h"
#include "ui/reports/Reports.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace NewsText {
const QString LoadFailed = u"Error al cargar los datos del mensaje."_s;
const QString ChooseToPrint = u"Elija en la lista el mensaje que desea imprimir."_s;
const QString NoServiceAddress =
    u"No se encontró la dirección de correo de Vodadez Korvel en los datos del sistema. Actualice los datos e "
    u"intente nuevamente."_s;
const QString MailNotOpened = u"No se pudo abrir el programa de correo para escribir a %1."_s;
const QString StatementAsking = u"Consultando el estado de cuenta..."_s;
} // namespace NewsText

namespace {

QLabel* NamedLabel(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

void Colour(QLabel* label, const QColor& colour, bool bold)
{
    // The colour goes into a style sheet by its name, with "font-weight: bold;" added when bold is
    // set.
    label->setStyleSheet(u"color: %1;%2"_s.arg(colour.name(), bold ? u" font-weight: bold;"_s : QString()));
}

// One row of the list: sender and date on the first line, the subject below.
QWidget* NewsItem(const QString& from, const QString& subject, const QString& date)
{
    // The row widget is created without a parent; setItemWidget in LoadMessages gives it one.
    auto* item = new QWidget;
    item->setObjectName(u"itemNews"_s);
    auto* grid = new QGridLayout(item);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    auto* txtFrom = NamedLabel(item, u"txtFrom"_s, from);
    txtFrom->setStyleSheet(u"font-weight: bold; color: #01548E;"_s);
    auto* txtDate = NamedLabel(item, u"txtDate"_s, date);
    txtDate->setStyleSheet(u"color: #6E6D72;"_s);
    auto* txtSubject = NamedLabel(item, u"txtSubject"_s, subject);
    grid->addWidget(txtFrom, 0, 0);
    grid->addWidget(txtDate, 0, 1, Qt::AlignRight);
    grid->addWidget(txtSubject, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    // Clicks pass through the labels to the list, so a row can be selected from anywhere on it.
    for (QLabel* label : {txtFrom, txtDate, txtSubject})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return item;
}

} // namespace

TNewsSection::TNewsSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"rectNews"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // --- List with its search box.
    auto* listColumn = new QVBoxLayout;
    edtNewsSearch = new QLineEdit(this);
    edtNewsSearch->setObjectName(u"edtNewsSearch"_s);
    edtNewsSearch->setMaxLength(64);
    edtNewsSearch->setPlaceholderText(u"Buscar en los mensajes"_s);
    edtNewsSearch->setClearButtonEnabled(true);
    // eventFilter handles Escape and characters that the message search does not take; the list
    // gets the same filter so that typing there goes to the search.
    edtNewsSearch->installEventFilter(this);
    connect(edtNewsSearch, &QLineEdit::textChanged, this, [this](const QString& text) { SearchChanged(text); });
    lstboxNewsList = new QListWidget(this);
    lstboxNewsList->setObjectName(u"lstboxNewsList"_s);
    lstboxNewsList->setMinimumWidth(260);
    lstboxNewsList->installEventFilter(this);
    // A selection change recolours the rows and shows the chosen message; LoadMessages blocks this
    // signal while it refills the list.
    connect(lstboxNewsList, &QListWidget::currentRowChanged, this, [this](int) {
        PaintSelection();
        ShowMessage();
    });
    listColumn->addWidget(edtNewsSearch);
    listColumn->addWidget(lstboxNewsList, 1);
    // The list's stretch of 3 against the message view's 5 shares the width left beside the
    // fixed-width statement panel.
    row->addLayout(listColumn, 3);

    // --- The shown message.
    auto* view = new QVBoxLayout;
    auto* header = new QGridLayout;
    header->setHorizontalSpacing(8);
    const auto headerRow = [&](int line, const QString& caption, QLabel*& value, const QString& name) {
        // Caption names drop the 13-character "lblNewsHeader" prefix of the value name; for
        // example, "lblNewsHeaderFrom" gives "lblNewsCaptionFrom".
        auto* label = NamedLabel(this, u"lblNewsCaption"_s + name.mid(13), caption);
        label->setStyleSheet(u"color: #6E6D72;"_s);
        value = NamedLabel(this, name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        header->addWidget(label, line, 0);
        header->addWidget(value, line, 1);
    };
    headerRow(0, u"De:"_s, lblNewsHeaderFrom, u"lblNewsHeaderFrom"_s);
    headerRow(1, u"Para:"_s, lblNewsHeaderTo, u"lblNewsHeaderTo"_s);
    headerRow(2, u"Asunto:"_s, lblNewsHeaderSubject, u"lblNewsHeaderSubject"_s);
    lblNewsHeaderSubject->setStyleSheet(u"font-weight: bold;"_s);
    lblNewsHeaderSubject->setWordWrap(true);
    lblNewsDate = NamedLabel(this, u"lblNewsDate"_s);
    lblNewsTime = NamedLabel(this, u"lblNewsTime"_s);
    for (QLabel* label : {lblNewsDate, lblNewsTime})
        label->setStyleSheet(u"color: #6E6D72;"_s);
    header->addWidget(lblNewsDate, 0, 2, Qt::AlignRight);
    header->addWidget(lblNewsTime, 1, 2, Qt::AlignRight);
    header->setColumnStretch(1, 1);
    view->addLayout(header);
    mmoNewsMessageCuerpo = new QPlainTextEdit(this);
    mmoNewsMessageCuerpo->setObjectName(u"mmoNewsMessageCuerpo"_s);
    mmoNewsMessageCuerpo->setReadOnly(true);
    view->addWidget(mmoNewsMessageCuerpo, 1);
    auto* buttons = new QHBoxLayout;
    btnNewsSLReport = new QPushButton(u"Imprimir"_s, this);
    btnNewsSLReport->setObjectName(u"btnNewsSLReport"_s);
    btnNewsSLReport->setToolTip(u"Imprime el mensaje que se muestra"_s);
    btnNewsSLContact = new QPushButton(u"Escribir a Vodadez Korvel"_s, this);
    btnNewsSLContact->setObjectName(u"btnNewsSLContact"_s);
    btnNewsSLContact->setToolTip(u"Abre su programa de correo con un mensaje nuevo para Vodadez Korvel"_s);
    buttons->addWidget(btnNewsSLReport);
    buttons->addStretch(1);
    buttons->addWidget(btnNewsSLContact);
    view->addLayout(buttons);
    row->addLayout(view, 5);
    connect(btnNewsSLReport, &QPushButton::clicked, this, [this] { PrintMessage(); });
    connect(btnNewsSLContact, &QPushButton::clicked, this, [this] { ContactService(); });

    // --- Account statement.
    rectNewsBilling = new QFrame(this);
    rectNewsBilling->setObjectName(u"rectNewsBilling"_s);
    SetStyleRole(rectNewsBilling, u"panel"_s);
    rectNewsBilling->setFrameShape(QFrame::StyledPanel);
    rectNewsBilling->setFixedWidth(290);
    auto* billing = new QVBoxLayout(rectNewsBilling);
    billing->setContentsMargins(12, 12, 12, 12);
    billing->setSpacing(6);
    lblBillingTitle = NamedLabel(rectNewsBilling, u"lblBillingTitle"_s, u"Último pago registrado"_s);
    SetStyleRole(lblBillingTitle, u"panelTitle"_s);
    billing->addWidget(lblBillingTitle);
    auto* values = new QGridLayout;
    values->setHorizontalSpacing(8);
    const auto valueRow = [&](int line, const QString& caption, QLabel*& value, const QString& name) {
        // Captions are numbered by row, lblBillingCaption1 to lblBillingCaption3, and values show
        // "-" until a statement is shown.
        auto* label = NamedLabel(rectNewsBilling, u"lblBillingCaption"_s + QString::number(line + 1), caption);
        label->setStyleSheet(u"color: #6E6D72;"_s);
        value = NamedLabel(rectNewsBilling, name, u"-"_s);
        values->addWidget(label, line, 0);
        values->addWidget(value, line, 1);
    };
    valueRow(0, u"Fecha del pago"_s, lblBillingLastDate, u"lblBillingLastDate"_s);
    valueRow(1, u"Importe abonado"_s, lblBillingLastValue, u"lblBillingLastValue"_s);
    valueRow(2, u"Abono pago hasta"_s, lblBillingLastMonth, u"lblBillingLastMonth"_s);
    values->setColumnStretch(1, 1);
    billing->addLayout(values);
    lineBilling = new QFrame(rectNewsBilling);
    lineBilling->setObjectName(u"lineBilling"_s);
    lineBilling->setFrameShape(QFrame::HLine);
    lineBilling->setFrameShadow(QFrame::Sunken);
    billing->addWidget(lineBilling);
    lblBillingBalance = NamedLabel(rectNewsBilling, u"lblBillingBalance"_s);
    QFont big = lblBillingBalance->font();
    big.setBold(true);
    // A font without a point size gets 12 points outright instead of two points more.
    big.setPointSizeF(big.pointSizeF() > 0 ? big.pointSizeF() + 2 : 12);
    lblBillingBalance->setFont(big);
    lblBillingBalance->setWordWrap(true);
    billing->addWidget(lblBillingBalance);
    lblBillingNote1 = NamedLabel(rectNewsBilling, u"lblBillingNote1"_s);
    lblBillingNote4 = NamedLabel(rectNewsBilling, u"lblBillingNote4"_s);
    lblBillingUpdate = NamedLabel(rectNewsBilling, u"lblBillingUpdate"_s);
    for (QLabel* label : {lblBillingNote1, lblBillingNote4, lblBillingUpdate}) {
        label->setWordWrap(true);
        billing->addWidget(label);
    }
    lblBillingNote4->setStyleSheet(u"color: #6E6D72;"_s);
    lblBillingUpdate->setStyleSheet(u"color: #6E6D72;"_s);
    billing->addStretch(1);
    btnReportPayment = new QPushButton(u"Informar un pago"_s, rectNewsBilling);
    btnReportPayment->setObjectName(u"btnReportPayment"_s);
    btnReportPayment->setToolTip(u"Informe a Vodadez Korvel un pago que realizó"_s);
    billing->addWidget(btnReportPayment);
    connect(btnReportPayment, &QPushButton::clicked, this, [this] { ReportPayment(); });
    auto* billingColumn = new QVBoxLayout;
    billingColumn->addWidget(rectNewsBilling);
    billingColumn->addStretch(1);
    row->addLayout(billingColumn);
    // The panel starts on the unavailable view, with its first note line emptied until a statement
    // is requested.
    ShowStatementPanel(ComposeStatement(StatementUnavailableText(), {}));
    lblBillingNote1->clear();
}

void TNewsSection::Open()
{
    // An opening queued while the program closed finds the database gone: nothing to show.
    if (!DB() || !DB()->Connected())
        return;
    // Starts on the first row and keeps any search text already typed.
    LoadMessages(true, edtNewsSearch->text());
    LoadStatement();
}

void TNewsSection::ClearView()
{
    for (QLabel* label : {lblNewsHeaderFrom, lblNewsHeaderTo, lblNewsHeaderSubject, lblNewsDate, lblNewsTime})
        label->clear();
    mmoNewsMessageCuerpo->clear();
}

void TNewsSection::LoadMessages(bool selectFirst, const QString& search)
{
    // Remembered so that a reload not asking for the first row can keep the user on the same row.
    const int previous = lstboxNewsList->currentRow();
    // On failure the rows are dropped, so ShowMessage and PrintMessage find nothing to show until
    // the next load.
    if (!LoadMessageRows(CurrentAgencyCode(), search, m_rows)) {
        m_rows.clear();
        ShowError(NewsText::LoadFailed);
        return;
    }
    {
        // Blocks currentRowChanged while clearing and refilling, so ShowMessage never runs on a
        // half-built list; the selection is then painted and shown explicitly.
        const QSignalBlocker quiet(lstboxNewsList);
        // Turning updates off avoids a repaint after each added row.
        lstboxNewsList->setUpdatesEnabled(false);
        lstboxNewsList->clear();
        // With no rows, the view is emptied and printing is disabled; the search box keeps its
        // text.
        if (m_rows.empty()) {
            lstboxNewsList->setUpdatesEnabled(true);
            ClearView();
            btnNewsSLReport->setEnabled(false);
            return;
        }
        // The subject is cut to what the list's width holds. It has a line of its own below
        // the sender and the date, so the whole width counts, in this font's characters.
        m_listWidth = lstboxNewsList->viewport()->width();
        // The subject length is the number of characters that fit, less two, and never below 24.
        // For example, a 324-pixel viewport with 6-pixel average characters gives (324 - 24) / 6 -
        // 2 = 48. The max(1, …) guards against a zero average width.
        const int length =
            std::max(24, (m_listWidth - 24) / std::max(1, lstboxNewsList->fontMetrics().averageCharWidth()) - 2);
        for (const TMessageRow& message : m_rows) {
            auto* item = new QListWidgetItem(lstboxNewsList);
            QWidget* shown = NewsItem(MessageSender, SanitizeText(message.Subject.trimmed(), true, length),
                                      FormatDateTimeText(u"dd-mmm-yy"_s, message.Date));
            // The row height comes from the row widget, and the width of 0 leaves the width to the
            // list.
            item->setSizeHint(QSize(0, shown->sizeHint().height()));
            lstboxNewsList->setItemWidget(item, shown);
        }
        lstboxNewsList->setUpdatesEnabled(true);
        // A fresh load, a new search or no earlier selection goes to row 0. Otherwise the old row
        // is clamped to the last row: if index 6 was selected and only 5 rows remain, row 4 is
        // chosen.
        const int row = selectFirst || previous < 0 ? 0 : std::min(previous, int(m_rows.size()) - 1);
        lstboxNewsList->setCurrentRow(row);
        PaintSelection();
    }
    ShowMessage();
    btnNewsSLReport->setEnabled(true);
    // Focus moves to the search box only while the section is on screen.
    if (isVisible())
        edtNewsSearch->setFocus();
}

void TNewsSection::PaintSelection()
{
    // The rows are widgets of their own: they take the selection's colours by hand.
    for (int i = 0; i < lstboxNewsList->count(); ++i) {
        QWidget* row = lstboxNewsList->itemWidget(lstboxNewsList->item(i));
        if (!row)
            continue;
        // The current row is painted white to stand out on the selection, and the others get their
        // normal colours; the sender is bold either way.
        const bool selected = i == lstboxNewsList->currentRow();
        const auto paint = [row, selected](const char* name, const char* normal, bool bold) {
            // Labels are found by the object names NewsItem gave them, and a missing label is
            // skipped.
            if (auto* label = row->findChild<QLabel*>(QString::fromLatin1(name)))
                label->setStyleSheet(u"color: %1;%2"_s.arg(QLatin1StringView(selected ? "#FFFFFF" : normal),
                                                           bold ? u" font-weight: bold;"_s : QString()));
        };
        paint("txtFrom", "#01548E", true);
        paint("txtDate", "#6E6D72", false);
        paint("txtSubject", "#000000", false);
    }
}

void TNewsSection::ShowMessage()
{
    const int index = lstboxNewsList->currentRow();
    // With no current row, or one past the loaded rows, the view is left empty.
    if (index < 0 || index >= int(m_rows.size())) {
        ClearView();
        return;
    }
    const TMessageRow& message = m_rows[size_t(index)];
    lblNewsHeaderFrom->setText(MessageSender);
    lblNewsHeaderTo->setText(MessageAddressee(message));
    lblNewsHeaderSubject->setText(message.Subject.trimmed());
    lblNewsDate->setText(FormatDateTimeText(u"d \"de\" mmmm \"de\" yyyy"_s, message.Date));
    lblNewsTime->setText(FormatDateTimeText(u"hh:nn"_s, message.Date) + u" hs"_s);
    // Two trailing newlines leave blank space after the end of the body.
    mmoNewsMessageCuerpo->setPlainText(message.Body.trimmed() + u"\n\n"_s);
}

void TNewsSection::SearchChanged(const QString& text)
{
    if (!IsGeneralText(text)) {
        // A pasted text with characters no message search takes starts over.
        edtNewsSearch->clear();
        return;
    }
    // A changed search always starts on the first row.
    LoadMessages(true, text);
}

bool TNewsSection::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape empties the search, which reloads all messages through SearchChanged.
    if (watched == edtNewsSearch) {
        if (key->key() == Qt::Key_Escape) {
            edtNewsSearch->clear();
            return true;
        }
        const QString typed = key->text();
        // Printable keys that IsGeneralText refuses are dropped; keys with no printable text pass
        // on to the edit.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !IsGeneralText(typed))
            return true;
    } else if (watched == lstboxNewsList) {
        if (key->key() == Qt::Key_Escape) {
            edtNewsSearch->clear();
            return true;
        }
        const bool navigation = key->key() >= Qt::Key_PageUp && key->key() <= Qt::Key_Down;
        const QString typed = key->text();
        // A printable key pressed in the list without Ctrl or Alt goes to the search box instead.
        // Focus moves there with the cursor at the end, and the character is inserted only if
        // IsGeneralText accepts it. The key is consumed either way.
        if (!navigation && !typed.isEmpty() && typed.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            edtNewsSearch->setFocus();
            edtNewsSearch->end(false);
            if (IsGeneralText(typed))
                edtNewsSearch->insert(typed);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TNewsSection::resizeEvent(QResizeEvent* event)
{
    // The reload is deferred to the event loop, after the resize has settled, and passes
    // selectFirst false so the current row is kept; width changes of 12 pixels or less are
    // ignored.
    QWidget::resizeEvent(event);
    // The subjects were cut for another width.
    if (!m_rows.empty() && std::abs(lstboxNewsList->viewport()->width() - m_listWidth) > 12)
        QTimer::singleShot(0, this, [this] { LoadMessages(false, edtNewsSearch->text()); });
}

void TNewsSection::ShowStatementPanel(const TStatementView& view)
{
    lblBillingLastDate->setText(view.LastDate);
    lblBillingLastValue->setText(view.LastValue);
    lblBillingLastMonth->setText(view.LastMonth);
    lblBillingBalance->setText(view.Balance);
    // A clear balance shows in blue and any other balance in red, bold either way.
    Colour(lblBillingBalance, view.BalanceClear ? Colors::ServiceBlue : Colors::ErrorRed, true);
    lblBillingNote1->setText(view.Note1);
    lblBillingNote4->setText(view.Note4);
    lblBillingUpdate->setText(view.Update);
    // The separator line shows only when the view holds an available statement.
    lineBilling->setVisible(view.Available);
}

void TNewsSection::LoadStatement()
{
    // One transfer at a time: while a synchronisation or another request is under way the
    // statement waits for it instead of failing, and is asked for once the line is free.
    if (SyncInProgress || TransferInProgress()) {
        lblBillingNote1->setText(NewsText::StatementAsking);
        // Only one retry timer is pending at a time; further calls while waiting just keep the
        // "asking" note.
        if (!m_statementWaiting) {
            m_statementWaiting = true;
            // The request is retried every 200 ms while the line is busy, and retrying stops once
            // the section is hidden.
            QTimer::singleShot(200, this, [this] {
                m_statementWaiting = false;
                if (isVisible())
                    LoadStatement();
            });
        }
        return;
    }
    // Old figures are cleared before asking, so they are not shown as current while the request
    // runs.
    ShowStatementPanel(ComposeStatement(StatementUnavailableText(), {}));
    lblBillingNote1->setText(NewsText::StatementAsking);
    // The note is painted at once because the request runs before control returns to the normal
    // paint cycle.
    lblBillingNote1->repaint();
    // The request lets the window work meanwhile: the program may be closed before it ends.
    const QPointer<TNewsSection> self(this);
    const TStatementView view = FetchStatement(CurrentSessionValues());
    // If the section was destroyed during the request, the result is dropped.
    if (self)
        ShowStatementPanel(view);
}

void TNewsSection::PrintMessage()
{
    const int index = lstboxNewsList->currentRow();
    if (index < 0 || index >= int(m_rows.size())) {
        // With no valid row, nothing is printed and the user is told to choose a message.
        ShowInformation(NewsText::ChooseToPrint);
        return;
    }
    const TMessageRow& message = m_rows[size_t(index)];
    TMessagePrint print;
    print.Date = FormatDateTimeText(u"d \"de\" mmmm \"de\" yyyy, hh:nn \"hs\""_s, message.Date);
    print.From = MessageSender;
    print.To = MessageAddressee(message);
    print.Subject = message.Subject.trimmed();
    print.Body = message.Body.trimmed();
    ::PrintMessage(window(), print);
}

void TNewsSection::ContactService()
{
    // An empty address means the system data holds no contact mail, so the user is asked to update
    // the data instead.
    const QString address = ServiceContactEmail();
    if (address.isEmpty()) {
        ShowError(NewsText::NoServiceAddress);
        return;
    }
    // When SafeMailTo returns false, the error names the address it tried.
    if (!SafeMailTo(address))
        ShowError(NewsText::MailNotOpened.arg(address));
}

void TNewsSection::ReportPayment()
{
    // The dialog is modal and lives on the stack, so it exists only for the exec call.
    TfrmReportPayment dialog(this);
    dialog.exec();
}
