#include "Platform/Foundation/CurrentLocale.h"

#include <QtCore/QtGlobal>

namespace platform {

namespace {

QString environmentLocale(LocaleCategory category)
{
    const char* categoryVariable = category == LocaleCategory::Time ? "LC_TIME" : "LC_NUMERIC";
    for (const char* name : {"LC_ALL", categoryVariable, "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

QString currentLocaleIdentifier(LocaleCategory category)
{
    QString name = environmentLocale(category);
    // "de_DE.UTF-8@euro" -> "de_DE"
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = name.indexOf(separator);
        if (at >= 0)
            name.truncate(at);
    }
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return QStringLiteral("en_US_POSIX");
    return name;
}

} // namespace platform
