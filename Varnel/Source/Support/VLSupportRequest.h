#pragma once

// The program's support request: it names Varnel and iPhoto, offers a
// library's AlbumData.xml ("xmlFileType") and its data files
// ("libraryDataFileType"), always attaches the program's and iPhoto's
// preference files, and brings a library's checksum database up to date (a
// file listing without digests) before that library's data files are
// collected.
//
//   file type               entry added               archived paths         run before collecting
//   "xmlFileType"           the library's AlbumData   the entry's path       nothing
//   "libraryDataFileType"   the library folder        allDataFilePaths()     VLFileListingOperation
//   none (added by path)    -                         the entry's path       nothing
//
// Libraries are VLLibrary objects; other library objects add nothing. The
// library's path operations work from any thread, so a copy of the request
// works on its submission thread, also after the library left the
// catalogue. Main thread, like its base; a copy on its submission thread.

#include "SharedParts/SupportRequest/ZRSupportRequest.h"

#include <memory>

class VLLibrary;

class VLSupportRequest : public ZRSupportRequest
{
    PLATFORM_OBJECT(VLSupportRequest, ZRSupportRequest)

public:
    // Task logs on, "Varnel" and "iPhoto", the two file types.
    VLSupportRequest();
    ~VLSupportRequest() override;
    // A request with the sender read from the account.
    static std::shared_ptr<VLSupportRequest> create();

    // The folders inside a library that its file listing records but does
    // not enter, relative to the library.
    static QStringList listingFoldersToSkip();

    std::vector<std::shared_ptr<platform::Operation>> operationsForFileSpec(const ZRSupportFileSpec& spec,
                                                                           QStringList* outputFiles) override;
    QStringList pathsToIncludeForFileSpec(const ZRSupportFileSpec& spec) override;
    QStringList pathsForFileOfType(const QString& fileType,
                                   const std::shared_ptr<ZRSupportLibraryObject>& library) override;
    // The program's preference file, then iPhoto's.
    QStringList requiredFilePaths() override;

protected:
    std::shared_ptr<ZRSupportRequest> newRequestOfSameClass() const override;
};
