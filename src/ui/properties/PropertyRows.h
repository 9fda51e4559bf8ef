#pragma once

#include <QFont>
#include <QObject>
#include <QString>

class QGridLayout;
class QWidget;
class TResultSet;

// What a property row shows depends on: the list's mode, and for the properties of a
// selection, which one it is and whether the user may change it.
struct TRowContext {
    int mode = 0;
    qint64 selection = -1;
    bool selectionOwn = false;
    QFont font;
};

// The rows of the property list: a property's expanded or summary row with its mark box
// (and an own row's buttons), and a selection's row with its tools. What a row's controls
// ask for comes back as signals; the marks and a selection's members change here.
class TPropertyRows : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QWidget* Expanded(TResultSet& r, const QString& photo, const TRowContext& context);
    QWidget* Summary(TResultSet& r, const TRowContext& context);
    QWidget* Selection(TResultSet& r, bool chosen, const QFont& font);

Q_SIGNALS:
    // The mark set changed size.
    void MarksChanged(int count);
    // A row of the marked list was unmarked, or a property left the shown selection: the
    // list is shown again once the click has been handled.
    void MarkedRowRemoved();
    void SelectionMemberRemoved();
    // An own row's button: 0 modify, 1 withdraw or delete, 2 recover.
    void OwnRowAction(qint64 code, int action);
    // A selection row's box and tools.
    void SelectionChosen(qint64 code, bool chosen);
    void SelectionShareAsked(qint64 code, bool own);
    // A selection was renamed or deleted from its row.
    void SelectionsEdited();

private:
    // The row's mark box and its dimming, added to the row's top left; an own row's buttons.
    void Decorate(TResultSet& r, QWidget* row, QGridLayout* grid, const TRowContext& context);
};
