#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QRegularExpression>

#include <array>
#include <cmath>
#include <mutex>

namespace {

struct Unit {
    const char* text;
    std::uint64_t binary;
    std::uint64_t decimal;
};

// Largest first.
constexpr std::array<Unit, 5> units = {{
    {"TB", 1099511627776ULL, 1000000000000ULL},
    {"GB", 1073741824ULL, 1000000000ULL},
    {"MB", 1048576ULL, 1000000ULL},
    {"KB", 1024ULL, 1000ULL},
    {"bytes", 1ULL, 1ULL},
}};

std::uint64_t threshold(const Unit& unit, int mode)
{
    return mode == 0 ? unit.binary : unit.decimal;
}

} // namespace

// What a stored description may set by name, beside the number format's settings.
const platform::Class& ZRStorageSizeFormatter::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRStorageSizeFormatter>(QStringLiteral("ZRStorageSizeFormatter"))
            .factory()
            .attribute<&ZRStorageSizeFormatter::storageSizeMode, &ZRStorageSizeFormatter::setStorageSizeMode>(
                QStringLiteral("storageSizeMode")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRStorageSizeFormatter);

ZRStorageSizeFormatter::ZRStorageSizeFormatter() = default;

QString ZRStorageSizeFormatter::storageSizeStringForBytes(std::uint64_t bytes)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static ZRStorageSizeFormatter* const shared = [] {
        auto* formatter = new ZRStorageSizeFormatter;
        formatter->setFormat(QStringLiteral("#,##0.0;0;#,##0.0"));
        return formatter;
    }();
    return shared->stringForObjectValue(platform::Value(bytes));
}

QString ZRStorageSizeFormatter::stringForObjectValue(const platform::Value& value) const
{
    if (!value.isNumber())
        return QString();
    if (value.toInt64() < 0)
        return QStringLiteral("--");
    const std::uint64_t bytes = value.toUInt64();
    for (const Unit& unit : units) {
        const std::uint64_t size = threshold(unit, m_storageSizeMode);
        if (bytes >= size) {
            const float scaled = static_cast<float>(static_cast<double>(bytes) / static_cast<double>(size));
            return platform::format(QStringLiteral("%@ %@"), NumberFormatter::stringForObjectValue(platform::Value(scaled)),
                                    QString::fromLatin1(unit.text));
        }
    }
    return platform::format(QStringLiteral("%@ bytes"), NumberFormatter::stringForObjectValue(value));
}

QString ZRStorageSizeFormatter::editingStringForObjectValue(const platform::Value& value) const
{
    return NumberFormatter::stringForObjectValue(value);
}

bool ZRStorageSizeFormatter::getObjectValue(platform::Value* object, const QString& string,
                                            QString* errorDescription) const
{
    QString numberText = string;
    std::uint64_t multiplier = 1;
    for (const Unit& unit : units) {
        const int at = string.lastIndexOf(QLatin1String(unit.text), -1, Qt::CaseInsensitive);
        if (at >= 0) {
            numberText = string.left(at);
            numberText.remove(QRegularExpression(QStringLiteral("\\s")));
            multiplier = threshold(unit, m_storageSizeMode);
            break;
        }
    }
    platform::Value number;
    if (!NumberFormatter::getObjectValue(&number, numberText, errorDescription))
        return false;
    if (number.toDouble() < 0) {
        // A byte count is never negative.
        if (errorDescription)
            *errorDescription = QStringLiteral("Invalid number");
        return false;
    }
    if (object) {
        const double value = number.toDouble() * static_cast<double>(multiplier);
        *object = number.isReal() ? platform::Value(static_cast<std::uint64_t>(std::floor(value)))
                                  : platform::Value(number.toUInt64() * multiplier);
    }
    return true;
}
