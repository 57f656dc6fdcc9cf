#pragma once

// The synthetic library the object-store benchmarks share, shaped like a
// large iPhoto library in the store's test model: 100,000 photos with about
// 40 attributes, three image files each, 2,000 events, 5,000 albums (100 of
// them folders) and 200 keywords. Every string is a string of its own, as
// rows read from a database give them, so memory figures are a reader's.

#include "TestLibraryEntityClasses.h"
#include "tests/Platform/ObjectStore/TestModel/TestAlbum.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"

#include "BenchMemory.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QFile>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace benchlibrary {

constexpr int PhotoCount = 100000;
constexpr int FilesPerPhoto = 3;
constexpr int EventCount = 2000;
constexpr int AlbumCount = 5000;
constexpr int FolderCount = 100;
constexpr int PhotosPerAlbum = 20;
constexpr int KeywordCount = 200;

using benchmemory::statusMegabytes;

inline const std::shared_ptr<const platform::ManagedObjectModel>& model()
{
    static const std::shared_ptr<const platform::ManagedObjectModel> shared = [] {
        registerTestLibraryEntityClasses();
        return std::shared_ptr<const platform::ManagedObjectModel>(
            platform::ManagedObjectModel::modelWithContentsOfFile(buildpaths::string("OBJECT_STORE_TEST_MODEL")));
    }();
    return shared;
}

// A string of its own, allocated to size (concatenation leaves room to grow).
inline QString exact(QString text)
{
    text.squeeze();
    return text;
}

inline std::vector<TestEvent*> makeEvents(platform::ManagedObjectContext* moc)
{
    std::vector<TestEvent*> events;
    events.reserve(EventCount);
    for (int i = 0; i < EventCount; ++i) {
        TestEvent* event = TestEvent::insertInManagedObjectContext(moc);
        event->setIdValue(i + 1);
        event->setName(QStringLiteral("Event %1").arg(i + 1));
        event->setDate(platform::Date(3.0e8 + i * 86400.0));
        event->setDisplayOrderValue(i);
        events.push_back(event);
    }
    return events;
}

inline std::vector<TestKeyword*> makeKeywords(platform::ManagedObjectContext* moc)
{
    std::vector<TestKeyword*> keywords;
    for (int i = 0; i < KeywordCount; ++i) {
        TestKeyword* keyword = TestKeyword::insertInManagedObjectContext(moc);
        keyword->setIdValue(i + 1);
        keyword->setName(QStringLiteral("keyword %1").arg(i + 1));
        keywords.push_back(keyword);
    }
    return keywords;
}

// The event photo i belongs to: 50 photos an event.
inline TestEvent* eventFor(const std::vector<TestEvent*>& events, int i)
{
    return events[static_cast<std::size_t>(i / (PhotoCount / EventCount))];
}

// Every `every`th photo has a keyword, chosen by i / step.
inline TestKeyword* keywordFor(const std::vector<TestKeyword*>& keywords, int i, int every, int step)
{
    return i % every == 0 ? keywords[static_cast<std::size_t>((i / step) % KeywordCount)] : nullptr;
}

