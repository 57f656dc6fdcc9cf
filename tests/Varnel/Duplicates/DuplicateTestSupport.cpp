#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace duplicatetest {

namespace {

// The duplicate finder's registration, before the first test of the suite.
class DuplicateEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { registerDuplicateClasses(); }
};

[[maybe_unused]] ::testing::Environment* const duplicateEnvironment =
    ::testing::AddGlobalTestEnvironment(new DuplicateEnvironment);

// The collector's state: one collector at a time.
struct CollectedWarnings {
    std::mutex mutex;
    QByteArray category;
    QStringList messages;
};

CollectedWarnings& collectedWarnings()
{
    static CollectedWarnings shared;
    return shared;
}

void collectWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    auto& shared = collectedWarnings();
    std::lock_guard lock(shared.mutex);
    if (type == QtWarningMsg && context.category && shared.category == context.category)
        shared.messages << message;
}

} // namespace

WarningCollector::WarningCollector(const char* category)
{
    auto& shared = collectedWarnings();
    {
        std::lock_guard lock(shared.mutex);
        shared.category = category;
        shared.messages.clear();
    }
    m_previous = qInstallMessageHandler(&collectWarning);
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(m_previous);
}

QStringList WarningCollector::messages() const
{
    auto& shared = collectedWarnings();
    std::lock_guard lock(shared.mutex);
    return shared.messages;
}

const platform::Class& TestTrashAction::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<TestTrashAction>(QStringLiteral("TestTrashAction")).factory());
    return cls;
}

const platform::Class& TestFirmTrashAction::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<TestFirmTrashAction>(QStringLiteral("TestFirmTrashAction")).factory());
    return cls;
}

const platform::Class& TestFlagAction::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<TestFlagAction>(QStringLiteral("TestFlagAction")).factory());
    return cls;
}

// ---- table indexer

TableIndexer::TableIndexer(KeysForPhoto keys, Refinement refinement)
    : m_keys(std::move(keys))
    , m_refinement(std::move(refinement))
{
}

float TableIndexer::waitForProgress(const std::vector<float>& earlier)
{
    const float before = earlier.empty() ? 0.0f : earlier.back();
    platform::runMainLoopUntil([&] { return percentComplete() > before; }, std::chrono::seconds(5));
    return percentComplete();
}

void TableIndexer::indexPhoto(VLPhoto* photo)
{
    indexedPhotos.push_back(photo);
    indexedCount.store(indexedPhotos.size());
    for (const platform::Value& key : m_keys(photo))
        addPhotoToIndex(photo, key);
    if (m_recordsProgress)
        progressAfterPhoto.push_back(waitForProgress(progressAfterPhoto));
    if (m_cancelAtPhoto != 0 && indexedPhotos.size() == m_cancelAtPhoto)
        cancel();
}

VLDuplicateIndexer::RefinedSets TableIndexer::performExpensiveIndexingForKey(const platform::Value& key,
                                                                             platform::ErrorPtr* error)
{
    refinedKeys.push_back(key);
    if (m_recordsProgress)
        progressAtRefinement.push_back(waitForProgress(progressAtRefinement));
    if (m_cancelAtKey != 0 && refinedKeys.size() == m_cancelAtKey)
        cancel();
    if (!m_refinement)
        return VLDuplicateIndexer::performExpensiveIndexingForKey(key, error);
    const VLPhotoSet* photos = photosForKey(key);
    return photos ? m_refinement(key, *photos) : RefinedSets();
}

QString photoLabel(VLPhoto* photo)
{
    const auto archive = photo->archive();
    const auto library = archive ? archive->library() : nullptr;
    return (library ? library->name() : QStringLiteral("-")) + QLatin1Char(':') + photo->idString();
}

TableIndexer::KeysForPhoto keysByLabel(std::map<QString, std::vector<int>> keysOfLabel)
{
    return [keysOfLabel](VLPhoto* photo) {
        std::vector<platform::Value> keys;
        const auto found = keysOfLabel.find(photoLabel(photo));
        if (found != keysOfLabel.end()) {
            for (int key : found->second)
                keys.emplace_back(QStringLiteral("key %1").arg(key));
        }
        return keys;
    };
}

