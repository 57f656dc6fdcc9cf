#pragma once

// What the snapshot tests share: a small reader of their own that fills a
// store from an in-code description of a library, a gate that holds a reader
// until the test lets it go, and a fixture with a private caches folder and
// the snapshot model ready.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "support/TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VLArchive;
class VLLibrary;

namespace archivetest {

// Holds the readers that wait on it until opened.
class Gate
{
public:
    void open();
    // Waits until opened; false when `seconds` passed first.
    bool wait(int seconds = 20);
    // Whether a reader is waiting or went through.
    bool entered() const { return m_entered.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_isOpen = false;
    std::atomic<bool> m_entered{false};
};

// A library as the test reader writes it into the store.
struct LibraryDescription {
    struct Album {
        std::int64_t id;
        const char* type;        // four characters; 'smrt' makes a VLSmartAlbum
        QString name;
        std::int64_t groupID;    // -1: in no group (inside a folder)
        std::int64_t parentID;   // 0: top level
    };
    struct Event {
        std::int64_t id;
        QString name;
        std::int64_t groupID;  // -1: none
    };
    struct Named {
        std::int64_t id;
        QString name;
    };

    std::vector<std::int64_t> photoIDs;
    std::vector<std::int64_t> groupIDs;
    std::vector<Album> albums;
    std::vector<Event> events;
    std::vector<Named> keywords;
    std::vector<Named> namedFaces;
    // The library data's date as the reader sees it.
    std::optional<platform::Date> libraryDate;
    // The read fails with this error after filling the store (new data) ...
    platform::ErrorPtr error;
    // ... or reads nothing new at all.
    bool readsNothing = false;
    // A store file of its own instead of one from the snapshot (a cached store).
    QString storePath;
};

// The reader of the tests.
class ArchiveTestReader : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT(ArchiveTestReader, VLArchiveLoadOperation)

public:
    ArchiveTestReader() = default;
    static std::shared_ptr<ArchiveTestReader> make(LibraryDescription description,
                                                   std::shared_ptr<Gate> gate = nullptr);

    std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const override;
    std::optional<platform::Date> archiveModificationDate() const override { return m_description.libraryDate; }
    platform::ErrorPtr loadArchive() override;

    const LibraryDescription& libraryDescription() const { return m_description; }
    bool hasRun() const { return m_hasRun.load(); }

private:
    LibraryDescription m_description;
    std::shared_ptr<Gate> m_gate;
    std::atomic<bool> m_hasRun{false};
};

// Photos 10, 11, 12; groups 0, 1, 2, 4; the library, trash and flagged
// albums; a folder "Trips" (group 4) holding the album "Rome" and the smart
// album "Best"; the album "Pets" (group 4); events 30 "Summer", 31 "Winter"
// (group 2); keyword 40 "travel"; named face 50 "Ada".
LibraryDescription sampleLibrary();

// The model ready, and the caches folder a private one for each test.
class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A catalogued library record named `name` at a path inside the test folder.
    std::shared_ptr<VLLibrary> makeLibrary(const QString& name);
    // A display snapshot of a new library `name`, loaded synchronously from the description.
    std::shared_ptr<VLArchive> loadedDisplayArchive(const QString& name, const LibraryDescription& description);
    // A transfer snapshot loaded synchronously from the description.
    std::shared_ptr<VLArchive> loadedTransferArchive(const LibraryDescription& description);
    // Runs the main loop until `done` holds (fails the test after 20 s).
    static void pumpUntil(const std::function<bool()>& done);
    // Runs the main loop for the blocks queued so far.
    static void pump();

    testsupport::TemporaryFolder m_folder;
    // The libraries made here: a display snapshot does not keep its library alive.
    std::vector<std::shared_ptr<VLLibrary>> m_libraries;

private:
    QByteArray m_savedCacheHome;
};

// Qt messages of the snapshot's logging category while one exists.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList messages() const;
};

} // namespace archivetest
