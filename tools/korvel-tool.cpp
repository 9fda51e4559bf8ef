// Support and administration companion of the client. Every subcommand runs the same
// library code the client runs.
#include "core/Config.h"
#include "core/FormatSettings.h"
#include "core/MiscFunc.h"
#include "core/ReleaseSignature.h"
#include "core/uTypes.h"
#include "db/DBSchema.h"
#include "db/InstallContext.h"
#include "db/Settings.h"
#include "db/uDB.h"
#include "records/BrokerData.h"
#include "reports/Exports.h"
#include "reports/ReportPrint.h"
#include "reports/RtfWriter.h"
#include "search/Filter.h"
#include "search/StoredSearchText.h"
#include "service/DemoData.h"
#include "sync/Envelope.h"
#include "sync/Import.h"
#include "sync/Requests.h"
#include "sync/Session.h"
#include "sync/Sync.h"
#include "sync/SyncData.h"
#include "sync/Upload.h"
#include "sync/WireProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

void Out(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void Err(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// Prints the help to stderr and returns 2, which the callers pass on as the exit code for bad
// arguments.
int Usage()
{
    Err(u"uso:\n"_s
        u"  korvel-tool log ARCHIVO        muestra un log del cliente en texto plano\n"_s
        u"  korvel-tool db check ARCHIVO   abre una base como el cliente, la verifica y cuenta sus filas\n"_s
        u"  korvel-tool demo-db --out ARCHIVO [--properties N] [--plain] [--seed S] [--photos CARPETA]\n"_s
        u"                      [--agency A]   escribe una base de demostración (cifrada salvo --plain)\n"_s
        u"  korvel-tool envelope encode|decode [--preamble-len N]\n"_s
        u"                      empaqueta o desempaqueta un sobre (entrada estándar a salida estándar);\n"_s
        u"                      encode usa el preámbulo de los pedidos, decode el de las respuestas (124)\n"_s
        u"  korvel-tool import BASE RESPUESTA\n"_s
        u"                      incorpora una respuesta de datos (texto o sobre tal como llegó) a una base\n"_s
        u"                      y muestra la nueva versión\n"_s
        u"  korvel-tool sync --data CARPETA [--user U --password P]\n"_s
        u"                      sincroniza sin pantalla la carpeta de datos de una instalación\n"_s
        u"                      (estado, envío de cambios, actualización); sin --user lee credenciales.txt\n"_s
        u"  korvel-tool filter BASE 'PARÁMETROS'\n"_s
        u"                      aplica el texto de una búsqueda guardada y muestra la consulta y sus filas\n"_s
        u"  korvel-tool export BASE 'PARÁMETROS'|--agencies|--clients --format xls|xlsx|rtf|pdf\n"_s
        u"                      [--layout list|card|card4] --out ARCHIVO\n"_s
        u"                      exporta las propiedades que halla una búsqueda guardada (o las\n"_s
        u"                      inmobiliarias, o los clientes) con los mismos escritores del cliente\n"_s
        u"  korvel-tool release-key --out PREFIJO\n"_s
        u"                      crea un par de claves de firma de versiones: PREFIJO.key (secreta, solo\n"_s
        u"                      para korvel-service --program-key) y PREFIJO.pub; muestra la pública"_s);
    return 2;
}

// The log is written in 8-bit characters, one scrambled line per event.
int PrintLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Err(u"No se puede leer %1: %2"_s.arg(path, file.errorString()));
        return 1;
    }
    int unreadable = 0;
    // Each line loses its trailing CR and LF characters, so files with either line ending read the
    // same, and blank lines are skipped.
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Latin-1 maps each byte to one character, which keeps the 8-bit log text unchanged on its
        // way to Unscramble.
        const QString scrambled = QString::fromLatin1(line);
        const QString plain = Unscramble(scrambled);
        if (plain.isEmpty()) {
            ++unreadable;
            Out(u"?? "_s + scrambled);
        } else {
            Out(plain);
        }
    }
    return unreadable == 0 ? 0 : 1;
}

