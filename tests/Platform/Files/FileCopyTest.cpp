#include "Platform/Files/FileCopy.h"

#include "Platform/Files/FileOperations_p.h"
#include "Platform/Files/ItemReplacement.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ErrorPtr;
using platform::ExistingDestination;
using platform::filesdetail::FileStep;
using platform::filesdetail::FileStepFault;

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& c : data)
        c = char(generator.bounded(256));
    return data;
}

class FileCopyTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::filesdetail::setFileStepFaultsForTesting({}); }

    QString path(const QString& relative) const { return folder.filePath(relative); }

    QStringList entries() const
    {
        QStringList list =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        list.sort();
        return list;
    }

    testsupport::TemporaryFolder folder;
};

} // namespace

// Each way of moving data must give the same bytes, also across the
// read-and-write loop's buffer boundary.
TEST_F(FileCopyTest, EveryWayOfCopyingDataGivesTheSameBytes)
{
    const QByteArray data = randomBytes(3 * (1 << 20) + 12345);
    put(path("source"), data);
    const struct {
        const char* what;
        std::vector<FileStepFault> faults;
    } rows[] = {
        {"as the file system likes", {}},
        {"without shared blocks", {{FileStep::Clone, EOPNOTSUPP}}},
        {"reading and writing", {{FileStep::Clone, EXDEV}, {FileStep::CopyRange, EXDEV}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(path("copy"));
        platform::filesdetail::setFileStepFaultsForTesting(row.faults);
        ErrorPtr error;
        EXPECT_TRUE(platform::copyItem(path("source"), path("copy"), ExistingDestination::Fail, &error));
        EXPECT_TRUE(contents(path("copy")) == data);
    }
    platform::filesdetail::setFileStepFaultsForTesting({{FileStep::Clone, EXDEV}, {FileStep::CopyRange, EIO}});
    ErrorPtr error;
    EXPECT_FALSE(platform::copyItem(path("source"), path("broken"), ExistingDestination::Fail, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EIO);
    EXPECT_EQ(entries(), QStringList({"copy", "source"}));
}

TEST_F(FileCopyTest, LinksAndPipesAreCopiedAsWhatTheyAre)
{
    ASSERT_EQ(::symlink("somewhere/else", native(path("link")).constData()), 0);
    ASSERT_EQ(::mkfifo(native(path("pipe")).constData(), 0640), 0);
    ErrorPtr error;
    ASSERT_TRUE(platform::copyItem(path("link"), path("link copy"), ExistingDestination::Fail, &error));
    ASSERT_TRUE(platform::copyItem(path("pipe"), path("pipe copy"), ExistingDestination::Fail, &error));

    char target[64] = {};
    EXPECT_EQ(::readlink(native(path("link copy")).constData(), target, sizeof target), 14);
    EXPECT_STREQ(target, "somewhere/else");
    struct stat status {};
    ASSERT_EQ(::lstat(native(path("pipe copy")).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(FileCopyTest, SetUserBitsAreNotCopied)
{
    put(path("tool"), "#!/bin/sh\n");
    ASSERT_EQ(::chmod(native(path("tool")).constData(), 04755), 0);
    ErrorPtr error;
    ASSERT_TRUE(platform::copyItem(path("tool"), path("tool copy"), ExistingDestination::Fail, &error));
    struct stat status {};
    ASSERT_EQ(::stat(native(path("tool copy")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

TEST_F(FileCopyTest, LongNamesStillFitBesideTheirTemporaries)
{
    const QString name = QString(255 - 4, u'\u00e9').left(125) + QStringLiteral(".jpg");  // 254 bytes in UTF-8
    ASSERT_EQ(native(name).size(), 254);
    put(path("source"), "new");
    put(path(name), "old");
    ErrorPtr error;
    EXPECT_TRUE(platform::copyItem(path("source"), path(name), ExistingDestination::Replace, &error))
        << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(contents(path(name)), "new");
    platform::filesdetail::setFileStepFaultsForTesting({{FileStep::Exchange, EINVAL}});
    put(path("source"), "newer");
    EXPECT_TRUE(platform::copyItem(path("source"), path(name), ExistingDestination::Replace, &error));
    EXPECT_EQ(contents(path(name)), "newer");
    EXPECT_EQ(entries(), QStringList({"source", name}));
}

TEST_F(FileCopyTest, AnItemThatAppearsMeanwhileIsNotReplacedUnlessAsked)
{
    put(path("source"), "new");
    // The destination is free when the copy starts and taken when it is published.
    platform::filesdetail::setFileStepFaultsForTesting({{FileStep::Publish, EEXIST}});
    ErrorPtr error;
    EXPECT_FALSE(platform::copyItem(path("source"), path("dest"), ExistingDestination::Fail, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EEXIST);
    EXPECT_EQ(entries(), QStringList({"source"}));
}

TEST_F(FileCopyTest, ReplacementAndExchangeOfItems)
{
    put(path("a"), "a");
    put(path("b"), "b");
    ErrorPtr error;
    ASSERT_TRUE(platform::exchangeItems(path("a"), path("b"), &error));
    EXPECT_EQ(contents(path("a")), "b");
    EXPECT_EQ(contents(path("b")), "a");

    EXPECT_FALSE(platform::moveItemWithoutReplacing(path("a"), path("b"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EEXIST);
    EXPECT_EQ(contents(path("b")), "a");

    ASSERT_TRUE(platform::replaceItem(path("b"), path("a"), &error));
    EXPECT_EQ(contents(path("b")), "b");
    EXPECT_EQ(entries(), QStringList({"b"}));

    ASSERT_TRUE(platform::moveItemWithoutReplacing(path("b"), path("c"), &error));
    EXPECT_EQ(entries(), QStringList({"c"}));
}

TEST_F(FileCopyTest, CopiesBetweenFileSystems)
{
    // /dev/shm is a tmpfs on most systems: another file system than the build disk.
    struct stat shm {};
    struct stat here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(native(folder.path()).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable second file system at /dev/shm";
    char pattern[] = "/dev/shm/varnel-copy-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const QString other = QString::fromLocal8Bit(pattern);

    const QByteArray data = randomBytes(200000);
    ASSERT_TRUE(QDir().mkpath(path("Event/Sub")));
    put(path("Event/Sub/photo.jpg"), data);
    ErrorPtr error;
    const bool copied = platform::copyItem(path("Event"), other + "/Event", ExistingDestination::Fail, &error);
    const QByteArray copy = contents(other + "/Event/Sub/photo.jpg");
    QDir(other).removeRecursively();
    EXPECT_TRUE(copied) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_TRUE(copy == data);
}
