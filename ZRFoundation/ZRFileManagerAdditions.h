#pragma once

// The foundation library's additions to the platform's file manager: a file
// manager private to each thread, copy, move, create, remove and link that
// answer an error (none on success), a copy that can replace what is at its
// destination, unique file names, attribute and size queries, directory
// iteration, extended attributes and volume information.
//
// - Every worker thread takes its file manager from currentThreadFileManager().
// - Errors made here are in the POSIX domain with the failing call's errno as
//   code and a description from the strings table "ZRFoundation"; errors of
//   the platform's copy and move keep domain and code under a new description.
// - "Exists" means a folder entry is there: a dangling symbolic link exists.
//   Queries do not follow a final link unless they say so.
// - Nothing here throws, except uniqueFilePathForName() for a missing folder.
//
// Copying never loses data: the copy is built under a hidden name beside the
// destination and renamed into place only when complete and on the disk; an
// existing destination that is to be overwritten is swapped with the copy in
// one step, or, where the file system cannot swap, set aside under a backup
// name until the copy is in its place, and put back when that fails.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {
class FileManager;
}

// The file system's object types, numbered as the design numbers them.
enum class ZRFileObjectType : std::int32_t {
    None = 0,
    RegularFile = 1,
    Directory = 2,
    BlockDevice = 3,
    CharacterDevice = 4,
    SymbolicLink = 5,
    Socket = 6,
    Pipe = 7,
};

// The file system's identity of an item: inode number and generation. Linux
// inode numbers are 64-bit, so the object number is kept whole.
struct ZRFileObjectID {
    std::uint64_t objectNumber = 0;
    std::uint32_t generation = 0;
    auto operator<=>(const ZRFileObjectID&) const = default;
};

// Options of duplicatePathToPathWithOptions(), combined with |.
enum class ZRCopyOptions : std::uint32_t {
    None = 0,
    Overwrite = 1,           // replace an existing destination
    CreateParentFolder = 2,  // create the destination's folder when missing
};
constexpr ZRCopyOptions operator|(ZRCopyOptions a, ZRCopyOptions b)
{
    return ZRCopyOptions(std::uint32_t(a) | std::uint32_t(b));
}
constexpr bool hasOption(ZRCopyOptions options, ZRCopyOptions option)
{
    return (std::uint32_t(options) & std::uint32_t(option)) != 0;
}

// How directory iteration descends.
enum class ZRDirectoryRecursion : std::int32_t {
    Flat = 0,                  // the folder's items only
    FoldersBeforeContents = 1,  // the folder, then everything below it
    FoldersAfterContents = 2,   // everything below the folder, then the folder
};

// Keys of volumeAttributesForPath().
extern const QString ZRVolumeMountPathKey;     // "ZRVolumeMountPath"
extern const QString ZRVolumeNameKey;          // "ZRVolumeName"
extern const QString ZRVolumeCreationDateKey;  // "ZRVolumeCreationDate"

// ---- Per-thread manager and names

// The calling thread's own plain file manager, made on first use and kept
// until the thread ends.
platform::FileManager& currentThreadFileManager();

// The first free path for `name` in `directory`: "/" in the name becomes ":",
// then " 2", " 3", ... go before the extension ("Photo.jpg" -> "Photo 2.jpg",
// "Name" -> "Name 2"), always added to the name itself. A name that is no file
// name of its own ("", ".", "..") is never used bare, so the path stays inside
// the folder. A null directory throws an internal-inconsistency exception.
QString uniqueFilePathForName(platform::FileManager& manager, const QString& name, const QString& directory);

// The folder's entries, each joined to the folder's path; none when unreadable.
QStringList pathsOfDirectoryContentsAtPath(platform::FileManager& manager, const QString& path);

// The path built from the names the file manager shows for its components (an
// HFS path made POSIX again); the path unchanged when there are none.
QString displayPathForPath(platform::FileManager& manager, const QString& path);

// ---- Attributes and sizes (bytes)

// The item's attributes (platform::FileManager::attributesOfItemAtPath). With
// traverseLink and the item a symbolic link: those of the link's target,
// one step only (a target that is itself a link gives the link's own); a
// relative target is taken from the link's folder.
std::optional<platform::ValueDictionary> safeFileAttributesAtPath(platform::FileManager& manager,
                                                                  const QString& path, bool traverseLink,
                                                                  platform::ErrorPtr* error = nullptr);

// Data and resource fork of a regular file; 0 for anything else or on failure.
std::uint64_t totalSizeOfFileAtPath(platform::FileManager& manager, const QString& path);
// Disk space of the data and resource fork of a regular file; 0 otherwise.
std::uint64_t physicalSizeOfFileAtPath(platform::FileManager& manager, const QString& path);
// Length of the data of a regular file; 0 otherwise.
std::uint64_t dataForkSizeOfFileAtPath(platform::FileManager& manager, const QString& path);
// Sum of physicalSizeOfFileAtPath() over every item below the folder. Linked
// folders are not entered: their contents lie elsewhere. Stops at the first
// folder that cannot be read, with the sum so far.
std::uint64_t physicalSizeOfFolderAtPath(platform::FileManager& manager, const QString& path);
// Adds the item's physical size to `size`; answers None so that an iteration goes on.
platform::Value addPhysicalSizeOfPath(platform::FileManager& manager, const QString& path, std::uint64_t& size);

// None when the item cannot be found.
ZRFileObjectType objectTypeAtPath(platform::FileManager& manager, const QString& path, bool traverseLink = false);
bool isDirectoryAtPath(platform::FileManager& manager, const QString& path, bool traverseLink = true);
// (0, 0) on failure.
ZRFileObjectID objectIDAtPath(platform::FileManager& manager, const QString& path, bool traverseLink);

