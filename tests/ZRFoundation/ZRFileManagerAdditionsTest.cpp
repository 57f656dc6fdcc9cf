#include "ZRFoundation/ZRFileManagerAdditions.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Files/FileOperations_p.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/StandardPaths.h"
#include "support/TestSupport.h"
#include "support/UnprivilegedThread.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using platform::ErrorPtr;
using platform::FileManager;
using platform::Value;
using platform::filesdetail::FileStep;
using platform::filesdetail::FileStepFault;

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void makeFolder(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0) << link.toStdString();
}

// Everything below a folder, hidden entries included: relative path -> contents
// ("<folder>" for folders, "-> target" for links).
std::map<QString, QByteArray> tree(const QString& root)
{
    std::map<QString, QByteArray> items;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            char target[4096] = {};
            const ssize_t n = ::readlink(native(path).constData(), target, sizeof target - 1);
            items[relative] = "-> " + QByteArray(target, n < 0 ? 0 : n);
        }
        else if (info.isDir())
            items[relative] = "<folder>";
        else
            items[relative] = testsupport::readFile(path);
    }
    return items;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class FileManagerAdditionsTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::filesdetail::setFileStepFaultsForTesting({}); }

    QString path(const QString& relative) const { return folder.filePath(relative); }

    // The folder's entries, hidden ones included: a failed copy must leave nothing behind.
    QStringList entries(const QString& relative = QString()) const
    {
        return sorted(QDir(relative.isEmpty() ? folder.path() : path(relative))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // Whether the build disk keeps user extended attributes (it must for these tests to mean anything).
    bool userAttributesSupported()
    {
        const QString probe = path(QStringLiteral(".xattr-probe"));
        testsupport::writeFile(probe, "x");
        const bool supported = ::setxattr(native(probe).constData(), "user.probe", "1", 1, 0) == 0;
        QFile::remove(probe);
        return supported;
    }

    testsupport::TemporaryFolder folder;
    FileManager& manager = currentThreadFileManager();
};

} // namespace

// ---- Per-thread manager and names

TEST_F(FileManagerAdditionsTest, EachThreadHasItsOwnManager)
{
    FileManager* here = &currentThreadFileManager();
    EXPECT_EQ(here, &currentThreadFileManager());
    FileManager* there = nullptr;
    std::thread([&] { there = &currentThreadFileManager(); }).join();
    EXPECT_NE(here, there);
}

TEST_F(FileManagerAdditionsTest, UniqueNamesNumberBeforeTheExtension)
{
    testsupport::writeFile(path("Photo.jpg"), "1");
    testsupport::writeFile(path("Photo 2.jpg"), "2");
    testsupport::writeFile(path("Name"), "n");
    testsupport::writeFile(path("a:b.txt"), "ab");
    makeLink(path("nowhere"), path("Dangling.jpg"));

    const struct {
        const char* name;
        const char* expected;
    } rows[] = {
        {"Photo.jpg", "Photo 3.jpg"},
        {"Name", "Name 2"},
        {"a/b.txt", "a:b 2.txt"},  // "/" is ":" on disk
        {"Fresh.jpg", "Fresh.jpg"},
        {"Dangling.jpg", "Dangling 2.jpg"},  // a dangling link takes its name
        {"..", ".. 2"},                      // never the parent folder itself
        {".", ". 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(uniqueFilePathForName(manager, QString::fromUtf8(row.name), folder.path()),
                  path(QString::fromUtf8(row.expected)));
    }
}

TEST_F(FileManagerAdditionsTest, UniqueNameWithoutFolderIsAnAssertion)
{
    try {
        uniqueFilePathForName(manager, QStringLiteral("x.jpg"), QString());
        FAIL() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistency);
        EXPECT_EQ(exception.reason(), QStringLiteral("Tried to make unique path for nil directory (filename x.jpg)"));
    }
}

TEST_F(FileManagerAdditionsTest, DirectoryContentsAndDisplayPaths)
{
    testsupport::writeFile(path("a"), "");
    makeFolder(path("b"));
    EXPECT_EQ(sorted(pathsOfDirectoryContentsAtPath(manager, folder.path())), QStringList({path("a"), path("b")}));
    EXPECT_EQ(pathsOfDirectoryContentsAtPath(manager, path("missing")), QStringList());

    testsupport::writeFile(path("Summer: 2009.jpg"), "");
    EXPECT_EQ(displayPathForPath(manager, path("Summer: 2009.jpg")), path("Summer: 2009.jpg"));
    EXPECT_EQ(displayPathForPath(manager, path("missing")), path("missing"));
    EXPECT_EQ(displayPathForPath(manager, QStringLiteral("relative/path")), QStringLiteral("relative/path"));
}

// ---- Attributes and sizes

