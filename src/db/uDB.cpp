#include "db/uDB.h"

#include "core/Bugs.h"
#include "core/Config.h"
#include "core/ErrorReport.h"
#include "core/Guarded.h"
#include "core/MiscFunc.h"
#include "core/Platform.h"
#include "core/uTypes.h"
#include "db/InstallContext.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The one database of the process: DB() hands it out, OpenDatabase replaces it and CloseDatabase
// moves it out before closing it.
std::unique_ptr<TDataBase> g_db;
// Run after WriteSetting stores a value; its result becomes WriteSetting's result, and an empty
// hook counts as success.
std::function<bool()> g_reloadHook;

const QString kEmptyQuery = u"Query is empty."_s;

// A null handle means sqlite3_open_v2 could not even allocate the connection, so there is no
// handle to ask for a message.
QString ErrorText(sqlite3* handle)
{
    return handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : u"out of memory"_s;
}

// The SQL function REMOVE_ACCENTS(x): NULL gives NULL. Numbers are read as their text.
// SQLITE_TRANSIENT makes SQLite copy the result before `folded` is destroyed.
void RemoveAccentsFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    const QByteArray folded = RemoveAccentsUtf8(QByteArray::fromRawData(text, size));
    sqlite3_result_text(context, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Tries the formats in order and returns the first valid one; a bare date becomes the start of
// that day, and anything else gives an invalid QDateTime.
QDateTime ParseStoredDateTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const QString& format :
         {u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-dd HH:mm:ss.zzz"_s, u"yyyy-MM-ddTHH:mm:ss"_s, u"yyyy-MM-dd HH:mm"_s}) {
        const QDateTime value = QDateTime::fromString(t, format);
        if (value.isValid())
            return value;
    }
    const QDate date = QDate::fromString(t, u"yyyy-MM-dd"_s);
    return date.isValid() ? date.startOfDay() : QDateTime();
}

} // namespace

// ---------------------------------------------------------------------------------------
// TResultSet

QString TResultSet::FieldName(int column) const
{
    // A column outside the set gives an empty name rather than an error.
    return column >= 0 && column < FieldCount() ? m_columns[column].name : QString();
}

QString TResultSet::DeclaredType(int column) const
{
    return column >= 0 && column < FieldCount() ? m_columns[column].declared : QString();
}

// Both maps send a name to its leftmost column (see FetchRows), so duplicate names resolve to the
// first; an unknown name gives -1 in either spelling.
int TResultSet::FieldIndex(const QString& name) const
{
    // Callers name columns as the statement spells them, row after row: that spelling is
    // found without making a lower-case copy (a third of an 80,000-row export's time).
    const auto exact = m_exact.constFind(name);
    if (exact != m_exact.cend())
        return *exact;
    return m_index.value(name.toLower(), -1);
}

// An empty set is left as FetchRows made it (Eof true). Past the last row the cursor stays on that
// row and only Eof changes, so CellAt keeps pointing at a real row.
void TResultSet::Next()
{
    if (m_rowCount == 0)
        return;
    m_bof = false;
    if (m_row + 1 < m_rowCount)
        ++m_row;
    else
        m_eof = true;
}

// Mirror of Next: before the first row the cursor stays at row 0 and only Bof changes.
void TResultSet::Prior()
{
    if (m_rowCount == 0)
        return;
    m_eof = false;
    if (m_row > 0)
        --m_row;
    else
        m_bof = true;
}

// An out-of-range row returns false and leaves the cursor where it was; a valid one clears Eof and
// sets Bof only for row 0.
bool TResultSet::Seek(int row)
{
    if (row < 0 || row >= m_rowCount)
        return false;
    m_row = row;
    m_eof = false;
    m_bof = row == 0;
    return true;
}

namespace {

// Default size of each text chunk (1 MiB); a longer text gets a chunk of its own size.
constexpr quint32 kTextChunk = 1u << 20;
// Short texts that repeat (the joined names of agencies, places, building types) are kept
// once per column; a column stops collecting once it shows itself to be mostly distinct.
constexpr quint32 kInternLength = 64;
// The test is size <= limit, so a column's dictionary can reach 4097 entries; after that its texts
// skip the lookup and are stored afresh.
constexpr qsizetype kInternLimit = 4096;

} // namespace

// An offset packs the chunk index in its high 32 bits and the position in its low 32: (2 << 32) |
// 100 is byte 100 of chunk 2.
const char* TResultSet::TextAt(quint64 offset) const
{
    return m_chunks[size_t(offset >> 32)].get() + (offset & 0xFFFFFFFFu);
}

// Opens a new chunk when the current one cannot hold the text, and abandons the old chunk's unused
// tail. Texts are not NUL-terminated, so readers use the cell's length.
quint64 TResultSet::StoreText(const char* data, quint32 size)
{
    if (m_chunks.empty() || m_chunkUsed + size > m_chunkSize) {
        m_chunkSize = std::max(kTextChunk, size);
        m_chunks.push_back(std::make_unique<char[]>(m_chunkSize));
        m_chunkUsed = 0;
    }
    // Built before m_chunkUsed moves, so it points at the start of the bytes copied below. A
    // zero-length text still gets a valid offset.
    const quint64 offset = (quint64(m_chunks.size() - 1) << 32) | m_chunkUsed;
    if (size > 0)
        std::memcpy(m_chunks.back().get() + m_chunkUsed, data, size);
    m_chunkUsed += size;
    return offset;
}

