/*
 * Runs one edit of the agency's own listing from start to end. Begin checks the mode, the role,
 * that the listing belongs to the agency and that its photo files are present, takes a local code
 * for a new listing or a copy, and starts the photo tracking. Save and Cancel both finish through
 * End, which clears the mode and emits ActiveChanged(false). ConfirmLeave either ends the edit
 * through Cancel or asks the user, then calls the form's saver set by SetSaver. m_mode is the only
 * activity flag, and m_photos holds the photo changes that a cancel or the destructor undoes.
 */
#include "listings/OwnListingSession.h"

#include "core/UserMessages.h"
#include "db/DBSchema.h"
#include "db/DataChanges.h"
#include "db/uDB.h"

using namespace Qt::StringLiterals;

namespace OwnListingText {
const QString SomePhotosNotCopied = u"Algunas fotos de la propiedad no pudieron copiarse."_s;
const QString LeaveQuestion = u"La propiedad que está cargando tiene cambios sin guardar.\n¿Desea guardarlos antes de "
                              u"continuar?"_s;
const QString CloseQuestion = u"Debe guardar o cancelar la carga de la propiedad\npara poder cerrar el sistema."_s;
} // namespace OwnListingText

namespace {
// The order matters: ConfirmLeave reads answer 0 as save and answer 1 as discard.
const QStringList kLeaveButtons = {u"Guardar"_s, u"Descartar los cambios"_s, u"Seguir editando"_s};
}

TOwnListingSession::TOwnListingSession(QObject* parent) : QObject(parent) {}

TOwnListingSession::~TOwnListingSession()
{
    // A session that goes with its window while an edit is open leaves nothing half done:
    // the photos the edit added or deleted are put back.
    if (IsActive() && DB())
        m_photos.Undo();
}

// Gives an empty TStart with no Message for a mode outside 1 to 3 and while another edit is open.
// The caller then tells a refusal apart from a silent no-op by whether Message is empty.
TOwnListingSession::TStart TOwnListingSession::Begin(int mode, qint64 shownCode, int agency, int user, int role)
{
    TStart start;
    if (mode < EditNew || mode > EditCopy || IsActive())
        return start;
    if (role == 2) {
        start.Message = OwnPropertyText::NoPermission;
        return start;
    }
    TOwnPropertyInput input;
    if (mode != EditNew) {
        // A modify or a copy needs a positive code, a loadable row, and that row under this
        // agency, counted by code and agency together.
        if (shownCode <= 0 || !LoadOwnPropertyInput(int(shownCode), input) ||
            ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` = %1 AND `Inmo_Codigo` = %2;"_s
                          .arg(shownCode)
                          .arg(agency)) == 0) {
            start.Message = OwnPropertyText::NoPermission;
            return start;
        }
        // Every photo must be here: a copy copies the files, and a save keeps them.
        if (!AllPhotoFilesPresent(shownCode)) {
            start.Message = OwnPropertyText::PhotosMustBeDownloaded;
            return start;
        }
    }
    int code = int(shownCode);
    // A modify keeps shownCode. A new listing or a copy replaces code with a fresh local code, so
    // copying 1500 saves under the new code, while m_returnCode stays 1500.
    if (mode != EditModify && !NextLocalCode(u"W_Propiedades"_s, u"Prop_Codigo"_s, code)) {
        start.Message = OwnPropertyText::CouldNotCreate;
        start.Failure = true;
        return start;
    }
    if (mode == EditNew)
        input = TOwnPropertyInput();
    // A new listing or a copy starts unpublished on the portal, standing by, public, shown on the
    // service with a rounded address, and sold by the starting user. The entry date and generation
    // code are left for SaveOwnProperty to fill.
    if (mode != EditModify) {
        input.Standby = 1;
        input.Public = 1;
        input.PublishOnService = true;
        input.AddressLevel = AddressRounded;
        input.PortalRequest = false;
        input.EntryDate = QDateTime();
        input.GenerationCode.clear();
        input.Seller = user;
    }
    input.Mode = mode;
    input.Code = code;
    // Set to the shown listing so that a cancel goes back to it. Save overwrites it with the saved
    // code.
    m_returnCode = shownCode;
    m_code = code;
    m_mode = mode;
    m_changed = false;
    // Must run before CopyFrom, which adds the copied photos to the edit that was just begun.
    m_photos.Begin(code, mode);
    // A copy's photos are new ones of the copy, so a cancel removes them.
    if (mode == EditCopy && !m_photos.CopyFrom(shownCode))
        start.Notice = OwnListingText::SomePhotosNotCopied;
    m_start = input;
    start.Started = true;
    start.Input = input;
    Q_EMIT ActiveChanged(true);
    return start;
}

void TOwnListingSession::MarkChanged()
{
    if (IsActive())
        m_changed = true;
}

// An override is used whole once it has Statements or Undo. Otherwise the lambdas capture this, so
// they are only valid while the session exists.
TPhotoCommit TOwnListingSession::PhotoCommit()
{
    if (m_commitOverride.Statements || m_commitOverride.Undo)
        return m_commitOverride;
    TPhotoCommit photos;
    photos.Statements = [this](int) { return m_photos.CommitStatements(); };
    photos.AfterCommit = [this](int) { m_photos.AfterCommit(); };
    photos.Undo = [this] { m_photos.Undo(); };
    return photos;
}

// Mode and code always come from the session, not from the form's input. A failed save leaves the
// edit open and m_returnCode unchanged.
bool TOwnListingSession::Save(const TOwnPropertyInput& input, int user, int role, int& savedCode, QString& error,
                              QString* failedField, const std::function<QString(const QString&)>& caption)
{
    if (!IsActive())
        return false;
    TOwnPropertyInput in = input;
    in.Mode = m_mode;
    in.Code = m_code;
    const TPhotoCommit photos = PhotoCommit();
    if (!SaveOwnProperty(in, user, role, &photos, savedCode, error, failedField, caption))
        return false;
    m_returnCode = savedCode;
    End();
    return true;
}

// m_returnCode is left as the code shown at Begin, which is what the card returns to.
void TOwnListingSession::Cancel()
{
    if (!IsActive())
        return;
    if (const TPhotoCommit photos = PhotoCommit(); photos.Undo)
        photos.Undo();
    NotifyDataChanged(TDataChanges::Photos);
    End();
}

// Leaves m_returnCode and m_photos as they are, so ReturnCode stays readable after the edit ends.
void TOwnListingSession::End()
{
    m_mode = EditNone;
    m_code = 0;
    m_changed = false;
    Q_EMIT ActiveChanged(false);
}

TOwnListingSession::TLeave TOwnListingSession::ConfirmLeave(const QString& question)
{
    if (!IsActive())
        return NoEdit;
    if (!m_changed) {
        Cancel();
        return Discarded;
    }
    // Any answer other than the first two, including closing the dialog, keeps the user in the
    // edit.
    switch (AskChoice(question, kLeaveButtons)) {
    case 0:
        // The form's save shows its own refusal and leaves the edit open on the field.
        if (m_saver ? m_saver() : false)
            return Saved;
        // A saver that reports false but has ended the edit is taken as saved. One that leaves the
        // edit open means stay.
        return IsActive() ? Stay : Saved;
    case 1:
        Cancel();
        return Discarded;
    default:
        return Stay;
    }
}
