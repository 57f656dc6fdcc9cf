// Virtual libraries: a saved snapshot store catalogued as a library. It is
// read by the cached-store reader from the file itself, never opened in
// iPhoto nor made current, and its file survives the catalogue's cleanup.

#include "Varnel/Archive/ArchiveTestSupport.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLCachedLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "Platform/Foundation/StandardPaths.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "support/TestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vlvirtuallibrarytests {

using platform::Value;
using platform::ValueDictionary;

// A store of the display model holding one keyword, written for `libraryPath`.
void writeStore(const QString& path, const QString& libraryPath)
{
    const auto model = VLManagedObject::displayManagedObjectModel();
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    platform::ErrorPtr error;
    auto store = coordinator->addPersistentStore(path, &error);
    ASSERT_TRUE(store) << error->localizedDescription().toStdString();
    ValueDictionary metadata = coordinator->metadataForPersistentStore(store);
    metadata[QStringLiteral("libraryPath")] = Value(libraryPath);
    coordinator->setMetadata(metadata, store);
    auto context = platform::ManagedObjectContext::create(coordinator);
    auto* keyword = dynamic_cast<VLKeyword*>(context->insertNewObject(*model->entityForName(QStringLiteral("VLKeyword"))));
    ASSERT_TRUE(keyword);
    keyword->setName(QStringLiteral("Saved keyword"));
    keyword->setIdValue(1);
    ASSERT_TRUE(context->save(&error)) << error->localizedDescription().toStdString();
}

class VirtualLibraryTest : public archivetest::ArchiveTest
{
protected:
    fixtures::ScopedUserFolders userFolders{m_folder.path()};

    // A catalogue loaded from the entries, without iPhoto's current library.
    std::shared_ptr<VLLibraryManager> catalogue(const std::vector<QString>& paths)
    {
        auto manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        platform::ValueArray entries;
        for (const QString& path : paths)
            entries.push_back(Value(ValueDictionary{{"path", Value(path)}}));
        manager->loadLibraries(entries, false);
        return manager;
    }
};

} // namespace vlvirtuallibrarytests

using namespace vlvirtuallibrarytests;

// The catalogue makes a virtual library for the extension "varndb" exactly;
// it reads its snapshot from the file, without a folder of its own.
TEST_F(VirtualLibraryTest, aStoreFileIsCataloguedAsAVirtualLibraryThatReadsItself)
{
    const QString path = m_folder.filePath(QStringLiteral("Library.varndb"));
    writeStore(path, path);
    const QString upperCase = m_folder.filePath(QStringLiteral("Other.VARNDB"));
    const auto manager = catalogue({path, upperCase});
    ASSERT_EQ(manager->countOfLibraries(), 2u);
    EXPECT_FALSE(manager->objectInLibrariesAtIndex(1)->isVirtual()) << "the extension is matched exactly";

    const auto library = std::dynamic_pointer_cast<VLVirtualLibrary>(manager->objectInLibrariesAtIndex(0));
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->isVirtual());
    EXPECT_EQ(library->statusMessage(), QStringLiteral("Virtual library"));
    EXPECT_EQ(library->sqlStoreURL(), QUrl::fromLocalFile(path));
    EXPECT_FALSE(library->isOpen());
    EXPECT_FALSE(library->isInUse());
    EXPECT_EQ(library->infoDictionary().at("path"), Value(path));

    const auto archive = library->displayArchive();
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->archiveType(), VLArchiveTypeTransfer) << "the kind a new snapshot has";
    EXPECT_TRUE(std::dynamic_pointer_cast<VLCachedLoadOperation>(archive->loaderPrototype()));
    EXPECT_TRUE(archive->alwaysCreateContextOnMainThread());
    library->loadDisplayArchiveIfNecessary();
    pumpUntil([&] { return archive->isLoaded(); });
    ASSERT_EQ(archive->keywords()->size(), 1u);
    EXPECT_EQ((*archive->keywords())[0]->name(), QStringLiteral("Saved keyword"));
    EXPECT_TRUE(QFileInfo::exists(path));
}

