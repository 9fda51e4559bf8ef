/*
 * Writes spreadsheet exports of property listings, agencies and clients, in either the old .xls
 * format or .xlsx. TSheetFile::Create picks the writer for the format; the caller then runs Open
 * with the headers, AddRow once per record and Commit, and reads Error() after any of them returns
 * false. ExportProperties walks a TReportDataset through PropertyExportCells, while ExportAgencies
 * and ExportClients go through ExportTable with a plain query and text cells. On failure a message
 * from ExportText goes into *error when error is given, and a sheet that is never committed leaves
 * the target file untouched.
 */
#include "reports/Exports.h"

#include "core/Bugs.h"
#include "core/MiscFunc.h"
#include "db/uDB.h"
#include "records/PropertyTexts.h"
#include "reports/XlsWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace ExportText {
const QString Done = u"Los datos se exportaron correctamente."_s;
// %1 takes the format's row limit and %2 the row count.
const QString TooManyRowsForXls =
    u"El formato Excel 2.1 (.xls) admite hasta %1 filas y la lista tiene %2. Exporte en formato Excel (.xlsx), "
    u"que no tiene ese límite."_s;
const QString Cancelled = u"Se canceló la exportación; no se guardó ningún archivo."_s;
const QString NothingToExport = u"No hay datos para exportar."_s;
// %1 takes the path with native separators and %2 the writer's error text.
const QString WriteFailed = u"No se pudo guardar el archivo %1: %2"_s;
const QString ReadFailed = u"No se pudieron leer los datos a exportar."_s;
} // namespace ExportText

namespace {

// Writes the .xls format through TXLSWriter into a QSaveFile, so the target is replaced only by a
// successful Commit. Any failure cancels the save, and so does destroying the object without a
// commit.
class TXlsFile : public TSheetFile {
public:
    explicit TXlsFile(const QString& path) : m_file(path), m_writer(&m_file) {}
    ~TXlsFile() override { m_file.cancelWriting(); }

    bool Open(const QStringList& headers) override
    {
        // Headers go in row 0. Data rows start at 1 because AddRow raises m_row before writing.
        if (!m_file.open(QIODevice::WriteOnly) || !m_writer.WriteBof())
            return Fail();
        for (int c = 0; c < headers.size(); ++c)
            if (!m_writer.WriteText(0, c, 0, headers.at(c)))
                return Fail();
        return true;
    }
    bool AddRow(const QVariantList& cells) override
    {
        // Checked before each row is written. Once kMaxDataRows rows are in, the next call fails
        // and reports kMaxDataRows + 1, the count reached so far.
        if (m_row >= TXLSWriter::kMaxDataRows) {
            m_error = ExportText::TooManyRowsForXls.arg(TXLSWriter::kMaxDataRows).arg(m_row + 1);
            return false;
        }
        ++m_row;
        for (int c = 0; c < cells.size(); ++c) {
            const QVariant& cell = cells.at(c);
            bool ok = true;
            // Doubles are written as numbers, Int and LongLong as integers, and every other
            // variant, null ones included, as its string form.
            if (cell.typeId() == QMetaType::Double)
                ok = m_writer.WriteNumber(m_row, c, 0, cell.toDouble());
            else if (cell.typeId() == QMetaType::LongLong || cell.typeId() == QMetaType::Int)
                ok = m_writer.WriteInteger(m_row, c, 0, cell.toLongLong());
            else
                ok = m_writer.WriteText(m_row, c, 0, cell.toString());
            if (!ok)
                return Fail();
        }
        return true;
    }
    bool Commit() override
    {
        if (!m_writer.WriteEof() || !m_file.commit())
            return Fail();
        return true;
    }

private:
    // The error text is read from the file first; the save is then dropped so that the target
    // keeps its old contents.
    bool Fail()
    {
        m_error = m_file.errorString();
        m_file.cancelWriting();
        return false;
    }

