// Photos: every attribute through a store, their current, original and
// thumbnail files with the file size that follows them, movie and RAW
// extensions, locations and faces.

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "ModelTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace phototests {

// An image file of the photo's snapshot with a stored size, so that nothing
// here asks the disk.
VLImageFile* sizedFile(VarnTestSnapshot& snapshot, const char* path, std::int64_t size)
{
    VLImageFile* file = VLImageFile::insertInManagedObjectContext(snapshot.context());
    file->setPath(QString::fromUtf8(path));
    file->setFileSizeValue(size);
    return file;
}

template <class T>
T* fetchOnly(platform::ManagedObjectContext& context, const QString& entity)
{
    platform::FetchRequest request(entity);
    const auto objects = context.executeFetchRequest(request);
    EXPECT_TRUE(objects && objects->size() == 1) << entity.toStdString();
    return objects && objects->size() == 1 ? dynamic_cast<T*>(objects->front()) : nullptr;
}

} // namespace phototests

using namespace phototests;

TEST(VLPhoto, everyAttributeIsStoredAndReadBack)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(std::int64_t(1) << 40);
    photo->setApertureValue(2.8);
    photo->setCameraMake(QStringLiteral("Canon"));
    photo->setCameraModel(QStringLiteral("EOS 5D Mark II"));
    photo->setComment(QStringLiteral("Low tide, “Mont-Saint-Michel”"));
    photo->setDate(platform::Date(302'000'000.25));
    photo->setEditListData(QByteArray("\x00\x01" "edits" "\xff", 8));
    photo->setEditStateValue(2);
    photo->setEventIDValue(std::int64_t(1) << 33);
    photo->setEventName(QStringLiteral("Normandy 2010"));
    photo->setFacesString(QStringLiteral("Anne, Paul"));
    photo->setFileSizeValue(std::int64_t(5) << 32);
    photo->setFilename(QStringLiteral("IMG_0042.CR2"));
    photo->setFlaggedValue(true);
    photo->setFlashValue(16);
    photo->setFocalLengthValue(24.0);
    photo->setGuid(QStringLiteral("Ab3%+9zQkLmN0pQrStUvWx"));
    photo->setHiddenValue(true);
    photo->setIsEditedValue(true);
    photo->setIsScavengedValue(true);
    photo->setIsoSpeedRatingValue(800);
    photo->setLatitudeValue(48.6361f);
    photo->setLongitudeValue(VLPhotoNoLocation);
    photo->setManualLocationValue(true);
    photo->setMetaModDate(platform::Date(302'000'100.5));
    photo->setModificationDate(platform::Date(-1.0));
    photo->setName(QStringLiteral("Abbey"));
    photo->setNeedsLocationLookupValue(true);
    photo->setOriginalIDValue(std::int64_t(1) << 35);
    photo->setOriginalLibraryPath(QStringLiteral("/Users/anne/Pictures/iPhoto Library"));
    photo->setPlaceName(QStringLiteral("Le Mont-Saint-Michel"));
    photo->setProcessedHeightValue(3744);
    photo->setProcessedWidthValue(5616);
    photo->setRatingValue(-1);
    photo->setRawMethodVersion(QStringLiteral("2.0"));
    photo->setRenderVersionValue(7);
    photo->setRotationValue(270);
    photo->setShowInLibraryValue(true);
    photo->setShutterSpeedValue(1.0 / 250);
    photo->setVisibleValue(false);

    const platform::ValueDictionary written = photo->changedValues();
    for (const auto* attribute : photo->entity()->attributes())
        EXPECT_TRUE(written.count(attribute->name())) << "not set here: " << attribute->name().toStdString();
    ASSERT_TRUE(snapshot.save());

    const auto other = snapshot.makeContext();
    auto* read = fetchOnly<VLPhoto>(*other, QStringLiteral("VLPhoto"));
    ASSERT_TRUE(read);
    for (const auto* attribute : read->entity()->attributes()) {
        SCOPED_TRACE(attribute->name().toStdString());
        EXPECT_EQ(read->valueForKey(attribute->name()), written.at(attribute->name()));
    }
}

