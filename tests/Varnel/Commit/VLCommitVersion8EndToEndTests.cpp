// A change made in a snapshot reaches an iPhoto 8.1.2 library end to end:
// the real iPhoto stand-in with the real loader, plug-in and VarnEdit, the
// commit of the version table's form, and the library read back afterwards
// by both of its readers (iPhotoMain.db and face.db through
// VLSQLiteLoadOperation, AlbumData.xml through VLXMLLoadOperation).
//
// The destination "Alpha" holds the event "Trip" with the photos Rated (11,
// rating 5), Plain (12), Third (13) and Doomed (14), the keyword "Old" and
// the album "Harbour" (101) listing 11, 12 and 13, sorted by iPhoto (sort
// order 2). "Source" is a catalogued library whose photo "Group" shows Ann,
// an unnamed face and Bea. The first change, made through the model as a
// transfer and the duplicate actions make it:
//   - a new event "Harbour Days" with a name, comment, date and two new
//     places, the user place "Quay" under the new city "Brest"; its photos
//     Quay 1 (rated, commented, located), Quay 2 (rated), Quay 3 (edited:
//     its current file differs from its original and it has an edit list)
//     and Group, copied from Source with its faces, whose people are new;
//   - a new keyword "Sea" on Quay 1, Quay 2 and Rated, "Old" on Quay 3;
//   - a new folder "Places" holding a new album "Coasts" (with a comment)
//     and a new smart album "Top rated";
//   - Harbour gains Quay 1 and is reordered; Rated is rated 2, Plain is
//     flagged, Third hidden and Doomed moved to the trash.
// A second change to the library as read back: a new event "Second Visit"
// at the existing Quay and Brest, a new top-level album "Evenings", Coasts
// gains Rated and is reordered, Quay 2 is rated 1 and Rated is hidden.
//
// After each commit every database of the library passes the integrity
// check, and each reader gives what the snapshot was made to hold, field by
// field where that reader carries the field:
//   - both: photos' names, dates, ratings, comments, events, keywords,
//     faces, locations and master files; events' names, comments, dates and
//     photos (as a set: iPhoto orders an event's photos itself); the albums'
//     and folders' names, kinds and folders, the photo order of the albums
//     and the flagged album; keywords; the named faces' names;
//   - iPhotoMain.db only: whether a photo is hidden or in the trash
//     (AlbumData.xml lists those photos like any other), edit states,
//     events' places, the trash album, the named faces' full names and
//     addresses;
//   - AlbumData.xml only: album comments (iPhoto 8 keeps an album's comment
//     among the album's settings in SqAlbum, which the database reader does
//     not read; AlbumData.xml carries it under "Comments").
// Besides the readers: the sort order of Harbour is iPhoto's again after the
// reordering, the edited photo's edit list reaches iPhotoAux.db, and iPhoto
// is asked once to rebuild the face tiles of the new photo with faces.

#include "CommitEndToEndTestSupport.h"

#include "Varnel/Faces/FacesTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/LibraryContents.h"

#include "tests/fixtures/SmartConditionsWriter.h"

