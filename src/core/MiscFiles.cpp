/*
 * Helpers for files, paths, the desktop and the screen. Most file helpers catch exceptions and
 * report them as a false result, several logging the path and error text under a fixed code.
 * InitPaths fills the shared Paths record that the data-file helpers read, so it has to run before
 * them. The desktop openers and screen queries run inside Guarded with a fallback result, and the
 * Safe variants open only http or https addresses and mailto links built from a valid e-mail
 * address.
 */
#include "core/Bugs.h"
#include "core/Config.h"
#include "core/Guarded.h"
#include "core/MiscFunc.h"
#include "core/Platform.h"
#include "core/uTypes.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

// Files, paths, the desktop and the screen.

namespace {

// Absolute folder of a path, ending in '/' so that names can be appended directly.
QString FolderOf(const QString& path)
{
    QString folder = QFileInfo(path).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

// Builds every path in a local record and assigns Paths only at the end, so a failure leaves the
// previous Paths untouched. The data, tools and report folders hang off the program's own folder,
// and the install folder hangs off the system drive.
bool InitPaths(const QString& exePath)
{
    try {
        TPaths p;
        p.SystemDrive = Platform::SystemDrive();
        p.ExePath = QFileInfo(exePath).absoluteFilePath();
        p.ExeFolder = FolderOf(p.ExePath);
        p.InstallFolder = p.SystemDrive + Config::InstallFolderName + u'/';
        p.InstalledExe = p.InstallFolder + Config::ExeFileName;
        p.DataFolder = p.ExeFolder + Config::DataSubfolder + u'/';
        p.DatabaseFile = p.DataFolder + Config::DatabaseFileName;
        p.PhotoFolder = p.DataFolder + Config::PhotoSubfolder + u'/';
        p.ToolsFolder = p.ExeFolder + Config::ToolsSubfolder + u'/';
        p.ReportFolder = p.ExeFolder + Config::ReportSubfolder + u'/';
        Paths = p;
        return true;
    } catch (...) {
        return false;
    }
}

// A file that is not there counts as deleted; a failed remove is logged with its path and error.
bool DeleteFileLogged(const QString& path)
{
    try {
        QFile file(path);
        if (!file.exists())
            return true;
        if (!file.remove())
            throw std::runtime_error(file.errorString().toStdString());
        return true;
    } catch (const std::exception& e) {
        WriteLog(u"$3064.5"_s, u"Filename="_s + path + u"; Exception="_s + QString::fromStdString(e.what()));
        return false;
    }
}

bool EnsureFolder(const QString& path)
{
    try {
        return QDir().mkpath(path);
    } catch (...) {
        return false;
    }
}

// When source and target are the same existing file there is nothing to copy.
bool CopyFileOver(const QString& source, const QString& target)
{
    try {
        if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath() && QFileInfo::exists(target))
            return true;
        // Copy beside the target and rename over it: a failed copy never leaves a
        // half-written program where the installed one was.
        const QString partial = target + u".part"_s;
        QFile::remove(partial);
        if (!QFile::copy(source, partial))
            return false;
        // The copy takes the source's permissions before it replaces the target.
        QFile::setPermissions(partial, QFile::permissions(source));
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Replaces the file's content; a short write counts as a failure and is logged.
bool WriteBytesFile(const QString& path, const QByteArray& bytes)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(file.errorString().toStdString());
        if (file.write(bytes) != bytes.size())
            throw std::runtime_error(file.errorString().toStdString());
        return true;
    } catch (const std::exception& e) {
        WriteLog(u"$3064.1"_s, u"Filename="_s + path + u"; Exception="_s + QString::fromStdString(e.what()));
        return false;
    }
}

bool DataFileExists(const QString& name)
{
    try {
        return QFileInfo::exists(Paths.DataFolder + name);
    } catch (const std::exception& e) {
        WriteLog(u"$3064.3"_s,
                 u"Filename="_s + Paths.DataFolder + name + u"; Exception="_s + QString::fromStdString(e.what()));
        return false;
    }
}

// Reads a data-folder file as items separated by ';'. A missing or unreadable file leaves the list
// empty, is logged and returns false, while an empty file gives an empty list and true. For
// example, 'a;b' followed by a line break gives the items a and b.
bool ReadDataListFile(const QString& name, QStringList& list)
{
    list.clear();
    const QString path = Paths.DataFolder + name;
    try {
        QFile file(path);
        if (!file.exists())
            throw std::runtime_error("File not found");
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        QString content;
        // A leading UTF-8 or UTF-16 mark chooses the decoding and is dropped; without one the
        // bytes are read as Latin-1.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            content = QString::fromUtf8(bytes.mid(3));
        else if (bytes.startsWith("\xFF\xFE"))
            content = QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
        else if (bytes.startsWith("\xFE\xFF"))
            content = QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
        else
            content = QString::fromLatin1(bytes); // the 8-bit code page of the data files
        // Editors end the last line; that line break is not part of the last item.
        while (content.endsWith(u'\n') || content.endsWith(u'\r'))
            content.chop(1);
        // Split keeps empty items, so 'a;;b' gives three items with an empty one in the middle.
        if (!content.isEmpty())
            list = content.split(u';');
        return true;
    } catch (const std::exception& e) {
        WriteLog(u"$3064.4"_s, u"Filename="_s + path + u"; Exception="_s + QString::fromStdString(e.what()));
        return false;
    }
}

// Writes the text as one Latin-1 line ending in CR LF only while the file does not exist. Success
// means the file exists afterwards, so a file written by someone else also counts.
bool WriteDataFileOnce(const QString& name, const QString& text)
{
    const QString path = Paths.DataFolder + name;
    try {
        QFile file(path);
        // NewOnly: when two failures race, the first detail stays.
        if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray line = text.toLatin1() + "\r\n";
            file.write(line);
            file.close();
        }
        return QFileInfo::exists(path);
    } catch (const std::exception& e) {
        WriteLog(u"$3064.5"_s, u"Filename="_s + path + u"; Exception="_s + QString::fromStdString(e.what()));
        return false;
    }
}

