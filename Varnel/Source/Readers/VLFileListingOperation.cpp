#include "Varnel/Source/Readers/VLFileListingOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRMD5Operation.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLFileListingOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLFileListingOperation>(QStringLiteral("VLFileListingOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFileListingOperation);

VLFileListingOperation::VLFileListingOperation() = default;

VLFileListingOperation::VLFileListingOperation(std::shared_ptr<VLLibrary> library)
    : m_library(std::move(library))
{
}

VLFileListingOperation::~VLFileListingOperation() = default;

platform::Value VLFileListingOperation::performOperationWithError(platform::ErrorPtr* error)
{
    if (!m_library) {
        platform::setError(error, errorWithDescription(QStringLiteral("The file listing has no library")));
        return {};
    }
    VLFileListing listing(m_library->path());
    if (m_digestThreadCount > 0)
        listing.setDigestThreadCount(m_digestThreadCount);
    listing.setShouldCalculateChecksumBlock(m_shouldCalculateChecksumBlock);
    listing.setPathsToSkip(m_pathsToSkip);
    listing.setCancellationCheck([this] { return checkForCancellation(); });
    listing.setDigestFunction(
        [this](const std::shared_ptr<QIODevice>& stream, std::int64_t size, platform::ErrorPtr* digestError) {
            auto digest = std::make_shared<ZRMD5Operation>(stream, size);
            digest->setBufferSize(VLFileListing::digestBufferSizeForFileSize(size));
            const platform::Value result = performSubOperation(digest, 0.0f, digestError);
            return result.isData() ? result.toData() : QByteArray();
        });
    {
        std::lock_guard lock(m_listingMutex);
        m_listing = &listing;
        listing.setDigestsPaused(isPaused());
        if (isCancelled())
            listing.cancelDigests();
    }
    const platform::ErrorPtr listingError = listing.run();
    {
        std::lock_guard lock(m_listingMutex);
        m_listing = nullptr;
    }
    m_checksumDatabase = listing.checksumDatabase();
    platform::setError(error, listingError);
    return {};
}

void VLFileListingOperation::cancel()
{
    VLOperation::cancel();
    std::lock_guard lock(m_listingMutex);
    if (m_listing)
        m_listing->cancelDigests();
}

void VLFileListingOperation::pause()
{
    VLOperation::pause();
    std::lock_guard lock(m_listingMutex);
    if (m_listing)
        m_listing->setDigestsPaused(true);
}

void VLFileListingOperation::unpause()
{
    VLOperation::unpause();
    std::lock_guard lock(m_listingMutex);
    if (m_listing)
        m_listing->setDigestsPaused(false);
}
