// The iPhoto stand-in as a program, per version: it makes its library when
// none is there, imports through 'core'/'cimp' while 'impo' tells, skips
// duplicates and refused files, takes "-key value" defaults for the run,
// answers a quit that comes during an import only after it, and leaves a
// library that Varnel's readers read with the changes made through it.

#include "tests/StandIns/IPhoto/IPhotoStandInProcess.h"

#include "tests/fixtures/LibraryDescription.h"

#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

using namespace iphototest;
namespace aetype = platform::aetype;

namespace {

class IPhotoProcess : public standintest::StandInLibraryTest, public ::testing::WithParamInterface<QString>
{
protected:
    static AEDescriptor importEvent(const QStringList& paths)
    {
        AEDescriptor event = appleEvent(fourCC("core"), fourCC("cimp"));
        std::vector<AEDescriptor> items;
        for (const QString& path : paths)
            items.push_back(text(path));
        event.putKeyedItem(fourCC("impt"), list(items));
        event.putKeyedItem(fourCC("forc"), integer(1));
        return event;
    }
    static AEDescriptor countEvent(FourCharCode element)
    {
        AEDescriptor event = appleEvent(fourCC("core"), fourCC("cnte"));
        event.putKeyedItem(fourCC("kocl"), typeCode(element));
        return event;
    }
    static bool flag(const Reply& reply)
    {
        std::uint8_t value = 0;
        reply.result.getData(&value, 1);
        return value != 0;
    }
    QString libraryPath() const { return m_folder.filePath(QStringLiteral("libraries/Own")); }
};

INSTANTIATE_TEST_SUITE_P(Versions, IPhotoProcess, ::testing::Values(QStringLiteral("8.1.2"), QStringLiteral("9.4.3")),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return QStringLiteral("iPhoto%1").arg(info.param).replace(u'.', u'_').toStdString();
                         });

} // namespace

TEST_P(IPhotoProcess, importsAndChangesReadBackThroughVarnelsReader)
{
    const QStringList files = dropFiles(QStringLiteral("Drop"), {{QStringLiteral("pier.jpg"), fixtures::utcDate(2013, 5, 1, 10, 0)},
                                                                  {QStringLiteral("quay.jpg"), fixtures::utcDate(2013, 5, 2, 10, 0)},
                                                                  {QStringLiteral("refused.jpg"), fixtures::utcDate(2013, 5, 2, 11, 0)}});
    IPhotoStandInProcess iPhoto(GetParam(), {QStringLiteral("-RootDirectory"), libraryPath()},
                                QStringLiteral("refuse-import ") + files[2]);
    ASSERT_EQ(iPhoto.start(), QString());

    const Reply answer = iPhoto.send(importEvent({files[0], files[1], files[2], QStringLiteral("/nonexistent.jpg")}));
    ASSERT_EQ(answer.errorNumber, 0) << answer.errorText.toStdString();
    ASSERT_TRUE(iPhoto.waitForImportToEnd());
    EXPECT_EQ(iPhoto.send(countEvent(code::Photo)).resultInteger(), 2);
    EXPECT_EQ(iPhoto.send(countEvent(code::Event)).resultInteger(), 2);
    // The same file again is a duplicate.
    ASSERT_EQ(iPhoto.send(importEvent({files[0]})).errorNumber, 0);
    ASSERT_TRUE(iPhoto.waitForImportToEnd());
    EXPECT_EQ(iPhoto.send(countEvent(code::Photo)).resultInteger(), 2);

    AEDescriptor rename = appleEvent(fourCC("core"), fourCC("setd"));
    rename.putKeyedItem(aetype::KeyDirectObject,
                        property(code::Name, element(code::Photo, fourCC("name"), text(QStringLiteral("pier")))));
    rename.putKeyedItem(fourCC("data"), text(QStringLiteral("Pier at dawn")));
    ASSERT_EQ(iPhoto.send(rename).errorNumber, 0);
    EXPECT_EQ(iPhoto.quit(), 0);

    const standintest::ReadBack read = readBack(libraryPath());
    ASSERT_EQ(read.error, nullptr) << read.error;
    EXPECT_EQ(read.photoCount, 2) << read.text().toStdString();
    EXPECT_TRUE(read.text().contains(QStringLiteral("photo Pier at dawn:"))) << read.text().toStdString();
    EXPECT_FALSE(read.text().contains(QStringLiteral("refused"))) << read.text().toStdString();
}

