/*
 * Turns a property row from a result set into the texts and values that listing screens, summaries
 * and exports show. The Prop* getters read one column each, converting stored numbers, text and
 * booleans, and pass a missing column or an unreadable value to Guarded along with a fallback of
 * zero, empty or false. FieldTable holds, for each detail field, a bit mask of the building types
 * it applies to, and FieldApplies, RoomsValue and the row-text maps consult it so that a field
 * that does not fit the type stays blank. Labels, term, status and address pieces are all built
 * from the same row by column name, so the row must carry every column a composer reads.
 */
#include "records/PropertyTexts.h"

#include "core/Bugs.h"
#include "core/Guarded.h"
#include "core/MiscFunc.h"
#include "db/uDB.h"

#include <QHash>

#include <cmath>
#include <initializer_list>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Blanks and control characters at either end, as the rest of the program trims.
QString Trim(const QString& text)
{
    // Any code unit at or below 32 counts as blank, so tabs, line breaks and NUL go along with the
    // spaces: "\t12 \r\n" gives "12".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// The value as stored behind its prefix, or nothing when it is blank.
QString Piece(const QString& prefix, const QString& value, const QString& suffix = QString())
{
    // Blankness is judged on the trimmed value, but the value is appended untrimmed: Piece(" ", "
    // 12") gives "  12", while Piece(" ", "  ") gives an empty string with no prefix.
    return Trim(value).isEmpty() ? QString() : prefix + value + suffix;
}

[[noreturn]] void ThrowMissing(const QString& column)
{
    throw std::runtime_error("column '" + column.toStdString() + "' is not in the property row");
}

[[noreturn]] void ThrowBadValue(const QString& column, const QString& value, const char* what)
{
    // A value longer than 80 characters is cut to its first 80 followed by "...", so that a long
    // description cannot swamp the message.
    constexpr int kQuoted = 80;
    const QString quoted = value.size() > kQuoted ? value.left(kQuoted) + u"..."_s : value;
    throw std::runtime_error("'" + quoted.toStdString() + "' in '" + column.toStdString() + "' is not a valid " + what);
}

// The stored word for "no floor" or "no unit".
bool IsNullWord(const QString& value)
{
    const QString t = Trim(value);
    // After trimming, an empty value and "NULL" in any letter case both count.
    return t.isEmpty() || t.compare(u"NULL"_s, Qt::CaseInsensitive) == 0;
}

constexpr quint64 Types(std::initializer_list<int> types)
{
    // Each listed type sets bit number type of a 64-bit mask, so every type must be below 64. For
    // example, Types({1, 3}) sets bits 1 and 3 and gives 10.
    quint64 mask = 0;
    for (const int type : types)
        mask |= quint64{1} << type;
    return mask;
}

const QHash<QString, quint64>& FieldTable()
{
    // Built once, on the first call. A field name missing from the table applies to no type.
    static const QHash<QString, quint64> table = {
        {u"Dormitorios"_s, Types({1, 3, 4, 6, 10, 12, 22, 23, 25, 28, 30, 31, 32})},
        {u"Ambientes"_s, Types({5, 15})},
        {u"Baños"_s, Types({1, 3, 4, 5, 6, 9, 10, 11, 12, 15, 17, 22, 23, 25, 27, 28, 30, 31, 32})},
        {u"Sup. Cubierta"_s, Types({1, 3, 4, 5, 6, 9, 10, 11, 12, 15, 17, 22, 23, 25, 28, 30, 31, 32})},
        {u"Plantas"_s, Types({1, 3, 4, 5, 6, 10, 11, 12, 15, 17, 22, 23, 25, 28, 30, 31, 32})},
        {u"Piso"_s, Types({3, 4, 5, 6, 7, 10, 15, 23, 25})},
        {u"Dependencias"_s, Types({1, 5, 12, 25, 28, 30, 31})},
        {u"Cochera"_s, Types({1, 5, 6, 12, 25, 28, 31})},
        {u"Teléfono"_s, Types({1, 3, 4, 5, 6, 12, 15, 22, 23, 25, 28, 30, 31})},
        {u"A estrenar"_s, Types({1, 3, 4, 5, 6, 12, 15, 17, 22, 23, 25, 28, 30, 31})},
        {u"Año"_s, Types({1, 3, 4, 5, 6, 10, 12, 15, 17, 22, 23, 25, 28, 30, 31, 32})},
        {u"Alquiler con muebles"_s, Types({1, 5, 6, 15, 21, 22, 25, 27, 28, 31})},
        {u"Apto profesional"_s, Types({1, 5, 15, 22})},
    };
    return table;
}

bool IsApartment(int type)
{
    return type == 5 || type == 15;
}

bool IsOffice(int type)
{
    return type == 3 || type == 4 || type == 6 || type == 10 || type == 22 || type == 23 || type == 32;
}

bool HasTotalSurface(int type)
{
    return type == 5 || type == 15 || type == 25;
}

constexpr quint32 kBadgeWithdrawn = 0xFFF5070C;
constexpr quint32 kBadgeActive = 0xFF01548E;
constexpr quint32 kBadgeSuspended = 0xFFF8B80C;
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;

} // namespace