// Cells are stored row by row: with 3 columns, row 2 column 1 is cell 2*3+1 = 7. A bad column or
// an empty set gives null.
const TResultSet::Cell* TResultSet::CellAt(int column) const
{
    if (column < 0 || column >= FieldCount() || m_rowCount == 0)
        return nullptr;
    return &m_cells[static_cast<size_t>(m_row) * m_columns.size() + column];
}

// Empty text and empty blobs count as null, as does a column outside the set.
bool TResultSet::IsNullAt(int column) const
{
    const Cell* cell = CellAt(column);
    return !cell || cell->type == CellType::Null ||
           ((cell->type == CellType::Text || cell->type == CellType::Blob) && cell->length == 0);
}

// Integers in a column declared as boolean read as "True" or "False". Floats use the shortest text
// that reads back to the same double.
QString TResultSet::AsStringAt(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell)
        return {};
    switch (cell->type) {
    case CellType::Null:
        return {};
    case CellType::Integer:
        if (m_columns[column].boolean)
            return cell->integer != 0 ? u"True"_s : u"False"_s;
        return QString::number(cell->integer);
    case CellType::Float:
        return QString::number(cell->real, 'g', QLocale::FloatingPointShortest);
    case CellType::Text:
    case CellType::Blob:
        return QString::fromUtf8(TextOf(*cell), cell->length);
    }
    return {};
}

// Floats are truncated toward zero (2.9 gives 2, -2.9 gives -2). Text tries "True", then an
// integer, then a decimal truncated the same way; "False", blobs, NULL and unparsable text give 0.
qint64 TResultSet::AsInt64At(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell)
        return 0;
    switch (cell->type) {
    case CellType::Integer:
        return cell->integer;
    case CellType::Float:
        return static_cast<qint64>(cell->real);
    case CellType::Text: {
        const QString text = AsStringAt(column).trimmed();
        if (text.compare(u"True"_s, Qt::CaseInsensitive) == 0)
            return 1;
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (ok)
            return value;
        const double real = text.toDouble(&ok);
        return ok ? static_cast<qint64>(real) : 0;
    }
    default:
        return 0;
    }
}

double TResultSet::AsFloatAt(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell)
        return 0;
    switch (cell->type) {
    case CellType::Integer:
        return static_cast<double>(cell->integer);
    case CellType::Float:
        return cell->real;
    case CellType::Text: {
        bool ok = false;
        const double value = AsStringAt(column).trimmed().toDouble(&ok);
        return ok ? value : 0;
    }
    default:
        return 0;
    }
}

// Text is true only when it is "True" in any case or exactly "1": stored text "2" is false, while
// a stored integer 2 is true.
bool TResultSet::AsBooleanAt(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell)
        return false;
    if (cell->type == CellType::Text) {
        const QString text = AsStringAt(column).trimmed();
        return text.compare(u"True"_s, Qt::CaseInsensitive) == 0 || text == u"1"_s;
    }
    return AsInt64At(column) != 0;
}

// Only an integer actually stored as one, outside boolean columns: the text "5" gives nothing.
std::optional<qint64> TResultSet::StoredIntegerAt(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell || cell->type != CellType::Integer || m_columns[column].boolean)
        return std::nullopt;
    return cell->integer;
}

// Integers and floats outside boolean columns; text that looks numeric gives nothing.
std::optional<double> TResultSet::StoredRealAt(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell || m_columns[column].boolean)
        return std::nullopt;
    if (cell->type == CellType::Integer)
        return static_cast<double>(cell->integer);
    if (cell->type == CellType::Float)
        return cell->real;
    return std::nullopt;
}

// Only text cells are parsed; a number stored in the column gives an invalid QDateTime.
QDateTime TResultSet::AsDateTimeAt(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell || cell->type != CellType::Text)
        return {};
    return ParseStoredDateTime(AsStringAt(column));
}

// A copy of the bytes of a text or blob cell; every other kind of cell gives an empty array.
QByteArray TResultSet::AsBytesAt(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell || (cell->type != CellType::Text && cell->type != CellType::Blob))
        return {};
    return QByteArray(TextOf(*cell), cell->length);
}

