// The readers agree with each other. The fixture builder writes every file of
// a library from one description, as the photo application writes them, so
// reading one library with two readers must give the same photos, events,
// albums, keywords and named faces wherever both files carry them:
//   - an iPhoto 8 library: iPhotoMain.db and face.db (VLSQLiteLoadOperation)
//     against its AlbumData.xml (VLXMLLoadOperation);
//   - an iPhoto 9 library: the databases of Database/apdb
//     (VLRedRockLoadOperation) against its AlbumData.xml.
// Each kind is read as the small sample library (with one located photo, a
// summer and a winter photo) and as a generated one of a few hundred photos,
// each written by a Mac at UTC-7 all year and by one at UTC+1/+2, and each
// read on a machine in UTC and on one in California: a snapshot's date is an
// instant, whatever wrote or reads the library. The snapshots are compared as
// sorted tables of text, one line per object, so a failure shows the lines
// that differ:
//   - photos: id, name, date, rating, comment, event, flagged, keyword
//     names, the names of the faces shown, guid, location, and the paths of
//     the current image, the original and the thumbnail;
//   - events: id, name, guid, date, key photo, photo ids in order;
//   - albums: id, name, guid, kind, album group, parent, photo ids in order;
//   - keywords: id, name; named faces: id, name, order, key photo;
//   - the library's version.
//
// Libraries the stand-ins wrote (StandIns/Library) must agree the same way:
// an iPhoto 8 library made, filled and changed through IPhoto8Library, and
// an iPhoto 9.4.3 one made through RedRockLibrary, are compared as above, in
// both writing and reading zones.
//
// Aperture libraries have no AlbumData.xml, so they have nothing to agree with.
//
// What the tables leave out, because one of the two files does not carry it
// or the two carry it differently by design:
//   - photos: hidden (AlbumData.xml has no such key), places, faces' corners
//     and attributes, camera values, edit data, sizes and the file formats
//     (iPhoto 9 writes no "ImageType"), visibility (the album-data reader
//     takes it from "GUID" alone); flagged in iPhoto 8, whose database keeps
//     it as membership of the flagged album (compared with the albums);
//     keywords from iPhoto 9.4 on, whose AlbumData.xml names none;
//   - events: comments, places and display order (the album-data reader
//     takes the order of "List of Rolls");
//   - albums: comments, smart-album conditions, sort settings, and the
//     order of siblings (iPhoto 9 keeps it in sort-order rows, AlbumData.xml
//     only in the list's order); the trash album, which the album-data
//     reader makes in every snapshot; in iPhoto 8 the last-months album,
//     which the database reader makes in every snapshot from AlbumData2.xml,
//     and any other album that the library keeps only in AlbumData2.xml;
//   - photos in the trash of iPhoto 9, which leaves them out of
//     AlbumData.xml altogether (not even its events and albums list them);
//   - named faces: the order in iPhoto 8, whose face.db keeps none;
//   - keywords: shortcuts and their order; places, which AlbumData.xml lacks.
// A missing comment and an empty one are the same, as are a missing flag and
// a false one, and an image file without a path and none (the album-data
// reader makes a thumbnail object for a photo without "ThumbPath").

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/IPhoto9Writer.h"
#include "tests/fixtures/KeyedArchiveWriter.h"
#include "tests/fixtures/LargeLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/RedRockLibrary.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace readertest;
using namespace fixtures;
using platform::Value;

