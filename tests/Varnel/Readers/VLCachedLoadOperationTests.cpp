// The cached-store reader: its scores, a saved store taken as it is, and the
// refusals (another object model, an older or missing date, another library
// path) for real and virtual libraries; a fallback chain passes them over.

#include "Varnel/Readers/ScriptedReader.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLCachedLoadOperation.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include "tests/fixtures/FixtureFiles.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace readertest;
using namespace fixtures;
using platform::Value;

namespace cachedreadertest {

LibraryDescription albumDataLibrary()
{
    LibraryDescription library;
    library.kind = LibraryKind::AlbumData;
    library.extension = QStringLiteral("photolibrary");
    library.keywords = {{.id = 1, .title = "Beach"}};
    library.events = {{.id = 1, .name = QStringLiteral("Summer"), .date = utcDate(2011, 7, 1)}};
    library.photos = {{.id = 10, .name = "Dunes", .date = utcDate(2011, 7, 1, 9), .event = 1,
                       .files = {ImageFile::original("Originals/2011/Summer/IMG_0010.JPG")}}};
    return library;
}

// A store file of the model with one keyword and the given metadata keys.
void writeStore(const QString& path, const platform::ValueDictionary& keys,
                std::shared_ptr<const platform::ManagedObjectModel> model = VLManagedObject::displayManagedObjectModel())
{
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    platform::ErrorPtr error;
    auto store = coordinator->addPersistentStore(path, &error);
    ASSERT_TRUE(store) << error->localizedDescription().toStdString();
    platform::ValueDictionary metadata = coordinator->metadataForPersistentStore(store);
    for (const auto& [key, value] : keys)
        metadata[key] = value;
    coordinator->setMetadata(metadata, store);
    auto context = platform::ManagedObjectContext::create(coordinator);
    if (auto* keyword = dynamic_cast<VLKeyword*>(context->insertNewObject(*model->entityForName(QStringLiteral("VLKeyword"))))) {
        keyword->setName(QStringLiteral("Cached"));
        keyword->setIdValue(1);
    }
    ASSERT_TRUE(context->save(&error)) << error->localizedDescription().toStdString();
}

class VLCachedLoadOperationTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_built = buildLibrary(albumDataLibrary());
        m_library = makeLibrary(m_built.path, QStringLiteral("Cached"));
        m_storePath = m_folder.filePath(QStringLiteral("cache/Cached.varnstore"));
        m_library->setSqlStoreURL(QUrl::fromLocalFile(m_storePath));
    }

    // The library data's date as the readers see it.
    platform::Date dataDate()
    {
        auto reader = std::make_shared<VLCachedLoadOperation>();
        const auto archive = makeArchive(m_library, 0);
        reader->setArchive(archive);
        return reader->archiveModificationDate().value();
    }

    std::shared_ptr<VLCachedLoadOperation> run(const std::shared_ptr<VLArchive>& archive)
    {
        auto reader = std::make_shared<VLCachedLoadOperation>();
        reader->setLogger(recordingLogger(m_log));
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        return reader;
    }

    // Keys for a store this library would accept.
    platform::ValueDictionary goodKeys()
    {
        return {{"versionNumber", Value("8.1.2")},
                {"archiveModificationDate", Value(dataDate())},
                {"libraryPath", Value(m_library->path())}};
    }

    BuiltLibrary m_built;
    std::shared_ptr<VLLibrary> m_library;
    QString m_storePath;
    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
};

TEST_F(VLCachedLoadOperationTest, ScoresAHundredFiftyOrNone)
{
    writeStore(m_storePath, goodKeys());
    auto virtualLibrary = std::make_shared<VLVirtualLibrary>();
    virtualLibrary->setPath(m_folder.filePath(QStringLiteral("nowhere.varndb")));
    auto plainFolder = makeLibrary(m_folder.filePath(QStringLiteral("cache")), QStringLiteral("Plain"));
    plainFolder->setSqlStoreURL(QUrl::fromLocalFile(m_storePath));
    auto withoutStoreFile = makeLibrary(m_built.path, QStringLiteral("Without"));
    withoutStoreFile->setSqlStoreURL(QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("cache/none"))));
    auto withoutURL = makeLibrary(m_built.path, QStringLiteral("No URL"));

    struct Case {
        const char* name;
        std::shared_ptr<VLLibrary> library;
        bool useSQLiteStore;
        std::int64_t score;
        std::int32_t archiveType = 0;
    };
    const std::vector<Case> cases{
        {"virtual, no file", virtualLibrary, false, 100},
        {"store, file, valid library", m_library, true, 50},
        {"no SQLite store", m_library, false, -1},
        {"no store URL", withoutURL, true, -1},
        {"no store file", withoutStoreFile, true, -1},
        {"no valid library", plainFolder, true, -1},
        {"no library", nullptr, true, -1},
        // The saved store is the display snapshot's: never a transfer's.
        {"transfer snapshot", m_library, true, -1, 1},
        {"virtual transfer snapshot", virtualLibrary, false, 100, 1},
    };
    for (const Case& c : cases) {
        auto archive = makeArchive(c.library, c.archiveType);
        archive->setUseSQLiteStore(c.useSQLiteStore);
        EXPECT_EQ(VLCachedLoadOperation::scoreForLoadingArchive(archive), c.score) << c.name;
    }
}

