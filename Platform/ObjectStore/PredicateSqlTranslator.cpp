#include "Platform/ObjectStore/PredicateSqlTranslator_p.h"

#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/ConstantPredicate.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Platform/ObjectStore/SqliteStoreSchema_p.h"

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace platform::detail {

namespace predicatesql {

constexpr const char* FunctionName = "varn_predicate";

// The kinds of attribute SQL compares as memory does, and the constants that
// go with each.
enum class ValueClass { None, Number, Date, Text };

ValueClass valueClassOf(const AttributeDescription& attribute)
{
    switch (attribute.attributeType()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
    case AttributeType::Float:
    case AttributeType::Double:
        return ValueClass::Number;
    case AttributeType::Date:
        return ValueClass::Date;
    case AttributeType::String:
        return ValueClass::Text;
    default:
        return ValueClass::None;
    }
}

bool isNil(const Value& value)
{
    return value.isNone() || value.isNull();
}

bool fits(ValueClass valueClass, const Value& value)
{
    switch (valueClass) {
    case ValueClass::Number:
        return value.isNumber();
    case ValueClass::Date:
        return value.isDate();
    case ValueClass::Text:
        return value.isString();
    case ValueClass::None:
        break;
    }
    return false;
}

// Selectors whose comparator a collation of the same name reproduces, for
// ORDER BY on string columns.
struct CollationSelector {
    const char* selector;
    const char* collation;
};
constexpr CollationSelector CollationSelectors[] = {
    {"compare:", "varn_compare"},
    {"caseInsensitiveCompare:", "varn_caseInsensitiveCompare"},
    {"localizedCompare:", "varn_localizedCompare"},
    {"localizedCaseInsensitiveCompare:", "varn_localizedCaseInsensitiveCompare"},
    {"localizedStandardCompare:", "varn_localizedStandardCompare"},
};

QString quoted(const QString& name)
{
    return SqliteDatabase::quoteIdentifier(name);
}

// A column an attribute's values are read from, in SQL.
struct Operand {
    QString sql;  // "t"."name", or a scalar subquery for a to-one's destination
    ValueClass valueClass = ValueClass::None;
};

class Translator
{
public:
    Translator(const SqliteStoreSchema& schema, ValueArray& arguments)
        : m_schema(schema)
        , m_arguments(arguments)
    {
    }

    // The SQL of a predicate (0 or 1 for every row), or nothing when it
    // does not translate whole.
    std::optional<QString> translate(const Predicate& predicate, const EntityDescription& entity,
                                     const QString& alias);

    bool readsRelatedRows = false;

private:
    std::optional<QString> compound(const CompoundPredicate& predicate, const EntityDescription& entity,
                                    const QString& alias);
    std::optional<QString> comparison(const ComparisonPredicate& predicate, const EntityDescription& entity,
                                      const QString& alias);
    // The comparison of an attribute operand with the constant, for one value.
    std::optional<QString> compareOperand(const Operand& operand, PredicateOperatorType type,
                                          ComparisonOptions options, const Value& constant);
    std::optional<Operand> attributeOperand(const EntityDescription& entity, const QString& name,
                                            const QString& alias) const;
    QString bind(const Value& value)
    {
        m_arguments.push_back(value);
        return QStringLiteral("?");
    }
    QString callFunction(const Operand& operand, PredicateOperatorType type, ComparisonOptions options,
                         const Value& constant)
    {
        m_arguments.push_back(Value::integer(static_cast<std::int64_t>(type)));
        m_arguments.push_back(Value::integer(static_cast<std::int64_t>(options.toInt())));
        const QString sql = QStringLiteral("%1(?, ?, %2, ?)").arg(QLatin1String(FunctionName), operand.sql);
        m_arguments.push_back(constant);
        return sql;
    }
    QString nextAlias() { return QStringLiteral("\"s%1\"").arg(++m_aliases); }

    const SqliteStoreSchema& m_schema;
    ValueArray& m_arguments;
    int m_aliases = 0;
};

std::optional<QString> Translator::translate(const Predicate& predicate, const EntityDescription& entity,
                                             const QString& alias)
{
    switch (predicate.predicateKind()) {
    case PredicateKind::Constant:
        return static_cast<const ConstantPredicate&>(predicate).value() ? QStringLiteral("1") : QStringLiteral("0");
    case PredicateKind::Compound:
        return compound(static_cast<const CompoundPredicate&>(predicate), entity, alias);
    case PredicateKind::Comparison:
        return comparison(static_cast<const ComparisonPredicate&>(predicate), entity, alias);
    default:
        return std::nullopt;
    }
}

std::optional<QString> Translator::compound(const CompoundPredicate& predicate, const EntityDescription& entity,
                                            const QString& alias)
{
    QStringList parts;
    for (const PredicatePtr& sub : predicate.subpredicates()) {
        std::optional<QString> part = translate(*sub, entity, alias);
        if (!part)
            return std::nullopt;
        parts.push_back(QLatin1Char('(') + *part + QLatin1Char(')'));
    }
    switch (predicate.compoundPredicateType()) {
    case CompoundPredicateType::Not:
        return QStringLiteral("NOT ") + parts.front();
    case CompoundPredicateType::And:
        return parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
    case CompoundPredicateType::Or:
        return parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral(" OR "));
    }
    return std::nullopt;
}

std::optional<Operand> Translator::attributeOperand(const EntityDescription& entity, const QString& name,
                                                    const QString& alias) const
{
    const PropertyDescription* property = entity.propertyForName(name);
    const AttributeDescription* attribute = property ? property->asAttribute() : nullptr;
    if (!attribute || attribute->isTransient())
        return std::nullopt;
    const ValueClass valueClass = valueClassOf(*attribute);
    if (valueClass == ValueClass::None)
        return std::nullopt;
    const PropertyStorage& storage = m_schema.storage(entity).properties.at(attribute->index());
    if (storage.column < 0)
        return std::nullopt;
    const StoreTable& table = m_schema.table(entity);
    return Operand{alias + QLatin1Char('.') + quoted(table.columns.at(std::size_t(storage.column)).name),
                   valueClass};
}

std::optional<QString> Translator::comparison(const ComparisonPredicate& predicate, const EntityDescription& entity,
                                              const QString& alias)
{
    const Expression& left = predicate.leftExpression();
    const Expression& right = predicate.rightExpression();
    if (left.type() != Expression::Type::KeyPath || right.type() != Expression::Type::ConstantValue)
        return std::nullopt;
    const QStringList& path = left.keyPathComponents();
    const Value& constant = right.constantValue();
    const PredicateOperatorType type = predicate.predicateOperatorType();
    const ComparisonOptions options = predicate.options();
    const ComparisonModifier modifier = predicate.comparisonPredicateModifier();

    if (path.size() == 1) {
        if (modifier != ComparisonModifier::Direct)
            return std::nullopt;
        const std::optional<Operand> operand = attributeOperand(entity, path[0], alias);
        if (!operand)
            return std::nullopt;
        return compareOperand(*operand, type, options, constant);
    }
    if (path.size() != 2)
        return std::nullopt;
    const PropertyDescription* property = entity.propertyForName(path[0]);
    const RelationshipDescription* relationship = property ? property->asRelationship() : nullptr;
    if (!relationship || relationship->isTransient() || !relationship->destinationEntity())
        return std::nullopt;
    const EntityDescription& destination = *relationship->destinationEntity();
    const PropertyStorage& storage = m_schema.storage(entity).properties.at(relationship->index());
    const QString inner = nextAlias();
    const std::optional<Operand> innerOperand = attributeOperand(destination, path[1], inner);
    if (!innerOperand)
        return std::nullopt;
    const StoreTable& destinationTable = m_schema.table(destination);

    if (!relationship->isToMany()) {
        if (modifier != ComparisonModifier::Direct || storage.column < 0)
            return std::nullopt;
        const StoreTable& table = m_schema.table(entity);
        readsRelatedRows = true;
        const Operand operand{
            QStringLiteral("(SELECT %1 FROM %2 AS %3 WHERE %3.\"_pk\" = %4.%5)")
                .arg(innerOperand->sql, quoted(destinationTable.name), inner, alias,
                     quoted(table.columns.at(std::size_t(storage.column)).name)),
            innerOperand->valueClass};
        return compareOperand(operand, type, options, constant);
    }

    // To-many: ANY and ALL over the destination rows, leaving out elements
    // without a value (key-value coding collects no nil into the set).
    if (modifier == ComparisonModifier::Direct)
        return std::nullopt;
    QString from;
    switch (storage.toMany) {
    case ToManyStorage::ForeignKey:
        if (storage.foreignKeyColumn < 0)
            return std::nullopt;
        from = QStringLiteral("%1 AS %2 WHERE %2.%3 = %4.\"_pk\"")
                   .arg(quoted(destinationTable.name), inner,
                        quoted(storage.targetTable->columns.at(std::size_t(storage.foreignKeyColumn)).name), alias);
        break;
    case ToManyStorage::Join: {
        const QString join = nextAlias();
        const QString own = storage.joinSideA ? QStringLiteral("\"a\"") : QStringLiteral("\"b\"");
        const QString other = storage.joinSideA ? QStringLiteral("\"b\"") : QStringLiteral("\"a\"");
        from = QStringLiteral("%1 AS %2 JOIN %3 AS %4 ON %4.\"_pk\" = %2.%5 WHERE %2.%6 = %7.\"_pk\"")
                   .arg(quoted(storage.join->name), join, quoted(destinationTable.name), inner, other, own, alias);
        break;
    }
    default:
        return std::nullopt;
    }
    readsRelatedRows = true;
    const int argumentsBefore = int(m_arguments.size());
    const std::optional<QString> element = compareOperand(*innerOperand, type, options, constant);
    if (!element) {
        m_arguments.resize(std::size_t(argumentsBefore));
        return std::nullopt;
    }
    if (modifier == ComparisonModifier::Any)
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 AND %2 IS NOT NULL AND (%3))")
            .arg(from, innerOperand->sql, *element);
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 AND %2 IS NOT NULL AND NOT (%3))")
        .arg(from, innerOperand->sql, *element);
}

