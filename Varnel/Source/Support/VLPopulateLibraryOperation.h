#pragma once

// Fills a library's folder with stand-in files wherever its snapshot or its
// checksum database expects a file that is missing, so that a library rebuilt
// from its data files alone opens and can be examined. A generated picture is
// white with "<name> (<number>)" in black across its middle; a movie (.mov,
// .m4v, .mp4, .avi) shows that picture for three seconds; other types are
// copies of placeholder files the user picks.
//
// Modes (user default "populateLibraryMode", read when the task is made):
//   0  every photo's original and current image file;
//   1  as 0, only paths that have a checksum record;
//   2  every regular (or unknown) record below "Masters" and "Previews",
//      1024 x 768, labelled with the file name and 0;
//   other values create nothing.
//
// It writes only inside the library and only where nothing exists: a path
// that does not lie below the library folder (a damaged checksum database's
// "..", absolute or NUL key) is skipped with a log line, and every creation
// makes a new file, never replacing one. The checksum database is opened for
// reading only, so the task never changes it.
//
// Files are made on a queue of the task's own, at most 4 at a time; the task
// ends only when every queued creation has ended. Each photo (modes 0, 1) or
// record below the two folders (mode 2) is one unit of progress.
//
// Placeholders: an image type the image writer cannot write asks once per
// task (kept in "placeholderPaths"); a type that is neither image nor movie
// asks once per process, the answer kept in the user default "placeholders"
// and asked again when that file has gone. The question is an open panel
// shown on the main thread through placeholderPanel() while the asking
// thread waits.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class OperationQueue;
} // namespace platform

class VLArchive;
class VLChecksumDatabase;
class VLChecksumRecordEnumerator;
class VLLibrary;
class VLPhoto;

class VLPopulateLibraryOperation : public VLOperation
{
    PLATFORM_OBJECT(VLPopulateLibraryOperation, VLOperation)

public:
    // Shows an open panel with the message, limited to the extensions (any
    // file when empty), on the main thread; the chosen path or a null string.
    using PlaceholderPanel = std::function<QString(const QString& message, const QStringList& extensions)>;
    static void setPlaceholderPanel(PlaceholderPanel panel);
    static PlaceholderPanel placeholderPanel();
    // Forgets the process-wide placeholder table, so the next use loads it
    // from the user defaults again (tests).
    static void resetPlaceholderTableForTesting();

    explicit VLPopulateLibraryOperation(const std::shared_ptr<VLLibrary>& library);
    ~VLPopulateLibraryOperation() override;

    // The placeholder for a type that is neither image nor movie (see above).
    QString placeholderPathForFileExtension(const QString& extension);
    // The white picture with "<name> (<photoID>)" centred, 8-bit grey.
    static QImage createBitmap(int width, int height, const QString& name, std::int64_t photoID);
    void writePhotoWithBitmap(const QImage& bitmap, const QString& path);
    void copyPlaceholderPhotoToPath(const QString& path);
    void writeMovieWithBitmap(const QImage& bitmap, const QString& path);
    // Creates one file (a width or height of 0 is taken as 320 or 240).
    void createImageAtPath(const QString& path, const QString& name, std::int64_t photoID, std::uint32_t width,
                           std::uint32_t height, std::optional<platform::Date> modificationDate = std::nullopt);
    bool shouldPopulatePath(const QString& path);
    void createImagesForPhoto(VLPhoto& photo);
    platform::ErrorPtr populateWithEnumerator(VLChecksumRecordEnumerator& records);
    platform::ErrorPtr iterateChecksumDatabase();

    void cancel() override;
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    std::shared_ptr<VLLibrary> targetLibrary() const { return m_targetLibrary; }
    std::shared_ptr<VLArchive> targetArchive() const { return m_targetArchive; }
    std::shared_ptr<VLChecksumDatabase> checksumDatabase() const { return m_checksumDatabase; }
    std::uint64_t totalPhotos() const { return m_totalPhotos; }
    // Units of progress added so far: totalPhotos() once the task has ended
    // (the fraction shown may stop short of it, as the interface hears no
    // more once a task has finished).
    std::uint64_t completedUnits() const { return m_completedUnits.load(std::memory_order_relaxed); }
    std::int64_t populateLibraryMode() const { return m_populateLibraryMode; }
    void setPopulateLibraryMode(std::int64_t mode) { m_populateLibraryMode = mode; }
    platform::ValueDictionary placeholderPaths() const;

private:
    // Whether `path` lies strictly below the library folder.
    bool isInsideLibrary(const QString& path) const;
    void queueCreation(std::function<void()> block);
    void addUnit();
    // False when the path was queued before.
    bool markQueued(const QString& path);

    std::shared_ptr<VLLibrary> m_targetLibrary;
    QString m_libraryPath;
    std::shared_ptr<VLArchive> m_targetArchive;
    std::shared_ptr<VLChecksumDatabase> m_checksumDatabase;
    std::shared_ptr<platform::OperationQueue> m_operationQueue;
    std::uint64_t m_totalPhotos = 0;
    std::atomic<std::uint64_t> m_completedUnits{0};
    std::mutex m_queuedPathsMutex;
    QSet<QString> m_queuedPaths;
    std::int64_t m_populateLibraryMode = 0;
    mutable std::mutex m_placeholderPathsMutex;
    platform::ValueDictionary m_placeholderPaths;
};
