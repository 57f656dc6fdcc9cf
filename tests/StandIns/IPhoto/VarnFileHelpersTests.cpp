// The plug-in's file helpers (compiled into this test from the plug-in's
// sources): names before the extension, unique names, the copy with its
// options and the system's errors wrapped in its own text, and a replacing
// copy that fails at any point leaving the old destination as it was.

#include "plugin/Varn/VarnFileHelpers.h"

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

using namespace varn;

namespace {

std::string std8(const QString& text)
{
    return text.toStdString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class VarnFileHelpers : public ::testing::Test
{
protected:
    void TearDown() override { varnSetFileFaultHook(nullptr); }
    QString path(const QString& relative) const { return m_folder.filePath(relative); }
    testsupport::TemporaryFolder m_folder;
};

} // namespace

TEST(VarnFileNames, stringBeforeTheExtension)
{
    const struct
    {
        const char* path;
        const char* string;
        const char* expected;
    } cases[] = {
        {"IMG_1.jpg", "_2", "IMG_1_2.jpg"},
        {"/a/b/IMG_1.TIFF", "_3", "/a/b/IMG_1_3.TIFF"},
        {"archive.tar.gz", "_2", "archive.tar_2.gz"},  // only the last extension
        {"README", "_2", "README_2"},                  // none: appended
        {"/a.b/README", "_2", "/a.b/README_2"},        // a point in a folder's name is no extension
        {".hidden", "_2", ".hidden_2"},                // a leading point starts the name
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(zr_stringByAppendingStringBeforePathExtension(row.path, row.string), row.expected);
    }
}

// The first free name counts from 2, always from the given name, and a
// dangling link takes its name.
TEST_F(VarnFileHelpers, uniqueNamesCountFromTwo)
{
    const std::string folder = std8(path(QStringLiteral("Previews")));
    QDir().mkpath(path(QStringLiteral("Previews")));
    EXPECT_EQ(zr_uniqueFilePathForName("IMG_1.jpg", folder), folder + "/IMG_1.jpg");
    writeFile(path(QStringLiteral("Previews/IMG_1.jpg")), "1");
    EXPECT_EQ(zr_uniqueFilePathForName("IMG_1.jpg", folder), folder + "/IMG_1_2.jpg");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Previews/nowhere")), path(QStringLiteral("Previews/IMG_1_2.jpg"))));
    EXPECT_EQ(zr_uniqueFilePathForName("IMG_1.jpg", folder), folder + "/IMG_1_3.jpg");
    EXPECT_EQ(zr_uniqueFilePathForName("Notes", folder), folder + "/Notes");
}

// The copy's table: each option and each refusal with its POSIX code and
// the helper's text inside "Unable to copy from %@ to %@ (%@)".
TEST_F(VarnFileHelpers, copyOptionsAndRefusals)
{
    writeFile(path(QStringLiteral("new.jpg")), "new image");
    writeFile(path(QStringLiteral("file")), "a file");
    const struct
    {
        const char* what;
        const char* source;
        const char* destination;
        unsigned options;
        const char* existing; // laid at the destination first; null: nothing there
        int code;             // 0: copied
        const char* text;     // the helper's part of the description
    } cases[] = {
        {"to a new name", "new.jpg", "a/one.jpg", 0, nullptr, 0, nullptr},
        {"onto a file without replacing", "new.jpg", "b/one.jpg", 0, "old image", EEXIST, "File already exists at destination"},
        {"onto a file, replacing", "new.jpg", "c/one.jpg", VarnCopyReplaceExisting, "old image", 0, nullptr},
        {"from nothing", "missing.jpg", "d/one.jpg", VarnCopyReplaceExisting, "old image", ENOENT, "Source file does not exist"},
        {"into a missing folder", "new.jpg", "e/sub/one.jpg", 0, nullptr, ENOENT, "Destination folder does not exist"},
        {"into a missing folder, made", "new.jpg", "f/sub/one.jpg", VarnCopyCreateDestinationFolder, nullptr, 0, nullptr},
        {"below a file", "new.jpg", "file/one.jpg", 0, nullptr, ENOTDIR, "Destination parent is not a folder"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QString destination = path(QString::fromLatin1(row.destination));
        if (row.existing)
            writeFile(destination, row.existing);
        else if (QString::fromLatin1(row.destination).count(u'/') == 1)
            QDir().mkpath(QFileInfo(destination).absolutePath());
        const std::string source = std8(path(QString::fromLatin1(row.source)));
        const FileResult result = zr_copyPathToPathWithOptions(source, std8(destination), row.options);
        if (row.code == 0) {
            ASSERT_FALSE(result) << result->localizedDescription;
            EXPECT_EQ(readFile(destination), "new image");
            EXPECT_EQ(entriesOf(QFileInfo(destination).absolutePath()), QStringList{QStringLiteral("one.jpg")}) << "no temporary left";
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->domain, "NSPOSIXErrorDomain");
        EXPECT_EQ(result->code, row.code);
        EXPECT_EQ(result->localizedDescription,
                  "Unable to copy from " + source + " to " + std8(destination) + " (" + row.text + ")");
        if (row.existing) {
            EXPECT_EQ(readFile(destination), row.existing);
        }
    }
    // The shorthands: no options, and replacing by a flag.
    writeFile(path(QStringLiteral("g/one.jpg")), "old image");
    EXPECT_EQ(zr_copyPath(std8(path(QStringLiteral("new.jpg"))), std8(path(QStringLiteral("g/one.jpg"))))->code, EEXIST);
    EXPECT_FALSE(zr_copyPathToPathOverwrite(std8(path(QStringLiteral("new.jpg"))), std8(path(QStringLiteral("g/one.jpg"))), true));
    EXPECT_EQ(readFile(path(QStringLiteral("g/one.jpg"))), "new image");
}

// Folders are copied whole, and a folder replaces a folder in one step.
TEST_F(VarnFileHelpers, foldersAreCopiedAndReplacedWhole)
{
    writeFile(path(QStringLiteral("source/a.txt")), "a");
    writeFile(path(QStringLiteral("source/inner/b.txt")), "b");
    writeFile(path(QStringLiteral("target/copy/old.txt")), "old");
    const std::string source = std8(path(QStringLiteral("source")));
    const std::string copy = std8(path(QStringLiteral("target/copy")));
    ASSERT_FALSE(zr_copyPathToPathOverwrite(source, copy, true));
    EXPECT_EQ(entriesOf(path(QStringLiteral("target/copy"))), (QStringList{QStringLiteral("a.txt"), QStringLiteral("inner")}));
    EXPECT_EQ(readFile(path(QStringLiteral("target/copy/inner/b.txt"))), "b");
    EXPECT_EQ(entriesOf(path(QStringLiteral("target"))), QStringList{QStringLiteral("copy")});
}

// A replacing copy that fails while it is written or when it is put in
// place leaves the old destination as it was, and nothing beside it.
TEST_F(VarnFileHelpers, failedReplacingCopyKeepsTheOldDestination)
{
    writeFile(path(QStringLiteral("new.jpg")), QByteArray(3 << 20, 'n'));
    const struct
    {
        const char* point;
        int code;
    } faults[] = {{"copy.data", EIO}, {"copy.place", ENOSPC}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.point);
        const QString destination = path(QStringLiteral("Modified/%1/IMG_1.jpg").arg(QString::fromLatin1(fault.point)));
        writeFile(destination, "the edited image");
        varnSetFileFaultHook([&fault](const char* point) { return std::string(point) == fault.point ? fault.code : 0; });
        const FileResult result = zr_copyPathToPathWithOptions(std8(path(QStringLiteral("new.jpg"))), std8(destination), VarnCopyReplaceExisting);
        varnSetFileFaultHook(nullptr);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->code, fault.code);
        EXPECT_EQ(readFile(destination), "the edited image");
        EXPECT_EQ(entriesOf(QFileInfo(destination).absolutePath()), QStringList{QStringLiteral("IMG_1.jpg")});
    }
}

// Folders are made with their parents; a file in the way is an error;
// removing takes a folder with its contents.
TEST_F(VarnFileHelpers, foldersMadeAndItemsRemoved)
{
    const std::string deep = std8(path(QStringLiteral("Previews/2011/05/03/Roll")));
    EXPECT_FALSE(zr_createDirectoryAtPath(deep));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Previews/2011/05/03/Roll"))).isDir());
    EXPECT_FALSE(zr_createDirectoryAtPath(deep)) << "an existing folder is fine";
    writeFile(path(QStringLiteral("blocked")), "x");
    const FileResult blocked = zr_createDirectoryAtPath(std8(path(QStringLiteral("blocked/inner"))));
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->code, EEXIST);

    EXPECT_FALSE(zr_removeFileAtPath(std8(path(QStringLiteral("Previews")))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Previews"))));
    const FileResult missing = zr_removeFileAtPath(std8(path(QStringLiteral("Previews"))));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, ENOENT);
}
