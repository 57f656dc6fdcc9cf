// The catalogue's part in the snapshots' life: the cache of loaded display
// snapshots with its limit, discarding them all, and clearing store files
// that no catalogued library names.

#include "Varnel/Archive/ArchiveTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "Platform/Foundation/MemoryPressure.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using archivetest::ArchiveTestReader;
using LibraryManagerSnapshots = archivetest::ArchiveTest;

namespace vllibrarymanagertests {

// Sets the application domain's value of a default for a scope.
class DefaultValue
{
public:
    DefaultValue(const QString& key, const platform::Value& value) : m_key(key)
    {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        if (value.hasValue())
            defaults->setObject(value, key);
        else
            defaults->removeObjectForKey(key);
    }
    ~DefaultValue() { platform::UserDefaults::standardUserDefaults()->removeObjectForKey(m_key); }

private:
    QString m_key;
};

} // namespace vllibrarymanagertests

TEST_F(LibraryManagerSnapshots, TheCacheLimitIsTheSettingCappedAtTwo)
{
    struct Row {
        platform::Value setting;
        std::size_t limit;
        const char* why;
    };
    const Row rows[] = {
        {platform::Value(), 2, "Defaults.plist registers 2"},
        {platform::Value(5), 2, "the setting can only lower the limit"},
        {platform::Value(2), 2, "two"},
        {platform::Value(1), 1, "one"},
        {platform::Value(0), 0, "0: no limit"},
        {platform::Value(-3), 0, "below 0: no limit"},
    };
    for (const Row& row : rows) {
        vllibrarymanagertests::DefaultValue setting(QStringLiteral("displayArchiveCacheLimit"), row.setting);
        auto manager = std::make_shared<VLLibraryManager>();
        EXPECT_EQ(manager->displayArchiveCache().totalCostLimit(), row.limit) << row.why;
    }
}

TEST_F(LibraryManagerSnapshots, LoadedSnapshotsAreCachedAndEvictedOnesDropTheirContent)
{
    auto manager = std::make_shared<VLLibraryManager>();
    std::vector<std::shared_ptr<VLLibrary>> libraries;
    for (const char* name : {"One", "Two", "Three"}) {
        auto library = makeLibrary(QString::fromLatin1(name));
        manager->addLibrary(library);
        EXPECT_EQ(library->libraryManager(), manager);
        library->createDisplayArchive();
        EXPECT_EQ(library->displayArchive()->libraryManager(), manager);
        libraries.push_back(library);
    }
    for (const auto& library : libraries) {
        library->displayArchive()->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr,
                                                     0.0f, false, false, false);
    }
    pump();
    auto& cache = manager->displayArchiveCache();
    EXPECT_EQ(cache.count(), 2u) << "at most two stay";
    EXPECT_FALSE(libraries[0]->displayArchive()->isLoaded()) << "the least recently loaded one was discarded";
    EXPECT_EQ(cache.objectForKey(QStringLiteral("GUID-Three")), libraries[2]->displayArchive());

    // One in use keeps its content under memory pressure; the unused one goes.
    platform::ContentAccess access(*libraries[2]->displayArchive());
    platform::MemoryPressure::simulatePressure();
    pump();
    EXPECT_TRUE(libraries[2]->displayArchive()->isLoaded());
    EXPECT_FALSE(libraries[1]->displayArchive()->isLoaded());
    access.reset();

    // A library that left the catalogue is no longer watched.
    manager->removeObjectFromLibrariesAtIndex(0);
    EXPECT_FALSE(libraries[0]->libraryManager());
    libraries[0]->displayArchive()->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr,
                                                      0.0f, false, false, false);
    EXPECT_FALSE(cache.objectForKey(QStringLiteral("GUID-One")));

    // Discarding them all empties the cache of every catalogued library.
    libraries[1]->displayArchive()->loadWithOperation(ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr,
                                                      0.0f, false, false, false);
    EXPECT_GE(cache.count(), 1u);
    manager->discardAllLoadedDisplayArchives();
    EXPECT_EQ(cache.count(), 0u);
    pump();
    EXPECT_FALSE(libraries[1]->displayArchive()->isLoaded());
    EXPECT_FALSE(libraries[2]->displayArchive()->isLoaded());
    EXPECT_TRUE(libraries[0]->displayArchive()->isLoaded()) << "not catalogued any more";
}

TEST_F(LibraryManagerSnapshots, CleaningKeepsExactlyTheStoresTheCatalogueNames)
{
    const QString libraryData = VLLibrary::sqlStoreCacheDirectory();
    const QString previewCache = VLLibrary::previewSqlStoreCacheDirectory();
    QDir().mkpath(libraryData + QStringLiteral("/Saved"));
    QDir().mkpath(libraryData + QStringLiteral("/Old"));
    QDir().mkpath(previewCache);
    struct Row {
        QString relative;
        bool named;  // a catalogued library's sqlStoreURL
        bool kept;
        const char* why;
    };
    const Row rows[] = {
        {QStringLiteral("Family.varndb"), true, true, "a catalogued library's store"},
        {QStringLiteral("Family.varndb-journal"), false, true, "its journal, which an interrupted save needs"},
        {QStringLiteral("Saved/Snapshot.varndb"), true, true, "a named store in a folder, and so the folder"},
        {QStringLiteral("Family 2.varndb"), false, false, "a store left behind by a discard"},
        {QStringLiteral("Family 2.varndb-journal"), false, false, "the journal of a removed store"},
        {QStringLiteral("Old/Gone.varndb"), false, false, "a folder with nothing named in it"},
        {QStringLiteral("Family.varndb2"), false, false, "a name that only begins like a named store"},
    };
    auto manager = std::make_shared<VLLibraryManager>();
    for (const Row& row : rows) {
        const QString path = libraryData + QLatin1Char('/') + row.relative;
        testsupport::writeFile(path, "store");
        if (row.named) {
            auto library = makeLibrary(row.relative);
            library->setSqlStoreURL(QUrl::fromLocalFile(path));
            manager->addLibrary(library);
        }
    }
    auto unnamed = makeLibrary(QStringLiteral("No store"));
    manager->addLibrary(unnamed);
    testsupport::writeFile(previewCache + QStringLiteral("/transfer.varndb"), "store");

    manager->cleanUnusedSQLStores();
    for (const Row& row : rows)
        EXPECT_EQ(QFileInfo::exists(libraryData + QLatin1Char('/') + row.relative), row.kept) << row.why;
    EXPECT_FALSE(QFileInfo::exists(libraryData + QStringLiteral("/Old")));
    EXPECT_FALSE(QFileInfo::exists(previewCache)) << "the preview folder goes whole";
    EXPECT_TRUE(QFileInfo::exists(libraryData));

    // Nothing to clean: no failure.
    manager->cleanUnusedSQLStores();
}