namespace vlcommitversion8endtoendtests {

using namespace endtoendtest;

constexpr std::int64_t HarbourID = 101;
constexpr int HarbourSortOrder = 2;

// The fields each file carries beyond those both do: iPhotoMain.db whether
// a photo is hidden or in the trash (AlbumData.xml lists those photos like
// any other), edit states, events' places, the trash album and the named
// faces' full names and addresses; AlbumData.xml album comments (iPhoto 8
// keeps an album's comment among the album's settings in SqAlbum, which the
// database reader does not read; AlbumData.xml carries it under "Comments").
const Carried DatabaseCarries{.hidden = true, .trashed = true, .editState = true, .keywords = true,
                              .eventPlaces = true, .faceDetails = true};
const Carried AlbumDataCarries{.keywords = true, .albumComments = true};

class VLCommitVersion8EndToEnd : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // iPhoto's record of the face tiles it was asked to rebuild.
        m_tileRecord = std::make_unique<iphotostandintest::ScopedVariable>(
            "VARNEL_STANDIN_REGENERATION_RECORD", QFile::encodeName(folder.filePath(QStringLiteral("tiles.record"))));
        setCommitDefaults(AllPreservedKeys);
    }

    void TearDown() override
    {
        m_sourceSnapshot.reset();
        EndToEndTest::TearDown();
        m_tileRecord.reset();
    }

    // The photos whose face tiles iPhoto was asked to rebuild, sorted; one
    // line per request in its record: the asking process, the kind, the photos.
    std::vector<std::int64_t> faceTilesRequested() const
    {
        std::vector<std::int64_t> photos;
        QFile file(folder.filePath(QStringLiteral("tiles.record")));
        if (!file.open(QIODevice::ReadOnly))
            return photos;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() < 2 || words[1] != "faceTiles")
                continue;
            for (qsizetype i = 2; i < words.size(); ++i)
                photos.push_back(words[i].toLongLong());
        }
        std::sort(photos.begin(), photos.end());
        return photos;
    }

    // ---- the libraries

    static fixtures::LibraryDescription alphaDescription()
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::IPhoto8;
        description.name = QStringLiteral("Alpha");
        description.extension = QStringLiteral("photolibrary");
        description.version = QStringLiteral("8.1.2");
        description.keywords = {{.id = 1, .title = QStringLiteral("Old")}};
        description.events = {{.id = 1, .name = QStringLiteral("Trip"), .date = fixtures::utcDate(2011, 5, 12), .keyPhoto = 11}};
        std::vector<fixtures::Id> all;
        for (const auto& [id, name, rating] : {std::tuple{11, "Rated", 5}, std::tuple{12, "Plain", 0},
                                               std::tuple{13, "Third", 0}, std::tuple{14, "Doomed", 0}}) {
            fixtures::ImageFile original = fixtures::ImageFile::original(QStringLiteral("Originals/2011/Trip/%1.jpg").arg(QLatin1String(name)));
            original.content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2011, 5, 12, 9, id), .seed = id};
            description.photos.push_back({.id = id, .name = QString::fromLatin1(name), .date = fixtures::utcDate(2011, 5, 12, 9, id),
                                          .rating = rating, .event = 1, .files = {original}});
            all.push_back(id);
        }
        description.albums = {
            {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = all},
            {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
            {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
            {.id = HarbourID, .name = QStringLiteral("Harbour"), .siblingOrder = 1, .photos = {11, 12, 13}},
        };
        return description;
    }

    // Alpha and Source built and catalogued, Alpha iPhoto's library, and
    // Harbour sorted by iPhoto.
    void prepareLibraries()
    {
        prepare(alphaDescription());
        fixtures::LibraryDescription source = facestest::iPhoto8LibraryWithFaces();
        source.name = QStringLiteral("Source");
        const QString where = folder.filePath(QStringLiteral("sources"));
        QDir().mkpath(where);
        const QString sourcePath = fixtures::LibraryBuilder::build(source, where).path;
        platform::ErrorPtr error;
        m_source = manager->libraryWithPath(sourcePath, true, false, &error);
        ASSERT_TRUE(m_source) << (error ? error->description().toStdString() : std::string());
        // The user sorted Harbour in iPhoto.
        const standin::LibraryVersion version{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
        auto library = standin::IPhoto8Library::open(alphaPath, version, &error);
        ASSERT_TRUE(library) << error;
        ASSERT_TRUE(library->setAlbumSortOrder(HarbourID, HarbourSortOrder, &error)) << error;
    }

    // Harbour's sort order as iPhoto keeps it.
    int harbourSortOrder() const
    {
        const standin::LibraryVersion version{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
        platform::ErrorPtr error;
        auto library = standin::IPhoto8Library::open(alphaPath, version, &error);
        EXPECT_TRUE(library) << error;
        const auto contents = library ? library->readContents(&error) : std::nullopt;
        EXPECT_TRUE(contents) << error;
        if (contents)
            for (const auto& album : contents->albums)
                if (album.id == HarbourID)
                    return album.sortOrder;
        return -1;
    }

    // ---- changing the snapshot as the program does

    // Source's group photo as the transfer copies it, with its faces.
    VLPhoto* copyGroupPhoto(VLArchive& archive, const WantedPhoto& wanted)
    {
        m_sourceSnapshot = std::make_shared<VLArchive>(m_source);
        m_sourceSnapshot->setUseSQLiteStore(true);
        const auto reader = std::make_shared<VLSQLiteLoadOperation>();
        reader->setLoadAllDetectedFaceAttributes(true);
        m_sourceSnapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr);
        VLPhoto* source = m_sourceSnapshot->photoWithID(facestest::GroupPhoto);
        if (!source) {
            ADD_FAILURE() << "Source has no group photo";
            return nullptr;
        }
        return copyPhotoWithFaces(archive, *source, m_source, wanted);
    }

    // ---- committing and reading back

    std::shared_ptr<VLCommitChangesOperation> commitOf(const std::shared_ptr<VLArchive>& archive)
    {
        const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
        commit->setCopyFaces(true);
        commit->setCopyPlaces(true);
        return commit;
    }

    // iPhoto quit, then every database of Alpha checked.
    void quitAndCheckDatabases()
    {
        // iPhotoMain.db, iPhotoAux.db, face.db, face_blob.db
        EndToEndTest::quitAndCheckDatabases(4);
    }

    // Both readers give the library as it was wanted.
    void expectLibraryReadsAsWanted(const Wanted& wanted)
    {
        {
            SCOPED_TRACE("iPhotoMain.db");
            expectReadsAsWanted(std::make_shared<VLSQLiteLoadOperation>(), wanted, DatabaseCarries);
        }
        {
            SCOPED_TRACE("AlbumData.xml");
            expectReadsAsWanted(std::make_shared<VLXMLLoadOperation>(), wanted, AlbumDataCarries);
        }
    }

    // The edit list and raw method version iPhotoAux.db keeps for the photo.
    std::pair<Value, Value> editRowOf(std::int64_t photo) const
    {
        platform::SqliteDatabase database(alphaPath + QStringLiteral("/iPhotoAux.db"));
        platform::ErrorPtr error;
        if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error))
            return {};
        auto rows = database.executeQuery(
            QStringLiteral("SELECT editListDictionary, rawMethodVersion FROM SqPhotoInfoEdit WHERE primaryKey = ?"),
            {Value(photo)}, &error);
        if (!rows || !rows->next(&error))
            return {Value(QStringLiteral("no row")), Value()};
        return {rows->value(0), rows->value(1)};
    }

    std::shared_ptr<VLLibrary> m_source;
    std::shared_ptr<VLArchive> m_sourceSnapshot;
    std::unique_ptr<iphotostandintest::ScopedVariable> m_tileRecord;
};