int CheckDatabase(const QString& path)
{
    TDataBase db(path, Config::DatabaseDriverId, Config::DatabasePassword);
    // The encryption state is read before Open. TakeLastError then drops whatever that probe left,
    // so a failure below reports Open's own error.
    const bool encrypted = db.IsEncrypted();
    db.TakeLastError();
    if (!db.Open()) {
        Err(u"No se pudo abrir %1: %2"_s.arg(path, db.TakeLastError()));
        return 1;
    }
    Out(u"cifrada: "_s + (encrypted ? u"si"_s : u"no"_s));

    std::unique_ptr<TResultSet> result;
    // SQLite's integrity_check returns the single row "ok" for a sound file and one row per
    // problem otherwise. Anything other than exactly ["ok"] is therefore printed as damage.
    if (!db.QueryNoCount(u"PRAGMA integrity_check;"_s, result) || !result) {
        Err(u"integridad: no se pudo verificar: "_s + db.TakeLastError());
        return 1;
    }
    QStringList problems;
    for (result->First(); !result->Eof(); result->Next())
        problems << result->AsStringAt(0);
    const bool intact = problems == QStringList{u"ok"_s};
    Out(u"integridad: "_s + (intact ? u"ok"_s : problems.join(u"; "_s)));

    // Table names come from sqlite_master sorted by name, so the counts print in alphabetical
    // order.
    if (!db.QueryNoCount(u"SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;"_s, result) || !result) {
        Err(db.TakeLastError());
        return 1;
    }
    QStringList tables;
    for (result->First(); !result->Eof(); result->Next())
        tables << result->AsStringAt(0);
    bool counted = true;
    for (const QString& table : tables) {
        // Backticks inside a name are doubled so the name stays one quoted identifier: a`b becomes
        // `a``b`.
        QString quoted = table;
        quoted.replace(u'`', u"``"_s);
        std::unique_ptr<TResultSet> count;
        if (db.QueryNoCount(u"SELECT count(*) FROM `%1`;"_s.arg(quoted), count) && count) {
            Out(table + u'\t' + QString::number(count->AsInt64At(0)));
        } else {
            // A table that cannot be counted prints "?" and the loop goes on. The exit code is 0
            // only when integrity is ok and every table was counted.
            Out(table + u"\t?"_s);
            counted = false;
        }
    }
    return intact && counted ? 0 : 1;
}

int DemoDatabase(const QStringList& args)
{
    // The password is set here, so the database is encrypted unless --plain clears it. The other
    // fields keep their TDemoOptions defaults.
    TDemoOptions options;
    options.password = Config::DatabasePassword;
    QString out;
    // args[0] is the subcommand itself, so options start at 1. An option that needs a value but
    // comes last falls through to the final else and is rejected.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (arg == u"--out"_s && hasValue)
            out = args[++i];
        else if (arg == u"--properties"_s && hasValue)
            options.properties = args[++i].toInt(&ok);
        else if (arg == u"--seed"_s && hasValue)
            options.seed = args[++i].toUInt(&ok);
        else if (arg == u"--agency"_s && hasValue)
            options.ownAgency = args[++i].toInt(&ok);
        else if (arg == u"--photos"_s && hasValue)
            options.photoFolder = args[++i];
        else if (arg == u"--plain"_s)
            options.password.clear();
        else
            ok = false;
        // The ranges are checked after every argument, so --properties -1, --agency 0 or --agency
        // 10000 stops parsing and prints the usage text.
        if (!ok || options.properties < 0 || options.ownAgency < 1 || options.ownAgency > 9999) {
            Err(u"Argumento inválido: "_s + arg);
            return Usage();
        }
    }
    if (out.isEmpty())
        return Usage();
    // The timer covers only the generation, whose counts and elapsed milliseconds make up the
    // one-line summary.
    QElapsedTimer clock;
    clock.start();
    TDemoResult result;
    if (!GenerateDemoDatabase(out, options, result)) {
        Err(u"No se pudo generar la base: "_s + result.error);
        return 1;
    }
    Out(u"%1: %2 inmobiliarias, %3 usuarios, %4 clientes, %5 propiedades, %6 fotos (%7 archivos) en %8 ms"_s.arg(
        out, QString::number(result.agencies), QString::number(result.users), QString::number(result.clients),
        QString::number(result.properties), QString::number(result.photos), QString::number(result.photoFiles),
        QString::number(clock.elapsed())));
    return 0;
}

