#include "EventGlue/CUResourceFile.h"

#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/ResourceFork.h"
#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr platform::FourCharCode resourceTestIcns(0x69636E73);  // 'icns'
constexpr platform::FourCharCode resourceTestAlis(0x616C6973);  // 'alis'

class CUResourceFileTest : public ::testing::Test
{
protected:
    QString path(const QString& relative) const { return folder.filePath(relative); }
    testsupport::TemporaryFolder folder;
};

} // namespace

TEST_F(CUResourceFileTest, CreatedResourcesReachTheDiskOnlyOnUpdateAndReadBack)
{
    const QString item = path(QStringLiteral("Alias"));
    {
        auto file = CUResourceFile::open(item, true, true);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->isOpen());
        auto alias = file->createResourceWithID(0, resourceTestAlis, QString(), QByteArray("record"));
        ASSERT_TRUE(alias);
        auto icon = file->createResourceWithID(-16455, resourceTestIcns, QStringLiteral("icon"), QByteArray(9000, 'i'));
        ASSERT_TRUE(icon);
        EXPECT_FALSE(file->createResourceWithID(0, resourceTestAlis, QString(), "again"));  // the ID is taken
        // Not on the disk yet: only the empty fork made with the file.
        const auto before = platform::resourcefork::parse(platform::resourceFork(item, nullptr).value_or("bad"));
        ASSERT_TRUE(before);
        EXPECT_TRUE(before->resources.empty());
        ASSERT_TRUE(file->updateResourceFile());
    }
    const auto written = platform::resourcefork::parse(platform::resourceFork(item, nullptr).value_or(QByteArray()));
    ASSERT_TRUE(written);
    ASSERT_TRUE(written->find(resourceTestAlis, 0));
    EXPECT_EQ(written->find(resourceTestAlis, 0)->data, QByteArray("record"));

    auto file = CUResourceFile::open(item, false, true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->numTypes(), 2);
    EXPECT_EQ(file->typeAtIndex(1), resourceTestAlis);  // counted from 1
    EXPECT_EQ(file->typeAtIndex(3), platform::FourCharCode());
    auto byIndex = file->resourceAtIndex(0, resourceTestIcns);  // counted from 0
    ASSERT_TRUE(byIndex);
    EXPECT_EQ(byIndex->resourceID(), -16455);
    EXPECT_EQ(byIndex->resourceName(), QStringLiteral("icon"));
    EXPECT_EQ(byIndex->resourceData()->bytes(), QByteArray(9000, 'i'));
    auto first = file->resourceForID(-16455, resourceTestIcns);
    EXPECT_EQ(file->resourceForID(-16455, resourceTestIcns), first);  // cached
    EXPECT_EQ(file->resourceAtIndex(0, resourceTestIcns), first);     // the cached object
}

TEST_F(CUResourceFileTest, FilesAreSharedPerPathWhileHeld)
{
    const QString item = path(QStringLiteral("file"));
    EXPECT_FALSE(CUResourceFile::open(item, false, true));  // nothing there
    auto one = CUResourceFile::open(item, true, true);
    auto two = CUResourceFile::open(item, false, false);
    EXPECT_EQ(one, two);
    CUResourceFile* const firstObject = one.get();
    std::weak_ptr<CUResourceFile> watched = one;
    one.reset();
    two.reset();
    EXPECT_TRUE(watched.expired());
    auto three = CUResourceFile::open(item, false, true);
    ASSERT_TRUE(three);
    (void)firstObject;

    // The registry is shared between threads; each thread has its own current file.
    std::shared_ptr<CUResourceFile> fromThread;
    std::int16_t currentThere = -2;
    std::thread([&] {
        fromThread = CUResourceFile::open(item, false, true);
        currentThere = CUResourceFile::currentResFile();
    }).join();
    EXPECT_EQ(fromThread, three);
    CUResourceFile::pushResFile(three->refNum());
    EXPECT_EQ(CUResourceFile::currentResFile(), three->refNum());
    EXPECT_NE(currentThere, three->refNum());
    CUResourceFile::popResFile();
    CUResourceFile::popResFile();  // an empty stack is left alone
}

TEST_F(CUResourceFileTest, ClosingKeepsHeldDataReadableAndNamesAreChecked)
{
    const QString item = path(QStringLiteral("file"));
    auto file = CUResourceFile::open(item, true, true);
    auto resource = file->createResourceWithID(128, resourceTestIcns, QString(255, u'n'), "data");
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->resourceName().size(), 255);
    EXPECT_THROW(file->createResourceWithID(129, resourceTestIcns, QString(256, u'n'), "data"), platform::Exception);
    EXPECT_THROW(resource->setResourceName(QString(256, u'n')), platform::Exception);
    EXPECT_EQ(file->numResourcesOfType(resourceTestIcns), 1);

    const auto data = resource->resourceData();
    file->closeResFile();
    EXPECT_FALSE(resource->isValid());
    EXPECT_FALSE(resource->resourceFile());
    EXPECT_EQ(data->bytes(), QByteArray("data"));
    EXPECT_EQ(file->numTypes(), 0);
    EXPECT_FALSE(file->resourceForID(128, resourceTestIcns));
}

TEST_F(CUResourceFileTest, MalformedForkDoesNotOpen)
{
    const QString item = path(QStringLiteral("file"));
    testsupport::writeFile(item, "x");
    ASSERT_TRUE(platform::setResourceFork(item, QByteArray::fromHex("00000100FFFFFFFF0000000000000010"), nullptr));
    auto file = CUResourceFile::open(item, false, true);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isOpen());
}
