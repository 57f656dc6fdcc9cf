#include "Platform/Foundation/SafePath.h"

#include <QtCore/QList>
#include <QtCore/QStringView>

namespace platform {

bool isSafeFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    for (const QStringView component : QStringView(path).split(u'/')) {
        if (component == u"..")
            return false;
    }
    return true;
}

} // namespace platform
