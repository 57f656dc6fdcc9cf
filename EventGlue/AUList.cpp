#include "EventGlue/AUList.h"

#include "Platform/Foundation/Enumerator.h"

const AUDescriptorClass& AUList::staticClass()
{
    static const AUDescriptorClassFor<AUList> cls(platform::ClassBuilder<AUList>(QStringLiteral("AUList")));
    return cls;
}

std::shared_ptr<AUList> AUList::listWithDescriptor(AUDescriptorPtr descriptor)
{
    return std::make_shared<AUList>(std::move(descriptor));
}

std::shared_ptr<AUList> AUList::listWithDescriptors(const std::vector<AUDescriptorPtr>& descriptors)
{
    return std::make_shared<AUList>(descriptors);
}

AUList::AUList() : AUList(std::size_t(4)) {}

AUList::AUList(std::size_t capacity) : AUDescriptor(platform::AEDescriptor::createList())
{
    m_descriptors.reserve(capacity);
}

AUList::AUList(AUDescriptorPtr descriptor) : AUList(std::size_t(2))
{
    addDescriptor(std::move(descriptor));
}

AUList::AUList(const std::vector<AUDescriptorPtr>& descriptors) : AUList(descriptors.size() * 3 / 2)
{
    for (const AUDescriptorPtr& descriptor : descriptors)
        addDescriptor(descriptor);
}

AUList::AUList(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor))
{
    std::int32_t count = 0;
    if (const platform::AEStatus status = m_descriptor.count(count))
        AURaiseStatusFailure("AECountItems", status);
    m_descriptors.resize(std::size_t(count));
}

AUDescriptorPtr AUList::descriptorAtIndex(std::size_t index) const
{
    if (index >= m_descriptors.size())
        throw platform::Exception(platform::Exception::RangeError,
                                  QStringLiteral("Index %1 beyond bounds [0 .. %2] of list")
                                      .arg(index)
                                      .arg(qint64(m_descriptors.size()) - 1));
    AUDescriptorPtr& slot = m_descriptors[index];
    if (!slot) {
        const platform::AEDescriptor* item = m_descriptor.itemAt(std::int32_t(index + 1));
        if (!item)
            AURaiseStatusFailure("AEGetNthDesc", platform::aestatus::BadListItem);
        slot = AUDescriptor::descriptorWithAEDesc(*item);
    }
    return slot;
}

std::vector<AUDescriptorPtr> AUList::allDescriptors() const
{
    std::vector<AUDescriptorPtr> all;
    all.reserve(m_descriptors.size());
    for (std::size_t i = 0; i < m_descriptors.size(); ++i)
        all.push_back(descriptorAtIndex(i));
    return all;
}

platform::Enumerator AUList::objectEnumerator() const
{
    platform::ValueArray values;
    for (const AUDescriptorPtr& descriptor : allDescriptors())
        values.push_back(platform::Value(descriptor));
    return platform::Enumerator::overArray(std::move(values));
}

std::shared_ptr<AUList> AUList::sublistWithRange(platform::Range range) const
{
    if (!range.fitsIn(m_descriptors.size()))
        throw platform::Exception(platform::Exception::RangeError,
                                  QStringLiteral("Invalid sublist range {%1, %2}").arg(range.location).arg(range.length));
    auto sublist = std::make_shared<AUList>(range.length);
    for (std::size_t i = range.location; i < range.end(); ++i)
        sublist->addDescriptor(descriptorAtIndex(i));
    return sublist;
}

void AUList::insertDescriptor(AUDescriptorPtr descriptor, std::size_t index)
{
    if (!descriptor)
        throw platform::Exception(platform::Exception::InvalidArgument,
                                  QStringLiteral("Attempt to insert nil descriptor in list"));
    if (index > m_descriptors.size())
        throw platform::Exception(platform::Exception::RangeError,
                                  QStringLiteral("Index %1 beyond bounds [0 .. %2] for insertion in list")
                                      .arg(index)
                                      .arg(m_descriptors.size()));
    if (const platform::AEStatus status = m_descriptor.insertItem(std::int32_t(index + 1), descriptor->descriptor()))
        AURaiseStatusFailure("AEPutDesc", status);
    m_descriptors.insert(m_descriptors.begin() + std::ptrdiff_t(index), std::move(descriptor));
}

void AUList::addDescriptor(AUDescriptorPtr descriptor)
{
    insertDescriptor(std::move(descriptor), m_descriptors.size());
}

void AUList::addDescriptorsFromList(const AUList& list)
{
    for (const AUDescriptorPtr& descriptor : list.allDescriptors())
        addDescriptor(descriptor);
}

void AUList::removeDescriptorAtIndex(std::size_t index)
{
    if (index >= m_descriptors.size())
        throw platform::Exception(platform::Exception::RangeError,
                                  QStringLiteral("Index %1 beyond bounds [0 .. %2] of list")
                                      .arg(index)
                                      .arg(qint64(m_descriptors.size()) - 1));
    if (const platform::AEStatus status = m_descriptor.deleteItem(std::int32_t(index + 1)))
        AURaiseStatusFailure("AEDeleteItem", status);
    m_descriptors.erase(m_descriptors.begin() + std::ptrdiff_t(index));
}

AUDescriptorPtr AUList::coerceToList() const
{
    return self();
}

platform::Value AUList::arrayValue(bool propertyList) const
{
    platform::ValueArray values;
    values.reserve(m_descriptors.size());
    for (std::size_t i = 0; i < m_descriptors.size(); ++i) {
        const AUDescriptorPtr element = descriptorAtIndex(i);
        platform::Value value = propertyList ? element->propertyListValue() : element->objectValue();
        if (value.isNone())
            return platform::Value();
        values.push_back(std::move(value));
    }
    return platform::Value(std::move(values));
}

platform::Value AUList::objectValue() const
{
    return arrayValue(false);
}

platform::Value AUList::propertyListValue() const
{
    return arrayValue(true);
}

QString AUList::description() const
{
    return objectValue().description();
}
