#pragma once

// Has iPhoto import a list of image files as one new event and tells which
// photo of that event came from which file. The commit runs one per new
// event, as a sub-operation, after it has opened the library in iPhoto.
//
// Run (performOperationWithError(), on the task's thread), each phase only
// while no error has occurred:
//   1. cachePreviousEventIDs(): how many events iPhoto has;
//   2. importPhotosWithError(): with iPhoto 8 and an event name, the files
//      are gathered as symbolic links in an event folder named after the
//      event, which iPhoto 8 imports as one event of that name; otherwise the
//      files go to iPhoto as they are. iPhoto's import command is sent and
//      its importing flag polled (0.5 s, growing by 0.1 s to 2 s) until it
//      reports the import finished, quits, or the task is cancelled;
//   3. retrieveLastImportedEventWithError(): the event that appeared last
//      (error 1616 when the count did not grow);
//   4. mapPhotosInEvent(): the image paths of its photos, fetched in one
//      request, aligned with the files imported.
// The result is a dictionary: "resultEvent" the event's proxy (VLScriptEvent),
// "photoIndexMap" a ZRIndexMap whose entry k is the position, in
// pathsToImport(), of the file that became the event's k-th photo. Files
// iPhoto did not import have no entry.
//
// Event folders: each import makes a private folder of its own (mkdtemp,
// named "Varnel-Import-<process id>-XXXXXX" in the temporary folder) with the
// event folder inside, and removes it when the import has ended, also after
// an error or a cancellation: once iPhoto has imported, on a thread of its
// own while the event is looked up and mapped, the operation ending when
// the folder is gone. An event name that cannot be a folder name
// ("", ".", "..", a NUL, more than 255 bytes) imports the files themselves;
// the caller names the event afterwards from its attributes. Folders of runs
// that were killed are removed by removeLeftoverImportFolders(), which every
// import calls first and the application's start-up may call too.
//
// Matching a photo with a file (isScriptPhoto()): the names without
// extension are equal, or one is the other followed by the suffix iPhoto or
// this operation adds to make a name unique (" 2", "_2", "-2"); "DSC_00012"
// is no photo of "DSC_00013". Photos are compared with the names iPhoto was
// given (the links' names with iPhoto 8). Every photo is checked, also when
// iPhoto imported every file; a photo that does not match its file starts
// the alignment walk, in which a photo matching only by suffix is left for a
// later file of exactly its name, and photos the walk cannot account for
// fail the import ("Could not match up imported photos with original
// photos") rather than give one photo another file's metadata.
//
// Nothing is undone: photos iPhoto imported stay whatever happens later.
// Uses the application proxy, which the caller does not touch meanwhile.
// Held as std::shared_ptr (make_shared).
//
//     auto import = std::make_shared<VLImportOperation>(application, paths, event->name());
//     const platform::Value result = performSubOperation(import, 0, &error);

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class VLScriptApplication;
class VLScriptEvent;
class VLScriptPhoto;
class ZRIndexMap;

// The newly imported event was not found in iPhoto.
inline constexpr std::int64_t VLImportedEventMissingError = 1616;

class VLImportOperation : public VLOperation
{
    PLATFORM_OBJECT(VLImportOperation, VLOperation)

public:
    // Keys of the result dictionary.
    static const QString ResultEventKey;     // "resultEvent"
    static const QString PhotoIndexMapKey;   // "photoIndexMap"
    // The start of the names of the private folders.
    static const QString ImportFolderPrefix; // "Varnel-Import-"

    VLImportOperation(std::shared_ptr<VLScriptApplication> scriptApplication, QStringList paths, QString eventName);
    ~VLImportOperation() override;

    const std::shared_ptr<VLScriptApplication>& scriptApplication() const { return m_scriptApplication; }
    const QStringList& pathsToImport() const { return m_pathsToImport; }
    const QString& eventName() const { return m_eventName; }
    // iPhoto's event ids before the import; only their count is used.
    platform::ValueArray previousEventIDs() const;

    void calculateSegmentCosts() override;
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // ---- the phases