// A blank argument passes no argument at all; the program starts in its own folder.
bool LaunchProgram(const QString& path, const QString& argument)
{
    try {
        const QString arg = argument.trimmed();
        return Platform::StartDetached(path, arg.isEmpty() ? QStringList() : QStringList{arg},
                                       QFileInfo(path).absolutePath());
    } catch (...) {
        return false;
    }
}

// Waits the given time while handling events other than user input, so windows keep painting but
// clicks and keys are held back.
void PauseWithEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// A blank path opens nothing.
bool ShellOpen(const QString& path)
{
    return Guarded(u"$7001"_s, false, [&] {
        const QString target = path.trimmed();
        return !target.isEmpty() && Platform::OpenWithDesktop(target);
    });
}

bool OpenUrl(const QString& address)
{
    return Guarded(u"$7002"_s, false, [&] {
        const QString target = address.trimmed();
        if (target.isEmpty())
            return false;
        // "www.example.com" as typed into the agency's record has no scheme; the browser
        // still has to get it, not the file manager.
        const QUrl url = QUrl::fromUserInput(target);
        // Rejected when the typed address does not form a valid URL.
        return url.isValid() && Platform::OpenWithDesktop(url.toString(QUrl::FullyEncoded));
    });
}

bool OpenMail(const QString& address)
{
    return Guarded(u"$7003"_s, false, [&] {
        const QString target = address.trimmed();
        return !target.isEmpty() && Platform::OpenWithDesktop(u"mailto:"_s + target);
    });
}

QString SafeWebAddress(const QString& address)
{
    return Guarded(u"$7004"_s, QString(), [&] {
        QString target = address.trimmed();
        if (target.isEmpty())
            return QString();
        // A scheme is letters before a colon that no port digit follows ("host:8080" is none).
        static const QRegularExpression schemeForm(u"^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9])"_s);
        const QRegularExpressionMatch scheme = schemeForm.match(target);
        if (scheme.hasMatch()) {
            const QString name = scheme.captured(1).toLower();
            if (name != u"http"_s && name != u"https"_s)
                return QString();
        } else {
            target = u"http://"_s + target;
        }
        const QUrl url(target, QUrl::StrictMode);
        const QString name = url.scheme().toLower();
        if (!url.isValid() || (name != u"http"_s && name != u"https"_s) || url.host().isEmpty())
            return QString();
        return url.toString(QUrl::FullyEncoded);
    });
}

// A rejected address is logged with at most its first 120 characters, and nothing is opened.
bool SafeOpenUrl(const QString& address)
{
    const QString target = SafeWebAddress(address);
    if (target.isEmpty()) {
        WriteLog(u"$7004"_s, u"Dirección web rechazada: "_s + address.left(120));
        return false;
    }
    return Guarded(u"$7004"_s, false, [&] { return Platform::OpenWithDesktop(target); });
}

// Returns a mailto: link for an address that passes IsEmail, or empty.
QString SafeMailAddress(const QString& address)
{
    return Guarded(u"$7005"_s, QString(), [&] {
        const QString target = address.trimmed();
        if (target.isEmpty() || !IsEmail(target))
            return QString();
        // The address is the path of the mailto: link: "?" or "&" in it are escaped and can
        // add no subject, body or attachment.
        QUrl url;
        url.setScheme(u"mailto"_s);
        url.setPath(target, QUrl::DecodedMode);
        return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
    });
}

bool SafeMailTo(const QString& address)
{
    const QString target = SafeMailAddress(address);
    if (target.isEmpty()) {
        WriteLog(u"$7005"_s, u"Dirección de e-mail rechazada: "_s + address.left(120));
        return false;
    }
    return Guarded(u"$7005"_s, false, [&] { return Platform::OpenWithDesktop(target); });
}

namespace {

// Null when the application is not a QGuiApplication, so the screen queries return -1 instead of
// asking for a screen.
QScreen* MainScreen()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

} // namespace

// Width of the primary screen, or -1 when there is none.
int ScreenWidth()
{
    return Guarded(QString(), -1, [] {
        const QScreen* screen = MainScreen();
        return screen ? screen->size().width() : -1;
    });
}

int ScreenHeight()
{
    return Guarded(QString(), -1, [] {
        const QScreen* screen = MainScreen();
        return screen ? screen->size().height() : -1;
    });
}
