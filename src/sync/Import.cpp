/*
 * Applies a synchronisation answer, a JSON object of table blocks, to the SQLite database in two
 * passes over the same byte source. OutlineReader first scans the raw bytes without writing
 * anything; it enforces the size, value-length and depth limits and records which synced tables
 * have a block and whether any block clears after its "Count". ImportHandler then receives the
 * answer from nlohmann's SAX parser through AsciiStreamBuf. It checks the version rule and the
 * outline, and writes each table in its own transaction: clearing first, then binding each
 * '~'-separated row to a prepared INSERT. ImportTables runs both passes and installs an update
 * hook that reports progress and lets StopImport's event through.
 */
#include "sync/Import.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "records/PhotoFiles.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <istream>
#include <limits>
#include <set>
#include <stdexcept>
#include <streambuf>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The tag this file passes to WriteLog for most of its entries; a failed truncate and a failed
// delete-by-list log under tags of their own.
const QString kCode = u"$3030"_s;

// The piece of the answer read at a time, in both passes.
constexpr qsizetype kImportChunk = 64 * 1024;

// Names the service gives are used in statements as they come; they must be plain
// identifiers so that an answer can never carry SQL of its own.
bool IsIdentifier(const std::string& name)
{
    // Each backtick is optional on its own, so `W_Calles`, W_Calles and `W_Calles all match, while
    // a space, dot, dash or quote anywhere fails.
    static const QRegularExpression identifier(u"^`?[A-Za-z_][A-Za-z0-9_]*`?$"_s);
    return identifier.match(QString::fromStdString(name)).hasMatch();
}

// The tables the service keeps in step with this installation. The settings row belongs to the
// installation and the marks to its users: an answer naming either (or any other table of the
// file) would overwrite local state that exists nowhere else, so no answer may touch them.
bool IsSyncedTable(const std::string& name)
{
    static const char* const synced[] = {
        "W_Paises",       "W_Provincias",  "W_Partidos",      "W_Localidades",      "W_Zonas",
        "W_Calles",       "W_Barrios",     "W_Edificaciones", "W_Situaciones",      "W_MotivosStandby",
        "W_MotivosBaja",  "W_Monedas",     "W_TipoCampos",    "W_DetalleEdif",      "W_Inmobiliarias",
        "W_Usuarios",     "W_Propiedades", "W_Fotos",         "W_MasDatos",         "W_Clientes",
        "W_Propietarios", "W_Filtros",     "W_Selecciones",   "W_SeleccionesProps", "W_SeleccionesCompartidas",
        "W_Zonaprop",     "W_Mensajes"};
    // The comparison is exact and case-sensitive, so callers pass names through Bare first when
    // they may carry backticks.
    return std::any_of(std::begin(synced), std::end(synced), [&](const char* t) { return name == t; });
}

// Removes every backtick wherever it stands, not only at the ends: "`W_Fotos`" becomes "W_Fotos".
std::string Bare(const std::string& name)
{
    std::string out;
    for (const char c : name)
        if (c != '`')
            out += c;
    return out;
}

