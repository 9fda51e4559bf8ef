/*
 * Asks for files through Qt's own dialog, or hands back a path list set in advance without showing
 * one. SetNextFileAnswer fills g_next, and the next AskSaveFile or AskOpenFiles call takes the
 * list and clears it. Prepare gives both dialogs their filters, starting folder, proposed name and
 * Spanish captions before the caller sets the mode.
 */
#include "ui/widgets/FileDialogs.h"

#include <QDir>
#include <QFileDialog>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// No value means no answer is waiting; an empty list waiting answers as a cancel.
std::optional<QStringList> g_next;

// Qt's dialog with every caption in Spanish, whatever the desktop's own dialog would say.
void Prepare(QFileDialog& dialog, const TFileQuestion& question)
{
    dialog.setObjectName(u"dlgFile"_s);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!question.Filters.isEmpty())
        dialog.setNameFilters(question.Filters);
    if (!question.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(question.DefaultSuffix);
    if (!question.Folder.isEmpty())
        dialog.setDirectory(question.Folder);
    else if (question.Proposed.section(u'/', 0, -2).isEmpty())
        dialog.setDirectory(QDir::homePath());
    if (!question.Proposed.isEmpty())
        dialog.selectFile(question.Proposed);
    dialog.setLabelText(QFileDialog::LookIn, u"Buscar en:"_s);
    dialog.setLabelText(QFileDialog::FileName, u"Nombre:"_s);
    dialog.setLabelText(QFileDialog::FileType, u"Tipo:"_s);
    dialog.setLabelText(QFileDialog::Reject, u"Cancelar"_s);
}

} // namespace

void SetNextFileAnswer(const QStringList& paths)
{
    g_next = paths;
}

bool NextFileAnswerPending()
{
    return g_next.has_value();
}

void ForgetNextFileAnswer()
{
    g_next.reset();
}

QString AskSaveFile(QWidget* parent, const TFileQuestion& question, QString* filter)
{
    if (g_next) {
        // Taking the answer clears it, so one set answer serves one question. The first path is
        // the file, and the first filter counts as the one picked; an empty list gives an empty
        // path, as a cancel does.
        const QStringList answer = *std::exchange(g_next, std::nullopt);
        if (filter)
            *filter = question.Filters.value(0);
        return answer.value(0);
    }
    QFileDialog dialog(parent, question.Title);
    Prepare(dialog, question);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, u"Guardar"_s);
    if (question.SuffixFollowsFilter)
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
            // Takes the extension out of the chosen filter: "Hoja (*.xlsx)" gives ".xlsx". It then
            // swaps this for the last extension of the current name, so "informe.xls" becomes
            // "informe.xlsx", while a name without a dot keeps all of it.
            const QString wanted = chosen.section(u"*"_s, 1).section(u')', 0, 0);
            QString name = dialog.selectedFiles().value(0).section(u'/', -1);
            name = name.section(u'.', 0, -2).isEmpty() ? name : name.section(u'.', 0, -2);
            dialog.selectFile(name + wanted);
        });
    // A cancel, or an accept with nothing selected, gives an empty path and leaves filter
    // untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (filter)
        *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

QStringList AskOpenFiles(QWidget* parent, const TFileQuestion& question)
{
    // A waiting empty list is returned as it is, the same as a cancel.
    if (g_next)
        return *std::exchange(g_next, std::nullopt);
    QFileDialog dialog(parent, question.Title);
    Prepare(dialog, question);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, u"Abrir"_s);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