std::optional<QString> Translator::compareOperand(const Operand& operand, PredicateOperatorType type,
                                                  ComparisonOptions options, const Value& constant)
{
    const ValueClass valueClass = operand.valueClass;
    const bool text = valueClass == ValueClass::Text;
    const QString& column = operand.sql;
    switch (type) {
    case PredicateOperatorType::EqualTo:
    case PredicateOperatorType::NotEqualTo: {
        const bool equal = type == PredicateOperatorType::EqualTo;
        if (isNil(constant))
            return column + (equal ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        if (!fits(valueClass, constant))
            return std::nullopt;
        if (text && options)
            return callFunction(operand, type, options, constant);
        return column + (equal ? QStringLiteral(" IS ") : QStringLiteral(" IS NOT ")) + bind(constant);
    }
    case PredicateOperatorType::LessThan:
    case PredicateOperatorType::LessThanOrEqualTo:
    case PredicateOperatorType::GreaterThan:
    case PredicateOperatorType::GreaterThanOrEqualTo: {
        if (isNil(constant))
            return QStringLiteral("0");
        if (!fits(valueClass, constant))
            return std::nullopt;
        if (text)
            return callFunction(operand, type, options, constant);
        static const char* const symbols[] = {"<", "<=", ">", ">="};
        return QStringLiteral("coalesce(%1 %2 %3, 0)")
            .arg(column, QLatin1String(symbols[static_cast<int>(type)]), bind(constant));
    }
    case PredicateOperatorType::Between: {
        if (!constant.isArray() || constant.count() != 2 || text)
            return std::nullopt;
        const Value& low = constant.array()[0];
        const Value& high = constant.array()[1];
        if (!fits(valueClass, low) || !fits(valueClass, high))
            return std::nullopt;
        const QString lowSql = bind(low);
        return QStringLiteral("coalesce(%1 BETWEEN %2 AND %3, 0)").arg(column, lowSql, bind(high));
    }
    case PredicateOperatorType::In: {
        if (text && constant.isString())
            return callFunction(operand, type, options, constant);
        if (!constant.isArray() && !constant.isSet())
            return std::nullopt;
        const ValueArray& elements = constant.isSet() ? constant.set().values() : constant.array();
        QStringList terms;
        QStringList plain;
        bool hasNil = false;
        for (const Value& element : elements) {
            if (isNil(element)) {
                hasNil = true;
            } else if (!fits(valueClass, element)) {
                // A value of another kind never equals the attribute's.
                if (!(element.isNumber() || element.isString() || element.isDate()))
                    return std::nullopt;
            } else if (text && options) {
                terms.push_back(callFunction(operand, PredicateOperatorType::EqualTo, options, element));
            } else {
                plain.push_back(bind(element));
            }
        }
        if (!plain.isEmpty())
            terms.push_back(QStringLiteral("coalesce(%1 IN (%2), 0)").arg(column, plain.join(QStringLiteral(", "))));
        if (hasNil)
            terms.push_back(column + QStringLiteral(" IS NULL"));
        if (terms.isEmpty())
            return QStringLiteral("0");
        return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    case PredicateOperatorType::Contains:
    case PredicateOperatorType::BeginsWith:
    case PredicateOperatorType::EndsWith:
    case PredicateOperatorType::Like:
    case PredicateOperatorType::Matches:
        if (!text || !constant.isString())
            return std::nullopt;
        return callFunction(operand, type, options, constant);
    }
    return std::nullopt;
}

// ---- functions and collations on the connection

Value valueFromSql(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return Value(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        const auto* text = static_cast<const QChar*>(sqlite3_value_text16(value));
        return Value(QString(text, sqlite3_value_bytes16(value) / 2));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
        return Value(QByteArray(data, sqlite3_value_bytes(value)));
    }
    default:
        return Value();
    }
}

void deleteComparison(void* comparison)
{
    delete static_cast<PredicateComparison*>(comparison);
}

// varn_predicate(operator, options, lhs, rhs): 1 when the comparison holds,
// else 0. The prepared right side is kept with the statement while it is
// constant (a bound parameter).
void predicateFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    try {
        auto* prepared = static_cast<PredicateComparison*>(sqlite3_get_auxdata(context, 3));
        std::unique_ptr<PredicateComparison> made;
        if (!prepared) {
            const int type = sqlite3_value_int(arguments[0]);
            const int options = sqlite3_value_int(arguments[1]);
            const bool known = (type >= 0 && type <= 10) || type == 99 || type == 100;
            if (!known || options < 0 || options > 3) {
                sqlite3_result_error(context, "varn_predicate: unknown operator or options", -1);
                return;
            }
            made = std::make_unique<PredicateComparison>(static_cast<PredicateOperatorType>(type),
                                                         ComparisonOptions::fromInt(options),
                                                         valueFromSql(arguments[3]));
            prepared = made.get();
        }
        const bool result = prepared->matches(valueFromSql(arguments[2]));
        sqlite3_result_int(context, result ? 1 : 0);
        if (made)
            sqlite3_set_auxdata(context, 3, made.release(), deleteComparison);
    } catch (const std::exception& exception) {
        sqlite3_result_error(context, exception.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "varn_predicate failed", -1);
    }
}

