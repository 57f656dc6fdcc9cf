#include "EventGlue/AUConversions.h"

#include "EventGlue/AUBoolean.h"
#include "EventGlue/AUData.h"
#include "EventGlue/AUDate.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AURecord.h"
#include "EventGlue/AUString.h"

std::optional<platform::FourCharCode> AURecordCodeForKey(const QString& key)
{
    if (key.isEmpty() || key.size() > 10)
        return std::nullopt;
    for (const QChar c : key) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    if (key.size() > 1 && key.front() == u'0')
        return std::nullopt;
    const qulonglong value = key.toULongLong();
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return platform::FourCharCode(std::uint32_t(value));
}

namespace auconversions {

std::shared_ptr<AUList> listOf(const platform::ValueArray& values)
{
    std::vector<AUDescriptorPtr> descriptors;
    descriptors.reserve(values.size());
    for (const platform::Value& value : values)
        descriptors.push_back(convertToDescriptor(value));
    return std::make_shared<AUList>(descriptors);
}

std::shared_ptr<AURecord> recordOf(const platform::ValueDictionary& dictionary)
{
    auto record = std::make_shared<AURecord>();
    std::shared_ptr<AUList> userFields;
    for (const auto& [key, value] : dictionary) {
        AUDescriptorPtr descriptor = convertToDescriptor(value);
        if (const auto code = AURecordCodeForKey(key)) {
            record->setDescriptor(std::move(descriptor), *code);
            continue;
        }
        if (!userFields)
            userFields = std::make_shared<AUList>();
        userFields->addDescriptor(std::make_shared<AUString>(key));
        userFields->addDescriptor(std::move(descriptor));
    }
    if (userFields)
        record->setDescriptor(userFields, platform::aetype::KeyUserFields);
    return record;
}

} // namespace auconversions

AUDescriptorPtr convertToDescriptor(const platform::Value& value)
{
    using Kind = platform::Value::Kind;
    switch (value.kind()) {
    case Kind::String:
        return std::make_shared<AUString>(value.string());
    case Kind::Boolean:
        return std::make_shared<AUBoolean>(value.toBool());
    case Kind::Integer:
    case Kind::Float:
    case Kind::Double:
        return std::make_shared<AUNumber>(value);
    case Kind::Date:
        return std::make_shared<AUDate>(value.toDate());
    case Kind::Data:
        return std::make_shared<AUData>(value.toData());
    case Kind::Array:
        return auconversions::listOf(value.array());
    case Kind::Set: {
        platform::ValueArray elements;
        for (const platform::Value& element : value.set())
            elements.push_back(element);
        return auconversions::listOf(elements);
    }
    case Kind::Dictionary:
        return auconversions::recordOf(value.dictionary());
    case Kind::Object:
        if (const auto convertible = std::dynamic_pointer_cast<AUDescriptorConvertible>(value.object()))
            return convertible->convertToDescriptor();
        return AUDescriptor::nullDescriptor();
    case Kind::Null:
    case Kind::None:
        break;
    }
    return AUDescriptor::nullDescriptor();
}