TEST_F(FileManagerAdditionsTest, ObjectTypesFollowLinksOnlyWhenAsked)
{
    testsupport::writeFile(path("file"), "data");
    makeFolder(path("folder"));
    makeLink(path("folder"), path("link"));
    ASSERT_EQ(::mkfifo(native(path("pipe")).constData(), 0600), 0);

    const struct {
        const char* name;
        ZRFileObjectType plain;
        ZRFileObjectType followed;
    } rows[] = {
        {"file", ZRFileObjectType::RegularFile, ZRFileObjectType::RegularFile},
        {"folder", ZRFileObjectType::Directory, ZRFileObjectType::Directory},
        {"link", ZRFileObjectType::SymbolicLink, ZRFileObjectType::Directory},
        {"pipe", ZRFileObjectType::Pipe, ZRFileObjectType::Pipe},
        {"missing", ZRFileObjectType::None, ZRFileObjectType::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString item = path(QString::fromUtf8(row.name));
        EXPECT_EQ(objectTypeAtPath(manager, item), row.plain);
        EXPECT_EQ(objectTypeAtPath(manager, item, true), row.followed);
        EXPECT_EQ(isDirectoryAtPath(manager, item), row.followed == ZRFileObjectType::Directory);
        EXPECT_EQ(isDirectoryAtPath(manager, item, false), row.plain == ZRFileObjectType::Directory);
    }
}

TEST_F(FileManagerAdditionsTest, ObjectIdentifiersAreTheInodes)
{
    testsupport::writeFile(path("file"), "data");
    makeLink(path("file"), path("link"));
    struct stat status {};
    ASSERT_EQ(::stat(native(path("file")).constData(), &status), 0);

    const ZRFileObjectID id = objectIDAtPath(manager, path("file"), false);
    EXPECT_EQ(id.objectNumber, status.st_ino);
    EXPECT_EQ(objectIDAtPath(manager, path("link"), true), id);
    EXPECT_NE(objectIDAtPath(manager, path("link"), false).objectNumber, id.objectNumber);
    EXPECT_EQ(objectIDAtPath(manager, path("missing"), false), ZRFileObjectID());
}

TEST_F(FileManagerAdditionsTest, SafeAttributesTakeOneStepThroughALink)
{
    testsupport::writeFile(path("file"), "12345");
    makeFolder(path("sub"));
    makeLink(QStringLiteral("../file"), path("sub/relative"));  // relative to the link's folder
    makeLink(path("sub/relative"), path("chain"));
    makeLink(path("missing"), path("dangling"));

    ErrorPtr error;
    auto attributes = safeFileAttributesAtPath(manager, path("sub/relative"), true, &error);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(platform::FileTypeKey), Value(platform::FileTypeRegular));
    EXPECT_EQ(attributes->at(platform::FileSizeKey).toUInt64(), 5u);

    attributes = safeFileAttributesAtPath(manager, path("sub/relative"), false);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(platform::FileTypeKey), Value(platform::FileTypeSymbolicLink));

    // One step only: the link that the chain leads to.
    attributes = safeFileAttributesAtPath(manager, path("chain"), true);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(platform::FileTypeKey), Value(platform::FileTypeSymbolicLink));

    EXPECT_FALSE(safeFileAttributesAtPath(manager, path("dangling"), true, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
}

TEST_F(FileManagerAdditionsTest, TypeAndCreatorCodesComeFromTheFinderInfo)
{
    if (!userAttributesSupported())
        GTEST_SKIP() << "the build disk's file system keeps no user extended attributes";
    testsupport::writeFile(path("photo.jpg"), "jpeg");
    QByteArray finderInfo(32, '\0');
    finderInfo.replace(0, 8, "JPEGGKON");
    ASSERT_EQ(::setxattr(native(path("photo.jpg")).constData(), "user.com.apple.FinderInfo", finderInfo.constData(),
                         32, 0),
              0);
    const auto attributes = safeFileAttributesAtPath(manager, path("photo.jpg"), false);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(platform::FileHFSTypeCodeKey).toUInt64(), 0x4A504547u);  // 'JPEG'
    EXPECT_EQ(attributes->at(platform::FileHFSCreatorCodeKey).toUInt64(), 0x474B4F4Eu);  // 'GKON'
}

TEST_F(FileManagerAdditionsTest, SizesCountRegularFilesOnly)
{
    testsupport::writeFile(path("file"), QByteArray(5000, 'x'));
    makeFolder(path("folder"));
    makeLink(path("file"), path("link"));

    EXPECT_EQ(dataForkSizeOfFileAtPath(manager, path("file")), 5000u);
    EXPECT_EQ(totalSizeOfFileAtPath(manager, path("file")), 5000u);
    EXPECT_GE(physicalSizeOfFileAtPath(manager, path("file")), 4096u);
    for (const char* name : {"folder", "link", "missing"}) {
        SCOPED_TRACE(name);
        const QString item = path(QString::fromUtf8(name));
        EXPECT_EQ(dataForkSizeOfFileAtPath(manager, item), 0u);
        EXPECT_EQ(totalSizeOfFileAtPath(manager, item), 0u);
        EXPECT_EQ(physicalSizeOfFileAtPath(manager, item), 0u);
    }
}

TEST_F(FileManagerAdditionsTest, TotalSizeCountsTheResourceFork)
{
    if (!userAttributesSupported())
        GTEST_SKIP() << "the build disk's file system keeps no user extended attributes";
    testsupport::writeFile(path("file"), QByteArray(100, 'x'));
    ASSERT_FALSE(setExtendedAttribute(manager, QByteArray(300, 'r'), QStringLiteral("com.apple.ResourceFork"),
                                      path("file")));
    EXPECT_EQ(totalSizeOfFileAtPath(manager, path("file")), 400u);
    EXPECT_EQ(dataForkSizeOfFileAtPath(manager, path("file")), 100u);
}

