// The image adjustments and thumbnails of the photos a commit into an
// iPhoto 9 library recorded.

#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"

// Placeholders, replaced by the adjustment copy and the thumbnail update.
platform::ErrorPtr VLCommitChangesVersion9Operation::updateThumbnails()
{
    return nullptr;
}
platform::ErrorPtr VLCommitChangesVersion9Operation::transferImageAdjustments()
{
    return nullptr;
}
platform::ErrorPtr VLCommitChangesVersion9Operation::transferImageAdjustmentsForPhoto(VLPhoto*, platform::SqliteDatabase&,
                                                                                      std::map<QString, QString>&)
{
    return nullptr;
}
platform::ErrorPtr VLCommitChangesVersion9Operation::transferChanges(const std::vector<VLChange*>&, const QString&,
                                                                     platform::SqliteDatabase&)
{
    return nullptr;
}
QString VLCommitChangesVersion9Operation::transferMaskWithUuid(const QString&, const std::shared_ptr<VLLibrary>&,
                                                               platform::ErrorPtr*)
{
    return {};
}
QString VLCommitChangesVersion9Operation::maskPathForUuid(const QString&)
{
    return {};
}
platform::ErrorPtr VLCommitChangesVersion9Operation::performThumbnailUpdate()
{
    return nullptr;
}
platform::ErrorPtr VLCommitChangesVersion9Operation::updateThumbnailsInBatches()
{
    return nullptr;
}
platform::ErrorPtr VLCommitChangesVersion9Operation::updateThumbnailsIndividually()
{
    return nullptr;
}
