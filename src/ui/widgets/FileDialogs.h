#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every file the program asks the user for goes through here: Qt's own dialog, so that it
// speaks the program's language on every desktop, or in window tests the answer they set
// beforehand (as the message answerer does for questions).
struct TFileQuestion {
    QString Title;
    QStringList Filters;   // "Documento PDF (*.pdf)", ...; the first is chosen
    QString DefaultSuffix; // added to a name typed without one
    QString Proposed;      // the name (or path) offered
    QString Folder;        // where the dialog opens; empty: the last one or the home folder
    // The offered name's extension follows the filter the user picks (".xls" and ".xlsx").
    bool SuffixFollowsFilter = false;
};

// The file to write; empty when the user cancels. filter, when given, receives the filter
// the user picked.
QString AskSaveFile(QWidget* parent, const TFileQuestion& question, QString* filter = nullptr);
// The files to read, in the order chosen; empty when the user cancels.
QStringList AskOpenFiles(QWidget* parent, const TFileQuestion& question);

// Window tests: the next file question is answered with these paths without a dialog (an
// empty list answers as a cancel). Each call answers one question.
void SetNextFileAnswer(const QStringList& paths);
bool NextFileAnswerPending();
// An answer no question took is dropped.
void ForgetNextFileAnswer();