TEST_F(FileManagerAdditionsTest, FolderSizeSumsTheFilesBelowButNotLinkedFolders)
{
    makeFolder(path("library/sub/deeper"));
    testsupport::writeFile(path("library/a"), QByteArray(10000, 'a'));
    testsupport::writeFile(path("library/sub/b"), QByteArray(20000, 'b'));
    testsupport::writeFile(path("library/sub/deeper/c"), QByteArray(30000, 'c'));
    makeFolder(path("elsewhere"));
    testsupport::writeFile(path("elsewhere/big"), QByteArray(100000, 'e'));
    makeLink(path("elsewhere"), path("library/sub/link"));
    makeLink(path("library"), path("library/sub/deeper/loop"));

    const std::uint64_t expected = physicalSizeOfFileAtPath(manager, path("library/a")) +
        physicalSizeOfFileAtPath(manager, path("library/sub/b")) +
        physicalSizeOfFileAtPath(manager, path("library/sub/deeper/c"));
    EXPECT_GE(expected, 60000u);
    EXPECT_EQ(physicalSizeOfFolderAtPath(manager, path("library")), expected);

    std::uint64_t size = 1;
    EXPECT_TRUE(addPhysicalSizeOfPath(manager, path("library/a"), size).isNone());
    EXPECT_EQ(size, 1 + physicalSizeOfFileAtPath(manager, path("library/a")));
}

TEST_F(FileManagerAdditionsTest, EmptyFoldersMayHoldIgnoredNamesAndEmptyFolders)
{
    makeFolder(path("top/empty/emptier"));
    testsupport::writeFile(path("top/.DS_Store"), "x");
    testsupport::writeFile(path("top/empty/Icon\r"), "x");
    const QStringList ignoredNames{QStringLiteral(".DS_Store"), QStringLiteral("Icon\r")};
    EXPECT_TRUE(isDirectoryEmpty(manager, path("top"), {}, ignoredNames));
    EXPECT_FALSE(isDirectoryEmpty(manager, path("top"), {}, {}));

    testsupport::writeFile(path("top/empty/emptier/keep.jpg"), "x");
    EXPECT_FALSE(isDirectoryEmpty(manager, path("top"), {}, ignoredNames));
    EXPECT_TRUE(isDirectoryEmpty(manager, path("top"), {path("top/empty/emptier/keep.jpg")}, ignoredNames));

    // A link is an entry, even one leading to an empty folder or back up the tree.
    QFile::remove(path("top/empty/emptier/keep.jpg"));
    makeLink(path("top"), path("top/empty/emptier/up"));
    EXPECT_FALSE(isDirectoryEmpty(manager, path("top"), {}, ignoredNames));

    testsupport::writeFile(path("plain"), "x");
    EXPECT_FALSE(isDirectoryEmpty(manager, path("plain"), {}, {}));
    EXPECT_FALSE(isDirectoryEmpty(manager, path("missing"), {}, {}));
}

// ---- Copying