// Splits on every comma with nothing escaped: "a, b,,c" gives {"a","b","","c"}, a trailing comma
// adds an empty last part, and an empty text gives one empty part.
std::vector<std::string> SplitComma(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Trim blanks the service may leave after commas.
        const size_t first = part.find_first_not_of(' ');
        // Only spaces are trimmed; a tab stays part of the item.
        const size_t last = part.find_last_not_of(' ');
        // An item of nothing but spaces becomes empty, which callers skip or treat as absent.
        parts.push_back(first == std::string::npos ? std::string() : part.substr(first, last - first + 1));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

// An IN (...) list: integers stay bare, anything else becomes a quoted literal.
QString SqlList(const std::string& list)
{
    // For example "12, 7,abc" gives 12,7,"abc". Empty items are dropped, so a list of only commas
    // gives an empty string, which callers take as nothing to delete.
    QStringList items;
    for (const std::string& item : SplitComma(list)) {
        if (item.empty())
            continue;
        qint64 value = 0;
        // The whole item must parse: "12x" is quoted. "007" comes out as 7 and "-3" as -3. A
        // leading '+' or a value beyond 64 bits is quoted.
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (ec == std::errc() && end == item.data() + item.size())
            items << QString::number(value);
        else
            items << u"\""_s + EscapeSql(QString::fromStdString(item)) + u"\""_s;
    }
    return items.join(u',');
}

// What a first pass over the answer (strings skipped, nesting counted) tells before
// anything is written: the tables that have a block, and the faults that would otherwise
// only show once earlier tables were already committed.
struct AnswerOutline {
    std::set<std::string> blocks; // top-level members holding an object, of tables we keep in step
    std::string lateClearing;     // a block whose "Truncate" or "PropList" follows its "Count"
    bool escapedName = false;     // a member name this pass cannot read as the parser will
};

// Reads the answer piece by piece, keeping only a few short names of it: the limits are
// checked here, so the parse that writes never meets a value it would have to hold whole.
class OutlineReader {
public:
    // Holds the limits by reference, so they must outlive the reader.
    explicit OutlineReader(const TImportLimits& limits) : m_limits(limits) {}

    AnswerOutline outline;
    QString error;
    bool tooLarge = false;

    // The running total is checked before any byte of the chunk is looked at. With maxAnswer 100,
    // chunks of 64 and 64 fail on the second call. After a false return the caller stops feeding,
    // and error keeps the first fault.
    bool Feed(const char* p, qsizetype n)
    {
        m_total += n;
        if (m_total > m_limits.maxAnswer) {
            tooLarge = true;
            error = u"The answer is larger than %1 bytes."_s.arg(m_limits.maxAnswer);
            return false;
        }
        for (const char* const end = p + n; p < end; ++p)
            if (!Step(*p))
                return false;
        return true;
    }

private:
    // Names longer than this are none that the pass compares (tables, "Count", ...).
    static constexpr size_t kNameMax = 128;

    bool Step(char c)
    {
        // Inside a string nothing is structural; only the length and the first characters of the
        // name are tracked.
        if (m_inString) {
            // The character after a backslash is counted but can never close the string, so \"
            // stays inside it.
            if (m_escapeNext) {
                m_escapeNext = false;
            } else if (c == '\\') {
                m_escapeNext = true;
                m_lastEscaped = true;
            } else if (c == '"') {
                m_inString = false;
                return true;
            }
            // Every byte between the quotes counts, escapes included: "a\nb" counts 4 against
            // maxValue.
            if (++m_valueLength > m_limits.maxValue)
                return ValueTooLong();
            // Once the kept text reaches kNameMax + 1 characters nothing more is added, so an
            // overlong name can never equal any name this pass compares.
            if (m_lastString.size() <= kNameMax)
                m_lastString += c;
            return true;
        }
        // An opening quote starts a new string: its name text, escape flag and length start over.
        if (c == '"') {
            m_inString = true;
            m_lastEscaped = false;
            m_lastString.clear();
            m_valueLength = 0;
            m_tokenLength = 0;
            return true;
        }
        // Whitespace ends a bare number or literal, so its length starts again.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            m_tokenLength = 0;
            return true;
        }
        const bool structural = c == ':' || c == ',' || c == '{' || c == '}' || c == '[' || c == ']';
        if (!structural) {
            // A number or a literal: the parser holds it whole too.
            if (++m_tokenLength > m_limits.maxValue)
                return ValueTooLong();
        } else {
            m_tokenLength = 0;
        }
        // A colon closes a member name only at the top level or directly inside a table block;
        // names deeper down are ignored.
        if (c == ':' && (m_depth == 1 || (m_depth == 2 && m_inBlock))) {
            // The genuine service never escapes a name; one that is escaped could hide a
            // table or a member from this pass and is refused.
            if (m_lastEscaped)
                outline.escapedName = true;
            if (m_depth == 1) {
                // The top-level name is kept as written, backticks included, because
                // ReadyForTables compares it with the "Tables" entries as written.
                m_key = m_lastString;
                m_lastWasKey = true;
            } else if (m_lastString == "Count") {
                m_counted = true;
            } else if (m_counted && (m_lastString == "Truncate" || m_lastString == "PropList") &&
                       outline.lateClearing.empty()) {
                outline.lateClearing = m_key;
            }
            return true;
        }
        if (c == '{' || c == '[') {
            // Only an object that directly follows a top-level name opens a block. m_inBlock is
            // set even for tables outside the synced list, so their ordering is checked too.
            if (c == '{' && m_depth == 1 && m_lastWasKey) {
                if (m_key.size() <= kNameMax && IsSyncedTable(Bare(m_key)))
                    outline.blocks.insert(m_key);
                m_inBlock = true;
                m_counted = false;
            }
            // Braces and brackets share the count, and the root counts as level 1. A block is
            // level 2 and an array inside it level 3.
            if (++m_depth > m_limits.maxDepth) {
                error = u"The answer nests deeper than %1 levels."_s.arg(m_limits.maxDepth);
                return false;
            }
        } else if (c == '}' || c == ']') {
            // Closing does not check that brackets match; the parser does that in the second pass.
            // Dropping to level 1 or below ends the block.
            --m_depth;
            if (m_depth <= 1)
                m_inBlock = false;
        }
        // Anything reaching here other than whitespace or a string closes the window in which a
        // '{' would open a block.
        m_lastWasKey = false;
        return true;
    }

    // Reports a value or bare token longer than maxValue and stops the pass.
    bool ValueTooLong()
    {
        error = u"A value of the answer is longer than %1 bytes."_s.arg(m_limits.maxValue);
        return false;
    }

    const TImportLimits& m_limits;
    // Bytes fed so far, across all chunks.
    qsizetype m_total = 0;
    bool m_inString = false;
    bool m_escapeNext = false;
    // Whether the last string contained a backslash; checked when that string turns out to be a
    // member name.
    bool m_lastEscaped = false;
    std::string m_lastString; // at most kNameMax + 1 characters of the last string
    qsizetype m_valueLength = 0;
    qsizetype m_tokenLength = 0;
    // Current nesting of braces and brackets together.
    int m_depth = 0;
    bool m_lastWasKey = false; // a depth-1 string followed by ':'
    std::string m_key;
    bool m_inBlock = false; // depth 2 is a table block
    // The current block has already named "Count".
    bool m_counted = false;
};