namespace readeragreementtest {

// What one pair of readers is compared on beyond the common columns.
struct Comparison
{
    bool flagged = true;
    bool keywords = true;
    bool faceOrder = true;
    std::set<Id> albumsLeftOut{};
    // Photos compared nowhere, not even in the lists of events and albums.
    std::set<Id> photosLeftOut{};
};

// One snapshot as sorted tables of text.
struct Tables
{
    QStringList photos, events, albums, keywords, namedFaces;
    QString version;
};

QString idsText(const std::shared_ptr<VLIDList>& list, const std::set<Id>& leftOut = {})
{
    QStringList ids;
    if (list) {
        for (std::int64_t id : list->ids()) {
            if (!leftOut.count(id))
                ids << QString::number(id);
        }
    }
    return ids.join(QLatin1Char(','));
}

QString valueText(const Value& value)
{
    if (value.isDate())
        return QString::number(value.toDate().timeIntervalSinceReferenceDate(), 'f', 0);
    if (value.kind() == Value::Kind::Boolean)
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    return value.hasValue() ? value.toString() : QStringLiteral("-");
}

QString fileText(VLImageFile* file)
{
    return file && !file->path().isEmpty() ? file->path() : QStringLiteral("-");
}

// The names of the named faces a photo shows, sorted: the database readers
// give them as the photo's facesString (with detected-face objects only when
// every face attribute is read), the album-data reader as detected faces.
QString faceNames(VLPhoto& photo)
{
    QStringList names;
    for (VLDetectedFace* face : photo.faces()) {
        if (const VLNamedFace* named = face->namedFace(); named && !named->name().isNull())
            names << named->name();
    }
    const QString facesString = photo.valueForKey(QStringLiteral("facesString")).toString();
    if (!facesString.isEmpty()) {
        for (const QString& name : facesString.split(QStringLiteral(", ")))
            names << name;
    }
    names.removeDuplicates();
    names.sort();
    return names.join(QLatin1Char(','));
}

QString guidText(const VLManagedObject& object)
{
    return valueText(object.valueForKey(QStringLiteral("guid")));
}

QString photoLine(VLPhoto& photo, const Comparison& comparison)
{
    const Value comment = photo.valueForKey(QStringLiteral("comment"));
    const Value flagged = photo.valueForKey(QStringLiteral("flagged"));
    QStringList keywords;
    for (VLKeyword* keyword : photo.keywords())
        keywords << keyword->name();
    keywords.sort();
    const VLEvent* event = photo.event();
    return QStringList{
        QString::number(photo.idValue()),
        QStringLiteral("name=") + valueText(photo.valueForKey(QStringLiteral("name"))),
        QStringLiteral("date=") + valueText(photo.valueForKey(QStringLiteral("date"))),
        QStringLiteral("rating=") + valueText(photo.valueForKey(QStringLiteral("rating"))),
        QStringLiteral("comment=") + comment.toString(),
        QStringLiteral("event=") + (event ? QString::number(event->idValue()) : QStringLiteral("-")),
        QStringLiteral("flagged=") + (comparison.flagged ? valueText(Value(flagged.toBool())) : QStringLiteral("?")),
        QStringLiteral("keywords=") + (comparison.keywords ? keywords.join(QLatin1Char(',')) : QStringLiteral("?")),
        QStringLiteral("faces=") + faceNames(photo),
        QStringLiteral("guid=") + guidText(photo),
        QStringLiteral("location=") + valueText(photo.valueForKey(QStringLiteral("latitude"))) + QLatin1Char(',')
            + valueText(photo.valueForKey(QStringLiteral("longitude"))),
        QStringLiteral("image=") + fileText(photo.image()),
        QStringLiteral("original=") + fileText(photo.originalImage()),
        QStringLiteral("thumbnail=") + fileText(photo.thumbnailImage()),
    }.join(QStringLiteral(" | "));
}

QString eventLine(VLEvent& event, const Comparison& comparison)
{
    return QStringList{
        QString::number(event.idValue()),
        QStringLiteral("name=") + valueText(event.valueForKey(QStringLiteral("name"))),
        QStringLiteral("guid=") + guidText(event),
        QStringLiteral("date=") + valueText(event.valueForKey(QStringLiteral("date"))),
        QStringLiteral("keyPhoto=") + valueText(event.valueForKey(QStringLiteral("keyPhotoKey"))),
        QStringLiteral("photos=") + idsText(event.photoIDList(), comparison.photosLeftOut),
    }.join(QStringLiteral(" | "));
}

QString albumLine(VLAlbum& album, const Comparison& comparison)
{
    VLAlbum* parent = album.parentAlbum();
    VLAlbumGroup* group = album.albumGroup();
    return QStringList{
        QString::number(album.idValue()),
        QStringLiteral("name=") + valueText(album.valueForKey(QStringLiteral("name"))),
        QStringLiteral("guid=") + guidText(album),
        QStringLiteral("type=") + album.containerType().toString(),
        QStringLiteral("group=") + (group ? valueText(group->valueForKey(QStringLiteral("id"))) : QStringLiteral("-")),
        QStringLiteral("parent=") + (parent ? QString::number(parent->idValue()) : QStringLiteral("-")),
        QStringLiteral("photos=") + idsText(album.photoIDList(), comparison.photosLeftOut),
    }.join(QStringLiteral(" | "));
}

Tables tablesOf(VLArchive& archive, const Comparison& comparison)
{
    Tables tables;
    for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{})) {
        if (!comparison.photosLeftOut.count(photo->idValue()))
            tables.photos << photoLine(*photo, comparison);
    }
    for (VLEvent* event : archive.events().value_or(std::vector<VLEvent*>{}))
        tables.events << eventLine(*event, comparison);
    for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{})) {
        if (!comparison.albumsLeftOut.count(album->idValue()))
            tables.albums << albumLine(*album, comparison);
    }
    if (comparison.keywords) {
        for (VLKeyword* keyword : archive.keywords().value_or(std::vector<VLKeyword*>{}))
            tables.keywords << QStringLiteral("%1 | %2").arg(keyword->idValue()).arg(keyword->name());
    }
    for (VLNamedFace* face : archive.namedFaces().value_or(std::vector<VLNamedFace*>{})) {
        const VLPhoto* keyPhoto = face->keyPhoto();
        tables.namedFaces << QStringList{
            QString::number(face->idValue()),
            face->name(),
            QStringLiteral("order=")
                + (comparison.faceOrder ? valueText(face->valueForKey(QStringLiteral("manualOrder"))) : QStringLiteral("?")),
            QStringLiteral("keyPhoto=") + (keyPhoto ? QString::number(keyPhoto->idValue()) : QStringLiteral("-")),
        }.join(QStringLiteral(" | "));
    }
    const auto version = archive.versionNumber();
    tables.version = version ? version->versionString() : QStringLiteral("-");
    for (QStringList* table : {&tables.photos, &tables.events, &tables.albums, &tables.keywords, &tables.namedFaces})
        table->sort();
    return tables;
}

