// Populating fixture libraries whose image files were deleted: what each mode
// creates, that nothing existing or outside the library is touched, that the
// checksum database stays as it was, and the generated pictures and movies.

#include "Varnel/Source/Support/VLPopulateLibraryOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLChecksumRecordEnumerator.h"
#include "Varnel/Source/Readers/VLFileListing.h"

#include "Varnel/Catalogue/VLOperationTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRLogWriter.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Imaging/MovieFrameReader.h"
#include "Platform/Imaging/MovieWriter.h"

#include "support/BuildPaths.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtGui/QImageReader>

#include <gtest/gtest.h>

#include <map>

namespace populatelibrarytest {

// Every file below the folder with its digest and modification time, but
// for the program's own caches ("cache", where snapshots are kept).
std::map<QString, QString> snapshotOf(const QString& folder)
{
    std::map<QString, QString> files;
    const QString caches = folder + QStringLiteral("/cache/");
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(caches))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        files[path] = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex())
            + QLatin1Char(' ') + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    return files;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How many pixels of the row are dark.
int darkPixelsOnRow(const QImage& image, int row)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    int dark = 0;
    for (int x = 0; x < grey.width(); ++x)
        dark += qGray(grey.pixel(x, row)) < 96 ? 1 : 0;
    return dark;
}

class PopulateLibraryTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.Varnel.populate-tests"));
        VLPopulateLibraryOperation::resetPlaceholderTableForTesting();
        VLPopulateLibraryOperation::setPlaceholderPanel(nullptr);
    }
    void TearDown() override
    {
        VLPopulateLibraryOperation::setPlaceholderPanel(nullptr);
        ReaderTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
    }

    // The library built below the test folder with the files named by the
    // filter removed.
    QString builtLibrary(const fixtures::LibraryDescription& description, const QStringList& removedFolders)
    {
        const QString folder = m_folder.filePath(QStringLiteral("Libraries"));
        QDir().mkpath(folder);
        const QString path = fixtures::LibraryBuilder::build(description, folder).path;
        // The checksum database as the program's file listing writes it,
        // before the files go (what a library rebuilt from its data holds).
        VLFileListing listing(path);
        EXPECT_EQ(listing.run(), nullptr);
        for (const QString& removed : removedFolders) {
            QDirIterator it(path + u'/' + removed, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                QFile::remove(it.next());
        }
        return path;
    }

    std::shared_ptr<VLPopulateLibraryOperation> run(const QString& libraryPath, std::int64_t mode)
    {
        const auto task = std::make_shared<VLPopulateLibraryOperation>(VLLibrary::create(libraryPath));
        task->setPopulateLibraryMode(mode);
        task->setRequiresOperationLock(false);
        EXPECT_TRUE(vloperationtest::runToEnd(task));
        return task;
    }
};

} // namespace populatelibrarytest

using namespace populatelibrarytest;

// Each mode over an iPhoto 8 and an iPhoto 9 library whose image folders were
// emptied: what it creates lies inside the library where files were missing,
// nothing else in the test's whole folder changes, the checksum database is
// byte for byte the same and the progress reaches its end.
TEST_F(PopulateLibraryTest, eachModeFillsOnlyMissingPathsInsideTheLibrary)
{
    const struct
    {
        const char* label;
        fixtures::LibraryDescription description;
        QStringList removed;
        std::int64_t mode;
        bool createsFiles;
    } cases[] = {
        {"iPhoto 8 mode 0", fixtures::sampleIPhoto8Library(), {QStringLiteral("Originals")}, 0, true},
        {"iPhoto 8 mode 1", fixtures::sampleIPhoto8Library(), {QStringLiteral("Originals")}, 1, true},
        {"iPhoto 9 mode 0", fixtures::sampleVersion9Library(), {QStringLiteral("Masters")}, 0, true},
        {"iPhoto 9 mode 2", fixtures::sampleVersion9Library(), {QStringLiteral("Masters"), QStringLiteral("Previews")}, 2, true},
        {"iPhoto 9 mode 7", fixtures::sampleVersion9Library(), {QStringLiteral("Masters")}, 7, false},
    };
    int index = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        auto description = row.description;
        description.name = QStringLiteral("Family %1").arg(++index);
        const QString library = builtLibrary(description, row.removed);
        const QByteArray database = contentsOf(VLChecksumDatabasePathForLibrary(library));
        const auto before = snapshotOf(m_folder.path());

        const auto task = run(library, row.mode);
        EXPECT_EQ(task->operationError(), nullptr);
        const auto after = snapshotOf(m_folder.path());
        for (const auto& [path, fingerprint] : before) {
            const auto found = after.find(path);
            ASSERT_NE(found, after.end()) << path.toStdString();
            EXPECT_EQ(found->second, fingerprint) << path.toStdString();
        }
        int created = 0;
        for (const auto& [path, fingerprint] : after) {
            if (before.count(path))
                continue;
            ++created;
            EXPECT_TRUE(path.startsWith(library + u'/')) << path.toStdString();
        }
        EXPECT_EQ(created > 0, row.createsFiles) << created;
        EXPECT_EQ(contentsOf(VLChecksumDatabasePathForLibrary(library)), database);
        // Every photo or record walked adds one unit: the progress reaches its end.
        EXPECT_EQ(task->completedUnits(), task->totalPhotos());
        EXPECT_EQ(task->totalPhotos() > 0, row.mode <= 2);
    }
}