// Booleans come back as bool, other integers as qint64, text as QString and blobs as QByteArray;
// NULL and a bad column give an invalid QVariant.
QVariant TResultSet::ValueAt(int column) const
{
    const Cell* cell = CellAt(column);
    if (!cell)
        return {};
    switch (cell->type) {
    case CellType::Null:
        return {};
    case CellType::Integer:
        return m_columns[column].boolean ? QVariant(cell->integer != 0) : QVariant(cell->integer);
    case CellType::Float:
        return cell->real;
    case CellType::Text:
        return AsStringAt(column);
    case CellType::Blob:
        return AsBytesAt(column);
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// TDataBase parts

struct TDataBase::Connection {
    // Owned by this struct. sqlite3_close_v2 releases it even while statements are unfinalised,
    // and SQLite frees it once the last one is finalised.
    sqlite3* handle = nullptr;
    QHash<QString, QString> parameters;

    // Safe to call twice: the handle is nulled after closing, and TDataBase::Close derives
    // m_connected from it.
    void Disconnect()
    {
        if (handle) {
            sqlite3_close_v2(handle);
            handle = nullptr;
        }
    }
    ~Connection() { Disconnect(); }
};

struct TDataBase::DriverLink {
    QString driverId;
};

struct TDataBase::Security {
    QString database;
    QString password;
    // When set, Open asks for a 64 MiB page cache.
    bool largeCache = true;

    // What the file's first bytes say: a plain SQLite file announces itself, an encrypted
    // one starts with random salt.
    QString Check() const
    {
        // A missing or unreadable file throws; an empty file is treated as plain.
        QFile file(database);
        if (!file.exists())
            throw std::runtime_error("El archivo de la base de datos no existe: " + database.toStdString());
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray header = file.read(16);
        if (header.isEmpty() || header == QByteArray("SQLite format 3\0", 16))
            return Config::PlainCheckValue;
        return Config::EncryptedCheckValue;
    }
};

// Open registers REMOVE_ACCENTS on each new handle only while active is set, which the TDataBase
// constructor does.
struct TDataBase::AccentFunction {
    bool active = false;

    void RegisterOn(sqlite3* handle) const
    {
        if (!active || !handle)
            return;
        // SQLITE_DETERMINISTIC tells SQLite the same input gives the same output, which lets it
        // use the function in indexes and fold constant calls.
        const int rc = sqlite3_create_function_v2(handle, "REMOVE_ACCENTS", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, &RemoveAccentsFunction, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw std::runtime_error(ErrorText(handle).toStdString());
    }
};

namespace {

// Runs a statement that returns nothing of interest; throws with SQLite's message.
void RunSimple(sqlite3* handle, const char* sql)
{
    // The message sqlite3_exec allocates is copied, then freed before throwing.
    char* error = nullptr;
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errmsg(handle);
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// Returns the first column of the first row, or 0 when there is no row. The statement is finalised
// before any step error is thrown.
qint64 ReadSingleInt(sqlite3* handle, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(handle));
    qint64 value = 0;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(handle));
    return value;
}

// The cancel flag of the detached read running on this thread; none on the window's.
thread_local const std::atomic<bool>* t_detachedCancel = nullptr;
// SQLite calls the progress handler about every 4000 virtual-machine steps; a non-zero return
// interrupts the running statement.
constexpr int kProgressSteps = 4000;

int DetachedProgress(void*)
{
    // Threads without a detached read have no flag, so their statements are never interrupted
    // here.
    return t_detachedCancel && t_detachedCancel->load(std::memory_order_relaxed) ? 1 : 0;
}

// Guards g_detached and serialises every cancel and join.
std::mutex g_detachedMutex;
// Every constructed detached query that started a worker, until its destructor erases it.
std::set<TDetachedQuery*> g_detached;

// Keys the connection with the password's UTF-8 bytes; this must happen before the first read of
// the file.
void ApplyKey(sqlite3* handle, const QString& password)
{
    const QByteArray key = password.toUtf8();
    if (sqlite3_key(handle, key.constData(), static_cast<int>(key.size())) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(handle));
}

} // namespace

// ---------------------------------------------------------------------------------------
// TDataBase

TDataBase::TDataBase(const QString& path, const QString& driverId, const QString& password)
{
    // Only records the settings and builds the parts; nothing is opened. An exception is logged,
    // and a part left unbuilt makes PartsPresent false.
    try {
        m_path = path;
        m_driverId = driverId;
        m_password = password;
        m_lastError.clear();
        m_connected = false;
        m_connection = std::make_unique<Connection>();
        m_driverLink = std::make_unique<DriverLink>();
        m_security = std::make_unique<Security>();
        m_security->database = path;
        m_accentFunction = std::make_unique<AccentFunction>();
        m_accentFunction->active = true;
    } catch (const std::exception& e) {
        WriteLog(u"$1001"_s, QString::fromUtf8(e.what()));
    }
}

TDataBase::~TDataBase()
{
    // Closes a live connection first, then frees the parts in the reverse order of their creation.
    try {
        if (m_connected)
            Close();
        m_accentFunction.reset();
        m_security.reset();
        m_driverLink.reset();
        m_connection.reset();
    } catch (const std::exception& e) {
        WriteLog(u"$1002"_s, QString::fromUtf8(e.what()));
    }
}

bool TDataBase::PartsPresent() const
{
    // Every public method checks this before touching a part.
    return m_connection && m_driverLink && m_security && m_accentFunction;
}

sqlite3* TDataBase::Handle() const
{
    return m_connection ? m_connection->handle : nullptr;
}

void TDataBase::SetLastError(const QString& code, const QString& text)
{
    m_lastError = text;
    WriteLog(code, text);
}

QString TDataBase::TakeLastError()
{
    // Each message is handed out once: reading it clears it.
    QString text = m_lastError;
    m_lastError.clear();
    return text;
}

void TDataBase::SetConnected(bool connected)
{
    if (connected)
        Open();
    else
        Close();
}

// Any error, including a missing file, is logged and reported as not encrypted; Open then fails at
// sqlite3_open_v2, which is not allowed to create the file.
bool TDataBase::IsEncrypted()
{
    try {
        if (!PartsPresent())
            throw std::runtime_error(Config::ErrObjectsMissing.toStdString());
        return m_security->Check() == Config::EncryptedCheckValue;
    } catch (const std::exception& e) {
        SetLastError(u"$1006"_s, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TDataBase::Open()
{
    if (!PartsPresent()) {
        SetLastError(u"$1005"_s, Config::ErrObjectsMissing);
        return false;
    }
    // Opening twice closes the old handle first, so at most one is ever held.
    if (m_connected)
        Close();
    try {
        Connection& c = *m_connection;
        c.parameters.clear();
        c.parameters.insert(u"Database"_s, m_path);
        c.parameters.insert(u"LockingMode"_s, u"Exclusive"_s);
        c.parameters.insert(u"Synchronous"_s, u"Normal"_s);
        c.parameters.insert(u"SQLiteAdvanced"_s, u"temp_store=MEMORY;journal_mode=DELETE"_s);
        m_driverLink->driverId = m_driverId;
        m_security->database = m_path;
        m_security->password.clear();
        m_security->largeCache = true;

        // The password is applied only when the header does not show a plain SQLite file.
        const bool encrypted = IsEncrypted();
        if (encrypted) {
            m_security->password = m_password;
            c.parameters.insert(u"Password"_s, m_password);
        }

        // The client never creates its database: a missing file is a failure, not a new file.
        const QByteArray file = QFile::encodeName(m_path);
        // FULLMUTEX puts the handle in serialised mode, so the window thread and detached workers
        // can share it.
        const int rc =
            sqlite3_open_v2(file.constData(), &c.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString error = ErrorText(c.handle);
            c.Disconnect();
            throw std::runtime_error(error.toStdString());
        }
        try {
            // Extended codes give finer failure reasons in the error messages.
            sqlite3_extended_result_codes(c.handle, 1);
            if (encrypted)
                ApplyKey(c.handle, m_password);
            // The first read proves the key (or that the file is SQLite at all).
            ReadSingleInt(c.handle, "SELECT count(*) FROM sqlite_master;");
            // The exclusive lock is held from the first read or write on, keeping other processes
            // off the file while it is open.
            RunSimple(c.handle, "PRAGMA locking_mode=EXCLUSIVE;");
            RunSimple(c.handle, "PRAGMA synchronous=NORMAL;");
            RunSimple(c.handle, "PRAGMA temp_store=MEMORY;");
            RunSimple(c.handle, "PRAGMA journal_mode=DELETE;");
            if (m_security->largeCache)
                RunSimple(c.handle, "PRAGMA cache_size=-65536;");
            // A file cut short still opens; its announced size gives it away.
            const qint64 pages = ReadSingleInt(c.handle, "PRAGMA page_count;");
            const qint64 pageSize = ReadSingleInt(c.handle, "PRAGMA page_size;");
            const qint64 fileSize = QFileInfo(m_path).size();
            // With 4096-byte pages and a page count of 10, the file needs 40960 bytes: 36864 bytes
            // fails the second test, 40961 fails the first.
            if (pageSize > 0 && (fileSize % pageSize != 0 || pages * pageSize > fileSize))
                throw std::runtime_error("database disk image is malformed (truncated file)");
            m_accentFunction->RegisterOn(c.handle);
            // Lets a detached read be stopped without touching the window's statements.
            sqlite3_progress_handler(c.handle, kProgressSteps, &DetachedProgress, nullptr);
        } catch (...) {
            // Any failure after the handle exists closes it, so a null handle always goes with
            // m_connected false.
            c.Disconnect();
            throw;
        }
        m_connected = true;
    } catch (const std::exception& e) {
        m_connected = false;
        SetLastError(u"$1003"_s, QString::fromUtf8(e.what()));
    }
    return m_connected;
}

void TDataBase::Close()
{
    // Detached workers use this same handle, so they are joined before it closes.
    StopDetachedQueries();
    try {
        if (!PartsPresent()) {
            SetLastError(u"$1004"_s, Config::ErrObjectsMissing);
            return;
        }
        m_connection->Disconnect();
        m_connection->parameters.clear();
        // False after Disconnect, since the handle is nulled.
        m_connected = m_connection->handle != nullptr;
    } catch (const std::exception& e) {
        WriteLog(u"$1004"_s, QString::fromUtf8(e.what()));
    }
}

void TDataBase::LogSql(const QString& code, const QString& sql, const QString& error)
{
    WriteLog(code, u"SQL={"_s + sql + u"}; Error={"_s + error + u"}"_s);
}

// Opens lazily on first use; both failure paths store the error and log the SQL that needed the
// connection.
bool TDataBase::EnsureOpen(const QString& code, const QString& sql)
{
    if (!PartsPresent()) {
        SetLastError(code, Config::ErrObjectsMissing);
        LogSql(code, sql, Config::ErrObjectsMissing);
        return false;
    }
    if (!m_connected)
        Open();
    if (!m_connected) {
        SetLastError(code, Config::ErrNotConnected);
        LogSql(code, sql, Config::ErrNotConnected);
        return false;
    }
    return true;
}

bool TDataBase::FailChange(const QString& sql, const QString& error)
{
    const QString code = u"$1011"_s;
    // Undoes every statement of the batch since Exec's BEGIN before anything is written or
    // reported; its own result is not checked.
    sqlite3_exec(m_connection->handle, "ROLLBACK;", nullptr, nullptr, nullptr);
    WriteLog(code, u"ROLLBACK SQL={"_s + sql + u"}"_s);
    SetLastError(code, error + Config::ErrStatementSuffix);
    LogSql(code, sql, error);
    const QString detail = code + u" "_s + error + u"\r\n\r\n"_s + sql;
    WriteDataFileOnce(Config::FailedChangeFileName, Scramble(detail));
    WriteLogLine(detail);
    SendErrorReport(detail);
    // The fatal routine closes and frees this connection: nothing here may touch a member
    // once it returns.
    FatalError(Config::FailedChangeMessage);
    return false;
}

// Blank SQL is a success that leaves rowsAffected untouched. Otherwise the whole batch runs in one
// transaction, and rowsAffected is -1 until it commits.
bool TDataBase::Exec(const QString& sql, int& rowsAffected)
{
    const QString code = u"$1011"_s;
    if (sql.trimmed().isEmpty()) {
        WriteLog(code, kEmptyQuery);
        return true;
    }
    rowsAffected = -1;
    if (!EnsureOpen(code, sql))
        return false;

    sqlite3* handle = m_connection->handle;
    char* beginError = nullptr;
    // BEGIN fails, for instance, when a transaction is already open; that returns false without
    // the fatal path used for the statements.
    if (sqlite3_exec(handle, "BEGIN;", nullptr, nullptr, &beginError) != SQLITE_OK) {
        const QString message = beginError ? QString::fromUtf8(beginError) : ErrorText(handle);
        sqlite3_free(beginError);
        SetLastError(code, message + Config::ErrConnectionSuffix);
        LogSql(code, sql, message);
        return false;
    }

    // The statement runs exactly as composed: no parameters, no expansion. A batch is
    // split where SQLite itself ends each statement.
    const QByteArray text = sql.toUtf8();
    const char* next = text.constData();
    const char* end = next + text.size();
    int changes = 0;
    while (next < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        // A statement that does not compile ends the batch through FailChange, rollback and fatal
        // error included.
        if (sqlite3_prepare_v2(handle, next, static_cast<int>(end - next), &statement, &tail) != SQLITE_OK)
            return FailChange(sql, ErrorText(handle));
        next = tail;
        if (!statement)
            continue; // blanks or a lone ";"
        int rc;
        // A SELECT inside a batch is stepped through and its rows discarded.
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const QString error = ErrorText(handle);
            sqlite3_finalize(statement);
            return FailChange(sql, error);
        }
        // sqlite3_changes keeps the count of the last write, so a read-only statement after an
        // UPDATE would count it again. Example: UPDATEs changing 3 and 2 rows give 5.
        if (!sqlite3_stmt_readonly(statement))
            changes += sqlite3_changes(handle);
        sqlite3_finalize(statement);
    }
    if (sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return FailChange(sql, ErrorText(handle));
    rowsAffected = changes;
    return true;
}

bool TDataBase::ExecNoCount(const QString& sql)
{
    int ignored = 0;
    return Exec(sql, ignored);
}

// Only the first statement of the text is prepared; any text after it is ignored. Blank SQL
// returns true with a null result and rowCount untouched.
bool TDataBase::Query(const QString& sql, std::unique_ptr<TResultSet>& result, int& rowCount)
{
    const QString code = u"$1012"_s;
    result.reset();
    if (sql.trimmed().isEmpty()) {
        WriteLog(code, kEmptyQuery);
        return true;
    }
    rowCount = 0;
    if (!EnsureOpen(code, sql))
        return false;

    sqlite3* handle = m_connection->handle;
    auto fail = [&](sqlite3_stmt* statement) {
        const QString error = ErrorText(handle) + Config::ErrStatementSuffix;
        if (statement)
            sqlite3_finalize(statement);
        SetLastError(code, error);
        LogSql(code, sql, error);
        rowCount = 0;
        return false;
    };

    try {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &statement, nullptr) !=
            SQLITE_OK)
            return fail(statement);
        // Text with only blanks or comments prepares to no statement; here that counts as a
        // failure.
        if (!statement)
            return fail(nullptr);

        int rows = 0;
        std::unique_ptr<TResultSet> set;
        // On failure the partial set is discarded, fail finalises the statement, and result stays
        // reset.
        if (!FetchRows(statement, set, rows))
            return fail(statement);
        sqlite3_finalize(statement);
        rowCount = rows;
        result = std::move(set);
        return true;
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what()) + Config::ErrConnectionSuffix;
        SetLastError(code, error);
        LogSql(code, sql, error);
        return false;
    }
}

// Runs on a worker thread: no lazy open, no last error and no logging, only the error text handed
// back. The thread-local pointer lets the progress handler interrupt this thread's statement
// alone.
bool TDataBase::QueryDetached(const QString& sql, std::unique_ptr<TResultSet>& result, QString& error,
                              const std::atomic<bool>& cancel)
{
    result.reset();
    sqlite3* handle = Handle();
    if (!handle) {
        error = Config::ErrNotConnected;
        return false;
    }
    t_detachedCancel = &cancel;
    sqlite3_stmt* statement = nullptr;
    bool ok = false;
    try {
        const QByteArray text = sql.toUtf8();
        int rows = 0;
        ok = sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &statement, nullptr) ==
                 SQLITE_OK &&
             statement && FetchRows(statement, result, rows);
        // A cancel shows up here as an interrupted step, and its message is passed back like any
        // other error.
        if (!ok)
            error = QString::fromUtf8(sqlite3_errmsg(handle));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        ok = false;
    }
    // Finalising a null statement does nothing, so one cleanup covers every path.
    sqlite3_finalize(statement);
    t_detachedCancel = nullptr;
    if (!ok)
        result.reset();
    return ok;
}

// Reads every row into memory at once; result changes only when the whole read succeeds.
bool TDataBase::FetchRows(sqlite3_stmt* statement, std::unique_ptr<TResultSet>& result, int& rows)
{
    auto set = std::make_unique<TResultSet>();
    const int columns = sqlite3_column_count(statement);
    set->m_columns.reserve(columns);
    for (int i = 0; i < columns; ++i) {
        TResultSet::Column column;
        column.name = QString::fromUtf8(sqlite3_column_name(statement, i));
        const char* declared = sqlite3_column_decltype(statement, i);
        column.declared = declared ? QString::fromUtf8(declared).toUpper() : QString();
        // "BOOLEAN" contains BOOL and marks the column; an expression column has no declared type
        // and is never boolean.
        column.boolean = column.declared.contains(u"BOOL"_s);
        set->m_index.insert(column.name.toLower(), i);
        set->m_columns.push_back(std::move(column));
    }
    // Later columns of the same name must not hide the first one.
    for (int i = columns - 1; i >= 0; --i)
        set->m_index.insert(set->m_columns[i].name.toLower(), i);
    for (const TResultSet::Column& column : set->m_columns)
        set->m_exact.insert(column.name, set->m_index.value(column.name.toLower()));

    int rc;
    rows = 0;
    // Per column, the text of each short value already stored and its offset.
    std::vector<QHash<QByteArray, quint64>> interned(static_cast<size_t>(columns));
    // The value each column had in the row before: a repeat costs one comparison.
    std::vector<std::pair<quint64, quint32>> previous(static_cast<size_t>(columns), {0, UINT32_MAX});
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            TResultSet::Cell cell;
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                cell.type = TResultSet::CellType::Integer;
                cell.integer = sqlite3_column_int64(statement, i);
                break;
            case SQLITE_FLOAT:
                cell.type = TResultSet::CellType::Float;
                cell.real = sqlite3_column_double(statement, i);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const bool blob = sqlite3_column_type(statement, i) == SQLITE_BLOB;
                const void* data = blob ? sqlite3_column_blob(statement, i) : sqlite3_column_text(statement, i);
                const int size = sqlite3_column_bytes(statement, i);
                cell.type = blob ? TResultSet::CellType::Blob : TResultSet::CellType::Text;
                cell.length = static_cast<quint32>(size);
                auto& known = interned[static_cast<size_t>(i)];
                auto& last = previous[static_cast<size_t>(i)];
                // A text equal to the previous row's shares its bytes. Blobs are never shared, and
                // a previous blob still sets `last`, so it must not match later text.
                if (!blob && last.second == cell.length && std::memcmp(set->TextAt(last.first), data, size) == 0) {
                    cell.offset = last.first;
                } else if (!blob && cell.length <= kInternLength && known.size() <= kInternLimit) {
                    const QByteArray key = QByteArray::fromRawData(static_cast<const char*>(data), size);
                    const auto found = known.constFind(key);
                    if (found != known.constEnd()) {
                        cell.offset = found.value();
                    } else {
                        cell.offset = set->StoreText(static_cast<const char*>(data), cell.length);
                        // The key is copied because the raw bytes belong to SQLite and change at
                        // the next step.
                        known.insert(QByteArray(static_cast<const char*>(data), size), cell.offset);
                    }
                } else {
                    cell.offset = set->StoreText(static_cast<const char*>(data), cell.length);
                }
                last = {cell.offset, cell.length};
                break;
            }
            // A NULL value keeps the Cell as constructed.
            default:
                break;
            }
            set->m_cells.push_back(cell);
        }
        ++rows;
    }
    // A step error midway drops everything read so far; the caller sees false and reads the error
    // from the handle.
    if (rc != SQLITE_DONE)
        return false;
    set->m_rowCount = rows;
    set->First();
    // Eof is true only for an empty set.
    set->m_eof = rows == 0;
    result = std::move(set);
    return true;
}