// The answer as the parser reads it, a piece at a time, with every byte above 127 taken as
// not ASCII: anything else only survives as a \u escape.
class AsciiStreamBuf : public std::streambuf {
public:
    // Allocates one chunk-sized buffer; the source must outlive this object.
    explicit AsciiStreamBuf(TByteSource& source) : m_source(source), m_buffer(kImportChunk) {}
    // True only when the source's Read returned a negative count; reaching the end of the data is
    // not a failure.
    bool Failed() const { return m_failed; }

protected:
    // Called by the stream when its buffer is used up; serves the next byte, refilling first if
    // needed.
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const qsizetype n = m_source.Read(m_buffer.data(), qsizetype(m_buffer.size()));
        if (n <= 0) {
            // A read of 0 is the plain end of the answer; only a negative read marks failure.
            m_failed = n < 0;
            return traits_type::eof();
        }
        for (qsizetype i = 0; i < n; ++i)
            if (static_cast<unsigned char>(m_buffer[size_t(i)]) > 127)
                m_buffer[size_t(i)] = '?';
        // The stream now reads the n fresh bytes directly from the buffer.
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    TByteSource& m_source;
    std::vector<char> m_buffer;
    bool m_failed = false;
};

// Set by StopImport from an event the running import lets through; read on the same thread.
bool g_importRunning = false;
// Cleared at the start and end of each ImportTables. It is checked in the first pass every 250 ms
// and before each row is inserted.
bool g_stopImport = false;
// Becomes the error of a stopped import.
const QString kImportStopped = u"Import stopped by the user."_s;

// Shared with the update hook: the number of row changes since the current table's "Count", and
// the time since the last report.
struct HookState {
    qint64 position = 0;
    QElapsedTimer clock;
};

// SQLite calls this for each row inserted, updated or deleted through the connection, clearing
// deletes included, so position can pass the table's count. At most every 250 ms it reports and
// lets queued events run; this is where StopImport can be called during the second pass.
void UpdateHook(void* context, int, const char*, const char*, sqlite3_int64)
{
    auto* state = static_cast<HookState*>(context);
    ++state->position;
    if (state->clock.elapsed() > 250) {
        SinkProgress(-1, state->position);
        QCoreApplication::processEvents();
        state->clock.restart();
    }
}

class ImportFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the answer member by member in document order and writes each table as its block
// arrives, so a large answer is never held a second time as a document tree.
class ImportHandler : public nlohmann::json_sax<nlohmann::json> {
public:
    // localVersion is the installation's current data version, which the version rule compares
    // with "DBVer".
    ImportHandler(sqlite3* db, int localVersion, HookState& hook, AnswerOutline outline)
        : m_db(db), m_localVersion(localVersion), m_hook(hook), m_outline(std::move(outline))
    {}
    // Rolls back a table still open when the handler goes away, so a parse that ends early or
    // throws never leaves a BEGIN behind.
    ~ImportHandler() override { Discard(); }

    // Filled as the parse goes: the data version, the server time and each committed table.
    TImportResult result;
    // Set when the version rule finds the local data current; the parse is then stopped on purpose
    // and is not a failure.
    bool nothingToDo = false;
    QString failure; // set when the import stopped on an error

    // Every value reaches Scalar as text. Null and binary become empty with isNull set, booleans
    // become "1" or "0", and integers become their decimal form.
    bool null() override { return Scalar(std::string(), true); }
    bool boolean(bool value) override { return Scalar(value ? "1" : "0", false); }
    bool number_integer(number_integer_t value) override { return Scalar(std::to_string(value), false); }
    bool number_unsigned(number_unsigned_t value) override { return Scalar(std::to_string(value), false); }
    // A real keeps the text it was written with, so 1.50 stays "1.50".
    bool number_float(number_float_t, const string_t& text) override { return Scalar(text, false); }
    bool string(string_t& value) override { return Scalar(value, false); }
    bool binary(binary_t&) override { return Scalar(std::string(), true); }

    // One depth counter serves objects and arrays. A direct member of the root at depth 2 is a
    // table block, so the version rule must be settled first; it can only see members that came
    // before it.
    bool start_object(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 1)
            return true;
        if (m_depth == 2 && m_skipDepth == 0) {
            if (!ReadyForTables())
                return false;
            // A block whose name is not among "Tables" is skipped whole, even for a synced table.
            if (std::find(m_tables.begin(), m_tables.end(), m_key) == m_tables.end()) {
                m_skipDepth = m_depth; // not announced: not ours to import
                return true;
            }
            return BeginBlock(m_key);
        }
        // Any object below a block's members is skipped with its contents.
        if (m_skipDepth == 0)
            m_skipDepth = m_depth;
        return true;
    }

    // Closing the outermost skipped container ends skipping, and closing a table block commits it.
    bool end_object() override
    {
        if (m_skipDepth == m_depth)
            m_skipDepth = 0;
        else if (m_depth == 2 && m_block)
            if (!EndBlock())
                return false;
        --m_depth;
        // At the root's end the version rule runs if no block ran it.
        // {"DBVer":5,"Data_Type":1,"Tables":""} with local version 3 still sets dataVersion 5 and
        // writes nothing.
        if (m_depth == 0 && !nothingToDo && !ReadyForTables())
            return false;
        return true;
    }

    bool start_array(std::size_t) override
    {
        // An array as the whole answer is refused; anywhere else an array and its contents are
        // skipped.
        if (m_depth == 0)
            return NotAnObject();
        ++m_depth;
        if (m_skipDepth == 0)
            m_skipDepth = m_depth;
        return true;
    }

    bool end_array() override
    {
        if (m_skipDepth == m_depth)
            m_skipDepth = 0;
        --m_depth;
        return true;
    }

    // Scalars and objects are routed by this last name, compared exactly, backticks kept.
    bool key(string_t& name) override
    {
        m_key = name;
        return true;
    }

    // Returning false makes sax_parse give up and return false. The byte position counts the bytes
    // as read, with each '?' in place of its original byte.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
    {
        return Fail(u"Malformed answer at byte %1: %2"_s.arg(position).arg(QString::fromUtf8(e.what())));
    }

