/*
 * Builds RTF property reports from templates whose %Name% placeholders are filled from the current
 * dataset row or from document-wide values. BuildCardReport and BuildListReport first set the
 * writer's shared strings (logo, list header, legend, description height). Walk then points m_row
 * at each row in turn while the per-row templates are expanded through ResolvePlaceholder, and
 * resets it afterwards so the page header and footer see only document-wide names. Prolog, header,
 * body and footer are joined, closed with "}" and converted to Windows-1252, and the Write
 * variants save the result through SaveBytes.
 */
#include "reports/RtfWriter.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/MiscFunc.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "reports/RtfTemplates.h"

#include <QBuffer>
#include <QDateTime>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using namespace RtfTemplates;

QString EscapeRtfText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\\':
        case u'{':
        case u'}':
            out += u'\\';
            out += c;
            break;
        case u'\r':
            out += u"\\par "_s;
            // A CR followed by LF counts as one break, so "a\r\nb" becomes "a\par b" rather than
            // two paragraphs.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            break;
        case u'\n':
            // A bare line feed is a line break too; dropping it glued the lines together.
            out += u"\\par "_s;
            break;
        case u'%':
            out += u"\\'25"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString ExpandTemplate(const QString& text, const std::function<QString(const QString&)>& resolve)
{
    QString out = text;
    qsizetype pos = 0;
    while (true) {
        // Each pass takes the next pair of "%" signs from pos, hands the name between them to
        // resolve and replaces the whole %Name% span. For example, "x%A%y" with A resolving to "1"
        // gives "x1y", and the scan resumes at the "1".
        const qsizetype open = out.indexOf(u'%', pos);
        if (open < 0)
            break;
        const qsizetype close = out.indexOf(u'%', open + 1);
        // A lone "%" with no partner ends expansion, so text such as "50%" after the last
        // placeholder stays as written.
        if (close < 0)
            break;
        const QString value = resolve(out.mid(open + 1, close - open - 1));
        out.replace(open, close - open + 1, value);
        // Inserted text is scanned again; data texts escape their "%" so they cannot loop.
        pos = open;
    }
    return out;
}

QString PictureToRtf(const QImage& image, double heightCm, double widthCm)
{
    // A null or empty picture yields no group at all, which the template then receives as nothing.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    QByteArray png;
    try {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A false return from save is turned into an exception, so both failure paths share the
        // log entry and the empty result.
        if (!image.save(&buffer, "PNG"))
            throw std::runtime_error("PNG");
    } catch (...) {
        WriteLog(u"$7102"_s, u"Exception in BitmapToHex"_s);
        return {};
    }
    const int pw = image.width(), ph = image.height();
    // Sizes are in centimetres. For example, a 200×100 image with height 1.75 and width -1 gets
    // width 1.75*200/100 = 3.5.
    if (widthCm < 0 && heightCm > 0) {
        widthCm = heightCm * pw / ph;
    } else if (heightCm < 0 && widthCm > 0) {
        heightCm = widthCm * ph / pw;
    } else if (heightCm < 0 && widthCm < 0) {
        // Each pixel becomes 15/567 cm, which the goals below turn back into 15 twips, since they
        // multiply by 567 twips per centimetre.
        heightCm = ph * 15.0 / 567.0;
        widthCm = pw * 15.0 / 567.0;
    }
    // picw and pich carry the pixel size, while picwgoal and pichgoal carry the shown size in
    // truncated twips: the 3.5 by 1.75 cm example gives 1984 and 992.
    QString group = u"{\\pict\\pngblip\\wbmbitspixel%1\\wbmwidthbytes%2\\wbmplanes1\\picscalex100\\picscaley100"
                    u"\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw%3\\pich%4\\picwgoal%5\\pichgoal%6 "_s.arg(
                        QString::number(image.depth()), QString::number(image.bytesPerLine()), QString::number(pw),
                        QString::number(ph), QString::number(static_cast<qint64>(widthCm * 567)),
                        QString::number(static_cast<qint64>(heightCm * 567)));
    // The PNG bytes follow the group's control words as uppercase hexadecimal, two characters per
    // byte.
    group += QString::fromLatin1(png.toHex().toUpper());
    group += u'}';
    return group;
}

