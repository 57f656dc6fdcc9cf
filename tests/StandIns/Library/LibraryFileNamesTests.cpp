// Names of new files in a library folder: the names of a folder read once for
// a whole import answer as the folder read for each file did, against the
// entries already there (compared as a Mac disk compares them) and the names
// handed out before.

#include "StandIns/Library/LibraryFileNames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using standin::FolderFileNames;
using standin::uniqueFileName;

namespace {

struct NameCase
{
    const char* label;
    QString wanted;
    QString expected;
};

} // namespace

TEST(FolderFileNamesTest, answerAsTheFolderReadForEachFileDid)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& name : {QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002_2.jpg"), QStringLiteral("caf\u00e9.jpg"),
                                QStringLiteral("Notes"), QStringLiteral(".hidden.jpg")}) {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // In turn: each name handed out is taken for the names after it.
    const NameCase cases[] = {
        {"free", QStringLiteral("IMG_0003.JPG"), QStringLiteral("IMG_0003.JPG")},
        {"an entry in another case", QStringLiteral("img_0001.jpg"), QStringLiteral("img_0001_2.jpg")},
        {"an entry decomposed", QStringLiteral("cafe\u0301.jpg"), QStringLiteral("cafe\u0301_2.jpg")},
        {"the entry and its first number", QStringLiteral("IMG_0002.jpg"), QStringLiteral("IMG_0002.jpg")},
        {"a name handed out before", QStringLiteral("IMG_0002.JPG"), QStringLiteral("IMG_0002_3.JPG")},
        {"a hidden entry", QStringLiteral(".hidden.jpg"), QStringLiteral(".hidden_2.jpg")},
        {"no extension", QStringLiteral("notes"), QStringLiteral("notes_2")},
        {"a name handed out twice over", QStringLiteral("IMG_0003.jpg"), QStringLiteral("IMG_0003_2.jpg")},
        {"unsafe", QStringLiteral("../IMG.jpg"), QString()},
    };
    FolderFileNames names(folder.path());
    QStringList taken;
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.label);
        const QString once = names.uniqueName(test.wanted);
        EXPECT_EQ(once, test.expected);
        EXPECT_EQ(once, uniqueFileName(folder.path(), test.wanted, taken));
        names.add(once);
        taken << once;
    }
}

TEST(FolderFileNamesTest, aFolderThatIsNotThereHoldsNoNames)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    FolderFileNames names(QDir(root.path()).filePath(QStringLiteral("Masters/2013/05/01")));
    EXPECT_EQ(names.uniqueName(QStringLiteral("IMG.jpg")), QStringLiteral("IMG.jpg"));
    names.add(QStringLiteral("IMG.jpg"));
    EXPECT_EQ(names.uniqueName(QStringLiteral("img.JPG")), QStringLiteral("img_2.JPG"));
}