// --- Typed getters ------------------------------------------------------------------------

qint64 PropInteger(const TResultSet& row, const QString& column)
{
    return Guarded(u"$8009"_s, qint64{0}, [&] {
        // The column must exist in the row: a missing one throws, and Guarded's fallback of 0 is
        // what the caller receives.
        const int at = row.FieldIndex(column);
        if (at < 0)
            ThrowMissing(column);
        if (row.IsNullAt(at))
            return qint64{0};
        // A number stored as one needs no trip through its text: an 80,000-row export
        // reads a dozen of them a row.
        if (const std::optional<qint64> stored = row.StoredIntegerAt(at))
            return *stored;
        // A stored real is truncated toward zero when it is finite and smaller in size than
        // 9.2e18, which keeps it inside the qint64 range. So 12.9 gives 12, and -3.5 gives -3.
        if (const std::optional<double> real = row.StoredRealAt(at);
            real && std::isfinite(*real) && std::fabs(*real) < 9.2e18)
            return static_cast<qint64>(*real);
        const QString text = Trim(row.AsStringAt(at));
        bool ok = false;
        // Text is tried as a whole number first, then as True/False, and last as a real under the
        // same range test, so the text "12.9" also gives 12.
        const qint64 value = text.toLongLong(&ok);
        if (ok)
            return value;
        if (text == u"True"_s || text == u"False"_s) // a BOOLEAN column
            return qint64{text == u"True"_s ? 1 : 0};
        const double real = text.toDouble(&ok);
        if (!ok || !std::isfinite(real) || std::fabs(real) >= 9.2e18)
            ThrowBadValue(column, text, "integer");
        return static_cast<qint64>(real);
    });
}

double PropNumber(const TResultSet& row, const QString& column)
{
    return Guarded(u"$8009"_s, 0.0, [&] {
        const int at = row.FieldIndex(column);
        if (at < 0)
            ThrowMissing(column);
        if (row.IsNullAt(at))
            return 0.0;
        // A stored real that is not finite is not returned. Its text is parsed instead, and that
        // throws unless the text is a finite number.
        if (const std::optional<double> stored = row.StoredRealAt(at); stored && std::isfinite(*stored))
            return *stored;
        const QString text = Trim(row.AsStringAt(at));
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            ThrowBadValue(column, text, "number");
        return value;
    });
}

QString PropText(const TResultSet& row, const QString& column)
{
    return Guarded(u"$8010"_s, QString(), [&] {
        const int at = row.FieldIndex(column);
        if (at < 0)
            ThrowMissing(column);
        // There is no trimming and no null check here: the result is whatever AsStringAt gives for
        // the cell.
        return row.AsStringAt(at);
    });
}

bool PropBoolean(const TResultSet& row, const QString& column)
{
    return Guarded(u"$8011"_s, false, [&] {
        const int at = row.FieldIndex(column);
        if (at < 0)
            ThrowMissing(column);
        // The value's own conversion is the inner level and logs under its own code.
        return Guarded(u"$8012"_s, false, [&] {
            if (row.IsNullAt(at))
                return false;
            const QString text = Trim(row.AsStringAt(at));
            // True and False match in any letter case. Any other text must parse as a number, and
            // every non-zero value, such as "2" or "-0.5", is true while "0.0" is false.
            if (text.compare(u"True"_s, Qt::CaseInsensitive) == 0)
                return true;
            if (text.compare(u"False"_s, Qt::CaseInsensitive) == 0)
                return false;
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (!ok)
                ThrowBadValue(column, text, "boolean");
            return value != 0;
        });
    });
}

