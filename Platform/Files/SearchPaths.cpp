#include "Platform/Files/SearchPaths.h"

#include "Platform/Foundation/StandardPaths.h"

namespace platform {

namespace {

QString abbreviatingHome(const QString& path)
{
    QString home = StandardPaths::homeFolder();
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    if (home.isEmpty() || home == u"/")
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home) && path.at(home.size()) == u'/')
        return u'~' + path.mid(home.size());
    return path;
}

} // namespace

QStringList searchPaths(SearchPathDirectory directory, unsigned domainMask, bool expandTilde)
{
    QStringList paths;
    if (domainMask & UserDomain) {
        switch (directory) {
        case SearchPathDirectory::ApplicationSupport: paths << StandardPaths::dataHome(); break;
        case SearchPathDirectory::Caches: paths << StandardPaths::cacheHome(); break;
        case SearchPathDirectory::Desktop: paths << StandardPaths::desktopFolder(); break;
        case SearchPathDirectory::Pictures: paths << StandardPaths::picturesFolder(); break;
        }
        if (!expandTilde) {
            for (QString& path : paths)
                path = abbreviatingHome(path);
        }
    }
    if (domainMask & LocalDomain) {
        if (directory == SearchPathDirectory::ApplicationSupport)
            paths << QStringLiteral("/usr/local/share");
        else if (directory == SearchPathDirectory::Caches)
            paths << QStringLiteral("/var/cache");
    }
    if ((domainMask & SystemDomain) && directory == SearchPathDirectory::ApplicationSupport)
        paths << QStringLiteral("/usr/share");
    return paths;
}

} // namespace platform
