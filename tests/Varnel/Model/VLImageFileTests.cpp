// Image files against the disk: existence (plain, through an alias, within a
// time limit, and a timed check that outlives its object), size and
// modification date read once, the EXIF capture date, and type identifiers.

#include "EventGlue/CUAlias.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLImageFileDiskAccess.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "ModelTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"
#include "support/TestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <semaphore>
#include <thread>

namespace imagefiletests {

// The default disk, counting the questions asked of it.
class CountingDisk : public VLImageFileDiskAccess
{
public:
    bool fileExistsAtPath(const QString& path) override
    {
        ++existenceQuestions;
        return VLImageFileDiskAccess::fileExistsAtPath(path);
    }
    VLImageFileDiskAttributes attributesOfFileAtPath(const QString& path) override
    {
        ++attributeQuestions;
        return VLImageFileDiskAccess::attributesOfFileAtPath(path);
    }
    int existenceQuestions = 0;
    int attributeQuestions = 0;
};

// A disk whose timed checks wait until the test lets them answer.
class SlowDisk : public VLImageFileDiskAccess
{
public:
    bool timedCheckFileExistsAtPath(const QString& path) override
    {
        ++started;
        answer.acquire();
        const bool exists = VLImageFileDiskAccess::timedCheckFileExistsAtPath(path);
        ++finished;
        return exists;
    }
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::counting_semaphore<64> answer{0};
};

// Lets every waiting check answer when the test ends, passed or not.
struct SlowDiskRelease {
    std::shared_ptr<SlowDisk> disk;
    ~SlowDiskRelease() { disk->answer.release(16); }
};

VLImageFile* insertImageFile(VarnTestSnapshot& snapshot, const QString& path)
{
    VLImageFile* file = VLImageFile::insertInManagedObjectContext(snapshot.context());
    file->setPath(path);
    return file;
}

// A 2x2 JPEG whose EXIF data holds only the original date and time: an APP1
// segment right after the start-of-image marker, with a little-endian TIFF
// structure whose first directory points to an EXIF directory with the tag
// DateTimeOriginal (0x9003, ASCII, 20 bytes with the NUL).
QByteArray jpegWithExifDate(const QByteArray& dateTime)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    if (dateTime.isNull())
        return jpeg;

    auto u16 = [](QByteArray& out, quint16 v) {
        char bytes[2];
        qToLittleEndian(v, bytes);
        out.append(bytes, 2);
    };
    auto u32 = [](QByteArray& out, quint32 v) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        out.append(bytes, 4);
    };
    QByteArray tiff("II*\0", 4);
    u32(tiff, 8);                          // first directory
    u16(tiff, 1);                          // IFD0: one entry
    u16(tiff, 0x8769), u16(tiff, 4), u32(tiff, 1), u32(tiff, 26);  // EXIF directory at 26
    u32(tiff, 0);
    u16(tiff, 1);                          // EXIF directory: one entry
    u16(tiff, 0x9003), u16(tiff, 2), u32(tiff, 20), u32(tiff, 44);  // text at 44
    u32(tiff, 0);
    EXPECT_EQ(tiff.size(), 44);
    QByteArray text = dateTime.leftJustified(19, ' ', true);
    text.append('\0');
    tiff.append(text);

    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(2 + 6 + tiff.size());
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(QByteArray("Exif\0\0", 6)).append(tiff);
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace imagefiletests

using namespace imagefiletests;

// ---- existence

TEST(VLImageFile, existenceIsAskedOnceOfTheDiskAndRemembered)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath("present.jpg"), "jpeg");
    struct Case {
        const char* name;
        bool exists;
    };
    for (const Case& c : {Case{"present.jpg", true}, Case{"missing.jpg", false}}) {
        SCOPED_TRACE(c.name);
        auto disk = std::make_shared<CountingDisk>();
        VLImageFileDiskAccess::Scope scope(disk);
        VarnTestSnapshot snapshot;
        VLImageFile* file = insertImageFile(snapshot, folder.filePath(c.name));
        EXPECT_EQ(file->existence(), VLImageFileExistence::Unchecked);

        EXPECT_EQ(file->fileExists(), c.exists);
        EXPECT_EQ(file->fileExists(), c.exists);
        EXPECT_EQ(disk->existenceQuestions, 1);
        EXPECT_EQ(file->existence(), c.exists ? VLImageFileExistence::Exists : VLImageFileExistence::Missing);
        // A known answer needs no timed check either.
        EXPECT_EQ(file->existenceWithTimeout(0), file->existence());
    }
}

