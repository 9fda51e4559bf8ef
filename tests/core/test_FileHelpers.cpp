/*
 * Tests the general file and text helpers: MD5 digests, Base64 in both directions, random texts,
 * semicolon-separated data list files, logged file writes and deletes, and handing documents, web
 * addresses, mail and programs to the desktop. Each test runs inside a fixture whose TestRoot
 * supplies a scratch folder and the readable log lines that failures are checked against. Desktop
 * calls are captured by UrlRecorder, which registers itself as the Qt URL handler for its schemes,
 * so nothing really opens. Program launches are captured through a Platform hook that the test
 * sets and then clears.
 */
#include "core/Config.h"
#include "core/InstallState.h"
#include "core/MiscFunc.h"
#include "core/Platform.h"
#include "core/uTypes.h"
#include "support/TestRoot.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class FileHelpersTest : public ::testing::Test {
protected:
    // Runs after every test of this fixture, whether it passed or failed.
    void TearDown() override { ResetInstallContext(); }

    // The name is appended with no separator added, so Paths.DataFolder is expected to end in one.
    QString DataFile(const QString& name) const { return Paths.DataFolder + name; }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // Truncate makes a second write to an existing path replace its content rather than
        // overwrite only its start.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Declared before fatal, so it is built first and destroyed last. Path() gives the scratch
    // folder and LogLines() the log read back as text.
    TestRoot root;
    RecordingFatalHandler fatal;
};

// Records what would be handed to the desktop instead of opening it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the slot by its name, so "Open" must stay a slot with exactly this
    // name taking a QUrl.
    UrlRecorder()
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // Unregistering each scheme keeps later desktop calls from reaching a destroyed object.
    ~UrlRecorder() override
    {
        for (const QString& scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void Open(const QUrl& url) { opened << url; }

private:
    // Only URLs with these schemes are captured by the recorder.
    inline static const QStringList kSchemes = {u"file"_s, u"http"_s, u"https"_s, u"mailto"_s};
};

} // namespace

TEST_F(FileHelpersTest, DigestsAndBase64)
{
    // Digests come back as 32 uppercase hex characters, and an empty input still produces one.
    EXPECT_EQ(Md5Hex(QString()), u"D41D8CD98F00B204E9800998ECF8427E"_s);
    EXPECT_EQ(Md5Hex(u"abc"_s), u"900150983CD24FB0D6963F7D28E17F72"_s);
    // Outside 7-bit ASCII every character, even one outside the BMP, counts as one "?".
    EXPECT_EQ(Md5Hex(u"\u00F1and\u00FA\U0001F3E0"_s), Md5Hex(u"?and??"_s));
    // A text of 1 << 20 = 1,048,576 characters still gives a fixed 32-character digest.
    EXPECT_EQ(Md5Hex(QString(1 << 20, u'x')).size(), 32);

    const struct {
        QString plain;
        QString base64;
    } pairs[] = {{QString(), QString()},
                 {u"ABCD"_s, u"QUJDRA=="_s},
                 {u"\u00D1"_s, u"w5E="_s},
                 {u"Casa \"linda\" \U0001F3E0"_s, u"Q2FzYSAibGluZGEiIPCfj6A="_s}};
    // Each pair is checked both ways, so encoding and decoding must be exact inverses, including
    // for non-ASCII text and a character outside the BMP.
    for (const auto& p : pairs) {
        EXPECT_EQ(Base64Encode(p.plain), p.base64);
        EXPECT_EQ(Base64Decode(p.base64), p.plain);
    }
    const QString longText = QString(5000, u'a');
    EXPECT_FALSE(Base64Encode(longText).contains(u'\n'));
    QString wrapped = Base64Encode(longText);
    // This inserts CRLF after every 76 encoded characters. Each insert adds 2, so the next break
    // goes 78 further on: the first at 76, the second at 154. Decoding must ignore these breaks
    // even though encoding never emits them.
    for (qsizetype at = 76; at < wrapped.size(); at += 78)
        wrapped.insert(at, u"\r\n"_s);
    EXPECT_EQ(Base64Decode(wrapped), longText);
    // An invalid character, padding in the middle, or non-Latin characters each make the whole
    // decode return an empty text rather than a partial result.
    for (const QString& bad : {u"QUJ*RA=="_s, u"QU=JDRA"_s, u"\u00F1\u00F1\u00F1\u00F1"_s})
        EXPECT_EQ(Base64Decode(bad), QString()) << bad.toStdString();
    // The picture code digest the login keeps.
    EXPECT_EQ(Md5Hex(Base64Encode(u"ABCD"_s)), Md5Hex(u"QUJDRA=="_s));

    // Presetting the output shows that a failed read clears it instead of leaving the old value.
    QString base64 = u"stale"_s;
    EXPECT_FALSE(FileToBase64(root.Path() + u"missing.bin"_s, base64));
    EXPECT_TRUE(base64.isEmpty());
    Write(root.Path() + u"empty.bin"_s, {});
    // An existing but empty file counts as a failure, the same as a missing one.
    EXPECT_FALSE(FileToBase64(root.Path() + u"empty.bin"_s, base64));
    QByteArray bytes;
    // Values 0 to 255 repeat across the 3000 bytes, so every byte value passes through the file
    // encoding.
    for (int i = 0; i < 3000; ++i)
        bytes.append(static_cast<char>(i % 256));
    Write(root.Path() + u"photo.jpg"_s, bytes);
    ASSERT_TRUE(FileToBase64(root.Path() + u"photo.jpg"_s, base64));
    // File encoding yields one unbroken line, unlike the wrapped input the decoder also accepts.
    EXPECT_FALSE(base64.contains(u'\n') || base64.contains(u'\r'));
    EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1()), bytes);
}