// A default given as a launch argument holds for the run: no day split.
TEST_P(IPhotoProcess, launchArgumentsSteerTheImport)
{
    const QStringList files = dropFiles(QStringLiteral("Drop"), {{QStringLiteral("pier.jpg"), fixtures::utcDate(2013, 5, 1, 10, 0)},
                                                                  {QStringLiteral("quay.jpg"), fixtures::utcDate(2013, 5, 2, 10, 0)}});
    IPhotoStandInProcess iPhoto(GetParam(), {QStringLiteral("-RootDirectory"), libraryPath(), QStringLiteral("-AutoSplitNonCameraImport"),
                                             QStringLiteral("NO")});
    ASSERT_EQ(iPhoto.start(), QString());
    ASSERT_EQ(iPhoto.send(importEvent(files)).errorNumber, 0);
    ASSERT_TRUE(iPhoto.waitForImportToEnd());
    EXPECT_EQ(iPhoto.send(countEvent(code::Event)).resultInteger(), 1);
    EXPECT_EQ(iPhoto.quit(), 0);
}

// A quit that comes while an import runs is answered once the import has
// ended, and the library then holds every imported photo.
TEST_P(IPhotoProcess, quitDuringAnImportIsAnsweredAfterIt)
{
    const QStringList files = dropFiles(QStringLiteral("Drop"), {{QStringLiteral("a.jpg"), fixtures::utcDate(2013, 5, 1, 10, 0)},
                                                                  {QStringLiteral("b.jpg"), fixtures::utcDate(2013, 5, 1, 11, 0)},
                                                                  {QStringLiteral("c.jpg"), fixtures::utcDate(2013, 5, 1, 12, 0)},
                                                                  {QStringLiteral("d.jpg"), fixtures::utcDate(2013, 5, 1, 13, 0)}});
    IPhotoStandInProcess iPhoto(GetParam(), {QStringLiteral("-RootDirectory"), libraryPath()},
                                QStringLiteral("point import.mid 1 delay 1500"));
    ASSERT_EQ(iPhoto.start(), QString());
    ASSERT_EQ(iPhoto.send(importEvent(files)).errorNumber, 0);
    EXPECT_TRUE(flag(iPhoto.get(property(code::Importing))));
    Reply quit;
    EXPECT_EQ(iPhoto.quit(&quit), 0);
    EXPECT_EQ(quit.errorNumber, 0) << quit.errorText.toStdString();

    const standintest::ReadBack read = readBack(libraryPath());
    ASSERT_EQ(read.error, nullptr) << read.error;
    EXPECT_EQ(read.photoCount, 4) << read.text().toStdString();
}