bool SaveBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // If opening, writing the full length or committing fails, the error text comes from the file
    // and cancelWriting drops the temporary copy.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

TRtfWriter::TRtfWriter(TReportContext context) : m_context(std::move(context)) {}

QString TRtfWriter::ExpandTemplate(const QString& text)
{
    // Binds the free expansion to this writer's resolver, so names resolve against m_row and the
    // shared strings.
    return ::ExpandTemplate(text, [this](const QString& name) { return ResolvePlaceholder(name); });
}

QString TRtfWriter::ResolvePlaceholder(const QString& name)
{
    const TReportOptions& o = m_context.Options;
    // Document-wide names are tested before the m_row check so they still expand in the header and
    // footer, where no row is set. The logo, list header and reference are already RTF and are
    // returned unescaped.
    if (name == u"HeaderLogo"_s)
        return m_headerLogo;
    if (name == u"HeaderLine1"_s)
        return EscapeRtfText(AgencyLine1(m_context.Broker));
    if (name == u"HeaderLine2"_s)
        return EscapeRtfText(AgencyLine2(m_context.Broker));
    if (name == u"SysLogo"_s)
        return PictureToRtf(SystemLogoImage(), 1.75, 1.75);
    if (name == u"SysName"_s)
        return EscapeRtfText(Config::AppTitle);
    if (name == u"Date"_s)
        return EscapeRtfText(ReportDateText(QDate::currentDate()));
    if (name == u"ListHeader"_s)
        return m_listHeader;
    if (name == u"ListRef"_s)
        return m_listRef;
    if (name == u"DescHeight"_s)
        return QString::number(m_descHeight);
    // With no current row, every row-dependent name, known or not, expands to nothing.
    if (!m_row)
        return {};
    const TResultSet& row = *m_row;
    // The building type from Edif_Codigo decides through FieldApplies which fields this listing
    // has; labels and values of fields that do not apply expand empty, so no stray caption is
    // shown.
    const int type = static_cast<int>(PropInteger(row, u"Edif_Codigo"_s));
    const auto applies = [type](const QString& key) { return FieldApplies(key, type); };
    const auto anyApplies = [&](std::initializer_list<const char16_t*> keys) {
        for (const char16_t* key : keys)
            if (applies(QString::fromUtf16(key)))
                return true;
        return false;
    };
    const bool rooms = applies(u"Dormitorios"_s) || applies(u"Ambientes"_s);
    const bool features = anyApplies({u"Dependencias", u"Cochera", u"Teléfono", u"A estrenar"});
    if (name == u"PropCodigo"_s)
        return EscapeRtfText(FormatCode(PropInteger(row, u"Prop_Codigo"_s)));
    if (name == u"LocZon"_s)
        return EscapeRtfText(ComposeLocZon(row));
    if (name == u"PropAddr"_s)
        return EscapeRtfText(ComposeAddress(row));
    if (name == u"PropPrecio"_s)
        return EscapeRtfText(PropText(row, u"Moneda_Simbolo"_s) + u' ' +
                             FormatThousands(PropNumber(row, u"Prop_Precio"_s)));
    if (name == u"InmoLbl"_s)
        return o.BrokerData ? u"Inmobiliaria"_s : QString();
    // Broker details appear only with the BrokerData option. The name keeps the text before its
    // first pipe, followed by the phone, and the "2" variant adds the email.
    if (name == u"InmoNombre"_s || name == u"InmoNombre2"_s) {
        if (!o.BrokerData)
            return {};
        QString text =
            FirstPipePart(PropText(row, u"Inmo_Nombre"_s)).trimmed() + u" | "_s + PropText(row, u"Inmo_Te"_s);
        if (name == u"InmoNombre2"_s)
            text += u" | "_s + PropText(row, u"Inmo_email"_s);
        return EscapeRtfText(text);
    }
    if (name == u"OptsLbl"_s)
        return anyApplies({u"Dormitorios", u"Ambientes", u"Plantas", u"Baños", u"Dependencias", u"Cochera", u"Teléfono",
                           u"A estrenar"})
                   ? u"Comodidades"_s
                   : QString();
    if (name == u"DormAmbLbl"_s)
        return rooms ? EscapeRtfText(RoomsLabel(type, true)) + u':' : QString();
    if (name == u"DormAmb"_s)
        return rooms ? EscapeRtfText(RoomsValue(row)) : QString();
    if (name == u"PlantasLbl"_s)
        return applies(u"Plantas"_s) ? u"Plantas:"_s : QString();
    if (name == u"PropPlantas"_s)
        return EscapeRtfText(AppliedValue(row, u"Plantas"_s, u"Prop_Plantas"_s));
    if (name == u"SupCubLbl"_s)
        return applies(u"Sup. Cubierta"_s) ? u"Cubierto"_s : QString();
    // The superscript and the labels holding \'f1 are RTF written after or without escaping, so
    // their backslashes stay control words.
    if (name == u"PropSupCub"_s)
        return applies(u"Sup. Cubierta"_s) ? EscapeRtfText(PropText(row, u"Prop_SupCub"_s)) + u" m\\super 2"_s
                                           : QString();
    if (name == u"PropSupCub2"_s)
        return EscapeRtfText(AppliedValue(row, u"Sup. Cubierta"_s, u"Prop_SupCub"_s));
    if (name == u"YearLbl"_s)
        return applies(u"Año"_s) ? u"A\\'f1o:"_s : QString();
    if (name == u"PropYear"_s)
        return EscapeRtfText(AppliedValue(row, u"Año"_s, u"Prop_Year"_s));
    if (name == u"BanosLbl"_s)
        return applies(u"Baños"_s) ? u"Ba\\'f1os:"_s : QString();
    if (name == u"PropBanos"_s)
        return EscapeRtfText(AppliedValue(row, u"Baños"_s, u"Prop_Banos"_s));
    if (name == u"PropOpts"_s)
        return features ? EscapeRtfText(ComposeFeatures(row)) : QString();
    if (name == u"PropPlazo"_s)
        return EscapeRtfText(TermText(row));
    if (name == u"PropDesc"_s)
        return EscapeRtfText(PropText(row, u"Prop_Descripcion"_s).trimmed());
    if (name == u"PropDepn"_s)
        return applies(u"Dependencias"_s) ? YesNo(PropBoolean(row, u"Prop_Depn"_s)) : QString();
    if (name == u"PropCochera"_s)
        return applies(u"Cochera"_s) ? YesNo(PropBoolean(row, u"Prop_Cochera"_s)) : QString();
    // MasDatoTit fills m_detailValues as a side effect, so MasDatoVal gives this row's values only
    // when MasDatoTit comes earlier in the template text; otherwise it repeats what the last
    // MasDatoTit left.
    if (name == u"MasDatoTit"_s)
        return ExtraDetails();
    if (name == u"MasDatoVal"_s)
        return m_detailValues;
    // "PropFoto2" means size type 2 and photo 0, and "PropFoto13" means size type 1 and photo 3.
    if (name.size() == 9 && name.startsWith(u"PropFoto"_s) && name.at(8).isDigit()) {
        return Photo(name.at(8).digitValue(), 0);
    }
    if (name.size() == 10 && name.startsWith(u"PropFoto"_s) && name.at(8).isDigit() && name.at(9).isDigit())
        return Photo(name.at(8).digitValue(), name.at(9).digitValue());
    // Any other name is looked up as a column of the row and its text is escaped; an unknown name
    // expands to nothing.
    if (row.FieldIndex(name) < 0)
        return {};
    return EscapeRtfText(row.AsString(name));
}