TEST(VLPhoto, imageFilesOfEachKindAreStoredAndFoundAgain)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    photo->setImage(sizedFile(snapshot, "/Library/Modified/IMG_1.jpg", 300));
    // A reader of a version-8 database hands its originals over as kind 8.
    VLImageFile* original = sizedFile(snapshot, "/Library/Originals/IMG_1.jpg", 400);
    original->setImageTypeValue(VLImageFile::storedImageType(VLImageFileKindVersion8Original));
    original->setPhoto(photo);
    photo->setThumbnailImage(sizedFile(snapshot, "/Library/Thumbnails/IMG_1.jpg", 20));
    ASSERT_TRUE(snapshot.save());

    const auto other = snapshot.makeContext();
    auto* read = fetchOnly<VLPhoto>(*other, QStringLiteral("VLPhoto"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->imageFiles().size(), 3u);
    ASSERT_TRUE(read->image() && read->originalImage() && read->thumbnailImage());
    EXPECT_EQ(read->image()->path(), "/Library/Modified/IMG_1.jpg");
    EXPECT_EQ(read->image()->imageType(), VLImageFileKindCurrent);
    EXPECT_EQ(read->originalImage()->path(), "/Library/Originals/IMG_1.jpg");
    EXPECT_EQ(read->originalImage()->imageType(), VLImageFileKindOriginal);
    EXPECT_EQ(read->thumbnailImage()->path(), "/Library/Thumbnails/IMG_1.jpg");
    EXPECT_EQ(read->thumbnailImage()->imageType(), VLImageFileKindThumbnail);
    EXPECT_EQ(read->thumbnailImage()->photo(), read);
    EXPECT_EQ(read->sourceImage(), read->originalImage());
    EXPECT_EQ(read->valueForKeyPath(QStringLiteral("image.path")), platform::Value("/Library/Modified/IMG_1.jpg"));

    struct Case {
        std::int32_t database;
        std::int32_t stored;
    };
    for (const Case& c : {Case{1, 1}, Case{5, 5}, Case{6, 6}, Case{8, 1}})
        EXPECT_EQ(VLImageFile::storedImageType(c.database), c.stored) << c.database;
}

TEST(VLPhoto, aPhotoWithoutImageFilesHasNoneOfAnyKind)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    EXPECT_FALSE(photo->image());
    EXPECT_FALSE(photo->originalImage());
    EXPECT_FALSE(photo->thumbnailImage());
    EXPECT_FALSE(photo->isMovie());
    EXPECT_FALSE(photo->isRAW());
    photo->setFileSizeValue(10);
    photo->recalculateFileSize();
    EXPECT_FALSE(photo->fileSize());
}

TEST(VLPhoto, replacingAFileOfOneKindLeavesTheOthersAndKeepsTheOldFileInTheContext)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    VLImageFile* first = sizedFile(snapshot, "/a/first.jpg", 100);
    VLImageFile* second = sizedFile(snapshot, "/a/second.jpg", 200);
    VLImageFile* thumbnail = sizedFile(snapshot, "/a/thumb.jpg", 5);
    photo->setImage(first);
    photo->setThumbnailImage(thumbnail);
    EXPECT_EQ(photo->fileSizeValue(), 100);

    photo->setImage(second);
    EXPECT_EQ(photo->image(), second);
    EXPECT_EQ(photo->thumbnailImage(), thumbnail);
    EXPECT_EQ(photo->imageFiles().size(), 2u);
    EXPECT_FALSE(first->photo());
    EXPECT_EQ(first->managedObjectContext(), snapshot.context());
    EXPECT_EQ(photo->fileSizeValue(), 200);

    // The file that is already there: nothing happens, not even a new size.
    second->setFileSizeValue(250);
    photo->setImage(second);
    EXPECT_EQ(photo->fileSizeValue(), 200);

    // A thumbnail never changes the size; removing the current image does not either.
    photo->setThumbnailImage(sizedFile(snapshot, "/a/thumb2.jpg", 7));
    EXPECT_EQ(photo->fileSizeValue(), 200);
    photo->setImage(nullptr);
    EXPECT_FALSE(photo->image());
    EXPECT_EQ(photo->fileSizeValue(), 200);
    EXPECT_EQ(photo->imageFiles().size(), 1u);

    // A file of the photo given another kind is that kind only.
    photo->setImage(first);
    photo->setOriginalImage(first);
    EXPECT_EQ(photo->originalImage(), first);
    EXPECT_FALSE(photo->image());
    EXPECT_EQ(first->imageType(), VLImageFileKindOriginal);
}

