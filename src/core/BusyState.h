#pragma once

#include <QObject>
#include <QString>

// The one record of long work in progress: a database maintenance run, a synchronisation,
// a request to the service, a window sending what the user asked for, or a report being
// written. Whoever starts such work holds the
// state for its whole length; windows ask it (or follow its signal) to disable what must
// not be used meanwhile, and timers that would touch the database ask it before they do.
// Nothing keeps a copy of it.
class TBusyState : public QObject {
    Q_OBJECT
public:
    // Request: any exchange with the service (what the user does meanwhile is not stopped,
    // only timers wait). Sending: a window sends what the user asked for (the login, a
    // payment report) and waits for the answer, its own input with it.
    enum TKind { None = 0, Maintenance, Sync, Request, Report, Sending };

    // Holds the state while it lives. A hold taken while another is held nests: the state is
    // released when the outermost hold ends, and Kind() stays the outermost work's.
    class THold {
    public:
        explicit THold(TKind kind);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;
    };

    bool IsHeld() const { return m_depth > 0; }
    TKind Kind() const { return m_kind; }

Q_SIGNALS:
    // The state was taken (held true) or released (held false); kind is the work's.
    void Changed(bool held, int kind);

private:
    friend class THold;
    int m_depth = 0;
    TKind m_kind = None;
};

// The state of this process.
TBusyState& Busy();
