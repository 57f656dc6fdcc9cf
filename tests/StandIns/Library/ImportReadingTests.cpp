// How an import reads its masters: their EXIF dates as exiv2 reads them; on
// threads ahead of the loop that copies them (MasterReadAhead answers each file as reading it alone does, in
// order, and lets an abandoned import go), large JPEGs decoded at the size
// of the largest image made, with the sizes a full decode gives; and how
// iPhoto 8's library and last-import albums take an import's photos.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "tests/fixtures/ImageFileWriter.h"

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/IPhoto8Schema.h"
#include "StandIns/Library/LibraryImages.h"
#include "StandIns/Library/MasterReadAhead.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Imaging/ImageProperties.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <gtest/gtest.h>

#include <ctime>

using namespace standintest;
using standin::Id;
using standin::MasterImages;
using standin::MasterReadAhead;

namespace {

class ImportReading : public StandInLibraryTest
{
protected:
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
        return path;
    }
};

QString imageSummary(const std::optional<standin::MasterImage>& image)
{
    if (!image)
        return QStringLiteral("none");
    return QStringLiteral("%1x%2 date=%3 movie=%4 preview=%5x%6/%7 thumbnail=%8x%9/%10")
        .arg(image->width)
        .arg(image->height)
        .arg(image->captureDate.timeIntervalSinceReferenceDate(), 0, 'f', 0)
        .arg(image->movie)
        .arg(image->preview.width)
        .arg(image->preview.height)
        .arg(qHash(image->preview.jpeg))
        .arg(image->thumbnail.width)
        .arg(image->thumbnail.height)
        .arg(qHash(image->thumbnail.jpeg));
}

// An Exif segment (APP1) holding a TIFF structure in the byte order given:
// IFD0 pointing to an Exif directory of `entries` entries (as claimed) whose
// only one written is DateTimeOriginal, ASCII, NUL-ended.
QByteArray exifSegment(bool bigEndian, const QByteArray& date, int entries = 1)
{
    QByteArray tiff;
    const auto put = [&](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            tiff.append(char((value >> (8 * (bigEndian ? count - 1 - i : i))) & 0xFF));
    };
    tiff.append(bigEndian ? "MM" : "II");
    put(42, 2);
    put(8, 4);
    put(1, 2);  // IFD0: the Exif directory's pointer
    put(0x8769, 2);
    put(4, 2);
    put(1, 4);
    put(26, 4);
    put(0, 4);
    put(std::uint32_t(entries), 2);  // the Exif directory at 26
    put(0x9003, 2);
    put(2, 2);
    put(std::uint32_t(date.size() + 1), 4);
    put(44, 4);
    put(0, 4);
    tiff.append(date).append('\0');
    const QByteArray body = QByteArrayLiteral("Exif") + QByteArray(2, '\0') + tiff;
    QByteArray segment("\xFF\xE1");
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF)).append(body);
    return segment;
}

// A JPEG with these segments right after its start of image.
QByteArray jpegWithSegments(const QByteArray& segments)
{
    fixtures::CameraPhoto photo;
    photo.size = QSize(32, 24);
    QByteArray jpeg = fixtures::cameraPhotoBytes(photo);
    return jpeg.insert(2, segments);
}

} // namespace