TEST_F(FileHelpersTest, RandomTexts)
{
    const struct {
        QString (*make)(int);
        int lowest;
        int highest;
    } kinds[] = {{RandomBytes, 1, 255}, {RandomPrintable, 32, 126}};
    for (const auto& kind : kinds) {
        const QString text = kind.make(5000);
        ASSERT_EQ(text.size(), 5000);
        // These start outside every QChar value (0..0xFFFF), so the first character sets both.
        int lowest = 0x10000, highest = -1;
        for (const QChar c : text) {
            lowest = std::min<int>(lowest, c.unicode());
            highest = std::max<int>(highest, c.unicode());
        }
        EXPECT_GE(lowest, kind.lowest);
        EXPECT_LE(highest, kind.highest);
        // The observed range must cover over half the allowed one: more than (255-1)/2 = 127 for
        // bytes and more than (126-32)/2 = 47 for printable text.
        EXPECT_GT(highest - lowest, (kind.highest - kind.lowest) / 2); // spread, not a constant
        // Two independent 32-character draws are expected to differ.
        EXPECT_NE(kind.make(32), kind.make(32));
        EXPECT_EQ(kind.make(0), QString());
        EXPECT_EQ(kind.make(-3), QString());
    }
    const QString digest = Md5Hex(u"abc"_s);
    const QString mixed = RandomLetterCase(digest);
    // Only letter case may change. The digest is uppercase hex, so uppercasing the result must
    // give it back unchanged.
    EXPECT_EQ(mixed.toUpper(), digest);
    EXPECT_NE(RandomLetterCase(QString(64, u'a')), RandomLetterCase(QString(64, u'a')));
}

