/*
 * Actions offered on a property's card: sharing it on a social network, opening its web page,
 * saving its QR image or photos, denouncing it and asking for a visit. Each entry function returns
 * at once for a code that is not positive or that IsLocalCode marks. Otherwise it either calls the
 * service itself or opens a modal dialog. TCaptchaDialog supplies the security-code field, its
 * drawn image, the message line and the two buttons. TfrmReportProp and TfrmVisitProp call
 * BuildCaptcha after creating their message box, check their fields locally and then make a single
 * request, comparing the typed code with the digest held in one file-level variable.
 */
#include "ui/listings/CardActions.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/uDB.h"
#include "records/BrokerData.h"
#include "records/ClientList.h"
#include "records/UserData.h"
#include "sync/Captcha.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/SyncData.h"
#include "ui/widgets/ClickLabel.h"
#include "ui/widgets/FileDialogs.h"
#include "ui/widgets/Style.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringListModel>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace CardActionText {
const QString Connecting = u"Conectando con el servicio..."_s;
const QString Sending = u"Enviando..."_s;
const QString WrongCode = u"El código de seguridad no coincide con el de la imagen."_s;
const QString ReasonTooShort = u"Explique el motivo de la denuncia en al menos 15 caracteres."_s;
const QString Denounced = u"Recibimos su denuncia. La revisaremos a la brevedad."_s;
const QString VisitSent = u"El pedido de visita se envió a la inmobiliaria de la propiedad."_s;
const QString VisitPast = u"La fecha y hora de la visita no pueden ser anteriores al momento actual."_s;
const QString SellerShort = u"El nombre del vendedor debe tener al menos 3 caracteres."_s;
const QString SellerChars = u"El nombre del vendedor tiene caracteres no válidos."_s;
const QString ClientShort = u"El nombre del cliente debe tener al menos 3 caracteres."_s;
const QString ClientChars = u"El nombre del cliente tiene caracteres no válidos."_s;
const QString BodyShort = u"El mensaje debe tener al menos 15 caracteres."_s;
const QString BodyChars = u"El mensaje tiene caracteres no válidos."_s;
const QString QrFailed = u"No se pudo obtener el código QR de la propiedad."_s;
const QString QrSaved = u"El código QR se guardó en %1."_s;
const QString QrNotSaved = u"No se pudo guardar el código QR en %1."_s;
const QString PhotosSaved = u"Las fotos de la propiedad se guardaron en %1."_s;
const QString PhotosNotAllSaved = u"No se pudieron guardar todas las fotos de la propiedad en %1."_s;
const QString NoPhotos = u"La propiedad no tiene fotos para guardar."_s;
const QString BadLink = u"El enlace recibido del servicio no es una dirección web válida."_s;
const QString DenounceSubject = u"Denuncia de la propiedad "_s;
const QString VisitOpening = u"Solicito coordinar una visita a la propiedad para un cliente."_s;
} // namespace CardActionText

using namespace CardActionText;

namespace {

// The networks' share pages. Each argument arrives percent-encoded.
const QString kFacebookShare = u"https://www.facebook.com/sharer/sharer.php?u=%1&t=%2"_s;
const QString kTwitterShare = u"https://twitter.com/intent/tweet?url=%1&text=%2"_s;
const QString kGoogleShare = u"https://plus.google.com/share?url=%1"_s;

// Percent-encodes every character outside the URL unreserved set and returns the ASCII result as
// text, ready to be one query value.
QString Encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QLabel* Caption(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLineEdit* ReadOnlyField(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    // Click focus only, so Tab skips these read-only fields and moves between the controls that
    // can be edited.
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

// A network's mark, drawn: the program ships no third-party logos.
QPixmap NetworkMark(const QColor& colour, const QString& letters)
{
    QPixmap picture(40, 40);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 40, 40), 8, 8);
    QFont font = painter.font();
    font.setBold(true);
    // Two letters are drawn at 16 pixels and one letter at 22, so that either fits inside the
    // 40-pixel square.
    font.setPixelSize(letters.size() > 1 ? 16 : 22);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, letters);
    return picture;
}

