#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLChecksumDatabaseToBOMOperation.h"
#include "Varnel/Source/Readers/VLFileListingOperation.h"

#include "Platform/Files/BillOfMaterials.h"
#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <mutex>

using platform::ErrorPtr;

namespace vlchecksumdatabasetobomoperationtests {

// Records the progress messages as they arrive.
class RecordingExport : public VLChecksumDatabaseToBOMOperation
{
public:
    void setProgressMessage(const QString& message) override
    {
        VLChecksumDatabaseToBOMOperation::setProgressMessage(message);
        std::lock_guard lock(mutex);
        messages << message;
    }

    QStringList received()
    {
        std::lock_guard lock(mutex);
        return messages;
    }

    std::mutex mutex;
    QStringList messages;
};

TEST(VLChecksumDatabaseToBOMOperationTest, ExportsTheLastListingWithAProgressMessagePerRecord)
{
    testsupport::TemporaryFolder folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Lib/Masters"))));
    testsupport::writeFile(folder.filePath(QStringLiteral("Lib/Masters/a.jpg")), "");
    auto library = std::make_shared<VLLibrary>();
    library->setPath(folder.filePath(QStringLiteral("Lib")));
    auto listing = std::make_shared<VLFileListingOperation>(library);
    listing->setShouldCalculateChecksumBlock([](const QUrl&) { return true; });
    ASSERT_FALSE(listing->performOperationWithError(nullptr).hasValue());

    auto exporter = std::make_shared<RecordingExport>();
    exporter->setLibrary(library);
    exporter->setBomPath(library->path() + QStringLiteral("/checksum.bom"));
    ErrorPtr error;
    exporter->performOperationWithError(&error);
    ASSERT_FALSE(error);

    const auto entries = platform::readBillOfMaterialsFile(exporter->bomPath(), &error);
    ASSERT_TRUE(entries);
    QStringList lines;
    for (const platform::BomEntry& entry : *entries)
        lines << platform::bomEntryLine(entry);
    EXPECT_EQ(lines, (QStringList{QStringLiteral(".\t40707\t501/501"), QStringLiteral("./Masters\t40707\t501/501"),
                                  QStringLiteral("./Masters/a.jpg\t100644\t501/501\t0\t-645128748")}));

    platform::runMainLoopUntil([&] { return exporter->received().contains(QStringLiteral("Processing Masters/a.jpg")); },
                               std::chrono::milliseconds(5000));
    EXPECT_TRUE(exporter->received().contains(QStringLiteral("Processing Masters/a.jpg")));
}

TEST(VLChecksumDatabaseToBOMOperationTest, WithoutLibraryOrDestinationItFails)
{
    auto exporter = std::make_shared<VLChecksumDatabaseToBOMOperation>();
    ErrorPtr error;
    exporter->performOperationWithError(&error);
    EXPECT_TRUE(error);
}

} // namespace vlchecksumdatabasetobomoperationtests
