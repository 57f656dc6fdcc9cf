#include "Platform/Files/Trash.h"

#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/FileOperations_p.h"
#include "Platform/Foundation/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override { environment.set("XDG_DATA_HOME", path(QStringLiteral("data"))); }
    QString path(const QString& relative) const { return QDir::cleanPath(folder.filePath(relative)); }

    testsupport::TemporaryFolder folder;
    ScopedEnvironment environment;
};

} // namespace

TEST_F(TrashTest, FilesAndFoldersGoToTheTrashWithTheirRecords)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Old Library.photolibrary/Masters"))));
    testsupport::writeFile(path(QStringLiteral("Old Library.photolibrary/Masters/a.jpg")), "a");
    testsupport::writeFile(path(QStringLiteral("note 100%.txt")), "n");
    platform::filesdetail::setFileStepFaultsForTesting({{platform::filesdetail::FileStep::SetAttribute, ENOTSUP, 0}});
    ASSERT_TRUE(platform::setResourceFork(path(QStringLiteral("note 100%.txt")), "fork", nullptr));
    platform::filesdetail::setFileStepFaultsForTesting({});

    const QString trash = path(QStringLiteral("data/Trash"));
    QString trashed;
    platform::ErrorPtr error;
    ASSERT_TRUE(platform::trashItem(path(QStringLiteral("Old Library.photolibrary")), &trashed, &error));
    EXPECT_EQ(trashed, trash + QStringLiteral("/files/Old Library.photolibrary"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Old Library.photolibrary"))));
    EXPECT_EQ(testsupport::readFile(trashed + QStringLiteral("/Masters/a.jpg")), QByteArray("a"));
    const QByteArray info = testsupport::readFile(trash + QStringLiteral("/info/Old Library.photolibrary.trashinfo"));
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" +
                                QUrl::toPercentEncoding(path(QStringLiteral("Old Library.photolibrary")), "/") +
                                "\nDeletionDate="))
        << info.toStdString();

    // A file with its companion; a second file of the same name gets the next free name.
    ASSERT_TRUE(platform::trashItem(path(QStringLiteral("note 100%.txt")), &trashed, &error));
    EXPECT_EQ(platform::resourceFork(trashed, nullptr).value_or(QByteArray()), QByteArray("fork"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("._note 100%.txt"))));
    EXPECT_TRUE(testsupport::readFile(trash + QStringLiteral("/info/note 100%.txt.trashinfo")).contains("note%20100%25.txt"));
    testsupport::writeFile(path(QStringLiteral("note 100%.txt")), "second");
    ASSERT_TRUE(platform::trashItem(path(QStringLiteral("note 100%.txt")), &trashed, &error));
    EXPECT_EQ(trashed, trash + QStringLiteral("/files/note 100%.2.txt"));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/info/note 100%.2.txt.trashinfo")));

    EXPECT_FALSE(platform::trashItem(path(QStringLiteral("missing")), &trashed, &error));
    EXPECT_EQ(error->code(), ENOENT);
}

TEST_F(TrashTest, PathsInTrashFoldersAreKnownByTheirText)
{
    const struct
    {
        QString path;
        bool inTrash;
    } cases[] = {
        {path(QStringLiteral("data/Trash/files/Trip.photolibrary")), true},
        {path(QStringLiteral("data/Trash")), true},
        {path(QStringLiteral("data/Trashy/Trip.photolibrary")), false},
        {QStringLiteral("/media/disk/.Trash-1000/files/Trip.photolibrary"), true},
        {QStringLiteral("/media/disk/.Trash/1000/files/Trip"), true},
        {QStringLiteral("/Volumes/Mac/Users/me/.Trash/Trip.photolibrary"), true},
        {QStringLiteral("/home/me/Pictures/my.Trash.photolibrary"), false},
        {QStringLiteral("/home/me/Pictures/Trash/Trip.photolibrary"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isInTrash(c.path), c.inTrash) << c.path.toStdString();
}