// The stand-in reads a JPEG's EXIF original date itself; for every kind of
// file it answers what exiv2 answers: both byte orders, EXIF thumbnails,
// orientation and colour profile segments, no EXIF at all, a directory that
// claims more entries than it holds, two Exif segments, files that are no
// JPEG, and no file.
TEST_F(ImportReading, exifDatesAreThoseExiv2Reads)
{
    fixtures::FileContent dated;
    dated.kind = fixtures::ContentKind::Jpeg;
    dated.exifDate = fixtures::utcDate(2012, 7, 1, 8, 30, 15);
    fixtures::FileContent oriented;
    oriented.kind = fixtures::ContentKind::OrientedJpeg;
    oriented.orientation = 6;
    oriented.exifDate = fixtures::utcDate(2013, 1, 2, 3, 4, 5);
    fixtures::FileContent withThumbnail;
    withThumbnail.kind = fixtures::ContentKind::JpegWithThumbnail;
    fixtures::FileContent raw;
    raw.kind = fixtures::ContentKind::RawWithPreview;
    fixtures::CameraPhoto profiled;
    profiled.size = QSize(64, 48);
    profiled.displayP3 = true;
    profiled.orientation = 3;
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* date;  // what both must read; null: whatever exiv2 reads
    } rows[] = {
        {"dated.jpg", fixtures::fileContentBytes(dated, QStringLiteral("1")), "2012:07:01 08:30:15"},
        {"oriented.jpg", fixtures::fileContentBytes(oriented, QStringLiteral("2")), nullptr},
        {"thumbnail.jpg", fixtures::fileContentBytes(withThumbnail, QStringLiteral("3")), nullptr},
        {"profiled.jpg", fixtures::cameraPhotoBytes(profiled), nullptr},
        {"plain.jpg", jpegWithSegments({}), ""},
        {"big-endian.jpg", jpegWithSegments(exifSegment(true, "2011:02:03 04:05:06")), "2011:02:03 04:05:06"},
        {"little-endian.jpg", jpegWithSegments(exifSegment(false, "2010:12:31 23:59:59")), "2010:12:31 23:59:59"},
        {"claims more.jpg", jpegWithSegments(exifSegment(false, "2010:12:31 23:59:59", 40)), nullptr},
        {"two segments.jpg",
         jpegWithSegments(exifSegment(false, "2010:01:01 00:00:00") + exifSegment(true, "2011:01:01 00:00:00")), nullptr},
        {"cut short.jpg", jpegWithSegments(exifSegment(true, "2011:02:03 04:05:06")).left(40), nullptr},
        {"raw.dng", fixtures::fileContentBytes(raw, QStringLiteral("4")), nullptr},
        {"notes.jpg", QByteArrayLiteral("not a picture"), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = writeFile(QString::fromUtf8(row.name), row.bytes);
        const QString read = standin::exifDateTimeOriginal(path);
        EXPECT_EQ(read, platform::ImageProperties::exifDateTimeOriginal(path));
        if (row.date) {
            EXPECT_EQ(read, QString::fromLatin1(row.date));
        }
    }
    EXPECT_EQ(standin::exifDateTimeOriginal(m_folder.filePath(QStringLiteral("gone.jpg"))), QString());
}

// An EXIF date is the wall-clock time in the system's zone, as Qt's parser
// of "yyyy:MM:dd HH:mm:ss" reads it: surrounding blanks go, a time the
// clocks skip is none, an hour repeated at the change back is its second
// (winter) one, and anything out of range or in another form is none.
TEST_F(ImportReading, exifDatesAreReadAsQtsParserReadsThem)
{
    const struct
    {
        const char* text;
        std::optional<platform::Date> utc;  // in UTC
        std::optional<platform::Date> berlin;  // in Europe/Berlin
    } rows[] = {
        {"2012:07:01 08:30:15", fixtures::utcDate(2012, 7, 1, 8, 30, 15), fixtures::utcDate(2012, 7, 1, 6, 30, 15)},
        {" 2012:01:05 10:00:00\t", fixtures::utcDate(2012, 1, 5, 10), fixtures::utcDate(2012, 1, 5, 9)},
        {"2012:02:29 23:59:59", fixtures::utcDate(2012, 2, 29, 23, 59, 59), fixtures::utcDate(2012, 2, 29, 22, 59, 59)},
        {"2012:03:25 02:30:00", fixtures::utcDate(2012, 3, 25, 2, 30), std::nullopt},
        {"2012:03:25 03:00:00", fixtures::utcDate(2012, 3, 25, 3), fixtures::utcDate(2012, 3, 25, 1)},
        {"2012:10:28 02:30:00", fixtures::utcDate(2012, 10, 28, 2, 30), fixtures::utcDate(2012, 10, 28, 1, 30)},
        {"2011:02:29 12:00:00", std::nullopt, std::nullopt},
        {"2012:13:01 12:00:00", std::nullopt, std::nullopt},
        {"2012:01:01 24:00:00", std::nullopt, std::nullopt},
        {"2012:01:01 23:59:60", std::nullopt, std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt, std::nullopt},
        {"2012:1:05 01:00:00", std::nullopt, std::nullopt},
        {"2012-01-05 01:00:00", std::nullopt, std::nullopt},
        {"2012:01:05", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    const QByteArray zoneBefore = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        qputenv("TZ", zoneBefore);
        ::tzset();
        platform::TimeZone::resetSystemTimeZone();
    });
    const auto text = [](const std::optional<platform::Date>& date) {
        return date ? QString::number(date->timeIntervalSinceReferenceDate(), 'f', 0) : QStringLiteral("none");
    };
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        qputenv("TZ", zone);
        ::tzset();
        platform::TimeZone::resetSystemTimeZone();
        const bool berlin = QByteArray(zone) != "UTC";
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(zone) + " \"" + row.text + "\"");
            const QString written = QString::fromLatin1(row.text);
            EXPECT_EQ(text(standin::dateFromExifText(written)), text(berlin ? row.berlin : row.utc));
            // Valid exactly when Qt's parser reads a local time.
            EXPECT_EQ(standin::dateFromExifText(written).has_value(),
                      QDateTime::fromString(written.trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss")).isValid());
        }
        // Every half hour of the days the clocks change, as the parser reads them.
        for (const QDate day : {QDate(2012, 3, 25), QDate(2012, 10, 28)}) {
            for (int minutes = 0; minutes < 24 * 60; minutes += 30) {
                const QString written = QDateTime(day, QTime(minutes / 60, minutes % 60), QTimeZone::utc())
                                            .toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
                SCOPED_TRACE(std::string(zone) + " " + written.toStdString());
                EXPECT_EQ(standin::dateFromExifText(written).has_value(),
                          QDateTime::fromString(written, QStringLiteral("yyyy:MM:dd HH:mm:ss")).isValid());
            }
        }
    }
}

