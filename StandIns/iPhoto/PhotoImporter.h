#pragma once

// An import of files into the open library on a worker thread, as the photo
// application imports: the request is answered at once and the application
// reports itself importing until the files are in.
//
//   - A path that does not exist is skipped and logged; the import still ends.
//   - A file that duplicates a photo of the library (same original name, same
//     size, same capture date) is skipped unless the host's import session
//     (ImportSession2, shouldImportDuplicateOfPhoto:existingPhoto:) says yes.
//   - Loose files go into one event per capture day unless splitting is off;
//     a folder becomes one event named after it (iPhoto 8 libraries).
//
// Threads: start() and the completion on the main thread; the work on the
// importer's own thread, which alone uses the library meanwhile.

#include "StandIns/Library/LibraryContents.h"

#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace iphotostandin {

class PhotoLibraryDatabase;

struct ImportSettings
{
    bool splitByCaptureDay = true;
    // Named points of the import for the test controls ("import.mid").
    std::function<void(const QString& point)> checkpoint;
    // Files a test control makes the import refuse.
    std::function<bool(const QString& path)> refuses;
    // The host class asked about duplicates (a subclass may answer otherwise).
    QString importSessionClass = QStringLiteral("ImportSession2");
};

struct ImportOutcome
{
    std::vector<standin::Id> events;
    std::vector<standin::Id> photos;
    QStringList skipped;  // "path: reason"
};

class PhotoImporter
{
public:
    PhotoImporter();
    ~PhotoImporter();  // waits for a running import
    PhotoImporter(const PhotoImporter&) = delete;
    PhotoImporter& operator=(const PhotoImporter&) = delete;

    // Starts the import; `done` runs on the main thread once the library has
    // been read again. False when one runs already.
    bool start(const std::shared_ptr<PhotoLibraryDatabase>& database, const QStringList& paths, const ImportSettings& settings,
               std::function<void(const ImportOutcome&)> done);
    bool isRunning() const { return m_running; }

    // The work itself, on the calling thread (the worker).
    static ImportOutcome importNow(PhotoLibraryDatabase& database, const QStringList& paths, const ImportSettings& settings);

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

} // namespace iphotostandin