// Support packs a request by hand or reads an answer captured from the wire.
int Envelope(const QStringList& args)
{
    if (args.size() < 2 || (args[1] != u"encode"_s && args[1] != u"decode"_s))
        return Usage();
    const bool encode = args[1] == u"encode"_s;
    // By default, encode uses the length of the request preamble and decode the fixed response
    // preamble length.
    int preambleLength = encode ? int(RequestPreamble().size()) : Wire::ResponsePreambleLength;
    // Only two shapes are accepted: "envelope encode|decode", or the same plus "--preamble-len N"
    // with N >= 0. Any other argument count prints usage.
    if (args.size() == 4 && args[2] == u"--preamble-len"_s) {
        bool ok = false;
        preambleLength = args[3].toInt(&ok);
        if (!ok || preambleLength < 0)
            return Usage();
    } else if (args.size() != 2) {
        return Usage();
    }
    QFile in;
    QFile out;
    // stdin and stdout are opened as QFiles, so the whole input is read at once and the output
    // bytes are written as they are.
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QByteArray input = in.readAll();
    QByteArray output;
    QString error;
    // With --preamble-len, encode packs behind N spaces instead of the real request preamble.
    // Decode passes the length on to UnpackEnvelope.
    const bool ok = encode
                        ? PackEnvelope(encode && args.size() == 4 ? QByteArray(preambleLength, ' ') : RequestPreamble(),
                                       input, output, &error)
                        : UnpackEnvelope(input, preambleLength, output, &error);
    if (!ok) {
        Err(error);
        return 1;
    }
    out.write(output);
    return 0;
}

// Progress of a headless synchronisation as plain lines.
class ConsoleSinks : public TTransferSinks {
public:
    bool HasStatus() const override { return true; }
    // A status prints only when it is non-empty, differs from the previous one and has no colon.
    // m_last changes even when nothing prints, so in the sequence A, "B: 5", A the second A prints
    // again.
    void SetStatusText(const QString& text) override
    {
        if (!text.isEmpty() && text != m_last && !text.contains(u':'))
            Out(text);
        m_last = text;
    }
    // A negative maximum is ignored and the last non-negative one is kept. The current position is
    // not tracked.
    void SetProgress(qint64 maximum, qint64) override
    {
        if (maximum >= 0)
            m_maximum = maximum;
    }
    qint64 ProgressMaximum() const override { return m_maximum; }
    void AppendLogLine(const QString& line) override { Out(line); }
    void AppendLogSeparator() override { Out(QString(40, u'-')); }
    // Offering and withdrawing actions do nothing here.
    void OfferAction() override {}
    void WithdrawAction() override {}

private:
    QString m_last;
    qint64 m_maximum = 0;
};

// The data folder of an installation stands in for the program's own paths.
bool UseDataFolder(const QString& folder)
{
    // The folder is made absolute and given exactly one trailing slash, so the database and photo
    // paths are plain concatenations. For example, "datos" run from /home/x gives /home/x/datos/.
    QString data = QDir(folder).absolutePath();
    if (!data.endsWith(u'/'))
        data += u'/';
    Paths.DataFolder = data;
    Paths.DatabaseFile = data + Config::DatabaseFileName;
    Paths.PhotoFolder = data + Config::PhotoSubfolder + u'/';
    // The result reports whether the format settings could be initialised for this folder.
    return InitFormatSettings();
}

