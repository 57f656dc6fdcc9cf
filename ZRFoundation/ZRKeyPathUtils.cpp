#include "ZRFoundation/ZRKeyPathUtils.h"

namespace {

// Empty results are empty strings, not null ones.
QString keyPathNonNull(QString string)
{
    if (string.isNull())
        return QStringLiteral("");
    return string;
}

} // namespace

QStringList keyPathComponents(const QString& keyPath)
{
    if (keyPath.isEmpty())
        return {};
    return keyPath.split(u'.');
}

QString firstKeyPathComponent(const QString& keyPath)
{
    const qsizetype point = keyPath.indexOf(u'.');
    return point < 0 ? keyPath : keyPathNonNull(keyPath.left(point));
}

QString lastKeyPathComponent(const QString& keyPath)
{
    const qsizetype point = keyPath.lastIndexOf(u'.');
    return point < 0 ? keyPath : keyPathNonNull(keyPath.mid(point + 1));
}

QString keyPathByDeletingFirstComponent(const QString& keyPath)
{
    const qsizetype point = keyPath.indexOf(u'.');
    return point < 0 ? QStringLiteral("") : keyPathNonNull(keyPath.mid(point + 1));
}

QString keyPathByDeletingLastComponent(const QString& keyPath)
{
    const qsizetype point = keyPath.lastIndexOf(u'.');
    return point < 0 ? QStringLiteral("") : keyPathNonNull(keyPath.left(point));
}

QString keyPathByAddingComponent(const QString& keyPath, const QString& component)
{
    if (keyPath.isEmpty())
        return component;
    return keyPath + u'.' + component;
}