TEST_F(VLCachedLoadOperationTest, AStoreAReaderSavedIsTakenAsItIs)
{
    // A first read saves its store; the cached reader opens it instead of reading.
    auto first = makeArchive(m_library, 0);
    auto xmlReader = std::make_shared<VLXMLLoadOperation>();
    first->loadWithOperation(xmlReader, nullptr, 0.0f, false, false, true);
    ASSERT_FALSE(xmlReader->operationError());
    m_library->setSqlStoreURL(QUrl::fromLocalFile(xmlReader->persistentStore()->path()));

    const LibraryFingerprint before = LibraryFingerprint::of(m_built.path);
    auto archive = makeArchive(m_library, 0);
    const auto reader = run(archive);
    ASSERT_FALSE(reader->operationError()) << reader->operationError()->localizedDescription().toStdString();
    EXPECT_TRUE(reader->didLoadNewData());
    ASSERT_TRUE(reader->versionNumber());
    EXPECT_EQ(reader->versionNumber()->versionString(), QStringLiteral("8.1.2"));
    ASSERT_TRUE(archive->photos());
    EXPECT_EQ(archive->photos()->size(), 1u);
    EXPECT_EQ(archive->photoWithID(10)->name(), QStringLiteral("Dunes"));
    EXPECT_TRUE(m_log->linesContaining(QStringLiteral("Loaded ")).isEmpty()) << "nothing is read";
    EXPECT_TRUE(LibraryFingerprint::of(m_built.path) == before);
}

TEST_F(VLCachedLoadOperationTest, TheDatePathAndVersionDecide)
{
    const platform::Date date = dataDate();
    struct Case {
        const char* name;
        platform::ValueDictionary keys;
        std::optional<std::int64_t> code;
        bool version;
    };
    const QString outOfDate = QStringLiteral("Cached data for library “Cached” is out of date, reloading from the "
                                             "current library database");
    const QString moved =
        QStringLiteral("Library has moved since data was last cached, reloading from the current library database");
    const std::vector<Case> cases{
        {"equal date", goodKeys(), std::nullopt, true},
        {"later date",
         {{"archiveModificationDate", Value(date.addingTimeInterval(60))}, {"libraryPath", Value(m_library->path())}},
         std::nullopt, false},
        {"earlier date",
         {{"archiveModificationDate", Value(date.addingTimeInterval(-1))}, {"libraryPath", Value(m_library->path())}},
         1303, false},
        {"no date", {{"versionNumber", Value("8.1.2")}, {"libraryPath", Value(m_library->path())}}, 1303, true},
        {"other path", {{"archiveModificationDate", Value(date)}, {"libraryPath", Value("/Volumes/Old/Library")}},
         1304, false},
        {"no path", {{"archiveModificationDate", Value(date)}}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_storePath);
        writeStore(m_storePath, c.keys);
        auto archive = makeArchive(m_library, 0);
        const auto reader = run(archive);
        const platform::ErrorPtr error = reader->operationError();
        EXPECT_TRUE(QFileInfo::exists(m_storePath)) << "only another model's store is deleted";
        if (!c.code) {
            ASSERT_FALSE(error) << error->localizedDescription().toStdString();
            EXPECT_EQ(static_cast<bool>(reader->versionNumber()), c.version);
            ASSERT_TRUE(archive->keywords());
            EXPECT_EQ(archive->keywords()->size(), 1u);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), VLErrorDomain);
        EXPECT_EQ(error->code(), *c.code);
        EXPECT_EQ(error->localizedDescription(), *c.code == 1303 ? outOfDate : moved);
        EXPECT_FALSE(reader->didLoadNewData());
        EXPECT_FALSE(reader->persistentStore());
        EXPECT_FALSE(reader->persistentStoreCoordinator());
    }
}