    QSaveFile m_file;
    TXLSWriter m_writer;
    int m_row = 0;
};

// libxlsxwriter writes a named file; it writes beside the target and the finished file
// is renamed over it, so the target is never seen half written.
// The library's cell writing runs on a thread of its own, fed rows in batches: reading
// and composing the rows and writing them take about the same time, and an export of
// 80,000 rows would otherwise pay both one after the other on a two-core machine.
class TXlsxFile : public TSheetFile {
public:
    explicit TXlsxFile(const QString& path) : m_path(path) {}
    ~TXlsxFile() override
    {
        // The writer thread is joined before the workbook is closed, because it may still be
        // writing to the sheet. A workbook still open here belongs to a failed export, and its
        // temporary file is removed as well.
        StopWriter();
        if (m_book)
            workbook_close(m_book);
        if (!m_temp.isEmpty())
            QFile::remove(m_temp);
    }

    bool Open(const QStringList& headers) override
    {
        {
            // The temporary name is placed in the target's directory so that the final rename
            // stays on one file system. The probe only reserves the name and is kept after it
            // closes, for the library to write over.
            QTemporaryFile probe(QFileInfo(m_path).absolutePath() + u"/.korvel-XXXXXX.xlsx"_s);
            probe.setAutoRemove(false);
            if (!probe.open()) {
                m_error = probe.errorString();
                return false;
            }
            m_temp = probe.fileName();
        }
        lxw_workbook_options options{};
        // Rows go to a temporary file as they are written: 80,000 rows cost the memory of one.
        options.constant_memory = LXW_TRUE;
        const QByteArray tmpdir = QDir::tempPath().toLocal8Bit();
        options.tmpdir = const_cast<char*>(tmpdir.constData());
        m_book = workbook_new_opt(QFile::encodeName(m_temp).constData(), &options);
        // A missing workbook and a missing sheet both end Open with the same message; the
        // destructor closes whatever workbook was made and removes the temporary file.
        m_sheet = m_book ? workbook_add_worksheet(m_book, "Hoja1") : nullptr;
        if (!m_sheet) {
            m_error = u"no se pudo crear la planilla"_s;
            return false;
        }
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        // Headers are written in bold into row 0 on the calling thread, before the writer thread
        // exists.
        for (int c = 0; c < headers.size(); ++c)
            if (worksheet_write_string(m_sheet, 0, c, headers.at(c).toUtf8().constData(), m_bold) != LXW_NO_ERROR)
                return Failed(u"no se pudo escribir el encabezado"_s);
        try {
            // Started last, once the sheet and headers are ready. From here on only WriteRows
            // touches the sheet, until Commit has joined the thread.
            m_writer = std::thread([this] { WriteRows(); });
        } catch (const std::system_error& e) {
            return Failed(QString::fromLocal8Bit(e.what()));
        }
        return true;
    }
    bool AddRow(const QVariantList& cells) override
    {
        TRow row;
        row.reserve(cells.size());
        for (const QVariant& cell : cells) {
            const int type = cell.typeId();
            // Int, LongLong and Double all become numbers stored as double, and other variants are
            // kept as UTF-8 text, so the writer thread never handles a QVariant.
            if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int)
                row.push_back(TCell{cell.toDouble(), {}, true});
            else
                row.push_back(TCell{0, cell.toString().toUtf8(), false});
        }
        m_batch.push_back(std::move(row));
        // Every 256 rows the batch is handed over, which blocks while the queue is full.
        if (m_batch.size() >= kBatchRows)
            return Hand();
        return true;
    }
    bool Commit() override
    {
        // Hands over the last, partial batch. When the row count is a multiple of 256, the batch
        // is empty and nothing is queued.
        if (!Hand())
            return false;
        // The writer empties the queue before it acts on m_finish, so after this join every row is
        // in the sheet, or else m_writeError says why not.
        StopWriter();
        if (!m_writeError.isEmpty())
            return Failed(m_writeError);
        // workbook_close writes the .xlsx file under the temporary name. m_book is cleared right
        // away so the destructor does not close it a second time.
        const lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        if (e != LXW_NO_ERROR)
            return Failed(QString::fromUtf8(lxw_strerror(e)));
        // A temporary file is private; the export is an ordinary document.
        QFile::setPermissions(m_temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther);
        // If the rename fails, m_temp still holds the temporary name and the destructor removes
        // that file.
        if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_path).constData()) != 0)
            return Failed(QString::fromLocal8Bit(std::strerror(errno)));
        m_temp.clear();
        return true;
    }

