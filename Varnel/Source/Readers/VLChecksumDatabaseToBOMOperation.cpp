#include "Varnel/Source/Readers/VLChecksumDatabaseToBOMOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLChecksumBOMExport.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"

const platform::Class& VLChecksumDatabaseToBOMOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLChecksumDatabaseToBOMOperation>(QStringLiteral("VLChecksumDatabaseToBOMOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLChecksumDatabaseToBOMOperation);

VLChecksumDatabaseToBOMOperation::VLChecksumDatabaseToBOMOperation() = default;

VLChecksumDatabaseToBOMOperation::~VLChecksumDatabaseToBOMOperation() = default;

platform::Value VLChecksumDatabaseToBOMOperation::performOperationWithError(platform::ErrorPtr* error)
{
    if (!m_library || m_bomPath.isEmpty()) {
        platform::setError(error, errorWithDescription(QStringLiteral("The export has no library or destination")));
        return {};
    }
    VLChecksumBOMExport exporter(m_library->path(), m_bomPath);
    setKnowsPercentComplete(true);
    exporter.setProgressFunction([this](const QString& key, std::uint64_t index, std::uint64_t count) {
        updateProgressMessage(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLChecksumDatabaseToBOMOperation.progress.processing"), QStringLiteral("Processing %@"), key));
        if (count > 0)
            setPercentComplete(float(double(index) / double(count)));
    });
    exporter.setCancellationCheck([this] { return checkForCancellation(); });
    platform::setError(error, exporter.run());
    return {};
}
