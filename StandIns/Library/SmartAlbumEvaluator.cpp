#include "StandIns/Library/SmartAlbumEvaluator.h"

#include "StandIns/Library/IPhoto8Schema.h"

#include "Platform/Foundation/CodedClass.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace standin {

namespace smartalbumevaluator {

using platform::Value;

// iPhoto 8's archived "Filter": its condition dictionary as its one value.
class ArchivedFilter : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(ArchivedFilter, platform::Object, platform::CodedClass<ArchivedFilter>)

public:
    static Value makeWithCoder(platform::Decoder& decoder) { return decoder.decodeObject(); }
    void encodeWithCoder(platform::Encoder&) const {}
};

const platform::CodedClass<ArchivedFilter>& ArchivedFilter::staticClass()
{
    static const platform::CodedClass<ArchivedFilter> cls(
        platform::ClassBuilder<ArchivedFilter>(QStringLiteral("StandInArchivedFilter")).factory());
    return cls;
}

Value entry(const platform::ValueDictionary& dictionary, const char* key)
{
    const auto found = dictionary.find(QLatin1String(key));
    return found != dictionary.end() ? found->second : Value();
}

std::optional<double> number(const Value& value)
{
    if (value.isDate())
        return value.toDate().timeIntervalSinceReferenceDate();
    if (value.isNumber())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.string().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// Text as compared: without case and without accents.
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result += c;
    }
    return result.toCaseFolded();
}

bool compareText(const QString& value, int operation, const QString& wanted)
{
    const QString a = folded(value), b = folded(wanted);
    switch (operation) {
    case 0:
        return a != b;
    case 1:
        return a == b;
    case 2:
        return a < b;
    case 3:
        return a <= b;
    case 4:
        return a > b;
    case 5:
        return a >= b;
    case 6:
        return a.contains(b);
    case 7:
        return !a.contains(b);
    case 8:
        return a.endsWith(b);
    case 9:
        return a.startsWith(b);
    default:
        return false;
    }
}

bool compareNumber(double value, int operation, double first, std::optional<double> second)
{
    switch (operation) {
    case 0:
        return value != first;
    case 1:
        return value == first;
    case 2:
        return value < first;
    case 3:
        return value <= first;
    case 4:
        return value > first;
    case 5:
        return value >= first;
    case 6:
    case 7: {
        const bool within = second ? (value >= std::min(first, *second) && value <= std::max(first, *second)) : value == first;
        return operation == 6 ? within : !within;
    }
    default:
        return false;
    }
}

bool conditionMatches(const SmartQuery::Condition& condition, const SmartPhoto& photo)
{
    using Field = SmartQuery::Field;
    switch (condition.field) {
    case Field::Name:
        return compareText(photo.name, condition.operation, condition.text);
    case Field::Comment:
        return compareText(photo.comment, condition.operation, condition.text);
    case Field::Filename:
        return compareText(photo.filename, condition.operation, condition.text);
    case Field::AnyText: {
        // Negated operations hold when no text holds the value.
        const int positive = condition.operation == 7 ? 6 : condition.operation == 0 ? 1 : condition.operation;
        bool any = compareText(photo.name, positive, condition.text) || compareText(photo.comment, positive, condition.text)
            || compareText(photo.filename, positive, condition.text);
        for (const QString& keyword : photo.keywords)
            any = any || compareText(keyword, positive, condition.text);
        return positive == condition.operation ? any : !any;
    }
    case Field::Keyword: {
        // A to-many test: any keyword; "is not" holds when none is.
        if (condition.operation == 0 || condition.operation == 7) {
            for (const QString& keyword : photo.keywords) {
                if (compareText(keyword, condition.operation == 0 ? 1 : 6, condition.text))
                    return false;
            }
            return true;
        }
        for (const QString& keyword : photo.keywords) {
            if (compareText(keyword, condition.operation, condition.text))
                return true;
        }
        return false;
    }
    case Field::Rating:
        return compareNumber(photo.rating, condition.operation, condition.first, condition.second);
    case Field::Date:
        return compareNumber(photo.date, condition.operation, condition.first, condition.second);
    case Field::Flagged:
        return compareNumber(photo.flagged ? 1 : 0, condition.operation, condition.first, std::nullopt);
    case Field::Hidden:
        return compareNumber(photo.hidden ? 1 : 0, condition.operation, condition.first, std::nullopt);
    }
    return false;
}

int integerOf(const Value& value)
{
    const auto n = number(value);
    return n ? static_cast<int>(std::lround(*n)) : 0;
}