// True when the folder holds nothing but entries named in `ignoringFilesNamed`,
// paths in `ignoringPaths` (compared as folder path + "/" + name) and folders
// that are empty in the same sense. False for what is not a folder; a
// symbolic link is an entry, even one that leads to an empty folder.
bool isDirectoryEmpty(platform::FileManager& manager, const QString& path, const QStringList& ignoringPaths,
                      const QStringList& ignoringFilesNamed);

// ---- Copy, move, create, remove, link (an error, or none on success)

platform::ErrorPtr duplicatePath(platform::FileManager& manager, const QString& source, const QString& destination);
platform::ErrorPtr duplicatePathToPathOverwrite(platform::FileManager& manager, const QString& source,
                                                const QString& destination, bool overwrite);
// Copies `source` to `destination` (see the top of this file). Checks, each a
// POSIX error: ENOENT "Source file does not exist"; EEXIST "File already
// exists at destination" (without Overwrite); EEXIST "Cannot overwrite a
// folder with a file"; ENOENT "Destination folder does not exist"; ENOTDIR
// "Destination parent is not a folder". Every error, these and the copy's,
// is reported as "Unable to copy from <source> to <destination> (<reason>)".
platform::ErrorPtr duplicatePathToPathWithOptions(platform::FileManager& manager, const QString& source,
                                                  const QString& destination, ZRCopyOptions options);
// Never replaces what is at the destination; between file systems it copies
// and then removes the source.
platform::ErrorPtr movePath(platform::FileManager& manager, const QString& source, const QString& destination);
// Creates the folder and every missing parent, each level through the manager's
// createDirectoryAtPath; an existing folder is success.
platform::ErrorPtr createDirectoryAtPath(platform::FileManager& manager, const QString& path);
// Removes the item, a folder with its contents (links are not followed).
platform::ErrorPtr removeFileAtPath(platform::FileManager& manager, const QString& path);
// A hard link at `destination` to `source`.
platform::ErrorPtr linkPath(platform::FileManager& manager, const QString& source, const QString& destination);
// Sets the modification date to now.
platform::ErrorPtr touchFileAtPath(platform::FileManager& manager, const QString& path);
// Linux cannot set creation dates: always an error (ENOTSUP for an item that
// exists), "Could not set creation date for file <path>".
platform::ErrorPtr setCreationDate(platform::FileManager& manager, platform::Date date, const QString& path);

// ---- Extended attributes (user namespace, never following a final link)

// The names, without Finder info and resource fork, which belong to the
// item's Mac identity; on failure an empty list and the error.
QStringList extendedAttributeNamesAtPath(platform::FileManager& manager, const QString& path,
                                         platform::ErrorPtr* error = nullptr);
// The attribute's bytes, whatever their size; none and the error on failure
// (ENODATA when there is no such attribute).
std::optional<QByteArray> extendedAttributeForName(platform::FileManager& manager, const QString& name,
                                                   const QString& path, platform::ErrorPtr* error);
platform::ErrorPtr setExtendedAttribute(platform::FileManager& manager, const QByteArray& data, const QString& name,
                                        const QString& path);
platform::ErrorPtr removeExtendedAttributeWithName(platform::FileManager& manager, const QString& name,
                                                   const QString& path);

// ---- Directory iteration
//
// Visits a folder's items, asking about each; the first answer that is not
// None ends the iteration and is its result. With FoldersBeforeContents the
// folder itself is asked about first, with FoldersAfterContents last; with
// either, sub-folders (links to folders included) are iterated in their turn
// instead of being asked about. A folder reached a second time (through a
// link) is asked about, not entered again, so iteration always ends.
//
// A folder that cannot be read gives a POSIX error "The directory <path> could
// not be read"; when the error handler answers true it is dropped and the
// iteration goes on, else the error (as an object value) is the result.

using ZRDirectoryVisitor = std::function<platform::Value(const QString& path)>;
using ZRIterationErrorHandler = std::function<bool(const platform::ErrorPtr& error, const QString& path)>;

platform::Value iterateDirectory(platform::FileManager& manager, const QString& path, ZRDirectoryRecursion recursion,
                                 const ZRDirectoryVisitor& visitor, const ZRIterationErrorHandler& errorHandler = {});

// The same, asking `target` with `selector` (path, object) through its method
// table; the error handler is the target's
// "fileManager:iterationShouldContinueAfterError:forFilePath:" when it has one
// (arguments the manager, the error and the folder's path; a true answer goes on).
platform::Value iterateDirectoryRecursionTypeTargetSelectorWithObject(platform::FileManager& manager,
                                                                      const QString& path,
                                                                      ZRDirectoryRecursion recursion,
                                                                      const platform::Value& target,
                                                                      const QString& selector,
                                                                      const platform::Value& object);
// FoldersBeforeContents when recursively, else Flat.
platform::Value iterateDirectoryRecursivelyTargetSelectorWithObject(platform::FileManager& manager,
                                                                    const QString& path, bool recursively,
                                                                    const platform::Value& target,
                                                                    const QString& selector,
                                                                    const platform::Value& object);

// ---- Volumes

// The mount point of the file system holding the existing path; null otherwise.
QString volumeMountPathForFilePath(platform::FileManager& manager, const QString& path);
// The mount point, the volume's name (the root volume's name for "/", else the
// mount point's last component) and, where the file system records one, its
// creation date in whole seconds; none when the volume cannot be found.
std::optional<platform::ValueDictionary> volumeAttributesForPath(platform::FileManager& manager, const QString& path);