TEST_F(FileManagerAdditionsTest, CopiesFilesAndFoldersWithWhatDescribesThem)
{
    testsupport::writeFile(path("photo.jpg"), "jpeg data");
    ASSERT_EQ(::chmod(native(path("photo.jpg")).constData(), 0640), 0);
    const struct timespec old[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path("photo.jpg")).constData(), old, 0), 0);
    makeFolder(path("Event/Sub"));
    testsupport::writeFile(path("Event/Sub/a.jpg"), "a");
    makeLink(QStringLiteral("Sub/a.jpg"), path("Event/link"));

    EXPECT_FALSE(duplicatePath(manager, path("photo.jpg"), path("copy.jpg")));
    EXPECT_EQ(testsupport::readFile(path("copy.jpg")), "jpeg data");
    struct stat status {};
    ASSERT_EQ(::stat(native(path("copy.jpg")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(status.st_mtim.tv_nsec, 123456789);

    EXPECT_FALSE(duplicatePath(manager, path("Event"), path("Event copy")));
    EXPECT_EQ(tree(path("Event copy")), tree(path("Event")));
    EXPECT_EQ(entries(), QStringList({"Event", "Event copy", "copy.jpg", "photo.jpg"}));
}

TEST_F(FileManagerAdditionsTest, CopyChecksComeBackAsErrors)
{
    testsupport::writeFile(path("source.jpg"), "new");
    testsupport::writeFile(path("existing.jpg"), "old");
    makeFolder(path("Folder"));
    testsupport::writeFile(path("Folder/inside"), "keep");
    testsupport::writeFile(path("plain"), "file");
    makeFolder(path("Tree/Sub"));

    const struct {
        const char* what;
        QString source;
        QString destination;
        ZRCopyOptions options;
        int code;
        QString reason;
    } rows[] = {
        {"missing source", path("missing"), path("new.jpg"), ZRCopyOptions::Overwrite, ENOENT,
         "Source file does not exist"},
        {"taken destination", path("source.jpg"), path("existing.jpg"), ZRCopyOptions::None, EEXIST,
         "File already exists at destination"},
        {"file over folder", path("source.jpg"), path("Folder"), ZRCopyOptions::Overwrite, EEXIST,
         "Cannot overwrite a folder with a file"},
        {"missing folder", path("source.jpg"), path("nowhere/new.jpg"), ZRCopyOptions::None, ENOENT,
         "Destination folder does not exist"},
        {"file as folder", path("source.jpg"), path("plain/new.jpg"), ZRCopyOptions::CreateParentFolder, ENOTDIR,
         "Destination parent is not a folder"},
        {"folder into itself", path("Tree"), path("Tree/Sub/Tree"), ZRCopyOptions::None, EINVAL, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto before = tree(folder.path());
        const ErrorPtr error = duplicatePathToPathWithOptions(manager, row.source, row.destination, row.options);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(error->code(), row.code);
        const QString prefix = QStringLiteral("Unable to copy from %1 to %2 (").arg(row.source, row.destination);
        EXPECT_TRUE(error->localizedDescription().startsWith(prefix)) << error->localizedDescription().toStdString();
        if (!row.reason.isNull()) {
            EXPECT_EQ(error->localizedDescription(), prefix + row.reason + ")");
        }
        EXPECT_EQ(tree(folder.path()), before);  // nothing touched, nothing left behind
    }
}

TEST_F(FileManagerAdditionsTest, CopyCreatesTheMissingParentWhenAsked)
{
    testsupport::writeFile(path("source.jpg"), "data");
    EXPECT_FALSE(duplicatePathToPathWithOptions(manager, path("source.jpg"), path("a/b/c/copy.jpg"),
                                                ZRCopyOptions::CreateParentFolder));
    EXPECT_EQ(testsupport::readFile(path("a/b/c/copy.jpg")), "data");
}

TEST_F(FileManagerAdditionsTest, CopyExtendedAttributesAlong)
{
    if (!userAttributesSupported())
        GTEST_SKIP() << "the build disk's file system keeps no user extended attributes";
    testsupport::writeFile(path("photo.jpg"), "jpeg");
    ASSERT_FALSE(setExtendedAttribute(manager, "finder", QStringLiteral("com.apple.FinderInfo"), path("photo.jpg")));
    ASSERT_FALSE(setExtendedAttribute(manager, "mine", QStringLiteral("org.example.tag"), path("photo.jpg")));
    EXPECT_FALSE(duplicatePath(manager, path("photo.jpg"), path("copy.jpg")));
    EXPECT_EQ(extendedAttributeForName(manager, QStringLiteral("com.apple.FinderInfo"), path("copy.jpg"), nullptr),
              QByteArray("finder"));
    EXPECT_EQ(extendedAttributeForName(manager, QStringLiteral("org.example.tag"), path("copy.jpg"), nullptr),
              QByteArray("mine"));
}

TEST_F(FileManagerAdditionsTest, OverwritingReplacesFilesAndFolders)
{
    testsupport::writeFile(path("new.jpg"), "new");
    testsupport::writeFile(path("old.jpg"), "old");
    makeFolder(path("NewFolder"));
    testsupport::writeFile(path("NewFolder/n"), "n");
    makeFolder(path("OldFolder/deep"));
    testsupport::writeFile(path("OldFolder/deep/o"), "o");

    EXPECT_FALSE(duplicatePathToPathOverwrite(manager, path("new.jpg"), path("old.jpg"), true));
    EXPECT_EQ(testsupport::readFile(path("old.jpg")), "new");
    EXPECT_FALSE(duplicatePathToPathOverwrite(manager, path("NewFolder"), path("OldFolder"), true));
    EXPECT_EQ(tree(path("OldFolder")), tree(path("NewFolder")));
    // A folder may replace a file.
    EXPECT_FALSE(duplicatePathToPathOverwrite(manager, path("NewFolder"), path("old.jpg"), true));
    EXPECT_EQ(tree(path("old.jpg")), tree(path("NewFolder")));
    EXPECT_EQ(entries(), QStringList({"NewFolder", "OldFolder", "new.jpg", "old.jpg"}));
}

// Whatever step fails, the destination holds the old item or the new one, and
// nothing but a clearly named leftover remains beside it.
TEST_F(FileManagerAdditionsTest, OverwriteKeepsOldOrNewWhateverStepFails)
{
    enum Outcome { Old, New, Kept };  // Kept: the old item waits under a backup name
    const struct {
        const char* what;
        std::vector<FileStepFault> faults;
        bool succeeds;
        Outcome outcome;
        const char* leftover;  // purpose in the name of a hidden item left beside
        bool foldersOnly = false;
    } rows[] = {
        {"no failure", {}, true, New, nullptr},
        {"copying fails", {{FileStep::CopyData, EIO}}, false, Old, nullptr},
        {"copying the second file fails", {{FileStep::CopyData, EIO, 1}}, false, Old, nullptr, true},
        {"flushing fails", {{FileStep::Synchronize, EIO}}, false, Old, nullptr},
        {"no exchange", {{FileStep::Exchange, EINVAL}}, true, New, nullptr},
        {"setting aside fails", {{FileStep::Exchange, EINVAL}, {FileStep::MoveAside, EACCES}}, false, Old, nullptr},
        {"moving into place fails",
         {{FileStep::Exchange, EINVAL}, {FileStep::MoveIntoPlace, EIO}},
         false,
         Old,
         nullptr},
        {"moving into place and back fail",
         {{FileStep::Exchange, EINVAL}, {FileStep::MoveIntoPlace, EIO}, {FileStep::RestoreBackup, EIO}},
         false,
         Kept,
         "old"},
        {"removing the old item fails", {{FileStep::RemoveOld, EIO}}, true, New, "copy"},
        {"removing the backup fails", {{FileStep::Exchange, EINVAL}, {FileStep::RemoveOld, EIO}}, true, New, "old"},
    };
    for (const bool folders : {false, true}) {
        for (const auto& row : rows) {
            if (row.foldersOnly && !folders)
                continue;
            SCOPED_TRACE(std::string(folders ? "folder: " : "file: ") + row.what);
            testsupport::TemporaryFolder scratch;
            const QString source = scratch.filePath("source");
            const QString destination = scratch.filePath("Library/target");
            makeFolder(scratch.filePath("Library"));
            std::map<QString, QByteArray> oldItem, newItem;
            if (folders) {
                makeFolder(source + "/sub");
                testsupport::writeFile(source + "/one", "new one");
                testsupport::writeFile(source + "/sub/two", "new two");
                makeFolder(destination);
                testsupport::writeFile(destination + "/old", "old data");
                newItem = tree(source);
                oldItem = tree(destination);
            } else {
                testsupport::writeFile(source, "new data");
                testsupport::writeFile(destination, "old data");
                newItem = {{QString(), "new data"}};
                oldItem = {{QString(), "old data"}};
            }
            const auto snapshot = [&](const QString& item) {
                return folders ? tree(item) : std::map<QString, QByteArray>{{QString(), testsupport::readFile(item)}};
            };

            platform::filesdetail::setFileStepFaultsForTesting(row.faults);
            const ErrorPtr error = duplicatePathToPathOverwrite(manager, source, destination, true);
            platform::filesdetail::setFileStepFaultsForTesting({});

            EXPECT_EQ(!error, row.succeeds) << (error ? error->localizedDescription().toStdString() : "");
            EXPECT_EQ(snapshot(source), newItem);  // the source is never touched
            QStringList others = QDir(scratch.filePath("Library"))
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (row.outcome == Kept) {
                EXPECT_FALSE(QFileInfo::exists(destination));
                ASSERT_EQ(others.size(), 1);
                EXPECT_EQ(snapshot(scratch.filePath("Library/" + others.first())), oldItem);
                EXPECT_TRUE(error->localizedDescription().contains(others.first()))
                    << "the error says where the original is kept";
            } else {
                EXPECT_EQ(snapshot(destination), row.outcome == Old ? oldItem : newItem);
                others.removeAll(QStringLiteral("target"));
            }
            if (row.leftover) {
                ASSERT_EQ(others.size(), 1) << others.join(", ").toStdString();
                EXPECT_TRUE(others.first().startsWith(".target.varnel-" + QString::fromLatin1(row.leftover)))
                    << others.first().toStdString();
            } else {
                EXPECT_EQ(others, QStringList());
            }
        }
    }
}

TEST_F(FileManagerAdditionsTest, FailedFolderCopyLeavesNothingBehind)
{
    makeFolder(path("Event/Sub"));
    for (int i = 0; i < 5; ++i)
        testsupport::writeFile(path(QStringLiteral("Event/Sub/%1.jpg").arg(i)), "x");
    platform::filesdetail::setFileStepFaultsForTesting({{FileStep::CopyData, ENOSPC, 3}});
    const ErrorPtr error = duplicatePath(manager, path("Event"), path("Copy"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOSPC);
    EXPECT_EQ(entries(), QStringList({"Event"}));
}

// ---- Move, create, remove, link, dates

TEST_F(FileManagerAdditionsTest, MovingNeverReplaces)
{
    testsupport::writeFile(path("a.jpg"), "a");
    testsupport::writeFile(path("b.jpg"), "b");
    EXPECT_FALSE(movePath(manager, path("a.jpg"), path("c.jpg")));
    EXPECT_EQ(testsupport::readFile(path("c.jpg")), "a");
    EXPECT_FALSE(QFileInfo::exists(path("a.jpg")));

    const ErrorPtr error = movePath(manager, path("c.jpg"), path("b.jpg"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), EEXIST);
    EXPECT_TRUE(error->localizedDescription().startsWith(
        QStringLiteral("Unable to move from %1 to %2 (").arg(path("c.jpg"), path("b.jpg"))));
    EXPECT_FALSE(error->userInfo().count(platform::FilePathErrorKey));  // only the description is kept
    EXPECT_EQ(testsupport::readFile(path("b.jpg")), "b");
    EXPECT_EQ(testsupport::readFile(path("c.jpg")), "a");

    const ErrorPtr missing = movePath(manager, path("missing"), path("d.jpg"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code(), ENOENT);
}

namespace {

// Records each folder it is asked to create.
class RecordingFileManager : public FileManager
{
public:
    bool createDirectoryAtPath(const QString& path, bool withIntermediates, ErrorPtr* error) const override
    {
        created.append(path);
        return FileManager::createDirectoryAtPath(path, withIntermediates, error);
    }
    mutable QStringList created;
};

} // namespace

TEST_F(FileManagerAdditionsTest, CreatingAFolderMakesEachMissingLevel)
{
    RecordingFileManager recording;
    EXPECT_FALSE(createDirectoryAtPath(recording, path("a/b/c")));
    EXPECT_EQ(recording.created, QStringList({path("a"), path("a/b"), path("a/b/c")}));
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());

    EXPECT_FALSE(createDirectoryAtPath(manager, path("a/b/c")));  // existing: fine
    testsupport::writeFile(path("file"), "x");
    const ErrorPtr error = createDirectoryAtPath(manager, path("file"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EEXIST);
    EXPECT_TRUE(createDirectoryAtPath(manager, path("file/below")));
}

TEST_F(FileManagerAdditionsTest, RemovingDoesNotFollowLinks)
{
    makeFolder(path("precious"));
    testsupport::writeFile(path("precious/photo.jpg"), "irreplaceable");
    makeFolder(path("doomed/sub"));
    testsupport::writeFile(path("doomed/sub/x"), "x");
    makeLink(path("precious"), path("doomed/sub/link"));
    makeLink(path("precious/photo.jpg"), path("doomed/file link"));

    EXPECT_FALSE(removeFileAtPath(manager, path("doomed")));
    EXPECT_EQ(entries(), QStringList({"precious"}));
    EXPECT_EQ(testsupport::readFile(path("precious/photo.jpg")), "irreplaceable");

    const ErrorPtr error = removeFileAtPath(manager, path("doomed"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
}

TEST_F(FileManagerAdditionsTest, LinksAreHardLinks)
{
    testsupport::writeFile(path("a.jpg"), "a");
    EXPECT_FALSE(linkPath(manager, path("a.jpg"), path("b.jpg")));
    EXPECT_EQ(objectIDAtPath(manager, path("b.jpg"), false), objectIDAtPath(manager, path("a.jpg"), false));
    const ErrorPtr error = linkPath(manager, path("a.jpg"), path("b.jpg"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EEXIST);
}

TEST_F(FileManagerAdditionsTest, TouchingSetsTheModificationDateToNow)
{
    testsupport::writeFile(path("a.jpg"), "a");
    const struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path("a.jpg")).constData(), old, 0), 0);
    const time_t before = ::time(nullptr);
    EXPECT_FALSE(touchFileAtPath(manager, path("a.jpg")));
    struct stat status {};
    ASSERT_EQ(::stat(native(path("a.jpg")).constData(), &status), 0);
    EXPECT_GE(status.st_mtim.tv_sec, before);
    EXPECT_TRUE(touchFileAtPath(manager, path("missing")));
}

TEST_F(FileManagerAdditionsTest, CreationDatesCannotBeSetOnLinux)
{
    testsupport::writeFile(path("a.jpg"), "a");
    const struct {
        const char* name;
        int code;
    } rows[] = {{"a.jpg", ENOTSUP}, {"missing", ENOENT}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString item = path(QString::fromUtf8(row.name));
        const ErrorPtr error = setCreationDate(manager, platform::Date(0), item);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Could not set creation date for file %1").arg(item));
    }
}

// ---- Extended attributes

TEST_F(FileManagerAdditionsTest, ExtendedAttributesRoundTripInTheUserNamespace)
{
    if (!userAttributesSupported())
        GTEST_SKIP() << "the build disk's file system keeps no user extended attributes";
    testsupport::writeFile(path("a.jpg"), "a");
    const QString file = path("a.jpg");
    // As large as the file system takes: ext4 keeps values within one block,
    // others (XFS, Btrfs, ext4 with large attributes) take 64 KiB.
    QByteArray large(65536, 'L');
    while (::setxattr(native(file).constData(), "user.org.example.large", large.constData(), large.size(), 0) != 0) {
        ASSERT_TRUE(errno == E2BIG || errno == ENOSPC) << std::strerror(errno);
        ASSERT_GT(large.size(), 1024);
        large.resize(large.size() / 2 + large.size() / 4);
    }
    ::removexattr(native(file).constData(), "user.org.example.large");

    EXPECT_FALSE(setExtendedAttribute(manager, "one", QStringLiteral("org.example.one"), file));
    EXPECT_FALSE(setExtendedAttribute(manager, large, QStringLiteral("org.example.large"), file));
    EXPECT_FALSE(setExtendedAttribute(manager, "info", QStringLiteral("com.apple.FinderInfo"), file));
    EXPECT_FALSE(setExtendedAttribute(manager, "fork", QStringLiteral("com.apple.ResourceFork"), file));
    EXPECT_FALSE(setExtendedAttribute(manager, QByteArray(), QStringLiteral("org.example.empty"), file));

    // Stored under the "user." prefix, where other programs see them.
    char raw[8] = {};
    EXPECT_EQ(::getxattr(native(file).constData(), "user.org.example.one", raw, sizeof raw), 3);

    ErrorPtr error;
    EXPECT_EQ(sorted(extendedAttributeNamesAtPath(manager, file, &error)),
              QStringList({"org.example.empty", "org.example.large", "org.example.one"}));
    EXPECT_FALSE(error);
    EXPECT_TRUE(extendedAttributeForName(manager, QStringLiteral("org.example.large"), file, &error) == large);
    EXPECT_EQ(extendedAttributeForName(manager, QStringLiteral("org.example.empty"), file, &error), QByteArray(""));
    EXPECT_EQ(extendedAttributeForName(manager, QStringLiteral("com.apple.FinderInfo"), file, &error),
              QByteArray("info"));

    EXPECT_FALSE(setExtendedAttribute(manager, "two", QStringLiteral("org.example.one"), file));
    EXPECT_EQ(extendedAttributeForName(manager, QStringLiteral("org.example.one"), file, &error), QByteArray("two"));
    EXPECT_FALSE(removeExtendedAttributeWithName(manager, QStringLiteral("org.example.one"), file));
    EXPECT_FALSE(extendedAttributeForName(manager, QStringLiteral("org.example.one"), file, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENODATA);
}

TEST_F(FileManagerAdditionsTest, ExtendedAttributeFailuresSayWhat)
{
    const QString missing = path("missing");
    const QString name = QStringLiteral("org.example.x");
    ErrorPtr error;
    EXPECT_EQ(extendedAttributeNamesAtPath(manager, missing, &error), QStringList());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Unable to read extended attribute names for path \"%1\".").arg(missing));

    error.reset();
    EXPECT_FALSE(extendedAttributeForName(manager, name, missing, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Could not retrieve extended attribute \"%1\" for path \"%2\".").arg(name, missing));

    error = setExtendedAttribute(manager, "v", name, missing);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Could not set extended attribute \"%1\" for path \"%2\".").arg(name, missing));

    error = removeExtendedAttributeWithName(manager, name, missing);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Could not remove extended attribute \"%1\" for path \"%2\".").arg(name, missing));
}

