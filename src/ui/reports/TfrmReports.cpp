/*
 * The report dialog over a fixed dataset of properties, with three stacked pages: options and
 * destinations, a mail form, and the web result. The option controls feed Options(), which every
 * destination reads. Print, PDF and RTF check a row limit, then lay out or write the report
 * locally, and close the dialog on success. BeginWork, WorkProgress and EndWork drive the progress
 * bar and cancel button, and m_working stops a second run from starting meanwhile. Mail and web
 * send the synced property codes to the service and show errors on their own pages. ShowPage
 * switches pages and fits the dialog to the one shown.
 */
#include "ui/reports/TfrmReports.h"

#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "core/uTypes.h"
#include "db/uDB.h"
#include "records/BrokerData.h"
#include "records/ClientList.h"
#include "reports/Exports.h"
#include "reports/ReportPrint.h"
#include "reports/RtfWriter.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/SyncData.h"
#include "ui/reports/TfrmReportPreview.h"
#include "ui/widgets/FileDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QStringListModel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kMailSubject = u"Reporte de propiedades de Vodadez Korvel"_s;
const QString kMissingData = u"Ingrese el e-mail del destinatario y el asunto."_s;
const QString kInvalidMail = u"El e-mail ingresado no es válido."_s;
const QString kNoProperties =
    u"Ninguna de las propiedades del reporte fue enviada todavía al servicio: guarde y sincronice antes de enviarlas."_s;
const QString kPreparing = u"Preparando el reporte, espere por favor..."_s;
const QString kQrFailed = u"No se pudo mostrar el código QR del reporte; su dirección es la que figura abajo."_s;
const QString kRtfFailed = u"No se pudo crear el reporte en formato RTF: %1"_s;

// Destination buttons are tall and not auto-default, so Enter in the dialog never starts an
// output.
QPushButton* DestinationButton(QWidget* parent, const QString& name, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    b->setMinimumHeight(44);
    return b;
}

} // namespace

// The three pages must exist before ShowPage, which walks all of them.
TfrmReports::TfrmReports(TReportDataset rows, QWidget* parent) : QDialog(parent), m_rows(std::move(rows))
{
    setObjectName(u"TfrmReports"_s);
    setWindowTitle(u"Reportes"_s);
    m_pages = new QStackedWidget(this);
    BuildOptionsPage();
    BuildSendPage();
    BuildWebPage();
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_pages);
    ShowPage(layoutOptions);
    // Both types are chosen in turn so that their rules run: "Listado" stays.
    radioBrief->setChecked(true);
    radioList->setChecked(true);
    radioReportTypeChange();
    setFixedWidth(404 + 40);
}