QDateTime PropDateTime(const TResultSet& row, const QString& column)
{
    return Guarded(u"$8013"_s, QDateTime(), [&] {
        // Read by column name after the index check. A null gives a null QDateTime without
        // throwing, while a non-null value that is not a valid date throws with the cell's text in
        // the message.
        if (row.FieldIndex(column) < 0)
            ThrowMissing(column);
        if (row.IsNull(column))
            return QDateTime();
        const QDateTime value = row.AsDateTime(column);
        if (!value.isValid())
            ThrowBadValue(column, row.AsString(column), "date");
        return value;
    });
}

// --- Fields by building type ----------------------------------------------------------------

bool FieldApplies(const QString& key, int buildingType)
{
    // Types outside 0 to 39 apply to nothing, which also keeps the shift below within the 64-bit
    // mask.
    if (buildingType < 0 || buildingType > 39)
        return false;
    const auto it = FieldTable().constFind(key);
    return it != FieldTable().constEnd() && (it.value() & (quint64{1} << buildingType)) != 0;
}

bool RoomsApply(int buildingType)
{
    // True when the type takes either bedrooms or rooms; RoomsValue then picks which of the two
    // columns to read.
    return FieldApplies(u"Dormitorios"_s, buildingType) || FieldApplies(u"Ambientes"_s, buildingType);
}

QString RoomsLabel(int buildingType, bool shortForm)
{
    // Apartment types count rooms and office types count offices. Every other type gets the
    // bedroom label, including types for which RoomsApply is false.
    if (IsApartment(buildingType))
        return shortForm ? u"Amb."_s : u"Ambientes"_s;
    if (IsOffice(buildingType))
        return shortForm ? u"Desp."_s : u"Despachos"_s;
    return shortForm ? u"Dorm."_s : u"Dormitorios"_s;
}

QString UnitLabel(int buildingType)
{
    if (HasTotalSurface(buildingType))
        return u"Dto."_s;
    // Types with a total surface call the unit Dto., type 6 calls it Of., and every other type
    // U.F.
    return buildingType == 6 ? u"Of."_s : u"U.F."_s;
}

QString SurfaceLabel(int buildingType, bool shortForm)
{
    if (HasTotalSurface(buildingType))
        return shortForm ? u"Tot."_s : u"Sup. Total"_s;
    return shortForm ? u"Tno."_s : u"Sup. Tno."_s;
}

// --- Operation and term ----------------------------------------------------------------------

bool TermApplies(int operation, TTermRule rule)
{
    // Operations 3, 4, 6, 7, 8 and 9 take a term under either rule. Operations 2 and 16 take one
    // only under the Report rule, and any other operation never does.
    switch (operation) {
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
        return true;
    case 2:
    case 16:
        return rule == TTermRule::Report;
    default:
        return false;
    }
}

QString TermText(int operation, int term)
{
    // An operation that takes no term under the Report rule shows no term text at all, whatever
    // Prop_Plazo holds.
    if (!TermApplies(operation, TTermRule::Report))
        return {};
    switch (term) {
    case 1:
        return u"(Dia.)"_s;
    case 7:
        return u"(Sem.)"_s;
    case 15:
        return u"(Quin.)"_s;
    // Terms of 1, 7 and 15 each have their own mark. Every other value, 0 and 30 included, shows
    // as monthly.
    default:
        return u"(Men.)"_s;
    }
}

QString TermText(const TResultSet& row)
{
    // Both columns go through PropInteger, so a null term reads as 0 and shows as monthly whenever
    // the operation takes a term.
    return TermText(static_cast<int>(PropInteger(row, u"Situ_Codigo"_s)),
                    static_cast<int>(PropInteger(row, u"Prop_Plazo"_s)));
}

// --- Status ------------------------------------------------------------------------------------

TPropertyStatus StatusText(const TResultSet& row, bool shortForm)
{
    TPropertyStatus status;
    // A Prop_Estado of 1 takes precedence over the standby state: the text then comes from the
    // Baja columns, and active stays false.
    status.withdrawn = PropInteger(row, u"Prop_Estado"_s) == 1;
    if (status.withdrawn) {
        status.text = PropText(row, shortForm ? u"Baja_Abreviatura"_s : u"Baja_Nombre"_s);
    } else {
        // Only a Standby_Codigo of 1 is active. Any other code, including a null read as 0, leads
        // StatusBadge to the kBadgeSuspended colour.
        status.active = PropInteger(row, u"Standby_Codigo"_s) == 1;
        status.text = PropText(row, shortForm ? u"Standby_Abreviatura"_s : u"Standby_Nombre"_s);
    }
    return status;
}