std::string text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

enum class Pair { IPhoto8, IPhoto9 };

struct Case
{
    const char* what;
    Pair pair;
    std::function<LibraryDescription()> description;
    // iPhoto 9 before 9.4 lists no smart albums in AlbumData.xml.
    bool smartAlbumsInAlbumData = true;
};

// A generated library of a few hundred photos.
LargeLibrarySize mediumSize()
{
    return {.photos = 300, .events = 12, .albums = 30, .photosPerAlbum = 15, .keywords = 25, .namedFaces = 6,
            .faceEvery = 10};
}

// The built-in smart lists of iPhoto 9, which both files carry from 9.4 on.
void addBuiltInLists(LibraryDescription& description)
{
    const Id first = description.photos.front().id;
    const auto has = [&](Id id) {
        return std::any_of(description.albums.begin(), description.albums.end(),
                           [&](const Album& album) { return album.id == id; });
    };
    if (!has(SpecialAlbum::LastImport))
        description.albums.push_back({.id = SpecialAlbum::LastImport, .name = QStringLiteral("Last Import"),
                                      .photos = {first}});
    if (!has(SpecialAlbum::LastMonths))
        description.albums.push_back({.id = SpecialAlbum::LastMonths, .name = QStringLiteral("Last 12 Months"),
                                      .photos = {first}});
}

class ReaderAgreementTest : public ReaderTest
{
protected:
    void TearDown() override
    {
        platform::TimeZone::resetSystemOverride();
        ReaderTest::TearDown();
    }

    // Reads the built library with the reader into a snapshot of its own, with
    // the reader's default settings; the read must succeed and leave the
    // library as it was.
    std::shared_ptr<VLArchive> read(const BuiltLibrary& built, const std::shared_ptr<VLArchiveLoadOperation>& reader)
    {
        const LibraryFingerprint before = LibraryFingerprint::of(built.path);
        auto library = makeLibrary(built.path, QFileInfo(built.path).completeBaseName());
        library->setLibraryType(VLLibraryTypeAtPath(built.path));
        auto archive = makeArchive(library);
        reader->setLogger(recordingLogger(m_log, false));
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_FALSE(reader->operationError()) << reader->className().toStdString() << ": "
                                               << reader->operationError()->localizedDescription().toStdString();
        EXPECT_TRUE(LibraryFingerprint::of(built.path) == before) << "the read changed the library";
        return archive;
    }

    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
    int m_count = 0;
};

} // namespace readeragreementtest

using namespace readeragreementtest;

