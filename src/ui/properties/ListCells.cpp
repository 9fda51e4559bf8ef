#include "ui/properties/ListCells.h"

#include "core/MiscFunc.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>

using namespace Qt::StringLiterals;

namespace ListCells {

namespace {

// Expanded rows stack two values in most columns (building type over operation, locality
// over address, surfaces over storeys and rooms), so that a list beside the filter panel
// still gives each value room to be read; the header names both lines.
const TListColumn kExpandedColumns[] = {
    {"txtCod", "Código", "Codigo", 0, "0000-00000", false},
    {"txtEdif", "Edificación", "Edificacion", 4, "", false, "txtSitu", "Operación", "Situacion"},
    {"txtPrecio", "Precio", "Precio", 0, "U$S 0.000.000 ", false},
    {"txtUbic", "Ubicación", "Ubicacion", 5, "", false, "txtDom", "Domicilio", "Domicilio"},
    // The figures' columns also hold the agency below them: a share of any spare width.
    {"txtSupTno", "Sup. Tno.", "SupTno", 1, "00.000 m²", true, "txtPlantas", "Plantas"},
    {"txtSupCub", "Sup. Cub.", "SupCub", 1, "00.000 m²", true, "txtDormAmb", "Dorm."},
};
const TListColumn kSummaryColumns[] = {
    {"txtCodR", "Código", "Codigo", 0, "0000-00000", false},
    {"txtEdifR", "Edificación", "Edificacion", 4, "", false},
    {"txtSituR", "Operación", "Situacion", 3, "", false},
    {"txtPrecioR", "Precio", "Precio", 0, "U$S 0.000.000 ", true},
    {"txtSupTnoR", "Superficie", "SupTno", 0, "00.000 m²", true},
    {"txtUbicR", "Ubicación", "Ubicacion", 5, "", false},
    {"txtDomR", "Domicilio", "Domicilio", 6, "", false},
};
// Own summary rows carry the same cells as the summary rows.
const TListColumn kOwnSummaryColumns[] = {
    {"txtCodOwnR", "Código", "Codigo", 0, "0000-00000", false},
    {"txtEdifOwnR", "Edificación", "Edificacion", 4, "", false},
    {"txtSituOwnR", "Operación", "Situacion", 3, "", false},
    {"txtPrecioOwnR", "Precio", "Precio", 0, "U$S 0.000.000 ", true},
    {"txtSupTnoOwnR", "Superficie", "SupTno", 0, "00.000 m²", true},
    {"txtUbicOwnR", "Ubicación", "Ubicacion", 5, "", false},
    {"txtDomOwnR", "Domicilio", "Domicilio", 6, "", false},
};
// Selection rows end with their share, modify and delete pictures, under no caption.
// Selection rows stack the client under the name and the modification under the creation,
// and end with their share, modify and delete pictures, under no caption.
const TListColumn kSelectionColumns[] = {
    {"txtNombre", "Nombre", "Selec_Nombre", 5, "", false, "txtCte", "Cliente", "Cliente"},
    {"txtCreador", "Creador", "Creador", 3, "", false},
    {"txtFechaAlta", "Alta", "FechaAlta", 0, "00/00/0000 00:00", false, "txtFechaMod", "Modificación", "FechaMod"},
    {"txtAcciones", "", "", 0, "Compartida Modificar Eliminar", false},
};

// The remove picture of a box while the pointer is over it.
class TRemoveHover : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QCheckBox*>(watched);
        if (box && box->isEnabled() && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
            const bool over = event->type() == QEvent::Enter;
            box->setProperty("removing", over);
            box->setText(over ? u"✕"_s : QString());
            box->setStyleSheet(over ? u"QCheckBox { color: #EA1515; font-weight: bold; }"_s : QString());
        }
        return false;
    }
};

} // namespace

std::vector<TListColumn> Columns(TColumnSet set)
{
    const auto all = [](const auto& columns) {
        return std::vector<TListColumn>(std::begin(columns), std::end(columns));
    };
    switch (set) {
    case TColumnSet::Expanded:
        return all(kExpandedColumns);
    case TColumnSet::Summary:
        return all(kSummaryColumns);
    case TColumnSet::OwnSummary:
        return all(kOwnSummaryColumns);
    case TColumnSet::Selection:
        break;
    }
    return all(kSelectionColumns);
}

void SetUpColumns(QGridLayout* grid, int lead, const std::vector<TListColumn>& columns, const QFont& font)
{
    grid->setHorizontalSpacing(kColumnSpacing);
    grid->setColumnMinimumWidth(0, lead);
    grid->setColumnStretch(0, 0);
    // Measured in bold, as codes, prices and captions are drawn.
    QFont bold = font;
    bold.setPixelSize(12);
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (size_t i = 0; i < columns.size(); ++i) {
        const TListColumn& c = columns[i];
        int minimum = 0;
        if (*c.sample)
            for (const char* text : {c.sample, c.caption, c.caption2})
                if (text)
                    minimum = std::max(minimum, metrics.horizontalAdvance(QString::fromUtf8(text)) + 2);
        grid->setColumnStretch(int(i) + 1, c.stretch);
        grid->setColumnMinimumWidth(int(i) + 1, minimum);
    }
}

