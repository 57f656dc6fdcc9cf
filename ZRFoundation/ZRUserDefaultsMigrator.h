#pragma once

// Carries the settings of the application's previous major version over into
// its own user defaults, once per source domain.
//
// The caller registers, per source key, how the key and its value become a
// destination key and value, then calls performMigration(). That runs every
// conversion (in the order of registration; a replaced conversion keeps its
// place), stores each pair that has both a key and a value in the standard
// user defaults, replacing what is there, and sets the completion flag
// "ZRUserDefaultsMigrated.<source domain>", whatever the conversions did.
// Once the flag is set, later runs do nothing, even if the source changed.
//
// The source is read on first use and kept: the persistent domain of that
// name as the standard user defaults give it, or, with
// setReadSourceDomainManually(true), the property list in
// StandardPaths::preferencesFile(domain). A missing domain or file reads as
// empty: every conversion receives no value, and the flag is still set.
//
//     ZRUserDefaultsMigrator migrator("com.quillfen.Varnel3");
//     migrator.setDestinationKey("iPhotoTimeout", "Timeout");
//     migrator.migrateAllAutosavedWindows();
//     migrator.performMigration();
//
// Made, filled and run in one go at start-up, on one thread.

#include "Platform/Foundation/Value.h"
#include "ZRFoundation/ZRDictionaryAdditions.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class ZRUserDefaultsMigrator
{
public:
    // Takes the source key and its value (None when the source has none);
    // answers the pair to store (the destination key and its value), or
    // nullopt to store nothing.
    using MigratorBlock = std::function<std::optional<ZRKeyValuePair>(const QString& sourceKey, const platform::Value& sourceValue)>;

    // Throws an internal-inconsistency exception ("No source domain specified
    // for user defaults migration") for an empty domain name.
    explicit ZRUserDefaultsMigrator(const QString& sourceDefaultsDomain);

    const QString& sourceDefaultsDomain() const { return m_sourceDefaultsDomain; }

    bool readSourceDomainManually() const { return m_readSourceDomainManually; }
    void setReadSourceDomainManually(bool manually) { m_readSourceDomainManually = manually; }

    // Registers a conversion for the key, replacing an earlier one.
    void setMigratorBlock(MigratorBlock block, const QString& sourceKey);
    // Registers a conversion that stores the source value under another key.
    void setDestinationKey(const QString& destinationKey, const QString& sourceKey);
    // Reads the source now and registers an unchanged copy of every key that
    // starts with the prefix.
    void migrateAllKeysWithPrefix(const QString& prefix);
    void migrateAllAutosavedToolbars();     // "NSToolbar Configuration "
    void migrateAllAutosavedWindows();      // "NSWindow Frame "
    void migrateAllAutosavedTableViews();   // "NSTableView "
    void migrateSavePanelSettings();        // "NSNav"

    void performMigration();

    bool isMigrationCompleted() const;
    // "ZRUserDefaultsMigrated.<source domain>"
    QString migrationCompletedKey() const;

private:
    const platform::ValueDictionary& sourceDomainDict();

    QString m_sourceDefaultsDomain;
    bool m_readSourceDomainManually = false;
    std::vector<std::pair<QString, MigratorBlock>> m_migratorBlocks;
    std::optional<platform::ValueDictionary> m_sourceDomainDict;
};
