// The synchronisation section: the panel of the run's messages, the validation key's form
// and the progress, with the data, program and connection facts below and the run's log.
#include "ui/sync/SyncSection.h"

#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/SystemInfo.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "records/SectionCounts.h"
#include "sync/SyncData.h"
#include "sync/SyncRun.h"
#include "sync/WireProtocol.h"
#include "ui/sync/TWidgetTransferSinks.h"
#include "ui/widgets/BusyGuard.h"
#include "ui/widgets/Style.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace SyncSectionText {
// Appended below the service's maintenance text in ShowSyncMessage.
const QString MaintenanceHint = u"El servicio volverá a estar disponible en unos minutos. Intente nuevamente más "
                                u"tarde."_s;
} // namespace SyncSectionText

namespace {

constexpr int kPanelHeight = 120;
constexpr int kIconSize = 32;

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Letters and digits only, typed in capitals.
class TKeyValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The input is rewritten in place, so typed letters appear as capitals. An empty field is
    // accepted, so it can be cleared. Any other text is accepted only when IsAlphanumeric approves
    // it; otherwise the edit refuses the keystroke.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return input.isEmpty() || IsAlphanumeric(input) ? Acceptable : Invalid;
    }
};

} // namespace

// The three top panels share one spot inside rectSyncTop, and the controller's signals decide
// which one is visible. The sinks created here feed the transfer progress, status and log widgets
// while a run transfers data.
TSyncSection::TSyncSection(TSyncRunController* runs, QWidget* parent) : QWidget(parent), m_runs(runs)
{
    setObjectName(u"layoutSync"_s);
    auto* column = new QVBoxLayout(this);

    // rectSyncTop has no layout. Its three child panels are placed with setGeometry, which is why
    // ShowSyncMessage computes positions by hand.
    rectSyncTop = new QWidget(this);
    rectSyncTop->setObjectName(u"rectSyncTop"_s);
    rectSyncTop->setFixedHeight(kPanelHeight);
    SetStyleRole(rectSyncTop, u"panel"_s);
    column->addWidget(rectSyncTop);

    layoutSyncMsg = new QWidget(rectSyncTop);
    layoutSyncMsg->setObjectName(u"layoutSyncMsg"_s);
    lblSyncMessage = NewLabel(layoutSyncMsg, u"lblSyncMessage"_s);
    lblSyncMessage->setWordWrap(false);
    SetStyleRole(lblSyncMessage, u"title"_s);
    imgSyncMessageAlert = NewLabel(layoutSyncMsg, u"imgSyncMessageAlert"_s);
    imgSyncMessageOk = NewLabel(layoutSyncMsg, u"imgSyncMessageOk"_s);
    imgSyncMessageAlert->setPixmap(AppPicture(u"imgSyncMessageAlert"_s, QSize(kIconSize, kIconSize)));
    imgSyncMessageOk->setPixmap(AppPicture(u"imgSyncMessageOk"_s, QSize(kIconSize, kIconSize)));
    for (QLabel* icon : {imgSyncMessageAlert, imgSyncMessageOk})
        icon->setFixedSize(kIconSize, kIconSize);
    btnSyncMsgClose = new QPushButton(u"Reintentar"_s, layoutSyncMsg);
    btnSyncMsgClose->setObjectName(u"btnSyncMsgClose"_s);
    btnSyncMsgClose->setFixedSize(110, 28);
    connect(btnSyncMsgClose, &QPushButton::clicked, this, &TSyncSection::RetryAsked);

    layoutSyncFW = new QWidget(rectSyncTop);
    layoutSyncFW->setObjectName(u"layoutSyncFW"_s);
    auto* fw = new QGridLayout(layoutSyncFW);
    edtSyncFwKey = new QLineEdit(layoutSyncFW);
    edtSyncFwKey->setObjectName(u"edtSyncFwKey"_s);
    // The key is masked and limited to 8 characters; the security code is limited to 4.
    edtSyncFwKey->setEchoMode(QLineEdit::Password);
    edtSyncFwKey->setMaxLength(8);
    edtSyncFwCode = new QLineEdit(layoutSyncFW);
    edtSyncFwCode->setObjectName(u"edtSyncFwCode"_s);
    edtSyncFwCode->setMaxLength(4);
    for (QLineEdit* edit : {edtSyncFwKey, edtSyncFwCode}) {
        edit->setValidator(new TKeyValidator(edit));
        // The filter lets eventFilter turn Enter into moving to the next field or validating.
        edit->installEventFilter(this);
    }
    imgSyncFWCaptcha = NewLabel(layoutSyncFW, u"imgSyncFWCaptcha"_s);
    imgSyncFWCaptcha->setFixedSize(130, 40);
    imgSyncFWCaptcha->setCursor(Qt::PointingHandCursor);
    // A click on the captcha image is caught in eventFilter and replaced by a new image.
    imgSyncFWCaptcha->installEventFilter(this);
    btnSyncFWLogin = new QPushButton(u"Validar y actualizar"_s, layoutSyncFW);
    btnSyncFWLogin->setObjectName(u"btnSyncFWLogin"_s);
    connect(btnSyncFWLogin, &QPushButton::clicked, this, &TSyncSection::Validate);
    fw->addWidget(NewLabel(layoutSyncFW, u"lblSyncFwKey"_s, u"Clave de validación"_s), 0, 0);
    fw->addWidget(edtSyncFwKey, 0, 1);
    fw->addWidget(imgSyncFWCaptcha, 0, 2, 2, 1);
    fw->addWidget(NewLabel(layoutSyncFW, u"lblSyncFwCode"_s, u"Código de seguridad"_s), 1, 0);
    fw->addWidget(edtSyncFwCode, 1, 1);
    fw->addWidget(btnSyncFWLogin, 0, 3, 2, 1);

    layoutSyncUpd = new QWidget(rectSyncTop);
    layoutSyncUpd->setObjectName(u"layoutSyncUpd"_s);
    auto* upd = new QGridLayout(layoutSyncUpd);
    pbarSync = new QProgressBar(layoutSyncUpd);
    pbarSync->setObjectName(u"pbarSync"_s);
    pbarSync->setTextVisible(false);
    btnSyncCancel = new QPushButton(u"Cancelar"_s, layoutSyncUpd);
    // The cancel button is exempted from TBusyGuard, so a transfer can still be cancelled.
    TBusyGuard::AllowWhileBusy(btnSyncCancel);
    btnSyncCancel->setObjectName(u"btnSyncCancel"_s);
    btnSyncCancel->setProperty("tag", 1);
    connect(btnSyncCancel, &QPushButton::clicked, this, [] { CancelTransfer(); });
    lblSyncStatus = NewLabel(layoutSyncUpd, u"lblSyncStatus"_s);
    upd->addWidget(pbarSync, 0, 0);
    upd->addWidget(btnSyncCancel, 0, 1);
    upd->addWidget(lblSyncStatus, 1, 0, 1, 2);
    // All three panels start hidden at 960 x 120. ShowSyncMessage later sizes the message panel to
    // the current width.
    for (QWidget* panel : {layoutSyncMsg, layoutSyncFW, layoutSyncUpd}) {
        panel->setGeometry(0, 0, 960, kPanelHeight);
        panel->hide();
    }

    rectSyncBottom = new QWidget(this);
    rectSyncBottom->setObjectName(u"rectSyncBottom"_s);
    auto* bottom = new QHBoxLayout(rectSyncBottom);
    auto* info1 = new QWidget(rectSyncBottom);
    info1->setObjectName(u"rectSyncInfo1"_s);
    info1->setAttribute(Qt::WA_StyledBackground);
    SetStyleRole(info1, u"panel"_s);
    auto* grid1 = new QGridLayout(info1);
    lblSyncDBVer = NewLabel(info1, u"lblSyncDBVer"_s);
    lblSyncPropCount = NewLabel(info1, u"lblSyncPropCount"_s);
    lblSyncLastSync = NewLabel(info1, u"lblSyncLastSync"_s);
    lblSyncAppVer = NewLabel(info1, u"lblSyncAppVer"_s);
    lblSyncOSVer = NewLabel(info1, u"lblSyncOSVer"_s);
    lblSyncOSVer->setWordWrap(true);
    grid1->addWidget(NewLabel(info1, u"lblSyncInfoDB"_s, u"Base de datos"_s), 0, 0, 1, 2);
    grid1->addWidget(NewLabel(info1, u"lblSyncInfoDBVer"_s, u"Versión"_s), 1, 0);
    grid1->addWidget(lblSyncDBVer, 1, 1);
    grid1->addWidget(NewLabel(info1, u"lblSyncInfoProps"_s, u"Propiedades"_s), 2, 0);
    grid1->addWidget(lblSyncPropCount, 2, 1);
    grid1->addWidget(NewLabel(info1, u"lblSyncInfoLast"_s, u"Última actualización"_s), 3, 0);
    grid1->addWidget(lblSyncLastSync, 3, 1);
    grid1->addWidget(NewLabel(info1, u"lblSyncInfoSoft"_s, u"Software"_s), 4, 0, 1, 2);
    grid1->addWidget(NewLabel(info1, u"lblSyncInfoAppVer"_s, u"Versión"_s), 5, 0);
    grid1->addWidget(lblSyncAppVer, 5, 1);
    grid1->addWidget(NewLabel(info1, u"lblSyncInfoOS"_s, u"Sistema operativo"_s), 6, 0);
    grid1->addWidget(lblSyncOSVer, 6, 1);
    // The stretch on the empty last row keeps the filled rows packed at the top.
    grid1->setRowStretch(7, 1);
    auto* info2 = new QWidget(rectSyncBottom);
    info2->setObjectName(u"rectSyncInfo2"_s);
    info2->setAttribute(Qt::WA_StyledBackground);
    SetStyleRole(info2, u"panel"_s);
    auto* grid2 = new QGridLayout(info2);
    lblSyncInternetStatus = NewLabel(info2, u"lblSyncInternetStatus"_s, u"-"_s);
    lblSyncKorvelStatus = NewLabel(info2, u"lblSyncKorvelStatus"_s, u"-"_s);
    lblSyncPublicIP = NewLabel(info2, u"lblSyncPublicIP"_s, u"-"_s);
    grid2->addWidget(NewLabel(info2, u"lblSyncInfoConn"_s, u"Estado de la conexión"_s), 0, 0, 1, 2);
    grid2->addWidget(NewLabel(info2, u"lblSyncInfoInternet"_s, u"Conexión a internet"_s), 1, 0);
    grid2->addWidget(lblSyncInternetStatus, 1, 1);
    grid2->addWidget(NewLabel(info2, u"lblSyncInfoKorvel"_s, u"Conexión con el servidor de Korvel"_s), 2, 0);
    grid2->addWidget(lblSyncKorvelStatus, 2, 1);
    grid2->addWidget(NewLabel(info2, u"lblSyncInfoIP"_s, u"Dirección IP pública"_s), 3, 0);
    grid2->addWidget(lblSyncPublicIP, 3, 1);
    grid2->setRowStretch(4, 1);
    auto* logColumn = new QVBoxLayout;
    logColumn->addWidget(NewLabel(rectSyncBottom, u"lblSyncLogTitle"_s, u"Resumen de la sincronización"_s));
    mmoSyncLog = new QPlainTextEdit(rectSyncBottom);
    mmoSyncLog->setObjectName(u"mmoSyncLog"_s);
    mmoSyncLog->setReadOnly(true);
    logColumn->addWidget(mmoSyncLog);
    bottom->addWidget(info1);
    bottom->addWidget(info2);
    // The log column takes all width left over by the two info panels.
    bottom->addLayout(logColumn, 1);
    column->addWidget(rectSyncBottom, 1);

    // The section owns the sinks; the controller gets only a raw pointer, which the destructor
    // withdraws.
    m_sinks = std::make_unique<TWidgetTransferSinks>(pbarSync, lblSyncStatus, mmoSyncLog, btnSyncCancel);
    m_runs->SetSinks(m_sinks.get());
    connect(m_runs, &TSyncRunController::RunStarted, this, [this] {
        for (QWidget* panel : {layoutSyncMsg, layoutSyncFW, layoutSyncUpd})
            panel->hide();
        // User input is left unprocessed, so clicks cannot act mid-run, while the hidden panels
        // and the reset facts still get painted.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        PauseWithEvents(10);
        FillSyncInfo();
    });
    connect(m_runs, &TSyncRunController::Message, this, &TSyncSection::ShowSyncMessage);
    connect(m_runs, &TSyncRunController::Probed, this,
            [this](const QString& internet, const QString& service, const QString& address) {
                // An empty internet text keeps whatever the label showed before.
                if (!internet.isEmpty())
                    lblSyncInternetStatus->setText(internet);
                lblSyncKorvelStatus->setText(service);
                lblSyncPublicIP->setText(address);
            });
    // Each validation request brings a new captcha and empty fields, so an earlier attempt's
    // entries are never resent.
    connect(m_runs, &TSyncRunController::ValidationAsked, this, [this] {
        NewCaptcha();
        edtSyncFwKey->clear();
        edtSyncFwCode->clear();
        layoutSyncMsg->hide();
        layoutSyncUpd->hide();
        layoutSyncFW->show();
        edtSyncFwKey->setFocus();
    });
    connect(m_runs, &TSyncRunController::ValidationSending, this,
            [this](bool sending) { layoutSyncFW->setEnabled(!sending); });
    connect(m_runs, &TSyncRunController::Logged, this,
            [this](const QString& line) { mmoSyncLog->appendPlainText(line); });
    // The log is cleared for the transfer, keeping only the text the controller carries over.
    connect(m_runs, &TSyncRunController::TransfersStarting, this, [this](const QString& carried) {
        mmoSyncLog->clear();
        if (!carried.isEmpty())
            mmoSyncLog->appendPlainText(carried);
        layoutSyncMsg->hide();
        layoutSyncFW->hide();
        layoutSyncUpd->show();
    });
    // The run may have brought a new data version and changed the counts: the panel shows
    // what the database holds now, not what it held when the run began.
    connect(m_runs, &TSyncRunController::RunEnded, this, &TSyncSection::RefreshSyncDataInfo);
    // Shows the finished text, a blank line and the remaining count, with the "ok" icon and no
    // button, since the icon flag is true and the close and alert flags are false.
    connect(m_runs, &TSyncRunController::CountDown, this, [this](int remaining) {
        const QString next = (CloseAfterSync ? SyncRunText::Closing : SyncRunText::Continuing).arg(remaining);
        ShowSyncMessage(SyncRunText::Finished + u"\n\n"_s + next, true, false, false);
    });
}

