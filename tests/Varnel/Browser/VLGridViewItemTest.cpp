// Grid items over photos of a small snapshot whose files the fixture writer
// lays down (some then removed), and the badge layout: what each item draws,
// which badges it carries and where they go, and pictures of the badges and
// rating rows for a person to look at.

#include "Varnel/Shared/VarnTestSnapshot.h"
#include "Varnel/Source/Browser/VLBadge.h"
#include "Varnel/Source/Browser/Panes/VLGridBrowserItem.h"
#include "Varnel/Source/Browser/VLGridViewItem.h"
#include "Varnel/Source/Browser/VLRatingFormatter.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/ImageBrowserThumbnailLoader.h"

#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QFile>
#include <QtGui/QColorSpace>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace vlgridviewitemtest {

using fixtures::ContentKind;

bool isRed(QRgb rgb)
{
    return qRed(rgb) > 180 && qGreen(rgb) < 90 && qBlue(rgb) < 90;
}

bool isBlue(QRgb rgb)
{
    return qBlue(rgb) > 180 && qRed(rgb) < 90;
}

class VLGridViewItemTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("showMissingPhotoBadges")); }
    void TearDown() override { platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("showMissingPhotoBadges")); }

    QString write(const QString& name, ContentKind kind = ContentKind::OrientedJpeg)
    {
        fixtures::FileContent content;
        content.kind = kind;
        const QString path = m_folder.filePath(name);
        testsupport::writeFile(path, fixtures::fileContentBytes(content, name));
        return path;
    }

    // A file record at the path; `present` false removes the file after
    // writing it, as when a library's file was deleted behind its back. The
    // existence check is settled first, so that a loaded machine cannot make
    // an undecided check count as present.
    VLImageFile* file(const QString& name, bool present = true, ContentKind kind = ContentKind::OrientedJpeg)
    {
        const QString path = write(name, kind);
        if (!present) {
            EXPECT_TRUE(QFile::remove(path));
        }
        VLImageFile* made = VLImageFile::insertInManagedObjectContext(m_snapshot.context());
        made->setPath(path);
        made->existenceWithTimeout(30.0);
        return made;
    }

    VLPhoto* photo() { return m_snapshot.insertPhoto(++m_lastId); }

    testsupport::TemporaryFolder m_folder;
    VarnTestSnapshot m_snapshot;
    std::int64_t m_lastId = 0;
};

// What the grid's view makes of a browser item on its workers.
QImage viewDecode(const platform::ImageBrowserItem& item, int maxPixelSize)
{
    platform::ImageBrowserThumbnailLoader::Request request;
    request.key = item.uid;
    request.type = item.representationType;
    request.path = item.path;
    request.image = item.image;
    request.maxPixelSize = maxPixelSize;
    request.rotation = item.rotation;
    return platform::ImageBrowserThumbnailLoader::defaultDecode(request);
}

std::shared_ptr<VLBadge> badge(std::int32_t type, QColor colour = Qt::green)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return std::make_shared<VLBadge>(type, image);
}

} // namespace vlgridviewitemtest

using namespace vlgridviewitemtest;