TEST_F(ReaderAgreementTest, TheDatabaseReadersAndTheAlbumDataReaderGiveTheSameLibrary)
{
    const std::vector<Case> cases = {
        {"the iPhoto 8 sample library", Pair::IPhoto8, [] { return sampleIPhoto8Library(); }},
        {"the iPhoto 9 sample library", Pair::IPhoto9, [] { return sampleVersion9Library(); }},
        {"the iPhoto 9.6.1 sample library", Pair::IPhoto9,
         [] { return sampleVersion9Library(LibraryKind::IPhoto9, QStringLiteral("9.6.1")); }},
        {"a generated iPhoto 8 library", Pair::IPhoto8, [] { return largeIPhoto8Library(mediumSize()); }},
        {"a generated iPhoto 9 library", Pair::IPhoto9, [] { return largeIPhoto9Library(mediumSize()); }},
        {"the iPhoto 9.2 sample library", Pair::IPhoto9,
         [] { return sampleVersion9Library(LibraryKind::IPhoto9, QStringLiteral("9.2.3")); }, false},
    };
    // Written at UTC-7 all year, and at UTC+1 in winter and UTC+2 in summer.
    const char* writers[] = {"America/Phoenix", "Europe/Amsterdam"};
    // Read on machines whose zones and daylight-saving rules differ from both.
    const char* readers[] = {"UTC", "America/Los_Angeles"};
    for (const Case& c : cases) {
        for (const char* writer : writers) {
            LibraryDescription description = c.description();
            description.writerTimeZone = QString::fromLatin1(writer);
            // A located photo, which both files carry.
            description.photos[1].latitude = 48.5;
            description.photos[1].longitude = -4.25;
            if (c.pair == Pair::IPhoto9 && c.smartAlbumsInAlbumData)
                addBuiltInLists(description);
            description.name = QStringLiteral("Agreement %1").arg(++m_count);
            const BuiltLibrary built = buildLibrary(description);

            Comparison comparison;
            // The trash: iPhoto 9's (RKAlbum 2) and the one the album-data reader makes.
            comparison.albumsLeftOut = {SpecialAlbum::Trash, 2};
            if (c.pair == Pair::IPhoto8) {
                comparison.flagged = false;
                comparison.faceOrder = false;
                comparison.albumsLeftOut.insert(SpecialAlbum::LastMonths);
                for (const AlbumData2Album& onlyThere : description.iPhoto8.albumData2Albums) {
                    if (std::none_of(description.albums.begin(), description.albums.end(),
                                     [&](const Album& album) { return album.id == onlyThere.id; }))
                        comparison.albumsLeftOut.insert(onlyThere.id);
                }
            } else {
                // From 9.4 on AlbumData.xml names no keywords.
                comparison.keywords = ZRVersionNumber::versionWithString(description.version)->compare(
                                          QStringLiteral("9.4"))
                    == platform::ComparisonResult::OrderedAscending;
                // iPhoto 9 leaves the versions in its trash out of AlbumData.xml.
                for (const fixtures::Photo& photo : description.photos) {
                    if (photo.version9.inTrash)
                        comparison.photosLeftOut.insert(photo.id);
                }
                for (const Album& album : description.albums) {
                    const bool smart = album.className == QLatin1String("FilterAlbum")
                        || album.id == SpecialAlbum::Flagged || album.id == SpecialAlbum::LastMonths
                        || album.id == SpecialAlbum::LastImport;
                    if (smart && !c.smartAlbumsInAlbumData)
                        comparison.albumsLeftOut.insert(version9AlbumId(album));
                }
            }

            for (const char* readingZone : readers) {
                SCOPED_TRACE(std::string(c.what) + " written in " + writer + ", read in " + readingZone);
                const std::optional<platform::TimeZone> zone = platform::TimeZone::named(QString::fromLatin1(readingZone));
                ASSERT_TRUE(zone) << readingZone;
                platform::TimeZone::setSystemOverride(*zone);

                std::shared_ptr<VLArchiveLoadOperation> databaseReader;
                if (c.pair == Pair::IPhoto8)
                    databaseReader = std::make_shared<VLSQLiteLoadOperation>();
                else
                    databaseReader = std::make_shared<VLRedRockLoadOperation>();
                const auto fromDatabase = read(built, databaseReader);
                const auto fromAlbumData = read(built, std::make_shared<VLXMLLoadOperation>());
                const Tables database = tablesOf(*fromDatabase, comparison);
                const Tables albumData = tablesOf(*fromAlbumData, comparison);

                EXPECT_FALSE(database.photos.isEmpty());
                EXPECT_EQ(text(database.photos), text(albumData.photos)) << "photos";
                EXPECT_EQ(text(database.events), text(albumData.events)) << "events";
                EXPECT_EQ(text(database.albums), text(albumData.albums)) << "albums";
                EXPECT_EQ(text(database.keywords), text(albumData.keywords)) << "keywords";
                EXPECT_EQ(text(database.namedFaces), text(albumData.namedFaces)) << "named faces";
                EXPECT_EQ(database.version, description.version);
                EXPECT_EQ(albumData.version, description.version);
            }
        }
    }
}