private:
    // The one table being written; at most one exists at a time.
    struct Block {
        std::string table;
        bool truncate = false;
        std::string propList;
        std::vector<std::string> fields;
        std::string fieldsText;
        std::vector<int> types; // 0 text, 1 int, 2 real
        bool counted = false;
        // The rows the block announced in "Count", against rows, the rows inserted so far.
        qint64 count = 0;
        qint64 rows = 0;
        // True from BEGIN until COMMIT or ROLLBACK.
        bool inTransaction = false;
        sqlite3_stmt* remove = nullptr;
        sqlite3_stmt* insert = nullptr;
    };

    // Only top-level members and members directly inside an open block matter; values inside
    // skipped parts or deeper are dropped.
    bool Scalar(const std::string& value, bool isNull)
    {
        if (m_depth == 0)
            return NotAnObject();
        if (m_skipDepth != 0)
            return true;
        if (m_depth == 1)
            return TopMember(value, isNull);
        if (m_depth == 2 && m_block)
            return BlockMember(value);
        return true;
    }

    // Parsed as a whole, anything but an object would pass for an answer with no tables.
    bool NotAnObject() { return Fail(u"The answer is not an object."_s); }

    // Unknown top-level members are ignored.
    bool TopMember(const std::string& value, bool isNull)
    {
        // Both 12 and "12" are accepted because the value arrives as text; 12.0, "" and null fail.
        if (m_key == "DBVer") {
            m_dbVer = ParseInt(value, isNull);
            if (!m_dbVer)
                return Fail(u"\"DBVer\" is not a number."_s);
            // The version is stored and sent back as a 32-bit number, and -1 means "never
            // imported": a version outside 0 .. 2^31-1 would make the next synchronisation
            // ask for everything again, or for a version the service never gave.
            if (*m_dbVer < 0 || *m_dbVer > std::numeric_limits<qint32>::max())
                return Fail(u"\"DBVer\" %1 is out of range."_s.arg(*m_dbVer));
        } else if (m_key == "Data_Type") {
            m_dataType = ParseInt(value, isNull);
            if (!m_dataType)
                return Fail(u"\"Data_Type\" is not a number."_s);
        } else if (m_key == "ServerTime") {
            // Kept as text; null becomes empty.
            m_serverTime = value;
        } else if (m_key == "Tables") {
            // Entries stay as written, backticks included; an empty "Tables" gives one empty
            // entry, which the checks skip.
            m_tables = SplitComma(value);
            m_tablesSeen = true;
        }
        return true;
    }

    // The whole text must be an integer; empty text, a sign of '+' or a fraction give nothing.
    static std::optional<qint64> ParseInt(const std::string& text, bool isNull)
    {
        if (isNull)
            return std::nullopt;
        qint64 value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    // Before the first table: the version rule decides whether anything is to be done.
    bool ReadyForTables()
    {
        // Runs once. The first call comes either at the first block or, when there is none, at the
        // root's end.
        if (m_decided)
            return true;
        // Both members must come before the first block, since the answer is read only once.
        if (!m_dbVer || !m_dataType)
            return Fail(u"The answer lacks \"DBVer\" or \"Data_Type\"."_s);
        m_decided = true;
        result.dataVersion = static_cast<int>(*m_dbVer);
        // With local version 7, DBVer 7 and Data_Type 1 nothing is done. With Data_Type 0 the
        // answer is applied even when the local version is the same or newer.
        if (*m_dataType != 0 && m_localVersion >= *m_dbVer) {
            nothingToDo = true;
            return false; // stop reading: the local data is current
        }
        if (!m_tablesSeen)
            return Fail(u"The answer lacks \"Tables\"."_s);
        if (m_outline.escapedName)
            return Fail(u"The answer escapes a member name."_s);
        // Every announced table is checked before any block is opened, so one bad entry stops the
        // answer before anything is written.
        for (const std::string& table : m_tables)
            if (!table.empty() && !IsSyncedTable(Bare(table)))
                return Fail(u"Table %1 is not one the service keeps in step."_s.arg(QString::fromStdString(table)));
        if (!m_outline.lateClearing.empty())
            return Fail(u"\"Truncate\" or \"PropList\" of %1 comes after \"Count\"."_s.arg(
                QString::fromStdString(m_outline.lateClearing)));
        // A table that is announced but missing would leave its changes behind for good once
        // the data version moves on: the answer is malformed and nothing of it is applied.
        for (const std::string& table : m_tables)
            if (!table.empty() && m_outline.blocks.count(table) == 0)
                return Fail(u"Table %1 is named in \"Tables\" but absent from the answer."_s.arg(
                    QString::fromStdString(table)));
        // Written to the result only once every check has passed.
        result.serverTime = QString::fromStdString(m_serverTime);
        WriteLog(kCode, u"DBVer=%1"_s.arg(*m_dbVer));
        SinkLog(u"Versión de datos %1"_s.arg(*m_dbVer));
        return true;
    }

    // Runs once per announced block. No transaction starts here; it starts at "Count", or at the
    // block's end when there is no "Count".
    bool BeginBlock(const std::string& table)
    {
        if (!IsIdentifier(table))
            return Fail(u"Invalid table name \"%1\"."_s.arg(QString::fromStdString(table)));
        if (!IsSyncedTable(Bare(table)))
            return Fail(u"Table %1 is not one the service keeps in step."_s.arg(QString::fromStdString(table)));
        m_block = std::make_unique<Block>();
        // The stored name loses its backticks, so messages and tablesDone show the bare name.
        m_block->table = Bare(table);
        return true;
    }

    // Members take effect in arrival order: "Truncate" and "PropList" first, then "Fields" and
    // "Types", then "Count", then the rows. Members with other names are ignored.
    bool BlockMember(const std::string& value)
    {
        Block& b = *m_block;
        const QString table = QString::fromStdString(b.table);
        if ((m_key == "Truncate" || m_key == "PropList") && b.counted) {
            // Its rows are already in: honouring it now would delete them, ignoring it would
            // keep rows the service meant to remove.
            return FailTable(u"\"%1\" of %2 comes after \"Count\"."_s.arg(QString::fromStdString(m_key), table));
        } else if (m_key == "Truncate") {
            // Only true, 1 or "1" truncates; any other value leaves the table as it is.
            b.truncate = value == "1";
        } else if (m_key == "PropList") {
            b.propList = value;
        } else if (m_key == "Fields") {
            // A later "Fields" replaces an earlier one. The raw text is kept for the INSERT column
            // list, and each name must pass the identifier test.
            b.fields = SplitComma(value);
            b.fieldsText = value;
            for (const std::string& field : b.fields)
                if (!IsIdentifier(field))
                    return FailTable(u"Invalid field name \"%1\"."_s.arg(QString::fromStdString(field)));
        } else if (m_key == "Types") {
            // "int,text,real" gives 1,0,2; any word other than int or real means text.
            b.types.clear();
            for (const std::string& type : SplitComma(value))
                b.types.push_back(type == "int" ? 1 : type == "real" ? 2 : 0);
        } else if (m_key == "Count") {
            // The count must be a non-negative integer, and the fields must already match the
            // types one for one: 3 fields against 2 types fails.
            const auto count = ParseInt(value, false);
            if (!count || *count < 0)
                return FailTable(u"\"Count\" of %1 is not a number."_s.arg(table));
            if (b.fields.empty() || b.types.size() != b.fields.size())
                return FailTable(u"Fields and types of %1 do not match."_s.arg(table));
            b.count = *count;
            b.counted = true;
            WriteLog(kCode, u"Table %1: %2 records received."_s.arg(table, FormatThousands(double(b.count))));
            if (b.count > 0)
                SinkLog(TableDisplayName(table) + u", "_s + FormatThousands(double(b.count)) + u" registros"_s);
            // The bar's total adds the PropList length only when it names more than one code.
            // Count 100 with "5,6,7" gives 103; with "5" it gives 100.
            const qint64 listed = b.propList.empty() ? 0 : qint64(SplitComma(b.propList).size());
            SinkProgress(b.count + (listed > 1 ? listed : 0), 0);
            SinkStatus(u"Actualizando %1..."_s.arg(TableDisplayName(table)));
            // The hook's count and timer start over for this table.
            m_hook.position = 0;
            m_hook.clock.restart();
            // The transaction opens before the clearing, so deletes and rows commit or roll back
            // together; statements are prepared last.
            if (!Begin() || !ClearFirst() || !Prepare())
                return false;
        } else if (!m_key.empty() && std::all_of(m_key.begin(), m_key.end(), ::isdigit)) {
            if (!b.counted)
                return FailTable(u"A row of %1 comes before \"Count\"."_s.arg(table));
            return InsertRow(value);
        }
        return true;
    }

    // On failure no transaction is marked open, so Discard will not roll one back.
    bool Begin()
    {
        if (sqlite3_exec(m_db, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK)
            return FailTable(QString::fromUtf8(sqlite3_errmsg(m_db)));
        m_block->inTransaction = true;
        return true;
    }

    // Truncate and delete-by-list come before the rows, inside the table's transaction.
    bool ClearFirst()
    {
        // Both kinds of clearing may apply to one table: truncate empties it, then the PropList
        // removes rows whose first declared field is in the list.
        Block& b = *m_block;
        const QString table = QString::fromStdString(b.table);
        if (b.truncate) {
            const QByteArray sql = "DELETE FROM `" + QByteArray::fromStdString(b.table) + "`;";
            if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                WriteLog(u"$3029"_s, u"Can't truncate table "_s + table);
                return FailTable(QString::fromUtf8(sqlite3_errmsg(m_db)));
            }
        }
        if (!b.propList.empty()) {
            // Photo rows are removed by property code through DeletePhotosOfProperties, which also
            // deletes the photo files, whatever the first field is.
            if (b.table == "W_Fotos") {
                if (!DeletePhotosOfProperties(QString::fromStdString(b.propList)))
                    return FailTable(u"Can't delete records from table "_s + table + u" ("_s +
                                     QString::fromStdString(b.propList) + u")"_s);
            } else {
                const QString list = SqlList(b.propList);
                // With Fields "Prop_Codigo,Calle" and PropList "5,9" this runs DELETE FROM
                // `W_Propiedades` WHERE `Prop_Codigo` IN (5,9). A list of only commas deletes
                // nothing.
                if (!list.isEmpty() && !b.fields.empty()) {
                    const QByteArray sql = u"DELETE FROM `%1` WHERE `%2` IN (%3);"_s
                                               .arg(table, QString::fromStdString(Bare(b.fields.front())), list)
                                               .toUtf8();
                    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                        WriteLog(u"$3032"_s, u"Can't delete records from table "_s + table + u" ("_s +
                                                 QString::fromStdString(b.propList) + u")"_s);
                        return FailTable(QString::fromUtf8(sqlite3_errmsg(m_db)));
                    }
                }
            }
        }
        return true;
    }

    // With no rows nothing is prepared. Without truncate or PropList each row first deletes any
    // row sharing its first field, so an insert acts as a replace.
    bool Prepare()
    {
        Block& b = *m_block;
        if (b.count == 0)
            return true;
        const QByteArray table = QByteArray::fromStdString(b.table);
        if (!b.truncate && b.propList.empty()) {
            const QByteArray sql =
                "DELETE FROM " + table + " WHERE `" + QByteArray::fromStdString(Bare(b.fields.front())) + "`=?1;";
            if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &b.remove, nullptr) != SQLITE_OK)
                return FailTable(QString::fromUtf8(sqlite3_errmsg(m_db)));
        }
        // Three fields give "VALUES (?1,?2,?3)"; the column list is the "Fields" text as sent.
        QByteArray sql = "INSERT INTO " + table + " (" + QByteArray::fromStdString(b.fieldsText) + ") VALUES (";
        for (size_t i = 1; i <= b.fields.size(); ++i)
            sql += "?" + QByteArray::number(qulonglong(i)) + ",";
        sql.chop(1);
        sql += ");";
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &b.insert, nullptr) != SQLITE_OK)
            return FailTable(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return true;
    }

    // An empty field binds NULL whatever its type. An int must parse whole, or the row fails.
    bool Bind(sqlite3_stmt* statement, int index, int type, const char* begin, size_t length)
    {
        if (length == 0)
            return sqlite3_bind_null(statement, index) == SQLITE_OK;
        if (type == 1) {
            qint64 value = 0;
            const auto [end, ec] = std::from_chars(begin, begin + length, value);
            if (ec != std::errc() || end != begin + length)
                return false;
            return sqlite3_bind_int64(statement, index, value) == SQLITE_OK;
        }
        // A comma is taken as the decimal point, so "3,5" binds 3.5.
        if (type == 2) {
            char buffer[64];
            const size_t n = std::min(length, sizeof buffer - 1);
            std::memcpy(buffer, begin, n);
            buffer[n] = '\0';
            for (size_t i = 0; i < n; ++i)
                if (buffer[i] == ',')
                    buffer[i] = '.';
            char* end = nullptr;
            double value = std::strtod(buffer, &end);
            // "12abc" binds 0 instead of failing the row.
            if (end != buffer + n)
                value = 0; // an unparsable real counts as 0
            return sqlite3_bind_double(statement, index, value) == SQLITE_OK;
        }
        // The row text outlives the step that uses it.
        return sqlite3_bind_text(statement, index, begin, int(length), SQLITE_STATIC) == SQLITE_OK;
    }

    // Fields are split on every '~' with no escape, so a '~' inside a value always starts a new
    // field. "5~Calle~3,5" with types int,text,real binds 5, "Calle" and 3.5, and an empty row is
    // one NULL field.
    bool InsertRow(const std::string& row)
    {
        Block& b = *m_block;
        const QString table = QString::fromStdString(b.table);
        // A row past the announced count fails the table before anything is bound.
        if (b.rows >= b.count)
            return FailTable(u"%1 has more rows than \"Count\"."_s.arg(table));
        const char* p = row.data();
        const char* end = p + row.size();
        size_t field = 0;
        const char* firstBegin = nullptr;
        size_t firstLength = 0;
        while (true) {
            const char* tilde = static_cast<const char*>(std::memchr(p, '~', size_t(end - p)));
            const char* stop = tilde ? tilde : end;
            // An extra field fails the row before it is bound.
            if (field >= b.fields.size())
                return FailTable(u"A row of %1 has more fields than declared."_s.arg(table));
            // The first field is remembered for the replace delete.
            if (field == 0) {
                firstBegin = p;
                firstLength = size_t(stop - p);
            }
            if (!Bind(b.insert, int(field) + 1, b.types[field], p, size_t(stop - p)))
                return FailTable(
                    u"Row %1 of %2: \"%3\" is not a valid %4."_s.arg(b.rows + 1)
                        .arg(table, QString::fromUtf8(p, int(stop - p)), QString::fromStdString(b.fields[field])));
            ++field;
            if (!tilde)
                break;
            p = tilde + 1;
        }
        // Too few fields are caught once the row is fully split.
        if (field != b.fields.size())
            return FailTable(u"A row of %1 has %2 fields instead of %3."_s.arg(table).arg(field).arg(b.fields.size()));
        // The old row with the same key goes first, inside the same transaction as the insert.
        if (b.remove) {
            Bind(b.remove, 1, b.types[0], firstBegin, firstLength);
            if (sqlite3_step(b.remove) != SQLITE_DONE)
                return FailTable(QString::fromUtf8(sqlite3_errmsg(m_db)));
            // Reset so the statement can run again for the next row.
            sqlite3_reset(b.remove);
        }
        // A stop asked for while the last row was written: this table rolls back.
        if (g_stopImport)
            return FailTable(kImportStopped);
        if (sqlite3_step(b.insert) != SQLITE_DONE)
            return FailTable(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_reset(b.insert);
        ++b.rows;
        return true;
    }

    // A block that never named "Count" has a count of 0. Its transaction opens here so that its
    // truncate and PropList still run.
    bool EndBlock()
    {
        Block& b = *m_block;
        const QString table = QString::fromStdString(b.table);
        if (!b.counted) {
            // A block without rows still commits its truncate and delete work.
            if (!Begin() || !ClearFirst())
                return false;
        }
        // Fewer rows than announced fail here, and the table's transaction is rolled back.
        if (b.rows != b.count)
            return FailTable(u"%1 announced %2 rows and sent %3."_s.arg(table).arg(b.count).arg(b.rows));
        // The statements are finalized before COMMIT.
        Finalize();
        if (sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
            return FailTable(QString::fromUtf8(sqlite3_errmsg(m_db)));
        b.inTransaction = false;
        SinkProgress(-1, b.count + (b.propList.empty() ? 0 : qint64(SplitComma(b.propList).size())));
        // Tables committed here stay committed even if a later table fails.
        result.tablesDone << table;
        // Clearing the block lets the next one begin.
        m_block.reset();
        return true;
    }

    // Finalizing a null statement is a harmless no-op in SQLite, so both calls are made without
    // checks.
    void Finalize()
    {
        if (!m_block)
            return;
        sqlite3_finalize(m_block->remove);
        sqlite3_finalize(m_block->insert);
        m_block->remove = m_block->insert = nullptr;
    }

    // Only the open table is rolled back; tables already committed are kept.
    void Discard()
    {
        if (!m_block)
            return;
        Finalize();
        if (m_block->inTransaction) {
            sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
            WriteLog(kCode, u"ROLLBACK"_s);
        }
        m_block.reset();
    }

    // Logs, rolls back the open table and records the message. Returning false ends the parse.
    bool FailTable(const QString& message)
    {
        const QString table = m_block ? QString::fromStdString(m_block->table) : QString();
        WriteLog(kCode, u"Commit of table "_s + table + u" failed. ("_s + message + u")"_s);
        Discard();
        failure = message;
        return false;
    }

    // Goes through FailTable when a table is open, so its transaction never stays open after an
    // error.
    bool Fail(const QString& message)
    {
        if (m_block)
            return FailTable(message);
        WriteLog(kCode, message);
        failure = message;
        return false;
    }

    sqlite3* m_db;
    int m_localVersion;
    HookState& m_hook;
    int m_depth = 0;
    // Depth of the outermost container being skipped; 0 when nothing is skipped.
    int m_skipDepth = 0;
    std::string m_key;
    std::optional<qint64> m_dbVer;
    std::optional<qint64> m_dataType;
    std::string m_serverTime;
    std::vector<std::string> m_tables;
    AnswerOutline m_outline;
    bool m_tablesSeen = false;
    // The version rule has passed once; later calls return at once.
    bool m_decided = false;
    std::unique_ptr<Block> m_block;
};

} // namespace

