#include "Varnel/Source/Commit/VLCommitChangesVersion8Operation.h"

#include "Platform/Foundation/Format.h"

const VLCommitChangesOperationClass& VLCommitChangesVersion8Operation::staticClass()
{
    static const VLCommitChangesOperationClass cls(
        platform::ClassBuilder<VLCommitChangesVersion8Operation>(QStringLiteral("VLCommitChangesVersion8Operation")),
        [](const std::shared_ptr<VLArchive>& archive) {
            return std::make_shared<VLCommitChangesVersion8Operation>(archive);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCommitChangesVersion8Operation);

VLCommitChangesVersion8Operation::VLCommitChangesVersion8Operation(std::shared_ptr<VLArchive> archive)
    : VLCommitChangesOperation(std::move(archive))
{
}

VLCommitChangesVersion8Operation::~VLCommitChangesVersion8Operation() = default;

platform::ValueDictionary VLCommitChangesVersion8Operation::iPhotoUserDefaults() const
{
    platform::ValueDictionary defaults = VLCommitChangesOperation::iPhotoUserDefaults();
    defaults[QStringLiteral("AutoSplitNonCameraImport")] = platform::Value(QStringLiteral("NO"));
    defaults[QStringLiteral("PublishPollingInterval2")] = platform::Value(platform::format(QStringLiteral("%d"), 0));
    defaults[QStringLiteral("GeocodeLookupPreference")] = platform::Value(platform::format(QStringLiteral("%d"), 2));
    return defaults;
}