// The database readers of iPhoto 8 and 9 agree on whether an album is in the
// user's own order, which the comparison of two libraries reports: every
// album of iPhoto 8 is; an iPhoto 9 album is when it has sort-order rows or a
// manual sort, and a new empty one is too, though it has no rows yet.
TEST_F(ReaderAgreementTest, BothDatabaseReadersAgreeOnAnAlbumsOwnOrder)
{
    const struct
    {
        const char* what;
        bool empty;
        std::optional<QString> sortKeyPath;  // iPhoto 9's RKAlbum.sortKeyPath
        bool manualOrder;                    // iPhoto 9's sort-order rows for its photos
        std::optional<bool> eight;           // none: iPhoto 8 has no such album
        bool nine;
    } rows[] = {
        {"an empty album", true, std::nullopt, false, true, true},
        {"an album with photos in the user's order", false, std::nullopt, true, true, true},
        {"an album the user arranged, then sorted back to the manual order", false, QStringLiteral("custom.default"),
         true, true, true},
        {"an empty album in the manual order", true, QStringLiteral("custom.default"), false, true, true},
        {"an iPhoto 9 album sorted by title", false, QStringLiteral("basicProperties.VersionName"), false,
         std::nullopt, false},
        {"an iPhoto 9 album of photos with neither sort-order rows nor a sort", false, std::nullopt, false,
         std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const Pair pair : {Pair::IPhoto8, Pair::IPhoto9}) {
            if (pair == Pair::IPhoto8 && !row.eight)
                continue;
            SCOPED_TRACE(pair == Pair::IPhoto8 ? "iPhoto 8" : "iPhoto 9");
            LibraryDescription description = pair == Pair::IPhoto8 ? sampleIPhoto8Library() : sampleVersion9Library();
            description.name = QStringLiteral("Order %1").arg(++m_count);
            Album album{.id = 4242, .name = QStringLiteral("Ordered"), .siblingOrder = 9};
            if (!row.empty)
                album.photos = {description.photos[1].id, description.photos[0].id};
            album.version9.sortKeyPath = row.sortKeyPath;
            album.version9.manualOrder = row.manualOrder;
            description.albums.push_back(album);
            const BuiltLibrary built = buildLibrary(description);
            std::shared_ptr<VLArchiveLoadOperation> reader;
            if (pair == Pair::IPhoto8)
                reader = std::make_shared<VLSQLiteLoadOperation>();
            else
                reader = std::make_shared<VLRedRockLoadOperation>();
            const auto archive = read(built, reader);
            VLAlbum* found = nullptr;
            for (VLAlbum* candidate : archive->albums().value_or(std::vector<VLAlbum*>{})) {
                if (candidate->name() == QLatin1String("Ordered"))
                    found = candidate;
            }
            ASSERT_TRUE(found);
            EXPECT_EQ(found->photoIDList() ? found->photoIDList()->count() : 0u, row.empty ? 0u : 2u);
            EXPECT_EQ(found->hasManualPhotoOrderingValue(), pair == Pair::IPhoto8 ? *row.eight : row.nine);
        }
    }
}