void SetMessageStyle(QLabel* label, const QString& text, bool error)
{
    // Errors are shown in bold red and other messages in grey; an empty text in the error style
    // simply blanks the line.
    label->setStyleSheet(error ? u"color: #EA1515; font-weight: bold;"_s : u"color: #6E6D72;"_s);
    label->setText(text);
}

} // namespace

// Builds the network page's address for a link returned by the service. Returns an empty string,
// with error set to BadLink, when the decoded link is not an absolute web address or the channel
// is not one of the three known ones.
QString ShareAddress(int channel, const QString& link, const QString& summary, QString& error)
{
    error.clear();
    // The service hands the link out encoded for a query; it is checked as the address it
    // stands for and then encoded once for the network's page.
    const QString plain = QUrl::fromPercentEncoding(link.trimmed().toUtf8());
    // An absolute http or https address: a link without its scheme is not one the service
    // hands out.
    if (SafeWebAddress(plain).isEmpty() || QUrl(plain).scheme().isEmpty()) {
        // Only the first 200 characters of the refused link are written to the log.
        WriteLog(u"$3109"_s, u"Enlace rechazado: "_s + link.left(200));
        error = BadLink;
        return {};
    }
    // The decoded address is encoded as one query value, so its own slashes and ampersands cannot
    // split the network page's query. Only the Twitter text is passed through SanitizeText before
    // it is encoded.
    switch (channel) {
    case ShareFacebook:
        return kFacebookShare.arg(Encoded(plain), Encoded(summary));
    case ShareTwitter:
        return kTwitterShare.arg(Encoded(plain), Encoded(SanitizeText(summary, true, 95)));
    case ShareGoogle:
        return kGoogleShare.arg(Encoded(plain));
    default:
        error = BadLink;
        return {};
    }
}

QString SavedPhotoName(qint64 code, int index)
{
    // Names a saved photo from the formatted property code and its one-based index padded by
    // ZeroPad; index 1 gives the same _01.jpg ending that SavePropertyPhotos proposes.
    return FormatCode(code) + u'_' + ZeroPad(index, 2) + u".jpg"_s;
}

QString AskSaveFileName(QWidget* parent, const QString& title, const QString& defaultName, const QString& filter)
{
    TFileQuestion question;
    question.Title = title;
    question.Filters = {filter};
    question.Proposed = defaultName;
    // An empty result is what every caller here takes as a reason to stop without doing anything.
    return AskSaveFile(parent, question);
}

void ShareProperty(QWidget* parent, qint64 code, const QString& summary)
{
    if (code <= 0 || IsLocalCode(code))
        return;
    TfrmShare dialog(code, summary, parent);
    dialog.exec();
}

void OpenPropertyWebPage(qint64 code)
{
    if (code <= 0 || IsLocalCode(code))
        return;
    QString url;
    // The request's error text is shown instead of opening anything. The link comes back encoded
    // for a query and is decoded before ShellOpen receives it.
    const QString error = RequestShareLink(CurrentSessionValues(), int(code), 18, url);
    if (!error.isEmpty()) {
        ShowError(error);
        return;
    }
    ShellOpen(QUrl::fromPercentEncoding(url.toUtf8()));
}

void SavePropertyQR(QWidget* parent, qint64 code)
{
    if (code <= 0 || IsLocalCode(code))
        return;
    // The file is asked for before the request is made, so dismissing the save dialog costs no
    // call to the service.
    const QString file = AskSaveFileName(parent, u"Guardar código QR"_s, u"Código QR "_s + FormatCode(code) + u".png"_s,
                                         u"Imagen PNG (*.png)"_s);
    if (file.isEmpty())
        return;
    QByteArray png;
    const QString error = RequestPropertyQR(CurrentSessionValues(), int(code), png);
    if (!error.isEmpty()) {
        ShowError(QrFailed + u"\r\n\r\n"_s + error);
        return;
    }
    // An empty answer counts as a failure even when the request reported no error.
    if (!png.isEmpty() && WriteBytesFile(file, png))
        ShowInformation(QrSaved.arg(QDir::toNativeSeparators(file)));
    else
        ShowError(QrNotSaved.arg(QDir::toNativeSeparators(file)));
}

