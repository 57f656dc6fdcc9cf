#include "Platform/Files/FileOperations_p.h"

#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace platform::filesdetail;

TEST(FileOperations, MountTableFieldsLoseTheirEscapes)
{
    EXPECT_EQ(unescapeMountField("/media/me/My\\040Photos"), QByteArray("/media/me/My Photos"));
    EXPECT_EQ(unescapeMountField("/a\\011b\\012c\\134d"), QByteArray("/a\tb\nc\\d"));
    EXPECT_EQ(unescapeMountField("/plain"), QByteArray("/plain"));
    EXPECT_EQ(unescapeMountField("/odd\\04"), QByteArray("/odd\\04"));  // cut short: kept as written
}

TEST(FileOperations, PathsSplitIntoFolderAndName)
{
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } rows[] = {
        {"/a/b", "/a", "b"}, {"/a/b/", "/a", "b"}, {"/a", "/", "a"}, {"b", ".", "b"}, {"/", "/", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        QByteArray folder, name;
        splitPath(row.path, &folder, &name);
        EXPECT_EQ(folder, QByteArray(row.folder));
        EXPECT_EQ(name, QByteArray(row.name));
    }
}

TEST(FileOperations, TemporaryNamesAreHiddenFreeAndShortEnough)
{
    testsupport::TemporaryFolder folder;
    const int fd = ::open(QFile::encodeName(folder.path()).constData(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const QByteArray name = temporarySiblingName(fd, "Photo.jpg", "copy");
    EXPECT_TRUE(name.startsWith(".Photo.jpg.varnel-copy-")) << name.constData();
    EXPECT_NE(temporarySiblingName(fd, "Photo.jpg", "copy"), name);

    // 300 bytes of two-byte characters: cut, and not inside a character.
    const QByteArray longName = QString(150, u'\u00e9').toUtf8();
    const QByteArray shortened = temporarySiblingName(fd, longName, "old");
    EXPECT_LE(shortened.size(), 255);
    EXPECT_TRUE(QString::fromUtf8(shortened).toUtf8() == shortened);
    ::close(fd);
}