private:
    // A cell prepared away from the writer thread: either a number, or UTF-8 text held by the
    // batch until it is written.
    struct TCell {
        double number;
        QByteArray text; // UTF-8
        bool isNumber;
    };
    using TRow = std::vector<TCell>;
    using TBatch = std::vector<TRow>;
    // Rows held at once are bounded by the queued batches plus the one being filled and the one
    // being written: 8 × 256 + 256 + 256 = 2,560 rows.
    static constexpr size_t kBatchRows = 256;
    // Batches waiting for the writer: enough to ride out a slow block read, few enough
    // to keep the memory of an export flat.
    static constexpr size_t kMaxQueued = 8;

    bool Failed(const QString& why)
    {
        m_error = why;
        return false;
    }

    // Gives the batch to the writer, waiting while it is behind; false once it failed.
    bool Hand()
    {
        std::unique_lock lock(m_mutex);
        // Blocks while eight batches are waiting. A writer failure also wakes it, so the reading
        // thread never waits on a writer that has stopped.
        m_room.wait(lock, [this] { return m_queue.size() < kMaxQueued || !m_writeError.isEmpty(); });
        if (!m_writeError.isEmpty())
            return Failed(m_writeError);
        // The batch is moved into the queue and reset only when it holds rows, and the single
        // writer is woken once per batch.
        if (!m_batch.empty()) {
            m_queue.push_back(std::move(m_batch));
            m_batch = {};
            m_ready.notify_one();
        }
        return true;
    }

    void StopWriter()
    {
        // Returns at once when the thread was never started or has already been joined, so Commit
        // and the destructor can both call it.
        if (!m_writer.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_finish = true;
        }
        m_ready.notify_one();
        m_writer.join();
    }

    // The writer thread: the only one to touch the sheet between Open and Commit.
    void WriteRows()
    {
        for (;;) {
            TBatch batch;
            {
                std::unique_lock lock(m_mutex);
                // Wakes for a waiting batch or for the finish flag, and returns only when the
                // queue is empty. So batches queued before StopWriter are written first, unless a
                // write has already failed.
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_finish; });
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Room is signalled as soon as a batch is taken and the lock is released, so the
            // reading thread can fill the next batch while this one is written.
            m_room.notify_one();
            for (const TRow& row : batch) {
                // Rows start at 1, below header row 0. m_row is read and written only on this
                // thread.
                ++m_row;
                for (size_t c = 0; c < row.size(); ++c) {
                    const TCell& cell = row[c];
                    lxw_error e = LXW_NO_ERROR;
                    const auto column = static_cast<lxw_col_t>(c);
                    // Empty text is skipped, which leaves the cell blank instead of writing an
                    // empty string into it.
                    if (cell.isNumber)
                        e = worksheet_write_number(m_sheet, m_row, column, cell.number, nullptr);
                    else if (!cell.text.isEmpty())
                        e = worksheet_write_string(m_sheet, m_row, column, cell.text.constData(), nullptr);
                    if (e != LXW_NO_ERROR) {
                        // On failure the error is stored under the lock, pending batches are
                        // dropped and every waiter in Hand is woken. The thread then ends, and
                        // Hand and Commit report m_writeError from then on.
                        std::lock_guard lock(m_mutex);
                        m_writeError = QString::fromUtf8(lxw_strerror(e));
                        m_queue.clear();
                        m_room.notify_all();
                        return;
                    }
                }
            }
        }
    }

    QString m_path;
    QString m_temp;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_row_t m_row = 0; // the writer thread's
    TBatch m_batch;
    std::thread m_writer;
    std::mutex m_mutex;
    std::condition_variable m_ready; // a batch waits, or the end
    std::condition_variable m_room;  // the queue has room, or the writer failed
    std::deque<TBatch> m_queue;
    QString m_writeError;
    bool m_finish = false;
};

QString Trimmed(const TResultSet& row, const QString& column)
{
    return row.AsString(column).trimmed();
}

