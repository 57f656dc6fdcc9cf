// The copies an import stages: whole bytes and the source's permissions, no
// file left behind by a copy that failed (before or in the middle of the
// data), nothing overwritten; copies that cannot be written out are reported
// by the flush, and an import of either format leaves those files out and
// takes the others.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "StandIns/Library/ImportCopies.h"
#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/RedRockLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace standintest;

namespace {

QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4096) & 0xff);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.setPermissions(permissions);
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : mode_t(0);
}

using ImportOfLostCopies = StandInLibraryTest;

class ImportCopiesTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QTemporaryDir m_folder;
};

} // namespace

// Each copy holds the source's bytes and permission bits, and stays after the flush.
TEST_F(ImportCopiesTest, copiesBytesAndPermissions)
{
    struct Row
    {
        const char* why;
        qsizetype size;
        QFile::Permissions permissions;
        mode_t mode;
    };
    const Row rows[] = {
        {"an empty file", 0, QFile::ReadOwner | QFile::WriteOwner, 0600},
        {"a photo's size, readable by all", 3 * 1024 * 1024 + 17, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, 0644},
        {"a read-only file", 70000, QFile::ReadOwner | QFile::ReadGroup, 0440},
    };
    standin::ImportCopies copies;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const QByteArray bytes = patterned(row.size);
        const QString source = path(QStringLiteral("source-%1").arg(n));
        const QString copy = path(QStringLiteral("copy-%1").arg(n++));
        ASSERT_TRUE(writeFile(source, bytes, row.permissions));
        QString failure;
        ASSERT_TRUE(copies.copy(source, copy, &failure)) << failure.toStdString();
        EXPECT_EQ(modeOf(copy), row.mode);
    }
    EXPECT_EQ(copies.flush(), std::vector<std::size_t>{});
    for (int i = 0; i < n; ++i) {
        QFile copy(path(QStringLiteral("copy-%1").arg(i)));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), patterned(rows[i].size)) << rows[i].why;
    }
}

// A copy that cannot be made answers why and leaves nothing at its
// destination; what was there already stays as it was.
TEST_F(ImportCopiesTest, aFailedCopyLeavesNothing)
{
    ASSERT_TRUE(writeFile(path(QStringLiteral("photo.jpg")), patterned(5000), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(writeFile(path(QStringLiteral("taken.jpg")), QByteArray("mine"), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
    struct Row
    {
        const char* why;
        QString source;
        QString destination;
    };
    const Row rows[] = {
        {"a missing source", path(QStringLiteral("nowhere.jpg")), path(QStringLiteral("a.jpg"))},
        {"a folder as the source", path(QStringLiteral("folder")), path(QStringLiteral("b.jpg"))},
        {"a destination in a missing folder", path(QStringLiteral("photo.jpg")), path(QStringLiteral("gone/c.jpg"))},
    };
    standin::ImportCopies copies;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        QString failure;
        EXPECT_FALSE(copies.copy(row.source, row.destination, &failure));
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(row.destination));
    }
    QString failure;
    EXPECT_FALSE(copies.copy(path(QStringLiteral("photo.jpg")), path(QStringLiteral("taken.jpg")), &failure));
    QFile taken(path(QStringLiteral("taken.jpg")));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("mine"));
    EXPECT_EQ(copies.flush(), std::vector<std::size_t>{});
}

// A write that fails in the middle of the data (here the process's file
// size limit, as a full disk would) leaves no partial copy.
TEST_F(ImportCopiesTest, aCopyCutOffInTheMiddleLeavesNoPartialFile)
{
    const QString source = path(QStringLiteral("large.jpg"));
    ASSERT_TRUE(writeFile(source, patterned(1 << 20), QFile::ReadOwner | QFile::WriteOwner));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    standin::ImportCopies copies;
    QString failure;
    const bool copied = copies.copy(source, path(QStringLiteral("copy.jpg")), &failure);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("copy.jpg"))));
    EXPECT_EQ(copies.flush(), std::vector<std::size_t>{});
}

// The flush names the copies it could not write out (here: gone before it
// ran), by their place among the copies made, and forgets all once done.
TEST_F(ImportCopiesTest, theFlushReportsCopiesItCouldNotWriteOut)
{
    standin::ImportCopies copies;
    ASSERT_TRUE(writeFile(path(QStringLiteral("source")), patterned(100), QFile::ReadOwner | QFile::WriteOwner));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(copies.copy(path(QStringLiteral("source")), path(QStringLiteral("copy-%1").arg(i)), nullptr));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("copy-1"))));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("copy-3"))));
    EXPECT_EQ(copies.flush(), (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("copy-0"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("copy-2"))));
    EXPECT_EQ(copies.flush(), std::vector<std::size_t>{});
}

// An import whose staged copy of one file cannot be written out leaves that
// file out with its reason and takes the others; no row and no master of it
// remain, and nothing stays in Import.
TEST_F(ImportOfLostCopies, leavesOutTheFileAndTakesTheOthers)
{
    for (const bool iPhoto8 : {false, true}) {
        SCOPED_TRACE(iPhoto8 ? "iPhoto 8" : "iPhoto 9");
        const QString name = iPhoto8 ? QStringLiteral("Eight") : QStringLiteral("Nine");
        std::unique_ptr<standin::StandInLibrary> library;
        if (iPhoto8)
            library = newIPhoto8Library(name);
        else
            library = newLibrary(name, {standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")});
        ASSERT_NE(library, nullptr);
        const QStringList paths = dropFiles(name, {{QStringLiteral("a.jpg"), fixtures::utcDate(2013, 5, 1, 10)},
                                                   {QStringLiteral("b.jpg"), fixtures::utcDate(2013, 5, 1, 11)},
                                                   {QStringLiteral("c.jpg"), fixtures::utcDate(2013, 5, 1, 12)}});
        const QString import = library->path() + QStringLiteral("/Import");
        // Before the last file is taken, the first file's copy disappears from the staging folder.
        const auto progress = [&](int index, int count) {
            if (index == count - 1) {
                QDirIterator it(import, QDir::Files, QDirIterator::Subdirectories);
                QStringList staged;
                while (it.hasNext())
                    staged << it.next();
                staged.sort();
                EXPECT_EQ(staged.size(), 2);
                // Staged as "a.jpg" (iPhoto 9) or "0" (iPhoto 8).
                for (const QString& file : staged)
                    if (file.endsWith(QLatin1String("/0")) || file.endsWith(QLatin1String("/a.jpg"))) {
                        EXPECT_TRUE(QFile::remove(file));
                    }
            }
            return true;
        };
        platform::ErrorPtr error;
        const auto result = library->importFiles({paths, name}, progress, &error);
        ASSERT_TRUE(result) << error;
        ASSERT_EQ(result->skipped.size(), 1u);
        EXPECT_EQ(result->skipped[0].pathIndex, 0);
        EXPECT_EQ(result->skipped[0].reason, QStringLiteral("cannot be copied"));
        ASSERT_EQ(result->photos.size(), 2u);
        EXPECT_EQ(result->photos[0].pathIndex, 1);
        EXPECT_EQ(result->photos[1].pathIndex, 2);

        const QString libraryPath = library->path();
        library.reset();
        const ReadBack read = readBack(libraryPath);
        ASSERT_EQ(read.error, nullptr) << read.error;
        EXPECT_EQ(read.photoCount, 2);
        EXPECT_EQ(iPhoto8 ? unreferencedOriginals(libraryPath) : unreferencedMasters(libraryPath), QStringList());
        QDirIterator left(libraryPath + QStringLiteral("/Import"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
    }
}