    platform::ErrorPtr cachePreviousEventIDs();
    // The index map of the import: which file of pathsToImport() went to
    // iPhoto in which place of the new event.
    std::shared_ptr<ZRIndexMap> importPhotosWithError(platform::ErrorPtr* error);
    std::shared_ptr<VLScriptEvent> retrieveLastImportedEventWithError(platform::ErrorPtr* error);
    std::shared_ptr<ZRIndexMap> mapPhotosInEvent(const std::shared_ptr<VLScriptEvent>& event,
                                                 const std::shared_ptr<ZRIndexMap>& symlinkIndexMap,
                                                 platform::ErrorPtr* error);

    // ---- steps

    // iPhoto 8, an event name that can be a folder name, and no movie.
    bool shouldCreateSymlinkFolder() const;
    // Makes the private folder and the event folder of links in it; the
    // event folder's path, with the index map of the links in order of their
    // names. Files that are missing or cannot be linked are logged and left
    // out. Null with the error when the folder cannot be made or the task is
    // cancelled; the private folder is then gone.
    QString createEventFolderWithPhotoPaths(const QStringList& paths, std::shared_ptr<ZRIndexMap>* symlinkIndexMap,
                                            platform::ErrorPtr* error);
    // Polls iPhoto's importing flag until the import has ended; the error
    // that ended the wait, or none.
    platform::ErrorPtr waitForImportToEnd();
    // The waits between the polls of the last run, as they are set (0.5 s,
    // then 0.1 s longer each time, at most 2 s), in seconds: the part of the
    // import phase that is iPhoto's time, not this program's.
    double pollWaitSeconds() const { return m_pollWaitSeconds; }
    // Whether the import command went to iPhoto: until then nothing can have
    // come into the library, so a failed run that never sent it may be
    // repeated without making a second copy of any photo.
    bool importCommandSent() const { return m_importCommandSent.load(); }
    bool isScriptPhoto(const std::shared_ptr<VLScriptPhoto>& photo, const QString& path) const;

    // ---- the rules, on names and paths alone

    // Whether a photo named `photoName` (its file name without extension) can
    // have been made from a file named `fileName` (likewise).
    static bool photoNameMatchesFileName(const QString& photoName, const QString& fileName);
    // The event folder's name for an event name ("/" becomes "_"); none when
    // it cannot be a folder name.
    static std::optional<QString> eventFolderNameForEventName(const QString& eventName);
    // The names the links of these files get in one folder, in order: the
    // file's name, else the first of "name 2.ext", "name 3.ext", ... that no
    // earlier link has taken, compared without regard to case, as on the
    // disks iPhoto knew.
    static QStringList linkNamesForFileNames(const QStringList& fileNames);
    // The map of linked files in the order iPhoto lists a folder's files:
    // entry k is the position of the file whose link name comes k-th in
    // case-insensitive order.
    static std::shared_ptr<ZRIndexMap> indexMapForLinkNames(const QStringList& linkNames,
                                                            const std::vector<std::uint64_t>& positions);
    // The photos' paths (in the event's order) aligned with the files of the
    // import map, by the names iPhoto was given (`sentPaths`, by position: a
    // file's link, else the file). Null when they cannot be matched up;
    // `unmatched` is told the position of each file no photo accounts for.
    static std::shared_ptr<ZRIndexMap> alignPhotoPaths(const QStringList& photoPaths, const QStringList& sentPaths,
                                                       const ZRIndexMap& importMap,
                                                       const std::function<void(std::uint64_t)>& unmatched);

    // ---- private folders

    // Removes the private folders in the temporary folder that processes of
    // this user made and that no longer run; a folder whose process still
    // runs is never touched. Answers how many were removed. Any thread.
    static int removeLeftoverImportFolders();

private:
    struct FolderRemover;

    // Removes the private folder on a thread of its own; the next phases go
    // on meanwhile. waitForFolderRemoval() waits until it is gone.
    void removePrivateFolderInBackground();
    void waitForFolderRemoval();

    const std::shared_ptr<VLScriptApplication> m_scriptApplication;
    const QStringList m_pathsToImport;
    const QString m_eventName;
    platform::ValueArray m_previousEventIDs;
    // What iPhoto is given for each file of pathsToImport(): its link in the
    // event folder, else the file itself.
    QStringList m_sentPaths;
    // The private folder of this import while it exists.
    QString m_privateFolder;
    // Positions of files sent as they are that were not there to send.
    QSet<std::uint64_t> m_missingPositions;
    double m_pollWaitSeconds = 0;
    std::atomic<bool> m_importCommandSent{false};
    std::thread m_folderRemoval;
};