TStatusBadge StatusBadge(const TPropertyStatus& status)
{
    // Withdrawn is tested first, so a row marked withdrawn never shows the active colours. The
    // withdrawn and active badges use kWhite, and the remaining one uses kBlack.
    if (status.withdrawn)
        return {kBadgeWithdrawn, kWhite};
    if (status.active)
        return {kBadgeActive, kWhite};
    return {kBadgeSuspended, kBlack};
}

// --- Text clean-ups ------------------------------------------------------------------------------

bool IsUndefinedName(const QString& name)
{
    // Upper-cased with every space removed, so "no definida" and "NODEFINIDA" compare alike. A
    // name made only of spaces becomes empty and is not treated as a placeholder.
    QString candidate = name.toUpper();
    candidate.remove(u' ');
    if (candidate.isEmpty())
        return false;
    static const QString placeholders = [] {
        QString list = u"*No Definido;*No Definida"_s.toUpper();
        list.remove(u' ');
        return list;
    }();
    // A substring test on the joined, space-free list: for example, "*No definido" becomes
    // "*NODEFINIDO", which is found in "*NODEFINIDO;*NODEFINIDA".
    return placeholders.contains(candidate);
}

QString DefinedName(const QString& name)
{
    return IsUndefinedName(name) ? QString() : name;
}

QString DecodeHtmlEntities(const QString& text)
{
    QString out = text;
    // Only these six lower-case entities are decoded; anything else, upper-case forms included,
    // passes through unchanged.
    out.replace(u"&aacute;"_s, u"á"_s);
    out.replace(u"&eacute;"_s, u"é"_s);
    out.replace(u"&iacute;"_s, u"í"_s);
    out.replace(u"&oacute;"_s, u"ó"_s);
    out.replace(u"&uacute;"_s, u"ú"_s);
    out.replace(u"&ntilde;"_s, u"ñ"_s);
    return out;
}

QString EscapeAmpersands(const QString& text)
{
    // Decoding first: doubling first would leave "&&oacute;" to decode into "&ó", a
    // single "&" that the toolkit takes as an accelerator mark.
    QString out = DecodeHtmlEntities(text);
    out.replace(u"&"_s, u"&&"_s);
    return out;
}

QString NullToDash(const QString& value)
{
    // Returns the untrimmed value when it is not the null word: " null " gives "-", while " 3 "
    // stays " 3 ".
    return IsNullWord(value) ? u"-"_s : value;
}

// --- Compositions ----------------------------------------------------------------------------------

QString ReorderStreetName(const QString& text)
{
    const QString t = Trim(text);
    // Without a comma, the trimmed text is returned as it is.
    if (!t.contains(u','))
        return t;
    const QStringList pieces = t.split(u',');
    // The part after the first comma moves to the front, joined to the first part by a space:
    // "Norte, Calle" gives "Calle Norte".
    return Trim(Trim(pieces.value(1)) + u' ' + Trim(pieces.value(0)));
}

QString ComposeStreetAddress(const TResultSet& row)
{
    // A positive Barrio_Codigo puts the neighbourhood's name where the street would go, and the
    // street name is then not read.
    QString address = PropInteger(row, u"Barrio_Codigo"_s) > 0 ? PropText(row, u"Barrio_Nombre"_s)
                                                               : ReorderStreetName(PropText(row, u"Calle_Nombre"_s));
    // The number comes with a leading space, or is left out entirely when it is blank.
    address += Piece(u" "_s, PropText(row, u"Prop_Numero"_s));
    // Floor and unit hold the word NULL when there is none; it is not part of an address.
    const QString floor = PropText(row, u"Prop_Piso"_s);
    if (!IsNullWord(floor))
        address += u", piso "_s + floor;
    const QString unit = PropText(row, u"Prop_Dto"_s);
    if (!IsNullWord(unit))
        address += u", dto. "_s + unit;
    return address;
}

QString ComposeAddress(const TResultSet& row)
{
    return ComposeStreetAddress(row) + Piece(u", "_s, PropText(row, u"Prop_Resto"_s));
}

QString ComposeLocality(const QString& locality, const QString& middle, const QString& last)
{
    const QString m = Trim(middle);
    const QString wrapped = m.isEmpty() ? QString() : u"("_s + m + u")"_s;
    // Each present piece carries its own separator. ("Azul", "Centro", "") gives "Azul, (Centro)
    // ", which is trimmed to "Azul, (Centro)". With only "Azul" given, the line is "Azul, ", which
    // trims to "Azul,".
    QString line = Trim(Piece(QString(), Trim(locality), u", "_s) + Piece(QString(), wrapped, u" "_s) + Trim(last));
    // The trailing comma is left when the locality is the only piece present; it is removed here,
    // so "Azul," becomes "Azul".
    if (line.endsWith(u','))
        line = Trim(line.chopped(1));
    return line;
}