// The library owns the snapshot it shows: once nothing else holds the
// library, both go, and the store file stays.
TEST_F(VirtualLibraryTest, theLibraryAndTheSnapshotItShowsGoTogether)
{
    const QString path = m_folder.filePath(QStringLiteral("Library.varndb"));
    writeStore(path, path);
    std::weak_ptr<VLLibrary> weakLibrary;
    std::weak_ptr<VLArchive> weakArchive;
    {
        const auto library = VLVirtualLibrary::create(path);
        ASSERT_TRUE(library);
        const auto archive = library->displayArchive();
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->library(), library);
        library->loadDisplayArchiveIfNecessary();
        pumpUntil([&] { return archive->isLoaded(); });
        weakLibrary = library;
        weakArchive = archive;
    }
    pump();
    EXPECT_TRUE(weakLibrary.expired()) << "the snapshot kept its library alive";
    EXPECT_TRUE(weakArchive.expired());
    EXPECT_TRUE(QFileInfo::exists(path));
}

// Its size is the store file's allocated size, there right after asking.
TEST_F(VirtualLibraryTest, theSizeIsTheFilesAllocatedSizeAtOnce)
{
    const QString path = m_folder.filePath(QStringLiteral("Sized.varndb"));
    testsupport::writeFile(path, QByteArray(100000, 'x'));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    const auto library = VLVirtualLibrary::create(path);
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->size());
    library->calculateSizeIfNecessary();
    ASSERT_TRUE(library->size());
    EXPECT_EQ(*library->size(), static_cast<std::int64_t>(status.st_blocks) * 512);
    EXPECT_FALSE(library->sizeOperation()) << "nothing measured in the background";
}

// Never opened in iPhoto and never made current: the error says so and
// iPhoto's domain and the iApps file stay as they were.
TEST_F(VirtualLibraryTest, itCannotBeOpenedOrMadeCurrent)
{
    const QString path = m_folder.filePath(QStringLiteral("Saved.varndb"));
    writeStore(path, path);
    fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml,
                             {{"RootDirectory", Value(QStringLiteral("/real/library"))}});
    const QByteArray domain = testsupport::readFile(VLGlobalIPhotoPrefsPath());
    const auto manager = catalogue({path});
    const auto library = manager->objectInLibrariesAtIndex(0);

    platform::ErrorPtr openError;
    EXPECT_FALSE(library->canOpenWithError(&openError));
    ASSERT_TRUE(openError);
    EXPECT_EQ(openError->localizedDescription(), QStringLiteral("Virtual libraries cannot be opened in iPhoto"));
    for (const platform::ErrorPtr& error : {library->makeActive(), manager->makeLibraryActive(library)}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Virtual libraries cannot be opened in iPhoto"));
    }
    EXPECT_EQ(library->saveData(), nullptr);
    EXPECT_EQ(testsupport::readFile(VLGlobalIPhotoPrefsPath()), domain);
    EXPECT_FALSE(QFileInfo::exists(VLIAppsPrefsPath()));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/com.apple.iPhoto.plist")));
}

// The snapshot store cleanup keeps a virtual library's file even inside the
// snapshot store folder: it is that library's store.
TEST_F(VirtualLibraryTest, theStoreCleanupKeepsAVirtualLibrarysFile)
{
    const QString storeFolder = VLLibrary::sqlStoreCacheDirectory();
    ASSERT_TRUE(QDir().mkpath(storeFolder));
    const QString kept = storeFolder + QStringLiteral("/Kept.varndb");
    const QString stray = storeFolder + QStringLiteral("/Stray.varndb");
    testsupport::writeFile(kept, "virtual library");
    testsupport::writeFile(stray, "nobody's store");
    const auto manager = catalogue({kept});
    manager->cleanUnusedSQLStores();
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(stray));
}