Qt::Alignment CellAlignment(const TListColumn& column, Qt::Alignment vertical)
{
    return (column.centred ? Qt::AlignHCenter : Qt::AlignLeft) | vertical;
}

QWidget* BuildHeader(QWidget* parent, const QString& name, int lead, TColumnSet set, const QString& selectAllName,
                     const std::function<void(const QString&)>& orderBy)
{
    const std::vector<TListColumn> columns = Columns(set);
    auto* rect = new QWidget(parent);
    rect->setObjectName(name);
    auto* grid = new QGridLayout(rect);
    grid->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
    SetUpColumns(grid, lead, columns, parent->font());
    // The lead column holds the photo or the mark box in the rows; a placeholder here,
    // because the grid leaves out an empty column together with its spacing.
    auto* placeholder = new QWidget(rect);
    placeholder->setFixedSize(lead, 1);
    grid->addWidget(placeholder, 0, 0, Qt::AlignTop);
    grid->setVerticalSpacing(0);
    if (!selectAllName.isEmpty()) {
        auto* all = new QCheckBox(rect);
        all->setObjectName(selectAllName);
        all->setToolTip(u"Marcar o desmarcar todas las propiedades de la página"_s);
        all->setCursor(Qt::PointingHandCursor);
        grid->addWidget(all, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    const auto caption = [&](const char* name, const char* text, const char* key, const TListColumn& c, int line,
                             int column) {
        auto* label = new THeaderLabel(QString::fromLatin1(name), QString::fromUtf8(text), QString::fromLatin1(key),
                                       orderBy, rect);
        label->setAlignment(CellAlignment(c, Qt::AlignVCenter));
        QFont bold = parent->font();
        bold.setPixelSize(11);
        bold.setBold(true);
        label->setFont(bold);
        // The style sheet would otherwise put its own font over this one.
        label->setStyleSheet(u"font-weight: bold; font-size: 11px; color: #404040;"_s);
        label->setFixedHeight(QFontMetrics(bold).lineSpacing() + 1);
        grid->addWidget(label, line, column);
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        const TListColumn& c = columns[i];
        caption(c.name, c.caption, c.key, c, 0, int(i) + 1);
        if (c.name2)
            caption(c.name2, c.caption2, c.key2, c, 1, int(i) + 1);
    }
    // Its height is that of its caption lines, whatever the list below would like.
    QFont bold = parent->font();
    bold.setPixelSize(11);
    bold.setBold(true);
    const int line = QFontMetrics(bold).lineSpacing() + 1;
    const bool twoLines = std::any_of(columns.begin(), columns.end(), [](const TListColumn& c) { return c.name2; });
    for (int l = 0; l < (twoLines ? 2 : 1); ++l) {
        grid->setRowMinimumHeight(l, line);
        grid->setRowStretch(l, 1);
    }
    rect->setFixedHeight(line * (twoLines ? 2 : 1) + 2);
    rect->hide();
    return rect;
}

void SetRemovePicture(QCheckBox* box)
{
    box->setCursor(Qt::PointingHandCursor);
    box->installEventFilter(new TRemoveHover(box));
}

bool TCellLabel::Fits(const QFontMetrics& metrics, const QString& text, int width, int height) const
{
    const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    return needed.width() <= width && needed.height() <= height;
}
void TCellLabel::Fit()
{
    if (m_fitting)
        return;
    m_fitting = true;
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const QRect area = contentsRect();
    QString shown;
    if (m_wrap) {
        const int lines = std::max(1, area.height() / std::max(1, metrics.lineSpacing()));
        const int height = lines * metrics.lineSpacing();
        shown = m_full;
        if (!Fits(metrics, shown, area.width(), height)) {
            // The longest cut at a word that still fits its lines.
            int low = 0;
            int high = int(m_full.size());
            while (low < high) {
                const int middle = (low + high + 1) / 2;
                if (Fits(metrics, TruncateAtWord(m_full, middle), area.width(), height))
                    low = middle;
                else
                    high = middle - 1;
            }
            shown = low > 0 ? TruncateAtWord(m_full, low) : QString();
        }
    } else {
        QStringList lines = m_full.split(u'\n');
        for (QString& line : lines) {
            // The elision measures advances; a glyph's overhang may still take a pixel
            // or two more, which would be cut off at the cell's edge.
            const QString whole = line;
            for (int room = std::max(0, area.width()); room >= 0; --room) {
                line = metrics.elidedText(whole, Qt::ElideRight, room);
                if (metrics.boundingRect(QRect(0, 0, area.width(), 1 << 20), 0, line).width() <= area.width())
                    break;
            }
        }
        shown = lines.join(u'\n');
    }
    setToolTip(shown == m_full ? QString() : m_full);
    QLabel::setText(shown);
    m_fitting = false;
}

} // namespace ListCells
