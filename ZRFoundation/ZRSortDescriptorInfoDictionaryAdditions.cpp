#include "ZRFoundation/ZRSortDescriptorInfoDictionaryAdditions.h"

#include "Platform/Foundation/Comparator.h"

namespace zrsortdescriptorinfodictionary {

const QString KeyKey = QStringLiteral("key");
const QString AscendingKey = QStringLiteral("ascending");
const QString SelectorKey = QStringLiteral("selector");
const QString ClassKey = QStringLiteral("class");
const QString DefaultSelector = QStringLiteral("compare:");

} // namespace zrsortdescriptorinfodictionary

std::optional<platform::SortDescriptor> sortDescriptorFromInfoDictionary(const platform::Value& info)
{
    using namespace zrsortdescriptorinfodictionary;
    if (!info.isDictionary())
        return std::nullopt;
    const platform::Value key = info.value(KeyKey);
    const platform::Value selector = info.value(SelectorKey);
    // A name no comparison answers to would throw at the first sort.
    const QString comparison = selector.isString() && platform::comparatorForSelector(selector.string())
                                   ? selector.string()
                                   : DefaultSelector;
    return platform::SortDescriptor(key.isString() ? key.string() : QString(), info.value(AscendingKey).toBool(),
                                    comparison);
}

platform::ValueDictionary infoDictionary(const platform::SortDescriptor& descriptor)
{
    using namespace zrsortdescriptorinfodictionary;
    if (descriptor.key().isEmpty())
        return {};
    return {{KeyKey, platform::Value(descriptor.key())},
            {AscendingKey, platform::Value(descriptor.ascending())},
            {SelectorKey, platform::Value(descriptor.selector())},
            {ClassKey, platform::Value(QStringLiteral("SortDescriptor"))}};
}
