/*
 * Shows the program's messages as modal QMessageBox dialogs. InstallMessageBoxes registers one
 * long-lived answerer with SetMessagePresenter, and it builds a fresh box for each call. Answer
 * gives each message kind an icon and buttons and reports whether a confirmation was accepted;
 * Choose makes one button per caption and reports the index clicked. Both widen the box through
 * KeepTitleWhole before exec.
 */
#include "ui/core/MessageBoxes.h"

#include "core/Config.h"
#include "core/UserMessages.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A short question would give a box narrower than its own title: window managers draw
// titles larger and bold, beside their buttons, and cut the rest off. The box is kept wide
// enough for the whole title.
void KeepTitleWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // The title is measured bold and a quarter larger than the box's font, by points when a point
    // size is set and by pixels otherwise: 12 points become 15.
    QFont title = box.font();
    title.setBold(true);
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * 1.25);
    else
        title.setPixelSize(title.pixelSize() * 5 / 4);
    const int width = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + 140;
    // The spacer fills a new bottom row across all columns, so the grid cannot get narrower than
    // the title's width plus 140.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class TMessageBoxes : public TMessageAnswerer {
public:
    bool Answer(TMessageKind kind, const QString& caption, const QString& text) override
    {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        switch (kind) {
        case TMessageKind::Information:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Confirmation:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("Sí"));
            box.button(QMessageBox::No)->setText(QStringLiteral("No"));
            box.setDefaultButton(QMessageBox::No);
            break;
        case TMessageKind::CloseWarning:
            box.setIcon(QMessageBox::Warning);
            box.addButton(Config::CloseButtonText, QMessageBox::RejectRole);
            break;
        }
        KeepTitleWhole(box);
        const int result = box.exec();
        // Only a confirmation can answer false; the other kinds report true however the box was
        // closed.
        return kind == TMessageKind::Confirmation ? result == QMessageBox::Yes : true;
    }

    int Choose(const QString& caption, const QString& text, const QStringList& buttons) override
    {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        box.setIcon(QMessageBox::Question);
        QList<QAbstractButton*> added;
        // The first caption accepts, the last rejects and any between are destructive; a single
        // caption is the last, so it rejects. The list must not be empty.
        for (qsizetype i = 0; i < buttons.size(); ++i)
            added << box.addButton(buttons[i], i == buttons.size() - 1 ? QMessageBox::RejectRole
                                               : i == 0                ? QMessageBox::AcceptRole
                                                                       : QMessageBox::DestructiveRole);
        box.setDefaultButton(qobject_cast<QPushButton*>(added.front()));
        box.setEscapeButton(added.back());
        KeepTitleWhole(box);
        box.exec();
        const qsizetype chosen = added.indexOf(box.clickedButton());
        // A box closed without a listed button yields the last index, as the escape button does.
        return chosen >= 0 ? int(chosen) : int(buttons.size()) - 1;
    }
};

} // namespace

void InstallMessageBoxes()
{
    static TMessageBoxes boxes;
    SetMessagePresenter(&boxes);
}