// What each photo's date is, from the description: the instant, whatever the
// writing Mac's zone and the reading machine's.
TEST_F(ReaderAgreementTest, EveryReaderGivesThePhotosOwnInstant)
{
    for (const char* writer : {"America/Phoenix", "Europe/Amsterdam"}) {
        for (const Pair pair : {Pair::IPhoto8, Pair::IPhoto9}) {
            LibraryDescription description = pair == Pair::IPhoto8 ? sampleIPhoto8Library() : sampleVersion9Library();
            description.writerTimeZone = QString::fromLatin1(writer);
            description.name = QStringLiteral("Instants %1").arg(++m_count);
            const BuiltLibrary built = buildLibrary(description);
            platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QStringLiteral("Asia/Tokyo")));
            std::shared_ptr<VLArchiveLoadOperation> databaseReader;
            if (pair == Pair::IPhoto8)
                databaseReader = std::make_shared<VLSQLiteLoadOperation>();
            else
                databaseReader = std::make_shared<VLRedRockLoadOperation>();
            for (const auto& reader : {databaseReader, std::shared_ptr<VLArchiveLoadOperation>(
                                                           std::make_shared<VLXMLLoadOperation>())}) {
                SCOPED_TRACE(std::string(writer) + " " + reader->className().toStdString());
                const auto archive = read(built, reader);
                for (const Photo& photo : description.photos) {
                    VLPhoto* read = archive->photoWithID(photo.id);
                    if (!read)
                        continue;  // a hidden photo, which AlbumData.xml does not list
                    EXPECT_EQ(read->date(), std::optional<platform::Date>(photo.date)) << photo.id;
                }
            }
        }
    }
}

// A library the stand-in wrote: imports (a folder and loose files), keywords,
// albums in a folder, a smart album, flags, hidden and trashed photos, an
// edited photo, renamed rolls; both readers read the same library.
TEST_F(ReaderAgreementTest, AStandInWrittenIPhoto8LibraryReadsTheSameWithBothReaders)
{
    LibraryDescription drop;
    drop.kind = LibraryKind::Files;
    drop.name = QStringLiteral("Agreement drop");
    for (int i = 0; i < 8; ++i) {
        drop.looseFiles.push_back({.relativePath = QStringLiteral("Trip/IMG_%1.jpg").arg(i),
                                   .content = {.kind = ContentKind::Jpeg, .exifDate = utcDate(2012, 1 + i, 10, 9 + i), .seed = i + 1}});
    }
    const BuiltLibrary files = buildLibrary(drop);
    QStringList paths;
    for (int i = 0; i < 8; ++i)
        paths << files.path + QStringLiteral("/Trip/IMG_%1.jpg").arg(i);

    for (const char* writer : {"America/Phoenix", "Europe/Amsterdam"}) {
        platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QString::fromLatin1(writer)));
        const QString path = m_folder.filePath(QStringLiteral("stand-in %1.photolibrary").arg(++m_count));
        const standin::LibraryVersion version{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
        platform::ErrorPtr error;
        ASSERT_TRUE(standin::IPhoto8Library::create(path, version, &error)) << error;
        {
            auto library = standin::IPhoto8Library::open(path, version, &error);
            ASSERT_NE(library, nullptr) << error;
            const auto trip = library->importFiles({{files.path + QStringLiteral("/Trip")}, QString()}, {}, &error);
            const auto loose = library->importFiles({paths.mid(5, 2), QString(), true}, {}, &error);
            ASSERT_TRUE(trip && loose) << error;
            std::vector<standin::Id> ids;
            for (const auto& photo : trip->photos)
                ids.push_back(photo.photo);
            const auto sea = library->findOrAddKeyword(QStringLiteral("Sea"), &error);
            const auto folder = library->createAlbum(QStringLiteral("Trips"), standin::AlbumKind::Folder, {}, &error);
            const auto best = library->createAlbum(QStringLiteral("Best"), standin::AlbumKind::Album, {}, &error);
            const auto rated = library->createAlbum(
                QStringLiteral("Rated"), standin::AlbumKind::SmartAlbum,
                archivedSmartConditions({{{QStringLiteral("Type"), Value(6)}, {QStringLiteral("Operation"), Value(5)},
                                          {QStringLiteral("IntArg1"), Value(3)}}}),
                &error);
            ASSERT_TRUE(sea && folder && best && rated) << error;
            ASSERT_TRUE(library->assignKeywords({*sea}, {ids[0], ids[2]}, &error)) << error;
            ASSERT_TRUE(library->moveAlbum(*best, *folder, 0, &error)) << error;
            ASSERT_TRUE(library->addPhotosToAlbum(*best, {ids[3], ids[1]}, &error)) << error;
            ASSERT_TRUE(library->changePhoto(ids[1], {.comment = QStringLiteral("Sunset & <sea>"), .rating = 4, .flagged = true}, &error)) << error;
            ASSERT_TRUE(library->changePhoto(ids[2], {.name = QStringLiteral("Renamed"), .rating = 5, .latitude = 48.5, .longitude = -4.25}, &error)) << error;
            ASSERT_TRUE(library->changePhoto(ids[3], {.hidden = true}, &error)) << error;
            ASSERT_TRUE(library->movePhotosToTrash({ids[4]}, &error)) << error;
            ASSERT_TRUE(library->changeEvent(trip->events[0], {.name = QStringLiteral("Summer"), .keyPhoto = ids[2]}, &error)) << error;
            ASSERT_TRUE(library->recordEditedVersion(ids[0], {.imagePath = paths[7], .editState = 1}, &error)) << error;
        }
        Comparison comparison;
        comparison.flagged = false;
        comparison.faceOrder = false;
        comparison.albumsLeftOut = {SpecialAlbum::Trash, SpecialAlbum::LastMonths};
        const BuiltLibrary built{.path = path, .files = {}};
        for (const char* readingZone : {"UTC", "America/Los_Angeles"}) {
            SCOPED_TRACE(std::string("written in ") + writer + ", read in " + readingZone);
            platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QString::fromLatin1(readingZone)));
            const Tables database = tablesOf(*read(built, std::make_shared<VLSQLiteLoadOperation>()), comparison);
            const Tables albumData = tablesOf(*read(built, std::make_shared<VLXMLLoadOperation>()), comparison);
            EXPECT_EQ(database.photos.size(), 10);
            EXPECT_EQ(text(database.photos), text(albumData.photos)) << "photos";
            EXPECT_EQ(text(database.events), text(albumData.events)) << "events";
            EXPECT_EQ(text(database.albums), text(albumData.albums)) << "albums";
            EXPECT_EQ(text(database.keywords), text(albumData.keywords)) << "keywords";
            EXPECT_EQ(database.version, QStringLiteral("8.1.2"));
            EXPECT_EQ(albumData.version, QStringLiteral("8.1.2"));
        }
    }
}

