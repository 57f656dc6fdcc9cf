// The archive readers and writers against the golden vectors, which were
// assembled by hand, independently of this code (ArchiveGoldenVectors.cpp).

#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "support/TestSupport.h"

#include "ArchiveGoldenVectors.h"
#include "ArchiveTestClasses.h"

#include <gtest/gtest.h>

using platform::ErrorPtr;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace archivegoldenreaderstest {

// The vectors' neutral form of a decoded value: objects of other classes as
// dictionaries with "$class" (as archived) and their entries or values.
Value goldenForm(const Value& value)
{
    if (value.isArray()) {
        ValueArray elements;
        for (const Value& element : value.array())
            elements.push_back(goldenForm(element));
        return Value(std::move(elements));
    }
    if (value.isDictionary()) {
        ValueDictionary entries;
        for (const auto& [key, element] : value.dictionary())
            entries[key] = goldenForm(element);
        return Value(std::move(entries));
    }
    if (!value.isObject())
        return value;
    if (const auto condition = value.objectAs<archivetest::Condition>())
        return Value(ValueDictionary{{"$class", "Filter"}, {"$values", Value(ValueArray{goldenForm(condition->dictionary())})}});
    if (const auto keys = value.objectAs<archivetest::KeyList>()) {
        const Value dictionary(ValueDictionary{{"KeyList", Value(keys->keyList())}});
        return Value(ValueDictionary{{"$class", "KeyMgr"}, {"$values", Value(ValueArray{dictionary})}});
    }
    if (const auto rows = value.objectAs<archivetest::RowIdList>())
        return Value(ValueDictionary{{"$class", "HgRidList"}, {"data", Value(rows->data())}});
    if (const auto color = value.objectAs<platform::Color>()) {
        ValueArray components;
        for (double c : color->components())
            components.push_back(Value(c));
        return Value(ValueDictionary{{"$class", "NSColor"},
                                     {"colorSpace", Value(static_cast<int>(color->space()))},
                                     {"components", Value(std::move(components))}});
    }
    return value;
}

// Strict mode from the vector's archived class names: the property-list kinds
// are always allowed, so only coded classes need listing.
void allowGoldenClasses(platform::Decoder& decoder, const QStringList& names)
{
    QList<const platform::Class*> allowed;
    for (const QString& name : names) {
        if (name == QLatin1String("HgRidList"))
            allowed.append(&archivetest::RowIdList::staticClass());
        else if (name == QLatin1String("Filter"))
            allowed.append(&archivetest::Condition::staticClass());
        else if (name == QLatin1String("KeyMgr"))
            allowed.append(&archivetest::KeyList::staticClass());
    }
    decoder.setAllowedClasses(allowed);
}

// Checks a decoding against the vector; true when it decoded (and the
// value is worth writing back), false when it was to be refused.
bool decodedAsGolden(const archivegolden::ArchiveGoldenVector& vector, const Value& decoded, const ErrorPtr& error)
{
    if (vector.expected.isNone()) {
        EXPECT_FALSE(decoded.hasValue());
        EXPECT_NE(error, nullptr);
        return false;
    }
    EXPECT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    EXPECT_EQ(goldenForm(decoded), vector.expected);
    return error == nullptr;
}

// The condition classes under iPhoto's names, with a context for them.
void configureConditionReader(platform::TypedStreamUnarchiver& unarchiver, archivetest::ConditionContext& context)
{
    unarchiver.setClass(QStringLiteral("Filter"), archivetest::Condition::staticClass());
    unarchiver.setClass(QStringLiteral("KeyMgr"), archivetest::KeyList::staticClass());
    unarchiver.setContext(archivetest::ConditionContextKey, Value::fromObject(&context));
}

TEST(ArchiveGoldenReadersTest, KeyedVectorsDecodeToTheirValuesAndWriteBackEqual)
{
    for (const auto& vector : archivegolden::keyedArchiveGoldenVectors()) {
        SCOPED_TRACE(vector.name);
        platform::KeyedUnarchiver unarchiver(vector.bytes);
        unarchiver.setClass(QStringLiteral("HgRidList"), archivetest::RowIdList::staticClass());
        if (!vector.allowedClasses.isEmpty())
            allowGoldenClasses(unarchiver, vector.allowedClasses);
        ErrorPtr error;
        const Value decoded = unarchiver.decodeRootObject(&error);
        if (!decodedAsGolden(vector, decoded, error))
            continue;

        // Written by the keyed writer and read again: the same value.
        const QByteArray written = platform::KeyedArchiver::archivedData(decoded, &error);
        ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
        EXPECT_EQ(goldenForm(platform::KeyedUnarchiver::unarchiveObject(written, &error)), vector.expected);
        EXPECT_EQ(error, nullptr);
    }
}

TEST(ArchiveGoldenReadersTest, KeyedReadWithoutTheSubstitutionFails)
{
    for (const auto& vector : archivegolden::keyedArchiveGoldenVectors()) {
        if (!vector.bytes.contains("HgRidList"))
            continue;
        SCOPED_TRACE(vector.name);
        ErrorPtr error;
        EXPECT_FALSE(platform::KeyedUnarchiver::unarchiveObject(vector.bytes, &error).hasValue());
        EXPECT_NE(error, nullptr);
    }
}

TEST(ArchiveGoldenReadersTest, TypedStreamVectorsDecodeWithTheirContextAndWriteBackEqual)
{
    for (const auto& vector : archivegolden::typedStreamGoldenVectors()) {
        SCOPED_TRACE(vector.name);
        auto context = std::make_shared<archivetest::ConditionContext>();
        platform::TypedStreamUnarchiver unarchiver(vector.bytes);
        configureConditionReader(unarchiver, *context);
        if (!vector.allowedClasses.isEmpty())
            allowGoldenClasses(unarchiver, vector.allowedClasses);
        ErrorPtr error;
        const Value decoded = unarchiver.decodeRootObject(&error);
        if (!decodedAsGolden(vector, decoded, error))
            continue;
        for (const Value& made : context->made)
            EXPECT_EQ(made.objectAs<archivetest::Condition>()->context(), context.get());

        const QByteArray written = platform::TypedStreamArchiver::archivedData(decoded, &error);
        ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
        if (vector.writerOutput) {
            EXPECT_EQ(written.toHex(' '), vector.bytes.toHex(' '));
        }
        platform::TypedStreamUnarchiver again(written);
        configureConditionReader(again, *context);
        EXPECT_EQ(goldenForm(again.decodeRootObject(&error)), vector.expected);
        EXPECT_EQ(error, nullptr);
    }
}

} // namespace archivegoldenreaderstest
