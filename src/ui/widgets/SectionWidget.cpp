/*
 * Creates a section widget whose vertical layout starts with its styled title label.
 */
#include "ui/widgets/SectionWidget.h"

#include "ui/widgets/Style.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QWidget* NewSectionWidget(QWidget* parent, const QString& name, const QString& title)
{
    auto* section = new QWidget(parent);
    section->setObjectName(name);
    auto* layout = new QVBoxLayout(section);
    auto* heading = new QLabel(title, section);
    // mid(6) drops the six-letter "layout" prefix, so "layoutClients" gives "lblTitleClients".
    heading->setObjectName(u"lblTitle"_s + name.mid(6));
    SetStyleRole(heading, u"title"_s);
    layout->addWidget(heading);
    return section;
}