QString TRtfWriter::Photo(int sizeType, int index)
{
    double height = 3, width = 4;
    if (sizeType == 1) {
        height = 2.6;
        width = 3.47;
    } else if (sizeType == 2) {
        height = 3.38;
        width = 4.5;
    }
    // The photo is loaded at 240×180, and the stock no-photo image is used when it comes back
    // null.
    QImage image = ReportPhoto(m_context, PropInteger(*m_row, u"Prop_Codigo"_s), index, QSize(240, 180));
    if (image.isNull())
        image = NoPhotoReportImage();
    return PictureToRtf(image, height, width);
}

QString TRtfWriter::ExtraDetails()
{
    QString titles;
    // Cleared first so a listing without extra details keeps none of the previous listing's
    // values. Titles and values grow in step, one paragraph per pair, so the two columns line up.
    m_detailValues.clear();
    for (const auto& [caption, value] : ExtraDetailTexts(PropInteger(*m_row, u"Prop_Codigo"_s))) {
        titles += EscapeRtfText(caption) + u"\\par "_s;
        m_detailValues += EscapeRtfText(value) + u"\\par "_s;
    }
    return titles;
}

QString TRtfWriter::Prolog() const
{
    // The creation and revision times are this document's own, not a fixed date; the
    // code page tells readers how to take the 8-bit letters.
    const QDateTime now = QDateTime::currentDateTime();
    // Each field is a plain number; for example, 9:05 is written as \hr9\min5.
    const QString time = u"\\yr%1\\mo%2\\dy%3\\hr%4\\min%5"_s.arg(now.date().year())
                             .arg(now.date().month())
                             .arg(now.date().day())
                             .arg(now.time().hour())
                             .arg(now.time().minute());
    const QString author = EscapeRtfText(Config::AppTitle);
    return u"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Georgia;}}{\\info{\\title Reporte de propiedades}"
           u"{\\author "_s +
           author + u"}{\\operator "_s + author + u"}{\\creatim"_s + time + u"}{\\revtim"_s + time +
           u"}{\\*\\company "_s + author +
           u"}}\\paperw11907\\paperh16840\\margl851\\margr851\\margt851\\margb851\\footery850 "_s;
}

