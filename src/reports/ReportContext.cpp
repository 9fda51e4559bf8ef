/*
 * Supplies the pictures, header texts, extra-detail pairs and byte encoding that the printed and
 * RTF reports share. The program's own SVG pictures are rendered once into white-backed images and
 * kept in function statics, while the agency logo and property photos are read from disk on every
 * call. ExtraDetailTexts runs one query per property against the detail tables. ToWindows1252
 * turns text into single bytes, either raw or as RTF escapes.
 */
#include "reports/ReportContext.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "db/uDB.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitReportResources()
{
    // The lambda runs once per process, the first time any SVG is rendered, so the resources are
    // registered before QSvgRenderer opens a ":/" path.
    static const bool done = [] {
        Q_INIT_RESOURCE(korvel);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

QImage RenderSvg(const QString& path, QSize size)
{
    InitReportResources();
    QSvgRenderer renderer(path);
    QImage image(size, QImage::Format_ARGB32);
    // Filled white first, so an invalid or missing SVG still yields a blank image of the requested
    // size.
    image.fill(Qt::white);
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The picture keeps its proportions and is centred: a 200x100 default size in a 120x120
        // box draws at 120x60 with its top at y = 30.
        QSize drawn = renderer.defaultSize().scaled(size, Qt::KeepAspectRatio);
        renderer.render(
            &painter,
            QRectF(QPointF((size.width() - drawn.width()) / 2.0, (size.height() - drawn.height()) / 2.0), drawn));
    }
    return image;
}

} // namespace

QImage SystemLogoImage()
{
    // Rendered on the first call and returned from the static on every later call.
    static const QImage image = RenderSvg(u":/images/imgAppIcon.svg"_s, QSize(120, 120));
    return image;
}

QImage NoPhotoReportImage()
{
    static const QImage image = RenderSvg(u":/images/imgNoPhoto.svg"_s, QSize(240, 180));
    return image;
}

QImage AgencyLogoImage(const TReportContext& context)
{
    // A null image when the option is off, the path is empty or the file is gone; a file that
    // exists but does not load also gives a null image.
    if (!context.Options.BrokerLogo || context.LogoFile.isEmpty() || !QFile::exists(context.LogoFile))
        return {};
    QImage image(context.LogoFile);
    return image;
}

QImage ReportPhoto(const TReportContext& context, qint64 code, int index, QSize box)
{
    // found counts existing files only: with the paths [missing, a, b], index 1 gives b. An
    // unknown code reads an empty list and gives a null image.
    int found = 0;
    for (const QString& path : context.Photos.value(code)) {
        if (!QFile::exists(path))
            continue;
        if (found++ != index)
            continue;
        QImage image(path);
        // An existing but unreadable index-th file gives a null image; the next file is not tried.
        if (image.isNull())
            return {};
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {};
}

QString AgencyLine1(const TBrokerData& broker)
{
    // The separator is always written, so a broker with no address and no phone gives " | ".
    return broker.Address.trimmed() + u" | "_s + broker.Phone.trimmed();
}

QString AgencyLine2(const TBrokerData& broker)
{
    return broker.Email.trimmed() + u" | "_s + broker.Website.trimmed();
}

QList<QPair<QString, QString>> ExtraDetailTexts(qint64 propertyCode)
{
    QList<QPair<QString, QString>> details;
    std::unique_ptr<TResultSet> rows;
    const QString sql =
        u"SELECT `W_DetalleEdif`.`DetalleEdif_Nombre`, `W_DetalleEdif`.`DetalleEdif_Opciones`, "
        u"`W_TipoCampos`.`TipoCampo_Nombre`, `W_MasDatos`.`MasDato_Valor` "
        u"FROM `W_MasDatos` INNER JOIN `W_DetalleEdif` ON `W_MasDatos`.`DetalleEdif_Codigo` = "
        u"`W_DetalleEdif`.`DetalleEdif_Codigo` INNER JOIN `W_TipoCampos` ON `W_DetalleEdif`.`TipoCampo_Codigo` = "
        u"`W_TipoCampos`.`TipoCampo_Codigo` WHERE `W_MasDatos`.`Prop_Codigo`=%1 AND "
        u"IFNULL(`W_MasDatos`.`Sync_Tipo`, '') <> 'B' ORDER BY `W_DetalleEdif`.`DetalleEdif_Nombre`;"_s.arg(
            propertyCode);
    // A missing connection or a failed query is logged and gives an empty list, the same result as
    // a property with no details.
    if (!DB() || !DB()->QueryNoCount(sql, rows) || !rows) {
        WriteLog(u"$7101"_s, TakeDbLastError());
        return details;
    }
    for (rows->First(); !rows->Eof(); rows->Next()) {
        // Compared trimmed and upper-cased, so "combo " counts as COMBO; rows of any type other
        // than COMBO and TEXT are skipped.
        const QString type = rows->AsString(u"TipoCampo_Nombre"_s).trimmed().toUpper();
        QString value = rows->AsString(u"MasDato_Valor"_s);
        if (type == u"COMBO"_s) {
            bool ok = false;
            // A COMBO value is an index into the '/'-separated options: "2" with "A/B/C" gives
            // "C". A non-number or an out-of-range index gives an empty value, but the pair is
            // still added.
            const int index = value.trimmed().toInt(&ok);
            const QStringList options = rows->AsString(u"DetalleEdif_Opciones"_s).split(u'/');
            value = ok && index >= 0 && index < options.size() ? options.at(index) : QString();
        } else if (type != u"TEXT"_s) {
            continue;
        }
        details.append({rows->AsString(u"DetalleEdif_Nombre"_s), TruncateAtWord(value, 50)});
    }
    return details;
}

QByteArray ToWindows1252(const QString& text, bool rtfUnicode)
{
    // The 0x80 to 0x9F block of Windows-1252; the rest of 0xA0 to 0xFF is Latin-1.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Each character becomes one byte, or one escape in RTF mode: ASCII goes through as is, 0xA0
    // to 0xFF become the same byte, and any other character is looked up in high, where index i
    // stands for byte 0x80 + i.
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        const auto put = [&](int byte) {
            // RTF readers disagree on bare 8-bit bytes (some drop them); \'xx is read by all.
            if (rtfUnicode)
                out.append("\\'" + QByteArray::number(byte, 16).rightJustified(2, '0'));
            else
                out.append(static_cast<char>(byte));
        };
        if (u >= 0xA0 && u <= 0xFF) {
            put(u);
            continue;
        }
        int found = -1;
        // There is no break, so a value listed twice would give its last index; zero entries never
        // match.
        for (int i = 0; i < 32; ++i)
            if (high[i] != 0 && high[i] == u)
                found = i;
        if (found >= 0) {
            put(0x80 + found);
        } else if (rtfUnicode && !c.isSurrogate()) {
            out.append("\\u" + QByteArray::number(static_cast<qint16>(u)) + "?");
        } else {
            out.append('?');
        }
    }
    return out;
}
