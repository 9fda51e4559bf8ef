/*
 * Lays out property, agency, client and message reports as pages of positioned items, then paints
 * those pages onto a printer or a PDF. Layout works in tenths of a millimetre: TPageBuilder
 * appends text, line, picture and photo items to the document's last page, keeping a running
 * vertical position. Text is fitted to its box at layout time, while photo files are opened only
 * when PaintPage draws them. PaintPage wraps each page's items in the header and footer, and
 * PaintDocument walks all pages with the painter scaled to the device. SaveDocumentPdf writes
 * through QSaveFile, so a failed or cancelled save leaves the old file in place.
 */
#include "reports/ReportPrint.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "db/uDB.h"
#include "records/BrokerData.h"
#include "records/PropertyTexts.h"
#include "reports/Exports.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// Points to tenths of a millimetre.
constexpr double kPt = 3.5278;

using TItem = TReportDocument::TItem;
using TPage = TReportDocument::TPage;

// The longest start of text (cut at a word) that fits the box, with "..." when cut.
QString FitText(const QString& text, const QFont& font, const QRectF& box, int flags)
{
    const QFontMetricsF fm(font);
    const auto fits = [&](const QString& t) {
        // Height is measured at the box width with unlimited height; the 0.5 tolerance accepts
        // text that overshoots the box by a fraction.
        return fm.boundingRect(QRectF(0, 0, box.width(), 1e6), flags, t).height() <= box.height() + 0.5;
    };
    // Without word wrap only the width matters, and Qt's right elision adds its own ellipsis.
    if (!(flags & Qt::TextWordWrap)) {
        return fm.horizontalAdvance(text) <= box.width() ? text : fm.elidedText(text, Qt::ElideRight, box.width());
    }
    if (fits(text))
        return text;
    // Binary search for the longest prefix that still fits with "..." added; mid rounds up, so low
    // always moves and the loop ends. If no prefix fits, low stays 0 and only "..." comes back.
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(text.left(mid) + u"..."_s))
            low = mid;
        else
            high = mid - 1;
    }
    QString cut = text.left(low);
    const qsizetype blank = cut.lastIndexOf(u' ');
    // The cut moves back to the last blank only when that blank lies past the middle: with low =
    // 40, a blank at 35 cuts there, while a blank at 10 keeps all 40 characters.
    if (blank > low / 2)
        cut.truncate(blank);
    return cut.trimmed() + u"..."_s;
}

// m_y is the top of the current band, measured from the page body's top, so it starts below the
// header. Every item's y is given relative to m_y and stored as an absolute position. Page(), and
// so every adder, needs at least one page, so layouts call NewPage first.
class TPageBuilder {
public:
    explicit TPageBuilder(TReportDocument& doc) : m_doc(doc) {}

    // Room left on the page below the current line.
    double Room() const { return kHeaderHeight + BodyHeight() - m_y; }
    // The usable height between header and footer inside the margins; Room equals this right after
    // NewPage.
    static double BodyHeight() { return kPageHeight - 2 * kPageMargin - kHeaderHeight - kFooterHeight; }
    double Y() const { return m_y; }
    void Advance(double h) { m_y += h; }
    void NewPage()
    {
        m_doc.Pages.emplace_back();
        m_y = kHeaderHeight;
    }
    bool Empty() const { return m_doc.Pages.empty(); }
    // Starts a new page when a band of height h does not fit (never on an empty page).
    void Need(double h)
    {
        // The second condition keeps a band taller than the body on a fresh page rather than
        // starting one new page after another.
        if (Empty() || (Room() < h && m_y > kHeaderHeight + 0.5))
            NewPage();
    }
    TPage& Page() { return m_doc.Pages.back(); }

    void Text(double x, double y, double w, double h, const QString& text, const QFont& font,
              int flags = Qt::AlignLeft | Qt::AlignVCenter)
    {
        // Empty text adds no item at all.
        if (text.isEmpty())
            return;
        TItem item;
        item.kind = TItem::Text;
        item.rect = QRectF(x, m_y + y, w, h);
        item.font = font;
        item.flags = flags;
        // The text is cut to its box here, so painting never overflows it.
        item.text = FitText(text, font, item.rect, flags);
        Page().push_back(std::move(item));
    }
    void Line(double x, double y, double w, double width = 3)
    {
        TItem item;
        item.kind = TItem::Line;
        // A line is a filled rectangle that is width units tall.
        item.rect = QRectF(x, m_y + y, w, width);
        Page().push_back(std::move(item));
    }
    void Picture(double x, double y, double w, double h, const QImage& image)
    {
        TItem item;
        item.kind = TItem::Picture;
        item.rect = QRectF(x, m_y + y, w, h);
        item.image = image;
        Page().push_back(std::move(item));
    }
    // A photo file loaded only when its page is painted; the no-photo picture without it.
    void Photo(double x, double y, double w, double h, const QString& file)
    {
        TItem item;
        // The path is kept in text and loaded in PaintPage; an empty path gets the cached no-photo
        // picture right away.
        item.kind = file.isEmpty() ? TItem::Picture : TItem::PhotoFile;
        item.rect = QRectF(x, m_y + y, w, h);
        item.text = file;
        if (file.isEmpty())
            item.image = NoPhotoReportImage();
        Page().push_back(std::move(item));
    }

private:
    TReportDocument& m_doc;
    double m_y = kHeaderHeight;
};

