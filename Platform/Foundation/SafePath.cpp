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
    // No ".." component, found without splitting the path.
    const char16_t* text = reinterpret_cast<const char16_t*>(path.constData());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && text[i] != u'/')
            continue;
        if (i - start == 2 && text[start] == u'.' && text[start + 1] == u'.')
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace platform