TEST_F(VLGridViewItemTest, RepresentationFollowsMovieRotationEditAndMissingFiles)
{
    enum class Kind { Photo, Movie };
    struct Row {
        const char* name;
        Kind kind;
        const char* current;   // file names; "-" none; a leading '!' a removed file
        const char* original;
        const char* thumbnail;
        int rotation;
        VLGridViewItem::RepresentationType type;
        const char* shown;     // the file whose path is the representation
        bool missing;
    };
    using T = VLGridViewItem::RepresentationType;
    const Row rows[] = {
        {"unedited, unrotated", Kind::Photo, "a.jpg", "-", "-", 0, T::Path, "a.jpg", false},
        {"unedited, rotated: turned by the view's workers", Kind::Photo, "b.jpg", "-", "-", 90, T::RotatedPath, "b.jpg", false},
        {"edited, rotated: the current image as it is", Kind::Photo, "c.jpg", "c0.jpg", "-", 90, T::Path, "c.jpg", false},
        {"missing, with thumbnail", Kind::Photo, "!d.jpg", "-", "d_t.jpg", 0, T::Path, "d_t.jpg", true},
        {"missing rotated, with thumbnail", Kind::Photo, "!e.jpg", "-", "e_t.jpg", 90, T::Path, "e_t.jpg", true},
        {"everything missing", Kind::Photo, "!f.jpg", "!f0.jpg", "!f_t.jpg", 0, T::Path, "f.jpg", true},
        {"movie with original", Kind::Movie, "g.jpg", "g.mov", "-", 0, T::MoviePath, "g.mov", false},
        {"movie without original: its current file", Kind::Movie, "h.mov", "-", "-", 0, T::MoviePath, "h.mov", false},
        {"missing movie: its thumbnail", Kind::Movie, "i.jpg", "!i.mov", "i_t.jpg", 0, T::Path, "i_t.jpg", true},
        {"no image file at all", Kind::Photo, "-", "-", "-", 0, T::Path, nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VLPhoto* made = photo();
        const auto fileFor = [this](const char* entry) -> VLImageFile* {
            QString name = QString::fromLatin1(entry);
            if (name == QLatin1String("-"))
                return nullptr;
            const bool present = !name.startsWith(QLatin1Char('!'));
            if (!present)
                name.remove(0, 1);
            return file(name, present, name.endsWith(QLatin1String(".mov")) ? ContentKind::Movie : ContentKind::OrientedJpeg);
        };
        made->setImage(fileFor(row.current));
        made->setOriginalImage(fileFor(row.original));
        made->setThumbnailImage(fileFor(row.thumbnail));
        made->setRotationValue(row.rotation);
        ASSERT_EQ(made->isMovie(), row.kind == Kind::Movie);

        VLGridViewItem item(made);
        EXPECT_FALSE(item.isPhotoMissing()) << "known only once the representation is made";
        EXPECT_EQ(item.imageRepresentationType(), row.type);
        EXPECT_EQ(item.isPhotoMissing(), row.missing);
        if (row.shown)
            EXPECT_EQ(item.imageRepresentationPath(), m_folder.filePath(QString::fromLatin1(row.shown)));
        else
            EXPECT_TRUE(item.imageRepresentationPath().isEmpty());
        EXPECT_EQ(item.imageRotation(), row.type == T::RotatedPath ? row.rotation : 0);
    }
}

TEST_F(VLGridViewItemTest, RotationInMemoryTurnsClockwiseByTheValueModulo360)
{
    // The fixture picture: 64 x 48, red top-left quarter on blue.
    struct Row {
        int rotation;
        QSize size;
        QPoint red;   // a point inside the red quarter after turning
        QPoint blue;  // one outside it
    };
    const Row rows[] = {
        {90, {48, 64}, {36, 10}, {10, 10}},
        {450, {48, 64}, {36, 10}, {10, 10}},
        {180, {64, 48}, {52, 36}, {10, 10}},
        {-90, {48, 64}, {10, 52}, {36, 10}},
        {270, {48, 64}, {10, 52}, {36, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rotation);
        VLPhoto* made = photo();
        made->setImage(file(QStringLiteral("r%1.jpg").arg(m_lastId)));
        made->setRotationValue(row.rotation);
        auto item = std::make_shared<VLGridViewItem>(made);
        ASSERT_EQ(item->imageRepresentationType(), VLGridViewItem::RepresentationType::RotatedPath);
        const QImage image = viewDecode(VLGridBrowserItem(item), 256);
        EXPECT_EQ(image.size(), row.size);
        EXPECT_TRUE(isRed(image.pixel(row.red)));
        EXPECT_TRUE(isBlue(image.pixel(row.blue)));
    }
    // 45 degrees: turned as given, its whole extent kept from the origin.
    VLPhoto* slanted = photo();
    slanted->setImage(file(QStringLiteral("slanted.jpg")));
    slanted->setRotationValue(45);
    const QImage image = VLGridViewItem(slanted).rotatedImageRepresentation(256);
    EXPECT_NEAR(image.width(), (64 + 48) / std::sqrt(2.0), 2.0);
    EXPECT_NEAR(image.height(), (64 + 48) / std::sqrt(2.0), 2.0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner outside the turned picture is empty";
}

// iPhoto rotates every unedited portrait in its database only: the grid
// hands the view the camera's file and the rotation, nothing decoded, and the
// view's workers decode it at the cell's size and turn the small picture.
TEST_F(VLGridViewItemTest, RotatedCameraPhotosAreDecodedAtTheCellsSizeOffTheItem)
{
    struct Row {
        const char* name;
        QSize size;
    };
    const Row rows[] = {
        {"IMG_0001.jpg", {6000, 4000}},   // 24 megapixels
        {"DSC_0002.jpg", {8192, 5464}},   // 45 megapixels: above Qt's default allocation limit whole
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::CameraPhoto camera;
        camera.size = row.size;
        const QString path = m_folder.filePath(QString::fromLatin1(row.name));
        testsupport::writeFile(path, fixtures::cameraPhotoBytes(camera));
        VLImageFile* current = VLImageFile::insertInManagedObjectContext(m_snapshot.context());
        current->setPath(path);
        current->existenceWithTimeout(30.0);
        VLPhoto* made = photo();
        made->setImage(current);
        made->setRotationValue(90);

        auto item = std::make_shared<VLGridViewItem>(made);
        const VLGridBrowserItem browserItem(item);
        EXPECT_EQ(browserItem.representationType, platform::ImageBrowserItem::RepresentationType::Path);
        EXPECT_EQ(browserItem.path, path);
        EXPECT_EQ(browserItem.rotation, 90);
        EXPECT_TRUE(browserItem.image.isNull()) << "no picture kept in the item";
        // A 512-point cell on a 2x screen.
        const QImage picture = viewDecode(browserItem, 1024);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), row.size.scaled(1024, 1024, Qt::KeepAspectRatio).transposed());
        EXPECT_TRUE(isBlue(picture.pixel(picture.width() / 2, picture.height() / 2)));
    }
}

// Camera-sized files through the grid item and the view's decode at a
// 512-point cell on a 2x screen: at that size, upright, in sRGB, never the
// camera's small EXIF thumbnail; a decoding bomb gives no picture.
TEST_F(VLGridViewItemTest, CameraSizedFilesThroughTheGridItem)
{
    const QColor p3Green(40, 200, 70);
    const QColor p3InSRgb =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(p3Green);
    const QColor blue(0, 0, 255);
    const auto camera = [](auto change) {
        fixtures::CameraPhoto photo;
        change(photo);
        return photo;
    };
    struct Row {
        const char* name;
        fixtures::CameraPhoto photo;
        int rotation;  // iPhoto's, in the library only
        QSize expected;  // empty: no picture
        QColor centre;
    };
    const Row rows[] = {
        {"IMG_0101.JPG", camera([](auto&) {}), 270, QSize(683, 1024), blue},
        {"IMG_0102.JPG", camera([](auto& p) { p.orientation = 6; }), 0, QSize(683, 1024), blue},
        {"scan-16bit.tif", camera([](auto& p) { p.format = fixtures::CameraPhotoFormat::Tiff16; }), 0, QSize(1024, 683), blue},
        {"IMG_0103.JPG", camera([&](auto& p) { p.displayP3 = true; p.colour = p3Green; }), 0, QSize(1024, 683), p3InSRgb},
        {"IMG_0104.JPG", camera([](auto& p) { p.exifThumbnailSize = QSize(160, 107); }), 0, QSize(1024, 683), blue},
        {"bomb.jpg", camera([](auto& p) {
             p.size = QSize(64, 64);
             p.format = fixtures::CameraPhotoFormat::ProgressiveJpeg;
             p.claimedSize = QSize(16000, 16000);
         }), 90, QSize(), blue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = m_folder.filePath(QString::fromLatin1(row.name));
        testsupport::writeFile(path, fixtures::cameraPhotoBytes(row.photo));
        VLImageFile* current = VLImageFile::insertInManagedObjectContext(m_snapshot.context());
        current->setPath(path);
        current->existenceWithTimeout(30.0);
        VLPhoto* made = photo();
        made->setImage(current);
        made->setRotationValue(row.rotation);
        const VLGridBrowserItem browserItem(std::make_shared<VLGridViewItem>(made));
        EXPECT_EQ(browserItem.path, path);
        EXPECT_EQ(browserItem.rotation, row.rotation);
        EXPECT_TRUE(browserItem.image.isNull()) << "no picture kept in the item";
        const QImage picture = viewDecode(browserItem, 1024);
        if (row.expected.isEmpty()) {
            EXPECT_TRUE(picture.isNull());
            continue;
        }
        ASSERT_FALSE(picture.isNull());
        EXPECT_NEAR(picture.width(), row.expected.width(), 1);
        EXPECT_NEAR(picture.height(), row.expected.height(), 1);
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        EXPECT_NEAR(centre.red(), row.centre.red(), 8);
        EXPECT_NEAR(centre.green(), row.centre.green(), 8);
        EXPECT_NEAR(centre.blue(), row.centre.blue(), 8);
    }
}

// A date subtitle has a short form, the day alone, for cells too narrow for
// the whole; other subtitles have none.
TEST_F(VLGridViewItemTest, DateSubtitlesHaveAShortForm)
{
    VLInterfaceStartUp();  // the key tables' formatters
    VLPhoto* made = photo();
    made->setName(QStringLiteral("Pier"));
    made->setDate(platform::Date::fromQDateTime(QDateTime(QDate(2009, 7, 1), QTime(9, 0), Qt::UTC)));
    VLGridViewItem item(made);
    item.setSubtitleKeyPath(QStringLiteral("date"));
    const QString whole = item.imageSubtitle();
    const QString day = item.imageShortSubtitle();
    EXPECT_TRUE(whole.contains(QStringLiteral("9:00"))) << whole.toStdString();
    EXPECT_FALSE(day.isEmpty());
    EXPECT_FALSE(day.contains(QStringLiteral("9:00"))) << day.toStdString();
    EXPECT_TRUE(day.contains(QStringLiteral("09")) || day.contains(QStringLiteral("2009"))) << day.toStdString();
    EXPECT_LT(day.size(), whole.size());
    auto shown = std::make_shared<VLGridViewItem>(made);
    shown->setSubtitleKeyPath(QStringLiteral("date"));
    EXPECT_EQ(VLGridBrowserItem(shown).shortSubtitle, day);
    item.setSubtitleKeyPath(QStringLiteral("name"));
    EXPECT_TRUE(item.imageShortSubtitle().isNull());
    item.setSubtitleKeyPath(QString());
    EXPECT_TRUE(item.imageShortSubtitle().isNull());
}

TEST_F(VLGridViewItemTest, BadgesComeFromThePhotoThenTheMissingFileThenTheDataSource)
{
    // An alias photo whose file is gone but whose thumbnail is there.
    VLPhoto* alias = photo();
    VLImageFile* gone = file(QStringLiteral("alias.jpg"), false);
    gone->setIsAliasValue(true);
    alias->setImage(gone);
    alias->setThumbnailImage(file(QStringLiteral("alias_t.jpg")));
    alias->setFlaggedValue(true);

    VLGridViewItem item(alias);
    EXPECT_EQ(item.badges().size(), 2u) << "alias and flag; missing only once known";
    EXPECT_EQ(item.imageRepresentationPath(), m_folder.filePath(QStringLiteral("alias_t.jpg")));
    const auto custom = badge(3);
    item.setCustomBadges(std::vector<std::shared_ptr<VLBadge>>{custom});
    const std::vector<std::shared_ptr<VLBadge>> badges = item.badges();
    ASSERT_EQ(badges.size(), 4u);
    EXPECT_EQ(badges[0]->badgeType(), 2);  // alias
    EXPECT_EQ(badges[1]->badgeType(), 0);  // flag
    EXPECT_EQ(badges[2], VLGridViewItem::missingImageBadge());
    EXPECT_EQ(badges[3], custom);
    EXPECT_FALSE(VLGridViewItem::missingImageBadge()->badgeImage().isNull());

    // The missing badge sits bottom left after the alias badge.
    const QRectF area(0, 0, 160, 160);
    const auto placed = VLBadge::layerWithBadges(badges, false, area);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].rect, QRectF(0, 0, 24, 24));     // flag, top left
    EXPECT_EQ(placed[1].rect, QRectF(0, 136, 24, 24));   // alias, bottom left
    EXPECT_EQ(placed[2].rect, QRectF(24, 136, 24, 24));  // missing, next to it
    EXPECT_EQ(placed[3].rect, QRectF(136, 136, 24, 24)); // custom, bottom right
    // The light background gets the dark mark, the dark background the light one.
    EXPECT_EQ(placed[2].image, VLGridViewItem::missingImageBadge()->badgeImage());
    EXPECT_EQ(VLBadge::layerWithBadges({badges[2]}, true, area).front().image,
              VLGridViewItem::missingImageBadge()->lightBadgeImage());
    EXPECT_NE(VLGridViewItem::missingImageBadge()->badgeImage(), VLGridViewItem::missingImageBadge()->lightBadgeImage());

    // Read on every request: off, no missing badge.
    platform::UserDefaults::standardUserDefaults()->setBool(false, QStringLiteral("showMissingPhotoBadges"));
    EXPECT_EQ(item.badges().size(), 3u);
}

