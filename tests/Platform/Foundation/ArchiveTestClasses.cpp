#include "ArchiveTestClasses.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QtEndian>

namespace archivetest {

const platform::CodedClass<IDList>& IDList::staticClass()
{
    static const platform::CodedClass<IDList> cls(platform::ClassBuilder<IDList>("ArchiveTestIDList").factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(IDList);

bool IDList::isEqual(const platform::Object& other) const
{
    const auto* list = dynamic_cast<const IDList*>(&other);
    return list && list->m_ids == m_ids;
}

std::shared_ptr<IDList> IDList::makeWithCoder(platform::Decoder& decoder)
{
    const QByteArray bytes = decoder.decodeBytes(QStringLiteral("IDs"));
    std::vector<std::int64_t> ids;
    for (qsizetype at = 0; at + 8 <= bytes.size(); at += 8)
        ids.push_back(qFromLittleEndian<qint64>(bytes.constData() + at));
    return std::make_shared<IDList>(std::move(ids));
}

void IDList::encodeWithCoder(platform::Encoder& encoder) const
{
    QByteArray bytes(static_cast<qsizetype>(m_ids.size() * 8), '\0');
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        qToLittleEndian<qint64>(m_ids[i], bytes.data() + i * 8);
    encoder.encodeBytes(bytes, QStringLiteral("IDs"));
}

const platform::CodedClass<KeyList>& KeyList::staticClass()
{
    static const platform::CodedClass<KeyList> cls(platform::ClassBuilder<KeyList>("ArchiveTestKeyList").factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(KeyList);

bool KeyList::isEqual(const platform::Object& other) const
{
    const auto* list = dynamic_cast<const KeyList*>(&other);
    return list && list->m_keyList == m_keyList;
}

std::shared_ptr<KeyList> KeyList::makeWithCoder(platform::Decoder& decoder)
{
    const platform::Value dictionary = decoder.decodeObject();
    return std::make_shared<KeyList>(dictionary.value(QStringLiteral("KeyList")).toData());
}

void KeyList::encodeWithCoder(platform::Encoder& encoder) const
{
    platform::ValueDictionary dictionary;
    dictionary[QStringLiteral("KeyList")] = platform::Value(m_keyList);
    encoder.encodeObject(platform::Value(std::move(dictionary)));
}

const platform::CodedClass<RowIdList>& RowIdList::staticClass()
{
    static const platform::CodedClass<RowIdList> cls(platform::ClassBuilder<RowIdList>("ArchiveTestRowIdList").factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(RowIdList);

std::shared_ptr<RowIdList> RowIdList::makeWithCoder(platform::Decoder& decoder)
{
    const platform::Value data = decoder.decodeObject(QStringLiteral("data"));
    if (!data.isData() && !decoder.hasFailed())
        decoder.failWithReason(QStringLiteral("a row-id list without data"));
    return std::make_shared<RowIdList>(data.toData());
}

void RowIdList::encodeWithCoder(platform::Encoder& encoder) const
{
    encoder.encodeObject(platform::Value(m_data), QStringLiteral("data"));
}

const QString ConditionContextKey = QStringLiteral("ArchiveTestConditionContextKey");

const platform::CodedClass<Condition>& Condition::staticClass()
{
    static const platform::CodedClass<Condition> cls(platform::ClassBuilder<Condition>("ArchiveTestCondition"));
    return cls;
}
PLATFORM_REGISTER_CLASS(Condition);

std::shared_ptr<Condition> Condition::makeWithCoder(platform::Decoder& decoder)
{
    auto* context = dynamic_cast<ConditionContext*>(decoder.context(ConditionContextKey).object().get());
    if (!context) {
        throw platform::Exception(platform::Exception::InternalInconsistency,
                                  QStringLiteral("No context found when trying to unarchive a condition"));
    }
    auto condition = std::make_shared<Condition>();
    condition->m_dictionary = decoder.decodeObject();
    condition->m_context = context;
    context->made.push_back(platform::Value(condition));
    return condition;
}

void Condition::encodeWithCoder(platform::Encoder& encoder) const
{
    encoder.encodeObject(m_dictionary);
}

} // namespace archivetest

namespace archivetest {

QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

QByteArray text(const char* characters)
{
    return QByteArray(characters);
}

QByteArray mutatedArchive(QByteArray bytes, std::mt19937& random)
{
    const int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations && !bytes.isEmpty(); ++m) {
        const qsizetype at = static_cast<qsizetype>(random() % static_cast<unsigned>(bytes.size()));
        switch (random() % 5) {
        case 0:
            bytes[at] = static_cast<char>(random());
            break;
        case 1:
            bytes[bytes.size() - 1 - at % std::min<qsizetype>(bytes.size(), 64)] = static_cast<char>(random());
            break;
        case 2:
            bytes.insert(at, static_cast<char>(random()));
            break;
        case 3:
            bytes.remove(at, 1);
            break;
        default:
            bytes.truncate(at);
            break;
        }
    }
    return bytes;
}

platform::Value nestedArrayValue(int levels)
{
    platform::Value value(platform::ValueArray{});
    for (int i = 1; i < levels; ++i)
        value = platform::Value(platform::ValueArray{value});
    return value;
}

void expectDecodingFailed(const platform::Decoder& decoder, const platform::Value& result,
                          const platform::ErrorPtr& error, const char* reasonPart)
{
    EXPECT_FALSE(result.hasValue());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), platform::CoderError::ReadCorrupt);
    EXPECT_TRUE(decoder.failureReason().contains(QLatin1String(reasonPart))) << decoder.failureReason().toStdString();
}

} // namespace archivetest