QString TRtfWriter::HeaderAndFooter()
{
    m_row = nullptr;
    return ExpandTemplate(kPageHeader) + u"\u0001"_s + ExpandTemplate(kPageFooter);
}

bool TRtfWriter::Walk(const TReportDataset& rows, const TProgress& progress, QString* error,
                      const std::function<void(int)>& each)
{
    const int total = rows.RecordCount();
    bool cancelled = false;
    const bool ok = rows.ForEach(
        [&](const TResultSet& row, int index) {
            // Set before each runs so every ResolvePlaceholder call inside it sees this row.
            m_row = &row;
            each(index);
            // Progress gets a count starting at 1 and the total. Returning false stops ForEach and
            // marks the walk as cancelled, which then replaces the error text with the
            // cancellation message.
            if (progress && !progress(index + 1, total)) {
                cancelled = true;
                return false;
            }
            return true;
        },
        error);
    // Reset after failure or cancellation too, so later expansions never see a row from this walk.
    m_row = nullptr;
    if (cancelled && error)
        *error = u"Se canceló la creación del reporte."_s;
    return ok && !cancelled;
}

QByteArray TRtfWriter::BuildCardReport(const TReportDataset& rows, const TProgress& progress, QString* error)
{
    const TReportOptions& o = m_context.Options;
    const TReportLayout layout = LayoutOf(o);
    QString block;
    const auto heading = [](const QString& title) { return kHeadingStart + title + kHeadingEnd + kBlockRow7; };
    // The layout chooses what follows the seven fixed block rows, and the description height that
    // %DescHeight% later writes into the template.
    switch (layout) {
    case TReportLayout::CardDescription:
        if (o.Photos) {
            block = kDescRow + kSpacerRow + heading(u"Fotograf\\'edas"_s) + kFourPhotos;
            m_descHeight = -8845;
        } else {
            block = kDescRow + kSpacerRow;
            m_descHeight = -10892;
        }
        break;
    case TReportLayout::CardFull:
        block = kDescRow + kSpacerRow + heading(u"Caracter\\'edsticas"_s) + kDetailsBesidePhotos;
        m_descHeight = -1474;
        break;
    default:
        block = o.Photos ? kDescBesidePhoto + kSpacerRow : kDescRow + kSpacerRow;
        m_descHeight = -1474;
        break;
    }
    const QString property =
        kBlockRow1 + kBlockRow2 + kBlockRow3 + kBlockRow4 + kBlockRow5 + kBlockRow6 + kBlockRow7 + block;
    // Cleared so list-only placeholders expand empty even if this writer built a list report
    // before.
    m_listHeader.clear();
    m_listRef.clear();
    const QImage logo = AgencyLogoImage(m_context);
    // The agency logo is placed 1.75 cm high with its width following its proportions; without a
    // logo, the escaped broker name stands in its place.
    m_headerLogo = logo.isNull() ? EscapeRtfText(m_context.Broker.Name) : PictureToRtf(logo, 1.75, -1);
    const int perPage = CardsPerPage(o);
    const int total = rows.RecordCount();
    QString body;
    if (!Walk(rows, progress, error, [&](int index) {
            body += ExpandTemplate(property);
            // A break follows every perPage-th card except the last. For example, with perPage 3,
            // seven rows break after rows 3 and 6, and six rows break only after row 3.
            if ((index + 1) % perPage == 0 && index + 1 < total)
                body += kPageBreak;
        }))
        return {};
    const QStringList frame = HeaderAndFooter().split(u'\u0001');
    // frame.at(0) is the header and frame.at(1) the footer; the final "}" closes the group the
    // prolog opens.
    return ToWindows1252(Prolog() + frame.at(0) + kCardBodyStart + body + frame.at(1) + u'}', true) + "\r\n";
}