// A function-local static: created on the first call, and every caller gets the same instance to
// read or change.
TImportLimits& ImportLimits()
{
    static TImportLimits limits;
    return limits;
}

// The source must rewind for each of the two passes: the check pass reads it whole before the
// writing pass reads it again.
TImportResult ImportTables(TByteSource& answer, int localDataVersion, const TImportLimits& limits)
{
    QElapsedTimer clock;
    clock.start();
    TImportResult result;
    g_stopImport = false;
    g_importRunning = true;
    // Clears g_importRunning on every way out of the function.
    struct Running {
        ~Running() { g_importRunning = false; }
    } running;
    SinkLog(u"Procesando los datos recibidos..."_s);
    SinkStatus(u"Procesando los datos recibidos..."_s);
    // Records the error for the result and logs it.
    const auto failed = [&](const QString& error) {
        WriteLog(kCode, error);
        result.error = error;
    };

    TDataBase* db = DB();
    // Without an open connection the answer is never read.
    sqlite3* handle = db && db->Connected() ? db->Handle() : nullptr;
    if (!handle) {
        failed(u"The database is not open."_s);
    } else {
        // First the whole answer is read once without writing: its size, its checksum and
        // its outline must be sound before the first table is touched, since each table
        // commits on its own and the data version must not move past a half-applied answer.
        OutlineReader outline(limits);
        bool sound = answer.Rewind();
        if (sound) {
            std::vector<char> chunk(kImportChunk);
            QElapsedTimer responsive;
            responsive.start();
            qsizetype n = 0;
            qint64 checked = 0;
            // The size is known only at the end: the bar runs as busy while the text counts.
            SinkProgress(0, 0);
            // The loop ends at end of data, on a negative read, on an outline fault, or on a stop.
            while ((n = answer.Read(chunk.data(), qsizetype(chunk.size()))) > 0) {
                if (!outline.Feed(chunk.data(), n))
                    break;
                checked += n;
                // Every 250 ms the status shows the bytes checked and queued events run, so a stop
                // can come in during the check.
                if (responsive.elapsed() > 250) {
                    SinkStatus(u"Verificando los datos recibidos: %1..."_s.arg(FormatSize(double(checked))));
                    QCoreApplication::processEvents();
                    responsive.restart();
                    if (g_stopImport)
                        break;
                }
            }
            // A stop is reported ahead of any other fault of the first pass.
            if (g_stopImport) {
                failed(kImportStopped);
                sound = false;
            } else if (n < 0) {
                result.tooLarge = answer.TooLarge();
                failed(answer.Error());
                sound = false;
            } else if (!outline.error.isEmpty()) {
                result.tooLarge = outline.tooLarge;
                failed(outline.error);
                sound = false;
            }
        } else {
            failed(answer.Error().isEmpty() ? u"The answer cannot be read again."_s : answer.Error());
        }
        // The second pass needs the source back at its start.
        if (sound && !answer.Rewind()) {
            failed(u"The answer cannot be read again."_s);
            sound = false;
        }
        if (sound) {
            HookState hook;
            hook.clock.start();
            // The hook is installed only for the parse and removed right after, thrown errors
            // included, since they are caught below.
            sqlite3_update_hook(handle, &UpdateHook, &hook);
            // The outline is moved into the handler, which compares its findings with the header.
            ImportHandler handler(handle, localDataVersion, hook, std::move(outline.outline));
            AsciiStreamBuf buffer(answer);
            std::istream in(&buffer);
            bool parsed = false;
            try {
                // sax_parse returns false once a handler callback returns false. Anything thrown
                // during the parse is caught and becomes the failure.
                parsed = nlohmann::json::sax_parse(in, &handler);
            } catch (const std::exception& e) {
                handler.failure = QString::fromUtf8(e.what());
                WriteLog(kCode, handler.failure);
            }
            sqlite3_update_hook(handle, nullptr, nullptr);
            // The result is rebuilt from what the handler gathered.
            result = handler.result;
            // A read failure in the second pass looks to the parser like an early end, so the
            // source's own error replaces the handler's message.
            if (buffer.Failed()) {
                // The source failed the second time through: what it says is the reason.
                result.error = answer.Error();
                WriteLog(kCode, result.error);
                result.tooLarge = answer.TooLarge();
                parsed = false;
            } else {
                result.error = handler.failure;
            }
            // The deliberate stop for current data counts as success with nothing changed, even
            // though the parse returned false.
            if (handler.nothingToDo) {
                result.ok = true;
                result.changed = false;
            } else {
                // On failure tablesDone can still list tables committed before it, while ok and
                // changed are false.
                result.ok = parsed && handler.failure.isEmpty() && !buffer.Failed();
                result.changed = result.ok;
            }
        }
    }
    // A stop counts only when the import did not succeed; the flag is cleared so the next import
    // starts without one.
    result.stopped = g_stopImport && !result.ok;
    g_stopImport = false;
    WriteLog(kCode, u"Elapsed "_s + FormatTwoDecimals(double(clock.elapsed()) / 1000.0) + u" sec."_s);
    SinkStatus(QString());
    QCoreApplication::processEvents();
    return result;
}