// A file's capture date comes from a file Qt can read as an image, whatever
// its name and first bytes say: a JPEG of any case of name, one named for
// another format, a file named .jpg that holds another image, no image, a
// JPEG's first bytes and nothing after them.
TEST_F(ImportReading, captureDatesComeFromFilesQtReads)
{
    fixtures::FileContent dated;
    dated.kind = fixtures::ContentKind::Jpeg;
    dated.exifDate = fixtures::utcDate(2012, 7, 1, 8, 30, 15);
    const QByteArray jpeg = fixtures::fileContentBytes(dated, QStringLiteral("1"));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(&buffer, "PNG");
    }
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool dated;  // the EXIF date, else the file's date
    } rows[] = {
        {"IMG_0001.jpg", jpeg, true},
        {"IMG_0002.JPEG", jpeg, true},
        {"IMG_0003.Jpg", jpeg, true},
        {"photo.png", jpeg, true},
        {"photo", jpeg, true},
        {"picture.jpg", png, false},
        {"notes.jpg", QByteArrayLiteral("not a picture"), false},
        {"start only.jpg", QByteArrayLiteral("\xFF\xD8"), false},
        {"empty.jpg", QByteArray(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = writeFile(QString::fromUtf8(row.name), row.bytes);
        const std::optional<platform::Date> date = standin::readCaptureDate(path);
        ASSERT_EQ(date.has_value(), QImageReader(path).canRead());
        if (!date)
            continue;
        const platform::Date expected =
            row.dated ? *dated.exifDate : platform::Date::fromQDateTime(QFileInfo(path).lastModified());
        EXPECT_EQ(date->timeIntervalSinceReferenceDate(), expected.timeIntervalSinceReferenceDate());
    }
    EXPECT_FALSE(standin::readCaptureDate(m_folder.filePath(QStringLiteral("gone.jpg"))));
}

// Read ahead on threads, each file comes out as reading it alone gives it,
// images, movies, text files and missing files alike, whatever the number of
// threads and how far they may read ahead; a file already taken is refused.
TEST_F(ImportReading, readingAheadAnswersEachFileAsReadingItAlone)
{
    std::vector<ImportFile> files;
    for (int i = 0; i < 12; ++i)
        files.push_back({QStringLiteral("IMG_%1.jpg").arg(i), fixtures::utcDate(2014, 3, 1 + i, 10)});
    files.push_back({QStringLiteral("notes.txt"), std::nullopt});
    files.push_back({QStringLiteral("clip.mov"), fixtures::utcDate(2014, 4, 1), true});
    QStringList paths = dropFiles(QStringLiteral("Drop"), files);
    paths.insert(5, QFileInfo(paths[0]).path() + QStringLiteral("/gone.jpg"));

    const struct
    {
        int threads;
        int ahead;
        MasterImages images;
    } rows[] = {{1, 1, MasterImages::PreviewAndThumbnail},
                {3, 2, MasterImages::PreviewAndThumbnail},
                {0, 32, MasterImages::ThumbnailOnly},
                {20, 100, MasterImages::ThumbnailOnly}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "threads " << row.threads << ", ahead " << row.ahead);
        MasterReadAhead reader(paths, row.images, row.threads, row.ahead);
        EXPECT_GE(reader.threadCount(), 1);
        EXPECT_LE(reader.threadCount(), int(paths.size()));
        for (int i = 0; i < paths.size(); ++i) {
            QString reason;
            const auto alone = standin::readMasterImage(paths[i], &reason, row.images);
            MasterReadAhead::Read read = reader.take(i);
            EXPECT_EQ(imageSummary(read.image), imageSummary(alone)) << paths[i].toStdString();
            EXPECT_EQ(read.reason, reason) << paths[i].toStdString();
            if (alone && row.images == MasterImages::ThumbnailOnly) {
                EXPECT_TRUE(read.image->preview.jpeg.isEmpty());
            }
        }
        EXPECT_FALSE(reader.take(3).image);
        EXPECT_FALSE(reader.take(3).reason.isEmpty());
    }
}

