// The import's rules on names and paths, without iPhoto: which photo name
// can come from which file, the event folder's name, the names of the links
// and the map of their order, the alignment of an event's photos with the
// files, the private event folder itself, and the removal of the folders
// that killed runs left behind.

#include "Varnel/Source/Commit/VLImportOperation.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "ZRFoundation/ZRIndexMap.h"

#include "Platform/Foundation/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace vlimportoperationrulestests {

using Indices = std::vector<std::uint64_t>;

Indices entries(const std::shared_ptr<ZRIndexMap>& map)
{
    return map ? Indices(map->indices().begin(), map->indices().end()) : Indices{};
}

// A photo's name (without extension) against the name of the file it may
// come from: equal, or the file's name with the suffix that made it unique
// in a folder.
TEST(VLImportOperationRules, aPhotoMatchesItsFileByNameOrUniquifyingSuffix)
{
    const struct
    {
        const char* photo;
        const char* file;
        bool matches;
        const char* why;
    } cases[] = {
        {"IMG_0001", "IMG_0001", true, "the same name"},
        {"IMG_1", "IMG_1", true, "the same short name"},
        {"IMG_0001 2", "IMG_0001", true, "the link made unique for iPhoto 8"},
        {"IMG_0001_2", "IMG_0001", true, "iPhoto 9 made the master's name unique"},
        {"IMG_0001-3", "IMG_0001", true, "a dash and a number"},
        {"IMG_0001 2_2", "IMG_0001", true, "made unique twice"},
        {"IMG_0001", "IMG_0001 2", true, "either side may be the longer"},
        {"DSC_00012", "DSC_00013", false, "another photo of the same camera"},
        {"DSC_00012", "DSC_0001", false, "a longer number is no suffix"},
        {"Holiday photo 12", "Holiday photo 1", false, "the twelfth is not the first"},
        {"IMG_1", "IMG_2", false, "different short names"},
        {"a_2", "a", true, "iPhoto 9 made a short name unique"},
        {"IMG_1 2", "IMG_1", true, "a short link made unique"},
        {"img_0001", "IMG_0001", false, "case counts"},
        {"IMG_0001a", "IMG_0001 2", false, "the shorter name is not wholly the common part"},
        {"IMG_0001 x", "IMG_0001", false, "a word is no number"},
        {"IMG_0001 ", "IMG_0001", false, "a separator alone"},
        {"", "", false, "no names"},
        {"IMG_0001", "", false, "no file name"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(VLImportOperation::photoNameMatchesFileName(QString::fromUtf8(row.photo), QString::fromUtf8(row.file)),
                  row.matches)
            << row.photo << " / " << row.file;
    }
}

// The photo proxy's path against a file's path: last components without
// extension, wherever the two live.
TEST(VLImportOperationRules, aScriptPhotoIsComparedByItsPathsName)
{
    ASSERT_FALSE(VLRegisterScriptModel());
    const VLImportOperation import(std::make_shared<VLScriptApplication>(), {}, QString());
    const auto photo = std::make_shared<VLScriptPhoto>();
    const struct
    {
        const char* photoPath;
        const char* path;
        bool matches;
    } cases[] = {
        {"/Lib/Masters/2012/07/01/Trip/IMG_0001 2.JPG", "/Users/me/Trip/IMG_0001.JPG", true},
        {"/Lib/Masters/2012/07/01/Trip/IMG_0001.jpeg", "/Users/me/IMG_0001.JPG", true},
        {"/Lib/Masters/IMG_1.JPG", "/Users/me/IMG_2.JPG", false},
        {"/Lib/Masters/DSC_00012.JPG", "/Users/me/DSC_00013.JPG", false},
        {"/Lib/Masters/archive.tar.jpg", "/Users/me/archive.tar.jpg", true},
    };
    for (const auto& row : cases) {
        photo->setPath(platform::Value(QString::fromUtf8(row.photoPath)));
        EXPECT_EQ(import.isScriptPhoto(photo, QString::fromUtf8(row.path)), row.matches) << row.photoPath << " / " << row.path;
    }
    EXPECT_FALSE(import.isScriptPhoto(std::make_shared<VLScriptPhoto>(), QStringLiteral("/Users/me/IMG_0001.JPG")))
        << "a photo without path";
    EXPECT_FALSE(import.isScriptPhoto(nullptr, QStringLiteral("/Users/me/IMG_0001.JPG")));
}

// "/" becomes "_"; a name that cannot name a folder gets none.
TEST(VLImportOperationRules, theEventFolderIsNamedAfterTheEvent)
{
    const struct
    {
        QString event;
        std::optional<QString> folder;
    } cases[] = {
        {QStringLiteral("Trip 3/4"), QStringLiteral("Trip 3_4")},
        {QStringLiteral("Trip"), QStringLiteral("Trip")},
        {QStringLiteral("/"), QStringLiteral("_")},
        {QStringLiteral("../Pictures"), QStringLiteral(".._Pictures")},
        {QStringLiteral("Été à Nice"), QStringLiteral("Été à Nice")},
        {QString(), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("Trip") + QChar(0) + QStringLiteral("x"), std::nullopt},
        {QString(255, QLatin1Char('e')), QString(255, QLatin1Char('e'))},
        {QString(256, QLatin1Char('e')), std::nullopt},
        // 128 two-byte characters: 256 bytes on disk.
        {QString(128, QChar(0xE9)), std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(VLImportOperation::eventFolderNameForEventName(row.event), row.folder) << row.event.toStdString();
}

// Links in one folder never share a name, also not one that differs only
// in case; numbers go before the extension.
TEST(VLImportOperationRules, linksGetNamesOfTheirOwn)
{
    const struct
    {
        QStringList files;
        QStringList links;
    } cases[] = {
        {{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0001.JPG")},
         {QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0001 2.JPG")}},
        {{QStringLiteral("a.jpg"), QStringLiteral("a.jpg"), QStringLiteral("a.jpg")},
         {QStringLiteral("a.jpg"), QStringLiteral("a 2.jpg"), QStringLiteral("a 3.jpg")}},
        {{QStringLiteral("a.jpg"), QStringLiteral("A.jpg")}, {QStringLiteral("a.jpg"), QStringLiteral("A 2.jpg")}},
        {{QStringLiteral("IMG_0001 2.JPG"), QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0001.JPG")},
         {QStringLiteral("IMG_0001 2.JPG"), QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0001 3.JPG")}},
        {{QStringLiteral("README"), QStringLiteral("README")}, {QStringLiteral("README"), QStringLiteral("README 2")}},
        {{QStringLiteral("photo.tar.gz"), QStringLiteral("photo.tar.gz")},
         {QStringLiteral("photo.tar.gz"), QStringLiteral("photo.tar 2.gz")}},
        {{QStringLiteral(".."), QStringLiteral("")}, {QStringLiteral(".. 2"), QStringLiteral(" 2")}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(VLImportOperation::linkNamesForFileNames(row.files), row.links) << row.files.join(u'|').toStdString();
}

// iPhoto lists a folder's files in case-insensitive order of their names:
// entry k is the position of the file whose link comes k-th.
TEST(VLImportOperationRules, theMapFollowsTheLinksOrder)
{
    const struct
    {
        QStringList links;
        Indices positions;
        Indices map;
    } cases[] = {
        {{QStringLiteral("b.jpg"), QStringLiteral("A.jpg"), QStringLiteral("c.jpg")}, {0, 1, 2}, {1, 0, 2}},
        {{QStringLiteral("z.jpg"), QStringLiteral("a.jpg"), QStringLiteral("M.jpg")}, {0, 2, 3}, {2, 3, 0}},
        {{QStringLiteral("IMG_0001 2.JPG"), QStringLiteral("IMG_0001.JPG")}, {0, 1}, {0, 1}},
        {{}, {}, {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(entries(VLImportOperation::indexMapForLinkNames(row.links, row.positions)), row.map)
            << row.links.join(u'|').toStdString();
}

// The event's photos against the files the import sent, in the order the
// import map gives; files that no photo accounts for are reported once each.
TEST(VLImportOperationRules, photosAreAlignedWithTheFilesTheyCameFrom)
{
    const auto names = [](std::initializer_list<const char*> list, const char* folder) {
        QStringList paths;
        for (const char* name : list)
            paths << QString::fromUtf8(folder) + QString::fromUtf8(name);
        return paths;
    };
    const QStringList five = names({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}, "/in/");
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("/in/IMG_%1.JPG").arg(1000 + i);
    QStringList camera;
    for (int i = 0; i < 10; ++i)
        camera << QStringLiteral("/in/DSC_000%1.JPG").arg(10 + i);
    QStringList tenImported = ten;
    tenImported.removeAt(4);
    const struct
    {
        const char* why;
        QStringList photos;
        QStringList paths;
        Indices importMap;
        std::optional<Indices> result;
        QStringList unmatched;
    } cases[] = {
        {"every file imported", names({"a.jpg", "b.jpg", "c.jpg"}, "/lib/"), five.mid(0, 3), {0, 1, 2}, Indices{0, 1, 2}, {}},
        {"a missing file among five", names({"a.jpg", "b.jpg", "d.jpg", "e.jpg"}, "/lib/"), five, {0, 1, 3, 4},
         Indices{0, 1, 3, 4}, {}},
        {"9 of 10 imported", [&] {
             QStringList photos;
             for (const QString& path : tenImported)
                 photos << QStringLiteral("/lib/") + QFileInfo(path).fileName();
             return photos;
         }(),
         ten, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, Indices{0, 1, 2, 3, 5, 6, 7, 8, 9}, {ten[4]}},
        // With eight characters in common every photo would take the file before its own.
        {"9 of 10 of one camera", [&] {
             QStringList photos;
             for (const QString& path : camera)
                 if (!path.endsWith(QLatin1String("DSC_00014.JPG")))
                     photos << QStringLiteral("/lib/") + QFileInfo(path).fileName();
             return photos;
         }(),
         camera, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, Indices{0, 1, 2, 3, 5, 6, 7, 8, 9}, {camera[4]}},
        {"links in name order", names({"A.jpg", "b.jpg", "c.jpg"}, "/lib/"), names({"b.jpg", "A.jpg", "c.jpg"}, "/in/"),
         {1, 0, 2}, Indices{1, 0, 2}, {}},
        {"two files of one name", names({"IMG_0001.JPG", "IMG_0001 2.JPG"}, "/lib/"),
         QStringList{QStringLiteral("/in/x/IMG_0001.JPG"), QStringLiteral("/in/y/IMG_0001.JPG")}, {0, 1}, Indices{0, 1}, {}},
        {"equal counts, another camera's photo", names({"DSC_00013.JPG", "DSC_00012.JPG"}, "/lib/"),
         names({"DSC_00012.JPG", "DSC_00013.JPG"}, "/in/"), {0, 1}, std::nullopt,
         names({"DSC_00012.JPG"}, "/in/")},
        {"equal counts, one photo from elsewhere", names({"a.jpg", "x.jpg", "c.jpg"}, "/lib/"), five.mid(0, 3), {0, 1, 2},
         std::nullopt, names({"b.jpg", "c.jpg"}, "/in/")},
        {"a photo of no file", names({"a.jpg", "b.jpg", "z.jpg"}, "/lib/"), five.mid(0, 2), {0, 1}, std::nullopt, {}},
        {"a photo without path", QStringList{QString(), QStringLiteral("/lib/b.jpg")}, five.mid(0, 2), {0, 1}, std::nullopt,
         names({"a.jpg", "b.jpg"}, "/in/")},
        {"nothing imported", {}, five.mid(0, 2), {0, 1}, Indices{}, five.mid(0, 2)},
        // "x_1" is the photo of "x_1.jpg" or the copy of "x.jpg" made unique
        // in a folder that held an "x.jpg" already: either file may be the
        // one iPhoto refused, so neither gets the photo.
        {"x or x_1 refused, x_1 imported", names({"x_1.jpg"}, "/lib/"), names({"x.jpg", "x_1.jpg"}, "/in/"), {0, 1},
         std::nullopt, {}},
        // Two masters named x.jpg and an x_2.jpg of a source library, one of
        // them missing: iPhoto names the second x.jpg "x_2".
        {"x, x, x_2 with one missing", names({"x.jpg", "x_2.jpg"}, "/lib/"),
         QStringList{QStringLiteral("/in/a/x.jpg"), QStringLiteral("/in/b/x.jpg"), QStringLiteral("/in/c/x_2.jpg")},
         {0, 1, 2}, std::nullopt, {}},
        {"x or x_2 refused, x_2_2 imported", names({"x_2_2.jpg"}, "/lib/"), names({"x.jpg", "x_2.jpg"}, "/in/"), {0, 1},
         std::nullopt, {}},
        {"x, x, x_2 all imported", names({"x.jpg", "x_2.jpg", "x_2_2.jpg"}, "/lib/"),
         QStringList{QStringLiteral("/in/a/x.jpg"), QStringLiteral("/in/b/x.jpg"), QStringLiteral("/in/c/x_2.jpg")},
         {0, 1, 2}, Indices{0, 1, 2}, {}},
        // A photo shorter than the name of the file at hand is not its photo.
        {"a shorter photo waits for its own file", names({"x.jpg", "y.jpg"}, "/lib/"),
         names({"x 2.jpg", "x.jpg", "y.jpg"}, "/in/"), {0, 1, 2}, Indices{1, 2}, names({"x 2.jpg"}, "/in/")},
        {"the second of two links of one name refused", names({"IMG_0001.JPG"}, "/lib/"),
         names({"IMG_0001.JPG", "IMG_0001 2.JPG"}, "/links/"), {1, 0}, Indices{0}, names({"IMG_0001 2.JPG"}, "/links/")},
        {"the first of two links of one name refused", names({"IMG_0001 2.JPG"}, "/lib/"),
         names({"IMG_0001.JPG", "IMG_0001 2.JPG"}, "/links/"), {1, 0}, Indices{1}, names({"IMG_0001.JPG"}, "/links/")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        QStringList unmatched;
        const auto map = VLImportOperation::alignPhotoPaths(row.photos, row.paths, ZRIndexMap(Indices(row.importMap)),
                                                            [&](std::uint64_t position) { unmatched << row.paths.value(qsizetype(position)); });
        if (row.result) {
            ASSERT_TRUE(map);
            EXPECT_EQ(entries(map), *row.result);
        } else {
            EXPECT_FALSE(map);
        }
        EXPECT_EQ(unmatched, row.unmatched);
    }
}

// The private folders: made with mkdtemp in the temporary folder, named
// after the process, holding the event folder with one link per file found.
class VLImportOperationFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(VLRegisterScriptModel());
        QDir().mkpath(temporary());
        m_tmp.emplace("TMPDIR", QFile::encodeName(temporary()));
    }

    QString temporary() const { return m_folder.filePath(QStringLiteral("tmp")); }
    QString file(const QString& relativePath, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(QStringLiteral("files/") + relativePath);
        QDir().mkpath(QFileInfo(path).path());
        testsupport::writeFile(path, bytes);
        return path;
    }
    QStringList privateFolders() const
    {
        return QDir(temporary()).entryList({VLImportOperation::ImportFolderPrefix + QLatin1Char('*')},
                                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    testsupport::TemporaryFolder m_folder;
    std::optional<ScopedVariable> m_tmp;
};

// "Trip 3/4": the folder "Trip 3_4" inside a folder of this import's own,
// private to the user; links to the files found, the missing one left out;
// everything gone with the operation, the user's files untouched.
TEST_F(VLImportOperationFolders, theEventFolderLivesInAPrivateFolderOfItsOwn)
{
    const QStringList paths{file(QStringLiteral("x/b.jpg"), "b"), file(QStringLiteral("x/IMG_0001.JPG"), "one"),
                            m_folder.filePath(QStringLiteral("files/missing.jpg")), file(QStringLiteral("y/IMG_0001.JPG"), "two"),
                            file(QStringLiteral("y/A.jpg"), "a")};
    auto import = std::make_shared<VLImportOperation>(std::make_shared<VLScriptApplication>(), paths, QStringLiteral("Trip 3/4"));
    std::shared_ptr<ZRIndexMap> map;
    platform::ErrorPtr error;
    const QString folder = import->createEventFolderWithPhotoPaths(paths, &map, &error);
    ASSERT_FALSE(error) << error;
    ASSERT_FALSE(folder.isEmpty());

    EXPECT_EQ(QFileInfo(folder).fileName(), QStringLiteral("Trip 3_4"));
    const QString privateFolder = QFileInfo(folder).path();
    EXPECT_EQ(QFileInfo(privateFolder).path(), temporary());
    EXPECT_TRUE(QFileInfo(privateFolder).fileName().startsWith(
        VLImportOperation::ImportFolderPrefix + QString::number(::getpid()) + QLatin1Char('-')))
        << privateFolder.toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(privateFolder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "private to the user";

    // Links in the order iPhoto lists them: A, b, IMG_0001 2, IMG_0001 (a
    // blank sorts before the point).
    const QStringList links = QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
    EXPECT_EQ(links, (QStringList{QStringLiteral("A.jpg"), QStringLiteral("b.jpg"), QStringLiteral("IMG_0001 2.JPG"),
                                  QStringLiteral("IMG_0001.JPG")}));
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/IMG_0001 2.JPG")).symLinkTarget(), paths[3]);
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/IMG_0001.JPG")).symLinkTarget(), paths[1]);
    EXPECT_EQ(entries(map), (Indices{4, 0, 3, 1})) << "A, b, IMG_0001 2, IMG_0001";

    import.reset();
    EXPECT_FALSE(QFileInfo::exists(privateFolder)) << "removed with the operation";
    for (const QString& path : {paths[0], paths[1], paths[3], paths[4]})
        EXPECT_TRUE(QFileInfo::exists(path)) << "the user's file stays: " << path.toStdString();
}

// A name that cannot name a folder is no folder to make: nothing is left.
TEST_F(VLImportOperationFolders, aNameThatCannotNameAFolderMakesNone)
{
    const QStringList paths{file(QStringLiteral("a.jpg"), "a")};
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("."), QString(300, QLatin1Char('x'))}) {
        const auto import = std::make_shared<VLImportOperation>(std::make_shared<VLScriptApplication>(), paths, name);
        EXPECT_FALSE(import->shouldCreateSymlinkFolder()) << name.toStdString();
        platform::ErrorPtr error;
        EXPECT_TRUE(import->createEventFolderWithPhotoPaths(paths, nullptr, &error).isEmpty());
        EXPECT_TRUE(error);
    }
    EXPECT_EQ(privateFolders(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(m_folder.filePath(QStringLiteral("files")))) << "nothing above the folder removed";
}

// Only folders of processes that have ended go: not this process's, not
// one of a process that runs, not a link, not what only looks alike. Links
// inside are removed, not followed.
TEST_F(VLImportOperationFolders, leftoverFoldersOfEndedRunsAreRemoved)
{
    // A process id that no process has now: the one a child that ended had
    // (it may be reused, which would keep its folder, so the id is checked).
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    if (::kill(gone, 0) == 0)
        GTEST_SKIP() << "the ended child's process id was taken again at once";
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());

    const QString userFile = file(QStringLiteral("keep.jpg"), "keep");
    const auto make = [&](const QString& name) {
        const QString path = QDir(temporary()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/Trip")));
        EXPECT_EQ(::symlink(QFile::encodeName(userFile).constData(), QFile::encodeName(path + QStringLiteral("/Trip/keep.jpg")).constData()), 0);
        return path;
    };
    const QString prefix = VLImportOperation::ImportFolderPrefix;
    const QString ofEnded = make(prefix + QString::number(gone) + QStringLiteral("-aB3dE9"));
    const QString ofThis = make(prefix + QString::number(::getpid()) + QStringLiteral("-Zz0000"));
    const QString ofRunning = make(prefix + QString::number(running.processId()) + QStringLiteral("-qwerty"));
    const QString lookAlike = make(prefix + QString::number(gone) + QStringLiteral("-toolong7"));
    const QString otherName = make(QStringLiteral("Varnel-Export-") + QString::number(gone) + QStringLiteral("-abcdef"));
    const QString link = QDir(temporary()).filePath(prefix + QString::number(gone) + QStringLiteral("-linked"));
    ASSERT_EQ(::symlink(QFile::encodeName(m_folder.filePath(QStringLiteral("files"))).constData(), QFile::encodeName(link).constData()), 0);

    EXPECT_EQ(VLImportOperation::removeLeftoverImportFolders(), 1);
    EXPECT_FALSE(QFileInfo::exists(ofEnded));
    for (const QString& kept : {ofThis, ofRunning, lookAlike, otherName})
        EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/Trip/keep.jpg"))) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "a link is never taken for a folder";
    EXPECT_EQ(testsupport::readFile(userFile), QByteArray("keep")) << "the file the links named is untouched";
    running.kill();
    running.waitForFinished();
}

} // namespace vlimportoperationrulestests