// The index-th photo file of a property that exists; empty when there is none.
QString PhotoFile(const TReportContext& context, qint64 code, int index)
{
    // Counted as in ReportPhoto: index skips files that no longer exist.
    int found = 0;
    for (const QString& path : context.Photos.value(code))
        if (QFile::exists(path) && found++ == index)
            return path;
    return {};
}

// List columns: left edges and widths, as the RTF list lays them out.
struct TColumn {
    double x, w;
    int align;
};
// Ten columns in layout units, the last ending at 1900; ListColumnHeader and LayoutList both index
// them 0 to 9.
const TColumn kListCols[] = {
    {0, 185, Qt::AlignLeft},      {190, 720, Qt::AlignLeft},    {930, 70, Qt::AlignHCenter},
    {1000, 70, Qt::AlignHCenter}, {1070, 70, Qt::AlignHCenter}, {1140, 70, Qt::AlignHCenter},
    {1210, 70, Qt::AlignHCenter}, {1280, 150, Qt::AlignRight},  {1440, 150, Qt::AlignRight},
    {1600, 300, Qt::AlignRight},
};

void ListColumnHeader(TPageBuilder& b)
{
    const QFont f = ReportFont(8);
    // A thick rule at 5, titles from 15 to 55 and a thin rule at 58; the advance of 70 puts the
    // first row just below them.
    b.Line(0, 5, kBodyWidth, 6);
    const QStringList titles{u"Código"_s, u"Dirección"_s, u"P"_s,    u"D"_s,    u"B"_s,
                             u"S"_s,      u"C"_s,         u"Tno."_s, u"Cub."_s, u"Precio"_s};
    for (int c = 0; c < 10; ++c)
        b.Text(kListCols[c].x, 15, kListCols[c].w, 40, titles.at(c), f, kListCols[c].align | Qt::AlignVCenter);
    b.Line(0, 58, kBodyWidth, 3);
    b.Advance(70);
}

void LayoutList(TReportDocument& doc, const TReportContext& context, TPageBuilder& b, const TResultSet& row,
                QString& previousKey, bool first)
{
    const QFont normal = ReportFont(8), bold = ReportFont(8, true);
    const double rowHeight = 40, agencyHeight = context.Options.BrokerData ? 38 : 0;
    const QString key = ListGroupKey(row);
    // previousKey is updated on every row, so a heading comes at the first row and at each change
    // of key.
    const bool heading = first || key != previousKey;
    previousKey = key;
    // The heading band is 15 + 60 = 75 units. A new group with agency data needs 75 + 40 + 38 =
    // 153, and when less room is left the page breaks before the heading, so a heading never ends
    // a page alone.
    const double need = (heading ? 75 : 0) + rowHeight + agencyHeight;
    const bool newPage = b.Empty() || b.Room() < need;
    if (newPage) {
        b.NewPage();
        ListColumnHeader(b);
    }
    // A page that starts inside a group names the group again.
    if (heading || newPage) {
        b.Advance(15);
        b.Text(0, 0, kBodyWidth / 2, 55,
               PropText(row, u"Edif_Nombre"_s) + u" - "_s + PropText(row, u"Situ_Nombre"_s) + u' ' + TermText(row),
               bold);
        b.Text(kBodyWidth / 2, 0, kBodyWidth / 2, 55, ComposeLocZon(row), bold, Qt::AlignRight | Qt::AlignVCenter);
        b.Advance(60);
    }
    // Cells follow kListCols order. The S and C cells are Si/No only when the building type takes
    // them, otherwise empty, and an empty cell adds no item.
    const QString cells[10] = {
        FormatCode(PropInteger(row, u"Prop_Codigo"_s)),
        ComposeAddress(row),
        AppliedValue(row, u"Plantas"_s, u"Prop_Plantas"_s),
        RoomsValue(row),
        AppliedValue(row, u"Baños"_s, u"Prop_Banos"_s),
        FieldApplies(u"Dependencias"_s, int(PropInteger(row, u"Edif_Codigo"_s)))
            ? YesNo(PropBoolean(row, u"Prop_Depn"_s))
            : QString(),
        FieldApplies(u"Cochera"_s, int(PropInteger(row, u"Edif_Codigo"_s))) ? YesNo(PropBoolean(row, u"Prop_Cochera"_s))
                                                                            : QString(),
        PropText(row, u"Prop_SupTno"_s),
        AppliedValue(row, u"Sup. Cubierta"_s, u"Prop_SupCub"_s),
        PropText(row, u"Moneda_Simbolo"_s) + u' ' + FormatThousands(PropNumber(row, u"Prop_Precio"_s)),
    };
    for (int c = 0; c < 10; ++c)
        b.Text(kListCols[c].x, 0, kListCols[c].w, rowHeight, cells[c], normal, kListCols[c].align | Qt::AlignVCenter);
    b.Advance(rowHeight);
    if (context.Options.BrokerData) {
        // The agency line starts under the address column, at x = 190.
        b.Text(190, 0, kBodyWidth - 190, agencyHeight - 6,
               FirstPipePart(PropText(row, u"Inmo_Nombre"_s)).trimmed() + u" | "_s + PropText(row, u"Inmo_Te"_s) +
                   u" | "_s + PropText(row, u"Inmo_email"_s),
               ReportFont(7), Qt::AlignLeft | Qt::AlignVCenter);
        b.Advance(agencyHeight);
    }
    Q_UNUSED(doc);
}

