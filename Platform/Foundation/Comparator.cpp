#include "Platform/Foundation/Comparator.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QCollator>
#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <cmath>
#include <mutex>

namespace platform {

namespace {

template <class T>
ComparisonResult order(const T& a, const T& b)
{
    if (a < b)
        return ComparisonResult::OrderedAscending;
    if (b < a)
        return ComparisonResult::OrderedDescending;
    return ComparisonResult::OrderedSame;
}

ComparisonResult fromInt(int c)
{
    return c < 0 ? ComparisonResult::OrderedAscending
                 : (c > 0 ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame);
}

bool isIntegral(const Value& v)
{
    return v.kind() == Value::Kind::Boolean || v.kind() == Value::Kind::Integer;
}

__int128 exactInteger(const Value& v)
{
    if (v.kind() == Value::Kind::Integer && !isSigned(v.integerKind()))
        return static_cast<__int128>(v.toUInt64());
    return static_cast<__int128>(v.toInt64());
}

// Exact, without going through a wider floating type (which is not wider on
// every machine, or under a checker): 2^53 + 1 stays above 2^53.
ComparisonResult compareIntegerWithReal(__int128 integer, double real)
{
    if (std::isnan(real))
        return ComparisonResult::OrderedDescending;  // NaN sorts first
    if (real >= 2e19)
        return ComparisonResult::OrderedAscending;
    if (real <= -2e19)
        return ComparisonResult::OrderedDescending;
    const double whole = std::floor(real);
    const auto wholeInteger = static_cast<__int128>(whole);
    if (integer != wholeInteger)
        return order(integer, wholeInteger);
    return real > whole ? ComparisonResult::OrderedAscending : ComparisonResult::OrderedSame;
}

ComparisonResult reverse(ComparisonResult result)
{
    return static_cast<ComparisonResult>(-static_cast<int>(result));
}

ComparisonResult compareNumbers(const Value& a, const Value& b)
{
    const bool aIntegral = isIntegral(a);
    const bool bIntegral = isIntegral(b);
    if (aIntegral && bIntegral)
        return order(exactInteger(a), exactInteger(b));
    if (aIntegral)
        return compareIntegerWithReal(exactInteger(a), b.toDouble());
    if (bIntegral)
        return reverse(compareIntegerWithReal(exactInteger(b), a.toDouble()));
    const double x = a.toDouble();
    const double y = b.toDouble();
    // NaN sorts first, so that the order stays total.
    if (std::isnan(x) || std::isnan(y))
        return order(!std::isnan(x), !std::isnan(y));
    return order(x, y);
}

// The user's locale, or English in the C/POSIX locale (Qt's collator ignores
// numeric mode there, which would put "10" before "2").
QLocale effectiveCollationLocale()
{
    const QLocale user;
    if (user.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return user;
}

// One set of collators per thread: QCollator is not safe to share.
struct Collators {
    QLocale locale{QLocale::C};
    bool ready = false;
    QCollator standard;          // case-insensitive, numeric
    QCollator standardCased;     // case-sensitive, numeric: breaks ties of `standard`
    QCollator caseInsensitive;
    QCollator plain;

    void update()
    {
        const QLocale wanted = effectiveCollationLocale();
        if (ready && wanted == locale)
            return;
        locale = wanted;
        ready = true;
        for (QCollator* c : {&standard, &standardCased, &caseInsensitive, &plain})
            c->setLocale(locale);
        standard.setNumericMode(true);
        standard.setCaseSensitivity(Qt::CaseInsensitive);
        standardCased.setNumericMode(true);
        standardCased.setCaseSensitivity(Qt::CaseSensitive);
        caseInsensitive.setCaseSensitivity(Qt::CaseInsensitive);
        plain.setCaseSensitivity(Qt::CaseSensitive);
    }
};

Collators& collators()
{
    thread_local Collators perThread;
    perThread.update();
    return perThread;
}

// Strings through `strings`, everything else as compare: does.
Comparator stringComparator(ComparisonResult (*strings)(const QString&, const QString&))
{
    return [strings](const Value& a, const Value& b) {
        if (a.isString() && b.isString())
            return strings(a.string(), b.string());
        return compareValues(a, b);
    };
}

struct ComparatorRegistry {
    std::mutex mutex;
    QHash<QString, Comparator> comparators;

    ComparatorRegistry()
    {
        comparators.insert(QStringLiteral("compare:"), &compareValues);
        comparators.insert(QStringLiteral("caseInsensitiveCompare:"), stringComparator(&caseInsensitiveCompare));
        comparators.insert(QStringLiteral("localizedCompare:"), stringComparator(&localizedCompare));
        comparators.insert(QStringLiteral("localizedCaseInsensitiveCompare:"),
                           stringComparator(&localizedCaseInsensitiveCompare));
        comparators.insert(QStringLiteral("localizedStandardCompare:"), stringComparator(&localizedStandardCompare));
    }
};

ComparatorRegistry& comparatorRegistry()
{
    static ComparatorRegistry shared;
    return shared;
}

} // namespace

Comparator comparatorForSelector(const QString& selector)
{
    ComparatorRegistry& r = comparatorRegistry();
    std::lock_guard lock(r.mutex);
    return r.comparators.value(selector);
}

void registerComparator(const QString& selector, Comparator comparator)
{
    ComparatorRegistry& r = comparatorRegistry();
    std::lock_guard lock(r.mutex);
    r.comparators.insert(selector, std::move(comparator));
}

QStringList registeredComparatorSelectors()
{
    ComparatorRegistry& r = comparatorRegistry();
    std::lock_guard lock(r.mutex);
    QStringList selectors = r.comparators.keys();
    selectors.sort();
    return selectors;
}

ComparisonResult compareValues(const Value& a, const Value& b)
{
    const bool aEmpty = a.isNone() || a.isNull();
    const bool bEmpty = b.isNone() || b.isNull();
    if (aEmpty || bEmpty)
        return order(!aEmpty, !bEmpty);
    if (a.isNumber() && b.isNumber())
        return compareNumbers(a, b);
    if (a.isString() && b.isString())
        return fromInt(QString::compare(a.string(), b.string(), Qt::CaseSensitive));
    if (a.isDate() && b.isDate())
        return order(a.toDate(), b.toDate());
    throw Exception(Exception::InvalidArgument,
                    QStringLiteral("compare: cannot compare a %1 value with a %2 value")
                        .arg(QString::fromLatin1(a.kindName()), QString::fromLatin1(b.kindName())));
}

ComparisonResult caseInsensitiveCompare(const QString& a, const QString& b)
{
    return fromInt(QString::compare(a, b, Qt::CaseInsensitive));
}

ComparisonResult localizedCompare(const QString& a, const QString& b)
{
    return fromInt(collators().plain.compare(a, b));
}

ComparisonResult localizedCaseInsensitiveCompare(const QString& a, const QString& b)
{
    return fromInt(collators().caseInsensitive.compare(a, b));
}

ComparisonResult localizedStandardCompare(const QString& a, const QString& b)
{
    Collators& c = collators();
    int result = c.standard.compare(a, b);
    if (result == 0 && a != b) {
        result = c.standardCased.compare(a, b);
        if (result == 0)
            result = QString::compare(a, b, Qt::CaseSensitive);
    }
    return fromInt(result);
}

QLocale collationLocale()
{
    return effectiveCollationLocale();
}

} // namespace platform