void TfrmReports::BuildOptionsPage()
{
    layoutOptions = new QWidget(m_pages);
    layoutOptions->setObjectName(u"layoutOptions"_s);
    auto* v = new QVBoxLayout(layoutOptions);
    lblRows = new QLabel(layoutOptions);
    lblRows->setObjectName(u"lblRows"_s);
    // The singular or plural text is chosen by the record count, and the number is formatted with
    // FormatThousands.
    lblRows->setText(PluralText(u"%1 propiedad"_s, u"%1 propiedades"_s, m_rows.RecordCount())
                         .arg(FormatThousands(m_rows.RecordCount())));
    v->addWidget(lblRows);
    auto* types = new QHBoxLayout;
    radioList = new QRadioButton(u"Listado"_s, layoutOptions);
    radioList->setObjectName(u"radioList"_s);
    radioBrief = new QRadioButton(u"Ficha"_s, layoutOptions);
    radioBrief->setObjectName(u"radioBrief"_s);
    types->addWidget(radioList);
    types->addWidget(radioBrief);
    types->addStretch();
    v->addLayout(types);
    const auto box = [this, v](const QString& name, const QString& text) {
        auto* c = new QCheckBox(text, layoutOptions);
        c->setObjectName(name);
        v->addWidget(c);
        return c;
    };
    chkBriefFull = box(u"chkBriefFull"_s, u"Ficha completa"_s);
    chkBriefDesc = box(u"chkBriefDesc"_s, u"Ficha con descripción ampliada"_s);
    chkBriefPhotos = box(u"chkBriefPhotos"_s, u"Incluir fotografías"_s);
    chkBrokerData = box(u"chkBrokerData"_s, u"Incluir datos de la inmobiliaria"_s);
    chkBrokerLogo = box(u"chkBrokerLogo"_s, u"Incluir logo de la inmobiliaria"_s);
    auto* grid = new QGridLayout;
    btnPrinter = DestinationButton(layoutOptions, u"btnPrinter"_s, u"Imprimir"_s,
                                   u"Vista previa del reporte, para imprimirlo o guardarlo como PDF"_s);
    btnPdf = DestinationButton(layoutOptions, u"btnPdf"_s, u"PDF"_s, u"Guardar el reporte como documento PDF"_s);
    btnFile = DestinationButton(layoutOptions, u"btnFile"_s, u"Archivo"_s, u"Guardar el reporte en formato RTF"_s);
    btnEditor =
        DestinationButton(layoutOptions, u"btnEditor"_s, u"Editor"_s, u"Abrir el reporte en el procesador de textos"_s);
    btnMail = DestinationButton(layoutOptions, u"btnMail"_s, u"E-mail"_s, u"Enviar el reporte por e-mail"_s);
    btnWeb = DestinationButton(layoutOptions, u"btnWeb"_s, u"Web"_s,
                               u"Publicar el reporte como página web, con su enlace y código QR"_s);
    grid->addWidget(btnPrinter, 0, 0);
    grid->addWidget(btnPdf, 0, 1);
    grid->addWidget(btnFile, 0, 2);
    grid->addWidget(btnEditor, 1, 0);
    grid->addWidget(btnMail, 1, 1);
    grid->addWidget(btnWeb, 1, 2);
    v->addLayout(grid);
    lblWork = new QLabel(layoutOptions);
    lblWork->setObjectName(u"lblWork"_s);
    lblWork->setWordWrap(true);
    v->addWidget(lblWork);
    auto* work = new QHBoxLayout;
    pbarReport = new QProgressBar(layoutOptions);
    pbarReport->setObjectName(u"pbarReport"_s);
    btnCancelWork = new QPushButton(u"Cancelar"_s, layoutOptions);
    btnCancelWork->setObjectName(u"btnCancelWork"_s);
    btnCancelWork->setAutoDefault(false);
    work->addWidget(pbarReport, 1);
    work->addWidget(btnCancelWork);
    v->addLayout(work);
    pbarReport->hide();
    btnCancelWork->hide();
    m_pages->addWidget(layoutOptions);

    // Only the radio that turns on calls the handler, so a change of type runs the rules once, not
    // a second time for the radio turning off.
    connect(radioList, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            radioReportTypeChange();
    });
    connect(radioBrief, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            radioReportTypeChange();
    });
    // The three card checks are connected through toggled, so changes made in code also run their
    // rules.
    connect(chkBriefFull, &QCheckBox::toggled, this, &TfrmReports::chkBriefFullChange);
    connect(chkBriefDesc, &QCheckBox::toggled, this, &TfrmReports::chkBriefDescChange);
    connect(chkBriefPhotos, &QCheckBox::toggled, this, &TfrmReports::chkBriefPhotosChange);
    connect(btnPrinter, &QPushButton::clicked, this, &TfrmReports::btnPrinterClick);
    connect(btnPdf, &QPushButton::clicked, this, &TfrmReports::btnPdfClick);
    connect(btnFile, &QPushButton::clicked, this, [this] { btnFileClick(false); });
    connect(btnEditor, &QPushButton::clicked, this, [this] { btnFileClick(true); });
    connect(btnMail, &QPushButton::clicked, this, &TfrmReports::btnMailClick);
    connect(btnWeb, &QPushButton::clicked, this, &TfrmReports::btnWebClick);
    // Cancel only raises a flag. The work stops when its next progress call, made through
    // WorkProgress, returns false.
    connect(btnCancelWork, &QPushButton::clicked, this, [this] { m_cancel = true; });
}

