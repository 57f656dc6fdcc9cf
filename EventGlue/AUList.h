#pragma once

// AUList: a 'list' descriptor. Elements of a list that arrived from outside
// are wrapped through the registry only when first asked for, and kept: a
// list of 10,000 items costs one count until its elements are read, and each
// element is wrapped at most once. The cache and the raw list always hold the
// same number of elements.
//
// One thread at a time: reading an element fills the cache.

#include "EventGlue/AUDescriptor.h"
#include "Platform/Foundation/Enumerator.h"
#include "Platform/Foundation/Range.h"

#include <vector>

class AUList : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUList, AUDescriptor, AUDescriptorClass)
public:
    static std::shared_ptr<AUList> listWithDescriptor(AUDescriptorPtr descriptor);
    static std::shared_ptr<AUList> listWithDescriptors(const std::vector<AUDescriptorPtr>& descriptors);

    AUList();
    // An empty list whose cache has room for `capacity` elements.
    explicit AUList(std::size_t capacity);
    explicit AUList(AUDescriptorPtr descriptor);
    explicit AUList(const std::vector<AUDescriptorPtr>& descriptors);
    explicit AUList(platform::AEDescriptor descriptor);

    std::size_t descriptorCount() const { return m_descriptors.size(); }
    // 0-based; an index beyond the last element throws a range exception.
    AUDescriptorPtr descriptorAtIndex(std::size_t index) const;
    std::vector<AUDescriptorPtr> allDescriptors() const;
    // Over allDescriptors(), as object values holding the descriptors.
    platform::Enumerator objectEnumerator() const;
    // The same element objects; throws "Invalid sublist range {2, 2}" when the
    // range ends beyond the last element.
    std::shared_ptr<AUList> sublistWithRange(platform::Range range) const;

    // 0 to count; a null descriptor throws "Attempt to insert nil descriptor in list".
    void insertDescriptor(AUDescriptorPtr descriptor, std::size_t index);
    void addDescriptor(AUDescriptorPtr descriptor);
    void addDescriptorsFromList(const AUList& list);
    void removeDescriptorAtIndex(std::size_t index);

    AUDescriptorPtr coerceToList() const override;
    // Each element's value in order; none when any element has none.
    platform::Value objectValue() const override;
    platform::Value propertyListValue() const override;
    QString description() const override;

private:
    platform::Value arrayValue(bool propertyList) const;

    // Null slots are elements not wrapped yet.
    mutable std::vector<AUDescriptorPtr> m_descriptors;
};