// One iPhoto 8 condition dictionary; nullopt for a kind we do not know.
std::optional<SmartQuery::Condition> iPhoto8Condition(const platform::ValueDictionary& dictionary, QString* problem)
{
    using Field = SmartQuery::Field;
    SmartQuery::Condition condition;
    const int type = integerOf(entry(dictionary, "Type"));
    condition.operation = integerOf(entry(dictionary, "Operation"));
    if (condition.operation < 0 || condition.operation > 9) {
        *problem = QStringLiteral("operation %1").arg(condition.operation);
        return std::nullopt;
    }
    const Value text = entry(dictionary, "Arg1");
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        if (!text.isString()) {
            *problem = QStringLiteral("condition type %1 without text").arg(type);
            return std::nullopt;
        }
        condition.field = type == 1 ? Field::AnyText : type == 2 ? Field::Name : type == 3 ? Field::Comment
                        : type == 4 ? Field::Filename : Field::Keyword;
        condition.text = text.string();
        return condition;
    case 6:
        condition.field = Field::Rating;
        condition.first = integerOf(entry(dictionary, "IntArg1"));
        if (entry(dictionary, "IntArg2").hasValue() && condition.operation == 6)
            condition.second = integerOf(entry(dictionary, "IntArg2"));
        return condition;
    case 9: {
        // Days since 2000, as iPhoto 8 keeps its dates.
        const auto first = number(entry(dictionary, "Arg1"));
        if (!first) {
            *problem = QStringLiteral("date condition without a date");
            return std::nullopt;
        }
        condition.field = Field::Date;
        condition.first = dateFromIPhoto8Value(*first).timeIntervalSinceReferenceDate();
        if (const auto second = number(entry(dictionary, "Arg2")))
            condition.second = dateFromIPhoto8Value(*second).timeIntervalSinceReferenceDate();
        return condition;
    }
    case 17: {
        // The photo attribute by index: 1 hidden, 4 flagged; "is" (1) or "is not" (0).
        const int attribute = integerOf(entry(dictionary, "IntArg1"));
        if ((attribute != 1 && attribute != 4) || (condition.operation != 0 && condition.operation != 1)) {
            *problem = QStringLiteral("photo attribute %1").arg(attribute);
            return std::nullopt;
        }
        condition.field = attribute == 1 ? Field::Hidden : Field::Flagged;
        condition.first = 1;
        return condition;
    }
    default:
        *problem = QStringLiteral("condition type %1").arg(type);
        return std::nullopt;
    }
}

// The operation of an iPhoto 9 qualifier.
std::optional<int> operationForQualifier(int qualifier, bool date)
{
    static const std::map<int, int> plain = {{1, 1}, {2, 0}, {3, 6}, {4, 7}, {5, 9}, {6, 8}, {7, 2}, {8, 4}, {9, 3}, {10, 5}, {11, 6}};
    static const std::map<int, int> dates = {{1, 1}, {2, 0}, {11, 6}, {12, 2}, {13, 4}};
    const auto& table = date ? dates : plain;
    const auto found = table.find(qualifier);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

std::optional<SmartQuery::Condition> iPhoto9Condition(const platform::ValueDictionary& query, QString* problem)
{
    using Field = SmartQuery::Field;
    SmartQuery::Condition condition;
    if (entry(query, "queryClassName").toString() != QLatin1String("RKSingleItemQuery")) {
        *problem = QStringLiteral("query class \u201c%1\u201d").arg(entry(query, "queryClassName").toString());
        return std::nullopt;
    }
    const Value typeValue = entry(query, "queryType");
    const int type = typeValue.hasValue() ? integerOf(typeValue) : 0;
    const QString property = entry(query, "queryPropertyKey").toString();
    const Value first = entry(query, "queryFirstValue");
    const Value second = entry(query, "querySecondValue");
    const auto operation = operationForQualifier(integerOf(entry(query, "queryQualifier")), type == 9);
    if (!operation) {
        *problem = QStringLiteral("qualifier %1").arg(integerOf(entry(query, "queryQualifier")));
        return std::nullopt;
    }
    condition.operation = *operation;
    const bool keyword = type == 5 || (!typeValue.hasValue() && property.compare(QLatin1String("keywords"), Qt::CaseInsensitive) == 0);
    if (type == 1 || type == 2 || type == 3 || type == 4 || keyword) {
        if (!first.isString()) {
            *problem = QStringLiteral("text query without text");
            return std::nullopt;
        }
        condition.field = keyword ? Field::Keyword : type == 1 ? Field::AnyText : type == 2 ? Field::Name
                        : type == 3 ? Field::Comment : Field::Filename;
        condition.text = first.string();
        return condition;
    }
    if (type == 6 || type == 9) {
        const auto a = number(first);
        if (!a) {
            *problem = QStringLiteral("query type %1 without a value").arg(type);
            return std::nullopt;
        }
        condition.field = type == 6 ? Field::Rating : Field::Date;
        condition.first = *a;
        if (condition.operation == 6)
            condition.second = number(second);
        return condition;
    }
    if (type == 12 && (property == QLatin1String("isFlagged") || property == QLatin1String("isHidden"))
        && (condition.operation == 0 || condition.operation == 1)) {
        condition.field = property == QLatin1String("isFlagged") ? Field::Flagged : Field::Hidden;
        condition.first = first.hasValue() ? (first.toBool() ? 1 : 0) : 1;
        return condition;
    }
    *problem = QStringLiteral("query type %1 (%2)").arg(type).arg(property);
    return std::nullopt;
}

} // namespace smartalbumevaluator