void TfrmReports::BuildSendPage()
{
    layoutSend = new QWidget(m_pages);
    layoutSend->setObjectName(u"layoutSend"_s);
    auto* v = new QVBoxLayout(layoutSend);
    v->addWidget(new QLabel(u"Destinatario"_s, layoutSend));
    edtMailTo = new QLineEdit(layoutSend);
    edtMailTo->setObjectName(u"edtMailTo"_s);
    edtMailTo->setMaxLength(128);
    v->addWidget(edtMailTo);
    v->addWidget(new QLabel(u"Asunto"_s, layoutSend));
    edtSubject = new QLineEdit(layoutSend);
    edtSubject->setObjectName(u"edtSubject"_s);
    edtSubject->setMaxLength(80);
    v->addWidget(edtSubject);
    v->addWidget(new QLabel(u"Mensaje"_s, layoutSend));
    mmoMessage = new QPlainTextEdit(layoutSend);
    mmoMessage->setObjectName(u"mmoMessage"_s);
    mmoMessage->setTabChangesFocus(true);
    v->addWidget(mmoMessage, 1);
    chkSendCopy = new QCheckBox(u"Enviarme una copia del e-mail"_s, layoutSend);
    chkSendCopy->setObjectName(u"chkSendCopy"_s);
    v->addWidget(chkSendCopy);
    lblMsg = new QLabel(layoutSend);
    lblMsg->setObjectName(u"lblMsg"_s);
    lblMsg->setWordWrap(true);
    v->addWidget(lblMsg);
    auto* buttons = new QHBoxLayout;
    btnBack = new QPushButton(u"Volver"_s, layoutSend);
    btnBack->setObjectName(u"btnBack"_s);
    btnBack->setAutoDefault(false);
    btnCheck = new QPushButton(u"Revisar reporte"_s, layoutSend);
    btnCheck->setObjectName(u"btnCheck"_s);
    btnCheck->setAutoDefault(false);
    buttons->addWidget(btnBack);
    buttons->addStretch();
    buttons->addWidget(btnCheck);
    v->addLayout(buttons);
    m_pages->addWidget(layoutSend);

    // The agency's clients with an address, offered as "name <address>" while typing.
    const QStringList suggestions = ClientMailAddresses(CurrentAgencyCode());
    // The model is parented to the dialog. Case-insensitive contains-matching lets any part of a
    // name or address find a suggestion.
    auto* completer = new QCompleter(new QStringListModel(suggestions, this), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->popup()->setObjectName(u"lstMailSuggestions"_s);
    edtMailTo->setCompleter(completer);
    connect(edtMailTo, &QLineEdit::editingFinished, this, &TfrmReports::RecipientEdited);
    // Queued, RecipientEdited runs once the activation has been handled, so it sees the chosen
    // suggestion already in the field.
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this] { QMetaObject::invokeMethod(this, &TfrmReports::RecipientEdited, Qt::QueuedConnection); });
    // Only characters of addresses, and the blank between a name and its address.
    connect(edtMailTo, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString kept;
        for (const QChar c : text)
            if (c == u' ' || c == u'<' || c == u'>' || InCharClass(c, TCharClass::EmailChars) || c.isLetter())
                kept += c;
        // setText runs only when something was dropped; it does not emit textEdited, so this
        // handler is not re-entered.
        if (kept != text)
            edtMailTo->setText(kept);
    });
    connect(btnCheck, &QPushButton::clicked, this, &TfrmReports::btnCheckClick);
    connect(btnBack, &QPushButton::clicked, this, &TfrmReports::btnBackClick);
}