TEST_F(FileHelpersTest, DataListFiles)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList list;
    } files[] = {
        {"latin1.txt",
         "ana;\xF1"
         "and\xFA;;x\r\n",
         {u"ana"_s, u"\u00F1and\u00FA"_s, QString(), u"x"_s}},
        {"utf8.txt",
         "\xEF\xBB\xBF"
         "\xC3\xB1;b",
         {u"\u00F1"_s, u"b"_s}},
        {"utf16.txt",
         QByteArray("\xFF\xFE"
                    "a\0;\0\xF1\0",
                    8),
         {u"a"_s, u"\u00F1"_s}},
        {"empty.txt", "", {}},
    };
    // Covered cases: Latin-1 with a trailing CRLF dropped and an empty field kept between two
    // semicolons, UTF-8 and UTF-16 detected by their byte-order marks, and an empty file that
    // still reads successfully as an empty list.
    for (const auto& f : files) {
        const QString name = QString::fromLatin1(f.name);
        Write(DataFile(name), f.bytes);
        QStringList list{u"stale"_s};
        // The bare name is passed, so ReadDataListFile resolves it inside the data folder where
        // DataFile wrote it.
        EXPECT_TRUE(ReadDataListFile(name, list)) << f.name;
        EXPECT_EQ(list, f.list) << f.name;
    }
    QStringList list{u"stale"_s};
    // A missing file returns false, empties the list, and logs $3064.4 with the full data-folder
    // path.
    EXPECT_FALSE(ReadDataListFile(u"missing.txt"_s, list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(root.LogLines().last().contains(u"$3064.4: Filename="_s + DataFile(u"missing.txt"_s)));
}

TEST_F(FileHelpersTest, FileFailuresAreLoggedWithTheFileName)
{
    const QString folder = root.Path() + u"sub/inner/"_s;
    // A nested folder is created in one call, and a second call on an existing folder still
    // succeeds.
    EXPECT_TRUE(EnsureFolder(folder));
    EXPECT_TRUE(EnsureFolder(folder));
    EXPECT_TRUE(WriteBytesFile(folder + u"a.bin"_s, "abc"));
    EXPECT_TRUE(WriteBytesFile(folder + u"a.bin"_s, "z")); // truncates
    QFile written(folder + u"a.bin"_s);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "z");
    EXPECT_TRUE(DeleteFileLogged(folder + u"a.bin"_s));
    // Deleting a file that no longer exists still reports success.
    EXPECT_TRUE(DeleteFileLogged(folder + u"a.bin"_s)); // already gone is fine

    // A folder where the file should be makes both writing and deleting fail.
    const QString blocked = root.Path() + u"blocked"_s;
    // The subfolder keeps "blocked" non-empty, so it can neither be opened as a file nor removed
    // as one.
    QDir().mkpath(blocked + u"/x"_s);
    EXPECT_FALSE(WriteBytesFile(blocked, "abc"));
    EXPECT_TRUE(root.LogLines().last().contains(u"$3064.1: Filename="_s + blocked + u"; Exception="_s));
    EXPECT_FALSE(DeleteFileLogged(blocked));
    EXPECT_TRUE(root.LogLines().last().contains(u"$3064.5: Filename="_s + blocked + u"; Exception="_s));
    Write(root.Path() + u"plain"_s, "x");
    // A path that runs through a plain file cannot become a folder.
    EXPECT_FALSE(EnsureFolder(root.Path() + u"plain/sub/"_s));
}

TEST_F(FileHelpersTest, DesktopOpensDocumentsAddressesAndMail)
{
    UrlRecorder desktop;
    const QString doc = root.Path() + u"Reporte de prueba.rtf"_s;
    Write(doc, "{\\rtf1}");
    // Surrounding spaces are trimmed, and a local file reaches the desktop as a file URL.
    EXPECT_TRUE(ShellOpen(u"  "_s + doc + u" "_s));
    // A bare host with no scheme is opened over http.
    EXPECT_TRUE(OpenUrl(u" www.inmo-sur.com.ar/ficha?id=1 "_s));
    // The space stays in the URL path rather than ending the address.
    EXPECT_TRUE(OpenUrl(u"https://example.com/a b"_s));
    EXPECT_TRUE(OpenMail(u" ana@inmo.com.ar "_s));
    ASSERT_EQ(desktop.opened.size(), 4);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(doc));
    EXPECT_EQ(desktop.opened[1].scheme(), u"http"_s);
    EXPECT_EQ(desktop.opened[1].host(), u"www.inmo-sur.com.ar"_s);
    EXPECT_EQ(desktop.opened[2].path(), u"/a b"_s);
    EXPECT_EQ(desktop.opened[3], QUrl(u"mailto:ana@inmo.com.ar"_s));

    // Null and whitespace-only input are refused by all three helpers, and the unchanged count
    // below shows none of them reached the desktop.
    for (const QString& empty : {QString(), u" \t "_s}) {
        EXPECT_FALSE(ShellOpen(empty));
        EXPECT_FALSE(OpenUrl(empty));
        EXPECT_FALSE(OpenMail(empty));
    }
    EXPECT_EQ(desktop.opened.size(), 4);

    QStringList started;
    // The hook takes the place of starting a detached process. It records the program, the
    // arguments joined by '|', and the working folder.
    Platform::SetStartDetachedHook([&](const QString& program, const QStringList& arguments, const QString& folder) {
        started << program << arguments.join(u'|') << folder;
        return true;
    });
    // The argument is trimmed and passed as a single argument despite its inner spaces. The
    // working folder is the program's own folder.
    EXPECT_TRUE(LaunchProgram(u"/opt/k/Korvel"_s, u"  /tmp/a b/old copy "_s));
    // A blank argument leaves nothing to pass, which joins to an empty text.
    EXPECT_TRUE(LaunchProgram(u"/opt/k/Korvel"_s, u"  "_s));
    // An empty hook is set back so later tests launch through the normal path.
    Platform::SetStartDetachedHook({});
    EXPECT_EQ(started, (QStringList{u"/opt/k/Korvel"_s, u"/tmp/a b/old copy"_s, u"/opt/k"_s, u"/opt/k/Korvel"_s,
                                    QString(), u"/opt/k"_s}));

    EXPECT_GT(ScreenWidth(), 0);
    EXPECT_GT(ScreenHeight(), 0);
}