// An answer file read a piece at a time: the import reads it twice and never holds it.
class FileSource : public TByteSource {
public:
    // Only a reference is held, so the QFile must outlive the source. In Import the file is
    // declared before the source and so is destroyed after it.
    explicit FileSource(QFile& file) : m_file(file) {}
    bool Rewind() override { return m_file.seek(0); }
    qsizetype Read(char* buffer, qsizetype size) override
    {
        // A failed read passes its negative count back and keeps the file's error text for
        // Error().
        const qint64 n = m_file.read(buffer, size);
        if (n < 0)
            m_error = m_file.errorString();
        return qsizetype(n);
    }
    QString Error() const override { return m_error; }

private:
    QFile& m_file;
    QString m_error;
};

// Support imports the text of an answer or the answer's envelope as captured from the wire.
int Import(const QString& database, const QString& answerFile)
{
    QFile file(answerFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Err(u"No se puede leer %1: %2"_s.arg(answerFile, file.errorString()));
        return 1;
    }
    // peek leaves the read position where it is, so a plain answer is still read from its first
    // byte.
    const QByteArray start = file.peek(Wire::ResponsePreambleLength + Wire::Marker.size());
    // The file counts as an envelope only when the peek got the full preamble plus marker, those
    // bytes end with the marker, and the file reaches the minimum response length. Anything else
    // is read as plain answer text.
    const bool packed = start.size() == Wire::ResponsePreambleLength + Wire::Marker.size() &&
                        start.endsWith(Wire::Marker) && file.size() >= Wire::MinimumResponseLength;
    std::unique_ptr<TByteSource> source;
    if (packed)
        source =
            std::make_unique<TEnvelopeReader>(file.readAll(), Wire::ResponsePreambleLength, ImportLimits().maxAnswer);
    else
        source = std::make_unique<FileSource>(file);
    // The paths are pointed at the database's own folder before it is opened and its install
    // context is loaded.
    UseDataFolder(QFileInfo(database).absolutePath());
    if (!OpenDatabase(database, Config::DatabasePassword, Config::DatabaseDriverId)) {
        Err(u"No se pudo abrir %1: %2"_s.arg(database, TakeDbLastError()));
        return 1;
    }
    LoadInstallContext();
    ConsoleSinks sinks;
    // The sinks live in this stack frame, so they are unregistered straight after the import.
    SetTransferSinks(&sinks);
    const TImportResult result = ImportTables(*source, LocalDataVersion());
    SetTransferSinks(nullptr);
    bool saved = true;
    // The new version and sync time are stored only after a successful import that changed
    // something. The && stops at the first write that fails.
    if (result.ok && result.changed)
        saved = WriteSetting(Setting::DataVersion, QString::number(result.dataVersion)) &&
                WriteSetting(Setting::LastSyncTime, result.serverTime);
    CloseDatabase();
    if (!result.ok || !saved) {
        // An over-limit answer prints its own message before the general failure line.
        if (result.tooLarge)
            Err(TableDataTooLargeText());
        Err(u"La importación falló; la versión de los datos no cambió."_s);
        return 1;
    }
    Out(QString::number(result.dataVersion));
    return 0;
}

