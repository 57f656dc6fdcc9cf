#include "Varnel/Source/Support/VLSupportRequest.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLFileListingOperation.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QDir>
#include <QtCore/QSet>

namespace vlsupportrequest {
const QString XMLFileType = QStringLiteral("xmlFileType");
const QString LibraryDataFileType = QStringLiteral("libraryDataFileType");

std::shared_ptr<VLLibrary> libraryOf(const std::shared_ptr<ZRSupportLibraryObject>& library)
{
    return std::dynamic_pointer_cast<VLLibrary>(library);
}
} // namespace vlsupportrequest

const platform::Class& VLSupportRequest::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLSupportRequest>(QStringLiteral("VLSupportRequest")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLSupportRequest);

VLSupportRequest::VLSupportRequest()
{
    setIncludeOperationLogs(true);
    setAppName(QStringLiteral("Varnel"));
    setiAppName(QStringLiteral("iPhoto"));
    setSupportedFileTypes({vlsupportrequest::XMLFileType, vlsupportrequest::LibraryDataFileType});
}

VLSupportRequest::~VLSupportRequest() = default;

std::shared_ptr<VLSupportRequest> VLSupportRequest::create()
{
    auto request = std::make_shared<VLSupportRequest>();
    request->getInfoFromAddressBook();
    return request;
}

std::shared_ptr<ZRSupportRequest> VLSupportRequest::newRequestOfSameClass() const
{
    return std::make_shared<VLSupportRequest>();
}

QStringList VLSupportRequest::listingFoldersToSkip()
{
    return {QStringLiteral("iPod Photo Cache"), QStringLiteral("Metadata Backup"),
            QStringLiteral("Database/Albums"),  QStringLiteral("Database/Faces"),
            QStringLiteral("Database/Folders"), QStringLiteral("Database/History"),
            QStringLiteral("Database/Places"),  QStringLiteral("Database/Vaults"),
            QStringLiteral("Database/Versions"), QStringLiteral("Database/Volumes")};
}

std::vector<std::shared_ptr<platform::Operation>> VLSupportRequest::operationsForFileSpec(
    const ZRSupportFileSpec& spec, QStringList* /*outputFiles*/)
{
    if (spec.fileType() != vlsupportrequest::LibraryDataFileType)
        return {};
    const auto library = vlsupportrequest::libraryOf(spec.library());
    if (!library)
        return {};
    // No checksum block: the listing records the files without digests.
    auto listing = std::make_shared<VLFileListingOperation>(library);
    const QDir folder(library->path());
    QSet<QString> skipped;
    for (const QString& relative : listingFoldersToSkip())
        skipped.insert(folder.filePath(relative));
    listing->setPathsToSkip(skipped);
    return {listing};
}

QStringList VLSupportRequest::pathsToIncludeForFileSpec(const ZRSupportFileSpec& spec)
{
    if (spec.fileType() == vlsupportrequest::LibraryDataFileType) {
        if (const auto library = vlsupportrequest::libraryOf(spec.library()))
            return library->allDataFilePaths();
    }
    return ZRSupportRequest::pathsToIncludeForFileSpec(spec);
}

QStringList VLSupportRequest::pathsForFileOfType(const QString& fileType,
                                                 const std::shared_ptr<ZRSupportLibraryObject>& library)
{
    const auto vlLibrary = vlsupportrequest::libraryOf(library);
    if (!vlLibrary)
        return {};
    if (fileType == vlsupportrequest::XMLFileType)
        return {vlLibrary->albumXMLPath()};
    if (fileType == vlsupportrequest::LibraryDataFileType)
        return {vlLibrary->path()};
    return {};
}

QStringList VLSupportRequest::requiredFilePaths()
{
    return {platform::StandardPaths::preferencesFile(QStringLiteral("com.quillfen.Varnel")),
            platform::StandardPaths::preferencesFile(QStringLiteral("com.apple.iPhoto"))};
}