TEST_F(FileManagerAdditionsTest, ExtendedAttributesOfALinkAreTheLinksOwn)
{
    if (!userAttributesSupported())
        GTEST_SKIP() << "the build disk's file system keeps no user extended attributes";
    testsupport::writeFile(path("a.jpg"), "a");
    ASSERT_FALSE(setExtendedAttribute(manager, "v", QStringLiteral("org.example.x"), path("a.jpg")));
    makeLink(path("a.jpg"), path("link"));
    ErrorPtr error;
    EXPECT_FALSE(extendedAttributeForName(manager, QStringLiteral("org.example.x"), path("link"), &error));
    EXPECT_TRUE(setExtendedAttribute(manager, "v", QStringLiteral("org.example.y"), path("link")));
    EXPECT_EQ(extendedAttributeNamesAtPath(manager, path("a.jpg")), QStringList({"org.example.x"}));
}

// ---- Iteration

namespace {

class IterationTest : public FileManagerAdditionsTest
{
protected:
    // library/{a.jpg, Event/{b.jpg, Sub/{c.jpg}}}
    void SetUp() override
    {
        makeFolder(path("library/Event/Sub"));
        testsupport::writeFile(path("library/a.jpg"), "a");
        testsupport::writeFile(path("library/Event/b.jpg"), "b");
        testsupport::writeFile(path("library/Event/Sub/c.jpg"), "c");
    }