// Card band heights: a compact card is 580, so four fill 2320. A description card is 1930 with
// photos and 2330 without, and a full card is 2330. The default also covers the list, which never
// calls this.
double CardBandHeight(TReportLayout layout, bool photos)
{
    switch (layout) {
    case TReportLayout::CardDescription:
        return photos ? 1930 : 2330;
    case TReportLayout::CardFull:
        return 2330;
    default:
        return 580;
    }
}

void LayoutCard(const TReportContext& context, TPageBuilder& b, const TResultSet& row, int index)
{
    const TReportOptions& o = context.Options;
    const TReportLayout layout = LayoutOf(o);
    const double band = CardBandHeight(layout, o.Photos);
    // index is ForEach's count of visited rows, so a compact report starts pages at cards 0, 4, 8
    // and so on, and the other layouts start one at every card.
    if (index % CardsPerPage(o) == 0)
        b.NewPage();
    const QFont caption = ReportFont(8), value = ReportFont(8, true), title = ReportFont(8.5, true);
    const qint64 code = PropInteger(row, u"Prop_Codigo"_s);
    const int type = static_cast<int>(PropInteger(row, u"Edif_Codigo"_s));
    const auto applies = [type](const QString& key) { return FieldApplies(key, type); };
    const int vc = Qt::AlignLeft | Qt::AlignVCenter, vr = Qt::AlignRight | Qt::AlignVCenter;

    b.Line(0, 0, kBodyWidth, 8);
    b.Text(0, 8, 1100, 45,
           u"("_s + FormatCode(code) + u") "_s + PropText(row, u"Edif_Nombre"_s) + u" - "_s +
               PropText(row, u"Situ_Nombre"_s) + u' ' + TermText(row),
           title);
    b.Text(1100, 8, kBodyWidth - 1100, 45, ComposeLocZon(row), title, vr);
    b.Line(0, 55, kBodyWidth, 3);

    // Caption rows step down by 38 from y = 65, so the description heading lands at 183, its rule
    // at 220 and its text at 228.
    double y = 65;
    b.Text(0, y, 200, 35, u"Dirección"_s, caption, vc);
    b.Text(200, y, 1100, 35, ComposeAddress(row), value, vc);
    b.Text(1330, y, 160, 35, u"Precio"_s, caption, vc);
    b.Text(1490, y, kBodyWidth - 1490, 35,
           PropText(row, u"Moneda_Simbolo"_s) + u' ' + FormatThousands(PropNumber(row, u"Prop_Precio"_s)), value, vr);
    y += 38;
    // The caption shows when any listed field applies; the values below test their own conditions,
    // and ComposeFeatures supplies the rest.
    const bool anyOpts = applies(u"Dormitorios"_s) || applies(u"Ambientes"_s) || applies(u"Plantas"_s) ||
                         applies(u"Baños"_s) || applies(u"Dependencias"_s) || applies(u"Cochera"_s) ||
                         applies(u"Teléfono"_s) || applies(u"A estrenar"_s);
    if (anyOpts)
        b.Text(0, y, 200, 35, u"Comodidades"_s, caption, vc);
    QStringList opts;
    if (applies(u"Plantas"_s))
        opts << u"Plantas: "_s + PropText(row, u"Prop_Plantas"_s);
    if (RoomsApply(type))
        opts << RoomsLabel(type, true) + u": "_s + RoomsValue(row);
    if (applies(u"Baños"_s))
        opts << u"Baños: "_s + PropText(row, u"Prop_Banos"_s);
    const QString features = ComposeFeatures(row);
    if (!features.isEmpty())
        opts << features;
    b.Text(200, y, 1100, 35, opts.join(u"   "_s), value, vc);
    b.Text(1330, y, 160, 35, u"Terreno"_s, caption, vc);
    b.Text(1490, y, kBodyWidth - 1490, 35, PropText(row, u"Prop_SupTno"_s) + u" m²"_s, value, vr);
    y += 38;
    if (o.BrokerData) {
        b.Text(0, y, 200, 35, u"Inmobiliaria"_s, caption, vc);
        b.Text(200, y, 1100, 35,
               FirstPipePart(PropText(row, u"Inmo_Nombre"_s)).trimmed() + u" | "_s + PropText(row, u"Inmo_Te"_s), value,
               vc);
    }
    if (applies(u"Sup. Cubierta"_s)) {
        b.Text(1330, y, 160, 35, u"Cubierto"_s, caption, vc);
        b.Text(1490, y, kBodyWidth - 1490, 35, PropText(row, u"Prop_SupCub"_s) + u" m²"_s, value, vr);
    }
    y += 42;
    b.Text(0, y, 400, 35, u"Descripción"_s, value, vc);
    // Only the compact card puts its photo beside the text, which narrows the description to 1464.
    const bool photoBeside = layout == TReportLayout::CardCompact && o.Photos;
    const double descWidth = photoBeside ? 1464 : kBodyWidth;
    b.Line(0, y + 37, photoBeside ? descWidth - 20 : kBodyWidth, 3);
    y += 45;
    const QString description = PropText(row, u"Prop_Descripcion"_s).trimmed();
    const int wrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    switch (layout) {
    case TReportLayout::CardCompact: {
        // The text is 580 - 228 - 24 = 328 tall; the photo starts 40 higher, at 188, close to the
        // heading at 183.
        b.Text(0, y, descWidth - 20, band - y - 24, description, caption, wrap);
        if (photoBeside)
            b.Photo(descWidth + 30, y - 40, 347, 260, PhotoFile(context, code, 0));
        break;
    }
    case TReportLayout::CardFull: {
        // The description is held to 261 units; the characteristics heading follows at 518 and its
        // rows start at 578.
        b.Text(0, y, descWidth, 261, description, caption, wrap);
        y += 290;
        b.Text(0, y, 500, 35, u"Características"_s, value, vc);
        b.Line(0, y + 37, 1680, 3);
        y += 60;
        double dy = y;
        const auto details = ExtraDetailTexts(code);
        if (details.isEmpty())
            b.Text(0, dy, 1300, 44, u"La propiedad no tiene características adicionales."_s, caption, vc);
        for (const auto& [name, text] : details) {
            // Detail rows stop before band - 10 = 2320; details past that are not printed.
            if (dy + 44 > band - 10)
                break;
            b.Text(0, dy, 350, 44, name, caption, vc);
            b.Text(375, dy, 1000, 44, text, ReportFont(9, true), vc);
            dy += 44;
        }
        // Four photo slots run down the right edge, 370 apart; a slot without a photo draws the
        // no-photo picture.
        for (int i = 0; i < 4; ++i)
            b.Photo(kBodyWidth - 450, y + i * 370, 450, 338, PhotoFile(context, code, i));
        break;
    }
    case TReportLayout::CardDescription: {
        const double photoRow = o.Photos ? 400 : 0;
        // With photos the text is 1930 - 228 - 24 - 400 = 1278 tall; without them it is 2330 - 228
        // - 24 = 2078.
        b.Text(0, y, descWidth, band - y - 24 - photoRow, description, caption, wrap);
        if (o.Photos) {
            const double top = band - photoRow;
            b.Text(0, top, 500, 35, u"Fotografías"_s, value, vc);
            b.Line(0, top + 37, kBodyWidth, 3);
            // Four photos across, 475 apart from x = 12, each 450 wide.
            for (int i = 0; i < 4; ++i)
                b.Photo(i * 475 + 12, top + 60, 450, 300, PhotoFile(context, code, i));
        }
        break;
    }
    default:
        break;
    }
    // Moves to the next slot, so on a compact page the four cards sit 580 apart.
    b.Advance(band);
}

