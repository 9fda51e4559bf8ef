/*
 * Builds a modal dialog that lists the changes made on this computer that have not yet been sent
 * to the server. setMode only stores whether the dialog is a plain view or an offer to send;
 * showEvent applies that choice, rebuilds the list and centres the window on every show. In offer
 * mode btnOk closes the dialog with accept and btnCancel with reject, so the caller decides from
 * the result whether to send and close.
 */
#include "ui/sync/TfrmSyncDlg.h"

#include "core/Config.h"
#include "sync/Upload.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// kNotes is shown alone in view mode; kOffer is appended after a blank line only when the dialog
// offers to send.
const QString kNotes = u"Los siguientes cambios realizados en este equipo todavía no se enviaron al servidor."_s;
const QString kOffer = u"Puede enviarlos ahora y el programa se cerrará al terminar la actualización."_s;

} // namespace

TfrmSyncDlg::TfrmSyncDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TfrmSyncDlg"_s);
    setWindowTitle(Config::AppTitle);
    setModal(true);

    lblTitle = new QLabel(u"Cambios pendientes de envío"_s, this);
    lblTitle->setObjectName(u"lblTitle"_s);
    QFont title = lblTitle->font();
    title.setPointSize(14);
    title.setBold(true);
    lblTitle->setFont(title);
    lblNotes = new QLabel(kNotes, this);
    lblNotes->setObjectName(u"lblNotes"_s);
    lblNotes->setWordWrap(true);

    mmoChanges = new QPlainTextEdit(this);
    mmoChanges->setObjectName(u"mmoChanges"_s);
    mmoChanges->setReadOnly(true);
    // The same family as the synchronisation log.
    mmoChanges->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    btnOk = new QPushButton(u"Actualizar y salir"_s, this);
    btnOk->setObjectName(u"btnOk"_s);
    btnCancel = new QPushButton(u"Cancelar"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblNotes);
    layout->addWidget(mmoChanges, 1);
    layout->addLayout(buttons);
    // The width is fixed at 800 so the notes wrap the same way every time; resize only sets the
    // starting height of 520, which the user can still change.
    setFixedWidth(800);
    resize(800, 520);
}

// Only stores the flag, so it takes effect the next time the dialog is shown.
void TfrmSyncDlg::setMode(bool OnlyShow)
{
    m_onlyShow = OnlyShow;
}

void TfrmSyncDlg::showEvent(QShowEvent* event)
{
    // In view mode the only button left is btnCancel, relabelled "Cerrar", so the dialog can only
    // end with reject.
    btnOk->setVisible(!m_onlyShow);
    btnCancel->setText(m_onlyShow ? u"Cerrar"_s : u"Cancelar"_s);
    lblNotes->setText(m_onlyShow ? kNotes : kNotes + u"\n\n"_s + kOffer);
    // Rebuilt on each show, so reopening the dialog shows the changes still pending at that
    // moment; the parts are separated with CRLF blank lines.
    mmoChanges->setPlainText(PendingChangesList() + u"\r\n\r\n"_s + PendingChangesSummary() + u"\r\n\r\n"_s);
    // Centres on the primary screen's free area, e.g. a centre of (960, 520) minus the dialog's
    // own centre (400, 260) puts it at (560, 260); skipped when there is no screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
