// How an import reads its masters: on threads ahead of the loop that copies
// them (MasterReadAhead answers each file as reading it alone does, in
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
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <gtest/gtest.h>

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

} // namespace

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