QByteArray TRtfWriter::BuildListReport(const TReportDataset& rows, const TProgress& progress, QString* error)
{
    const QImage logo = AgencyLogoImage(m_context);
    m_headerLogo = logo.isNull() ? EscapeRtfText(m_context.Broker.Name) : PictureToRtf(logo, 1.75, -1);
    m_listHeader = kListHeaderTop + kListColumnTitles + kListRule;
    m_listRef = kListLegend;
    QString body;
    QString previous;
    if (!Walk(rows, progress, error, [&](int index) {
            // A heading is written at the first row and whenever the group key changes, so each
            // group appears only once when the rows arrive ordered by that key.
            const QString key = ListGroupKey(*m_row);
            if (index == 0 || key != previous)
                body += ExpandTemplate(kGroupHeading);
            previous = key;
            body += ExpandTemplate(kListRow);
            if (m_context.Options.BrokerData)
                body += ExpandTemplate(kAgencyRow);
        }))
        return {};
    const QStringList frame = HeaderAndFooter().split(u'\u0001');
    return ToWindows1252(Prolog() + frame.at(0) + body + frame.at(1) + u'}', true) + "\r\n";
}

bool TRtfWriter::WriteCardReport(const TReportDataset& rows, const QString& path, const TProgress& progress,
                                 QString* error)
{
    const QByteArray bytes = BuildCardReport(rows, progress, error);
    // An empty document means the build failed and error is already set; the file is then not
    // touched.
    return !bytes.isEmpty() && SaveBytes(path, bytes, error);
}

bool TRtfWriter::WriteListReport(const TReportDataset& rows, const QString& path, const TProgress& progress,
                                 QString* error)
{
    const QByteArray bytes = BuildListReport(rows, progress, error);
    return !bytes.isEmpty() && SaveBytes(path, bytes, error);
}