TEST(VLPhoto, theFileSizeIsTheOriginalsForAMovieAndTheCurrentImagesOtherwise)
{
    VarnTestSnapshot snapshot;
    VLPhoto* movie = snapshot.insertPhoto(1);
    movie->setOriginalImage(sizedFile(snapshot, "/Originals/clip.MOV", 9000));
    movie->setImage(sizedFile(snapshot, "/Modified/clip.jpg", 40));
    EXPECT_TRUE(movie->isMovie());
    EXPECT_EQ(movie->fileSizeValue(), 9000);
    movie->setImage(sizedFile(snapshot, "/Modified/clip-2.jpg", 60));
    EXPECT_EQ(movie->fileSizeValue(), 9000);

    VLPhoto* still = snapshot.insertPhoto(2);
    still->setImageFiles({sizedFile(snapshot, "/Originals/IMG_2.CR2", 25000),
                          sizedFile(snapshot, "/Modified/IMG_2.jpg", 3000)});
    EXPECT_EQ(still->fileSizeValue(), 0);  // files of no kind yet: no current image
    EXPECT_FALSE(still->fileSize());

    VLImageFile* raw = sizedFile(snapshot, "/Originals/IMG_3.CR2", 25000);
    raw->setImageTypeValue(VLImageFileKindOriginal);
    VLImageFile* jpeg = sizedFile(snapshot, "/Modified/IMG_3.jpg", 3000);
    jpeg->setImageTypeValue(VLImageFileKindCurrent);
    still->setImageFiles({raw, jpeg});
    EXPECT_TRUE(still->isRAW());
    EXPECT_FALSE(still->isMovie());
    EXPECT_EQ(still->image(), jpeg);
    EXPECT_EQ(still->fileSizeValue(), 3000);
}

// However the photo's files change, its lookups follow: a file attached from
// its own side, or a whole new set, is found, and a file that left is not.
TEST(VLPhoto, lookupsFollowEveryChangeOfTheImageFiles)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    photo->setImage(sizedFile(snapshot, "/Modified/clip.jpg", 40));
    EXPECT_FALSE(photo->originalImage());  // looked up, and none

    VLImageFile* original = sizedFile(snapshot, "/Originals/clip.mov", 9000);
    original->setImageTypeValue(VLImageFileKindOriginal);
    original->setPhoto(photo);
    EXPECT_EQ(photo->originalImage(), original);
    EXPECT_TRUE(photo->isMovie());
    photo->recalculateFileSize();
    EXPECT_EQ(photo->fileSizeValue(), 9000);

    VLImageFile* replacement = sizedFile(snapshot, "/Modified/new.jpg", 70);
    replacement->setImageTypeValue(VLImageFileKindCurrent);
    photo->setImageFiles({replacement});
    EXPECT_EQ(photo->image(), replacement);
    EXPECT_FALSE(photo->originalImage());
    EXPECT_EQ(photo->fileSizeValue(), 70);

    VLPhoto* other = snapshot.insertPhoto(2);
    other->setImage(replacement);  // moves the file to the other photo
    EXPECT_FALSE(photo->image());
    EXPECT_EQ(other->image(), replacement);
}