TEST_F(VLCachedLoadOperationTest, AnotherModelsStoreIsDeletedUnlessItIsTheLibraryItself)
{
    platform::ErrorPtr error;
    const auto oldModel = platform::ManagedObjectModel::modelFromJson(
        R"({"name": "Varn", "versionIdentifiers": ["0"], "entities": [
             {"name": "VLKeyword", "attributes": [{"name": "id", "type": "integer32"}, {"name": "title", "type": "string"}]}]})",
        &error);
    ASSERT_TRUE(oldModel) << error->localizedDescription().toStdString();

    // A real library: the cache goes with its journal.
    QFile::remove(m_storePath);
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(oldModel);
        ASSERT_TRUE(coordinator->addPersistentStore(m_storePath, &error));
        auto context = platform::ManagedObjectContext::create(coordinator);
        context->insertNewObject(*oldModel->entityForName(QStringLiteral("VLKeyword")));
        ASSERT_TRUE(context->save(&error));
    }
    QFile journal(m_storePath + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.close();
    auto reader = run(makeArchive(m_library, 0));
    ASSERT_TRUE(reader->operationError());
    EXPECT_EQ(reader->operationError()->domain(), VLErrorDomain);
    EXPECT_EQ(reader->operationError()->code(), 1302);
    EXPECT_EQ(reader->operationError()->localizedDescription(),
              QStringLiteral("Cached data for library “Cached” is obselete, discarding"));
    EXPECT_FALSE(QFileInfo::exists(m_storePath));
    EXPECT_FALSE(QFileInfo::exists(m_storePath + "-journal"));

    // A virtual library: its file is the only copy of the library and stays.
    const QString virtualPath = m_folder.filePath(QStringLiteral("Saved.varndb"));
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(oldModel);
        ASSERT_TRUE(coordinator->addPersistentStore(virtualPath, &error));
        auto context = platform::ManagedObjectContext::create(coordinator);
        context->insertNewObject(*oldModel->entityForName(QStringLiteral("VLKeyword")));
        ASSERT_TRUE(context->save(&error));
    }
    const QByteArray bytes = [&] {
        QFile file(virtualPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    auto library = std::make_shared<VLVirtualLibrary>();
    library->setName(QStringLiteral("Saved"));
    library->setPath(virtualPath);
    auto virtualReader = run(makeArchive(library, 0));
    ASSERT_TRUE(virtualReader->operationError());
    EXPECT_EQ(virtualReader->operationError()->code(), 1302);
    QFile file(virtualPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the virtual library's file stays";
    EXPECT_EQ(file.readAll(), bytes);
}

TEST_F(VLCachedLoadOperationTest, AVirtualLibraryNeedsNoDateButItsOwnPath)
{
    const QString path = m_folder.filePath(QStringLiteral("Saved.varndb"));
    auto library = std::make_shared<VLVirtualLibrary>();
    library->setName(QStringLiteral("Saved"));
    library->setPath(path);

    writeStore(path, {{"libraryPath", Value(path)}});
    const auto archive = makeArchive(library, 0);
    auto reader = run(archive);
    ASSERT_FALSE(reader->operationError()) << reader->operationError()->localizedDescription().toStdString();
    EXPECT_FALSE(reader->versionNumber());
    EXPECT_TRUE(reader->archiveModificationDate()) << "the file's own date";

    QFile::remove(path);
    writeStore(path, {{"libraryPath", Value(m_folder.filePath(QStringLiteral("Elsewhere.varndb")))}});
    reader = run(makeArchive(library, 0));
    ASSERT_TRUE(reader->operationError());
    EXPECT_EQ(reader->operationError()->code(), 1304);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(VLCachedLoadOperationTest, ATransferSnapshotStillGetsTheDisplayModel)
{
    writeStore(m_storePath, goodKeys());
    auto archive = makeArchive(m_library, 1);
    auto reader = std::make_shared<VLCachedLoadOperation>();
    reader->setArchive(archive);
    reader->start();
    ASSERT_FALSE(reader->operationError());
    ASSERT_TRUE(reader->persistentStoreCoordinator());
    EXPECT_EQ(reader->persistentStoreCoordinator()->managedObjectModel(), VLManagedObject::displayManagedObjectModel());
}

TEST_F(VLCachedLoadOperationTest, AChainPassesAnOutOfDateStoreSilentlyToTheNextReader)
{
    platform::ValueDictionary keys = goodKeys();
    keys[QStringLiteral("archiveModificationDate")] = Value(dataDate().addingTimeInterval(-3600));
    writeStore(m_storePath, keys);
    auto archive = makeArchive(m_library, 0);
    const auto chain = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
    auto* multi = dynamic_cast<VLMultiLoadOperation*>(chain.get());
    ASSERT_TRUE(multi);
    ASSERT_EQ(multi->loadOperations().size(), 2u);
    EXPECT_TRUE(dynamic_cast<VLCachedLoadOperation*>(multi->loadOperations()[0].get()));
    EXPECT_TRUE(dynamic_cast<VLXMLLoadOperation*>(multi->loadOperations()[1].get()));
    chain->setLogger(recordingLogger(m_log));
    archive->loadWithOperation(chain, nullptr, 0.0f, false, false, true);
    ASSERT_FALSE(chain->operationError());
    EXPECT_TRUE(m_log->linesContaining(QStringLiteral("Trying to load library")).isEmpty());
    ASSERT_TRUE(archive->photos());
    EXPECT_EQ(archive->photos()->size(), 1u) << "the album data file was read";
}

// A read that fails leaves a store that nothing may later take for a complete
// copy: no date in its metadata, none in the snapshot, and once something
// saves the adopted store, the cached reader still refuses it.
TEST_F(VLCachedLoadOperationTest, AFailedReadsStoreIsRefusedEvenAfterASave)
{
    auto archive = makeArchive(m_library, 0);
    ScriptedReader::Script script;
    script.keywordCount = 1;
    script.photoCount = 3;
    script.outcomes = {{QStringLiteral("loadAlbums"), ScriptedReader::Outcome::Fail}};
    const auto failing = ScriptedReader::make(script);
    archive->loadWithOperation(failing, nullptr, 0.0f, false, false, true);
    ASSERT_TRUE(failing->operationError());
    ASSERT_TRUE(failing->persistentStore());
    const platform::ValueDictionary metadata =
        failing->persistentStoreCoordinator()->metadataForPersistentStore(failing->persistentStore());
    EXPECT_EQ(metadata.count(QStringLiteral("archiveModificationDate")), 0u);
    EXPECT_FALSE(archive->archiveModificationDate()) << "a failed read stands for no date";

    // One keyword saved through the snapshot writes the store's metadata.
    const auto context = archive->managedObjectContext();
    ASSERT_TRUE(context);
    auto* keyword = dynamic_cast<VLKeyword*>(
        context->insertNewObject(*VLManagedObject::displayManagedObjectModel()->entityForName(QStringLiteral("VLKeyword"))));
    ASSERT_TRUE(keyword);
    keyword->setName(QStringLiteral("Saved later"));
    keyword->setIdValue(-1);
    platform::ErrorPtr error;
    ASSERT_TRUE(context->save(&error)) << error->localizedDescription().toStdString();
    ASSERT_EQ(m_library->sqlStoreURL().toLocalFile(), failing->persistentStore()->path());

    const auto reader = run(makeArchive(m_library, 0));
    ASSERT_TRUE(reader->operationError());
    EXPECT_EQ(reader->operationError()->domain(), VLErrorDomain);
    EXPECT_EQ(reader->operationError()->code(), 1303);
}

// The date a read records is the one taken before it began: a library changed
// during the read is newer than the store and is read again.
TEST_F(VLCachedLoadOperationTest, TheDataDateIsTakenBeforeTheRead)
{
    const platform::Date before = dataDate();
    const platform::Date during = before.addingTimeInterval(3600);
    const QString albumData = m_library->albumXMLPath();
    auto archive = makeArchive(m_library, 0);
    ScriptedReader::Script script;
    script.photoCount = 2;
    script.beforePhoto = [&](ScriptedReader&, int photo) {
        if (photo == 2)
            fixtures::setFileTime(albumData, during);
    };
    const auto reader = ScriptedReader::make(script);
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    ASSERT_FALSE(reader->operationError()) << reader->operationError()->localizedDescription().toStdString();
    ASSERT_EQ(reader->archiveModificationDate(), std::optional<platform::Date>(during)) << "the file did move";
    EXPECT_EQ(reader->dataDateOfRead(), std::optional<platform::Date>(before));
    EXPECT_EQ(archive->archiveModificationDate(), std::optional<platform::Date>(before));
    const platform::ValueDictionary metadata =
        reader->persistentStoreCoordinator()->metadataForPersistentStore(reader->persistentStore());
    const auto stored = metadata.find(QStringLiteral("archiveModificationDate"));
    ASSERT_NE(stored, metadata.end());
    EXPECT_EQ(stored->second, Value(before));

    // Only if modified: the library is newer than the snapshot.
    auto again = std::make_shared<VLCachedLoadOperation>();
    again->setArchive(archive);
    again->setLoadOnlyIfModified(true);
    EXPECT_TRUE(again->shouldLoad());
    const auto cached = run(makeArchive(m_library, 0));
    ASSERT_TRUE(cached->operationError());
    EXPECT_EQ(cached->operationError()->code(), 1303);
}

} // namespace cachedreadertest