int HeadlessSync(const QStringList& args)
{
    QString folder, user, password;
    // Options are read as flag and value pairs from index 1, and an unknown flag prints usage. An
    // even argument count means the last flag has no value: "sync --data d --user" has four.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--data"_s)
            folder = args[i + 1];
        else if (args[i] == u"--user"_s)
            user = args[i + 1];
        else if (args[i] == u"--password"_s)
            password = args[i + 1];
        else
            return Usage();
    }
    if (folder.isEmpty() || args.size() % 2 == 0)
        return Usage();
    UseDataFolder(folder);
    if (user.isEmpty()) {
        QFile credentials(Paths.DataFolder + Config::CredentialsFile);
        if (credentials.open(QIODevice::ReadOnly)) {
            // The file holds "user;password" and is trimmed as a whole, so "ana;clave\n" gives
            // user ana and password clave. With fewer than two parts the user stays empty and the
            // run stops below.
            const QStringList parts = QString::fromUtf8(credentials.readAll()).trimmed().split(u';');
            if (parts.size() >= 2) {
                user = parts[0];
                password = parts[1];
            }
        }
    }
    if (user.isEmpty()) {
        Err(u"Faltan el usuario y la contraseña (--user/--password o %1)."_s.arg(Config::CredentialsFile));
        return 2;
    }
    if (!OpenDatabase(Paths.DatabaseFile, Config::DatabasePassword, Config::DatabaseDriverId)) {
        Err(u"No se pudo abrir %1: %2"_s.arg(Paths.DatabaseFile, TakeDbLastError()));
        return 1;
    }
    // A folder the client has not opened since an update lacks the columns it adds.
    if (!EnsureSchema()) {
        Err(u"No se pudo preparar %1: %2"_s.arg(Paths.DatabaseFile, TakeDbLastError()));
        return 1;
    }
    LoadInstallContext();
    // The user and password are trimmed and lowercased before they form the session.
    const TSessionValues session{CurrentAgencyCode(), user.trimmed().toLower(), password.trimmed().toLower(),
                                 ReadSetting(Setting::InstallKey)};
    ConsoleSinks sinks;
    SetTransferSinks(&sinks);
    SyncEnabled = true;
    int code = 0;
    TStatusAnswer status;
    // The steps run in order and stop at the first error. The status comes first, then the upload
    // only when changes are pending, then the incremental update. A failed status or upload skips
    // the update.
    QString error = RequestServiceStatus(session, status);
    if (error.isEmpty()) {
        Out(u"Estado del servicio: "_s + status.Status);
        int pending = 0;
        if (HasPendingChanges(&pending)) {
            Out(u"Cambios pendientes: %1"_s.arg(pending));
            error = UploadChanges(session);
        }
    }
    if (error.isEmpty())
        error = SyncIncremental(session);
    if (!error.isEmpty()) {
        Err(error);
        code = 1;
    } else {
        Out(u"Versión de datos: %1"_s.arg(LocalDataVersion()));
    }
    // The sinks are unregistered and the database closed on both outcomes before the exit code is
    // returned.
    SetTransferSinks(nullptr);
    CloseDatabase();
    return code;
}

// Support reproduces what a stored search finds on a customer's database.
int Filter(const QString& database, const QString& parameters)
{
    UseDataFolder(QFileInfo(database).absolutePath());
    if (!OpenDatabase(database, Config::DatabasePassword, Config::DatabaseDriverId)) {
        Err(u"No se pudo abrir %1: %2"_s.arg(database, TakeDbLastError()));
        return 1;
    }
    LoadInstallContext();
    const TFilterEnv env = CurrentFilterEnv();
    // The stored text becomes a filter state that is then normalised against the installation, the
    // same two steps Export uses.
    TFilterState state = ApplySearchParameters(parameters, env);
    NormaliseFilter(state, env);
    // A search is refused when the raw parameters are flagged, and also when the normalised text
    // is not searchable.
    if (SearchTextUnsearchable(parameters) || !IsSearchableText(state.Texto)) {
        CloseDatabase();
        Err(u"El texto a buscar no se puede buscar: tiene caracteres fuera de los admitidos o más de %1."_s.arg(
            kFilterTextMax));
        return 1;
    }
    const TFilterQuery query = BuildFilterStatement(state, env);
    // The SQL is printed before it runs, so a failing query can still be inspected.
    Out(query.Sql());
    std::unique_ptr<TResultSet> rows;
    int count = 0;
    const bool ok = DB()->Query(query.Sql(), rows, count) && rows;
    // The error is taken before CloseDatabase, so the message printed is the query's.
    const QString error = ok ? QString() : TakeDbLastError();
    CloseDatabase();
    if (!ok) {
        Err(u"La consulta falló: "_s + error);
        return 1;
    }
    Out(u"filas: %1"_s.arg(count));
    return 0;
}

