#include "Varnel/Source/Model/VLStringAdditions.h"

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/PathStrings.h"

#include <QtCore/QRegularExpression>

platform::ComparisonResult varnStandardCompare(const QString& a, const QString& b)
{
    return platform::localizedStandardCompare(a, b);
}

QString varnBaseFilenameForDuplicateIndexing(const QString& filename)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\S*?)(\\scopy)?([_-][0-9]{1,2})?$"));
    const QString name = platform::stringByDeletingPathExtension(filename).toLower();
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? match.captured(1) : name;
}

bool varnIsPhotoDatabaseUUID(const QString& string)
{
    static const QRegularExpression shortForm(QStringLiteral("[a-zA-Z0-9\\+\\%]"));
    static const QRegularExpression uuidForm(
        QStringLiteral("[A-Z0-9]{8}-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{12}"));
    const auto startsWithMatch = [&string](const QRegularExpression& pattern) {
        const QRegularExpressionMatch match = pattern.match(string);
        return match.hasMatch() && match.capturedStart() == 0;
    };
    if (string.size() == 22)
        return startsWithMatch(shortForm);
    if (string.size() == 36)
        return startsWithMatch(uuidForm);
    return false;
}