TableIndexer::Refinement refineByLabel(std::map<QString, int> refinedKeyOfLabel)
{
    return [refinedKeyOfLabel](const platform::Value&, const VLPhotoSet& photos) {
        VLDuplicateIndexer::RefinedSets sets;
        for (VLPhoto* photo : photos) {
            const auto found = refinedKeyOfLabel.find(photoLabel(photo));
            if (found == refinedKeyOfLabel.end())
                continue;
            const platform::Value refined(static_cast<std::int64_t>(found->second));
            auto set = std::find_if(sets.begin(), sets.end(), [&](const auto& entry) { return entry.first == refined; });
            if (set == sets.end())
                set = sets.insert(sets.end(), {refined, VLPhotoSet()});
            set->second.insert(photo);
        }
        return sets;
    };
}

// ---- fixture

fixtures::LibraryDescription DuplicateTest::plainLibrary(const QString& name, int count)
{
    using namespace fixtures;
    // The sample library's files and markers, with photos of our own.
    LibraryDescription library = sampleIPhoto8Library();
    library.name = name;
    library.keywords.clear();
    library.namedFaces.clear();
    library.iPhoto8.albumData2Albums.clear();
    library.events = {{.id = 1, .name = QStringLiteral("Roll"), .date = utcDate(2012, 3, 4), .keyPhoto = 1}};
    library.photos.clear();
    for (int id = 1; id <= count; ++id) {
        Photo photo{.id = id, .name = QStringLiteral("P%1").arg(id), .date = utcDate(2012, 3, 4, 10, id), .event = 1};
        ImageFile original =
            ImageFile::original(QStringLiteral("Originals/2012/Roll/IMG_%1.JPG").arg(id, 4, 10, QLatin1Char('0')));
        original.content.seed = id;
        photo.files = {original};
        library.photos.push_back(photo);
    }
    library.albums = {{.id = SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                       .name = QStringLiteral("Photos")}};
    for (const Photo& photo : library.photos)
        library.albums.front().photos.push_back(photo.id);
    return library;
}

std::shared_ptr<VLArchive> DuplicateTest::loadSnapshot(const fixtures::LibraryDescription& description)
{
    const fixtures::BuiltLibrary built = buildLibrary(description);
    return loadSnapshot(makeLibrary(built.path, description.name));
}

std::shared_ptr<VLArchive> DuplicateTest::loadSnapshot(const std::shared_ptr<VLLibrary>& library)
{
    const auto snapshot = makeArchive(library, VLArchiveTypeTransfer);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot);
    EXPECT_TRUE(reader) << "no reader for " << library->path().toStdString();
    if (!reader)
        return snapshot;
    snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    EXPECT_FALSE(reader->operationError()) << reader->operationError()->localizedDescription().toStdString();
    EXPECT_TRUE(snapshot->photos()) << "the snapshot is loaded";
    return snapshot;
}

VLPhoto* DuplicateTest::photo(const std::shared_ptr<VLArchive>& snapshot, std::int64_t id)
{
    VLPhoto* found = snapshot->photoWithID(id);
    EXPECT_TRUE(found) << "photo " << id;
    return found;
}

std::vector<VLPhoto*> DuplicateTest::allPhotos(const std::vector<std::shared_ptr<VLArchive>>& snapshots)
{
    std::vector<VLPhoto*> photos;
    for (const auto& snapshot : snapshots) {
        const auto own = snapshot->photos();
        if (own)
            photos.insert(photos.end(), own->begin(), own->end());
    }
    return photos;
}

QStringList DuplicateTest::labels(const std::vector<VLPhoto*>& photos)
{
    QStringList labels;
    for (VLPhoto* photo : photos)
        labels << photoLabel(photo);
    return labels;
}

QStringList DuplicateTest::groupLabels(const VLDuplicateAnalysis& analysis)
{
    QStringList groups;
    for (const auto& group : analysis.duplicateGroups())
        groups << labels(group->orderedPhotos()).join(QLatin1Char(' '));
    return groups;
}

platform::ErrorPtr DuplicateTest::run(const std::shared_ptr<VLDuplicateIndexer>& indexer,
                                      const std::shared_ptr<VLDuplicateAnalysis>& analysis)
{
    indexer->setDuplicateAnalysis(analysis);
    indexer->start();
    pump();
    return indexer->operationError();
}

} // namespace duplicatetest