bool TDataBase::QueryNoCount(const QString& sql, std::unique_ptr<TResultSet>& result)
{
    int ignored = 0;
    return Query(sql, result, ignored);
}

// Returns true with found false when the table has no such column or does not exist, since
// table_info gives no rows for an unknown table. Backticks in the name are doubled to keep it
// quoted.
bool TDataBase::ColumnExists(const QString& table, const QString& column, bool& found)
{
    found = false;
    try {
        if (!EnsureOpen(u"$1015"_s, u"PRAGMA table_info"_s))
            throw std::runtime_error(m_lastError.toStdString());
        QString quoted = table;
        quoted.replace(u'`', u"``"_s);
        const QByteArray sql = (u"PRAGMA table_info(`"_s + quoted + u"`);"_s).toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_connection->handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_connection->handle));
        QStringList names;
        while (sqlite3_step(statement) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
        sqlite3_finalize(statement);
        // Names are compared without double quotes and regardless of case.
        for (QString& name : names)
            name.remove(u'"');
        found = names.contains(column, Qt::CaseInsensitive);
        return true;
    } catch (const std::exception& e) {
        SetLastError(u"$1015"_s, QString::fromUtf8(e.what()));
        found = false;
        return false;
    }
}

// Only a check that returns the single row "ok" is intact; VACUUM and ANALYZE run only then. A
// failed check leaves m_lastError holding the joined report.
bool TDataBase::Validate()
{
    const QString code = u"$1010"_s;
    // A compaction fails while any statement of the connection is open.
    StopDetachedQueries();
    if (!PartsPresent()) {
        SetLastError(code, Config::ErrObjectsMissing);
        return false;
    }
    if (!m_connected)
        Open();
    if (!m_connected) {
        SetLastError(code, Config::ErrNotConnected);
        return false;
    }
    sqlite3* handle = m_connection->handle;
    try {
        WriteLog(code, u"SQLiteValidate.CheckOnly begin"_s);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check;", -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(handle));
        QStringList report;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            report << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        // Two problem rows give "first; second" in the error, followed by the statement suffix.
        const bool intact = rc == SQLITE_DONE && report == QStringList{u"ok"_s};
        if (rc != SQLITE_DONE)
            report << ErrorText(handle);
        WriteLog(code, u"SQLiteValidate.CheckOnly end"_s);
        if (!intact) {
            WriteLog(code, u"FDSQLiteValidate.CheckOnly failed"_s);
            m_lastError = report.join(u"; "_s) + Config::ErrStatementSuffix;
            return false;
        }
        WriteLog(code, u"SQLiteValidate.Sweep begin"_s);
        RunSimple(handle, "VACUUM;");
        WriteLog(code, u"SQLiteValidate.Sweep end"_s);
        WriteLog(code, u"SQLiteValidate.Analyze begin"_s);
        RunSimple(handle, "ANALYZE;");
        WriteLog(code, u"SQLiteValidate.Analyze end"_s);
        return true;
    } catch (const std::exception& e) {
        SetLastError(code, QString::fromUtf8(e.what()) + Config::ErrStatementSuffix);
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Process-wide functions

TDataBase* DB()
{
    // Null before OpenDatabase and after CloseDatabase.
    return g_db.get();
}

bool OpenDatabase(const QString& path, const QString& password, const QString& driverId)
{
    try {
        // Core's fatal routines and error report cannot reach the database themselves.
        SetFatalCleanup([] { CloseDatabase(); });
        SetErrorReportDataSource(&ErrorReportDataFromDatabase);
        // The old database is destroyed, and so closed, before the new one is built.
        g_db.reset();
        g_db = std::make_unique<TDataBase>(path, driverId, password);
        g_db->Open();
        // The result is the connection state; a failure to open leaves g_db set but not connected,
        // with its error ready for TakeDbLastError.
        return g_db->Connected();
    } catch (const std::exception& e) {
        WriteLog(u"$2001"_s, QString::fromUtf8(e.what()));
        return false;
    }
}

TDetachedQuery::TDetachedQuery(const QString& sql, Done done)
{
    // The lock is held while the worker starts, so a cancel or StopDetachedQueries cannot run
    // before the query is registered.
    std::lock_guard lock(g_detachedMutex);
    TDataBase* db = DB();
    if (!db || !db->Connected()) {
        // Nothing to read from: said at once, on this thread.
        done({}, Config::ErrNotConnected);
        return;
    }
    g_detached.insert(this);
    // The worker uses `this`, so the object must not be freed before the thread ends; the
    // destructor joins it through Cancel. done runs on the worker thread.
    m_thread = std::thread([this, db, sql, done = std::move(done)] {
        std::unique_ptr<TResultSet> rows;
        QString error;
        const bool ok = db->QueryDetached(sql, rows, error, m_cancel);
        // A long list's sort leaves tens of megabytes free in this thread's heap, which
        // the C library keeps for the process unless told to hand it back.
        Platform::ReleaseFreeMemory();
        // A cancelled read never calls done, whether or not it finished.
        if (!m_cancel.load())
            done(ok ? std::move(rows) : nullptr, ok ? QString() : error);
    });
}

TDetachedQuery::~TDetachedQuery()
{
    // Joins the worker before the entry leaves the registry.
    Cancel();
    std::lock_guard lock(g_detachedMutex);
    g_detached.erase(this);
}

void TDetachedQuery::Cancel()
{
    // One lock for every cancel: the maintenance thread and the window never join the same
    // worker at once.
    std::lock_guard lock(g_detachedMutex);
    // The flag both interrupts a statement in progress, through the progress handler, and stops
    // done from being called.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void StopDetachedQueries()
{
    std::lock_guard lock(g_detachedMutex);
    // Entries stay registered: each object is still owned by its creator and leaves through its
    // destructor.
    for (TDetachedQuery* query : g_detached) {
        // Cancel takes the lock itself; the work is the same here.
        query->m_cancel = true;
        if (query->m_thread.joinable())
            query->m_thread.join();
    }
}

// Returns true also when no database was open. The moved-out object is destroyed at the end of the
// try block.
bool CloseDatabase()
{
    StopDetachedQueries();
    try {
        // Detach first: a statement path running on this object must find it gone.
        std::unique_ptr<TDataBase> closing = std::move(g_db);
        if (closing)
            closing->Close();
        return true;
    } catch (const std::exception& e) {
        WriteLog(u"$2002"_s, QString::fromUtf8(e.what()));
        return false;
    }
}

bool ReopenDatabase()
{
    // A failed close stops here, without opening a second connection.
    if (!CloseDatabase())
        return false;
    return OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId);
}

QString TakeDbLastError()
{
    return g_db ? g_db->TakeLastError() : QString();
}

// Reads the first column of the first row as an integer; any failure or an empty result also gives
// 0.
qint64 ReadCount(const QString& sql)
{
    std::unique_ptr<TResultSet> result;
    int rows = 0;
    if (!g_db || !g_db->Query(sql, result, rows) || !result || rows < 1)
        return 0;
    return result->AsInt64At(0);
}

QString ReadValue(const QString& table, const QString& column, const QString& keyColumn, const QString& key)
{
    const QString code = u"$2011"_s;
    try {
        if (!g_db || !g_db->Connected()) {
            WriteLog(code, Config::ErrDbNotOpen);
            return {};
        }
        std::unique_ptr<TResultSet> result;
        // Every argument goes into the SQL as given: names inside backticks, the key bare, so a
        // text key must arrive already quoted.
        const QString sql = u"SELECT `%1` FROM `%2` WHERE `%3`=%4;"_s.arg(column, table, keyColumn, key);
        if (!g_db->QueryNoCount(sql, result) || !result) {
            WriteLog(code, Config::ErrQueryFailed);
            return {};
        }
        if (result->RecordCount() == 0) {
            WriteLog(code, Config::ErrNoRecord);
            return {};
        }
        // A missing database, a failed query, no row and a NULL value all give an empty string;
        // the log tells them apart.
        return result->AsStringAt(0);
    } catch (const std::exception& e) {
        WriteLog(code, QString::fromUtf8(e.what()));
        return {};
    }
}

QString ReadSetting(const QString& name)
{
    const QString code = u"$3025"_s;
    try {
        if (!g_db || !g_db->Connected()) {
            WriteLog(code, Config::ErrDbNotOpen + u" ("_s + name + u")"_s);
            return {};
        }
        std::unique_ptr<TResultSet> result;
        int rows = 0;
        if (!g_db->Query(Config::SettingsQuery.arg(name), result, rows) || !result) {
            WriteLog(code, Config::ErrQueryFailed);
            return {};
        }
        // Zero rows and several rows both count as missing.
        if (rows != 1) {
            WriteLog(code, Config::ErrNoRecord);
            return {};
        }
        return result->AsStringAt(0);
    } catch (const std::exception& e) {
        WriteLog(code, QString::fromUtf8(e.what()));
        return {};
    }
}

bool WriteSetting(const QString& name, const QString& value)
{
    const QString code = u"$3026"_s;
    try {
        if (!g_db || !g_db->Connected()) {
            WriteLog(code, Config::ErrDbNotOpen);
            return false;
        }
        // Only the value is escaped; the name goes into the statement as given.
        if (!g_db->ExecNoCount(Config::SettingsUpdate.arg(name, EscapeSql(value)))) {
            WriteLog(code, Config::ErrQueryFailed);
            return false;
        }
        return g_reloadHook ? g_reloadHook() : true;
    } catch (const std::exception& e) {
        WriteLog(code, QString::fromUtf8(e.what()));
        return false;
    }
}

void SetInstallationReloadHook(std::function<bool()> hook)
{
    g_reloadHook = std::move(hook);
}

QByteArray RemoveAccentsUtf8(const QByteArray& text)
{
    // All fourteen letters are two-byte sequences starting with 0xC3; nothing else changes.
    QByteArray out;
    out.reserve(text.size());
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end) {
        // A 0xC3 followed by any byte is taken as a pair either way; a 0xC3 as the last byte falls
        // through to the single-byte copy below.
        if (static_cast<unsigned char>(*p) == 0xC3 && p + 1 < end) {
            char plain = 0;
            switch (static_cast<unsigned char>(p[1])) {
            case 0x81:
                plain = 'A';
                break;
            case 0x89:
                plain = 'E';
                break;
            case 0x8D:
                plain = 'I';
                break;
            case 0x93:
                plain = 'O';
                break;
            case 0x9A:
                plain = 'U';
                break;
            case 0x91:
                plain = 'N';
                break;
            case 0x87:
                plain = 'C';
                break;
            case 0xA1:
                plain = 'a';
                break;
            case 0xA9:
                plain = 'e';
                break;
            case 0xAD:
                plain = 'i';
                break;
            case 0xB3:
                plain = 'o';
                break;
            case 0xBA:
                plain = 'u';
                break;
            case 0xB1:
                plain = 'n';
                break;
            case 0xA7:
                plain = 'c';
                break;
            default:
                break;
            }
            if (plain) {
                out.append(plain);
                p += 2;
                continue;
            }
            out.append(p, 2);
            p += 2;
            continue;
        }
        out.append(*p++);
    }
    return out;
}

// Refuses a path that already exists. An empty password gives a plain file. Any failure closes the
// handle and, when error is given, fills it.
bool CreateDatabaseFile(const QString& path, const QString& password, QString* error)
{
    sqlite3* handle = nullptr;
    try {
        if (QFileInfo::exists(path))
            throw std::runtime_error("the file already exists");
        const QByteArray file = QFile::encodeName(path);
        if (sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error(ErrorText(handle).toStdString());
        if (!password.isEmpty())
            ApplyKey(handle, password);
        // Writing the schema page makes the file real (and, when keyed, encrypted).
        RunSimple(handle, "PRAGMA user_version=1;");
        sqlite3_close_v2(handle);
        return true;
    } catch (const std::exception& e) {
        if (handle)
            sqlite3_close_v2(handle);
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

// codes is cleared first and filled only after every row is read. A column named "c" is used when
// present, otherwise the first column.
bool LoadCodeList(const QString& sql, QStringList& codes)
{
    codes.clear();
    return Guarded(QString(), false, [&] {
        TDataBase* db = DB();
        std::unique_ptr<TResultSet> result;
        if (!db || !db->QueryNoCount(sql, result) || !result)
            return false;
        int column = result->FieldIndex(u"c"_s);
        if (column < 0)
            column = 0;
        QStringList list;
        // An empty result gives an empty list and still counts as success.
        for (result->First(); !result->Eof(); result->Next())
            list << result->AsStringAt(column);
        codes = list;
        return true;
    });
}