// Has effect only while an import runs, so a stop asked for between imports is not kept for the
// next.
void StopImport()
{
    if (g_importRunning)
        g_stopImport = true;
}

TImportResult ImportTables(const QByteArray& answer, int localDataVersion)
{
    // Wraps the bytes in a memory source, which can be rewound for both passes.
    TMemorySource source(answer);
    return ImportTables(source, localDataVersion);
}

bool IsSyncedTable(const QString& table)
{
    // Delegates to the byte-string test: exact match, backticks not stripped.
    return IsSyncedTable(table.toStdString());
}

QString TableDisplayName(const QString& table)
{
    QString name;
    // Drops the first two characters, then puts a space before each character with a code of at
    // most 90 (capitals, digits and some punctuation). "W_TipoCampos" becomes "Tipo Campos".
    for (const QChar c : table.mid(2)) {
        if (c.unicode() <= 90)
            name += u' ';
        name += c;
    }
    // Trimming removes the space placed before the first capital.
    name = name.trimmed();
    const std::pair<QString, QString> replacements[] = {
        {u" Edif"_s, u" Edificaciones"_s},
        {u"Paises"_s, u"Países"_s},
        {u"Mas "_s, u"Más "_s},
        {u"Tipologia "_s, u"Tipología "_s},
        {u"Tipo Campos"_s, u"Tipos de campo"_s},
        {u"Z P"_s, u"Zonaprop"_s},
    };
    // Replacements apply in order and ignore case. "Tipo Campos" becomes "Tipos de campo" and
    // "Detalle Edif" becomes "Detalle Edificaciones".
    for (const auto& [from, to] : replacements)
        name.replace(from, to, Qt::CaseInsensitive);
    return name;
}