// Writes the rows of a small table query (agencies, clients) as text columns.
bool ExportTable(const QString& sql, const QStringList& headers, const QStringList& columns, TExportFormat format,
                 const QString& path, const TProgress& progress, QString* error,
                 const std::function<QString(const TResultSet&, const QString&)>& cell)
{
    std::unique_ptr<TResultSet> rows;
    // With no database, an empty reason is logged. The caller receives ReadFailed in either case.
    if (!DB() || !DB()->QueryNoCount(sql, rows) || !rows) {
        WriteLog(u"$7103"_s, DB() ? TakeDbLastError() : QString());
        if (error)
            *error = ExportText::ReadFailed;
        return false;
    }
    // An empty result is refused before any file is opened, so an empty sheet is never written.
    if (rows->RecordCount() == 0) {
        if (error)
            *error = ExportText::NothingToExport;
        return false;
    }
    // For .xls, the row limit is tested on the record count before anything is written, instead of
    // letting TXlsFile stop partway through.
    if (format == TExportFormat::Xls && rows->RecordCount() > TXLSWriter::kMaxDataRows) {
        if (error)
            *error = ExportText::TooManyRowsForXls.arg(TXLSWriter::kMaxDataRows).arg(rows->RecordCount());
        return false;
    }
    // Create returns an object for every format, so sheet is used without a null check.
    std::unique_ptr<TSheetFile> sheet = TSheetFile::Create(format, path);
    if (!sheet->Open(headers)) {
        if (error)
            *error = ExportText::WriteFailed.arg(QDir::toNativeSeparators(path), sheet->Error());
        return false;
    }
    const int total = rows->RecordCount();
    int done = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        QVariantList cells;
        // Each column goes through the cell callback, so a table's own clean-up, such as the
        // client postal codes, stays with its exporter.
        for (const QString& column : columns)
            cells << cell(*rows, column);
        if (!sheet->AddRow(cells)) {
            if (error)
                *error = ExportText::WriteFailed.arg(QDir::toNativeSeparators(path), sheet->Error());
            return false;
        }
        // Progress gets the 1-based count of rows written and the total. A false return cancels
        // the export, and the sheet is destroyed without Commit.
        if (progress && !progress(++done, total)) {
            if (error)
                *error = ExportText::Cancelled;
            return false;
        }
    }
    if (!sheet->Commit()) {
        if (error)
            *error = ExportText::WriteFailed.arg(QDir::toNativeSeparators(path), sheet->Error());
        return false;
    }
    return true;
}

} // namespace

// Any format other than Xlsx gets the .xls writer.
std::unique_ptr<TSheetFile> TSheetFile::Create(TExportFormat format, const QString& path)
{
    if (format == TExportFormat::Xlsx)
        return std::make_unique<TXlsxFile>(path);
    return std::make_unique<TXlsFile>(path);
}

QStringList PropertyExportHeaders()
{
    // Twenty headers, in the order in which PropertyExportCells fills its twenty cells. The first
    // Teléfono is the property's phone flag and the second is the agency's phone.
    return {u"Código"_s,    u"Edificación"_s,  u"Situación"_s,     u"Plazo"_s,        u"Precio"_s,
            u"Estado"_s,    u"Sup. terreno"_s, u"Sup. Cubierta"_s, u"Dorm./Amb."_s,   u"Plantas"_s,
            u"Baños"_s,     u"Dependencias"_s, u"Cochera"_s,       u"Teléfono"_s,     u"A estrenar"_s,
            u"Localidad"_s, u"Zona"_s,         u"Dirección"_s,     u"Inmobiliaria"_s, u"Teléfono"_s};
}

