#include "Platform/Files/SystemVersion.h"

#include <QtCore/QFile>
#include <QtCore/QList>

#include <limits>

#include <sys/utsname.h>

namespace platform {

QString osReleaseVersionID(const QByteArray& osReleaseText)
{
    for (QByteArray line : osReleaseText.split('\n')) {
        line = line.trimmed();
        if (!line.startsWith("VERSION_ID="))
            continue;
        QByteArray value = line.mid(int(sizeof "VERSION_ID=") - 1);
        // Shell-style quoting: the value may be in single or double quotes,
        // with backslash escapes inside double quotes.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const bool doubleQuoted = value.front() == '"';
            value = value.mid(1, value.size() - 2);
            if (doubleQuoted) {
                QByteArray unescaped;
                for (qsizetype i = 0; i < value.size(); ++i) {
                    if (value.at(i) == '\\' && i + 1 < value.size())
                        ++i;
                    unescaped.append(value.at(i));
                }
                value = unescaped;
            }
        }
        return QString::fromUtf8(value);
    }
    return QString();
}

std::array<std::int32_t, 3> versionParts(const QString& text)
{
    std::array<std::int32_t, 3> parts{0, 0, 0};
    qsizetype i = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (i >= text.size() || !text.at(i).isDigit() || text.at(i).unicode() > 0x7F)
            break;
        std::int64_t value = 0;
        while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
            value = std::min<std::int64_t>(value * 10 + (text.at(i).unicode() - u'0'),
                                           std::numeric_limits<std::int32_t>::max());
            ++i;
        }
        parts[part] = static_cast<std::int32_t>(value);
        if (i + 1 < text.size() && text.at(i) == u'.' && text.at(i + 1) >= u'0' && text.at(i + 1) <= u'9')
            ++i;
        else
            break;
    }
    return parts;
}

QString kernelRelease()
{
    struct utsname names{};
    if (::uname(&names) != 0)
        return QString();
    return QString::fromUtf8(names.release);
}

QString systemVersionString()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first file there is the system's; the second is its fallback.
        const QString versionID = osReleaseVersionID(file.readAll());
        if (!versionID.isEmpty())
            return versionID;
        break;
    }
    return kernelRelease();
}

} // namespace platform
