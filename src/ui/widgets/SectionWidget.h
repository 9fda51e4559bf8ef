#pragma once

#include <QString>

class QWidget;

// The frame of one main-window section: a widget with the section's title above a column
// the section fills. name is the section's layout name (its "layout" prefix is dropped for
// the title label's name).
QWidget* NewSectionWidget(QWidget* parent, const QString& name, const QString& title);