QVariantList PropertyExportCells(const TResultSet& row)
{
    // The building type decides which detail cells are filled. A field that does not apply to the
    // type gives 0 in a number cell or empty text in a yes/no cell, and its column is not read.
    const int type = static_cast<int>(PropInteger(row, u"Edif_Codigo"_s));
    const int operation = static_cast<int>(PropInteger(row, u"Situ_Codigo"_s));
    const auto applies = [type](const QString& key) { return FieldApplies(key, type); };
    const auto whole = [&](const QString& key, const QString& column) -> qint64 {
        return applies(key) ? PropInteger(row, column) : 0;
    };
    const auto yesNo = [&](const QString& key, const QString& column) -> QString {
        return applies(key) ? YesNo(PropBoolean(row, column)) : QString();
    };
    // Rooms come from Prop_Ambientes when the type takes Ambientes, otherwise from Prop_Dorm when
    // it takes Dormitorios, and otherwise stay 0.
    const bool apartment = applies(u"Ambientes"_s);
    qint64 rooms = 0;
    if (applies(u"Dormitorios"_s) || apartment)
        rooms = PropInteger(row, apartment ? u"Prop_Ambientes"_s : u"Prop_Dorm"_s);
    // The land surface is cut to a whole number but written as a double, so 120.75 becomes 120.0.
    // The price cell is the stored Prop_Precio text behind the currency symbol, not the formatted
    // PriceText.
    return {
        FormatCode(PropInteger(row, u"Prop_Codigo"_s)),
        PropText(row, u"Edif_Nombre"_s),
        PropText(row, u"Situ_Nombre"_s),
        TermApplies(operation, TTermRule::Report) ? PropText(row, u"Prop_Plazo"_s) : QString(),
        PropText(row, u"Moneda_Simbolo"_s) + u' ' + PropText(row, u"Prop_Precio"_s),
        StatusText(row, true).text,
        static_cast<double>(static_cast<qint64>(PropNumber(row, u"Prop_SupTno"_s))),
        applies(u"Sup. Cubierta"_s) ? PropNumber(row, u"Prop_SupCub"_s) : 0.0,
        rooms,
        whole(u"Plantas"_s, u"Prop_Plantas"_s),
        whole(u"Baños"_s, u"Prop_Banos"_s),
        yesNo(u"Dependencias"_s, u"Prop_Depn"_s),
        yesNo(u"Cochera"_s, u"Prop_Cochera"_s),
        yesNo(u"Teléfono"_s, u"Prop_Te"_s),
        yesNo(u"A estrenar"_s, u"Prop_aEstrenar"_s),
        PropText(row, u"Loc_Nombre"_s),
        PropText(row, u"Zon_Nombre"_s),
        ComposeAddress(row),
        PropText(row, u"Inmo_Nombre"_s),
        PropText(row, u"Inmo_Te"_s),
    };
}

const QString& PropertyExportColumns()
{
    // Must name every column that PropertyExportCells and its helpers read, including those used
    // by StatusText, ComposeAddress and the term test. A column missing here makes its getter
    // throw and fall back to its default.
    static const QString columns = u"`W_Propiedades`.`Prop_Codigo`, `W_Propiedades`.`Edif_Codigo`, `Edif_Nombre`, "
                                   u"`W_Propiedades`.`Situ_Codigo`, `Situ_Nombre`, `Prop_Plazo`, `Moneda_Simbolo`, "
                                   u"`Prop_Precio`, `Prop_Estado`, `Baja_Abreviatura`, `Baja_Nombre`, "
                                   u"`W_Propiedades`.`Standby_Codigo`, `Standby_Abreviatura`, `Standby_Nombre`, "
                                   u"`Prop_SupTno`, `Prop_SupCub`, `Prop_Ambientes`, `Prop_Dorm`, `Prop_Plantas`, "
                                   u"`Prop_Banos`, `Prop_Depn`, `Prop_Cochera`, `Prop_Te`, `Prop_aEstrenar`, "
                                   u"`Loc_Nombre`, `Zon_Nombre`, `W_Propiedades`.`Barrio_Codigo`, `Barrio_Nombre`, "
                                   u"`Calle_Nombre`, `Prop_Numero`, `Prop_Piso`, `Prop_Dto`, `Prop_Resto`, "
                                   u"`Inmo_Nombre`, `Inmo_Te`"_s;
    return columns;
}

