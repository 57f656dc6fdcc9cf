#include "Varnel/Source/VLManagedObject/VLEntityKeyInfo.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/PropertyList.h"

#include <mutex>

namespace vlentitykeyinfo {

std::mutex factoryMutex;
VLEntityKeyInfo::FormatterFactory& installedFactory()
{
    static VLEntityKeyInfo::FormatterFactory factory;
    return factory;
}

} // namespace vlentitykeyinfo

void VLEntityKeyInfo::setFormatterFactory(FormatterFactory factory)
{
    std::lock_guard lock(vlentitykeyinfo::factoryMutex);
    vlentitykeyinfo::installedFactory() = std::move(factory);
}

VLEntityKeyInfo::VLEntityKeyInfo(const platform::Value& info)
{
    if (!info.isDictionary())
        return;
    FormatterFactory factory;
    {
        std::lock_guard lock(vlentitykeyinfo::factoryMutex);
        factory = vlentitykeyinfo::installedFactory();
    }
    m_table = info.dictionary();
    for (auto& [className, classEntry] : m_table) {
        if (!classEntry.isDictionary())
            continue;
        for (auto& [key, keyEntry] : classEntry.mutableDictionary()) {
            if (!keyEntry.isDictionary() || !keyEntry.contains(QStringLiteral("formatter")))
                continue;
            platform::ValueDictionary& entry = keyEntry.mutableDictionary();
            const platform::Value description = entry[QStringLiteral("formatter")];
            std::shared_ptr<platform::Formatter> formatter;
            if (factory && description.isDictionary())
                formatter = factory(description.dictionary());
            if (formatter)
                entry[QStringLiteral("formatter")] = platform::Value(std::move(formatter));
            else
                entry.erase(QStringLiteral("formatter"));
        }
    }
}

VLEntityKeyInfo VLEntityKeyInfo::withContentsOfFile(const QString& path)
{
    if (path.isEmpty())
        return VLEntityKeyInfo();
    return VLEntityKeyInfo(platform::readPropertyListFile(path, nullptr, nullptr));
}

const VLEntityKeyInfo& VLEntityKeyInfo::shared()
{
    static const VLEntityKeyInfo info = withContentsOfFile(
        platform::Bundle::main()->pathForResource(QStringLiteral("EntityKeyInfo"), QStringLiteral("plist")));
    return info;
}

platform::Value VLEntityKeyInfo::entityKeyInfo(const QString& className) const
{
    const auto found = m_table.find(className);
    return found == m_table.end() ? platform::Value() : found->second;
}

platform::Value VLEntityKeyInfo::keyEntry(const QString& className, const QString& key) const
{
    const auto found = m_table.find(className);
    return found == m_table.end() ? platform::Value() : found->second.value(key);
}

QString VLEntityKeyInfo::localizedNameForKey(const QString& className, const QString& key) const
{
    const platform::Value name = keyEntry(className, key).value(QStringLiteral("localizedName"));
    return name.isString() ? name.string() : QString();
}

std::shared_ptr<platform::Formatter> VLEntityKeyInfo::formatterForKey(const QString& className,
                                                                      const QString& key) const
{
    return keyEntry(className, key).value(QStringLiteral("formatter")).objectAs<platform::Formatter>();
}
