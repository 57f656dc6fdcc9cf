#include "EventGlue/AURecord.h"

#include "EventGlue/AUList.h"
#include "EventGlue/AUString.h"
#include "EventGlue/CUAdditions.h"

#include <QtCore/QStringList>

const AUDescriptorClass& AURecord::staticClass()
{
    static const AUDescriptorClassFor<AURecord> cls(platform::ClassBuilder<AURecord>(QStringLiteral("AURecord")));
    return cls;
}

AURecord::AURecord() : AUDescriptor(platform::AEDescriptor::createRecord()) {}

AURecord::AURecord(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}

std::size_t AURecord::descriptorCount() const
{
    std::int32_t count = 0;
    if (const platform::AEStatus status = m_descriptor.count(count))
        AURaiseStatusFailure("AECountItems", status);
    return std::size_t(count);
}

platform::ValueArray AURecord::allKeys() const
{
    platform::ValueArray keys;
    const std::size_t count = descriptorCount();
    keys.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        platform::AEDescriptor item;
        platform::FourCharCode key;
        if (m_descriptor.nthItem(std::int32_t(i), platform::aetype::Wildcard, item, &key) == platform::aestatus::NoError)
            keys.push_back(numberWithOSType(key));
    }
    return keys;
}

AUDescriptorPtr* AURecord::cachedDescriptor(platform::FourCharCode key) const
{
    for (auto& [cachedKey, descriptor] : m_descriptors) {
        if (cachedKey == key)
            return &descriptor;
    }
    return nullptr;
}

AUDescriptorPtr AURecord::descriptorForKey(platform::FourCharCode key) const
{
    if (const AUDescriptorPtr* cached = cachedDescriptor(key))
        return *cached;
    const platform::AEDescriptor* item = m_descriptor.itemForKey(key);
    if (!item) {
        if (!m_descriptor.isRecord())
            AURaiseStatusFailure("AEGetKeyDesc", platform::aestatus::WrongDataType);
        return nullptr;
    }
    AUDescriptorPtr wrapped = AUDescriptor::descriptorWithAEDesc(*item);
    if (m_descriptors.empty())
        m_descriptors.reserve(descriptorCount());
    m_descriptors.emplace_back(key, wrapped);
    return wrapped;
}

void AURecord::setDescriptor(AUDescriptorPtr descriptor, platform::FourCharCode key)
{
    if (!descriptor)
        throw platform::Exception(platform::Exception::InvalidArgument,
                                  QStringLiteral("Attempt to set nil descriptor in record"));
    if (const platform::AEStatus status = m_descriptor.putKeyedItem(key, descriptor->descriptor()))
        AURaiseStatusFailure("AEPutKeyDesc", status);
    if (AUDescriptorPtr* cached = cachedDescriptor(key))
        *cached = std::move(descriptor);
    else
        m_descriptors.emplace_back(key, std::move(descriptor));
}

AURecordEnumerator AURecord::descriptorEnumerator() const
{
    return AURecordEnumerator(std::static_pointer_cast<const AURecord>(shared_from_this()));
}

AUDescriptorPtr AURecord::coerceToRecord() const
{
    return self();
}

QString AURecord::recordKey(platform::FourCharCode key)
{
    return QString::number(key.value());
}

platform::Value AURecord::dictionaryValue(bool propertyList) const
{
    const auto valueOf = [propertyList](const AUDescriptor& descriptor) {
        return propertyList ? descriptor.propertyListValue() : descriptor.objectValue();
    };
    platform::ValueDictionary dictionary;
    for (const platform::Value& keyNumber : allKeys()) {
        const platform::FourCharCode key = typeValue(keyNumber);
        const AUDescriptorPtr value = descriptorForKey(key);
        if (!value)
            continue;
        if (key == platform::aetype::KeyUserFields) {
            const AUDescriptorPtr fields = value->coerceToList();
            const auto* list = dynamic_cast<const AUList*>(fields.get());
            if (!list)
                continue;
            for (std::size_t i = 0; i + 1 < list->descriptorCount(); i += 2) {
                const AUDescriptorPtr name = list->descriptorAtIndex(i)->coerceToString();
                const auto* nameString = dynamic_cast<const AUString*>(name.get());
                if (!nameString || nameString->stringValue().isNull())
                    continue;
                platform::Value fieldValue = valueOf(*list->descriptorAtIndex(i + 1));
                if (!fieldValue.isNone())
                    dictionary[nameString->stringValue()] = std::move(fieldValue);
            }
            continue;
        }
        platform::Value itemValue = valueOf(*value);
        if (!itemValue.isNone())
            dictionary[recordKey(key)] = std::move(itemValue);
    }
    return platform::Value(std::move(dictionary));
}

platform::Value AURecord::objectValue() const
{
    return dictionaryValue(false);
}

platform::Value AURecord::propertyListValue() const
{
    return dictionaryValue(true);
}

QString AURecord::description() const
{
    QStringList entries;
    for (const platform::Value& keyNumber : allKeys()) {
        const platform::FourCharCode key = typeValue(keyNumber);
        const AUDescriptorPtr value = descriptorForKey(key);
        entries << QStringLiteral("%1 = %2").arg(key.toString(), value ? value->description() : QStringLiteral("(null)"));
    }
    return QStringLiteral("{ ") + entries.join(QStringLiteral("; ")) + QStringLiteral("}");
}

AURecordEnumerator::AURecordEnumerator(std::shared_ptr<const AURecord> record) : m_record(std::move(record)) {}

AUDescriptorPtr AURecordEnumerator::nextObject()
{
    while (m_record && std::size_t(m_currentIndex) < m_record->descriptorCount()) {
        platform::AEDescriptor item;
        platform::FourCharCode key;
        const platform::AEStatus status =
            m_record->descriptor().nthItem(m_currentIndex + 1, platform::aetype::Wildcard, item, &key);
        ++m_currentIndex;
        if (status == platform::aestatus::NoError)
            return m_record->descriptorForKey(key);
    }
    return nullptr;
}
