#include "support/TestSupport.h"

#include "ZRFoundation/ZRCalculateFolderSizeOperation.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"

#include "Platform/Files/FileManager.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {

void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
}

std::uint64_t allocatedSize(const QString& path)
{
    const auto status = currentThreadFileManager().statusOfItemAtPath(path, false, nullptr);
    return status ? status->allocatedSize : 0;
}

} // namespace

TEST(ZRCalculateFolderSizeOperation, AddsTheAllocatedSizesOfEveryFileInTheTree)
{
    testsupport::TemporaryFolder folder;
    const QString root = folder.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub/.hidden.bundle")));
    writeFile(root + QStringLiteral("/a"), 4096);
    writeFile(root + QStringLiteral("/b"), 4096);
    writeFile(root + QStringLiteral("/sub/c"), 4096);
    writeFile(root + QStringLiteral("/sub/.hidden.bundle/d"), 4096);
    // A link to a large file outside the tree counts with its own size only.
    const QString outside = folder.filePath(QStringLiteral("large"));
    writeFile(outside, 1 << 20);
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));

    const std::uint64_t perFile = allocatedSize(root + QStringLiteral("/a"));
    ASSERT_GT(perFile, 0u);
    const std::uint64_t linkSize = allocatedSize(root + QStringLiteral("/link"));
    EXPECT_LT(linkSize, std::uint64_t(1) << 20);

    auto operation = std::make_shared<ZRCalculateFolderSizeOperation>(root);
    operation->start();
    EXPECT_FALSE(operation->operationError());
    EXPECT_EQ(operation->operationResult().toInt64(), static_cast<std::int64_t>(4 * perFile + linkSize));
}

TEST(ZRCalculateFolderSizeOperation, FailuresAndCancellationGiveZero)
{
    testsupport::TemporaryFolder folder;
    writeFile(folder.filePath(QStringLiteral("a")), 4096);

    auto missing = std::make_shared<ZRCalculateFolderSizeOperation>(folder.filePath(QStringLiteral("missing")));
    missing->start();
    ASSERT_TRUE(missing->operationError());
    EXPECT_EQ(missing->operationError()->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(missing->operationResult().toInt64(-1), 0);

    // Cancelled while working: the work sees the flag at its first item.
    auto cancelled = std::make_shared<ZRCalculateFolderSizeOperation>(folder.path());
    cancelled->cancel();
    platform::ErrorPtr error;
    const platform::Value total = cancelled->performOperationWithError(&error);
    EXPECT_EQ(total.toInt64(-1), 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
    EXPECT_EQ(error->code(), 3072);
    EXPECT_TRUE(error->userInfo().empty());
    EXPECT_TRUE(isUserCancelledError(error));
}