// The header of every page: the agency on the left, the program, the title and the date
// on the right.
void PaintHeader(QPainter& p, const TReportDocument& doc)
{
    const TReportContext& c = doc.Context;
    // This runs for every page, so the logo file is read again for each page.
    const QImage logo = AgencyLogoImage(c);
    const int left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
    if (!logo.isNull()) {
        // The logo keeps its proportions inside 1310x210 at the top left; without a logo, the
        // agency's name is written in its place.
        const QSizeF size = QSizeF(logo.size()).scaled(QSizeF(1310, 210), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF(0, 0), size), logo);
    } else {
        p.setFont(ReportFont(12, true));
        // FitText gets a box at the origin because only the box's size matters to it.
        p.drawText(QRectF(0, 50, 1310, 60), left, FitText(c.Broker.Name, p.font(), QRectF(0, 0, 1310, 60), left));
    }
    p.setFont(ReportFont(9.5));
    p.drawText(QRectF(0, 230, 1300, 50), left, FitText(AgencyLine1(c.Broker), p.font(), QRectF(0, 0, 1300, 50), left));
    p.drawText(QRectF(0, 280, 1300, 50), left, FitText(AgencyLine2(c.Broker), p.font(), QRectF(0, 0, 1300, 50), left));
    // The program's icon sits at the top right, above the program name, the report title and
    // today's date.
    p.drawImage(QRectF(1730, 0, 164, 164), SystemLogoImage());
    p.setFont(ReportFont(10, true));
    p.drawText(QRectF(1310, 180, 590, 50), right, Config::AppTitle);
    p.setFont(ReportFont(10));
    p.drawText(QRectF(1310, 230, 590, 50), right, doc.Title);
    p.drawText(QRectF(1310, 280, 590, 50), right, ReportDateText(QDate::currentDate()));
}