TEST_F(VLGridViewItemTest, PreviewTitleSubtitleAndIdentifier)
{
    VLPhoto* present = photo();
    present->setImage(file(QStringLiteral("present.jpg")));
    present->setName(QStringLiteral("Harbour"));
    VLGridViewItem item(present);
    EXPECT_EQ(item.previewItemURL(), QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("present.jpg"))));
    EXPECT_EQ(item.imageTitle(), QStringLiteral("Harbour"));
    EXPECT_TRUE(item.imageSubtitle().isNull());
    item.setSubtitleKeyPath(QStringLiteral("name"));
    EXPECT_EQ(item.imageSubtitle(), QStringLiteral("Harbour"));
    const QString uid = item.imageUID();
    EXPECT_TRUE(uid.endsWith(QStringLiteral(".%1").arg(m_lastId))) << uid.toStdString();
    EXPECT_EQ(item.identifier(), uid);

    // A missing file previews the application's "missing" image.
    VLPhoto* missing = photo();
    missing->setImage(file(QStringLiteral("gone.jpg"), false));
    const QUrl preview = VLGridViewItem(missing).previewItemURL();
    EXPECT_TRUE(preview.toLocalFile().endsWith(QStringLiteral("/missing.png"))) << preview.toString().toStdString();
    EXPECT_FALSE(QImage(preview.toLocalFile()).isNull());
}