// An iPhoto 9.4.3 library the stand-in wrote: imports (a named event and loose
// files), albums in a folder, a smart album, flags, hidden and trashed photos,
// an edited photo, a renamed project; VLRedRockLoadOperation and
// VLXMLLoadOperation read the same library.
TEST_F(ReaderAgreementTest, AStandInWrittenIPhoto9LibraryReadsTheSameWithBothReaders)
{
    LibraryDescription drop;
    drop.kind = LibraryKind::Files;
    drop.name = QStringLiteral("Agreement drop 9");
    for (int i = 0; i < 8; ++i) {
        drop.looseFiles.push_back({.relativePath = QStringLiteral("Trip/IMG_%1.jpg").arg(i),
                                   .content = {.kind = ContentKind::Jpeg, .exifDate = utcDate(2012, 1 + i, 10, 9 + i), .seed = i + 1}});
    }
    const BuiltLibrary files = buildLibrary(drop);
    QStringList paths;
    for (int i = 0; i < 8; ++i)
        paths << files.path + QStringLiteral("/Trip/IMG_%1.jpg").arg(i);
    const ArchivedValue rating = ArchivedValue::dictionary(
        {{QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(true)},
         {QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
         {QStringLiteral("queryType"), ArchivedValue::fromInteger(6)},
         {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(10)},
         {QStringLiteral("queryFirstValue"), ArchivedValue::fromInteger(3)}});

    for (const char* versionName : {"9.2.3", "9.3.2", "9.4.3", "9.6.1"})
    for (const char* writer : {"America/Phoenix", "Europe/Amsterdam"}) {
        platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QString::fromLatin1(writer)));
        const QString path = m_folder.filePath(QStringLiteral("stand-in %1.photolibrary").arg(++m_count));
        const standin::LibraryVersion version{standin::LibraryFormat::IPhoto9, QString::fromLatin1(versionName)};
        platform::ErrorPtr error;
        ASSERT_TRUE(standin::RedRockLibrary::create(path, version, &error)) << error;
        standin::Id ratedAlbum = 0;
        standin::Id trashed = 0;
        standin::Id summer = 0;
        {
            auto library = standin::RedRockLibrary::open(path, version, &error);
            ASSERT_NE(library, nullptr) << error;
            const auto trip = library->importFiles({paths.mid(0, 5), QStringLiteral("Trip")}, {}, &error);
            const auto loose = library->importFiles({paths.mid(5, 2), QString(), true}, {}, &error);
            ASSERT_TRUE(trip && loose) << error;
            std::vector<standin::Id> ids;
            for (const auto& photo : trip->photos)
                ids.push_back(photo.photo);
            const auto sea = library->findOrAddKeyword(QStringLiteral("Sea"), &error);
            const auto folder = library->createAlbum(QStringLiteral("Trips"), standin::AlbumKind::Folder, {}, &error);
            const auto best = library->createAlbum(QStringLiteral("Best"), standin::AlbumKind::Album, {}, &error);
            const auto rated = library->createAlbum(QStringLiteral("Rated"), standin::AlbumKind::SmartAlbum,
                                                    keyedArchive(smartAlbumQuery(true, 1, {rating})), &error);
            ASSERT_TRUE(sea && folder && best && rated) << error;
            ratedAlbum = *rated;
            ASSERT_TRUE(library->assignKeywords({*sea}, {ids[0], ids[2]}, &error)) << error;
            ASSERT_TRUE(library->moveAlbum(*best, *folder, 0, &error)) << error;
            ASSERT_TRUE(library->addPhotosToAlbum(*best, {ids[3], ids[1]}, &error)) << error;
            ASSERT_TRUE(library->changePhoto(ids[1], {.comment = QStringLiteral("Sunset & <sea>"), .rating = 4, .flagged = true}, &error)) << error;
            ASSERT_TRUE(library->changePhoto(ids[2], {.name = QStringLiteral("Renamed"), .rating = 5, .latitude = 48.5, .longitude = -4.25}, &error)) << error;
            ASSERT_TRUE(library->changePhoto(ids[3], {.hidden = true}, &error)) << error;
            ASSERT_TRUE(library->movePhotosToTrash({ids[4]}, &error)) << error;
            trashed = ids[4];
            summer = trip->events[0];
            ASSERT_TRUE(library->changeEvent(summer, {.name = QStringLiteral("Summer"), .comment = QStringLiteral("Dunes & <surf>"),
                                                      .keyPhoto = ids[2]}, &error)) << error;
            ASSERT_TRUE(library->recordEditedVersion(ids[0], {.imagePath = paths[7], .editState = 1}, &error)) << error;
        }
        Comparison comparison;
        // From 9.4 on AlbumData.xml names no keywords.
        comparison.keywords = version.version < QLatin1String("9.4");
        // The trash: the database's (id 2) and the one the album-data reader makes.
        comparison.albumsLeftOut = {SpecialAlbum::Trash, 2};
        // Before 9.4 smart albums are listed in iLifeShared/AlbumData2.xml only.
        // Before 9.4 the application's own lists (the last 12 months, the last import, the flagged photos)
        // are there too.
        if (comparison.keywords)
            comparison.albumsLeftOut.insert({ratedAlbum, 7, 8, 10});
        // A trashed version is nowhere in AlbumData.xml.
        comparison.photosLeftOut = {trashed};
        const BuiltLibrary built{.path = path, .files = {}};
        for (const char* readingZone : {"UTC", "America/Los_Angeles"}) {
            SCOPED_TRACE(std::string(versionName) + " written in " + writer + ", read in " + readingZone);
            platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QString::fromLatin1(readingZone)));
            const auto databaseArchive = read(built, std::make_shared<VLRedRockLoadOperation>());
            const Tables database = tablesOf(*databaseArchive, comparison);
            const Tables albumData = tablesOf(*read(built, std::make_shared<VLXMLLoadOperation>()), comparison);
            EXPECT_EQ(database.photos.size(), 6);
            // The built-in lists of a new library, each read alike (the flagged photo in Flagged).
            for (const char* list : {"Last 12 Months", "Last Import", "Flagged"}) {
                if (!comparison.keywords) {
                    EXPECT_EQ(database.albums.filter(QStringLiteral("name=%1 |").arg(QLatin1String(list))).size(), 1)
                        << list << "\n" << text(database.albums);
                }
            }
            // The event's comment, kept as its project's note, reads back as the event's.
            const VLEvent* event = nullptr;
            for (VLEvent* each : databaseArchive->events().value_or(std::vector<VLEvent*>{}))
                event = each->idValue() == summer ? each : event;
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->valueForKey(QStringLiteral("comment")), Value(QStringLiteral("Dunes & <surf>")));
            EXPECT_EQ(text(database.photos), text(albumData.photos)) << "photos";
            EXPECT_EQ(text(database.events), text(albumData.events)) << "events";
            EXPECT_EQ(text(database.albums), text(albumData.albums)) << "albums";
            EXPECT_EQ(database.version, version.version);
            EXPECT_EQ(albumData.version, version.version);
        }
    }
}
