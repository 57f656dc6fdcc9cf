#include "ZRFoundation/ZRSortDescriptorAdditions.h"

using platform::SortDescriptor;

SortDescriptor sortDescriptorWithKey(const QString& keyPath, bool ascending)
{
    return SortDescriptor(keyPath, ascending);
}

SortDescriptor sortDescriptorWithKey(const QString& keyPath, bool ascending, const QString& selector)
{
    return SortDescriptor(keyPath, ascending, selector);
}

SortDescriptor sortDescriptorByChangingKey(const SortDescriptor& descriptor, const QString& keyPath)
{
    return SortDescriptor(keyPath, descriptor.ascending(), descriptor.selector());
}

SortDescriptor sortDescriptorByChangingAscending(const SortDescriptor& descriptor, bool ascending)
{
    return descriptor.ascending() == ascending ? descriptor : descriptor.reversedSortDescriptor();
}