TEST(VLBadgeTest, LayoutByCornerAndImagesByBackground)
{
    const QRectF area(10, 20, 160, 120);
    // Three top-right badges, a type-7 badge that has no corner, and a
    // bottom-left one without light image.
    const auto first = badge(1, Qt::red);
    const auto plain = badge(2, Qt::blue);
    const std::vector<std::shared_ptr<VLBadge>> badges = {first, badge(7), badge(1), plain, badge(1), nullptr};
    const auto placed = VLBadge::layerWithBadges(badges, true, area);
    ASSERT_EQ(placed.size(), 4u);
    struct Row {
        QRectF rect;
    };
    const Row rows[] = {
        {QRectF(146, 20, 24, 24)},  // right offset 0
        {QRectF(122, 20, 24, 24)},  // 24
        {QRectF(98, 20, 24, 24)},   // 48
        {QRectF(10, 116, 24, 24)},  // bottom left
    };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(placed[i].rect, rows[i].rect) << i;
    EXPECT_EQ(placed[0].badge, first);
    // Without a light image the dark background shows the normal image.
    EXPECT_EQ(placed[3].image, plain->badgeImage());

    // Twelve badges in one corner run on towards the middle, 24 apart.
    std::vector<std::shared_ptr<VLBadge>> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(badge(3));
    const auto row = VLBadge::layerWithBadges(twelve, false, area);
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row.back().rect, QRectF(170 - 24 * 12, 116, 24, 24));

    // An image file that cannot be read gives a badge that keeps its place and draws nothing.
    const testsupport::TemporaryFolder folder;
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    testsupport::writeFile(broken, QByteArray("not a picture"));
    const auto unreadable = VLBadge::badgeWithImageURL(QUrl::fromLocalFile(broken), 0);
    EXPECT_TRUE(unreadable->badgeImage().isNull());
    EXPECT_TRUE(VLBadge::layerWithBadges({unreadable}, false, area).front().image.isNull());
    EXPECT_TRUE(VLBadge::badgeWithImageURL(QUrl(), QUrl::fromLocalFile(broken), 0)->lightBadgeImage().isNull());
}

