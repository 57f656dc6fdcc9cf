#pragma once

// Coded classes of the archive tests, shaped like the program's own: an
// identifier list keyed by "IDs" (raw little-endian 64-bit integers), a key
// list that codes one unkeyed dictionary with "KeyList", and a condition that
// needs a context from its decoder and decodes one unkeyed dictionary.

#include "Platform/Foundation/CodedClass.h"
#include "Platform/Foundation/Object.h"

#include <cstdint>
#include <memory>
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
