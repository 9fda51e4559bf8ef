/*
 * Linux versions of the platform calls: folder locations, a one-copy lock held through flock,
 * freedesktop launchers written with two layers of escaping, detached starts and system identity
 * texts. StartDetached reads the hook kept in StartHook on every call, so a hook set through
 * SetStartDetachedHook catches only the starts made after it.
 */
#include "core/Platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

using namespace Qt::StringLiterals;

QString ExecutableSuffix()
{
    return {};
}

// Adds "/" only when it is missing, so "/a" and "/a/" both give "/a/".
static QString WithSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

// A relative KORVEL_ROOT is resolved against the current folder and cleaned: "demo/../x" run from
// "/home/u" gives "/home/u/x/".
QString SystemDrive()
{
    const QString root = qEnvironmentVariable("KORVEL_ROOT");
    if (!root.isEmpty())
        return WithSlash(QDir::cleanPath(QDir(root).absolutePath()));
    return WithSlash(QDir::homePath() + u"/.local/share"_s);
}

QString DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// The runtime folder is used only when it is set and is an existing folder; otherwise the
// temporary folder holds "<name>.lock".
QString InstanceLockPath(const QString& name)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return WithSlash(folder) + name + u".lock"_s;
}

bool AcquireProcessLock(const QString& path)
{
    // The descriptor is deliberately never closed: the lock lives as long as the process,
    // and the kernel releases it however the process ends.
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT with 0600 makes a new lock file readable by its owner only, and O_CLOEXEC keeps the
    // descriptor, and so the lock, out of programs this process starts.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB makes a held lock fail at once instead of waiting; the descriptor is then closed, so
    // only a successful call keeps one open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;
}

// Turns backslash, line feed, carriage return and tab into their two-character escapes, one
// character at a time; every other character passes unchanged.
static QString DesktopEscape(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += u"\\\\"_s;
            break;
        case '\n':
            out += u"\\n"_s;
            break;
        case '\r':
            out += u"\\r"_s;
            break;
        case '\t':
            out += u"\\t"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

static QString ExecQuote(const QString& path)
{
    QString quoted = path;
    // The backslash is escaped first, so the backslashes added for the other three are not doubled
    // again: a"b becomes "a\"b".
    for (const QString& ch : {u"\\"_s, u"\""_s, u"`"_s, u"$"_s})
        quoted.replace(ch, u"\\"_s + ch);
    return u"\""_s + quoted + u"\""_s;
}

bool WriteDesktopLauncher(const QString& launcherPath, const QString& name, const QString& target,
                          const QString& workingFolder, const QString& iconPath, const QString& comment)
{
    QString text = u"[Desktop Entry]\n"_s
                   u"Type=Application\n"_s
                   u"Version=1.0\n"_s;
    text += u"Name="_s + DesktopEscape(name) + u'\n';
    text += u"Comment="_s + DesktopEscape(comment) + u'\n';
    // Exec values are unescaped once as a string and then parsed as a quoted command line.
    text += u"Exec="_s + DesktopEscape(ExecQuote(target)) + u'\n';
    text += u"Path="_s + DesktopEscape(workingFolder) + u'\n';
    // The Icon line is written only when a path is given.
    if (!iconPath.isEmpty())
        text += u"Icon="_s + DesktopEscape(iconPath) + u'\n';
    text += u"Terminal=false\n"_s;

    QFile file(launcherPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    // A short write returns false before the permissions are touched.
    if (file.write(bytes) != bytes.size())
        return false;
    file.close();
    // Desktops only start launchers that are executable.
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

static TStartHook& StartHook()
{
    // Function-local static, built on first use and shared by the setter and StartDetached.
    static TStartHook hook;
    return hook;
}

void SetStartDetachedHook(TStartHook hook)
{
    StartHook() = std::move(hook);
}

bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    // A non-empty hook replaces the real start entirely, and its result is returned.
    if (StartHook())
        return StartHook()(program, arguments, workingFolder);
    return QProcess::startDetached(program, arguments, workingFolder);
}

bool OpenWithDesktop(const QString& urlOrPath)
{
    QUrl url(urlOrPath);
    if (url.scheme().isEmpty() || QFileInfo::exists(urlOrPath))
        url = QUrl::fromLocalFile(urlOrPath);
    return QDesktopServices::openUrl(url);
}

QString UserName()
{
    return qEnvironmentVariable("USER");
}

QString ComputerName()
{
    char buffer[256] = {};
    // The zeroed buffer and the byte held back keep the name null-terminated even when it fills
    // the buffer.
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buffer);
}

QString OsVersionText()
{
    QString pretty;
    QFile release(u"/etc/os-release"_s);
    if (release.open(QIODevice::ReadOnly)) {
        while (!release.atEnd()) {
            const QString line = QString::fromUtf8(release.readLine()).trimmed();
            if (line.startsWith(u"PRETTY_NAME="_s)) {
                // 12 is the length of "PRETTY_NAME="; a later PRETTY_NAME line replaces an earlier
                // one.
                pretty = line.mid(12);
                if (pretty.size() >= 2 && pretty.startsWith(u'"') && pretty.endsWith(u'"'))
                    pretty = pretty.mid(1, pretty.size() - 2);
            }
        }
    }
    if (pretty.isEmpty())
        pretty = QSysInfo::prettyProductName();
    // The distribution name, then a space, then the kernel version.
    return pretty + u" "_s + QSysInfo::kernelVersion();
}

bool RunningUnderWine()
{
    return false;
}

bool SameNameIgnoringCase(const QString& a, const QString& b)
{
    const QLocale system = QLocale::system();
    // Both names are uppercased with the system locale's rules, so only differences of case are
    // ignored.
    return system.toUpper(a) == system.toUpper(b);
}

void ReleaseFreeMemory()
{
#if defined(__GLIBC__)
    // malloc_trim exists only with glibc; other C libraries compile to an empty call.
    malloc_trim(0);
#endif
}

} // namespace Platform
