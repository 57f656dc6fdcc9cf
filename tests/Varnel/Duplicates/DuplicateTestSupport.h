#pragma once

// What the duplicate tests share:
//   - DuplicateTest: the readers' fixture plus snapshots of fixture libraries
//     read by the registry's default readers, and photo look-ups by id;
//   - TableIndexer: an indexer whose keys and refinement a test sets (a
//     function of the photo, a function of the key and its photos), which
//     records what it was asked and can cancel itself at a chosen step;
//   - the test action classes: TestTrashAction, its subclass
//     TestFirmTrashAction, and TestFlagAction;
//   - WarningCollector: the warnings of one logging category while it lives.
//
// The suite registers the duplicate finder's classes before its first test,
// as the program does at start-up (registerDuplicateClasses()).

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateIndexer.h"

#include "tests/fixtures/LibraryDescription.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class VLArchive;
class VLDuplicateAnalysis;
class VLDuplicateGroup;
class VLPhoto;

namespace duplicatetest {

class TestTrashAction : public VLDuplicateAction
{
    PLATFORM_OBJECT(TestTrashAction, VLDuplicateAction)
public:
    QString localizedName() const override { return QStringLiteral("Trash"); }
};

class TestFirmTrashAction : public TestTrashAction
{
    PLATFORM_OBJECT(TestFirmTrashAction, TestTrashAction)
public:
    QString localizedName() const override { return QStringLiteral("Firm Trash"); }
};

class TestFlagAction : public VLDuplicateAction
{
    PLATFORM_OBJECT(TestFlagAction, VLDuplicateAction)
public:
    QString localizedName() const override { return QStringLiteral("Flag"); }
};

class TableIndexer : public VLDuplicateIndexer
{
public:
    using KeysForPhoto = std::function<std::vector<platform::Value>(VLPhoto* photo)>;
    using Refinement = std::function<RefinedSets(const platform::Value& key, const VLPhotoSet& photos)>;

    explicit TableIndexer(KeysForPhoto keys, Refinement refinement = {});

    void indexPhoto(VLPhoto* photo) override;
    RefinedSets performExpensiveIndexingForKey(const platform::Value& key, platform::ErrorPtr* error) override;

    // Cancels the task when it files its n-th photo (1-based) or refines its
    // n-th key; 0 never.
    void cancelAtIndexedPhoto(std::size_t n) { m_cancelAtPhoto = n; }
    void cancelAtRefinedKey(std::size_t n) { m_cancelAtKey = n; }
    // Runs the main loop after each photo filed and each key refined until
    // the progress moved, and records it.
    void setRecordsProgress(bool records) { m_recordsProgress = records; }

    std::vector<VLPhoto*> indexedPhotos;
    // indexedPhotos.size(), for another thread to read.
    std::atomic<std::size_t> indexedCount{0};
    std::vector<platform::Value> refinedKeys;
    std::vector<float> progressAfterPhoto;
    std::vector<float> progressAtRefinement;

private:
    float waitForProgress(const std::vector<float>& earlier);

    KeysForPhoto m_keys;
    Refinement m_refinement;
    std::size_t m_cancelAtPhoto = 0;
    std::size_t m_cancelAtKey = 0;
    bool m_recordsProgress = false;
};

class WarningCollector
{
public:
    explicit WarningCollector(const char* category);
    ~WarningCollector();
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;
    QStringList messages() const;

private:
    QtMessageHandler m_previous = nullptr;
};

// "<library name>:<id>" of the photo ("-" for a photo of no library).
QString photoLabel(VLPhoto* photo);

// A table of keys: photo label -> its keys (as "key <n>"); photos without
// an entry get none.
TableIndexer::KeysForPhoto keysByLabel(std::map<QString, std::vector<int>> keysOfLabel);

// A key's photos split into sets by a table: photo label -> refined key (a
// number); photos without an entry are left out.
TableIndexer::Refinement refineByLabel(std::map<QString, int> refinedKeyOfLabel);

class DuplicateTest : public readertest::ReaderTest
{
protected:
    // An iPhoto 8 library of `count` photos with ids 1..count, named "P<id>",
    // in one event, each with an original file (a JPEG seeded by its id).
    static fixtures::LibraryDescription plainLibrary(const QString& name, int count);

    // Builds the library, catalogues it under its name and reads it into a
    // new transfer snapshot with the registry's default reader.
    std::shared_ptr<VLArchive> loadSnapshot(const fixtures::LibraryDescription& description);
    // Reads the catalogued library into another new transfer snapshot.
    std::shared_ptr<VLArchive> loadSnapshot(const std::shared_ptr<VLLibrary>& library);

    // The snapshot's photo with that id; null fails the test.
    static VLPhoto* photo(const std::shared_ptr<VLArchive>& snapshot, std::int64_t id);
    // Every photo of the snapshots, ascending id, snapshot after snapshot.
    static std::vector<VLPhoto*> allPhotos(const std::vector<std::shared_ptr<VLArchive>>& snapshots);

    // "<library name>:<id>" of each photo.
    static QStringList labels(const std::vector<VLPhoto*>& photos);
    // Each group's labels joined by " ", one string per group in list order.
    static QStringList groupLabels(const VLDuplicateAnalysis& analysis);

    // An analysis whose candidates are the photos, filled by the indexer run
    // on this thread; answers the run's error.
    static platform::ErrorPtr run(const std::shared_ptr<VLDuplicateIndexer>& indexer,
                                  const std::shared_ptr<VLDuplicateAnalysis>& analysis);
};

} // namespace duplicatetest