    QStringList visit(ZRDirectoryRecursion recursion, const QString& stopAt = QString(), Value* result = nullptr)
    {
        QStringList visited;
        const Value answer = iterateDirectory(manager, path("library"), recursion, [&](const QString& item) {
            visited.append(QDir(folder.path()).relativeFilePath(item));
            return item.endsWith(stopAt) && !stopAt.isEmpty() ? Value(QStringLiteral("found")) : Value();
        });
        if (result)
            *result = answer;
        return visited;
    }
};

// Whether `first` comes before `second` in the list.
bool before(const QStringList& list, const char* first, const char* second)
{
    const qsizetype a = list.indexOf(QString::fromUtf8(first));
    const qsizetype b = list.indexOf(QString::fromUtf8(second));
    return a >= 0 && b >= 0 && a < b;
}

} // namespace

TEST_F(IterationTest, RecursionKinds)
{
    QStringList visited = visit(ZRDirectoryRecursion::Flat);
    EXPECT_EQ(sorted(visited), QStringList({"library/Event", "library/a.jpg"}));

    visited = visit(ZRDirectoryRecursion::FoldersBeforeContents);
    EXPECT_EQ(sorted(visited), QStringList({"library", "library/Event", "library/Event/Sub", "library/Event/Sub/c.jpg",
                                            "library/Event/b.jpg", "library/a.jpg"}));
    EXPECT_EQ(visited.first(), "library");
    EXPECT_TRUE(before(visited, "library/Event", "library/Event/b.jpg"));
    EXPECT_TRUE(before(visited, "library/Event/Sub", "library/Event/Sub/c.jpg"));

    visited = visit(ZRDirectoryRecursion::FoldersAfterContents);
    EXPECT_EQ(visited.size(), 6);
    EXPECT_EQ(visited.last(), "library");
    EXPECT_TRUE(before(visited, "library/Event/b.jpg", "library/Event"));
    EXPECT_TRUE(before(visited, "library/Event/Sub/c.jpg", "library/Event/Sub"));
}