// Photo number i with its image files, in its event and with the keywords
// every second photo (by i) and every third photo (by i / 3) have.
inline TestPhoto* makePhoto(platform::ManagedObjectContext* moc, int i, TestEvent* event,
                            const std::vector<TestKeyword*>& keywords)
{
    static const QString libraryPath = QStringLiteral("/home/someone/Pictures/iPhoto Library");
    static const QByteArray editList(64, '\x5a');
    TestPhoto* photo = TestPhoto::insertInManagedObjectContext(moc);
    const QString number = QString::number(10000 + i);
    photo->setIdValue(i + 1);
    photo->setGuid(QStringLiteral("B7pZk3%1QmL0cXvRt2").arg(i, 6, 10, QLatin1Char('0')));
    photo->setName(exact(QStringLiteral("IMG_") + number));
    photo->setFilename(exact(QStringLiteral("IMG_") + number + QStringLiteral(".JPG")));
    if (i % 4 == 0)
        photo->setComment(exact(QStringLiteral("A comment on photo ") + number));
    photo->setCameraMake(QString::fromLatin1("Canon"));
    photo->setCameraModel(QString::fromLatin1("Canon EOS 5D Mark II"));
    photo->setEventName(QStringLiteral("Event %1").arg(i / 50 + 1));
    photo->setRawMethodVersion(QString::fromLatin1("6.0"));
    photo->setOriginalLibraryPath(libraryPath);
    photo->setPlaceName(QStringLiteral("Place %1").arg(i % 300));
    photo->setFacesString(QString());
    if (i % 10 == 0)
        photo->setEditListData(QByteArray(editList.constData(), editList.size()));
    const double date = 3.0e8 + i * 60.0;
    photo->setDate(platform::Date(date));
    photo->setMetaModDate(platform::Date(date + 10));
    photo->setModificationDate(platform::Date(date + 20));
    photo->setApertureValue(2.8);
    photo->setFocalLengthValue(35.0);
    photo->setShutterSpeedValue(1.0 / 250);
    photo->setEditStateValue(i % 3);
    photo->setEventIDValue(i / 50 + 1);
    photo->setFileSizeValue(3000000 + i);
    photo->setFlaggedValue(i % 17 == 0);
    photo->setFlashValue(0);
    photo->setHiddenValue(false);
    photo->setIsEditedValue(i % 5 == 0);
    photo->setIsScavengedValue(false);
    photo->setIsoSpeedRatingValue(200);
    photo->setLatitudeValue(51.0f + static_cast<float>(i % 100) / 100.0f);
    photo->setLongitudeValue(-0.1f);
    photo->setManualLocationValue(false);
    photo->setNeedsLocationLookupValue(false);
    photo->setOriginalIDValue(i + 1);
    photo->setProcessedHeightValue(2592);
    photo->setProcessedWidthValue(3888);
    photo->setRatingValue(static_cast<std::int16_t>(i % 6));
    photo->setRenderVersionValue(2);
    photo->setRotationValue(0);
    photo->setShowInLibraryValue(true);
    photo->setVisibleValue(true);
    photo->setEvent(event);
    if (TestKeyword* keyword = keywordFor(keywords, i, 2, 1))
        photo->addKeywordsObject(keyword);
    if (TestKeyword* keyword = keywordFor(keywords, i, 3, 3))
        photo->addKeywordsObject(keyword);

    const QString photoFolder = libraryPath + QStringLiteral("/Masters/2010/05/12/20100512-") + number;
    for (int k = 0; k < FilesPerPhoto; ++k) {
        static const int types[FilesPerPhoto] = {1, 5, 6};
        TestImageFile* file = TestImageFile::insertInManagedObjectContext(moc);
        file->setImageTypeValue(types[k]);
        file->setPath(exact(photoFolder + QStringLiteral("/IMG_") + number
                            + (k == 1 ? QStringLiteral("_thumb.jpg") : QStringLiteral(".JPG"))));
        file->setWidthValue(k == 1 ? 360 : 3888);
        file->setHeightValue(k == 1 ? 240 : 2592);
        file->setFileSizeValue(k == 1 ? 40000 : 3000000 + i);
        file->setImageFormatValue(0x4A504547);  // 'JPEG'
        file->setIsAliasValue(false);
        file->setPhoto(photo);
    }
    return photo;
}

// Albums [first, end): the first 100 are folders, the others sit in them
// with 20 photos each. `folderAt` gives a folder by number, `photoAt` a photo.
// Answers the albums made, in order.
inline std::vector<TestAlbum*> makeAlbums(platform::ManagedObjectContext* moc, int first, int end,
                                          const std::function<TestPhoto*(int)>& photoAt,
                                          const std::function<TestAlbum*(int)>& folderAt)
{
    std::vector<TestAlbum*> albums;
    for (int i = first; i < end; ++i) {
        TestAlbum* album = TestAlbum::insertInManagedObjectContext(moc);
        albums.push_back(album);
        album->setIdValue(EventCount + i + 1);
        album->setName(QStringLiteral("Album %1").arg(i + 1));
        if (i < FolderCount) {
            album->setTypeValue(0x666c6472);  // 'fldr'
            continue;
        }
        album->setTypeValue(0x616c626d);  // 'albm'
        album->setParentAlbum(folderAt(i % FolderCount));
        for (int k = 0; k < PhotosPerAlbum; ++k)
            album->addPhotosObject(photoAt((i * 37 + k * 1009) % PhotoCount));
    }
    return albums;
}

} // namespace benchlibrary
