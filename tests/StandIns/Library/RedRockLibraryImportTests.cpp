// Importing files: what is taken and skipped, progress and abandonment,
// events per capture day, names kept apart the way a Mac disk compares them,
// and the next open undoing an import that never committed.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace standintest;
using standin::LibraryFormat;
using standin::LibraryVersion;
using standin::RedRockLibrary;

namespace {

const LibraryVersion Version{LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

using RedRockImport = StandInLibraryTest;

} // namespace

// Missing files, text files and files that are no images are skipped with
// their reasons; movies are taken with a placeholder thumbnail and no
// preview; each image gets its preview and thumbnail.
TEST_F(RedRockImport, takesImagesAndMoviesAndReportsWhatItSkips)
{
    auto library = newLibrary(QStringLiteral("Mixed"), Version);
    ASSERT_NE(library, nullptr);
    QStringList paths = dropFiles(QStringLiteral("Mixed"), {{QStringLiteral("one.jpg"), fixtures::utcDate(2013, 5, 1, 10)},
                                                            {QStringLiteral("notes.txt"), std::nullopt},
                                                            {QStringLiteral("clip.mov"), std::nullopt, true},
                                                            {QStringLiteral("fake.jpg"), std::nullopt}});
    paths << m_folder.filePath(QStringLiteral("nowhere.jpg"));
    platform::ErrorPtr error;
    const auto result = library->importFiles({paths, QStringLiteral("Mixed")}, {}, &error);
    ASSERT_TRUE(result) << error;
    ASSERT_EQ(result->photos.size(), 2u);
    EXPECT_EQ(result->photos[0].pathIndex, 0);
    EXPECT_EQ(result->photos[1].pathIndex, 2);
    std::vector<int> skipped;
    for (const standin::SkippedFile& file : result->skipped) {
        skipped.push_back(file.pathIndex);
        EXPECT_FALSE(file.reason.isEmpty());
    }
    EXPECT_EQ(skipped, (std::vector<int>{1, 3, 4}));

    const QString path = library->path();
    library.reset();
    const QStringList masters = filesBelow(path + QStringLiteral("/Masters"));
    ASSERT_EQ(masters.size(), 2);
    EXPECT_TRUE(masters[0].endsWith(QStringLiteral("/clip.mov"))) << masters[0].toStdString();
    EXPECT_TRUE(masters[1].endsWith(QStringLiteral("/one.jpg"))) << masters[1].toStdString();
    EXPECT_EQ(filesBelow(path + QStringLiteral("/Previews")).size(), 1);
    EXPECT_EQ(filesBelow(path + QStringLiteral("/Thumbnails")).size(), 2);
    EXPECT_EQ(filesBelow(path + QStringLiteral("/Import")), QStringList());
    const ReadBack read = readBack(path);
    ASSERT_EQ(read.error, nullptr) << read.error;
    EXPECT_EQ(read.photoCount, 2);
    EXPECT_TRUE(read.lines.contains(QStringLiteral("event Mixed: [one, clip] key=one"))) << read.text().toStdString();
}

// Each file is reported before it is taken; answering false abandons the
// import between files: nothing is committed and nothing stays in Masters or
// Import.
TEST_F(RedRockImport, anAbandonedImportLeavesNothing)
{
    auto library = newLibrary(QStringLiteral("Abandoned"), Version);
    ASSERT_NE(library, nullptr);
    const QStringList paths = dropFiles(QStringLiteral("Three"), {{QStringLiteral("a.jpg"), fixtures::utcDate(2013, 5, 1, 10)},
                                                                  {QStringLiteral("b.jpg"), fixtures::utcDate(2013, 5, 1, 11)},
                                                                  {QStringLiteral("c.jpg"), fixtures::utcDate(2013, 5, 1, 12)}});
    std::vector<std::pair<int, int>> reported;
    platform::ErrorPtr error;
    const auto result = library->importFiles({paths, QStringLiteral("Gone")},
                                             [&](int index, int count) {
                                                 reported.emplace_back(index, count);
                                                 return index < 2;
                                             },
                                             &error);
    EXPECT_FALSE(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), static_cast<std::int64_t>(standin::LibraryErrorCode::Cancelled));
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    const QString path = library->path();
    library.reset();
    EXPECT_EQ(filesBelow(path + QStringLiteral("/Masters")), QStringList());
    EXPECT_EQ(filesBelow(path + QStringLiteral("/Import")), QStringList());
    const ReadBack read = readBack(path);
    ASSERT_EQ(read.error, nullptr) << read.error;
    EXPECT_EQ(read.photoCount, 0);
}

// Split by capture day: one event per day of the EXIF dates (read in the
// system's zone), in day order, each with its photos in the caller's order.
TEST_F(RedRockImport, splittingMakesOneEventPerCaptureDay)
{
    auto library = newLibrary(QStringLiteral("Days"), Version);
    ASSERT_NE(library, nullptr);
    const QStringList paths = dropFiles(QStringLiteral("Days"), {{QStringLiteral("late.jpg"), fixtures::utcDate(2013, 5, 3, 23, 30)},
                                                                 {QStringLiteral("early.jpg"), fixtures::utcDate(2013, 5, 1, 0, 30)},
                                                                 {QStringLiteral("also late.jpg"), fixtures::utcDate(2013, 5, 3, 1)}});
    platform::ErrorPtr error;
    const auto result = library->importFiles({paths, QStringLiteral("Day"), true}, {}, &error);
    ASSERT_TRUE(result) << error;
    ASSERT_EQ(result->events.size(), 2u);
    EXPECT_EQ(result->photos[0].event, result->events[1]);
    EXPECT_EQ(result->photos[1].event, result->events[0]);
    EXPECT_EQ(result->photos[2].event, result->events[1]);
    const QString path = library->path();
    library.reset();
    const ReadBack read = readBack(path);
    ASSERT_EQ(read.error, nullptr) << read.error;
    EXPECT_TRUE(read.lines.contains(QStringLiteral("event Day: [early] key=early"))) << read.text().toStdString();
    EXPECT_TRUE(read.lines.contains(QStringLiteral("event Day: [late, also late] key=late"))) << read.text().toStdString();
}

