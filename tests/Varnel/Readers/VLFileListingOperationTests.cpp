#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLFileListingOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "support/TestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using platform::ErrorPtr;

namespace vlfilelistingoperationtests {

class VLFileListingOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Lib/Masters"))));
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Lib/iPod Photo Cache"))));
        testsupport::writeFile(folder.filePath(QStringLiteral("Lib/Masters/a.jpg")), "aaa");
        testsupport::writeFile(folder.filePath(QStringLiteral("Lib/iPod Photo Cache/t")), "t");
        library = std::make_shared<VLLibrary>();
        library->setPath(folder.filePath(QStringLiteral("Lib")));
    }

    std::shared_ptr<VLChecksumRecord> record(const QString& relative)
    {
        auto database = VLChecksumDatabase::create(library->path());
        EXPECT_FALSE(database->openDatabase());
        ErrorPtr error;
        return database->checksumRecordForFilePath(library->path() + QLatin1Char('/') + relative, &error);
    }

    testsupport::TemporaryFolder folder;
    std::shared_ptr<VLLibrary> library;
};

TEST_F(VLFileListingOperationTest, ListsTheLibraryWithDigestsAsSubTasksAndSkipsWhatItIsTold)
{
    auto operation = std::make_shared<VLFileListingOperation>(library);
    QStringList asked;
    operation->setShouldCalculateChecksumBlock([&](const QUrl& url) {
        asked << url.toLocalFile();
        return true;
    });
    operation->setPathsToSkip({library->path() + QStringLiteral("/iPod Photo Cache")});
    ErrorPtr error;
    EXPECT_FALSE(operation->performOperationWithError(&error).hasValue());
    EXPECT_FALSE(error);
    ASSERT_TRUE(operation->checksumDatabase());
    EXPECT_EQ(operation->checksumDatabase()->libraryPath(), library->path());
    EXPECT_EQ(asked, QStringList{library->path() + QStringLiteral("/Masters/a.jpg")});
    auto file = record(QStringLiteral("Masters/a.jpg"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->checksum(), QCryptographicHash::hash("aaa", QCryptographicHash::Md5));
    EXPECT_TRUE(record(QStringLiteral("iPod Photo Cache")));
    EXPECT_FALSE(record(QStringLiteral("iPod Photo Cache/t")));
}

TEST_F(VLFileListingOperationTest, ACancelledListingKeepsEveryRecord)
{
    ASSERT_FALSE(std::make_shared<VLFileListingOperation>(library)->performOperationWithError(nullptr).hasValue());
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("Lib/Masters/a.jpg"))));
    auto operation = std::make_shared<VLFileListingOperation>(library);
    operation->cancel();
    ErrorPtr error;
    operation->performOperationWithError(&error);
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserCancelledError(error));
    EXPECT_TRUE(record(QStringLiteral("Masters/a.jpg")));
}

} // namespace vlfilelistingoperationtests
