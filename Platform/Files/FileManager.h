#pragma once

// platform::FileManager: the file operations the program builds on, with the
// Linux forms of what Mac disks knew (Finder type and creator codes from the
// "user.com.apple.FinderInfo" attribute, creation dates where the file system
// records them).
//
// - Queries never follow a final symbolic link unless asked; "exists" means a
//   folder entry is there (a dangling link exists), except fileExistsAtPath(),
//   which follows links as its name has always promised.
// - Copies, moves and removals never lose data: copies are built under a
//   hidden name and renamed into place (FileCopy.h); moves never replace what
//   is at the destination and move between file systems by copying first;
//   removal does not follow links and does not reach into other volumes.
// - Failures are errors in the POSIX domain whose description and "NSFilePath"
//   name the item that failed.
//
// A file manager has no state: each thread may use its own or share one. The
// operations are virtual so that a subclass can answer some of them from
// elsewhere.

#include "Platform/Files/FileCopy.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

namespace platform {

enum class FileType : std::uint8_t {
    Regular,
    Directory,
    SymbolicLink,
    BlockDevice,
    CharacterDevice,
    Socket,
    Pipe,
    Unknown,
};

// What the file system records of one item.
struct FileStatus {
    FileType type = FileType::Unknown;
    std::uint64_t size = 0;           // logical bytes of the data
    std::uint64_t allocatedSize = 0;  // bytes of disk space held by the data
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t permissions = 0;  // the mode's permission bits (07777)
    std::uint32_t linkCount = 0;
    std::uint32_t ownerID = 0;
    std::uint32_t groupID = 0;
    Date modificationDate;
    std::optional<Date> creationDate;  // only where the file system records it
};

// Keys and type values of attributesOfItemAtPath().
extern const QString FileTypeKey;                 // "NSFileType"
extern const QString FileSizeKey;                 // "NSFileSize"
extern const QString FileModificationDateKey;     // "NSFileModificationDate"
extern const QString FileCreationDateKey;         // "NSFileCreationDate", where recorded
extern const QString FilePosixPermissionsKey;     // "NSFilePosixPermissions"
extern const QString FileReferenceCountKey;       // "NSFileReferenceCount"
extern const QString FileSystemNumberKey;         // "NSFileSystemNumber"
extern const QString FileSystemFileNumberKey;     // "NSFileSystemFileNumber"
extern const QString FileOwnerAccountIDKey;       // "NSFileOwnerAccountID"
extern const QString FileGroupOwnerAccountIDKey;  // "NSFileGroupOwnerAccountID"
extern const QString FileHFSTypeCodeKey;          // "NSFileHFSTypeCode", from the Finder info
extern const QString FileHFSCreatorCodeKey;       // "NSFileHFSCreatorCode", from the Finder info
extern const QString FileTypeRegular;             // "NSFileTypeRegular"
extern const QString FileTypeDirectory;           // "NSFileTypeDirectory"
extern const QString FileTypeSymbolicLink;        // "NSFileTypeSymbolicLink"
extern const QString FileTypeSocket;              // "NSFileTypeSocket"
extern const QString FileTypeCharacterSpecial;    // "NSFileTypeCharacterSpecial"
extern const QString FileTypeBlockSpecial;        // "NSFileTypeBlockSpecial"
extern const QString FileTypeUnknown;             // "NSFileTypeUnknown" (pipes among them)

class FileManager : public Object
{
    PLATFORM_OBJECT(FileManager, Object)

public:
    FileManager();
    ~FileManager() override;

    // ---- Queries

    // Whether the item exists, following a final link (a dangling link does
    // not exist here); *isDirectory says whether it is a folder.
    virtual bool fileExistsAtPath(const QString& path, bool* isDirectory = nullptr) const;
    // Whether a folder entry exists at the path, without following a final link.
    virtual bool itemExistsAtPath(const QString& path) const;

    virtual std::optional<FileStatus> statusOfItemAtPath(const QString& path, bool followLink, ErrorPtr* error) const;

    // The status as a dictionary of the keys above, for a final link the
    // link's own. Type and creator codes appear for items with Finder info.
    virtual std::optional<ValueDictionary> attributesOfItemAtPath(const QString& path, ErrorPtr* error) const;

    // A link's target as stored (relative targets stay relative).
    virtual QString destinationOfSymbolicLinkAtPath(const QString& path, ErrorPtr* error) const;

    // The folder's entry names in the file system's order, without "." and "..".
    virtual std::optional<QStringList> contentsOfDirectoryAtPath(const QString& path, ErrorPtr* error) const;

    // The names to show for the path's components, from its volume down: the
    // root volume's name (StandardPaths::rootVolumeName()), then each name as
    // a Mac user saw it (":" in a name on disk was "/"). Empty when the path
    // is not absolute, climbs ("." or ".."), or names nothing.
    virtual QStringList componentsToDisplayForPath(const QString& path) const;

    // The file system's generation number of a regular file or folder, which
    // tells a reused inode number from the item that had it; 0 where the file
    // system keeps none or the item cannot be opened.
    virtual std::uint32_t generationOfItemAtPath(const QString& path, bool followLink) const;

    // The mount point of the file system that holds the item (following a
    // final link); null when the item does not exist.
    virtual QString mountPointOfItemAtPath(const QString& path) const;

    // ---- Changes

    // Creates the folder (mode 0777 less the umask). With intermediates,
    // missing parents are made too and an existing folder is success.
    virtual bool createDirectoryAtPath(const QString& path, bool withIntermediateDirectories,
                                       ErrorPtr* error) const;
    // FileCopy.h's copyItem().
    virtual bool copyItemAtPath(const QString& source, const QString& destination, ExistingDestination existing,
                                ErrorPtr* error) const;
    // Renames, or copies and then removes the source where the two lie on
    // different file systems; never replaces anything at the destination
    // (EEXIST). When the copy is complete but removing the source fails, the
    // answer is false and both exist.
    virtual bool moveItemAtPath(const QString& source, const QString& destination, ErrorPtr* error) const;
    // Removes the item, a folder with its contents; links are removed, not
    // followed; a volume mounted inside a folder stops the removal (EBUSY).
    virtual bool removeItemAtPath(const QString& path, ErrorPtr* error) const;
    // A hard link at `destination` to the item at `source`.
    virtual bool linkItemAtPath(const QString& source, const QString& destination, ErrorPtr* error) const;
    // Sets the modification date (now when none is given), following a final link.
    virtual bool setModificationDate(const QString& path, std::optional<Date> date, ErrorPtr* error) const;
    // Linux offers no way to set a creation date: this always fails, with
    // ENOTSUP for an item that exists.
    virtual bool setCreationDate(const QString& path, Date date, ErrorPtr* error) const;
};

} // namespace platform
