#pragma once

#include "listings/OwnProperty.h"
#include "listings/PropertyPhotos.h"

#include <QObject>
#include <QString>

#include <functional>

// The whole life of one edit of the agency's own listing: its start (permission, the
// photos on disk, the local code, the photos taken into the edit), its save, its cancel
// (the photo changes undone) and the one gate that every way out of the card passes
// through. The card shows the edit; the session is the only record that it exists, so no
// window keeps an "editing" flag of its own.
class TOwnListingSession : public QObject {
    Q_OBJECT
public:
    // What a start reports: the input to fill the form with, or why there is no edit.
    struct TStart {
        bool Started = false;
        // The refusal or the trouble for the user (empty when none); an error when Failure.
        QString Message;
        bool Failure = false;
        // Something the user should know although the edit began (not every photo copied).
        QString Notice;
        TOwnPropertyInput Input;
    };
    // The gate's answer: the edit was saved, thrown away, or the user stays in it.
    enum TLeave { NoEdit, Saved, Discarded, Stay };

    explicit TOwnListingSession(QObject* parent = nullptr);
    ~TOwnListingSession() override;

    // Starts a new listing (mode 1), a modification (2) or a copy (3) of shownCode, for the
    // user with the role (1 seller, 2 read-only, 3 administrator) of the agency.
    TStart Begin(int mode, qint64 shownCode, int agency, int user, int role);

    bool IsActive() const { return m_mode != EditNone; }
    int Mode() const { return m_mode; }
    // The code the edit saves under (the listing's, or the new local one).
    int Code() const { return m_code; }
    // The listing to show once the edit is over: the saved one after a save, the one shown
    // when the edit began after a cancel.
    qint64 ReturnCode() const { return m_returnCode; }
    // The input the form was filled with.
    const TOwnPropertyInput& StartInput() const { return m_start; }
    // The edit's photos: the form's photo area works on these.
    TPropertyPhotos& Photos() { return m_photos; }

    // The user changed something since the start (a field, a photo).
    bool IsChanged() const { return m_changed; }
    void MarkChanged();

    // Saves the input; false with the user's message and, when a field was refused, its
    // control's name. A success ends the edit.
    bool Save(const TOwnPropertyInput& input, int user, int role, int& savedCode, QString& error,
              QString* failedField = nullptr, const std::function<QString(const QString&)>& caption = {});
    // Ends the edit without saving: the photo changes are undone.
    void Cancel();

    // The only way past an edit: without one, NoEdit at once; with an unchanged one, the
    // edit ends quietly (Discarded); otherwise the user is asked to save, discard or stay.
    // A save that fails shows its message and answers Stay. question is the text asked.
    TLeave ConfirmLeave(const QString& question);
    // The form's own save, used by the gate (it collects the input and shows a failure).
    void SetSaver(std::function<bool()> saver) { m_saver = std::move(saver); }
    // The photo commit a save runs; by default the edit's own photos.
    void SetPhotoCommit(TPhotoCommit commit) { m_commitOverride = std::move(commit); }

Q_SIGNALS:
    // The edit began (true) or ended (false), by a save, a cancel or the gate.
    void ActiveChanged(bool active);

private:
    TPhotoCommit PhotoCommit();
    void End();

    int m_mode = EditNone;
    int m_code = 0;
    qint64 m_returnCode = 0;
    bool m_changed = false;
    TOwnPropertyInput m_start;
    TPropertyPhotos m_photos;
    TPhotoCommit m_commitOverride;
    std::function<bool()> m_saver;
};

namespace OwnListingText {
extern const QString SomePhotosNotCopied;
// Asked before a card in edit makes way for something else, and before the program closes.
extern const QString LeaveQuestion;
extern const QString CloseQuestion;
} // namespace OwnListingText