// Web sites and e-mail addresses of agencies and clients are data from the service or typed
// by a user: they open only as web pages and mail, never as a local file or another scheme.
TEST_F(FileHelpersTest, AddressesFromDataOpenOnlyAsWebPagesAndMail)
{
    UrlRecorder desktop;
    const struct {
        const char* address;
        const char* opens; // "" refused
    } webCases[] = {
        {" www.inmo-sur.com.ar ", "http://www.inmo-sur.com.ar"},
        {"https://inmo.com.ar/ficha?id=1", "https://inmo.com.ar/ficha?id=1"},
        {"HTTP://Inmo.com.ar", "http://inmo.com.ar"},
        {"inmo.com.ar:8080/a", "http://inmo.com.ar:8080/a"},
        {"file:///etc/passwd", ""},
        {"FILE:/home/ana/.ssh/id_rsa", ""},
        {"/etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"smb://servidor/compartido", ""},
        {"C:\\Windows\\system32\\calc.exe", ""},
        {"http:///etc/passwd", ""},
        {"", ""},
    };
    // Counts the accepted addresses, so each one must add exactly one desktop call.
    int opened = 0;
    for (const auto& c : webCases) {
        const QString address = QString::fromUtf8(c.address);
        const QString expected = QString::fromUtf8(c.opens);
        EXPECT_EQ(SafeWebAddress(address), expected) << c.address;
        // SafeOpenUrl succeeds exactly when SafeWebAddress accepts the address.
        EXPECT_EQ(SafeOpenUrl(address), !expected.isEmpty()) << c.address;
        if (!expected.isEmpty()) {
            // ASSERT stops the case here so that last() below is never read from a list that is
            // too short.
            ASSERT_EQ(desktop.opened.size(), ++opened) << c.address;
            EXPECT_EQ(desktop.opened.last(), QUrl(expected)) << c.address;
        }
    }
    EXPECT_EQ(desktop.opened.size(), opened) << "a refused address reached the desktop";

    const struct {
        const char* address;
        bool opens;
    } mailCases[] = {
        {" ana@inmo.com.ar ", true},
        {"ana", false},
        {"file:///etc/passwd", false},
        {"ana@inmo.com.ar?attach=/etc/passwd", false},
        {"", false},
    };
    for (const auto& c : mailCases) {
        const QString address = QString::fromUtf8(c.address);
        // An address without "@", a file URL, and one carrying a "?attach=" header are all
        // refused.
        EXPECT_EQ(SafeMailTo(address), c.opens) << c.address;
        if (c.opens) {
            ASSERT_EQ(desktop.opened.size(), ++opened);
            EXPECT_EQ(desktop.opened.last().scheme(), u"mailto"_s);
            // The mailto path is the trimmed address, with nothing added.
            EXPECT_EQ(desktop.opened.last().path(), address.trimmed());
        }
    }
    EXPECT_EQ(desktop.opened.size(), opened);
    // A local part may hold "?": it stays part of the address and adds no header.
    EXPECT_EQ(SafeMailAddress(u"a?b@inmo.com.ar"_s),
              IsEmail(u"a?b@inmo.com.ar"_s) ? u"mailto:a%3Fb@inmo.com.ar"_s : QString());
}

#include "test_FileHelpers.moc"
