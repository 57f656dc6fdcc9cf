#include "Platform/Foundation/StandardPaths.h"

#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/UserAccount.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// An absolute path from the environment, cleaned; null when unset, empty or relative.
QString absoluteEnvironmentPath(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty() || !value.startsWith(u'/') || value.contains(QChar(0)))
        return QString();
    return QDir::cleanPath(value);
}

QString passwordDatabaseHome()
{
    const std::optional<UserAccount> account = currentUserAccount();
    if (account && account->homeFolder.startsWith(u'/'))
        return QDir::cleanPath(account->homeFolder);
    return QStringLiteral("/");
}

QString baseFolder(const char* variable, const QString& defaultBelowHome)
{
    const QString value = absoluteEnvironmentPath(variable);
    if (!value.isNull())
        return value;
    return QDir::cleanPath(StandardPaths::homeFolder() + u'/' + defaultBelowHome);
}

// The value of one entry of user-dirs.dirs, e.g. XDG_DESKTOP_DIR="$HOME/Desktop".
// The file is shell syntax, but it is never run: only a double-quoted value
// that is "$HOME", "$HOME/..." or an absolute path counts; any other
// expansion, or a malformed line, is ignored.
QString parseUserDirValue(QStringView raw, const QString& home)
{
    raw = raw.trimmed();
    if (raw.size() < 2 || raw.front() != u'"' || raw.back() != u'"')
        return QString();
    raw = raw.mid(1, raw.size() - 2);

    QString result;
    if (raw.startsWith(u"$HOME")) {
        result = home;
        raw = raw.mid(5);
    } else if (raw.startsWith(u"${HOME}")) {
        result = home;
        raw = raw.mid(7);
    } else if (!raw.startsWith(u'/')) {
        return QString();
    }
    if (!result.isNull() && !raw.isEmpty() && raw.front() != u'/')
        return QString();  // "$HOMEx" is another variable

    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'\\') {
            if (++i == raw.size())
                return QString();
            result += raw[i];
        } else if (c == u'"' || c == u'$' || c == u'`' || c == QChar(0)) {
            return QString();  // unescaped quote or an expansion we do not perform
        } else {
            result += c;
        }
    }
    return QDir::cleanPath(result);
}

QString userDirectory(QStringView key, const QString& fallbackName)
{
    const QString home = StandardPaths::homeFolder();
    QFile file(StandardPaths::configHome() + QStringLiteral("/user-dirs.dirs"));
    QString found;
    // The file is a handful of lines; anything huge is not one of ours.
    if (file.size() <= 64 * 1024 && file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.readAll());
        for (QStringView line : QStringView(text).split(u'\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const qsizetype equals = line.indexOf(u'=');
            if (equals <= 0 || line.left(equals).trimmed() != key)
                continue;
            const QString value = parseUserDirValue(line.mid(equals + 1), home);
            if (!value.isNull())
                found = value;  // the last assignment wins, as in the shell
        }
    }
    return found.isNull() ? home + u'/' + fallbackName : found;
}

ErrorPtr posixError(int code, const QString& path)
{
    return Error::create(POSIXErrorDomain, code, {{FilePathErrorKey, Value(path)}});
}

} // namespace

QString StandardPaths::homeFolder()
{
    const QString home = absoluteEnvironmentPath("HOME");
    return home.isNull() ? passwordDatabaseHome() : home;
}

QString StandardPaths::configHome()
{
    return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString StandardPaths::dataHome()
{
    return baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString StandardPaths::stateHome()
{
    return baseFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString StandardPaths::cacheHome()
{
    return baseFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString StandardPaths::logsFolder()
{
    return stateHome() + QStringLiteral("/Varnel/Logs");
}

QString StandardPaths::crashReportsFolder()
{
    return stateHome() + QStringLiteral("/Varnel/CrashReports");
}

QString StandardPaths::cachesFolder(const QString& bundleIdentifier)
{
    if (!isSafeFileName(bundleIdentifier))
        return QString();
    return cacheHome() + u'/' + bundleIdentifier;
}

QString StandardPaths::preferencesFolder()
{
    return configHome() + QStringLiteral("/Varnel/Preferences");
}

QString StandardPaths::preferencesFile(const QString& domain)
{
    if (!isValidDomainName(domain))
        return QString();
    return preferencesFolder() + u'/' + domain + QStringLiteral(".plist");
}

QString StandardPaths::applicationSupportFolder()
{
    return dataHome() + QStringLiteral("/Varnel");
}

QString StandardPaths::desktopFolder()
{
    return userDirectory(u"XDG_DESKTOP_DIR", QStringLiteral("Desktop"));
}

QString StandardPaths::picturesFolder()
{
    return userDirectory(u"XDG_PICTURES_DIR", QStringLiteral("Pictures"));
}

QString StandardPaths::trashFolder()
{
    return dataHome() + QStringLiteral("/Trash");
}

QString StandardPaths::temporaryFolder()
{
    return QDir::cleanPath(QDir::tempPath());
}

QStringList StandardPaths::applicationFolders()
{
    QStringList folders;
    const QString variable = qEnvironmentVariable("VARNEL_APPLICATION_PATH");
    for (const QString& entry : variable.split(u':', Qt::SkipEmptyParts)) {
        if (entry.startsWith(u'/') && !entry.contains(QChar(0)))
            folders.append(QDir::cleanPath(entry));
    }
    folders.append(applicationSupportFolder() + QStringLiteral("/Applications"));
    folders.append(QStringLiteral("/usr/local/share/Varnel/Applications"));
    folders.removeDuplicates();
    return folders;
}

bool StandardPaths::isValidDomainName(const QString& domain)
{
    return isSafeFileName(domain) && !domain.contains(QStringLiteral(".."));
}

QString StandardPaths::rootVolumeName()
{
    const QString name = qEnvironmentVariable("VARNEL_ROOT_VOLUME_NAME");
    if (name.isEmpty() || name.contains(u':') || name.contains(u'/') || name.contains(QChar(0)))
        return QStringLiteral("Macintosh HD");
    return name;
}

bool StandardPaths::ensureFolder(const QString& path, ErrorPtr* error)
{
    if (!path.startsWith(u'/') || path.contains(QChar(0))) {
        setError(error, posixError(EINVAL, path));
        return false;
    }
    const QString clean = QDir::cleanPath(path);
    // Walk down from the root, making what is missing.
    qsizetype next = 0;
    while (next >= 0) {
        next = clean.indexOf(u'/', next + 1);
        const QString prefix = next < 0 ? clean : clean.left(next);
        if (prefix.isEmpty())
            continue;
        const QByteArray native = QFile::encodeName(prefix);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                setError(error, posixError(ENOTDIR, prefix));
                return false;
            }
            continue;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            setError(error, posixError(errno, prefix));
            return false;
        }
    }
    // Something may have raced us to one of the names.
    struct stat info {};
    if (::stat(QFile::encodeName(clean).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        setError(error, posixError(ENOTDIR, clean));
        return false;
    }
    return true;
}

} // namespace platform
