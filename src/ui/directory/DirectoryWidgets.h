#pragma once

#include "directory/Directory.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

// The controls the agencies, clients and configuration sections build alike.
namespace DirectoryWidgets {

extern const QString SearchTitle, WebRefused, MailRefused;

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text = QString(), const QString& role = {});
QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text);
QLineEdit* NewEdit(QWidget* parent, const QString& name, int length, int tag = 0);
// The style sheet's padding is not in the combo's own size hint: the longest entry is given
// room explicitly, so that no choice shows cut.
void FitCombo(QComboBox* combo);
QComboBox* NewCombo(QWidget* parent, const QString& name, const QStringList& items);
QTreeWidget* NewList(QWidget* parent, const QString& name, const QStringList& headers);
// A framed panel with a title: the detail and form panels at the right of the lists.
QWidget* Panel(QWidget* parent, const QString& name, QLabel* title);
void ShowSortIndicator(QTreeWidget* list, const QStringList& columns, const Directory::TSort& sort);
// Keeps the chosen row when the list is built again, or the first one.
void ChooseRow(QTreeWidget* list, int code, bool first);
void FocusField(QWidget* form, const QString& name);
// A list's search field: Escape empties it, and only what a search can match is typed.
void FilterSearchKeys(QLineEdit* edit);

} // namespace DirectoryWidgets