// An import abandoned after its first file ends its readers without
// reading the rest.
TEST_F(ImportReading, anAbandonedReadEndsItsThreads)
{
    std::vector<ImportFile> files;
    for (int i = 0; i < 40; ++i)
        files.push_back({QStringLiteral("IMG_%1.jpg").arg(i), fixtures::utcDate(2015, 1, 1, 0, i)});
    const QStringList paths = dropFiles(QStringLiteral("Many"), files);
    {
        MasterReadAhead reader(paths, MasterImages::PreviewAndThumbnail, 2, 4);
        EXPECT_TRUE(reader.take(0).image);
    }
    MasterReadAhead untouched(paths, MasterImages::PreviewAndThumbnail, 2, 4);
}

// A master larger than the largest image made is decoded smaller, yet the
// master's size (turned by its EXIF orientation), the preview's and the
// thumbnail's are those a full decode gives, and the pictures keep the
// master's colour; a master that is not a JPEG takes the full decode.
TEST_F(ImportReading, largeMastersGiveTheSizesOfAFullDecode)
{
    using fixtures::CameraPhotoFormat;
    const struct
    {
        const char* name;
        QSize size;
        CameraPhotoFormat format;
        int orientation;
        MasterImages images;
    } rows[] = {
        {"landscape.jpg", QSize(4000, 3000), CameraPhotoFormat::Jpeg, 0, MasterImages::PreviewAndThumbnail},
        {"turned right.jpg", QSize(4000, 2667), CameraPhotoFormat::Jpeg, 6, MasterImages::PreviewAndThumbnail},
        {"turned left.jpg", QSize(3001, 1999), CameraPhotoFormat::ProgressiveJpeg, 8, MasterImages::ThumbnailOnly},
        {"upside down.jpg", QSize(2000, 3000), CameraPhotoFormat::Jpeg, 3, MasterImages::ThumbnailOnly},
        {"odd sides.jpg", QSize(1027, 361), CameraPhotoFormat::Jpeg, 0, MasterImages::PreviewAndThumbnail},
        {"small.jpg", QSize(300, 200), CameraPhotoFormat::Jpeg, 6, MasterImages::PreviewAndThumbnail},
        {"scan.png", QSize(2400, 1600), CameraPhotoFormat::Png16, 0, MasterImages::PreviewAndThumbnail},
    };
    const QColor colour(30, 140, 200);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::CameraPhoto photo;
        photo.size = row.size;
        photo.format = row.format;
        photo.orientation = row.orientation;
        photo.colour = colour;
        const QString path = writeFile(QString::fromUtf8(row.name), fixtures::cameraPhotoBytes(photo));

        QImageReader full(path);
        full.setAutoTransform(true);
        const QSize shown = full.read().size();
        ASSERT_TRUE(shown.isValid());
        QString reason;
        const auto image = standin::readMasterImage(path, &reason, row.images);
        ASSERT_TRUE(image) << reason.toStdString();
        EXPECT_EQ(QSize(image->width, image->height), shown);
        const auto fitted = [&](int side) {
            return shown.width() > side || shown.height() > side ? shown.scaled(side, side, Qt::KeepAspectRatio) : shown;
        };
        EXPECT_EQ(QSize(image->thumbnail.width, image->thumbnail.height), fitted(standin::ThumbnailSide));
        if (row.images == MasterImages::PreviewAndThumbnail)
            EXPECT_EQ(QSize(image->preview.width, image->preview.height), fitted(standin::PreviewSide));
        else
            EXPECT_TRUE(image->preview.jpeg.isEmpty());
        for (const standin::EncodedImage* encoded : {&image->preview, &image->thumbnail}) {
            if (encoded->jpeg.isEmpty())
                continue;
            const QImage decoded = QImage::fromData(encoded->jpeg, "JPEG");
            ASSERT_EQ(decoded.size(), QSize(encoded->width, encoded->height));
            const QColor centre = decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
            EXPECT_NEAR(centre.red(), colour.red(), 6);
            EXPECT_NEAR(centre.green(), colour.green(), 6);
            EXPECT_NEAR(centre.blue(), colour.blue(), 6);
        }
    }
}