bool ExportProperties(const TReportDataset& rows, TExportFormat format, const QString& path, const TProgress& progress,
                      QString* error)
{
    const int total = rows.RecordCount();
    // The old format's row field is 16 bits: past its limit rows would wrap onto the top.
    if (format == TExportFormat::Xls && total > TXLSWriter::kMaxDataRows) {
        if (error)
            *error = ExportText::TooManyRowsForXls.arg(TXLSWriter::kMaxDataRows).arg(total);
        return false;
    }
    std::unique_ptr<TSheetFile> sheet = TSheetFile::Create(format, path);
    // Used for Open, AddRow and Commit failures alike. It reads the sheet's Error(), which
    // describes the writer's latest failure.
    const auto failed = [&] {
        if (error)
            *error = ExportText::WriteFailed.arg(QDir::toNativeSeparators(path), sheet->Error());
        return false;
    };
    if (!sheet->Open(PropertyExportHeaders()))
        return failed();
    bool writeFailed = false, cancelled = false;
    QString readError;
    // The callback stops the walk on a write failure or a cancellation, setting the flag that the
    // checks below read.
    const bool walked = rows.ForEach(
        [&](const TResultSet& row, int index) {
            if (!sheet->AddRow(PropertyExportCells(row))) {
                writeFailed = true;
                return false;
            }
            if (progress && !progress(index + 1, total)) {
                cancelled = true;
                return false;
            }
            return true;
        },
        &readError, PropertyExportColumns());
    // Write failure and cancellation are tested before walked, so their messages take precedence
    // over the read-failure message.
    if (writeFailed)
        return failed();
    if (cancelled) {
        if (error)
            *error = ExportText::Cancelled;
        return false;
    }
    if (!walked) {
        WriteLog(u"$7104"_s, readError);
        if (error)
            *error = ExportText::ReadFailed;
        return false;
    }
    if (!sheet->Commit())
        return failed();
    return true;
}

bool ExportAgencies(TExportFormat format, const QString& path, const TProgress& progress, QString* error,
                    const QString& statement)
{
    const QString sql =
        statement.isEmpty() ? u"SELECT * FROM `W_Inmobiliarias` ORDER BY `Inmo_Nombre` ASC;"_s : statement;
    // A non-empty statement replaces the default query of all agencies by name; the four columns
    // named here are read from its rows.
    return ExportTable(sql, {u"Nombre"_s, u"Teléfonos"_s, u"E-mail"_s, u"Domicilio"_s},
                       {u"Inmo_Nombre"_s, u"Inmo_Te"_s, u"Inmo_email"_s, u"Inmo_Domicilio"_s}, format, path, progress,
                       error, [](const TResultSet& r, const QString& c) { return Trimmed(r, c); });
}

bool ExportClients(int agencyCode, TExportFormat format, const QString& path, const TProgress& progress, QString* error,
                   const QString& statement)
{
    // A non-empty statement replaces the default query, which takes the agency's OK and AM clients
    // by name; the seven columns named here are read from its rows.
    const QString sql = statement.isEmpty() ? u"SELECT * FROM `W_Clientes` WHERE `Inmo_Codigo`=%1 AND `Cli_Estado` "
                                              u"IN (\"OK\",\"AM\") ORDER BY `Cli_Nombre` ASC;"_s.arg(agencyCode)
                                            : statement;
    return ExportTable(
        sql, {u"Nombre"_s, u"Teléfonos"_s, u"E-mail"_s, u"Domicilio"_s, u"Código postal"_s, u"Localidad"_s, u"Notas"_s},
        {u"Cli_Nombre"_s, u"Cli_Te"_s, u"Cli_email"_s, u"Cli_Domicilio"_s, u"Cli_CP"_s, u"Cli_Localidad"_s,
         u"Cli_Notas"_s},
        format, path, progress, error, [](const TResultSet& r, const QString& c) {
            return c == u"Cli_CP"_s ? CleanPostalCode(Trimmed(r, c)) : Trimmed(r, c);
        });
}

QString CleanPostalCode(const QString& text)
{
    // Postal codes may read back as reals: "0.0" becomes empty and "1900.0" becomes "1900", while
    // text without ".0" is left alone.
    if (text == u"0.0"_s)
        return {};
    return text.endsWith(u".0"_s) ? text.chopped(2) : text;
}

QString ExportFileName(const QString& base, const QString& extension)
{
    // The base and the time are joined by an underscore and a space, and colons in the time become
    // dashes because Windows does not allow colons in file names.
    return base + u"_ "_s + DateTimeToDbText(QDateTime::currentDateTime()).replace(u':', u'-') + extension;
}