void TfrmReports::BuildWebPage()
{
    layoutWeb = new QWidget(m_pages);
    layoutWeb->setObjectName(u"layoutWeb"_s);
    auto* v = new QVBoxLayout(layoutWeb);
    imgQR = new QLabel(layoutWeb);
    imgQR->setObjectName(u"imgQR"_s);
    imgQR->setAlignment(Qt::AlignCenter);
    imgQR->setMinimumSize(200, 200);
    v->addWidget(imgQR, 1);
    v->addWidget(new QLabel(u"Dirección del reporte"_s, layoutWeb));
    edtURL = new QLineEdit(layoutWeb);
    edtURL->setObjectName(u"edtURL"_s);
    edtURL->setReadOnly(true);
    edtURL->setMaxLength(256);
    v->addWidget(edtURL);
    lblMsgQR = new QLabel(layoutWeb);
    lblMsgQR->setObjectName(u"lblMsgQR"_s);
    lblMsgQR->setWordWrap(true);
    v->addWidget(lblMsgQR);
    auto* buttons = new QHBoxLayout;
    btnBackWeb = new QPushButton(u"Volver"_s, layoutWeb);
    btnBackWeb->setObjectName(u"btnBackWeb"_s);
    btnCopyURL = new QPushButton(u"Copiar URL"_s, layoutWeb);
    btnCopyURL->setObjectName(u"btnCopyURL"_s);
    btnOpenLink = new QPushButton(u"Abrir en el navegador"_s, layoutWeb);
    btnOpenLink->setObjectName(u"btnOpenLink"_s);
    // None of the web page's buttons is auto-default, so Enter does not copy or open the link.
    for (QPushButton* b : {btnBackWeb, btnCopyURL, btnOpenLink})
        b->setAutoDefault(false);
    buttons->addWidget(btnBackWeb);
    buttons->addStretch();
    buttons->addWidget(btnCopyURL);
    buttons->addWidget(btnOpenLink);
    v->addLayout(buttons);
    m_pages->addWidget(layoutWeb);
    connect(btnBackWeb, &QPushButton::clicked, this, &TfrmReports::btnBackClick);
    // Both link buttons act on the trimmed field and do nothing when it is empty, as it is until a
    // web request succeeds.
    connect(btnCopyURL, &QPushButton::clicked, this, [this] {
        if (!edtURL->text().trimmed().isEmpty())
            QGuiApplication::clipboard()->setText(edtURL->text().trimmed());
    });
    connect(btnOpenLink, &QPushButton::clicked, this, [this] {
        if (!edtURL->text().trimmed().isEmpty())
            OpenUrl(edtURL->text().trimmed());
    });
}