TEST_F(IterationTest, TheFirstAnswerEndsTheIteration)
{
    Value result;
    const QStringList visited = visit(ZRDirectoryRecursion::FoldersAfterContents, QStringLiteral("c.jpg"), &result);
    EXPECT_EQ(result, Value(QStringLiteral("found")));
    EXPECT_EQ(visited.last(), "library/Event/Sub/c.jpg");
    EXPECT_FALSE(visited.contains("library/Event/Sub"));
    EXPECT_FALSE(visited.contains("library"));
}

TEST_F(IterationTest, LinksBackUpTheTreeDoNotLoop)
{
    makeLink(path("library"), path("library/Event/Sub/up"));
    const QStringList visited = visit(ZRDirectoryRecursion::FoldersBeforeContents);
    EXPECT_EQ(visited.size(), 7);
    EXPECT_TRUE(visited.contains("library/Event/Sub/up"));  // asked about, not entered
}

TEST_F(IterationTest, LinkedFoldersAreEntered)
{
    makeFolder(path("elsewhere"));
    testsupport::writeFile(path("elsewhere/d.jpg"), "d");
    makeLink(path("elsewhere"), path("library/linked"));
    const QStringList visited = visit(ZRDirectoryRecursion::FoldersBeforeContents);
    EXPECT_TRUE(visited.contains("library/linked/d.jpg"));
}

