/*
 * While the shared busy state is held, drops mouse, key and shortcut input aimed at chosen
 * top-level windows by acting as an application-wide event filter. Changed is connected to the
 * busy state's signal, and is also run once at construction if busy is already held. It takes a
 * snapshot of the windows to block, installs the filter and swaps the cursor, and undoes both on
 * release. eventFilter drops input whose target window is in the snapshot, unless the target or
 * one of its ancestors carries the allow property.
 */
#include "ui/widgets/BusyGuard.h"

#include "core/BusyState.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {
// Name of the dynamic property that AllowWhileBusy sets and Guarded reads.
const char* const kAllowed = "allowWhileBusy";

// Only these event types are dropped; paint, resize and timer events still pass, so blocked
// windows keep redrawing.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}
} // namespace

TBusyGuard::TBusyGuard(QObject* parent) : QObject(parent)
{
    connect(&Busy(), &TBusyState::Changed, this, [this](bool held, int kind) { Changed(held, kind); });
    // If busy was taken before the guard existed, the guard applies at once.
    if (Busy().IsHeld())
        Changed(true, Busy().Kind());
}

TBusyGuard::~TBusyGuard()
{
    if (m_installed)
        qApp->removeEventFilter(this);
}

void TBusyGuard::AllowWhileBusy(QWidget* widget)
{
    if (widget)
        widget->setProperty(kAllowed, true);
}

void TBusyGuard::Changed(bool held, int kind)
{
    // Without a QApplication there are no widgets or cursors to handle.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // The list is rebuilt on every change and stays empty after release.
    m_windows.clear();
    if (held) {
        // A bare request (a section's data, a map, a photo) stops nobody; a dialog that sends
        // what the user asked for keeps itself still until the answer; longer work keeps
        // every open window still.
        if (kind == TBusyState::Request)
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && (kind != TBusyState::Sending || window->windowModality() != Qt::NonModal))
                m_windows.emplace_back(window);
        // The m_installed flag keeps the filter from being installed twice.
        if (!m_installed)
            qApp->installEventFilter(this);
        m_installed = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else if (m_installed) {
        qApp->removeEventFilter(this);
        m_installed = false;
        QApplication::restoreOverrideCursor();
    }
}

bool TBusyGuard::Guarded(QWidget* widget) const
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(kAllowed).toBool())
            return false;
    QWidget* window = widget->window();
    // A QPointer whose window was deleted holds null, so it never matches a live window.
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [window](const QPointer<QWidget>& guarded) { return guarded.data() == window; });
}

bool TBusyGuard::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the event through; a true result from Guarded drops it.
    if (!IsUserInput(event->type()) || !watched->isWidgetType())
        return false;
    return Guarded(static_cast<QWidget*>(watched));
}