// Returns true only when every photo was copied. No photos, an empty file choice or any failed
// copy all return false.
bool SavePropertyPhotos(QWidget* parent, qint64 code)
{
    if (code <= 0 || IsLocalCode(code))
        return false;
    // Missing photo files are fetched first, as the card's download link does.
    const QStringList photos = FetchPhotos(CurrentSessionValues(), QString::number(code), false, true);
    if (photos.isEmpty()) {
        ShowInformation(NoPhotos);
        return false;
    }
    const QString file =
        AskSaveFileName(parent, u"Guardar fotos"_s, FormatCode(code) + u"_01.jpg"_s, u"Imagen JPEG (*.jpg)"_s);
    if (file.isEmpty())
        return false;
    // The chosen file only fixes the folder: each photo is written there under SavedPhotoName,
    // whatever name was typed.
    const QString folder = QFileInfo(file).absolutePath();
    int saved = 0;
    // An exception ends the loop early. saved keeps the number of copies made so far, for example
    // 2 of 5, and the comparison below reports the shortfall.
    try {
        for (int i = 0; i < photos.size(); ++i)
            saved += CopyFileOver(photos[i], folder + u'/' + SavedPhotoName(code, i + 1)) ? 1 : 0;
    } catch (const std::exception& e) {
        WriteLog(u"$8016"_s, QString::fromUtf8(e.what()));
    }
    // A failure, thrown or not, must reach the person: some photos are not where they
    // were told to look.
    if (saved == photos.size()) {
        ShowInformation(PhotosSaved.arg(QDir::toNativeSeparators(folder)));
        return true;
    }
    WriteLog(u"$8016"_s, u"Prop=%1; %2 de %3 fotos guardadas"_s.arg(code).arg(saved).arg(photos.size()));
    ShowError(PhotosNotAllSaved.arg(QDir::toNativeSeparators(folder)));
    return false;
}

void DenounceProperty(QWidget* parent, qint64 code)
{
    if (code <= 0 || IsLocalCode(code))
        return;
    TfrmReportProp dialog(code, parent);
    dialog.exec();
}

void RequestPropertyVisit(QWidget* parent, qint64 code, const QString& address)
{
    if (code <= 0 || IsLocalCode(code))
        return;
    TfrmVisitProp dialog(parent);
    // PropCode and PropAddr are set before exec, because the dialog fills its fields from them
    // when it is first shown.
    dialog.PropCode = code;
    dialog.PropAddr = address;
    dialog.exec();
}

// --- Share ---------------------------------------------------------------------------------