// The label: white, the text in black across the middle row, the size asked
// for; a generated JPEG decodes to that picture.
TEST_F(PopulateLibraryTest, aGeneratedPictureIsWhiteWithItsLabelAcrossTheMiddle)
{
    const QImage bitmap = VLPopulateLibraryOperation::createBitmap(1024, 768, QStringLiteral("IMG_0001"), 17);
    EXPECT_EQ(bitmap.size(), QSize(1024, 768));
    EXPECT_EQ(bitmap.format(), QImage::Format_Grayscale8);
    EXPECT_GT(darkPixelsOnRow(bitmap, 384), 10);
    EXPECT_EQ(darkPixelsOnRow(bitmap, 10), 0);
    const QString screenshots = buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/screenshots/Varnel/Support");
    QDir().mkpath(screenshots);
    EXPECT_TRUE(bitmap.save(screenshots + QStringLiteral("/populate-placeholder.png")));

    const QString library = builtLibrary(fixtures::sampleVersion9Library(), {});
    const auto task = std::make_shared<VLPopulateLibraryOperation>(VLLibrary::create(library));
    const QString path = library + QStringLiteral("/Masters/new/IMG_0001.jpg");
    task->createImageAtPath(path, QStringLiteral("IMG_0001"), 17, 0, 0);
    const QImage decoded(path);
    EXPECT_EQ(decoded.size(), QSize(320, 240));
    EXPECT_GT(darkPixelsOnRow(decoded, 120), 10);

    // A recorded width or height of 0 each stands for 320 or 240 on its own.
    const struct
    {
        std::uint32_t width, height;
        QSize expected;
    } sizes[] = {{0, 500, QSize(320, 500)}, {600, 0, QSize(600, 240)}, {64, 48, QSize(64, 48)}};
    for (const auto& row : sizes) {
        const QString sized = library + QStringLiteral("/Masters/new/%1x%2.png").arg(row.width).arg(row.height);
        task->createImageAtPath(sized, QStringLiteral("sized"), 2, row.width, row.height);
        EXPECT_EQ(QImage(sized).size(), row.expected) << sized.toStdString();
    }

    // A path outside the library is never written.
    const QString outside = m_folder.filePath(QStringLiteral("outside.jpg"));
    task->createImageAtPath(library + QStringLiteral("/../outside.jpg"), QStringLiteral("x"), 0, 10, 10);
    EXPECT_FALSE(QFileInfo::exists(outside));
}

