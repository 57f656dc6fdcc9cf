#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Format.h"

const QString VLCommitSegmentUpdateThumbnails = QStringLiteral("updateThumbnails");
const QString VLCommitSegmentCopyImageAdjustments = QStringLiteral("copyImageAdjustments");

const VLCommitChangesOperationClass& VLCommitChangesVersion9Operation::staticClass()
{
    static const VLCommitChangesOperationClass cls(
        platform::ClassBuilder<VLCommitChangesVersion9Operation>(QStringLiteral("VLCommitChangesVersion9Operation")),
        [](const std::shared_ptr<VLArchive>& archive) {
            return std::make_shared<VLCommitChangesVersion9Operation>(archive);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCommitChangesVersion9Operation);

VLCommitChangesVersion9Operation::VLCommitChangesVersion9Operation(std::shared_ptr<VLArchive> archive)
    : VLCommitChangesOperation(std::move(archive))
{
}

VLCommitChangesVersion9Operation::~VLCommitChangesVersion9Operation() = default;

platform::ValueDictionary VLCommitChangesVersion9Operation::iPhotoUserDefaults() const
{
    platform::ValueDictionary defaults = VLCommitChangesOperation::iPhotoUserDefaults();
    defaults[QStringLiteral("AutoSplitNonCameraImport")] = platform::Value(QStringLiteral("NO"));
    defaults[QStringLiteral("GeocodeLookupPreference")] = platform::Value(platform::format(QStringLiteral("%d"), 2));
    const auto archive = destinationArchive();
    const auto library = archive ? archive->library() : nullptr;
    const auto version = library ? library->versionNumber() : nullptr;
    if (version && version->compare(QStringLiteral("9.2")) != platform::ComparisonResult::OrderedAscending)
        defaults[QStringLiteral("AssetManagementShouldUploadAutomaticallyUserDefaultsKey")] =
            platform::Value(QStringLiteral("NO"));
    return defaults;
}

void VLCommitChangesVersion9Operation::addPhotoNeedingThumbnailUpdate(VLPhoto* photo)
{
    if (photo && m_recordedPhotos.insert(photo).second)
        m_photosNeedingThumbnailUpdate.push_back(photo);
}

// Placeholders, replaced by the album order and pre- and post-processing.
bool VLCommitChangesVersion9Operation::shouldCopyOriginalForPhoto(VLPhoto* photo)
{
    return VLCommitChangesOperation::shouldCopyOriginalForPhoto(photo);
}
bool VLCommitChangesVersion9Operation::copyOriginalForPhoto(VLPhoto* photo, platform::ErrorPtr* error)
{
    return VLCommitChangesOperation::copyOriginalForPhoto(photo, error);
}
QString VLCommitChangesVersion9Operation::fetchUUIDForAlbum(VLAlbum*, platform::SqliteDatabase&, platform::ErrorPtr*)
{
    return {};
}
platform::ErrorPtr VLCommitChangesVersion9Operation::fetchPhotoGUIDsForAlbum(VLAlbum*, platform::SqliteDatabase&)
{
    return nullptr;
}
platform::ErrorPtr VLCommitChangesVersion9Operation::correctOrderingForAlbum(VLAlbum*, platform::SqliteDatabase&)
{
    return nullptr;
}
platform::ErrorPtr VLCommitChangesVersion9Operation::performPreProcessing()
{
    return VLCommitChangesOperation::performPreProcessing();
}
platform::ErrorPtr VLCommitChangesVersion9Operation::performPostProcessing()
{
    return VLCommitChangesOperation::performPostProcessing();
}
platform::ErrorPtr VLCommitChangesVersion9Operation::prepareToCopyPhotoAttributes()
{
    return VLCommitChangesOperation::prepareToCopyPhotoAttributes();
}
platform::ErrorPtr VLCommitChangesVersion9Operation::correctAlbumOrdering()
{
    return VLCommitChangesOperation::correctAlbumOrdering();
}
platform::ErrorPtr VLCommitChangesVersion9Operation::backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    return VLCommitChangesOperation::backupFacesDatabaseForLibrary(library);
}
platform::ErrorPtr VLCommitChangesVersion9Operation::restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    return VLCommitChangesOperation::restoreFacesDatabaseForLibrary(library);
}

void VLCommitChangesVersion9Operation::calculateSegmentCosts()
{
    VLCommitChangesOperation::calculateSegmentCosts();
    setCost(40, VLCommitSegmentUpdateThumbnails);
    setCost(10, VLCommitSegmentCopyImageAdjustments);
}
