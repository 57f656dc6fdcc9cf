#pragma once

// Coded classes of the archive tests, shaped like the program's own: an
// identifier list keyed by "IDs" (raw little-endian 64-bit integers), a key
// list that codes one unkeyed dictionary with "KeyList", and a condition that
// needs a context from its decoder and decodes one unkeyed dictionary.

#include "Platform/Foundation/CodedClass.h"
#include "Platform/Foundation/Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace archivetest {

class IDList : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(IDList, platform::Object, platform::CodedClass<IDList>)
public:
    IDList() = default;
    explicit IDList(std::vector<std::int64_t> ids) : m_ids(std::move(ids)) {}
    const std::vector<std::int64_t>& ids() const { return m_ids; }

    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override { return m_ids.size(); }

    static std::shared_ptr<IDList> makeWithCoder(platform::Decoder& decoder);
    void encodeWithCoder(platform::Encoder& encoder) const;

private:
    std::vector<std::int64_t> m_ids;
};

class KeyList : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(KeyList, platform::Object, platform::CodedClass<KeyList>)
public:
    KeyList() = default;
    explicit KeyList(QByteArray keyList) : m_keyList(std::move(keyList)) {}
    const QByteArray& keyList() const { return m_keyList; }

    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override { return static_cast<std::size_t>(m_keyList.size()); }

    static std::shared_ptr<KeyList> makeWithCoder(platform::Decoder& decoder);
    void encodeWithCoder(platform::Encoder& encoder) const;

private:
    QByteArray m_keyList;
};

// A row-id list: one object, data, under "data".
class RowIdList : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(RowIdList, platform::Object, platform::CodedClass<RowIdList>)
public:
    RowIdList() = default;
    explicit RowIdList(QByteArray data) : m_data(std::move(data)) {}
    const QByteArray& data() const { return m_data; }

    static std::shared_ptr<RowIdList> makeWithCoder(platform::Decoder& decoder);
    void encodeWithCoder(platform::Encoder& encoder) const;

private:
    QByteArray m_data;
};

// The context key a Condition reads, and the object kept there in the tests.
extern const QString ConditionContextKey;
class ConditionContext : public platform::Object
{
public:
    std::vector<platform::Value> made;
};

class Condition : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(Condition, platform::Object, platform::CodedClass<Condition>)
public:
    platform::Value dictionary() const { return m_dictionary; }
    ConditionContext* context() const { return m_context; }

    // Without a context under ConditionContextKey it throws, as a class that
    // must create its objects somewhere does.
    static std::shared_ptr<Condition> makeWithCoder(platform::Decoder& decoder);
    void encodeWithCoder(platform::Encoder& encoder) const;

private:
    platform::Value m_dictionary;
    ConditionContext* m_context = nullptr;
};

} // namespace archivetest

// Helpers of the archive tests.
namespace archivetest {

// Bytes from hexadecimal digits (spaces allowed), and from text.
QByteArray hex(const char* digits);
QByteArray text(const char* characters);

// The bytes with one to four random changes: a byte replaced (anywhere, or
// among the last 64, where binary property lists keep their offsets), a byte
// inserted or removed, or the rest cut off.
QByteArray mutatedArchive(QByteArray bytes, std::mt19937& random);

// A value written by one writer and read back by its reader, expecting no error.
template <class Archiver, class Unarchiver>
platform::Value archiveRoundTrip(const platform::Value& value)
{
    platform::ErrorPtr error;
    const QByteArray bytes = Archiver::archivedData(value, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->localizedDescription().toStdString() : std::string());
    const platform::Value back = Unarchiver::unarchiveObject(bytes, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->localizedDescription().toStdString() : std::string());
    return back;
}

// Arrays of one element inside each other, `levels` deep.
platform::Value nestedArrayValue(int levels);

// The decoding answered nothing and a read-corrupt error whose reason holds `reasonPart`.
void expectDecodingFailed(const platform::Decoder& decoder, const platform::Value& result,
                          const platform::ErrorPtr& error, const char* reasonPart);

// Writing the value gives no data and an invalid-value error whose text holds `reasonPart`.
template <class Archiver>
void expectArchivingFails(const platform::Value& value, const char* reasonPart)
{
    platform::ErrorPtr error;
    EXPECT_TRUE(Archiver::archivedData(value, &error).isEmpty());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), platform::CoderError::InvalidValue);
    EXPECT_TRUE(error->localizedDescription().contains(QLatin1String(reasonPart)))
        << error->localizedDescription().toStdString();
}

} // namespace archivetest