// Files whose names differ only in case or normalisation get names of their
// own in Masters, as a Mac disk would need, and keep their titles.
TEST_F(RedRockImport, namesThatAMacDiskWouldConfuseAreKeptApart)
{
    auto library = newLibrary(QStringLiteral("Names"), Version);
    ASSERT_NE(library, nullptr);
    const QString composed = QStringLiteral("caf\u00e9.jpg");
    const QString decomposed = QStringLiteral("cafe\u0301.jpg");
    const QStringList paths = dropFiles(QStringLiteral("Names"), {{QStringLiteral("IMG.jpg"), fixtures::utcDate(2013, 5, 1, 10)},
                                                                  {QStringLiteral("x/img.JPG"), fixtures::utcDate(2013, 5, 1, 11)},
                                                                  {composed, fixtures::utcDate(2013, 5, 1, 12)},
                                                                  {QStringLiteral("y/") + decomposed, fixtures::utcDate(2013, 5, 1, 13)}});
    platform::ErrorPtr error;
    const auto result = library->importFiles({paths, QStringLiteral("Names")}, {}, &error);
    ASSERT_TRUE(result) << error;
    ASSERT_EQ(result->photos.size(), 4u);
    const QString path = library->path();
    library.reset();
    QStringList names;
    for (const QString& file : filesBelow(path + QStringLiteral("/Masters")))
        names << QFileInfo(file).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("IMG.jpg"), QStringLiteral("cafe\u0301_2.jpg"), QStringLiteral("caf\u00e9.jpg"),
                                  QStringLiteral("img_2.JPG")}));
    const ReadBack read = readBack(path);
    ASSERT_EQ(read.error, nullptr) << read.error;
    EXPECT_EQ(read.lines.filter(QStringLiteral("photo img: ")).size(), 1) << read.text().toStdString();
    EXPECT_EQ(read.lines.filter(QStringLiteral("photo IMG: ")).size(), 1) << read.text().toStdString();
}

// An import that a killed process left between moving its files and
// committing: the next open removes the files its journal names that no row
// names, keeps those a row names, and removes the journal and staging folder.
TEST_F(RedRockImport, theNextOpenUndoesAnImportThatNeverCommitted)
{
    auto library = newLibrary(QStringLiteral("Unfinished"), Version);
    ASSERT_NE(library, nullptr);
    const QStringList paths = dropFiles(QStringLiteral("Kept"), {{QStringLiteral("kept.jpg"), fixtures::utcDate(2013, 5, 1, 10)}});
    platform::ErrorPtr error;
    ASSERT_TRUE(library->importFiles({paths, QStringLiteral("Kept")}, {}, &error)) << error;
    const QString path = library->path();
    library.reset();
    const QStringList committed = filesBelow(path + QStringLiteral("/Masters"));
    ASSERT_EQ(committed.size(), 1);

    // What the process left: its journal naming a committed file and two
    // files of its own, one of them moved, and its staging folder.
    const QString orphan = QStringLiteral("Masters/2013/05/02/20130502-100000/orphan.jpg");
    for (const char* folder : {"Masters/2013/05/02/20130502-100000", "Thumbnails/2013/05/02/20130502-100000",
                               "Import/standin-dead"})
        QDir(path).mkpath(QLatin1String(folder));
    testsupport::writeFile(path + u'/' + orphan, "orphan");
    testsupport::writeFile(path + QStringLiteral("/Thumbnails/2013/05/02/20130502-100000/orphan.jpg"), "orphan");
    testsupport::writeFile(path + QStringLiteral("/Import/standin-dead/staged.jpg"), "staged");
    testsupport::writeFile(path + QStringLiteral("/Import/unrelated.txt"), "not ours");
    platform::ValueArray entries{platform::Value(orphan),
                                 platform::Value(QStringLiteral("Thumbnails/2013/05/02/20130502-100000/orphan.jpg")),
                                 platform::Value(QStringLiteral("Previews/2013/05/02/20130502-100000/never-made.jpg")),
                                 platform::Value(QStringLiteral("Masters/") + committed[0]),
                                 platform::Value(QStringLiteral("../outside.jpg"))};
    testsupport::writeFile(path + QStringLiteral("/../outside.jpg"), "outside");
    ASSERT_TRUE(platform::writePropertyListFile(platform::Value(entries), path + QStringLiteral("/Import/standin-dead.journal"),
                                                platform::PropertyListFormat::Xml, &error));

    library = RedRockLibrary::open(path, Version, &error);
    ASSERT_NE(library, nullptr) << error;
    library.reset();
    EXPECT_EQ(filesBelow(path + QStringLiteral("/Masters")), committed);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/Thumbnails/2013/05/02/20130502-100000/orphan.jpg")));
    EXPECT_EQ(filesBelow(path + QStringLiteral("/Import")), QStringList{QStringLiteral("unrelated.txt")});
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/../outside.jpg")));
    EXPECT_EQ(readBack(path).photoCount, 1);
}