TEST_P(VLCommitVersion8EndToEnd, aChangedSnapshotReachesTheLibraryAndReadsBackFromBothFiles)
{
    prepareLibraries();
    Wanted wanted;
    const auto existing = [](const QString& name, int minute, int rating) {
        return WantedPhoto{.name = name, .date = fixtures::utcDate(2011, 5, 12, 9, minute), .rating = rating,
                           .event = QStringLiteral("Trip"), .master = name + QStringLiteral(".jpg")};
    };
    wanted.photos[QStringLiteral("Rated")] = existing(QStringLiteral("Rated"), 11, 5);
    wanted.photos[QStringLiteral("Plain")] = existing(QStringLiteral("Plain"), 12, 0);
    wanted.photos[QStringLiteral("Third")] = existing(QStringLiteral("Third"), 13, 0);
    wanted.photos[QStringLiteral("Doomed")] = existing(QStringLiteral("Doomed"), 14, 0);
    for (const auto& [label, id] : {std::pair{"Rated", 11}, std::pair{"Plain", 12}, std::pair{"Third", 13}, std::pair{"Doomed", 14}})
        wanted.ids[QString::fromLatin1(label)] = id;
    wanted.keywords = {QStringLiteral("Old")};
    wanted.events = {{.name = QStringLiteral("Trip"), .date = fixtures::utcDate(2011, 5, 12)}};

    // ---- the first change
    auto archive = read();
    ASSERT_TRUE(archive);
    // Changed with the snapshot's lookups uncached, as a transfer changes
    // it, so that they find the new objects once caching is on again.
    archive->setObjectCachingEnabled(false);
    addKeyword(*archive, QStringLiteral("Sea"));
    const QString harbourDays = QStringLiteral("Harbour Days");
    const auto arriving = [&](const QString& name, int minute) {
        return WantedPhoto{.name = name, .date = fixtures::utcDate(2013, 6, 1, 10, minute), .event = harbourDays,
                           .master = QString(name).remove(u' ') + QStringLiteral(".jpg")};
    };
    WantedPhoto quay1 = arriving(QStringLiteral("Quay 1"), 1);
    quay1.rating = 3;
    quay1.comment = QStringLiteral("First light");
    quay1.keywords = {QStringLiteral("Sea")};
    quay1.latitude = 48.383f;
    quay1.longitude = -4.495f;
    WantedPhoto quay2 = arriving(QStringLiteral("Quay 2"), 2);
    quay2.rating = 4;
    quay2.keywords = {QStringLiteral("Sea")};
    WantedPhoto quay3 = arriving(QStringLiteral("Quay 3"), 3);
    quay3.keywords = {QStringLiteral("Old")};
    quay3.editState = 1;
    WantedPhoto group = arriving(QStringLiteral("Group"), 4);
    group.faces = {QStringLiteral("Ann"), QStringLiteral("Bea")};

    VLPhoto* q1 = newPhoto(*archive, quay1);
    VLPhoto* q2 = newPhoto(*archive, quay2);
    // Quay 3's current picture is its edited version.
    quay3.editedImage = dropFile(QStringLiteral("Quay3-edited.jpg"), quay3.date);
    VLPhoto* q3 = newPhoto(*archive, quay3, QStringLiteral("Quay3-edited.jpg"));
    const QByteArray editList("crop 0.1 0.1 0.8 0.8; straighten 2");
    q3->setEditStateValue(quay3.editState);
    q3->setEditListData(editList);
    VLPhoto* g = copyGroupPhoto(*archive, group);
    ASSERT_TRUE(g);
    VLPlace* brest = newPlace(*archive, QStringLiteral("Brest"), 16, false, nullptr, 48.39f, -4.49f);
    VLPlace* quay = newPlace(*archive, QStringLiteral("Quay"), 45, true, brest, 48.383f, -4.495f);
    WantedEvent days{.name = harbourDays, .comment = QStringLiteral("Boats and gulls"), .date = fixtures::utcDate(2013, 6, 1, 8),
                     .photos = {QStringLiteral("Quay 1"), QStringLiteral("Quay 2"), QStringLiteral("Quay 3"), QStringLiteral("Group")},
                     .places = {QStringLiteral("Brest type 16 in -"), QStringLiteral("Quay type 45 user in Brest")}};
    newEvent(*archive, days, {q1, q2, q3, g}, {brest, quay});

    VLAlbum* places = newAlbum(*archive, fourCC("fldr"), QStringLiteral("Places"), nullptr);
    VLAlbum* coasts = newAlbum(*archive, fourCC("albm"), QStringLiteral("Coasts"), places);
    coasts->setComment(QStringLiteral("Rocky shores"));
    auto* topRated = static_cast<VLSmartAlbum*>(newAlbum(*archive, fourCC("smrt"), QStringLiteral("Top rated"), places));
    topRated->setMatchAllFilters(true);
    topRated->setActiveFilterBar(false);
    topRated->setKeepRollsTogether(false);
    topRated->setFilterArrayData(fixtures::archivedSmartConditions(
        {{{QStringLiteral("Type"), Value(6)}, {QStringLiteral("Operation"), Value(5)}, {QStringLiteral("IntArg1"), Value(4)}}}));
    VLPhoto* rated = archive->photoWithID(11);
    VLPhoto* plain = archive->photoWithID(12);
    VLPhoto* third = archive->photoWithID(13);
    VLPhoto* doomed = archive->photoWithID(14);
    ASSERT_TRUE(rated && plain && third && doomed);
    setPhotos(coasts, {q2, q1, plain});
    VLAlbum* harbour = archive->albumWithID(HarbourID);
    ASSERT_TRUE(harbour);
    setPhotos(harbour, {third, q1, rated, plain});
    rated->setRatingValue(2);
    rated->addKeywordsObject(keywordNamed(*archive, QStringLiteral("Sea")));
    plain->setFlaggedValue(true);
    appendPhotos(archive->flaggedAlbum(), {12});
    third->setHiddenValue(true);
    appendPhotos(archive->trashAlbum(), {14});

    archive->setObjectCachingEnabled(true);
    const auto first = commitOf(archive);
    run(first, archive);
    ASSERT_EQ(first->operationError(), nullptr) << first->operationError()->description().toStdString();
    for (VLPhoto* photo : {q1, q2, q3, g})
        ASSERT_FALSE(photo->hasTemporaryID()) << photo->name().toStdString() << "\n" << text(log->lines());
    wanted.ids[QStringLiteral("Quay 1")] = q1->idValue();
    wanted.ids[QStringLiteral("Quay 2")] = q2->idValue();
    wanted.ids[QStringLiteral("Quay 3")] = q3->idValue();
    wanted.ids[QStringLiteral("Group")] = g->idValue();
    const std::int64_t quay3ID = q3->idValue();
    archive.reset();

    wanted.photos[QStringLiteral("Quay 1")] = quay1;
    wanted.photos[QStringLiteral("Quay 2")] = quay2;
    wanted.photos[QStringLiteral("Quay 3")] = quay3;
    wanted.photos[QStringLiteral("Group")] = group;
    wanted.photos[QStringLiteral("Rated")].rating = 2;
    wanted.photos[QStringLiteral("Rated")].keywords = {QStringLiteral("Sea")};
    wanted.photos[QStringLiteral("Third")].hidden = true;
    wanted.photos[QStringLiteral("Doomed")].trashed = true;
    wanted.keywords << QStringLiteral("Sea");
    wanted.events.push_back(days);
    wanted.albums = {
        {.name = QStringLiteral("Harbour"), .type = fourCC("albm"), .parent = QStringLiteral("-"),
         .photos = QStringList{QStringLiteral("Third"), QStringLiteral("Quay 1"), QStringLiteral("Rated"), QStringLiteral("Plain")}},
        {.name = QStringLiteral("Places"), .type = fourCC("fldr"), .parent = QStringLiteral("-")},
        {.name = QStringLiteral("Coasts"), .type = fourCC("albm"), .parent = QStringLiteral("Places"),
         .comment = QStringLiteral("Rocky shores"),
         .photos = QStringList{QStringLiteral("Quay 2"), QStringLiteral("Quay 1"), QStringLiteral("Plain")}},
        {.name = QStringLiteral("Top rated"), .type = fourCC("smrt"), .parent = QStringLiteral("Places")},
        {.name = QStringLiteral("Flagged"), .type = fourCC("flag"), .parent = QStringLiteral("-"),
         .photos = QStringList{QStringLiteral("Plain")}},
        {.name = QStringLiteral("Trash"), .type = fourCC("tral"), .parent = QStringLiteral("-"),
         .photos = QStringList{QStringLiteral("Doomed")}},
    };
    wanted.namedFaces = {{QStringLiteral("Ann"), QString(), QString()},
                         {QStringLiteral("Bea"), QStringLiteral("Beatrice Example"), QStringLiteral("bea@example.com")}};

    quitAndCheckDatabases();
    {
        SCOPED_TRACE("after the first commit");
        expectLibraryReadsAsWanted(wanted);
        EXPECT_EQ(harbourSortOrder(), HarbourSortOrder) << "iPhoto's sort order is put back after the reordering";
        EXPECT_EQ(faceTilesRequested(), std::vector<std::int64_t>{wanted.ids[QStringLiteral("Group")]})
            << "the new photo with faces has its face tiles rebuilt";
        const auto [editListRow, rawMethodVersion] = editRowOf(quay3ID);
        EXPECT_EQ(editListRow, Value(editList));
        EXPECT_TRUE(rawMethodVersion.isNull()) << rawMethodVersion.description().toStdString();
    }

    // ---- the second change, to the library as read back
    archive = read();
    ASSERT_TRUE(archive);
    archive->setObjectCachingEnabled(false);
    WantedPhoto return1{.name = QStringLiteral("Return 1"), .date = fixtures::utcDate(2013, 9, 20, 17, 5), .rating = 1,
                        .event = QStringLiteral("Second Visit"), .keywords = {QStringLiteral("Sea")},
                        .master = QStringLiteral("Return1.jpg")};
    VLPhoto* r1 = newPhoto(*archive, return1);
    WantedEvent visit{.name = QStringLiteral("Second Visit"), .comment = QStringLiteral("Autumn"),
                      .date = fixtures::utcDate(2013, 9, 20, 16), .photos = {QStringLiteral("Return 1")},
                      .places = {QStringLiteral("Brest type 16 in -"), QStringLiteral("Quay type 45 user in Brest")}};
    VLPlace* knownQuay = placeNamed(*archive, QStringLiteral("Quay"));
    VLPlace* knownBrest = placeNamed(*archive, QStringLiteral("Brest"));
    ASSERT_TRUE(knownQuay && knownBrest);
    newEvent(*archive, visit, {r1}, {knownBrest, knownQuay});
    VLAlbum* evenings = newAlbum(*archive, fourCC("albm"), QStringLiteral("Evenings"), nullptr);
    VLPhoto* quay3Back = archive->photoWithID(wanted.ids[QStringLiteral("Quay 3")]);
    ASSERT_TRUE(quay3Back);
    setPhotos(evenings, {r1, quay3Back});
    VLAlbum* coastsBack = albumNamed(*archive, QStringLiteral("Coasts"));
    ASSERT_TRUE(coastsBack);
    VLPhoto* q1Back = archive->photoWithID(wanted.ids[QStringLiteral("Quay 1")]);
    VLPhoto* q2Back = archive->photoWithID(wanted.ids[QStringLiteral("Quay 2")]);
    VLPhoto* ratedBack = archive->photoWithID(11);
    VLPhoto* plainBack = archive->photoWithID(12);
    ASSERT_TRUE(q1Back && q2Back && ratedBack && plainBack);
    setPhotos(coastsBack, {plainBack, q2Back, ratedBack, q1Back});
    q2Back->setRatingValue(1);
    ratedBack->setHiddenValue(true);

    archive->setObjectCachingEnabled(true);
    const auto second = commitOf(archive);
    run(second, archive);
    ASSERT_EQ(second->operationError(), nullptr) << second->operationError()->description().toStdString();
    ASSERT_FALSE(r1->hasTemporaryID()) << text(log->lines());
    wanted.ids[QStringLiteral("Return 1")] = r1->idValue();
    archive.reset();

    wanted.photos[QStringLiteral("Return 1")] = return1;
    wanted.photos[QStringLiteral("Quay 2")].rating = 1;
    wanted.photos[QStringLiteral("Rated")].hidden = true;
    wanted.events.push_back(visit);
    for (WantedAlbum& album : wanted.albums)
        if (album.name == QLatin1String("Coasts"))
            album.photos = QStringList{QStringLiteral("Plain"), QStringLiteral("Quay 2"), QStringLiteral("Rated"), QStringLiteral("Quay 1")};
    wanted.albums.push_back({.name = QStringLiteral("Evenings"), .type = fourCC("albm"), .parent = QStringLiteral("-"),
                             .photos = QStringList{QStringLiteral("Return 1"), QStringLiteral("Quay 3")}});

    quitAndCheckDatabases();
    {
        SCOPED_TRACE("after the second commit");
        expectLibraryReadsAsWanted(wanted);
        EXPECT_EQ(harbourSortOrder(), HarbourSortOrder) << "an album the commit did not reorder keeps its sort order";
        EXPECT_EQ(faceTilesRequested(), std::vector<std::int64_t>{wanted.ids[QStringLiteral("Group")]})
            << "no new photo with faces, no new tiles";
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitVersion8EndToEnd, ::testing::Values("8.1.2"), versionName);

} // namespace vlcommitversion8endtoendtests
