/*
 * Shows a text document in a modal dialog in one of three modes: acceptance, plain view and change
 * log. The constructor leaves it in acceptance mode; callers pick the mode with SetMode and load
 * the text with Fill before showing it. In acceptance mode btnOk stays disabled until chkAgree is
 * ticked and the dialog can be rejected; in the other modes the box is ticked and hidden, so btnOk
 * simply accepts. The buttons are not in a layout: PlaceButtons positions them by hand on a
 * fixed-height panel whenever the mode changes or the panel is resized. Save writes the shown text
 * to a file the user picks.
 */
#include "ui/sync/TfrmToS.h"

#include "ui/widgets/FileDialogs.h"

#include "core/MiscFunc.h"
#include "core/UserMessages.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kTermsTitle = u"Términos y Condiciones de uso del servicio"_s;
const QString kChangeLogTitle = u"Novedades de esta versión"_s;
// Horizontal gap in pixels between neighbouring buttons on the panel.
constexpr int kButtonGap = 16;

} // namespace

TfrmToS::TfrmToS(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TfrmToS"_s);
    setWindowTitle(kTermsTitle);
    setModal(true);

    lblTitle2 = new QLabel(u"Manifieste su conformidad con el siguiente documento"_s, this);
    lblTitle2->setObjectName(u"lblTitle2"_s);
    QFont titleFont = lblTitle2->font();
    titleFont.setBold(true);
    lblTitle2->setFont(titleFont);

    mmoTOS = new QPlainTextEdit(this);
    mmoTOS->setObjectName(u"mmoTOS"_s);
    mmoTOS->setReadOnly(true);
    mmoTOS->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    chkAgree = new QCheckBox(u"Acepto los Términos y Condiciones de uso de Vodadez Korvel."_s, this);
    chkAgree->setObjectName(u"chkAgree"_s);

    m_buttonPanel = new QWidget(this);
    m_buttonPanel->setFixedHeight(40);
    // The filter catches the panel's resize events so the hand-placed buttons follow its width.
    m_buttonPanel->installEventFilter(this);
    btnOk = new QPushButton(u"Aceptar"_s, m_buttonPanel);
    btnOk->setObjectName(u"btnOk"_s);
    btnCancel = new QPushButton(u"Rechazar"_s, m_buttonPanel);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnSave = new QPushButton(u"Guardar"_s, m_buttonPanel);
    btnSave->setObjectName(u"btnSave"_s);
    btnPrint = new QPushButton(u"Imprimir"_s, m_buttonPanel);
    btnPrint->setObjectName(u"btnPrint"_s);
    btnPrint->hide();
    // Every button is 110 by 30; with autoDefault off, none of them becomes the button that Enter
    // would press.
    for (QPushButton* button : {btnOk, btnCancel, btnSave, btnPrint}) {
        button->resize(110, 30);
        button->setAutoDefault(false);
    }

    // Ticking the box enables btnOk, and the click handler checks the box again, so the dialog is
    // accepted only while the box is ticked.
    connect(chkAgree, &QCheckBox::toggled, btnOk, &QPushButton::setEnabled);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (chkAgree->isChecked())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSave, &QPushButton::clicked, this, &TfrmToS::Save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle2);
    layout->addWidget(mmoTOS, 1);
    layout->addWidget(chkAgree);
    layout->addWidget(m_buttonPanel);

    resize(800, 560);
    // Runs after every widget above exists, because SetMode touches them and PlaceButtons reads
    // the panel's size.
    SetMode(ModeAcceptance);
    chkAgree->setFocus();
}

// ModeAcceptance shows the title, box and btnCancel, unticks the box and disables btnOk; any other
// value hides them, ticks the box and enables btnOk. Only ModeChangeLog changes the window title
// and icon.
void TfrmToS::SetMode(int mode)
{
    m_mode = mode;
    const bool accepting = mode == ModeAcceptance;
    lblTitle2->setVisible(accepting);
    chkAgree->setVisible(accepting);
    btnCancel->setVisible(accepting);
    chkAgree->setChecked(!accepting);
    // Set directly because setChecked emits toggled only when the state actually changes.
    btnOk->setEnabled(!accepting);
    setWindowTitle(mode == ModeChangeLog ? kChangeLogTitle : kTermsTitle);
    setWindowIcon(mode == ModeChangeLog ? style()->standardIcon(QStyle::SP_FileDialogInfoView) : QIcon());
    PlaceButtons();
}

void TfrmToS::Fill(const QString& text, const QDate& date, double version)
{
    // The text is followed by the version with two decimals, the date as dd/MM/yyyy and five empty
    // lines. Moving the cursor back to the start makes reading begin at the top.
    mmoTOS->setPlainText(text);
    mmoTOS->appendPlainText(u"Versión: "_s + FormatTwoDecimals(version));
    mmoTOS->appendPlainText(u"Fecha: "_s + date.toString(u"dd/MM/yyyy"_s));
    for (int i = 0; i < 5; ++i)
        mmoTOS->appendPlainText(QString());
    mmoTOS->moveCursor(QTextCursor::Start);
}

void TfrmToS::PlaceButtons()
{
    const int width = m_buttonPanel->width();
    // With the 40-pixel panel and 30-pixel buttons, top is 5.
    const int top = (m_buttonPanel->height() - btnOk->height()) / 2;
    btnSave->move(0, top);
    btnPrint->move(btnSave->width() + kButtonGap, top);
    // For a 760-wide panel, btnCancel goes to x = 650 and btnOk to 650 − 16 − 110 = 524; in the
    // other modes btnOk is centred at (760 − 110) / 2 = 325.
    if (m_mode == ModeAcceptance) {
        btnCancel->move(width - btnCancel->width(), top);
        btnOk->move(btnCancel->x() - kButtonGap - btnOk->width(), top);
    } else {
        btnOk->move((width - btnOk->width()) / 2, top);
    }
}

bool TfrmToS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buttonPanel && event->type() == QEvent::Resize)
        PlaceButtons();
    return QDialog::eventFilter(watched, event);
}

void TfrmToS::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

QString TfrmToS::ChooseSaveFile()
{
    TFileQuestion question;
    question.Title = u"Guardar los términos y condiciones"_s;
    question.Filters = {u"Archivos de texto (*.txt)"_s};
    question.DefaultSuffix = u"txt"_s;
    return AskSaveFile(this, question);
}

void TfrmToS::Save()
{
    const QString fileName = ChooseSaveFile();
    // An empty name means the file dialog was cancelled, and nothing is written.
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    // Newlines become CRLF and the text is encoded as UTF-8 with one trailing CRLF. The error
    // appears when the file cannot be opened or fewer bytes than expected are written.
    const QByteArray lines = mmoTOS->toPlainText().replace(u'\n', u"\r\n"_s).toUtf8() + "\r\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines) != lines.size())
        ShowError(u"No se pudo guardar el documento en "_s + fileName);
}