QString ComposeLocZon(const TResultSet& row)
{
    // The zone is added behind " - " only when it is present and not a placeholder, so locality
    // "Azul" with zone "*No definida" gives just "Azul".
    return PropText(row, u"Loc_Nombre"_s) + Piece(u" - "_s, DefinedName(PropText(row, u"Zon_Nombre"_s)));
}

QString ComposeFeatures(const TResultSet& row)
{
    QString features;
    if (PropBoolean(row, u"Prop_Cochera"_s))
        features += u"Cochera, "_s;
    if (PropBoolean(row, u"Prop_Depn"_s))
        features += u"Depend., "_s;
    if (PropBoolean(row, u"Prop_Te"_s))
        features += u"Tel., "_s;
    if (PropBoolean(row, u"Prop_aEstrenar"_s))
        features += u"A estrenar, "_s;
    // Drops the ", " after the last feature. With no feature set, the text is empty and chop
    // leaves it empty.
    features.chop(2);
    return features;
}

QString ComposeSummary(const TResultSet& row)
{
    QString summary = PropText(row, u"Edif_Nombre"_s);
    // The order is building name, the neighbourhood note, operation name and price, then locality
    // and zone, each behind ", " when it is present and not a placeholder.
    if (PropInteger(row, u"Barrio_Codigo"_s) > 0)
        summary += u" en barrio cerrado"_s;
    summary += u" "_s + PropText(row, u"Situ_Nombre"_s) + u" "_s + PriceText(row);
    summary += Piece(u", "_s, DefinedName(PropText(row, u"Loc_Nombre"_s)));
    summary += Piece(u", "_s, DefinedName(PropText(row, u"Zon_Nombre"_s)));
    return summary;
}

// --- Values --------------------------------------------------------------------------------------

QString PriceText(const TResultSet& row)
{
    // The currency symbol and the formatted price are joined by a space; a null price reads as 0
    // through PropNumber.
    return PropText(row, u"Moneda_Simbolo"_s) + u" "_s + FormatThousands(PropNumber(row, u"Prop_Precio"_s));
}

QString CurrencyNameText(const TResultSet& row)
{
    return DecodeHtmlEntities(PropText(row, u"Moneda_Nombre"_s));
}

QString NumberText(const TResultSet& row, const QString& column)
{
    return FormatThousandsText(PropText(row, column));
}

QString RoomsValue(const TResultSet& row)
{
    // Types with neither rooms nor bedrooms give an empty value. Apartments read Prop_Ambientes
    // and every other type reads Prop_Dorm, formatted by FormatThousandsText.
    const int type = static_cast<int>(PropInteger(row, u"Edif_Codigo"_s));
    if (!RoomsApply(type))
        return {};
    return NumberText(row, IsApartment(type) ? u"Prop_Ambientes"_s : u"Prop_Dorm"_s);
}

QString AgeText(const TResultSet& row, int currentYear)
{
    const qint64 year = PropInteger(row, u"Prop_Year"_s);
    // A year of 1800 or less, which includes a null read as 0, gives an empty age. Otherwise the
    // age is currentYear minus the stored year.
    return year > 1800 ? QString::number(currentYear - year) : QString();
}

QString AgencyNameText(const TResultSet& row)
{
    // Trimmed both before and after FirstPipePart, so blanks around the stored name and around the
    // part it returns do not show.
    return Trim(FirstPipePart(Trim(PropText(row, u"Inmo_Nombre"_s))));
}

QString DescriptionText(const TResultSet& row)
{
    // A blank line is appended after the sanitized text; ExpandedRowTexts flattens it again with
    // simplified().
    return SanitizeText(PropText(row, u"Prop_Descripcion"_s), false) + u"\r\n\r\n"_s;
}

QString StreetCaption(bool inNeighbourhood)
{
    return inNeighbourhood ? u"Barrio cerrado"_s : u"Calle"_s;
}

QString NumberCaption(bool inNeighbourhood)
{
    return inNeighbourhood ? u"U.F."_s : u"Número"_s;
}