TEST(VLImageFile, aFileFetchedAgainAsksTheDiskAgain)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath("present.jpg"), "jpeg");
    auto disk = std::make_shared<CountingDisk>();
    VLImageFileDiskAccess::Scope scope(disk);
    VarnTestSnapshot snapshot;
    VLImageFile* file = insertImageFile(snapshot, folder.filePath("present.jpg"));
    ASSERT_TRUE(snapshot.save());
    EXPECT_TRUE(file->fileExists());

    snapshot.context()->refreshObject(file, false);
    EXPECT_EQ(file->path(), folder.filePath("present.jpg"));  // fetched again
    EXPECT_EQ(file->existence(), VLImageFileExistence::Unchecked);
    EXPECT_TRUE(file->fileExists());
    EXPECT_EQ(disk->existenceQuestions, 2);
}

TEST(VLImageFile, aFileKeptThroughAnAliasIsResolvedToItsTargetBeforeTheCheck)
{
    testsupport::TemporaryFolder folder;
    const QString target = folder.filePath("Referenced.jpg");
    const QString aliasFile = folder.filePath("Referenced alias");
    testsupport::writeFile(target, "jpeg");
    auto alias = CUAlias::aliasWithPath(target);
    ASSERT_TRUE(alias);
    ASSERT_TRUE(alias->writeToPath(aliasFile));
    ASSERT_TRUE(CUAlias::isAliasFileFromPath(aliasFile));

    VarnTestSnapshot snapshot;
    VLImageFile* referenced = insertImageFile(snapshot, aliasFile);
    referenced->setAliasPath(QStringLiteral("/Library/Originals/recorded alias"));
    referenced->setIsAliasValue(true);
    EXPECT_TRUE(referenced->fileExists());
    EXPECT_EQ(referenced->path(), target);
    EXPECT_EQ(referenced->aliasPath(), aliasFile);

    // Without an alias path the file is taken as it is, even an alias file.
    VLImageFile* plain = insertImageFile(snapshot, aliasFile);
    EXPECT_TRUE(plain->fileExists());
    EXPECT_EQ(plain->path(), aliasFile);
    EXPECT_TRUE(plain->aliasPath().isNull());
    EXPECT_FALSE(plain->resolveAliasPath());
    EXPECT_EQ(plain->path(), aliasFile);
}

TEST(VLImageFile, aTimedCheckAnswersInTimeWithTheRealAnswer)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath("present.jpg"), "jpeg");
    VarnTestSnapshot snapshot;
    VLImageFile* present = insertImageFile(snapshot, folder.filePath("present.jpg"));
    VLImageFile* missing = insertImageFile(snapshot, folder.filePath("missing.jpg"));
    EXPECT_EQ(present->existenceWithTimeout(10), VLImageFileExistence::Exists);
    EXPECT_EQ(missing->existenceWithTimeout(10), VLImageFileExistence::Missing);
    EXPECT_FALSE(missing->fileExistsForDisplayWithTimeout(10));
    EXPECT_FALSE(missing->fileExists());
}

TEST(VLImageFile, aSlowCheckShowsTheFileAsPresentUntilItAnswers)
{
    auto disk = std::make_shared<SlowDisk>();
    SlowDiskRelease release{disk};
    VLImageFileDiskAccess::Scope scope(disk);
    testsupport::TemporaryFolder folder;
    VarnTestSnapshot snapshot;
    VLImageFile* file = insertImageFile(snapshot, folder.filePath("missing.jpg"));

    // The grid's limit passes: not known, shown as present.
    EXPECT_EQ(file->existenceWithTimeout(0.05), VLImageFileExistence::CheckRunning);
    EXPECT_EQ(file->existence(), VLImageFileExistence::CheckRunning);
    // Asked again while the check runs: at once, and no second check.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(file->fileExistsForDisplayWithTimeout(5));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    // The check runs on a worker, which a busy machine may start late.
    ASSERT_TRUE(testsupport::waitUntil([&] { return disk->started >= 1; }));
    EXPECT_EQ(disk->started, 1);

    // Once the check answers, its answer is the object's.
    disk->answer.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return file->existence() != VLImageFileExistence::CheckRunning; }));
    EXPECT_EQ(file->existence(), VLImageFileExistence::Missing);
    EXPECT_FALSE(file->fileExistsForDisplayWithTimeout(0.05));
    EXPECT_EQ(disk->started, 1);
}

