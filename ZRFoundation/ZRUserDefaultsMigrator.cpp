#include "ZRFoundation/ZRUserDefaultsMigrator.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFileInfo>

#include <algorithm>

ZRUserDefaultsMigrator::ZRUserDefaultsMigrator(const QString& sourceDefaultsDomain)
    : m_sourceDefaultsDomain(sourceDefaultsDomain)
{
    if (sourceDefaultsDomain.isEmpty()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("No source domain specified for user defaults migration"));
    }
}

void ZRUserDefaultsMigrator::setMigratorBlock(MigratorBlock block, const QString& sourceKey)
{
    const auto existing = std::find_if(m_migratorBlocks.begin(), m_migratorBlocks.end(),
                                       [&](const auto& entry) { return entry.first == sourceKey; });
    if (existing != m_migratorBlocks.end())
        existing->second = std::move(block);
    else
        m_migratorBlocks.emplace_back(sourceKey, std::move(block));
}

void ZRUserDefaultsMigrator::setDestinationKey(const QString& destinationKey, const QString& sourceKey)
{
    setMigratorBlock(
        [destinationKey](const QString&, const platform::Value& value) {
            return std::optional<ZRKeyValuePair>(ZRKeyValuePair::pairWithKey(destinationKey, value));
        },
        sourceKey);
}

void ZRUserDefaultsMigrator::migrateAllKeysWithPrefix(const QString& prefix)
{
    for (const auto& [key, value] : sourceDomainDict()) {
        if (key.startsWith(prefix))
            setDestinationKey(key, key);
    }
}

void ZRUserDefaultsMigrator::migrateAllAutosavedToolbars()
{
    migrateAllKeysWithPrefix(QStringLiteral("NSToolbar Configuration "));
}

void ZRUserDefaultsMigrator::migrateAllAutosavedWindows()
{
    migrateAllKeysWithPrefix(QStringLiteral("NSWindow Frame "));
}

void ZRUserDefaultsMigrator::migrateAllAutosavedTableViews()
{
    migrateAllKeysWithPrefix(QStringLiteral("NSTableView "));
}

void ZRUserDefaultsMigrator::migrateSavePanelSettings()
{
    migrateAllKeysWithPrefix(QStringLiteral("NSNav"));
}

const platform::ValueDictionary& ZRUserDefaultsMigrator::sourceDomainDict()
{
    if (m_sourceDomainDict)
        return *m_sourceDomainDict;
    if (!m_readSourceDomainManually) {
        m_sourceDomainDict = platform::UserDefaults::standardUserDefaults()->persistentDomainForName(m_sourceDefaultsDomain);
        return *m_sourceDomainDict;
    }
    m_sourceDomainDict.emplace();
    const QString path = platform::StandardPaths::preferencesFile(m_sourceDefaultsDomain);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return *m_sourceDomainDict;
    platform::ErrorPtr error;
    const platform::Value plist = platform::readPropertyListFile(path, nullptr, &error);
    if (plist.isDictionary())
        m_sourceDomainDict = plist.dictionary();
    else
        qCWarning(platform::lcDefaults, "Preferences to migrate in %s cannot be read: %s", qUtf8Printable(path),
                  qUtf8Printable(error ? error->localizedDescription() : QStringLiteral("not a dictionary")));
    return *m_sourceDomainDict;
}

void ZRUserDefaultsMigrator::performMigration()
{
    const std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standardUserDefaults();
    const QString completedKey = migrationCompletedKey();
    if (defaults->boolForKey(completedKey))
        return;
    const platform::ValueDictionary& source = sourceDomainDict();
    for (const auto& [sourceKey, block] : m_migratorBlocks) {
        const auto found = source.find(sourceKey);
        const std::optional<ZRKeyValuePair> pair = block(sourceKey, found == source.end() ? platform::Value() : found->second);
        if (!pair || pair->key.isEmpty() || pair->value.isNone())
            continue;
        if (!defaults->setObject(pair->value, pair->key)) {
            qCWarning(platform::lcDefaults, "Migrated value for %s is not a property-list value and was left out",
                      qUtf8Printable(pair->key));
        }
    }
    defaults->setBool(true, completedKey);
    platform::ErrorPtr error;
    if (!defaults->synchronize(&error)) {
        qCWarning(platform::lcDefaults, "Migrated settings could not be saved yet: %s",
                  qUtf8Printable(error ? error->localizedDescription() : QString()));
    }
}

bool ZRUserDefaultsMigrator::isMigrationCompleted() const
{
    return platform::UserDefaults::standardUserDefaults()->boolForKey(migrationCompletedKey());
}

QString ZRUserDefaultsMigrator::migrationCompletedKey() const
{
    return QStringLiteral("ZRUserDefaultsMigrated.%1").arg(m_sourceDefaultsDomain);
}