TEST_F(IterationTest, UnreadableFoldersAreErrorsUnlessTheHandlerGoesOn)
{
    // A file is a folder that cannot be read, whoever runs the test.
    const QString file = path("library/a.jpg");
    int asked = 0;
    const Value result = iterateDirectory(manager, file, ZRDirectoryRecursion::FoldersAfterContents,
                                          [&](const QString&) {
                                              ++asked;
                                              return Value();
                                          });
    const ErrorPtr error = platform::Error::errorFromValue(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), ENOTDIR);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The directory %1 could not be read").arg(file));
    EXPECT_EQ(asked, 0);

    QString reported;
    const Value goneOn = iterateDirectory(
        manager, file, ZRDirectoryRecursion::FoldersAfterContents,
        [&](const QString&) {
            ++asked;
            return Value();
        },
        [&](const ErrorPtr&, const QString& where) {
            reported = where;
            return true;
        });
    EXPECT_TRUE(goneOn.isNone());
    EXPECT_EQ(reported, file);
    EXPECT_EQ(asked, 1);  // the folder itself, last
}

TEST_F(IterationTest, FolderSizeStopsAtAnUnreadableFolder)
{
    ASSERT_EQ(::chmod(native(path("library/Event/Sub")).constData(), 0), 0);
    std::uint64_t size = 0;
    {
        // As root the walk runs as nobody, whom the mode keeps out.
        unprivilegedthread::UnprivilegedThread nobody;
        if (!nobody.usable()) {
            ::chmod(native(path("library/Event/Sub")).constData(), 0755);
            GTEST_SKIP() << nobody.reasonUnusable().toStdString();
        }
        nobody.reachable(path("library/Event/Sub"), folder.path());
        size = physicalSizeOfFolderAtPath(manager, path("library"));
    }
    ::chmod(native(path("library/Event/Sub")).constData(), 0755);
    EXPECT_LE(size, physicalSizeOfFileAtPath(manager, path("library/a.jpg")) +
                  physicalSizeOfFileAtPath(manager, path("library/Event/b.jpg")));
}

namespace {

// An iteration target: records paths and answers the error question.
class Collector : public platform::Object
{
    PLATFORM_OBJECT(Collector, platform::Object)
public:
    Value visit(const QString& item, const Value& object)
    {
        visited.append(item);
        return item.endsWith(object.toString()) ? Value(item) : Value();
    }
    bool shouldContinue(const Value& manager, const Value& error, const QString& folderPath)
    {
        managerSeen = manager.object().get();
        errorCode = platform::Error::errorFromValue(error)->code();
        errorFolder = folderPath;
        return true;
    }

    QStringList visited;
    platform::Object* managerSeen = nullptr;
    std::int64_t errorCode = 0;
    QString errorFolder;
};

const platform::Class& Collector::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<Collector>(QStringLiteral("FileIterationCollector"))
            .method<&Collector::visit>(QStringLiteral("visit:with:"))
            .method<&Collector::shouldContinue>(QStringLiteral("fileManager:iterationShouldContinueAfterError:forFilePath:")));
    return cls;
}

} // namespace

TEST_F(IterationTest, TargetsAnswerThroughTheirMethodTables)
{
    auto collector = std::make_shared<Collector>();
    Value result = iterateDirectoryRecursivelyTargetSelectorWithObject(manager, path("library"), true, Value(collector),
                                                                       QStringLiteral("visit:with:"),
                                                                       Value(QStringLiteral("b.jpg")));
    EXPECT_EQ(result, Value(path("library/Event/b.jpg")));
    EXPECT_EQ(collector->visited.first(), path("library"));

    collector->visited.clear();
    result = iterateDirectoryRecursivelyTargetSelectorWithObject(manager, path("library"), false, Value(collector),
                                                                 QStringLiteral("visit:with:"),
                                                                 Value(QStringLiteral("nothing")));
    EXPECT_TRUE(result.isNone());
    EXPECT_EQ(collector->visited.size(), 2);

    result = iterateDirectoryRecursionTypeTargetSelectorWithObject(
        manager, path("library/a.jpg"), ZRDirectoryRecursion::Flat, Value(collector), QStringLiteral("visit:with:"),
        Value(QStringLiteral("nothing")));
    EXPECT_TRUE(result.isNone());
    EXPECT_EQ(collector->errorCode, ENOTDIR);
    EXPECT_EQ(collector->errorFolder, path("library/a.jpg"));
    EXPECT_EQ(collector->managerSeen, &manager);
}

// ---- Volumes

TEST_F(FileManagerAdditionsTest, VolumesOfPaths)
{
    const QString mountPoint = volumeMountPathForFilePath(manager, folder.path());
    ASSERT_FALSE(mountPoint.isNull());
    EXPECT_TRUE(folder.path().startsWith(mountPoint));
    struct stat volume {};
    struct stat item {};
    ASSERT_EQ(::stat(native(mountPoint).constData(), &volume), 0);
    ASSERT_EQ(::stat(native(folder.path()).constData(), &item), 0);
    EXPECT_EQ(volume.st_dev, item.st_dev);
    EXPECT_TRUE(volumeMountPathForFilePath(manager, path("missing")).isNull());

    const auto attributes = volumeAttributesForPath(manager, folder.path());
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(ZRVolumeMountPathKey), Value(mountPoint));
    const QString name = attributes->at(ZRVolumeNameKey).toString();
    EXPECT_EQ(name, mountPoint == "/" ? platform::StandardPaths::rootVolumeName() : QFileInfo(mountPoint).fileName());
    if (const auto date = attributes->find(ZRVolumeCreationDateKey); date != attributes->end()) {
        const double seconds = date->second.toDate().timeIntervalSince1970();
        EXPECT_EQ(seconds, std::floor(seconds));
    }
    EXPECT_FALSE(volumeAttributesForPath(manager, path("missing")));
}
