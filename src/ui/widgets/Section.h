#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// One section of the main window (properties, messages, agencies, clients, configuration,
// synchronisation). The main window hosts sections through this and nothing more: it shows
// one at a time and asks the shown one before it makes way; counters and the badge follow
// the stores' change notification, not the sections. A section never reaches into the main window or into
// another section's controls.
class TSection : public QObject {
    Q_OBJECT
public:
    explicit TSection(QObject* parent = nullptr) : QObject(parent) {}

    // The widget the main window shows for the section.
    virtual QWidget* Widget() const = 0;
    // After the login: the section reads its data afresh.
    virtual void Initialise() {}
    // The section became the one shown.
    virtual void Shown() {}
    // Asked before another section is shown and before the program closes: false keeps the
    // user where they are (an unsaved edit they chose to go on with). A section that holds
    // an edit asks the user; one without answers true at once.
    virtual bool CanLeave(bool closing)
    {
        Q_UNUSED(closing);
        return true;
    }
    // Whether the section holds an edit the user has not saved or cancelled.
    virtual bool PendingEdit() const { return false; }
    // A key no control of the section used; true when the section used it.
    virtual bool HandleKey(QKeyEvent* event)
    {
        Q_UNUSED(event);
        return false;
    }
};
