#include "Varnel/Source/Duplicates/VLSortCriterion.h"

#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRSortDescriptorInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueCoding.h"

#include <exception>

namespace vlsortcriterion {

const QString SortDescriptorKey = QStringLiteral("sortDescriptor");

} // namespace vlsortcriterion

const platform::Class& VLSortCriterion::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLSortCriterion>(QStringLiteral("VLSortCriterion")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLSortCriterion);

VLSortCriterion::VLSortCriterion() = default;

VLSortCriterion::~VLSortCriterion() = default;

bool VLSortCriterion::initWithInfoDictionary(const platform::ValueDictionary& info)
{
    if (!VLDuplicateCriterion::initWithInfoDictionary(info))
        return false;
    const auto found = info.find(vlsortcriterion::SortDescriptorKey);
    if (found != info.end())
        setSortDescriptor(sortDescriptorFromInfoDictionary(found->second));
    return true;
}

platform::ValueDictionary VLSortCriterion::infoDictionary() const
{
    platform::ValueDictionary info = VLDuplicateCriterion::infoDictionary();
    if (m_sortDescriptor)
        info[vlsortcriterion::SortDescriptorKey] = platform::Value(::infoDictionary(*m_sortDescriptor));
    return info;
}

std::shared_ptr<VLDuplicateCriterion> VLSortCriterion::copyWithZone() const
{
    auto copy = VLDuplicateCriterion::copyWithZone();
    static_cast<VLSortCriterion&>(*copy).setSortDescriptor(m_sortDescriptor);
    return copy;
}

bool VLSortCriterion::isEqual(const platform::Object& other) const
{
    if (!VLDuplicateCriterion::isEqual(other))
        return false;
    const auto* criterion = dynamic_cast<const VLSortCriterion*>(&other);
    return criterion && criterion->m_sortDescriptor == m_sortDescriptor;
}

platform::ValueDictionary VLSortCriterion::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLDuplicateCriterion::debugDictionary();
    dictionary[vlsortcriterion::SortDescriptorKey] =
        m_sortDescriptor ? platform::Value(m_sortDescriptor->description()) : platform::Value();
    return dictionary;
}

void VLSortCriterion::setOperator(const platform::Value& operatorNumber)
{
    VLDuplicateCriterion::setOperator(operatorNumber);
    if (!m_sortDescriptor)
        return;
    const bool ascending = !this->operatorNumber().toBool();
    m_sortDescriptor = platform::SortDescriptor(m_sortDescriptor->key(), ascending, m_sortDescriptor->selector());
}

VLPhotoSet VLSortCriterion::choosePhotosFromSet(const VLPhotoSet& photos) const
{
    if (photos.empty() || !m_sortDescriptor)
        return {};
    const QString& keyPath = m_sortDescriptor->key();
    try {
        // Each photo's value once; the first of the sorted values is the one to share.
        platform::ValueArray values;
        values.reserve(photos.size());
        for (VLPhoto* photo : photos)
            values.push_back(platform::valueForKeyPath(platform::Value::fromObject(photo), keyPath));
        platform::ValueArray sorted = values;
        platform::SortDescriptor byValue(QString(), m_sortDescriptor->ascending(), m_sortDescriptor->selector());
        platform::sortValues(sorted, {byValue});
        const platform::Value& first = sorted.front();
        VLPhotoSet chosen;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] == first)
                chosen.insert(photos.photos()[i]);
        }
        return chosen;
    } catch (const std::exception& exception) {
        // Values the comparison cannot order (a text against a number): nothing is chosen.
        if (const auto log = ZRLogManager::defaultManager()->debugLogger())
            log->logInfo(QStringLiteral("Sort criterion %@ could not order the photos: %@"), identifier(),
                         QString::fromUtf8(exception.what()));
        return {};
    }
}
