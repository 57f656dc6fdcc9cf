#include "ZRFoundation/ZRDateFormatterInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"

#include <exception>
#include <optional>

namespace zrdateformatterinfo {

const QString PropertiesKey = QStringLiteral("properties");
const QString BehaviorKey = QStringLiteral("formatterBehavior");

QString patternForCode(QChar code)
{
    switch (code.unicode()) {
    case 'a': return QStringLiteral("EEE");
    case 'A': return QStringLiteral("EEEE");
    case 'b': return QStringLiteral("MMM");
    case 'B': return QStringLiteral("MMMM");
    case 'c': return QStringLiteral("EEE MMM dd HH:mm:ss zzz yyyy");
    case 'd': return QStringLiteral("dd");
    case 'e': return QStringLiteral("d");
    case 'F': return QStringLiteral("SSS");
    case 'H': return QStringLiteral("HH");
    case 'I': return QStringLiteral("hh");
    case 'j': return QStringLiteral("DDD");
    case 'm': return QStringLiteral("MM");
    case 'M': return QStringLiteral("mm");
    case 'p': return QStringLiteral("a");
    case 'S': return QStringLiteral("ss");
    case 'x': return QStringLiteral("MM/dd/yy");
    case 'X': return QStringLiteral("HH:mm:ss");
    case 'y': return QStringLiteral("yy");
    case 'Y': return QStringLiteral("yyyy");
    case 'Z': return QStringLiteral("zzz");
    case 'z': return QStringLiteral("Z");
    default: return {};
    }
}

// Literal text in a pattern: letters and quotes inside quotes.
void appendLiteral(QString& pattern, const QString& text)
{
    if (text.isEmpty())
        return;
    bool needsQuotes = false;
    for (const QChar c : text)
        needsQuotes = needsQuotes || (c.unicode() < 128 && c.isLetter()) || c == QLatin1Char('\'');
    if (!needsQuotes) {
        pattern += text;
        return;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    pattern += QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<platform::TimeZone> zoneForSelector(const QString& selector)
{
    // "Local" and "default" are the system zone here.
    if (selector == QLatin1String("systemTimeZone") || selector == QLatin1String("localTimeZone")
        || selector == QLatin1String("defaultTimeZone"))
        return platform::TimeZone::system();
    return std::nullopt;
}

void setIfPresent(platform::DateFormatter& formatter, const platform::ValueDictionary& properties, const QString& key)
{
    const auto found = properties.find(key);
    if (found == properties.end() || !found->second.isNumber())
        return;
    try {
        formatter.setValue(platform::Value(found->second.toInt64()), key);
    } catch (const std::exception&) {
        // An out-of-range style stays as it was.
    }
}

} // namespace zrdateformatterinfo

QString zr_datePatternFromOldStyleFormat(const QString& format)
{
    QString pattern;
    QString literal;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 == format.size()) {
            literal += c;
            continue;
        }
        const QChar code = format.at(i + 1);
        if (code == QLatin1Char('%')) {
            literal += QLatin1Char('%');
            ++i;
            continue;
        }
        const QString field = zrdateformatterinfo::patternForCode(code);
        if (field.isEmpty()) {
            literal += c;  // the code's letter follows as literal text too
            continue;
        }
        zrdateformatterinfo::appendLiteral(pattern, literal);
        literal.clear();
        pattern += field;
        ++i;
    }
    zrdateformatterinfo::appendLiteral(pattern, literal);
    return pattern;
}

bool zr_initDateFormatterWithInfoDictionary(platform::DateFormatter& formatter, const platform::ValueDictionary& info)
{
    using namespace zrdateformatterinfo;
    const auto found = info.find(PropertiesKey);
    const platform::ValueDictionary properties =
        found != info.end() && found->second.isDictionary() ? found->second.dictionary() : platform::ValueDictionary();

    const auto behavior = properties.find(BehaviorKey);
    if (behavior != properties.end() && behavior->second.isNumber()
        && behavior->second.toInt64() == ZROldStyleDateFormatterBehavior) {
        const auto formatKey = properties.find(QStringLiteral("formatKey"));
        QString format;
        if (formatKey != properties.end() && formatKey->second.isString())
            format = platform::UserDefaults::standardUserDefaults()->stringForKey(formatKey->second.string());
        else if (const auto given = properties.find(QStringLiteral("format")); given != properties.end())
            format = given->second.isString() ? given->second.string() : QString();
        formatter.setDateFormat(zr_datePatternFromOldStyleFormat(format));
        formatter.setLenient(true);
        return true;
    }

    applyInfoDictionaryProperties(formatter, info, {BehaviorKey});
    setIfPresent(formatter, properties, QStringLiteral("timeStyle"));
    setIfPresent(formatter, properties, QStringLiteral("dateStyle"));

    const platform::Value selector = platform::Value(info).value(QStringLiteral("timeZoneSelector"));
    const platform::Value name = platform::Value(info).value(QStringLiteral("timeZoneName"));
    if (selector.hasValue()) {
        const auto zone = selector.isString() ? zoneForSelector(selector.string()) : std::nullopt;
        formatter.setTimeZone(zone.value_or(platform::TimeZone::system()));
    } else if (name.hasValue()) {
        const auto zone = name.isString() ? platform::TimeZone::named(name.string()) : std::nullopt;
        formatter.setTimeZone(zone.value_or(platform::TimeZone::system()));
    }
    return true;
}

std::shared_ptr<platform::Formatter> ZRFormatterFromInfoDictionary(const platform::ValueDictionary& info)
{
    // Referenced here so that their class objects are linked and found by name.
    (void)platform::DateFormatter::staticClass();
    (void)platform::NumberFormatter::staticClass();
    (void)ZRStorageSizeFormatter::staticClass();
    return objectFromInfoDictionary<platform::Formatter>(platform::Value(info));
}