// A movie of the label read back: three seconds, a frame that shows it.
TEST_F(PopulateLibraryTest, aGeneratedMovieLastsThreeSecondsAndShowsTheLabel)
{
    const QImage bitmap = VLPopulateLibraryOperation::createBitmap(640, 480, QStringLiteral("MVI_0002"), 4);
    for (const char* extension : {"mov", "mp4", "avi"}) {
        SCOPED_TRACE(extension);
        const QString path = m_folder.filePath(QStringLiteral("clip.") + QLatin1String(extension));
        QString reason;
        ASSERT_TRUE(platform::MovieWriter::writeStillMovie(path, bitmap, 3, &reason)) << reason.toStdString();
        EXPECT_NEAR(platform::MovieFrameReader::duration(path), 3.0, 0.05);
        const QImage frame = platform::MovieFrameReader::posterFrame(path);
        ASSERT_EQ(frame.size(), QSize(640, 480));
        EXPECT_GT(darkPixelsOnRow(frame, 240), 10);
        EXPECT_EQ(darkPixelsOnRow(frame, 20), 0);
        // An existing file is never replaced.
        EXPECT_FALSE(platform::MovieWriter::writeStillMovie(path, bitmap, 3, &reason));
    }
}

// A type that is neither image nor movie asks once per process; the answer
// is kept in the defaults and asked for again once its file has gone. A
// camera-raw type asks once per task.
TEST_F(PopulateLibraryTest, placeholdersAreAskedOncePerProcessOrTask)
{
    const QString library = builtLibrary(fixtures::sampleVersion9Library(), {});
    const QString placeholder = m_folder.filePath(QStringLiteral("placeholder.xyz"));
    {
        QFile file(placeholder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stand-in");
    }
    QStringList asked;
    VLPopulateLibraryOperation::setPlaceholderPanel([&](const QString& message, const QStringList&) {
        asked << message;
        return placeholder;
    });
    const auto task = std::make_shared<VLPopulateLibraryOperation>(VLLibrary::create(library));
    task->createImageAtPath(library + QStringLiteral("/Masters/a.xyz"), QStringLiteral("a"), 1, 0, 0);
    task->createImageAtPath(library + QStringLiteral("/Masters/b.xyz"), QStringLiteral("b"), 2, 0, 0);
    const auto second = std::make_shared<VLPopulateLibraryOperation>(VLLibrary::create(library));
    second->createImageAtPath(library + QStringLiteral("/Masters/c.xyz"), QStringLiteral("c"), 3, 0, 0);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Select a placeholder for type \"xyz\"")});
    EXPECT_EQ(contentsOf(library + QStringLiteral("/Masters/c.xyz")), QByteArray("stand-in"));
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->dictionaryForKey(QStringLiteral("placeholders")).size(), 1u);

    QFile::remove(placeholder);
    asked.clear();
    second->createImageAtPath(library + QStringLiteral("/Masters/d.xyz"), QStringLiteral("d"), 4, 0, 0);
    EXPECT_EQ(asked.size(), 1);

    asked.clear();
    QFile(placeholder).open(QIODevice::WriteOnly);
    task->createImageAtPath(library + QStringLiteral("/Masters/e.cr2"), QStringLiteral("e"), 5, 0, 0);
    task->createImageAtPath(library + QStringLiteral("/Masters/f.cr2"), QStringLiteral("f"), 6, 0, 0);
    second->createImageAtPath(library + QStringLiteral("/Masters/g.cr2"), QStringLiteral("g"), 7, 0, 0);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Select a file with extension .cr2"),
                                  QStringLiteral("Select a file with extension .cr2")}));
    EXPECT_TRUE(QFileInfo::exists(library + QStringLiteral("/Masters/f.cr2")));
}