TEST(VLImageFile, aTimedCheckThatEndsAfterItsContextWasResetTouchesOnlyItsOwnState)
{
    auto disk = std::make_shared<SlowDisk>();
    SlowDiskRelease release{disk};
    VLImageFileDiskAccess::Scope scope(disk);
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath("present.jpg"), "jpeg");
    VarnTestSnapshot snapshot;
    VLImageFile* file = insertImageFile(snapshot, folder.filePath("present.jpg"));
    ASSERT_TRUE(snapshot.save());

    EXPECT_EQ(file->existenceWithTimeout(0.01), VLImageFileExistence::CheckRunning);
    const std::shared_ptr<const VLImageFileExistenceState> state = file->existenceState();
    snapshot.context()->reset();  // the image file is gone
    file = nullptr;

    disk->answer.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return disk->finished == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return state->load() != VLImageFileExistence::CheckRunning; }));
    EXPECT_EQ(state->load(), VLImageFileExistence::Exists);

    // The same file fetched anew starts unchecked: the old answer stayed with the old object.
    platform::FetchRequest request(QStringLiteral("VLImageFile"));
    const auto fetched = snapshot.context()->executeFetchRequest(request);
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->size(), 1u);
    auto* again = dynamic_cast<VLImageFile*>(fetched->front());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->existence(), VLImageFileExistence::Unchecked);
    EXPECT_NE(again->existenceState(), state);
}

// ---- size and modification date

TEST(VLImageFile, sizeAndModificationDateAreReadOnceAndTheSizeIsStored)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath("present.jpg"), "12345");
    auto disk = std::make_shared<CountingDisk>();
    VLImageFileDiskAccess::Scope scope(disk);
    VarnTestSnapshot snapshot;

    VLImageFile* stored = insertImageFile(snapshot, folder.filePath("present.jpg"));
    stored->setFileSizeValue(99);
    EXPECT_EQ(stored->fileSize(), 99);
    EXPECT_EQ(disk->existenceQuestions + disk->attributeQuestions, 0);

    VLImageFile* present = insertImageFile(snapshot, folder.filePath("present.jpg"));
    ASSERT_TRUE(snapshot.save());
    EXPECT_EQ(present->fileSize(), 5);
    EXPECT_TRUE(present->fetchedAttributes());
    EXPECT_TRUE(present->isUpdated());  // the size read from the disk is a change to save
    EXPECT_EQ(present->valueForKey(QStringLiteral("fileSize")), platform::Value(std::int64_t(5)));
    const auto modified = present->modificationDate();
    ASSERT_TRUE(modified);
    EXPECT_LT(std::abs(modified->timeIntervalSinceDate(platform::Date::now())), 600);
    EXPECT_EQ(disk->attributeQuestions, 1);
    present->fetchFileAttributes();
    EXPECT_EQ(present->fileSize(), 5);
    EXPECT_EQ(disk->attributeQuestions, 1);

    VLImageFile* missing = insertImageFile(snapshot, folder.filePath("missing.jpg"));
    EXPECT_FALSE(missing->fileSize());
    EXPECT_FALSE(missing->modificationDate());
    EXPECT_FALSE(missing->fetchedAttributes());
    EXPECT_EQ(disk->attributeQuestions, 1);

    // The size read from the disk equals the stored one: nothing to save.
    VLImageFile* unchanged = insertImageFile(snapshot, folder.filePath("present.jpg"));
    unchanged->setFileSizeValue(5);
    ASSERT_TRUE(snapshot.save());
    unchanged->fetchFileAttributes();
    EXPECT_TRUE(unchanged->fetchedAttributes());
    EXPECT_EQ(unchanged->fileSize(), 5);
    EXPECT_FALSE(unchanged->isUpdated());
}