// iPhoto 8's library album takes each import's photos after those it holds,
// in the order of the rolls and of each roll's photos, numbered on from the
// last; the last-import album holds only the latest import's, numbered from 1.
TEST_F(ImportReading, iPhoto8AlbumsTakeAnImportsPhotosInOrder)
{
    auto library = newIPhoto8Library(QStringLiteral("album order"));
    ASSERT_NE(library, nullptr);
    const QStringList first = dropFiles(QStringLiteral("First"), {{QStringLiteral("b.jpg"), fixtures::utcDate(2013, 1, 2)},
                                                                  {QStringLiteral("a.jpg"), fixtures::utcDate(2013, 1, 3)},
                                                                  {QStringLiteral("c.jpg"), fixtures::utcDate(2013, 1, 1)}});
    const QStringList second = dropFiles(QStringLiteral("Second"), {{QStringLiteral("e.jpg"), fixtures::utcDate(2013, 2, 2)},
                                                                    {QStringLiteral("d.jpg"), fixtures::utcDate(2013, 2, 1)}});
    const QStringList loose = dropFiles(QStringLiteral("Loose"), {{QStringLiteral("f.jpg"), fixtures::utcDate(2013, 3, 1)}});
    platform::ErrorPtr error;
    const auto one = library->importFiles({{QFileInfo(first[0]).path()}, QString()}, {}, &error);
    ASSERT_TRUE(one) << error;
    const auto two = library->importFiles({{loose[0], QFileInfo(second[0]).path()}, QString()}, {}, &error);
    ASSERT_TRUE(two) << error;
    ASSERT_EQ(two->events.size(), 2u);
    const QString path = library->path();
    library.reset();

    platform::SqliteDatabase database(path + QStringLiteral("/iPhotoMain.db"));
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) << error;
    const auto rowsOf = [&](Id album) {
        QStringList rows;
        auto results = database.executeQuery(QStringLiteral("SELECT caption, photosOrder FROM AlbumsPhotosJoin JOIN SqPhotoInfo ON "
                                                            "SqPhotoInfo.primaryKey = AlbumsPhotosJoin.sqPhotoInfo WHERE sqAlbum = ? ORDER BY AlbumsPhotosJoin.rowid"),
                                             {platform::Value(static_cast<long long>(album))}, &error);
        EXPECT_NE(results, nullptr) << (error ? error->description().toStdString() : std::string());
        while (results && results->next(&error))
            rows << QStringLiteral("%1 %2").arg(results->string(0)).arg(results->int64(1));
        return rows.join(u',');
    };
    // The second import's rolls: the loose file's roll first, then the folder's, its photos by name.
    EXPECT_EQ(rowsOf(standin::IPhoto8Album::Library), QStringLiteral("a 1,b 2,c 3,f 4,d 5,e 6"));
    EXPECT_EQ(rowsOf(standin::IPhoto8Album::LastImport), QStringLiteral("f 1,d 2,e 3"));
}