int collationCompare(void* comparator, int lengthA, const void* a, int lengthB, const void* b)
{
    try {
        const Value valueA(QString(static_cast<const QChar*>(a), lengthA / 2));
        const Value valueB(QString(static_cast<const QChar*>(b), lengthB / 2));
        return static_cast<int>((*static_cast<const Comparator*>(comparator))(valueA, valueB));
    } catch (...) {
        // Strings always compare; nothing to report from inside SQLite's sort.
        return 0;
    }
}

void deleteComparator(void* comparator)
{
    delete static_cast<Comparator*>(comparator);
}

} // namespace predicatesql

PredicateSqlTranslation translatePredicateToSql(const SqliteStoreSchema& schema, const EntityDescription& entity,
                                                const PredicatePtr& predicate)
{
    PredicateSqlTranslation result;
    if (!predicate)
        return result;
    predicatesql::Translator translator(schema, result.arguments);
    const QString alias = QStringLiteral("\"t\"");
    if (std::optional<QString> whole = translator.translate(*predicate, entity, alias)) {
        result.where = *whole;
        result.readsRelatedRows = translator.readsRelatedRows;
        return result;
    }
    result.arguments.clear();
    // A top-level AND: the parts that translate filter the rows, the rest
    // stays for memory.
    const auto* compound = predicate->predicateKind() == PredicateKind::Compound
                               ? static_cast<const CompoundPredicate*>(predicate.get())
                               : nullptr;
    if (!compound || compound->compoundPredicateType() != CompoundPredicateType::And) {
        result.residual = predicate;
        return result;
    }
    QStringList parts;
    std::vector<PredicatePtr> rest;
    for (const PredicatePtr& sub : compound->subpredicates()) {
        const std::size_t before = result.arguments.size();
        if (std::optional<QString> part = translator.translate(*sub, entity, alias)) {
            parts.push_back(QLatin1Char('(') + *part + QLatin1Char(')'));
        } else {
            result.arguments.resize(before);
            rest.push_back(sub);
        }
    }
    result.where = parts.join(QStringLiteral(" AND "));
    result.readsRelatedRows = translator.readsRelatedRows;
    result.residual = rest.size() == 1 ? rest.front() : CompoundPredicate::andPredicate(std::move(rest));
    return result;
}