TEST(VLPhoto, moviesAndRawFilesAreToldByTheirLowerCasedExtension)
{
    struct Case {
        const char* path;
        bool movie;
        bool raw;
    };
    const Case cases[] = {
        {"/a/clip.mov", true, false},  {"/a/CLIP.MOV", true, false}, {"/a/clip.mp4", true, false},
        {"/a/IMG_1.CR2", false, true}, {"/a/img_1.nef", false, true}, {"/a/IMG_1.jpg", false, false},
        {"/a/mov", false, false},      {"/a/raw.", false, false},     {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VLPhoto::isMovieAtPath(QString::fromUtf8(c.path)), c.movie) << c.path;
        EXPECT_EQ(VLPhoto::isRawAtPath(QString::fromUtf8(c.path)), c.raw) << c.path;
    }

    // The user default of the same name adds extensions to the resource's.
    platform::UserDefaults::standardUserDefaults()->registerDefaults(
        {{QStringLiteral("MovieTypes"), platform::ValueArray{platform::Value("vob"), platform::Value(3)}}});
    const QSet<QString> types = VLPhoto::readTypesForKey(QStringLiteral("MovieTypes"));
    EXPECT_TRUE(types.contains("vob"));
    EXPECT_TRUE(types.contains("mov"));
    EXPECT_EQ(types.size(), VLPhoto::movieTypes().size() + 1);
    EXPECT_TRUE(VLPhoto::readTypesForKey(QStringLiteral("NoSuchResource")).isEmpty());
}

TEST(VLPhoto, aPhotoHasALocationOnlyWhenBothCoordinatesHoldOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::optional<float> latitude;
        std::optional<float> longitude;
        bool tagged;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true},  // the equator at Greenwich is a place
        {48.6361f, -1.5115f, true},
        {VLPhotoNoLocation, 10.0f, false},
        {10.0f, VLPhotoNoLocation, false},
        {VLPhotoNoLocation, VLPhotoNoLocation, false},
        {std::nullopt, 10.0f, false},
        {10.0f, std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        {nan, 10.0f, true},  // only the marker means "no location"
    };
    VarnTestSnapshot snapshot;
    int id = 0;
    for (const Case& c : cases) {
        VLPhoto* photo = snapshot.insertPhoto(++id);
        photo->setLatitude(c.latitude);
        photo->setLongitude(c.longitude);
        EXPECT_EQ(photo->isTaggedWithGPS(), c.tagged) << "case " << id;
        EXPECT_EQ(photo->valueForKey(QStringLiteral("isTaggedWithGPS")), platform::Value(c.tagged)) << "case " << id;
    }
}

TEST(VLPhoto, anUnnamedFaceCountsUnlessItWasRejected)
{
    VarnTestSnapshot snapshot;
    VLNamedFace* anne = VLNamedFace::insertInManagedObjectContext(snapshot.context());
    anne->setName(QStringLiteral("Anne"));
    auto face = [&](VLPhoto* photo, VLNamedFace* named, std::optional<bool> rejected) {
        VLDetectedFace* detected = VLDetectedFace::insertInManagedObjectContext(snapshot.context());
        detected->setNamedFace(named);
        detected->setRejected(rejected);
        photo->addFacesObject(detected);
    };

    VLPhoto* noFaces = snapshot.insertPhoto(1);
    VLPhoto* named = snapshot.insertPhoto(2);
    face(named, anne, false);
    VLPhoto* rejected = snapshot.insertPhoto(3);
    face(rejected, nullptr, true);
    face(rejected, anne, std::nullopt);
    VLPhoto* unnamed = snapshot.insertPhoto(4);
    face(unnamed, anne, false);
    face(unnamed, nullptr, std::nullopt);

    EXPECT_FALSE(noFaces->hasUnnamedFace());
    EXPECT_FALSE(named->hasUnnamedFace());
    EXPECT_FALSE(rejected->hasUnnamedFace());
    EXPECT_TRUE(unnamed->hasUnnamedFace());
}

TEST(VLPhoto, theCurrentImageOfARawPhotoIsACacheUnlessEditedOnItsOwn)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    EXPECT_TRUE(photo->jpegIsCacheForRAW());
    for (int state : {0, 1, 3}) {
        photo->setEditStateValue(state);
        EXPECT_TRUE(photo->jpegIsCacheForRAW()) << state;
    }
    photo->setEditStateValue(2);
    EXPECT_FALSE(photo->jpegIsCacheForRAW());
}