// The secret half is written readable by its owner only and never over an existing file:
// a key that signed releases already in use must not be lost to a slip of the prefix.
int ReleaseKey(const QStringList& args)
{
    if (args.size() != 3 || args[1] != u"--out"_s || args[2].isEmpty())
        return Usage();
    const QString secretPath = args[2] + u".key"_s;
    const QString publicPath = args[2] + u".pub"_s;
    // Both names are checked first, so nothing is generated or written when either file already
    // exists.
    for (const QString& path : {secretPath, publicPath}) {
        if (QFileInfo::exists(path)) {
            Err(u"%1 ya existe: no se reemplaza una clave."_s.arg(path));
            return 1;
        }
    }
    QByteArray publicKey, secretKey;
    if (!ReleaseSignature::GenerateKeyPair(publicKey, secretKey)) {
        Err(u"No se pudo crear el par de claves."_s);
        return 1;
    }
    QFile secret(secretPath);
    // NewOnly refuses a file that appeared after the check. The write must be exactly 2n + 1 bytes
    // for an n-byte key: the hex text plus a newline.
    if (!secret.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !secret.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        secret.write(secretKey.toHex() + '\n') != secretKey.size() * 2 + 1 || !secret.flush()) {
        Err(u"No se pudo escribir %1: %2"_s.arg(secretPath, secret.errorString()));
        secret.remove();
        return 1;
    }
    secret.close();
    // If the public half cannot be written, the secret half is deleted so neither file is left
    // alone.
    if (!WriteBytesFile(publicPath, publicKey.toHex() + '\n')) {
        Err(u"No se pudo escribir %1"_s.arg(publicPath));
        QFile::remove(secretPath);
        return 1;
    }
    // Only the public key, in hex, goes to stdout.
    Out(QString::fromLatin1(publicKey.toHex()));
    return 0;
}