// Pictures for a person to check: a thumbnail at 160 pixels with the flag
// top left, the hidden badge top right and the alias and missing badges
// bottom left, on white and on the grid's dark grey; and the rating rows.
TEST_F(VLGridViewItemTest, ScreenshotsOfBadgesAndRatingRows)
{
    const testsupport::ScreenshotLook look;
    VLPhoto* made = photo();
    VLImageFile* gone = file(QStringLiteral("badged.jpg"), false);
    gone->setIsAliasValue(true);
    made->setImage(gone);
    made->setThumbnailImage(file(QStringLiteral("badged_t.jpg")));
    made->setHiddenValue(true);
    made->setFlaggedValue(true);
    VLGridViewItem item(made);
    const QImage thumbnail(item.imageRepresentationPath());
    ASSERT_FALSE(thumbnail.isNull());
    ASSERT_TRUE(item.isPhotoMissing());

    struct Look {
        const char* name;
        QColor background;
        bool useLightImages;
    };
    const Look looks[] = {{"badges-light", Qt::white, false}, {"badges-dark", QColor::fromRgbF(0.4f, 0.4f, 0.4f), true}};
    for (const Look& shown : looks) {
        QImage canvas(200, 200, QImage::Format_ARGB32);
        canvas.fill(shown.background);
        const QRectF area(20, 20, 160, 160);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, thumbnail);
        const auto placed = VLBadge::layerWithBadges(item.badges(), shown.useLightImages, area);
        ASSERT_EQ(placed.size(), 4u);
        for (const auto& badgePlace : placed) {
            if (!badgePlace.image.isNull())
                painter.drawImage(badgePlace.rect, badgePlace.image);
        }
        painter.end();
        QLabel label;
        label.setPixmap(QPixmap::fromImage(canvas));
        label.resize(canvas.size());
        EXPECT_FALSE(testsupport::writeScreenshot(&label, QString::fromLatin1(shown.name)).isEmpty());
    }

    QString rows;
    const VLRatingFormatter formatter;
    for (int rating = 0; rating <= 5; ++rating)
        rows += QStringLiteral("%1: %2\n").arg(rating).arg(formatter.stringForObjectValue(platform::Value(rating)));
    QLabel ratings(rows.trimmed());
    ratings.setMargin(8);
    ratings.adjustSize();
    EXPECT_FALSE(testsupport::writeScreenshot(&ratings, QStringLiteral("rating-strings")).isEmpty());
}