QString YearCaption(bool editMode)
{
    return editMode ? u"Año"_s : u"Antigüedad"_s;
}

namespace {

QString WithUnit(const QString& value, const QString& unit)
{
    // An empty value stays empty rather than becoming a bare unit such as " m²".
    return value.isEmpty() ? QString() : value + unit;
}

QString SurfaceText(const TResultSet& row, const QString& column)
{
    return WithUnit(NumberText(row, column), u" m\u00B2"_s);
}

} // namespace

QMap<QString, QString> ExpandedRowTexts(const TResultSet& row)
{
    const int type = static_cast<int>(PropInteger(row, u"Edif_Codigo"_s));
    // One line in the row: the description's own line breaks would push it out of its cell.
    const QString description = DescriptionText(row).simplified();
    const QString rooms = RoomsValue(row);
    // Covered surface, floors and rooms are filled only when FieldApplies or RoomsApply accepts
    // the building type. The land surface and the remaining keys are always filled, TxtTel is
    // always empty, and TxtInm puts a blank line between the agency name and its phone.
    return {
        {u"TxtCodDat"_s, FormatCode(PropInteger(row, u"Prop_Codigo"_s))},
        {u"txtEstado"_s, StatusText(row, true).text.toUpper()},
        {u"TxtEdif"_s, PropText(row, u"Edif_Nombre"_s)},
        {u"TxtSitu"_s, PropText(row, u"Situ_Nombre"_s)},
        {u"TextPrecio"_s, PriceText(row)},
        {u"txtResto"_s, PropText(row, u"Prop_Resto"_s).trimmed()},
        {u"TxtDes"_s, description},
        {u"TxtInm"_s, AgencyNameText(row) + u"\n\n"_s + PropText(row, u"Inmo_Te"_s).trimmed()},
        {u"TxtTel"_s, QString()},
        {u"TxtTno"_s, SurfaceText(row, u"Prop_SupTno"_s)},
        {u"TxtCub"_s, FieldApplies(u"Sup. Cubierta"_s, type) ? SurfaceText(row, u"Prop_SupCub"_s) : QString()},
        {u"TxtPl"_s, FieldApplies(u"Plantas"_s, type) ? NumberText(row, u"Prop_Plantas"_s) : QString()},
        {u"TxtDorm"_s, WithUnit(rooms, u" "_s + RoomsLabel(type, true))},
        {u"TxtCiud"_s, ComposeLocZon(row)},
        {u"TxtDir"_s, ComposeStreetAddress(row)},
    };
}

QMap<QString, QString> SummaryRowTexts(const TResultSet& row)
{
    // The short form of a row. It has fewer keys than ExpandedRowTexts, and its TxtDom uses
    // ComposeAddress, which adds Prop_Resto to the street address.
    return {
        {u"TxtCodR"_s, FormatCode(PropInteger(row, u"Prop_Codigo"_s))},
        {u"TxtEdif"_s, PropText(row, u"Edif_Nombre"_s)},
        {u"TxtSitu"_s, PropText(row, u"Situ_Nombre"_s)},
        {u"TxtPrecio"_s, PriceText(row)},
        {u"TxtSup"_s, SurfaceText(row, u"Prop_SupTno"_s)},
        {u"TxtUbic"_s, ComposeLocZon(row)},
        {u"TxtDom"_s, ComposeAddress(row)},
    };
}

bool IsPriceAbove(int situationCode, int currencyCode, double price)
{
    // Any failure gives false: no database, a failed query, or a currency with no row. Guarded is
    // given an empty code here.
    return Guarded(QString(), false, [&] {
        TDataBase* db = DB();
        if (!db)
            return false;
        std::unique_ptr<TResultSet> result;
        const QString sql =
            u"SELECT `Moneda_Cotizacion` FROM `W_Monedas` WHERE `Moneda_Codigo`=%1;"_s.arg(currencyCode);
        if (!db->QueryNoCount(sql, result) || !result || result->RecordCount() == 0)
            return false;
        // The price is converted to local terms with the first column of the currency's row,
        // Moneda_Cotizacion.
        const double local = price * result->AsFloatAt(0);
        // These operations are not priced as sales and take the lower threshold.
        static const QList<int> monthly = {2, 3, 4, 6, 7, 8, 9, 16};
        // For example, a price of 100 at a rate of 5 makes 500. That is above 399 for operation 2,
        // but not above 9999 for an operation outside the list.
        return local > (monthly.contains(situationCode) ? 399.0 : 9999.0);
    });
}
