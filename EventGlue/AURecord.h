#pragma once

// AURecord: a 'reco' descriptor, items keyed by four-character codes, with
// AppleScript's user-defined fields under 'usrf' as a list of alternating
// names and values. Items are wrapped when first read by key and kept.
//
// objectValue() is a dictionary: a 'usrf' field under its name, any other item
// under its code, and items whose value is none left out. Dictionaries are
// keyed by strings, so a code key is the code's number in decimal
// ("1634493037" for 'albm', recordKey()); convertToDescriptor() of a
// dictionary takes such keys back to codes and every other key to a user
// field (AUConversions.h). User field names are identifiers, never plain
// numbers, so the two do not meet.
//
// One thread at a time: reading an item fills the cache.

#include "EventGlue/AUDescriptor.h"

#include <utility>
#include <vector>

class AURecordEnumerator;

class AURecord : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AURecord, AUDescriptor, AUDescriptorClass)
public:
    AURecord();
    explicit AURecord(platform::AEDescriptor descriptor);

    std::size_t descriptorCount() const;
    // The keys of the items in item order, as numbers (numberWithOSType()).
    platform::ValueArray allKeys() const;
    // Null when the record has no such item (nothing is cached then).
    AUDescriptorPtr descriptorForKey(platform::FourCharCode key) const;
    void setDescriptor(AUDescriptorPtr descriptor, platform::FourCharCode key);
    AURecordEnumerator descriptorEnumerator() const;

    AUDescriptorPtr coerceToRecord() const override;
    platform::Value objectValue() const override;
    platform::Value propertyListValue() const override;
    // "{ 'key' = value; 'key' = value}"
    QString description() const override;

    // The dictionary key of a record item's code: the number's decimal text
    // ("1634493037" for 'albm'), since dictionaries are keyed by strings.
    static QString recordKey(platform::FourCharCode key);

private:
    platform::Value dictionaryValue(bool propertyList) const;

    AUDescriptorPtr* cachedDescriptor(platform::FourCharCode key) const;

    // Items read or written so far. Records are small: a vector searched in
    // order costs far less than a hash table per record in a reply of
    // thousands of them.
    mutable std::vector<std::pair<platform::FourCharCode, AUDescriptorPtr>> m_descriptors;
};

// Walks a record's values in item order.
class AURecordEnumerator
{
public:
    explicit AURecordEnumerator(std::shared_ptr<const AURecord> record);

    // Null once every item was given.
    AUDescriptorPtr nextObject();
    std::int32_t currentIndex() const { return m_currentIndex; }

private:
    std::shared_ptr<const AURecord> m_record;
    std::int32_t m_currentIndex = 0;
};