void PaintFooter(QPainter& p, const TReportDocument& doc, int page)
{
    // The painter is already offset by the margin, so this top lies just above the footer band.
    const double top = kPageHeight - 2 * kPageMargin - kFooterHeight;
    p.fillRect(QRectF(0, top, kBodyWidth, 3), Qt::black);
    // Legend is set only for list reports, where it explains the column abbreviations.
    if (doc.Legend) {
        QTextDocument legend;
        legend.setDocumentMargin(0);
        legend.setDefaultFont(ReportFont(6.5));
        legend.setHtml(u"<b>P</b>: Plantas; <b>D</b>: Dormitorios/Ambientes (Dtos.); <b>B</b>: Baños; "
                       u"<b>S</b>: Dependencias; <b>C</b>: Cochera; <b>Tno.</b>/<b>Cub.</b>: Superficies en "
                       u"m<sup>2</sup>"_s);
        p.save();
        p.translate(0, top + 12);
        legend.setTextWidth(1520);
        legend.drawContents(&p, QRectF(0, 0, 1520, 50));
        p.restore();
    }
    p.setFont(ReportFont(9));
    // Pages are counted from 1 here: page 0 prints "Página 1 de N".
    p.drawText(QRectF(1530, top + 10, 370, 45), Qt::AlignRight | Qt::AlignVCenter,
               PageOfText(page + 1, doc.PageCount()));
}

std::unique_ptr<TReportDocument> NewDocument(const TReportContext& context, const QString& title)
{
    // The document keeps its own copy of the context for painting.
    auto doc = std::make_unique<TReportDocument>();
    doc->Context = context;
    doc->Title = title;
    return doc;
}

} // namespace