namespace sae = smartalbumevaluator;

std::optional<SmartQuery> SmartQuery::fromIPhoto8Conditions(const QByteArray& filterArrayData, bool all, QString* problem)
{
    QString reason;
    platform::TypedStreamUnarchiver unarchiver(filterArrayData);
    unarchiver.setClass(QStringLiteral("Filter"), sae::ArchivedFilter::staticClass());
    unarchiver.setAllowedClasses({&sae::ArchivedFilter::staticClass()});
    platform::ErrorPtr error;
    const platform::Value root = filterArrayData.isEmpty() ? platform::Value() : unarchiver.decodeRootObject(&error);
    if (!root.isArray()) {
        if (problem)
            *problem = QStringLiteral("the conditions do not decode%1").arg(error ? QStringLiteral(": ") + error->localizedDescription() : QString());
        return std::nullopt;
    }
    SmartQuery query;
    query.matchAll = all;
    for (const platform::Value& element : root.array()) {
        if (!element.isDictionary()) {
            if (problem)
                *problem = QStringLiteral("a condition that is no dictionary");
            return std::nullopt;
        }
        const auto condition = sae::iPhoto8Condition(element.dictionary(), &reason);
        if (!condition) {
            if (problem)
                *problem = QStringLiteral("an unknown condition: ") + reason;
            return std::nullopt;
        }
        query.conditions.push_back(*condition);
    }
    return query;
}

std::optional<SmartQuery> SmartQuery::fromIPhoto9Query(const QByteArray& queryData, QString* problem)
{
    platform::KeyedUnarchiver unarchiver(queryData);
    // The application's locked containers are plain ones; nothing else is made.
    unarchiver.setClassName(QStringLiteral("HgLockedDictionary"), QStringLiteral("NSMutableDictionary"));
    unarchiver.setClassName(QStringLiteral("HgLockedArray"), QStringLiteral("NSMutableArray"));
    unarchiver.setClassName(QStringLiteral("HgLockedSet"), QStringLiteral("NSMutableSet"));
    unarchiver.setAllowedClasses({});
    platform::ErrorPtr error;
    const platform::Value root = queryData.isEmpty() ? platform::Value() : unarchiver.decodeRootObject(&error);
    if (!root.isDictionary()) {
        if (problem)
            *problem = QStringLiteral("the query does not decode%1").arg(error ? QStringLiteral(": ") + error->localizedDescription() : QString());
        return std::nullopt;
    }
    const platform::ValueDictionary& dictionary = root.dictionary();
    SmartQuery query;
    query.enabled = sae::integerOf(sae::entry(dictionary, "queryIsEnabled")) == 1;
    query.matchAll = sae::integerOf(sae::entry(dictionary, "queryMatchType")) == 1;
    const platform::Value subqueries = sae::entry(dictionary, "querySubqueries");
    for (const platform::Value& element : subqueries.isArray() ? subqueries.array() : platform::ValueArray{}) {
        if (!element.isDictionary() || !sae::entry(element.dictionary(), "queryIsEnabled").toBool())
            continue;
        QString reason;
        const auto condition = sae::iPhoto9Condition(element.dictionary(), &reason);
        if (!condition) {
            if (problem)
                *problem = QStringLiteral("an unknown condition: ") + reason;
            return std::nullopt;
        }
        query.conditions.push_back(*condition);
    }
    return query;
}

SmartQuery SmartQuery::lastMonths(double now)
{
    // One calendar year back in the system's zone.
    const platform::TimeZone zone = platform::TimeZone::system();
    const platform::Date current(now);
    const QDateTime local = current.toQDateTime().toOffsetFromUtc(zone.secondsFromGMT(current)).addYears(-1);
    const platform::Date yearAgo = platform::Date::fromQDateTime(local);
    SmartQuery query;
    query.conditions.push_back({.field = Field::Date, .operation = 6, .first = yearAgo.timeIntervalSinceReferenceDate(), .second = now});
    return query;
}

SmartQuery SmartQuery::flagged()
{
    SmartQuery query;
    query.conditions.push_back({.field = Field::Flagged, .operation = 1, .first = 1});
    return query;
}

bool SmartQuery::matches(const SmartPhoto& photo) const
{
    if (!enabled || conditions.empty())
        return false;
    for (const Condition& condition : conditions) {
        const bool holds = sae::conditionMatches(condition, photo);
        if (matchAll && !holds)
            return false;
        if (!matchAll && holds)
            return true;
    }
    return matchAll;
}

std::vector<Id> SmartQuery::matchingPhotos(const std::vector<SmartPhoto>& photos) const
{
    std::vector<Id> ids;
    for (const SmartPhoto& photo : photos) {
        if (matches(photo))
            ids.push_back(photo.id);
    }
    return ids;
}

} // namespace standin