// Killed in the middle of an import, the stand-in leaves a library that the
// next start opens as it was before the import; the import then succeeds.
TEST_P(IPhotoProcess, killedMidImportTheNextStartOpensTheLibrary)
{
    const QStringList files = dropFiles(QStringLiteral("Drop"), {{QStringLiteral("a.jpg"), fixtures::utcDate(2013, 5, 1, 10, 0)},
                                                                  {QStringLiteral("b.jpg"), fixtures::utcDate(2013, 5, 1, 11, 0)},
                                                                  {QStringLiteral("c.jpg"), fixtures::utcDate(2013, 5, 1, 12, 0)}});
    {
        IPhotoStandInProcess killed(GetParam(), {QStringLiteral("-RootDirectory"), libraryPath()},
                                    QStringLiteral("point import.mid 1 kill"));
        ASSERT_EQ(killed.start(), QString());
        ASSERT_EQ(killed.send(importEvent(files)).errorNumber, 0);
        ASSERT_TRUE(killed.waitForExit(30000));
    }
    IPhotoStandInProcess iPhoto(GetParam(), {QStringLiteral("-RootDirectory"), libraryPath()});
    ASSERT_EQ(iPhoto.start(), QString());
    EXPECT_EQ(iPhoto.send(countEvent(code::Photo)).resultInteger(), 0);
    ASSERT_EQ(iPhoto.send(importEvent(files)).errorNumber, 0);
    ASSERT_TRUE(iPhoto.waitForImportToEnd());
    EXPECT_EQ(iPhoto.send(countEvent(code::Photo)).resultInteger(), 3);
    EXPECT_EQ(iPhoto.quit(), 0);
    EXPECT_EQ(integrityProblems(libraryPath()), QStringList());
}

// The selection and the open library's path are states a test can read.
TEST_P(IPhotoProcess, selectionAndLibraryPathAreTestStates)
{
    const QStringList files = dropFiles(QStringLiteral("Drop"), {{QStringLiteral("a.jpg"), fixtures::utcDate(2013, 5, 1, 10, 0)}});
    IPhotoStandInProcess iPhoto(GetParam(), {QStringLiteral("-RootDirectory"), libraryPath()}, QStringLiteral("on"));
    ASSERT_EQ(iPhoto.start(), QString());
    EXPECT_EQ(iPhoto.testState(QStringLiteral("libraryPath")).toString(), libraryPath());
    ASSERT_EQ(iPhoto.send(importEvent(files)).errorNumber, 0);
    ASSERT_TRUE(iPhoto.waitForImportToEnd());
    AEDescriptor select = appleEvent(fourCC("iPho"), fourCC("isal"));
    select.putKeyedItem(aetype::KeyDirectObject, element(code::Photo, fourCC("indx"), integer(1)));
    ASSERT_EQ(iPhoto.send(select).errorNumber, 0);
    const QStringList selection = iPhoto.testState(QStringLiteral("selection")).toStringList();
    ASSERT_EQ(selection.size(), 1);
    EXPECT_TRUE(selection.front().startsWith(QStringLiteral("IPPhotoObjCProxy "))) << selection.front().toStdString();
    EXPECT_EQ(iPhoto.quit(), 0);
}

// The library it opens: "RootDirectory" with "~" expanded, else the pictures
// folder's library of its version; made when missing.
TEST_P(IPhotoProcess, opensTheLibraryItsDefaultsName)
{
    standinharness::PrivateUserFolders folders;
    const QString pictures = platform::StandardPaths::picturesFolder();
    const bool packaged = GetParam() != QLatin1String("8.1.2");
    struct Case {
        const char* what;
        QStringList arguments;
        QString expected;
    };
    const Case cases[] = {
        {"default", {}, pictures + (packaged ? QStringLiteral("/iPhoto Library.photolibrary") : QStringLiteral("/iPhoto Library"))},
        {"tilde", {QStringLiteral("-RootDirectory"), QStringLiteral("~/Libraries/Mine")}, folders.home() + QStringLiteral("/Libraries/Mine")},
    };
    for (const Case& c : cases) {
        IPhotoStandInProcess iPhoto(GetParam(), c.arguments, QStringLiteral("on"));
        ASSERT_EQ(iPhoto.start(), QString()) << c.what;
        EXPECT_EQ(iPhoto.testState(QStringLiteral("libraryPath")).toString(), c.expected) << c.what;
        EXPECT_EQ(iPhoto.quit(), 0) << c.what;
        EXPECT_TRUE(QFileInfo::exists(c.expected + (packaged ? QStringLiteral("/Database") : QStringLiteral("/iPhotoMain.db")))) << c.what;
    }
}
