#include "Platform/Files/Trash.h"

#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/FileOperations_p.h"
#include "Platform/Foundation/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

// A volume's trash that is there already is used only when it is this user's
// and no one else may write into it; someone who pre-makes one open to all
// must not receive what this user trashes.
TEST_F(TrashTest, AVolumeTrashMustBeOursAndClosedToOthers)
{
    const QString uid = QString::number(::getuid());
    const auto makeFolder = [](const QString& folderPath, mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(folderPath));
        ASSERT_EQ(::chmod(QFile::encodeName(folderPath).constData(), mode), 0);
    };
    const struct {
        const char* what;
        std::function<void(const QString& top)> prepare;
        const char* expected;  // below the top folder; empty: refused with EACCES
    } cases[] = {
        {"none yet: made for us", [](const QString&) {}, ".Trash-%1"},
        {"ours", [&](const QString& top) { makeFolder(top + "/.Trash-" + uid, 0700); }, ".Trash-%1"},
        {"open to all", [&](const QString& top) { makeFolder(top + "/.Trash-" + uid, 0777); }, ""},
        {"writable by the group", [&](const QString& top) { makeFolder(top + "/.Trash-" + uid, 0770); }, ""},
        {"its files open to all",
         [&](const QString& top) {
             makeFolder(top + "/.Trash-" + uid, 0700);
             makeFolder(top + "/.Trash-" + uid + "/files", 0777);
         },
         ""},
        {"its info open to all",
         [&](const QString& top) {
             makeFolder(top + "/.Trash-" + uid, 0700);
             makeFolder(top + "/.Trash-" + uid + "/info", 0733);
         },
         ""},
        {"a link to a folder of ours",
         [&](const QString& top) {
             makeFolder(top + "/elsewhere", 0700);
             ASSERT_TRUE(QFile::link(top + "/elsewhere", top + "/.Trash-" + uid));
         },
         ""},
        {"shared trash with our folder", [&](const QString& top) {
             makeFolder(top + "/.Trash", 01777);
             makeFolder(top + "/.Trash/" + uid, 0700);
         }, ".Trash/%1"},
        {"shared trash whose folder for us is open: the per-user one instead", [&](const QString& top) {
             makeFolder(top + "/.Trash", 01777);
             makeFolder(top + "/.Trash/" + uid, 0777);
         }, ".Trash-%1"},
    };
    int number = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const QString top = path(QStringLiteral("volume%1").arg(++number));
        ASSERT_TRUE(QDir().mkpath(top));
        entry.prepare(top);
        errno = 0;
        const QString trash = platform::trashtesting::volumeTrashFolder(top);
        if (*entry.expected == '\0') {
            EXPECT_TRUE(trash.isEmpty()) << trash.toStdString();
            EXPECT_EQ(errno, EACCES);
            continue;
        }
        EXPECT_EQ(trash, top + u'/' + QString::fromLatin1(entry.expected).arg(uid));
        EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/files")).isDir());
        EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/info")).isDir());
    }
}