bool DeletePhotosOfProperties(const QString& propertyCodes, int* deletedFiles)
{
    if (deletedFiles)
        *deletedFiles = 0;
    // Parsed like a PropList. An empty or all-comma list returns true without touching anything.
    const QString list = SqlList(propertyCodes.toStdString());
    if (list.isEmpty())
        return true;
    TDataBase* db = DB();
    if (!db)
        return false;
    std::unique_ptr<TResultSet> photos;
    // Returns false when the query fails or gives no result set.
    if (!db->QueryNoCount(
            u"SELECT `Foto_Codigo`, `Prop_Codigo` FROM `W_Fotos` WHERE `Prop_Codigo` IN (%1);"_s.arg(list), photos) ||
        !photos)
        return false;
    for (photos->First(); !photos->Eof(); photos->Next()) {
        const QString file = PhotoFileName(photos->AsInt64(u"Prop_Codigo"_s), photos->AsInt64(u"Foto_Codigo"_s));
        // A file is counted only when it existed and its deletion succeeded; a failed deletion
        // does not change the result.
        if (QFile::exists(file) && DeleteFileLogged(file) && deletedFiles)
            ++*deletedFiles;
    }
    sqlite3* handle = db->Handle();
    const QByteArray sql = u"DELETE FROM `W_Fotos` WHERE `Prop_Codigo` IN (%1);"_s.arg(list).toUtf8();
    // The result is that of the row delete alone.
    return handle && sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}