TfrmShare::TfrmShare(qint64 code, const QString& summary, QWidget* parent)
    : QDialog(parent), m_code(code), m_summary(summary)
{
    setObjectName(u"TfrmShare"_s);
    setWindowTitle(u"Compartir la propiedad en redes sociales"_s);
    setModal(true);
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    auto* title = Caption(this, u"lblTitle"_s, u"Compartir la propiedad %1"_s.arg(FormatCode(code)));
    SetStyleRole(title, u"title"_s);
    column->addWidget(title);
    auto* intro = Caption(this, u"lblIntro"_s, u"Elija la red social en la que desea publicar la propiedad:"_s);
    intro->setWordWrap(true);
    column->addWidget(intro);
    // Adds one row per network, holding the drawn mark and a radio button; clicking the mark
    // checks that radio, so either control picks the channel.
    const auto choice = [&](QRadioButton*& radio, TClickLabel*& image, const QString& name, const QString& text,
                            const QColor& colour, const QString& letters) {
        auto* row = new QHBoxLayout;
        image = new TClickLabel(this);
        image->setObjectName(u"img"_s + name);
        image->setPixmap(NetworkMark(colour, letters));
        image->setCursor(Qt::PointingHandCursor);
        radio = new QRadioButton(text, this);
        radio->setObjectName(u"radio"_s + name);
        connect(image, &TClickLabel::clicked, radio, [radio] { radio->setChecked(true); });
        row->addWidget(image);
        row->addWidget(radio, 1);
        column->addLayout(row);
    };
    choice(radioFacebook, imgFacebook, u"Facebook"_s, u"Facebook"_s, QColor(0x3B5998), u"f"_s);
    choice(radioTwitter, imgTwitter, u"Twitter"_s, u"Twitter"_s, QColor(0x1DA1F2), u"t"_s);
    choice(radioGoogle, imgGoogle, u"Google"_s, u"Google+"_s, QColor(0xDB4437), u"G+"_s);
    // Facebook starts checked, which matches the channel Share falls back to.
    radioFacebook->setChecked(true);
    lblMsg = Caption(this, u"lblMsg"_s, QString());
    lblMsg->setWordWrap(true);
    // Room for two lines is reserved, so a message that appears does not change the dialog's
    // height.
    lblMsg->setMinimumHeight(lblMsg->fontMetrics().height() * 2);
    SetMessageStyle(lblMsg, QString(), true);
    column->addWidget(lblMsg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(u"Compartir"_s, this);
    btnOk->setObjectName(u"btnOk"_s);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"Finalizar"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    // Share leaves the dialog open after the browser opens, so other networks can be tried; only
    // Finalizar closes it.
    connect(btnOk, &QPushButton::clicked, this, [this] { Share(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmShare::Share()
{
    lblMsg->clear();
    // When neither of the other two is checked, Facebook is used.
    const int channel = radioTwitter->isChecked()  ? ShareTwitter
                        : radioGoogle->isChecked() ? ShareGoogle
                                                   : ShareFacebook;
    SetMessageStyle(lblMsg, Connecting, false);
    // Painted at once, so the text is visible while the request below runs, before control returns
    // to the event loop.
    lblMsg->repaint();
    QString link;
    QString error = RequestShareLink(CurrentSessionValues(), int(m_code), channel, link);
    QString address;
    // ShareAddress runs only after a successful request and may set error itself. The browser
    // opens only when both steps left error empty.
    if (error.isEmpty())
        address = ShareAddress(channel, link, m_summary, error);
    if (error.isEmpty() && !SafeOpenUrl(address))
        error = u"No se pudo abrir el navegador para compartir la propiedad."_s;
    // On success error is empty, so the Connecting text is replaced by a blank line.
    SetMessageStyle(lblMsg, error, true);
}

// --- Picture code --------------------------------------------------------------------------

namespace {
// The code last drawn in a request dialog: only its digest is kept.
QString g_captchaDigest;
} // namespace

QString TCaptchaDialog::CaptchaDigestKept() const
{
    return g_captchaDigest;
}

// Creates the controls that each subclass lays out itself, then draws the first code. It must run
// before a subclass uses edtCAPTCHA, imgCaptcha, lblMsg or the two buttons. afterEnter is the
// widget that Return in the code field sends the focus to.
void TCaptchaDialog::BuildCaptcha(QWidget* afterEnter)
{
    m_afterEnter = afterEnter;
    edtCAPTCHA = new QLineEdit(this);
    edtCAPTCHA->setObjectName(u"edtCAPTCHA"_s);
    // Four characters at most; the length check in eventFilter relies on this maximum.
    edtCAPTCHA->setMaxLength(4);
    edtCAPTCHA->setAlignment(Qt::AlignCenter);
    QFont large = edtCAPTCHA->font();
    large.setPixelSize(20);
    large.setBold(true);
    edtCAPTCHA->setFont(large);
    edtCAPTCHA->setFixedSize(110, 40);
    edtCAPTCHA->installEventFilter(this);
    imgCaptcha = new TClickLabel(this);
    imgCaptcha->setObjectName(u"imgCaptcha"_s);
    imgCaptcha->setFixedSize(140, 40);
    imgCaptcha->setCursor(Qt::PointingHandCursor);
    imgCaptcha->setToolTip(u"Haga clic en la imagen para obtener otro código"_s);
    // Clicking the image empties the field and draws a new code, which replaces the shared digest.
    connect(imgCaptcha, &TClickLabel::clicked, this, [this] {
        edtCAPTCHA->clear();
        NewCaptcha();
    });
    lblMsg = Caption(this, u"lblMsg"_s, QString());
    lblMsg->setWordWrap(true);
    lblMsg->setMinimumHeight(lblMsg->fontMetrics().height() * 2);
    btnSendReport = new QPushButton(this);
    btnSendReport->setObjectName(u"btnSendReport"_s);
    btnSendReport->setAutoDefault(false);
    btnCancel = new QPushButton(u"Cancelar"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    NewCaptcha();
}

void TCaptchaDialog::NewCaptcha()
{
    QImage image;
    // CaptchaImage draws into image at the label's size, and only the digest of its result is
    // stored for later comparison.
    g_captchaDigest = CaptchaDigest(CaptchaImage(image, imgCaptcha->size()));
    imgCaptcha->setPixmap(QPixmap::fromImage(image));
}

void TCaptchaDialog::Say(const QString& text, bool error)
{
    // A message that is not an error is painted and held for 250 milliseconds while events run, so
    // "Sending" can be read before the request starts. Errors are shown without the pause.
    SetMessageStyle(lblMsg, text, error);
    if (!error) {
        lblMsg->repaint();
        PauseWithEvents(250);
    }
}

bool TCaptchaDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (watched == edtCAPTCHA) {
            // Return or Enter in the code field never submits the form; it only moves the focus to
            // the widget given to BuildCaptcha.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (m_afterEnter)
                    m_afterEnter->setFocus();
                return true;
            }
            if (!typed.isEmpty() && typed.at(0).isPrint()) {
                const QChar c = typed.at(0);
                const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
                // Only ASCII letters are inserted, upper-cased, and every other printable key is
                // swallowed. The limit allows one more character when text is selected, because
                // the insert replaces the selection. With four letters and nothing selected, 4 < 4
                // fails and the key is dropped; with one letter selected, 4 < 5 lets it replace
                // that letter.
                if (letter &&
                    edtCAPTCHA->text().size() < edtCAPTCHA->maxLength() + (edtCAPTCHA->hasSelectedText() ? 1 : 0))
                    edtCAPTCHA->insert(QString(c.toUpper()));
                return true;
            }
        } else if (m_generalText.contains(static_cast<QWidget*>(watched))) {
            if (!typed.isEmpty() && typed.at(0).isPrint() && !IsGeneralText(typed))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- Denounce ------------------------------------------------------------------------------

TfrmReportProp::TfrmReportProp(qint64 code, QWidget* parent) : TCaptchaDialog(parent), m_code(code)
{
    setObjectName(u"TfrmReportProp"_s);
    setWindowTitle(u"Denunciar propiedad"_s);
    setModal(true);
    setFixedWidth(404);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(4);
    edtTo = ReadOnlyField(this, u"edtTo"_s);
    edtSubject = ReadOnlyField(this, u"edtSubject"_s);
    mmoBody = new QPlainTextEdit(this);
    mmoBody->setObjectName(u"mmoBody"_s);
    mmoBody->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmoBody->setTabChangesFocus(true);
    mmoBody->setFixedHeight(120);
    mmoBody->installEventFilter(this);
    m_generalText = {mmoBody};
    // At most 4096 characters: a paste beyond them is cut.
    connect(mmoBody, &QPlainTextEdit::textChanged, this, [this] {
        // The blocker keeps the shortening from firing textChanged again, and the caret is put
        // back at the end after setPlainText.
        if (mmoBody->toPlainText().size() > 4096) {
            const QSignalBlocker quiet(mmoBody);
            mmoBody->setPlainText(mmoBody->toPlainText().left(4096));
            mmoBody->moveCursor(QTextCursor::End);
        }
    });
    // Return in the code field moves the focus on to the message box.
    BuildCaptcha(mmoBody);
    btnSendReport->setText(u"Denunciar"_s);
    const auto field = [&](const QString& name, const QString& text, QWidget* input) {
        auto* label = Caption(this, name, text);
        label->setBuddy(input);
        column->addWidget(label);
        column->addWidget(input);
        column->addSpacing(6);
    };
    field(u"lblTo"_s, u"Para"_s, edtTo);
    field(u"lblSubject"_s, u"Asunto"_s, edtSubject);
    auto* codeCaption = Caption(this, u"lblCAPTCHA"_s, u"Código de seguridad"_s);
    codeCaption->setBuddy(edtCAPTCHA);
    column->addWidget(codeCaption);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(edtCAPTCHA);
    codeRow->addWidget(imgCaptcha);
    codeRow->addStretch(1);
    column->addLayout(codeRow);
    column->addSpacing(6);
    field(u"lblBody"_s, u"Motivo de la denuncia"_s, mmoBody);
    column->addWidget(lblMsg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSendReport);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    // The addressee and the subject are fixed; these read-only fields only display them.
    edtTo->setText(Config::AppTitle);
    edtSubject->setText(DenounceSubject + FormatCode(code));
    connect(btnSendReport, &QPushButton::clicked, this, [this] { Send(); });
    // Tab runs through the code, the message, Send and Cancel, skipping the read-only fields.
    setTabOrder(edtCAPTCHA, mmoBody);
    setTabOrder(mmoBody, btnSendReport);
    setTabOrder(btnSendReport, btnCancel);
    edtCAPTCHA->setFocus();
}

// The code is checked before the reason, so a wrong code is reported even when the reason is also
// too short. Only when both pass is the denouncement sent.
void TfrmReportProp::Send()
{
    Say(Sending, false);
    // The code is normalised in the field itself, so the person sees exactly what gets compared.
    edtCAPTCHA->setText(edtCAPTCHA->text().trimmed().toUpper());
    const QString reason = mmoBody->toPlainText().trimmed();
    // The trimmed reason is written back into the box only when trimming changed it.
    if (reason != mmoBody->toPlainText())
        mmoBody->setPlainText(reason);
    QString error;
    if (!CaptchaMatches(edtCAPTCHA->text(), g_captchaDigest))
        error = WrongCode;
    else if (reason.size() < 15)
        error = ReasonTooShort;
    else
        error = RequestDenounceProperty(CurrentSessionValues(), int(m_code), reason);
    // After the confirmation message, success closes the dialog through reject. An error instead
    // stays in the message line and the focus returns to the code.
    if (error.isEmpty()) {
        ShowInformation(Denounced);
        reject();
        return;
    }
    Say(error, true);
    edtCAPTCHA->setFocus();
}

// --- Visit request -------------------------------------------------------------------------

TfrmVisitProp::TfrmVisitProp(QWidget* parent) : TCaptchaDialog(parent)
{
    setObjectName(u"TfrmVisitProp"_s);
    setWindowTitle(u"Pedido de visita"_s);
    setModal(true);
    setFixedWidth(484);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    edtTo = ReadOnlyField(this, u"edtTo"_s);
    edtPropCode = ReadOnlyField(this, u"edtPropCode"_s);
    edtPropAddr = ReadOnlyField(this, u"edtPropAddr"_s);
    edtDate = new QDateEdit(this);
    edtDate->setObjectName(u"edtDate"_s);
    edtDate->setDisplayFormat(u"dd/MM/yyyy"_s);
    edtDate->setCalendarPopup(true);
    edtTime = new QTimeEdit(this);
    edtTime->setObjectName(u"edtTime"_s);
    edtTime->setDisplayFormat(u"HH:mm"_s);
    edtUser = new QLineEdit(this);
    edtUser->setObjectName(u"edtUser"_s);
    edtUser->setMaxLength(128);
    cboClient = new QComboBox(this);
    cboClient->setObjectName(u"cboClient"_s);
    cboClient->setEditable(true);
    cboClient->setInsertPolicy(QComboBox::NoInsert);
    cboClient->setMaxVisibleItems(10);
    // Return inserts nothing into the combo, and its line takes at most 128 characters, the same
    // as the seller field.
    cboClient->lineEdit()->setMaxLength(128);
    // The names found as the person types drop down under the line without taking its keys,
    // which a combo's own list would.
    m_clientNames = new QStringListModel(this);
    auto* completer = new QCompleter(m_clientNames, this);
    // The completer shows the model's names unfiltered; the filtering by the typed text happens in
    // ActiveClientNames, called from ReloadClients.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    cboClient->setCompleter(completer);
    cboClient->lineEdit()->installEventFilter(this);
    // The combo is the line's focus proxy and hands it the keys without its filters: the
    // keys are watched on the combo.
    cboClient->installEventFilter(this);
    mmoBody = new QPlainTextEdit(this);
    mmoBody->setObjectName(u"mmoBody"_s);
    mmoBody->setTabChangesFocus(true);
    mmoBody->setFixedHeight(110);
    mmoBody->installEventFilter(this);
    edtUser->installEventFilter(this);
    // Both the message and the seller name refuse text that IsGeneralText rejects, through the
    // base class eventFilter.
    m_generalText = {mmoBody, edtUser};
    connect(mmoBody, &QPlainTextEdit::textChanged, this, [this] {
        if (mmoBody->toPlainText().size() > 4096) {
            const QSignalBlocker quiet(mmoBody);
            mmoBody->setPlainText(mmoBody->toPlainText().left(4096));
            mmoBody->moveCursor(QTextCursor::End);
        }
    });
    BuildCaptcha(mmoBody);
    btnSendReport->setText(u"Enviar"_s);

    // line counts the grid rows: each call to field places a label and its input on the current
    // row and then moves to the next one.
    int line = 0;
    const auto field = [&](const QString& name, const QString& text, QWidget* input) {
        auto* label = Caption(this, name, text);
        label->setBuddy(input);
        grid->addWidget(label, line, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(input, line++, 1);
    };
    field(u"lblTo"_s, u"Para"_s, edtTo);
    field(u"lblPropCode"_s, u"Código de propiedad"_s, edtPropCode);
    field(u"lblPropAddr"_s, u"Dirección"_s, edtPropAddr);
    auto* when = new QWidget(this);
    auto* whenRow = new QHBoxLayout(when);
    whenRow->setContentsMargins(0, 0, 0, 0);
    whenRow->addWidget(edtDate);
    whenRow->addWidget(edtTime);
    whenRow->addStretch(1);
    field(u"lblDate"_s, u"Fecha y hora"_s, when);
    field(u"lblUser"_s, u"Nombre del vendedor"_s, edtUser);
    field(u"lblClient"_s, u"Nombre del cliente"_s, cboClient);
    auto* bodyLabel = Caption(this, u"lblBody"_s, u"Mensaje"_s);
    bodyLabel->setBuddy(mmoBody);
    // The message label is aligned to the top because the box spans several lines of text.
    grid->addWidget(bodyLabel, line, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(mmoBody, line++, 1);
    auto* code = new QWidget(this);
    auto* codeRow = new QHBoxLayout(code);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->addWidget(edtCAPTCHA);
    codeRow->addWidget(imgCaptcha);
    codeRow->addStretch(1);
    field(u"lblCAPTCHA"_s, u"Código de seguridad"_s, code);
    grid->setColumnStretch(1, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->addLayout(grid);
    column->addWidget(lblMsg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSendReport);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    connect(btnSendReport, &QPushButton::clicked, this, [this] { Send(); });
    // Tab starts at the date, skipping the three read-only fields, and ends with the code and the
    // buttons.
    setTabOrder(edtDate, edtTime);
    setTabOrder(edtTime, edtUser);
    setTabOrder(edtUser, cboClient);
    setTabOrder(cboClient, mmoBody);
    setTabOrder(mmoBody, edtCAPTCHA);
    setTabOrder(edtCAPTCHA, btnSendReport);
    setTabOrder(btnSendReport, btnCancel);
}

void TfrmVisitProp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The form is filled on the first show only, marked by the "filled" property, so hiding and
    // showing the dialog again keeps what was typed.
    if (property("filled").toBool())
        return;
    setProperty("filled", true);
    // The agency code is the property code divided by 100000. For example, code 1234500007 gives
    // agency 12345, whose name becomes the addressee.
    const int agency = int(PropCode / 100000);
    const auto addressee = [](int code) {
        // A code with no name in W_Inmobiliarias is logged and leaves the field empty.
        const QString name = ReadValue(u"W_Inmobiliarias"_s, u"Inmo_Nombre"_s, u"Inmo_Codigo"_s, QString::number(code));
        if (name.isEmpty())
            WriteLog(u"$2011"_s, u"Inmo=%1"_s.arg(code));
        return name.trimmed();
    };
    edtTo->setText(addressee(agency));
    edtPropCode->setText(FormatCode(PropCode));
    edtPropAddr->setText(PropAddr);
    edtPropAddr->setCursorPosition(0);
    const QDateTime now = QDateTime::currentDateTime();
    edtDate->setDate(now.date());
    // Seconds are dropped, so the proposed time is up to a minute before now. Opened at 10:30:20,
    // the form shows 10:30, and Send reports VisitPast until the time is moved forward.
    edtTime->setTime(QTime(now.time().hour(), now.time().minute()));
    TUserData user;
    LoadUser(CurrentAgencyCode(), SessionUserCode, user);
    edtUser->setText(user.Name.trimmed());
    // The message starts with a fixed request line, followed by the user's name, the own agency's
    // name, the phone and the e-mail, one per line.
    mmoBody->setPlainText(QStringList{VisitOpening, user.Name.trimmed(), addressee(CurrentAgencyCode()),
                                      user.Phone.trimmed(), user.Email.trimmed()}
                              .join(u'\n'));
    ReloadClients();
    edtDate->setFocus();
}

void TfrmVisitProp::ReloadClients()
{
    const QString typed = cboClient->currentText();
    // The names are looked up from whatever is typed now, so the list narrows as the person types.
    const QStringList names = ActiveClientNames(CurrentAgencyCode(), typed, 100);
    QCompleter* completer = cboClient->completer();
    const bool open = completer->popup()->isVisible();
    const int caret = cboClient->lineEdit()->cursorPosition();
    {
        // Signals are blocked, so clearing and refilling the combo and restoring the typed text
        // and caret do not report changes of text or index.
        const QSignalBlocker quiet(cboClient);
        cboClient->clear();
        cboClient->addItems(names);
        cboClient->setCurrentIndex(-1);
        cboClient->setEditText(typed);
        cboClient->lineEdit()->setCursorPosition(caret);
    }
    m_clientNames->setStringList(names);
    // The popup opens only while the dialog is visible, some name was found, and the list was
    // already open or the text is not blank. Otherwise it is hidden, for example once the text is
    // erased.
    if (isVisible() && !names.isEmpty() && (open || !typed.trimmed().isEmpty()))
        completer->complete();
    else
        completer->popup()->hide();
}

bool TfrmVisitProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cboClient || watched == cboClient->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            if (!typed.isEmpty() && typed.at(0).isPrint() && !IsGeneralText(typed))
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Keys that move through the popup, accept, leave, change focus or only modify are
            // left out, so moving through the list does not rebuild it. Any other key release,
            // Backspace included, reloads the names.
            if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Return && key != Qt::Key_Enter &&
                key != Qt::Key_Escape && key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Shift &&
                key != Qt::Key_Control && key != Qt::Key_Alt)
                ReloadClients();
        }
    }
    // Falling through to the base filter keeps the handling of the code field and of the
    // m_generalText fields.
    return TCaptchaDialog::eventFilter(watched, event);
}

void TfrmVisitProp::Send()
{
    // The checks below run in a fixed order and report only the first failure: time, seller,
    // client, message, then the code. The request is made only when all of them pass.
    Say(Sending, false);
    edtCAPTCHA->setText(edtCAPTCHA->text().trimmed().toUpper());
    edtUser->setText(edtUser->text().trimmed());
    // The trimmed values are written back into the fields, so the lengths checked are the ones the
    // person sees.
    cboClient->setEditText(cboClient->currentText().trimmed());
    const QString body = mmoBody->toPlainText().trimmed();
    if (body != mmoBody->toPlainText())
        mmoBody->setPlainText(body);
    const QDateTime when(edtDate->date(), edtTime->time());
    const QString seller = edtUser->text(), client = cboClient->currentText();
    QString error;
    if (when < QDateTime::currentDateTime())
        error = VisitPast;
    else if (seller.size() < 3)
        error = SellerShort;
    else if (!IsGeneralText(seller))
        error = SellerChars;
    else if (client.size() < 3)
        error = ClientShort;
    else if (!IsGeneralText(client))
        error = ClientChars;
    else if (body.size() < 15)
        error = BodyShort;
    else if (!IsGeneralText(body))
        error = BodyChars;
    else if (!CaptchaMatches(edtCAPTCHA->text(), g_captchaDigest))
        error = WrongCode;
    else
        error = RequestVisit(CurrentSessionValues(), int(PropCode), edtPropAddr->text(), when, seller, client, body);
    if (error.isEmpty()) {
        ShowInformation(VisitSent);
        // On success the dialog closes through reject, as the denounce dialog does.
        reject();
        return;
    }
    Say(error, true);
    edtCAPTCHA->setFocus();
}