// Support and scheduled jobs write the same files the client writes, without a screen.
int Export(const QStringList& args)
{
    if (args.size() < 3)
        return Usage();
    const QString database = args[1];
    const QString what = args[2];
    QString format, layout = u"list"_s, out;
    // Every option needs a value after it, so an option in last place prints usage.
    for (int i = 3; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size())
            return Usage();
        if (a == u"--format"_s)
            format = args[++i];
        else if (a == u"--layout"_s)
            layout = args[++i];
        else if (a == u"--out"_s)
            out = args[++i];
        else
            return Usage();
    }
    const QStringList formats{u"xls"_s, u"xlsx"_s, u"rtf"_s, u"pdf"_s};
    if (out.isEmpty() || !formats.contains(format) || !QStringList{u"list"_s, u"card"_s, u"card4"_s}.contains(layout))
        return Usage();
    const bool table = what == u"--agencies"_s || what == u"--clients"_s;
    // Agencies and clients accept only spreadsheets and PDF. RTF is refused with code 2 before the
    // database is opened.
    if (table && format == u"rtf"_s) {
        Err(u"Las inmobiliarias y los clientes se exportan como planilla (xls, xlsx) o como PDF."_s);
        return 2;
    }
    UseDataFolder(QFileInfo(database).absolutePath());
    if (!OpenDatabase(database, Config::DatabasePassword, Config::DatabaseDriverId)) {
        Err(u"No se pudo abrir %1: %2"_s.arg(database, TakeDbLastError()));
        return 1;
    }
    LoadInstallContext();
    LoadBroker(CurrentAgencyCode(), CurrentBroker);
    // From here on, every branch except the unsearchable-text one ends through finish. finish
    // closes the database, prints the error on failure and turns the outcome into exit code 0 or
    // 1.
    const auto finish = [](bool ok, const QString& error) {
        CloseDatabase();
        if (!ok) {
            Err(error);
            return 1;
        }
        return 0;
    };
    // Every format except xlsx maps to Xls. The value is used only on the spreadsheet paths.
    const TExportFormat sheet = format == u"xlsx"_s ? TExportFormat::Xlsx : TExportFormat::Xls;
    QString error;
    if (what == u"--agencies"_s) {
        if (format == u"pdf"_s)
            return finish(PrintAgenciesToPdf(out, &error), error);
        return finish(ExportAgencies(sheet, out, {}, &error), error);
    }
    if (what == u"--clients"_s) {
        if (format == u"pdf"_s)
            return finish(PrintClientsToPdf(CurrentAgencyCode(), out, &error), error);
        return finish(ExportClients(CurrentAgencyCode(), sheet, out, {}, &error), error);
    }
    // Anything other than --agencies or --clients is taken as stored search parameters and applied
    // as in Filter.
    const TFilterEnv env = CurrentFilterEnv();
    TFilterState state = ApplySearchParameters(what, env);
    NormaliseFilter(state, env);
    if (SearchTextUnsearchable(what) || !IsSearchableText(state.Texto)) {
        CloseDatabase();
        Err(u"El texto a buscar no se puede buscar: tiene caracteres fuera de los admitidos o más de %1."_s.arg(
            kFilterTextMax));
        return 1;
    }
    TReportDataset rows;
    if (!TReportDataset::FromStatement(BuildFilterStatement(state, env).Sql(), rows, &error))
        return finish(false, u"La consulta falló: "_s + error);
    if (format == u"xls"_s || format == u"xlsx"_s)
        return finish(ExportProperties(rows, sheet, out, {}, &error), error);
    TReportContext context;
    context.Broker = CurrentBroker;
    // The list layout gives a list report. card gives full cards with photos. card4 gives cards
    // with neither full detail nor photos.
    context.Options.Card = layout != u"list"_s;
    context.Options.Full = layout == u"card"_s;
    context.Options.Photos = layout == u"card"_s;
    context.Options.BrokerData = true;
    if (context.Options.Photos) {
        // Only the photos already on disk: a scheduled export does not download.
        context.Photos = PhotoListFromPaths(FetchPhotos(CurrentSessionValues(), rows.CodeList(false), false, false));
    }
    if (format == u"pdf"_s)
        return finish(PrintReportToPdf(context, rows, out, {}, &error), error);
    // xls and xlsx have already returned and other formats were refused earlier, so only rtf
    // reaches this point. The writer picks the card or list report from the layout.
    TRtfWriter writer(context);
    const bool ok = context.Options.Card ? writer.WriteCardReport(rows, out, {}, &error)
                                         : writer.WriteListReport(rows, out, {}, &error);
    return finish(ok, u"No se pudo escribir el reporte: "_s + error);
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures for the demo are painted, which needs a GUI application even without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen default above applies only when QT_QPA_PLATFORM is unset, so a platform set in
    // the environment still wins.
    QGuiApplication app(argc, argv);
    // The program name is dropped. Subcommands receive this list with their own name at index 0,
    // so their options start at index 1.
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Subcommands with a fixed number of arguments are matched on that exact count. The others are
    // matched by name and check their own arguments.
    if (args.size() == 2 && args[0] == u"log"_s)
        return PrintLog(args[1]);
    if (args.size() == 3 && args[0] == u"db"_s && args[1] == u"check"_s)
        return CheckDatabase(args[2]);
    if (args.size() == 3 && args[0] == u"import"_s)
        return Import(args[1], args[2]);
    if (args.size() == 3 && args[0] == u"filter"_s)
        return Filter(args[1], args[2]);
    if (!args.isEmpty() && args[0] == u"sync"_s) {
        const int result = HeadlessSync(args);
        // The network is closed after a sync whatever its result.
        CloseNetwork();
        return result;
    }
    if (!args.isEmpty() && args[0] == u"envelope"_s)
        return Envelope(args);
    if (!args.isEmpty() && args[0] == u"demo-db"_s)
        return DemoDatabase(args);
    if (!args.isEmpty() && args[0] == u"export"_s)
        return Export(args);
    if (!args.isEmpty() && args[0] == u"release-key"_s)
        return ReleaseKey(args);
    // A command that is unknown, or has the wrong number of arguments for log, db check, import or
    // filter, prints usage and exits with 2.
    return Usage();
}
