#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

// While the busy state is held, the windows that were open when it was taken take no
// clicks and no keys (for a request, the dialogs among them): a second click on the button
// that sent a request, or a click made during a maintenance run, is dropped instead of
// acting (or being replayed) later. Windows opened meanwhile (a question, an error) work as
// usual, and so do the controls marked with AllowWhileBusy (the cancel buttons of the work
// itself). One guard serves the program.
class TBusyGuard : public QObject {
public:
    explicit TBusyGuard(QObject* parent = nullptr);
    ~TBusyGuard() override;

    // Marks a control (and what it holds) as usable while the program is busy.
    static void AllowWhileBusy(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed(bool held, int kind);
    bool Guarded(QWidget* widget) const;

    std::vector<QPointer<QWidget>> m_windows;
    bool m_installed = false;
};