QString translateSortDescriptorsToSql(const SqliteStoreSchema& schema, const EntityDescription& entity,
                                      const SortDescriptors& descriptors)
{
    QStringList terms;
    for (const SortDescriptor& descriptor : descriptors) {
        const PropertyDescription* property = entity.propertyForName(descriptor.key());
        const AttributeDescription* attribute = property ? property->asAttribute() : nullptr;
        if (!attribute || attribute->isTransient())
            return QString();
        const PropertyStorage& storage = schema.storage(entity).properties.at(attribute->index());
        if (storage.column < 0)
            return QString();
        QString term = QStringLiteral("\"t\".")
                       + predicatesql::quoted(schema.table(entity).columns.at(std::size_t(storage.column)).name);
        switch (predicatesql::valueClassOf(*attribute)) {
        case predicatesql::ValueClass::Number:
        case predicatesql::ValueClass::Date:
            if (descriptor.selector() != QLatin1String("compare:"))
                return QString();
            break;
        case predicatesql::ValueClass::Text: {
            const char* collation = nullptr;
            for (const auto& known : predicatesql::CollationSelectors) {
                if (descriptor.selector() == QLatin1String(known.selector))
                    collation = known.collation;
            }
            if (!collation)
                return QString();
            term += QStringLiteral(" COLLATE ") + QLatin1String(collation);
            break;
        }
        case predicatesql::ValueClass::None:
            return QString();
        }
        terms.push_back(term + (descriptor.ascending() ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    return terms.join(QStringLiteral(", "));
}

bool registerPredicateSqlFunctions(SqliteDatabase& database, ErrorPtr* error)
{
    sqlite3* handle = database.nativeHandle();
    if (!handle) {
        setError(error, makeSqliteError(SQLITE_MISUSE, QStringLiteral("The database is not open")));
        return false;
    }
    int rc = sqlite3_create_function_v2(handle, predicatesql::FunctionName, 4,
                                        SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                        predicatesql::predicateFunction, nullptr, nullptr, nullptr);
    for (const auto& known : predicatesql::CollationSelectors) {
        if (rc != SQLITE_OK)
            break;
        Comparator comparator = comparatorForSelector(QLatin1String(known.selector));
        if (!comparator)
            continue;
        // SQLite takes the comparator over only when the collation is made.
        auto owned = std::make_unique<Comparator>(std::move(comparator));
        rc = sqlite3_create_collation_v2(handle, known.collation, SQLITE_UTF16_ALIGNED, owned.get(),
                                         predicatesql::collationCompare, predicatesql::deleteComparator);
        if (rc == SQLITE_OK)
            owned.release();
    }
    if (rc != SQLITE_OK) {
        setError(error, makeSqliteError(rc, QString::fromUtf8(sqlite3_errmsg(handle))));
        return false;
    }
    return true;
}

} // namespace platform::detail