// m_sinks is destroyed after this body runs, so the controller's pointer is cleared first and
// cannot outlive the sinks.
TSyncSection::~TSyncSection()
{
    if (m_runs)
        m_runs->SetSinks(nullptr);
}

void TSyncSection::ShowSyncMessage(const QString& text, bool icon, bool close, bool alert)
{
    QString shown = text;
    // A maintenance reply gets the hint appended and never shows the retry button, whatever the
    // caller passed.
    if (text == Wire::ServiceMaintenance) {
        shown += u"\n\n"_s + SyncSectionText::MaintenanceHint;
        close = false;
    }
    btnSyncMsgClose->setVisible(close);
    imgSyncMessageAlert->setVisible(icon && alert);
    imgSyncMessageOk->setVisible(icon && !alert);
    lblSyncMessage->setText(shown);
    lblSyncMessage->adjustSize();

    // The panel is at least 600 wide even when rectSyncTop is narrower, for example before it has
    // been laid out.
    const int panelWidth = std::max(rectSyncTop->width(), 600);
    layoutSyncMsg->setGeometry(0, 0, panelWidth, kPanelHeight);
    const int labelWidth = lblSyncMessage->width();
    const int labelHeight = lblSyncMessage->height();
    // The button is centred horizontally and sits 12 pixels above the panel's bottom: y = 120 - 28
    // - 12 = 80.
    btnSyncMsgClose->move((panelWidth - btnSyncMsgClose->width()) / 2, kPanelHeight - btnSyncMsgClose->height() - 12);
    // With the button, the message sits around its upper half; without, in the middle.
    const int centreY = close ? (btnSyncMsgClose->y() - 4) / 2 : kPanelHeight / 2;
    // With the button at y = 80, centreY is (80 - 4) / 2 = 38; without it, centreY is 60.
    if (icon) {
        // The icon and label are centred as one group. For a 600-wide panel and a 300-wide label,
        // iconX = (600 - 32 - 300 - 32) / 2 = 118, and the label starts at 118 + 32 + 18 = 168.
        const int iconX = (panelWidth - kIconSize - labelWidth - 32) / 2;
        for (QLabel* image : {imgSyncMessageAlert, imgSyncMessageOk})
            image->move(iconX, centreY - kIconSize / 2);
        lblSyncMessage->move(iconX + kIconSize + 18, centreY - labelHeight / 2);
    } else {
        lblSyncMessage->move((panelWidth - labelWidth) / 2, centreY - labelHeight / 2);
    }
    layoutSyncMsg->show();
    layoutSyncFW->hide();
    layoutSyncUpd->hide();
    // The message is painted now without handling user input, because the caller may keep the
    // event loop busy.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The connection facts read "-" until the controller's Probed signal fills them.
void TSyncSection::FillSyncInfo()
{
    lblSyncStatus->clear();
    RefreshSyncDataInfo();
    for (QLabel* label : {lblSyncInternetStatus, lblSyncKorvelStatus, lblSyncPublicIP})
        label->setText(u"-"_s);
}

void TSyncSection::RefreshSyncDataInfo()
{
    lblSyncDBVer->setText(QString::number(LocalDataVersion()));
    lblSyncLastSync->setText(FormatDateTimeText(u"dd-mmm-yy hh:nn"_s, LastSyncTime()));
    const TListingCounts listings = ReadListingCounts();
    // Each count picks the singular or plural text, and the two counts are joined with a comma.
    lblSyncPropCount->setText(PluralText(u"%s vigente"_s, u"%s vigentes"_s, listings.Current) + u", "_s +
                              PluralText(u"%s no vigente"_s, u"%s no vigentes"_s, listings.Other));
    lblSyncAppVer->setText(Config::AppVersion);
    lblSyncOSVer->setText(OsDescription());
}

void TSyncSection::NewCaptcha()
{
    // The controller draws the captcha at the label's fixed 130 x 40 size.
    imgSyncFWCaptcha->setPixmap(QPixmap::fromImage(m_runs->NewCaptcha(imgSyncFWCaptcha->size())));
}

void TSyncSection::Validate()
{
    // The trimmed, upper-cased values are written back into the fields, so the user sees exactly
    // what is sent.
    edtSyncFwKey->setText(edtSyncFwKey->text().trimmed().toUpper());
    edtSyncFwCode->setText(edtSyncFwCode->text().trimmed().toUpper());
    m_runs->Validate(edtSyncFwKey->text(), edtSyncFwCode->text());
}

bool TSyncSection::eventFilter(QObject* watched, QEvent* event)
{
    // The old code belongs to the old image, so it is cleared. Returning true consumes the click.
    if (watched == imgSyncFWCaptcha && event->type() == QEvent::MouseButtonPress) {
        edtSyncFwCode->clear();
        NewCaptcha();
        return true;
    }
    if ((watched == edtSyncFwKey || watched == edtSyncFwCode) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter in the key field moves to the code field; Enter in the code field submits.
        // Returning true stops the line edit from handling the key itself.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtSyncFwKey)
                edtSyncFwCode->setFocus();
            else
                Validate();
            return true;
        }
    }
    // Every other event passes through to the base filter unchanged.
    return QWidget::eventFilter(watched, event);
}
