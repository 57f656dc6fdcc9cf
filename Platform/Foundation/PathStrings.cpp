#include "Platform/Foundation/PathStrings.h"

#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QStringView>

namespace platform {

namespace {

// Where the extension of a standardized path starts; -1 when it has none.
qsizetype extensionStart(const QString& path)
{
    const qsizetype componentStart = path.lastIndexOf(u'/') + 1;
    const qsizetype point = path.lastIndexOf(u'.');
    if (point <= componentStart || point + 1 >= path.size())
        return -1;
    return point + 1;
}

} // namespace

QStringList pathComponents(const QString& path)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    for (const QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts))
        components.append(component.toString());
    if (path.size() > 1 && path.endsWith(u'/') && components.size() > 1)
        components.append(QStringLiteral("/"));
    return components;
}

QString stringByStandardizingSlashes(const QString& path)
{
    // Most paths have no doubled slash and no trailing one: they are their own
    // standard form, shared rather than copied.
    if (!path.isEmpty() && !(path.size() > 1 && path.endsWith(u'/'))) {
        const char16_t* text = reinterpret_cast<const char16_t*>(path.constData());
        bool doubled = false;
        for (qsizetype i = 1; i < path.size() && !doubled; ++i)
            doubled = text[i] == u'/' && text[i - 1] == u'/';
        if (!doubled)
            return path;
    }
    QString result;
    result.reserve(path.size());
    for (const QChar c : path) {
        if (c == u'/' && result.endsWith(u'/'))
            continue;
        result.append(c);
    }
    if (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QString pathExtension(const QString& path)
{
    const QString standardized = stringByStandardizingSlashes(path);
    const qsizetype start = extensionStart(standardized);
    return start < 0 ? QStringLiteral("") : standardized.mid(start);
}

QString stringByDeletingPathExtension(const QString& path)
{
    QString standardized = stringByStandardizingSlashes(path);
    const qsizetype start = extensionStart(standardized);
    if (start >= 0)
        standardized.truncate(start - 1);
    return standardized;
}

QString stringByAppendingPathComponent(const QString& path, const QString& component)
{
    if (component.isEmpty())
        return stringByStandardizingSlashes(path);
    if (path.isEmpty())
        return stringByStandardizingSlashes(component);
    return stringByStandardizingSlashes(path + u'/' + component);
}

QString stringByExpandingTildeInPath(const QString& path)
{
    if (path == QLatin1String("~"))
        return StandardPaths::homeFolder();
    if (path.startsWith(QLatin1String("~/")))
        return stringByAppendingPathComponent(StandardPaths::homeFolder(), path.mid(2));
    return path;
}

} // namespace platform