// Mode 2 over a checksum database holding records that lead outside the
// library ("Masters/../../x.jpg", an absolute key, "../outside.jpg"): only
// the recorded missing file inside is made, 1024 x 768 with its name and 0;
// nothing else in the test's folder changes; the database stays as it was.
TEST_F(PopulateLibraryTest, modeTwoFillsRecordsAndSkipsThoseLeadingOutside)
{
    const QString library = builtLibrary(fixtures::sampleVersion9Library(), {});
    {
        const auto database = VLChecksumDatabase::create(library);
        ASSERT_EQ(database->openDatabase(), nullptr);
        platform::ErrorPtr error;
        for (const QString& key : {QStringLiteral("Masters/Added"), QStringLiteral("Masters/Added/IMG_0001.jpg"),
                                   QStringLiteral("Masters/../../x.jpg"), QStringLiteral("../outside.jpg"),
                                   m_folder.filePath(QStringLiteral("absolute.jpg"))}) {
            VLChecksumRecord record;
            record.setFilePath(key.startsWith(u'/') || key.contains(QStringLiteral("..")) ? key : library + u'/' + key);
            record.setFileType(key == QStringLiteral("Masters/Added") ? VLChecksumFileTypeDirectory
                                                                      : VLChecksumFileTypeRegular);
            // The database may refuse a key that leads outside; the walk must skip it either way.
            (void)database->updateWithChecksumRecord(record, &error);
        }
        database->closeDatabase();
    }
    const QByteArray databaseBytes = contentsOf(VLChecksumDatabasePathForLibrary(library));
    const auto before = snapshotOf(m_folder.path());

    const auto task = run(library, 2);
    EXPECT_EQ(task->operationError(), nullptr);
    const QString created = library + QStringLiteral("/Masters/Added/IMG_0001.jpg");
    const QImage image(created);
    EXPECT_EQ(image.size(), QSize(1024, 768));
    EXPECT_GT(darkPixelsOnRow(image, 384), 10);
    const auto after = snapshotOf(m_folder.path());
    QStringList added;
    for (const auto& [path, fingerprint] : after)
        if (!before.count(path))
            added << path;
    EXPECT_EQ(added, QStringList{created});
    EXPECT_EQ(contentsOf(VLChecksumDatabasePathForLibrary(library)), databaseBytes);
    EXPECT_EQ(task->completedUnits(), task->totalPhotos());
}

namespace populatelibrarytest {

// Cancels the task at the first log line that names a path below "Previews":
// while the task walks that folder.
class CancelAtPreviews : public ZRLogWriter
{
public:
    std::weak_ptr<VLPopulateLibraryOperation> task;
    void writeLine(const QString& line, ZRLogLevel) override
    {
        if (line.contains(QStringLiteral("/Previews/")))
            if (const auto running = task.lock())
                running->cancel();
    }
};

} // namespace populatelibrarytest

// Mode 1 skips a missing path without a record, saying so; cancelling during
// the walk of "Previews" in mode 2 ends the task with the cancellation error.
TEST_F(PopulateLibraryTest, modeOneSkipsUnrecordedPathsAndModeTwoStopsWhenCancelled)
{
    const QString library = builtLibrary(fixtures::sampleVersion9Library(), {QStringLiteral("Masters")});
    // A recorded master that lost its record: mode 1 leaves it missing.
    QString unrecorded;
    {
        const auto database = VLChecksumDatabase::create(library);
        ASSERT_EQ(database->openDatabase(), nullptr);
        platform::ErrorPtr error;
        const auto records = database->recordEnumeratorRootedAtPath(QStringLiteral("Masters"), &error);
        ASSERT_TRUE(records);
        while (const auto record = records->nextObject())
            if (record->fileType() == VLChecksumFileTypeRegular && unrecorded.isEmpty())
                unrecorded = library + u'/' + record->filePath();
        ASSERT_FALSE(unrecorded.isEmpty());
        ASSERT_TRUE(database->removeRecordForFilePath(unrecorded, &error));
        database->closeDatabase();
    }
    {
        const auto recorder = std::make_shared<readertest::LineRecorder>();
        const auto task = std::make_shared<VLPopulateLibraryOperation>(VLLibrary::create(library));
        task->setPopulateLibraryMode(1);
        task->setRequiresOperationLock(false);
        task->setLogger(readertest::recordingLogger(recorder));
        ASSERT_TRUE(vloperationtest::runToEnd(task));
        EXPECT_EQ(task->operationError(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(unrecorded));
        EXPECT_EQ(recorder->linesContaining(QStringLiteral("Skipping image at ") + unrecorded).size(), 1)
            << recorder->lines().join(u'\n').toStdString();
    }
    // Previews gone too, so that the walk of that folder logs each of them.
    QDir(library + QStringLiteral("/Previews")).removeRecursively();
    const auto canceller = std::make_shared<CancelAtPreviews>();
    const auto task = std::make_shared<VLPopulateLibraryOperation>(VLLibrary::create(library));
    canceller->task = task;
    task->setPopulateLibraryMode(2);
    task->setRequiresOperationLock(false);
    task->setLogger(std::make_shared<ZRLogger>(canceller));
    ASSERT_TRUE(vloperationtest::runToEnd(task));
    ASSERT_NE(task->operationError(), nullptr);
    EXPECT_TRUE(isUserCancelledError(task->operationError()));
}