void TfrmReports::ShowPage(QWidget* page)
{
    // The hidden pages do not count, so the dialog is as high as the page it shows.
    for (QWidget* p : {layoutOptions, layoutSend, layoutWeb})
        p->setSizePolicy(p == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                         p == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_pages->setCurrentWidget(page);
    // The page, the stack and then the dialog are each fitted in turn, so the dialog can shrink as
    // well as grow.
    page->adjustSize();
    m_pages->adjustSize();
    adjustSize();
}

// The radio is set first because changing the type clears "Ficha completa". Checking full then
// clears the description option and turns photos on through chkBriefFullChange.
void TfrmReports::PreselectFullCard()
{
    radioBrief->setChecked(true);
    chkBriefFull->setChecked(true);
}

// Brace initialisation follows the member order of TReportOptions: card, full, description,
// photos, broker data, broker logo. The six checks must stay in that order.
TReportOptions TfrmReports::Options() const
{
    return {radioBrief->isChecked(),     chkBriefFull->isChecked(),  chkBriefDesc->isChecked(),
            chkBriefPhotos->isChecked(), chkBrokerData->isChecked(), chkBrokerLogo->isChecked()};
}

// The card options are enabled only for "Ficha". Full and description are cleared on every type
// change, and photos is on for a card and off for a list. Switching to "Listado" leaves all three
// unchecked and disabled.
void TfrmReports::radioReportTypeChange()
{
    const bool card = radioBrief->isChecked();
    for (QCheckBox* c : {chkBriefFull, chkBriefDesc, chkBriefPhotos})
        c->setEnabled(card);
    chkBriefFull->setChecked(false);
    chkBriefDesc->setChecked(false);
    chkBriefPhotos->setChecked(card);
}

// Full excludes the extended description and needs photos. Unchecking the description here runs
// chkBriefDescChange, which then does nothing.
void TfrmReports::chkBriefFullChange()
{
    if (!chkBriefFull->isChecked())
        return;
    chkBriefDesc->setChecked(false);
    chkBriefPhotos->setChecked(true);
}

// Checking the extended description clears full, so the two are never both on.
void TfrmReports::chkBriefDescChange()
{
    if (chkBriefDesc->isChecked())
        chkBriefFull->setChecked(false);
}

void TfrmReports::chkBriefPhotosChange()
{
    // The full card always shows its photo column.
    if (chkBriefFull->isChecked() && !chkBriefPhotos->isChecked())
        chkBriefPhotos->setChecked(true);
}

QString TfrmReports::LimitMessage(int limit)
{
    return u"Este reporte admite hasta %1 propiedades. Reduzca la lista con los filtros, o elija un reporte "
           u"sin fotografías o de otro tipo."_s.arg(limit);
}

// With a limit of 200 and 250 rows, the message is shown and false is returned; the caller then
// stops.
bool TfrmReports::WithinLimit(int limit)
{
    if (m_rows.RecordCount() <= limit)
        return true;
    ShowInformation(LimitMessage(limit));
    return false;
}

// Both message labels are set because either page may be the one showing. repaint draws the text
// at once, before the request that follows runs.
void TfrmReports::Message(const QString& text, bool error)
{
    for (QLabel* label : {lblMsg, lblMsgQR}) {
        label->setText(text);
        label->setStyleSheet(error ? u"color: #EA1515; font-weight: bold;"_s
                                   : u"color: #6E6D72; font-weight: normal;"_s);
        label->repaint();
    }
}

// withLogo set only requests the logo when the logo option is on and sync is enabled. Photos are
// fetched only for a card with photos, and the compact card layout fetches only the first photo of
// each property.
TReportContext TfrmReports::PrepareContext(bool withLogo)
{
    TReportContext context;
    context.Options = Options();
    context.Broker = CurrentBroker;
    context.LogoFile = AgencyLogoFile();
    if (withLogo && context.Options.BrokerLogo && SyncEnabled) {
        // A logo that cannot be fetched leaves the agency's name in its place.
        RequestAgencyLogo(CurrentSessionValues());
    }
    if (context.Options.Card && context.Options.Photos) {
        const bool firstOnly = LayoutOf(context.Options) == TReportLayout::CardCompact;
        context.Photos =
            PhotoListFromPaths(FetchPhotos(CurrentSessionValues(), m_rows.CodeList(false), firstOnly, false));
    }
    return context;
}

// Every direct child of the options page except the progress bar, cancel button and work label is
// disabled. m_cancel is reset so an earlier cancel does not stop this run.
void TfrmReports::BeginWork(const QString& title)
{
    m_working = true;
    m_cancel = false;
    for (QWidget* w : layoutOptions->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != pbarReport && w != btnCancelWork && w != lblWork)
            w->setEnabled(false);
    lblWork->setText(title);
    // The maximum is at least 1, so zero rows never gives a 0..0 bar.
    pbarReport->setRange(0, std::max(1, m_rows.RecordCount()));
    pbarReport->setValue(0);
    pbarReport->show();
    btnCancelWork->show();
    btnCancelWork->setEnabled(true);
}

// Everything is enabled again, then the card rule is applied once more. Otherwise the card checks
// would be left enabled for a list.
void TfrmReports::EndWork()
{
    m_working = false;
    for (QWidget* w : layoutOptions->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setEnabled(true);
    const bool card = radioBrief->isChecked();
    for (QCheckBox* c : {chkBriefFull, chkBriefDesc, chkBriefPhotos})
        c->setEnabled(card);
    pbarReport->hide();
    btnCancelWork->hide();
}

// The text needs two placeholders: "(%1 de %2)" with 3 done of 10 shows "(3 de 10)". processEvents
// lets a Cancelar click arrive, and the returned value tells the work whether to go on. The
// maximum is at least 1, as in BeginWork.
TProgress TfrmReports::WorkProgress(const QString& text)
{
    return [this, text](qint64 done, qint64 total) {
        pbarReport->setMaximum(static_cast<int>(std::max<qint64>(1, total)));
        pbarReport->setValue(static_cast<int>(done));
        lblWork->setText(text.arg(done).arg(total));
        QCoreApplication::processEvents();
        return !m_cancel;
    };
}

// The limit is checked before any work starts. A null document after a cancel stays silent;
// otherwise the failure is reported with its text. Callers must handle a null result.
std::shared_ptr<TReportDocument> TfrmReports::LayoutDocument()
{
    const TReportOptions o = Options();
    const int limit = PrintLimit(o);
    if (!WithinLimit(limit))
        return {};
    BeginWork(u"Procesando, espere por favor..."_s);
    const TReportContext context = PrepareContext(true);
    QString error;
    std::shared_ptr<TReportDocument> doc =
        LayoutPropertyReport(context, m_rows, WorkProgress(u"Procesando, espere por favor... (%1 de %2)"_s), &error);
    EndWork();
    lblWork->clear();
    if (!doc && !m_cancel)
        ShowError(u"No se pudo crear el reporte: "_s + error);
    return doc;
}

void TfrmReports::btnPrinterClick()
{
    // Clicks that arrive through processEvents while work runs are ignored.
    if (m_working)
        return;
    const std::shared_ptr<TReportDocument> doc = LayoutDocument();
    if (!doc)
        return;
    // The preview's parent is the window this dialog came from, so the preview takes that window's
    // size rather than this narrow dialog's. The dialog closes after the preview does.
    TfrmReportPreview preview(doc, window()->parentWidget() ? window()->parentWidget() : this);
    OpenPreview = &preview;
    preview.exec();
    OpenPreview = nullptr;
    accept();
}

QString TfrmReports::ChooseFile(const QString& filter, const QString& suffix, const QString& proposed)
{
    TFileQuestion question;
    question.Title = u"Guardar el reporte"_s;
    question.Filters = {filter};
    question.DefaultSuffix = suffix;
    question.Proposed = proposed;
    return AskSaveFile(this, question);
}

void TfrmReports::btnPdfClick()
{
    // The limit is checked before asking for a file, so no path is chosen for a report that cannot
    // be made; LayoutDocument checks it again.
    if (m_working || !WithinLimit(PrintLimit(Options())))
        return;
    const QString path = ChooseFile(u"Documento PDF (*.pdf)"_s, u"pdf"_s, ExportFileName(u"Reporte"_s, u".pdf"_s));
    if (path.isEmpty())
        return;
    const std::shared_ptr<TReportDocument> doc = LayoutDocument();
    if (!doc)
        return;
    // The second BeginWork resets m_cancel, so a cancel during layout has already returned above.
    // Only a cancel while saving reaches the branch below, and then the error text stays in
    // lblWork without a message box.
    BeginWork(u"Guardando el reporte en PDF..."_s);
    QString error;
    const bool ok = SaveDocumentPdf(*doc, path, WorkProgress(u"Creando página %1 de %2..."_s), &error);
    EndWork();
    if (!ok) {
        lblWork->setText(error);
        if (!m_cancel)
            ShowError(error);
        return;
    }
    lblWork->setText(u"Reporte creado correctamente"_s);
    accept();
}

void TfrmReports::btnFileClick(bool editor)
{
    if (m_working || !WithinLimit(PrintLimit(Options())))
        return;
    // The colons in the time are replaced by "-" so the stamp can be part of a file name.
    const QString stamp = DateTimeToDbText(QDateTime::currentDateTime()).replace(u':', u'-');
    QString path;
    if (!editor) {
        path = ChooseFile(u"Formato RTF (*.rtf)"_s, u"rtf"_s, u"Reporte_"_s + stamp + u".rtf"_s);
        if (path.isEmpty())
            return;
    } else {
        // The editor copy goes to the temp folder under the stamp and a random number below
        // 2147483647, so repeated reports do not share a name.
        path = QDir::tempPath() + u'/' + stamp + u'_' +
               QString::number(QRandomGenerator::global()->bounded(2147483647)) + u"_Reporte.rtf"_s;
    }
    BeginWork(u"Reporte en formato RTF\nCreando el archivo..."_s);
    const TReportContext context = PrepareContext(true);
    TRtfWriter writer(context);
    QString error;
    const TProgress progress = WorkProgress(u"Reporte en formato RTF\nCreando el archivo... (%1 de %2)"_s);
    // The card or list writer is chosen by the report type in the options.
    const bool ok = context.Options.Card ? writer.WriteCardReport(m_rows, path, progress, &error)
                                         : writer.WriteListReport(m_rows, path, progress, &error);
    EndWork();
    if (!ok) {
        // The dialog stays, with the reason, so the person can choose another folder.
        lblWork->setText(m_cancel ? u"Se canceló la creación del reporte."_s : QString());
        if (!m_cancel)
            ShowError(kRtfFailed.arg(error));
        return;
    }
    // The written file is opened with the program the system associates with it.
    if (editor)
        ShellOpen(path);
    accept();
}

void TfrmReports::btnMailClick()
{
    // Mail uses the service's limit, not the print limit. The subject is defaulted only when
    // empty, so a typed subject survives going back and forth.
    if (m_working || !WithinLimit(kReportLimitService))
        return;
    if (edtSubject->text().isEmpty())
        edtSubject->setText(kMailSubject);
    Message({}, false);
    ShowPage(layoutSend);
    edtMailTo->setFocus();
}

void TfrmReports::RecipientEdited()
{
    // "Name <address>" as a suggestion fills it: only the address goes.
    QString text = edtMailTo->text();
    const qsizetype open = text.indexOf(u'<');
    if (open >= 0)
        text = text.mid(open + 1).remove(u'>');
    text = text.trimmed();
    if (text != edtMailTo->text())
        edtMailTo->setText(text);
}

void TfrmReports::btnCheckClick()
{
    Message({}, false);
    RecipientEdited();
    const QString typed = edtMailTo->text().trimmed();
    // The typed address stays in the field: emptying it would show the missing-data
    // message instead of saying that the address is wrong.
    const QString recipient = FilterChars(3, typed);
    edtSubject->setText(edtSubject->text().trimmed());
    const QString body = mmoMessage->toPlainText().trimmed();
    mmoMessage->setPlainText(body);
    // Missing data is reported before a wrong address, with the focus back on the recipient.
    if (typed.isEmpty() || edtSubject->text().isEmpty()) {
        Message(kMissingData, true);
        edtMailTo->setFocus();
        return;
    }
    // Any character that FilterChars drops makes the address count as invalid, as does one that
    // IsEmail rejects.
    if (recipient.isEmpty() || recipient != typed || !IsEmail(recipient)) {
        Message(kInvalidMail, true);
        edtMailTo->setFocus();
        return;
    }
    // An empty code list stops here, before anything is sent.
    const QString codes = m_rows.CodeList(true);
    if (codes.isEmpty()) {
        Message(kNoProperties, true);
        return;
    }
    Message(kPreparing, false);
    PauseWithEvents(250);
    TReportRequest request;
    request.MailTo = recipient;
    request.Subject = edtSubject->text();
    request.Body = body;
    request.Options = ReportParameterString(Options());
    request.PropertyList = codes;
    request.SendCopy = chkSendCopy->isChecked();
    QString url;
    // An empty error text means success. The returned address is opened in the browser and the
    // dialog closes.
    const QString error = RequestMailReport(CurrentSessionValues(), request, url);
    if (!error.isEmpty()) {
        Message(error, true);
        edtMailTo->setFocus();
        return;
    }
    OpenUrl(url);
    accept();
}

void TfrmReports::btnWebClick()
{
    if (m_working || !WithinLimit(kReportLimitService))
        return;
    // The URL and picture are cleared and the web page is shown before the request, so no earlier
    // result stays in view and messages appear there.
    edtURL->clear();
    imgQR->clear();
    Message({}, false);
    ShowPage(layoutWeb);
    const QString codes = m_rows.CodeList(true);
    if (codes.isEmpty()) {
        Message(kNoProperties, true);
        return;
    }
    Message(kPreparing, false);
    PauseWithEvents(250);
    TReportRequest request;
    // The subject comes from the mail page's field, trimmed, and may be empty if mail was never
    // opened.
    request.Subject = edtSubject->text().trimmed();
    request.Options = ReportParameterString(Options());
    request.PropertyList = codes;
    QString url;
    QByteArray qr;
    const QString error = RequestWebReport(CurrentSessionValues(), request, url, qr);
    if (!error.isEmpty()) {
        Message(error, true);
        return;
    }
    // The address is what the person needs; a picture that cannot be shown must not hide it.
    edtURL->setText(url);
    edtURL->setCursorPosition(0);
    QImage picture;
    // A missing or undecodable picture leaves the address in the field and explains that only the
    // QR could not be shown.
    if (qr.isEmpty() || !picture.loadFromData(qr)) {
        Message(kQrFailed, true);
        return;
    }
    // Fast, unsmoothed scaling to 220x220 keeps the edges of the code's squares sharp.
    imgQR->setPixmap(QPixmap::fromImage(picture.scaled(QSize(220, 220), Qt::KeepAspectRatio, Qt::FastTransformation)));
    Message({}, false);
}

void TfrmReports::btnBackClick()
{
    // Messages are cleared before returning, so they do not reappear on the next visit to a page.
    Message({}, false);
    ShowPage(layoutOptions);
}
