#pragma once

// A reader for the toolkit's tests: its stages feed the toolkit from tables
// that the test fills (keywords, named faces, places, photos, events,
// albums), so every toolkit path can be driven without a library on disk.
// The fixture gives a private caches folder, the model ready, a library
// folder, and runs reads synchronously into one snapshot, load mode by load
// mode, keeping the task log lines.
//
//     ToolkitLibrary library;
//     library.photos.push_back({.id = 1});
//     auto reader = read(library);          // mode 0 into a new snapshot
//     auto again = read(library, 2);        // mode 2 into the same store

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VLArchive;
class VLContainer;
class VLFilter;
class VLLibrary;
class ZRLogger;

namespace toolkittest {

struct ImageFileRow {
    QString path;
    std::int32_t type = 1;
};

struct KeywordRow {
    std::int64_t id;
    QString name;
    QString shortcut;
};

struct FaceRow {
    std::int64_t id;
    QString name;
};

struct PlaceRow {
    std::int64_t id;
    std::int64_t parentID = 0;
    std::int32_t type = 0;
    QString name;
};

struct PhotoRow {
    std::int64_t id;
    std::vector<ImageFileRow> imageFiles{};
    std::optional<platform::Date> metaModDate{};
    std::optional<platform::Date> modDate{};
    platform::ValueDictionary attributes{};  // "visible" defaults to YES
    std::vector<std::int64_t> keywordIDs{};
    std::vector<std::int64_t> placeIDs{};
    // Paths to find an existing photo by; the image files' paths when empty.
    std::optional<QStringList> lookupPaths{};
};

struct EventRow {
    std::int64_t id;
    std::vector<std::int64_t> photoIDs{};
    std::uint64_t siblingIndex = 0;
    platform::ValueDictionary attributes{};
    std::vector<std::int64_t> placeIDs{};
};

struct AlbumRow {
    std::int64_t id;
    const char* type = "albm";
    QString name{};
    std::int64_t parentID = 0;
    std::int64_t siblingIndex = 0;
    std::vector<std::int64_t> photoIDs{};
    platform::ValueDictionary attributes{};  // beside "name"
};

struct ToolkitLibrary {
    std::vector<KeywordRow> keywords;
    std::vector<FaceRow> faces;
    std::vector<PlaceRow> places;
    std::vector<PhotoRow> photos;
    std::vector<EventRow> events;
    std::vector<AlbumRow> albums;
    // Told to the toolkit before the photo stage; 0 for not at all.
    std::uint64_t expectedPhotoCount = 0;
};

// What the fake reader saw while it ran.
struct ToolkitReadRecord {
    QHash<std::int64_t, int> imageLoaderCalls;  // by photo row id
    QHash<std::int64_t, int> faceLoaderCalls;
    QHash<std::int64_t, int> albumLoaderCalls;
    QHash<std::int64_t, int> placeNameLoaderCalls;
    // Photos that createOrUpdatePhotoWithID answered none for.
    std::vector<std::int64_t> skippedPhotos;
    std::vector<platform::ErrorPtr> photoErrors;
    // Percent of the read reached after each photo.
    std::vector<float> percentAfterPhoto;
    // Whether the first photo row was still in the photo map after each photo.
    std::vector<bool> firstPhotoStillMapped;
    // Entity names of the objects that were changed (not inserted) before
    // the save after the event stage and before the final save, and the
    // changed keys of photos.
    QStringList updatedEntities;
    QHash<std::int64_t, QStringList> changedPhotoKeys;
    std::uint64_t loadedPhotoCount = 0;
};

// The reader that feeds the tables to the toolkit.
class ToolkitFakeReader : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT(ToolkitFakeReader, VLArchiveLoadOperation)

public:
    ToolkitFakeReader() = default;

    ToolkitLibrary library;
    ToolkitReadRecord record;
    // Run at the start of the album stage (e.g. to look at the snapshot).
    std::function<void(ToolkitFakeReader&)> beforeAlbums;
    // Run when the stages are done, before the final save.
    std::function<void(ToolkitFakeReader&)> afterStages;
    // Called with each new album after its photos are loaded.
    std::function<void(ToolkitFakeReader&, VLContainer*)> albumLoaded;
    // The predicate of every smart-album condition when set.
    std::function<platform::PredicatePtr(VLFilter*)> customPredicate;
    int customPredicateCalls = 0;
    // What albumData2Path() answers.
    QString albumData2File;
    QString albumData2Path() const override { return albumData2File; }
    // Runs the main loop after each photo until the reader's percentage,
    // delivered there, has moved (at most a second).
    bool waitForProgressAfterEachPhoto = false;

    std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const override;
    std::optional<platform::Date> archiveModificationDate() const override { return std::nullopt; }

    platform::ErrorPtr archiveWillLoad() override;
    platform::ErrorPtr loadKeywords() override;
    platform::ErrorPtr loadNamedFaces() override;
    platform::ErrorPtr loadPlaces() override;
    platform::ErrorPtr loadPhotos() override;
    platform::ErrorPtr loadEvents() override;
    platform::ErrorPtr loadAlbums() override;
    platform::ErrorPtr archiveDidLoad() override;
    platform::PredicatePtr customPredicateForFilter(VLFilter* filter) override;

private:
    void recordUpdatedObjects();
};

// The task log lines of a read.
class CapturedLog
{
public:
    CapturedLog();
    std::shared_ptr<ZRLogger> logger() const { return m_logger; }
    // Debug lines are kept unless switched off (they cost time on huge reads).
    void setKeepsDebugLines(bool keeps);
    QStringList lines() const;
    // The lines that contain `text`.
    QStringList linesContaining(const QString& text) const;

private:
    struct Writer;
    std::shared_ptr<Writer> m_writer;
    std::shared_ptr<ZRLogger> m_logger;
};

class ToolkitTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads the library into the test's snapshot with a new fake reader in
    // `loadMode` (the first read makes the snapshot); `prepare` sets options
    // first. The read must succeed.
    std::shared_ptr<ToolkitFakeReader> read(const ToolkitLibrary& library, std::int32_t loadMode = 0,
                                            const std::function<void(ToolkitFakeReader&)>& prepare = {});
    // The same, answering the read's error.
    platform::ErrorPtr readWithError(const std::shared_ptr<ToolkitFakeReader>& reader, std::int32_t loadMode);

    const std::shared_ptr<VLArchive>& archive() const { return m_archive; }

    testsupport::TemporaryFolder m_folder;
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLArchive> m_archive;
    CapturedLog m_log;

private:
    QByteArray m_savedCacheHome;
};

// Ids of containers, in order.
template <class Containers>
std::vector<std::int64_t> idsOf(const Containers& containers)
{
    std::vector<std::int64_t> ids;
    for (const auto* container : containers)
        ids.push_back(container->idValue());
    return ids;
}

} // namespace toolkittest