// ---- capture date

TEST(VLImageFile, theExifCaptureDateIsReadAsGMTAndMovedByTheSystemZonesOffset)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath("IMG_0001.JPG");
    testsupport::writeFile(path, jpegWithExifDate("2010:05:01 12:00:00"));

    struct Case {
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2010-05-01T14:00:00Z"},     // two hours east (summer time)
        {"America/New_York", "2010-05-01T08:00:00Z"},  // four hours west
        {"UTC", "2010-05-01T12:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        platform::TimeZone::ScopedSystemOverride zone(modeltest::zoneNamed(c.zone));
        VarnTestSnapshot snapshot;
        VLImageFile* file = insertImageFile(snapshot, path);
        const auto date = file->photoDate();
        ASSERT_TRUE(date);
        EXPECT_EQ(date->timeIntervalSinceReferenceDate(),
                  modeltest::dateFromIso(c.expected).timeIntervalSinceReferenceDate());
    }
}

TEST(VLImageFile, aCaptureDateIsRememberedAndAFileWithoutOneGivesNone)
{
    platform::TimeZone::ScopedSystemOverride zone(platform::TimeZone::gmt());
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath("dated.jpg"), jpegWithExifDate("2011:02:03 14:05:09"));
    testsupport::writeFile(folder.filePath("undated.jpg"), jpegWithExifDate(QByteArray()));
    testsupport::writeFile(folder.filePath("garbled.jpg"), jpegWithExifDate("not a date at all!!"));
    testsupport::writeFile(folder.filePath("notes.txt"), "not an image");
    VarnTestSnapshot snapshot;

    VLImageFile* dated = insertImageFile(snapshot, folder.filePath("dated.jpg"));
    const auto first = dated->photoDate();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->timeIntervalSinceReferenceDate(),
              modeltest::dateFromIso("2011-02-03T14:05:09Z").timeIntervalSinceReferenceDate());
    ASSERT_TRUE(QFile::remove(folder.filePath("dated.jpg")));
    EXPECT_EQ(dated->photoDate(), first);

    for (const char* name : {"undated.jpg", "garbled.jpg", "notes.txt", "missing.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(insertImageFile(snapshot, folder.filePath(name))->photoDate());
    }
    EXPECT_FALSE(VLImageFile::insertInManagedObjectContext(snapshot.context())->photoDate());
}

// ---- type identifiers

TEST(VLImageFile, theTypeComesFromTheFileTypeElseFromTheExtension)
{
    struct Case {
        const char* fileType;  // null: no imageFormat
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"JPEG", "/Originals/IMG_1.png", "public.jpeg"},      // the file type wins
        {"TIFF", "/Originals/scan", "public.tiff"},
        {"MooV", "/Originals/clip.jpg", "com.apple.quicktime-movie"},
        {"zzzz", "/Originals/IMG_1.jpg", "public.jpeg"},      // an unknown code: the extension
        {"zzzz", "/Originals/IMG_1.JPG", "public.jpeg"},
        {nullptr, "/Originals/clip.mov", "com.apple.quicktime-movie"},
        {nullptr, "/Originals/IMG_1.png", "public.png"},
    };
    VarnTestSnapshot snapshot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        VLImageFile* file = insertImageFile(snapshot, QString::fromUtf8(c.path));
        if (c.fileType)
            file->setImageFormatValue(static_cast<std::int32_t>(
                platform::FourCharCode::fromString(QString::fromLatin1(c.fileType))->value()));
        EXPECT_EQ(file->typeIdentifier(), c.expected);
        EXPECT_EQ(file->valueForKey(QStringLiteral("typeIdentifier")), platform::Value(QString::fromUtf8(c.expected)));
    }
    // No code and no extension: no type at all.
    EXPECT_TRUE(insertImageFile(snapshot, "/Originals/scan")->typeIdentifier().isNull());
}