QFont ReportFont(double points, bool bold)
{
    QFont font;
    font.setFamilies({u"Georgia"_s, u"DejaVu Serif"_s, u"Liberation Serif"_s, u"serif"_s});
    font.setStyleHint(QFont::Serif);
    // Sizes are in layout units: 8 pt becomes round(8 × 3.5278) = 28 tenths of a millimetre,
    // scaled with the rest of the page when painted.
    font.setPixelSize(qRound(points * kPt));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString PageOfText(int page, int pages)
{
    return u"Página %1 de %2"_s.arg(page).arg(pages);
}

void TReportDocument::ScaleTo(QPainter& painter, const QRectF& pageOnDevice)
{
    // Maps the page's layout units onto the device rectangle, stretching each axis on its own.
    painter.translate(pageOnDevice.topLeft());
    painter.scale(pageOnDevice.width() / kPageWidth, pageOnDevice.height() / kPageHeight);
}

void TReportDocument::PaintPage(QPainter& p, int page) const
{
    // A page outside the document paints nothing.
    if (page < 0 || page >= PageCount())
        return;
    p.save();
    p.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
    // Header, items and footer are all placed relative to the body's top left, inside the margin.
    p.translate(kPageMargin, kPageMargin);
    p.setPen(Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    PaintHeader(p, *this);
    for (const TItem& item : Pages.at(page)) {
        switch (item.kind) {
        case TItem::Text:
            p.setFont(item.font);
            p.drawText(item.rect, item.flags, item.text);
            break;
        case TItem::RichText: {
            QTextDocument text;
            text.setDocumentMargin(0);
            text.setDefaultFont(item.font);
            text.setHtml(item.text);
            p.save();
            p.translate(item.rect.topLeft());
            text.drawContents(&p, QRectF(QPointF(0, 0), item.rect.size()));
            p.restore();
            break;
        }
        case TItem::Line:
            p.fillRect(item.rect, Qt::black);
            break;
        case TItem::Picture:
        case TItem::PhotoFile: {
            QImage image = item.image;
            if (item.kind == TItem::PhotoFile) {
                // A photo is read from disk here and shrunk to fit 320x240 before drawing; an
                // unreadable file draws the no-photo picture.
                image = QImage(item.text);
                if (!image.isNull())
                    image = image.scaled(QSize(320, 240), Qt::KeepAspectRatio, Qt::SmoothTransformation);
                else
                    image = NoPhotoReportImage();
            }
            // Every picture keeps its proportions and is centred in its rect: 320x240 in 450x338
            // draws at 450x337.5, 0.25 below the rect's top.
            const QSizeF size = QSizeF(image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio);
            const QPointF at(item.rect.x() + (item.rect.width() - size.width()) / 2,
                             item.rect.y() + (item.rect.height() - size.height()) / 2);
            p.drawImage(QRectF(at, size), image);
            break;
        }
        }
    }
    PaintFooter(p, *this, page);
    p.restore();
}

std::unique_ptr<TReportDocument> LayoutPropertyReport(const TReportContext& context, const TReportDataset& rows,
                                                      const TProgress& progress, QString* error)
{
    auto doc = NewDocument(context, context.Title);
    doc->Legend = !context.Options.Card;
    TPageBuilder b(*doc);
    QString previousKey;
    const int total = rows.RecordCount();
    bool cancelled = false;
    const bool ok = rows.ForEach(
        [&](const TResultSet& row, int index) {
            if (context.Options.Card)
                LayoutCard(context, b, row, index);
            else
                LayoutList(*doc, context, b, row, previousKey, index == 0);
            // total is the number of codes while index counts rows found, so when properties have
            // been deleted, done ends below total.
            if (progress && !progress(index + 1, total)) {
                cancelled = true;
                return false;
            }
            return true;
        },
        error);
    // A cancel or a read failure gives a null document. Only a cancel sets this message; a read
    // failure keeps the error ForEach wrote.
    if (!ok || cancelled) {
        if (cancelled && error)
            *error = u"Se canceló la creación del reporte."_s;
        return {};
    }
    // An empty dataset still gives one page, with the column header for a list, so PageCount is at
    // least one.
    if (doc->Pages.empty()) {
        b.NewPage();
        if (!context.Options.Card)
            ListColumnHeader(b);
    }
    return doc;
}

namespace {

std::unique_ptr<TReportDocument> LayoutTable(const TReportContext& context, const QString& title, const QString& sql,
                                             const std::function<void(TPageBuilder&, const TResultSet&)>& row,
                                             double rowHeight, QString* error)
{
    std::unique_ptr<TResultSet> rows;
    // A read failure is logged and reported as ReadFailed; a query with no rows gives
    // NothingToExport. Neither gives a document.
    if (!DB() || !DB()->QueryNoCount(sql, rows) || !rows) {
        WriteLog(u"$7105"_s, DB() ? TakeDbLastError() : QString());
        if (error)
            *error = ExportText::ReadFailed;
        return {};
    }
    if (rows->RecordCount() == 0) {
        if (error)
            *error = ExportText::NothingToExport;
        return {};
    }
    auto doc = NewDocument(context, title);
    TPageBuilder b(*doc);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        // Each page opens with a thick rule and a gap of 20; a row moves to the next page whenever
        // its full height does not fit.
        if (b.Empty() || b.Room() < rowHeight) {
            b.NewPage();
            b.Line(0, 5, kBodyWidth, 6);
            b.Advance(20);
        }
        // The row lambda draws relative to the current position, and the advance by rowHeight
        // comes after it.
        row(b, *rows);
        b.Advance(rowHeight);
    }
    return doc;
}

} // namespace

std::unique_ptr<TReportDocument> LayoutAgencies(const TReportContext& context, QString* error, const QString& statement)
{
    // An empty statement lists every agency by name; a given statement supplies the Inmo_ columns
    // read below.
    const QString sql =
        statement.isEmpty() ? u"SELECT * FROM `W_Inmobiliarias` ORDER BY `Inmo_Nombre` ASC;"_s : statement;
    return LayoutTable(
        context, u"Listado de inmobiliarias"_s, sql,
        [](TPageBuilder& b, const TResultSet& r) {
            const int vc = Qt::AlignLeft | Qt::AlignVCenter;
            // Two lines of 40 in a row 95 tall, with the separator at 88.
            b.Text(0, 0, 130, 40, r.AsString(u"Inmo_Codigo"_s), ReportFont(8), vc);
            b.Text(140, 0, 900, 40, FirstPipePart(r.AsString(u"Inmo_Nombre"_s)).trimmed(), ReportFont(8, true), vc);
            b.Text(1050, 0, 850, 40, r.AsString(u"Inmo_Te"_s).trimmed(), ReportFont(8), vc);
            b.Text(140, 40, 900, 40, r.AsString(u"Inmo_Domicilio"_s).trimmed(), ReportFont(8), vc);
            b.Text(1050, 40, 850, 40, r.AsString(u"Inmo_email"_s).trimmed(), ReportFont(8), vc);
            b.Line(0, 88, kBodyWidth, 2);
        },
        95, error);
}

std::unique_ptr<TReportDocument> LayoutClients(const TReportContext& context, int agencyCode, QString* error,
                                               const QString& statement)
{
    // By default: the agency's clients whose state is OK or AM, ordered by name, with agencyCode
    // inserted as a number.
    const QString sql = statement.isEmpty() ? u"SELECT * FROM `W_Clientes` WHERE `Inmo_Codigo`=%1 AND `Cli_Estado` "
                                              u"IN (\"OK\",\"AM\") ORDER BY `Cli_Nombre` ASC;"_s.arg(agencyCode)
                                            : statement;
    return LayoutTable(
        context, u"Listado de clientes"_s, sql,
        [](TPageBuilder& b, const TResultSet& r) {
            const int vc = Qt::AlignLeft | Qt::AlignVCenter;
            // A Cli_Tipo of 1 adds the owner mark to the name line.
            const QString kind = r.AsInteger(u"Cli_Tipo"_s) == 1 ? u" [Propietario]"_s : QString();
            b.Text(0, 0, 1000, 40, r.AsString(u"Cli_Nombre"_s).trimmed() + kind, ReportFont(8, true), vc);
            b.Text(1050, 0, 850, 40, r.AsString(u"Cli_Te"_s).trimmed(), ReportFont(8), vc);
            const QString address = ComposeLocality(r.AsString(u"Cli_Domicilio"_s).trimmed(),
                                                    CleanPostalCode(r.AsString(u"Cli_CP"_s).trimmed()),
                                                    r.AsString(u"Cli_Localidad"_s).trimmed());
            b.Text(0, 40, 1000, 40, address, ReportFont(8), vc);
            b.Text(1050, 40, 850, 40, r.AsString(u"Cli_email"_s).trimmed(), ReportFont(8), vc);
            b.Line(0, 88, kBodyWidth, 2);
        },
        95, error);
}

std::unique_ptr<TReportDocument> LayoutMessage(const TReportContext& context, const TMessagePrint& message)
{
    auto doc = NewDocument(context, u"Mensajes del sistema"_s);
    TPageBuilder b(*doc);
    // The message always has at least one page, since NewPage comes before anything is placed.
    b.NewPage();
    const int vc = Qt::AlignLeft | Qt::AlignVCenter;
    const QStringList captions{u"Fecha:"_s, u"De:"_s, u"Para:"_s, u"Asunto:"_s};
    const QStringList values{message.Date, message.From, message.To, message.Subject};
    b.Line(0, 5, kBodyWidth, 6);
    b.Advance(30);
    for (int i = 0; i < 4; ++i) {
        b.Text(0, 0, 200, 45, captions.at(i), ReportFont(9, true), vc);
        b.Text(200, 0, kBodyWidth - 200, 45, values.at(i), ReportFont(9), vc);
        b.Advance(50);
    }
    b.Line(0, 5, kBodyWidth, 3);
    b.Advance(30);
    // A long message goes on over as many pages as it takes, a paragraph at a time.
    const QFont body = ReportFont(9);
    const QFontMetricsF fm(body);
    const int wrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    for (const QString& paragraph : NormaliseLineBreaks(message.Body).split(u'\n')) {
        QString rest = paragraph;
        do {
            const double height = fm.boundingRect(QRectF(0, 0, kBodyWidth, 1e6), wrap, rest).height();
            // A paragraph goes in whole when it fits, or when the page is still empty (Room at
            // least BodyHeight - 1), so the loop always ends on a fresh page; its height is held
            // to the room that is left.
            if (height <= b.Room() || b.Room() >= TPageBuilder::BodyHeight() - 1) {
                const double h = std::min(height, b.Room());
                b.Text(0, 0, kBodyWidth, h + 1, rest, body, wrap);
                b.Advance(h + 4);
                rest.clear();
            } else if (b.Room() > fm.height() * 2) {
                // The part of the paragraph that fits here, cut at a word.
                qsizetype low = 0, high = rest.size();
                // Binary search for the longest prefix whose wrapped height fits the room; mid
                // rounds up, so the loop ends.
                while (low < high) {
                    const qsizetype mid = (low + high + 1) / 2;
                    if (fm.boundingRect(QRectF(0, 0, kBodyWidth, 1e6), wrap, rest.left(mid)).height() <= b.Room())
                        low = mid;
                    else
                        high = mid - 1;
                }
                // Backs up to the last blank at or before low; with no blank, the paragraph is cut
                // mid-word at low.
                qsizetype cut = rest.lastIndexOf(u' ', low);
                if (cut <= 0)
                    cut = low;
                b.Text(0, 0, kBodyWidth, b.Room(), rest.left(cut), body, wrap);
                // The rest continues at the top of a new page, with leading blanks removed.
                rest = rest.mid(cut).trimmed();
                b.NewPage();
            } else {
                // Less than two lines of room are left, so the paragraph moves whole to the next
                // page.
                b.NewPage();
            }
        } while (!rest.isEmpty());
    }
    return doc;
}

bool PaintDocument(const TReportDocument& document, QPagedPaintDevice& device, QPainter& painter,
                   const TProgress& progress)
{
    const QRectF page(0, 0, device.width(), device.height());
    for (int i = 0; i < document.PageCount(); ++i) {
        // The device already holds the first page; every later page needs newPage, and a failure
        // there stops painting.
        if (i > 0 && !device.newPage())
            return false;
        painter.save();
        // Each page is scaled afresh between save and restore, so transforms do not pile up across
        // pages.
        TReportDocument::ScaleTo(painter, page);
        document.PaintPage(painter, i);
        painter.restore();
        // A false from progress stops after the current page; the caller treats it as a cancel.
        if (progress && !progress(i + 1, document.PageCount()))
            return false;
    }
    return true;
}

bool SaveDocumentPdf(const TReportDocument& document, const QString& path, const TProgress& progress, QString* error)
{
    // QSaveFile writes to a temporary file and replaces path only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = ExportText::WriteFailed.arg(path, file.errorString());
        return false;
    }
    bool painted = false;
    {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // A4 at 300 dpi with no margins; ScaleTo stretches the layout over the whole page.
        pdf.setResolution(300);
        pdf.setTitle(document.Title);
        pdf.setCreator(Config::AppTitle);
        QPainter painter(&pdf);
        painted = PaintDocument(document, pdf, painter, progress);
        // The painter ends inside the block, before the writer is destroyed, so the PDF is
        // complete before the commit.
        painter.end();
    }
    if (!painted) {
        // Both a failed page break and a progress cancel end here: the temporary file is discarded
        // and a cancel is reported.
        file.cancelWriting();
        if (error)
            *error = u"Se canceló la creación del reporte."_s;
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = ExportText::WriteFailed.arg(path, file.errorString());
        return false;
    }
    return true;
}

bool PrintReportToPdf(const TReportContext& context, const TReportDataset& rows, const QString& path,
                      const TProgress& progress, QString* error)
{
    const auto doc = LayoutPropertyReport(context, rows, progress, error);
    // Progress covers only the layout; the PDF save runs without it.
    return doc && SaveDocumentPdf(*doc, path, {}, error);
}

bool PrintAgenciesToPdf(const QString& path, QString* error)
{
    TReportContext context;
    // Default options leave BrokerLogo off, so the header shows the current broker's name rather
    // than a logo.
    context.Broker = CurrentBroker;
    const auto doc = LayoutAgencies(context, error);
    return doc && SaveDocumentPdf(*doc, path, {}, error);
}

bool PrintClientsToPdf(int agencyCode, const QString& path, QString* error)
{
    TReportContext context;
    context.Broker = CurrentBroker;
    const auto doc = LayoutClients(context, agencyCode, error);
    return doc && SaveDocumentPdf(*doc, path, {}, error);
}
