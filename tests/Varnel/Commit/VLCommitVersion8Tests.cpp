// The commit into iPhoto 8 libraries, against the real iPhoto 8.1.2
// stand-in with the real loader and plug-in. Changes are made in a snapshot
// read from the library, as a transfer makes them; what the commit wrote is
// read back from iPhotoMain.db and iPhotoAux.db (and with the library's
// reader) once iPhoto has quit, and what iPhoto was asked through scripting
// from the stand-in or from the events the commit sent.
//
// Covered: event attributes, places and hidden photos written with SQL
// (values as iPhoto stores them, nothing for no value, the user's own
// places, levels without column, places not in the library yet); reverse
// geocoding; edit states and edit lists; album order through scripting
// (in order already, other albums untouched, an album iPhoto no longer
// has); the order of the pre- and post-processing; the face databases'
// backup, restored only when this run made it.

#include "KillTestSupport.h"
#include "PlaceTestSupport.h"
#include "VLCommitPhotosTestSupport.h"

#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteDatabase.h"

#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <algorithm>

namespace vlcommitversion8tests {

using namespace commitphotostest;
using platform::Value;

const QString Version = QStringLiteral("8.1.2");

// Places of Alpha: France (1), its province Bretagne (2, a level of type 3
// here, which no event column takes) and its city Brest (3); the user's
// own place "Home" (SqUserPlace 5) in Brest.
constexpr std::int64_t FranceID = 1;
constexpr std::int64_t LevelThreeID = 2;
constexpr std::int64_t BrestID = 3;
constexpr std::int64_t HomeKey = 5;

// Albums of the ordering test.
constexpr std::int64_t GoneID = 98;
constexpr std::int64_t FolderID = 104;

std::string describe(const platform::ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

// The value of one column of the row the query answers; none without row.
Value columnOf(const QString& database, const QString& sql)
{
    return placetest::valueOf(database, sql);
}

// The photo keys of the album in iPhoto 8's order (AlbumsPhotosJoin).
std::vector<std::int64_t> albumOrder(const QString& mainDatabase, std::int64_t album)
{
    std::vector<std::int64_t> keys;
    for (const auto& row : placetest::rowsOf(mainDatabase, QStringLiteral("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE "
                                                                          "sqAlbum = %1 ORDER BY photosOrder")
                                                             .arg(album)))
        keys.push_back(row.at(QStringLiteral("sqPhotoInfo")).toInt64());
    return keys;
}

// The album's sort order among its attributes (0, manual, when none).
std::int64_t sortOrderOf(const QString& mainDatabase, std::int64_t album)
{
    const Value data = columnOf(mainDatabase, QStringLiteral("SELECT attributes FROM SqAlbum WHERE primaryKey = %1").arg(album));
    if (!data.isData() || data.toData().isEmpty())
        return 0;
    const Value attributes = platform::propertyListFromData(data.toData(), nullptr, nullptr);
    if (!attributes.isDictionary())
        return 0;
    const auto found = attributes.dictionary().find(QStringLiteral("sortOrder"));
    return found == attributes.dictionary().end() ? 0 : found->second.toInt64();
}

QByteArray albumAttributes(std::int64_t sortOrder)
{
    return platform::dataFromPropertyList(Value(platform::ValueDictionary{{QStringLiteral("sortOrder"), Value(sortOrder)}}),
                                          platform::PropertyListFormat::Binary, nullptr);
}

// A version-8 commit that also records, on its thread, what it asks of
// iPhoto's albums ("sortOrder <album> <value>", "remove <album>", "add
// <album> <photo keys>"), what the stand-in recorded of reverse geocoding
// before the commit quits iPhoto, and the progress messages it shows.
class Version8Commit : public RecordingCommit<VLCommitChangesVersion8Operation>
{
public:
    using RecordingCommit::RecordingCommit;

    QStringList albumEvents() const
    {
        std::lock_guard lock(m_mutex);
        return m_albumEvents;
    }
    QStringList placeLookups() const
    {
        std::lock_guard lock(m_mutex);
        return m_placeLookups;
    }

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        if (const auto sending = std::dynamic_pointer_cast<CUAppleEventOperation>(operation))
            if (const QString line = albumLine(sending->appleEvent()); !line.isEmpty()) {
                std::lock_guard lock(m_mutex);
                m_albumEvents << line;
            }
        RecordingCommit::setSubOperation(operation);
    }

    using VLCommitChangesVersion8Operation::restoreFacesDatabaseForLibrary;
    using VLCommitChangesVersion8Operation::backupFacesDatabaseForLibrary;

protected:
    platform::ErrorPtr performPostProcessing() override
    {
        // The stand-in keeps its look-ups until it quits, which the
        // post-processing's first step makes it do.
        const QVariant lookups = iphotostandintest::iPhotoTestState(QStringLiteral("placeLookups"));
        {
            std::lock_guard lock(m_mutex);
            m_placeLookups = lookups.toStringList();
        }
        return RecordingCommit::performPostProcessing();
    }

private:
    static QString albumLine(const std::shared_ptr<AUAppleEvent>& event)
    {
        const QString eventID = codeOf(event->attributeForKeyword(platform::aetype::KeyEventID));
        const AUDescriptorPtr direct = event->directObject();
        if (eventID == QLatin1String("setd")) {
            const auto property = direct ? std::dynamic_pointer_cast<AUObjectSpecifier>(direct->coerceToObjectSpecifier()) : nullptr;
            const auto code = property ? std::dynamic_pointer_cast<AUType>(property->keyData()) : nullptr;
            if (!code || code->type() != fourCC("Vsrt"))
                return {};
            const AUDescriptorPtr value = event->parameterForKeyword(fourCC("data"));
            return QStringLiteral("sortOrder %1 %2")
                .arg(photoKeyOf(property->container()))
                .arg(value ? value->objectValue().toInt64() : -1);
        }
        if (eventID == QLatin1String("remv")) {
            const auto items = itemsOf(direct);
            const AUDescriptorPtr from = event->parameterForKeyword(fourCC("from"));
            return QStringLiteral("remove %1").arg(from ? photoKeyOf(from) : photoKeyOf(items.empty() ? nullptr : items.front()));
        }
        if (eventID == QLatin1String("ADD ")) {
            QStringList keys;
            for (const auto& item : itemsOf(direct))
                keys << QString::number(photoKeyOf(item));
            return QStringLiteral("add %1 %2").arg(photoKeyOf(event->parameterForKeyword(fourCC("to  ")))).arg(keys.join(u','));
        }
        return {};
    }

    mutable std::mutex m_mutex;
    QStringList m_albumEvents;
    QStringList m_placeLookups;
};

class VLCommitVersion8 : public CommitPhotosTest
{
protected:
    void SetUp() override
    {
        CommitPhotosTest::SetUp();
        for (const char* key : {"preservePhotoHidden", "preservePhotoName"})
            defaults()->setObject(Value(true), QString::fromLatin1(key));
    }

    void TearDown() override
    {
        for (const char* key : {"preservePhotoHidden", "preservePhotoName", "faceThumbRelaunchInterval"})
            defaults()->removeObjectForKey(QString::fromLatin1(key));
        CommitPhotosTest::TearDown();
    }

    // Alpha with `count` photos, its places, and the named face "Ann".
    static fixtures::LibraryDescription alphaWith(int count)
    {
        fixtures::LibraryDescription description = alphaWithPhotos(Version, count);
        description.places = {
            {.id = FranceID, .defaultName = 11, .type = 1, .latitude = 46.6, .longitude = 2.4,
             .names = {{.id = 11, .string = QStringLiteral("France")}}},
            {.id = LevelThreeID, .defaultName = 12, .type = 3, .latitude = 48.2, .longitude = -3.0, .parent = FranceID,
             .names = {{.id = 12, .string = QStringLiteral("Bretagne")}}},
            {.id = BrestID, .defaultName = 13, .type = 16, .latitude = 48.39, .longitude = -4.49, .parent = LevelThreeID,
             .names = {{.id = 13, .string = QStringLiteral("Brest")}}},
        };
        description.userPlaces = {{.id = HomeKey, .name = QStringLiteral("Home"), .longitude = -4.48, .latitude = 48.38,
                                   .radius = 0.01, .places = {.country = FranceID, .city = BrestID}}};
        description.namedFaces = {{.faceKey = 1, .name = QStringLiteral("Ann"), .keyImage = 1}};
        return description;
    }

    std::shared_ptr<Version8Commit> commitFor(const std::shared_ptr<VLArchive>& archive)
    {
        return std::make_shared<Version8Commit>(archive, std::make_shared<CommitObserver>());
    }

    // A new photo as a transfer inserts it, with its file (a distinct
    // picture) outside the library; `edited` gives it a current file of its
    // own beside the original.
    VLPhoto* newPhoto(VLArchive& archive, const QString& name, bool edited = false)
    {
        auto* context = archive.managedObjectContext().get();
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
        photo->setIdValue(archive.createTemporaryObjectID());
        photo->setName(name);
        photo->setDate(fixtures::utcDate(2013, 6, 1, 9, ++m_seed % 60));
        photo->setShowInLibraryValue(true);
        photo->setVisibleValue(true);
        photo->setHiddenValue(false);
        // Not edited: nothing to send as an edited version.
        photo->setEditStateValue(4);
        const auto write = [&](const QString& file) {
            const QString path = folder.filePath(QStringLiteral("drops/") + file);
            QDir().mkpath(QFileInfo(path).absolutePath());
            fixtures::FileContent content{.kind = fixtures::ContentKind::Jpeg, .exifDate = *photo->date(), .seed = ++m_seed};
            testsupport::writeFile(path, fixtures::fileContentBytes(content, QString::number(m_seed)));
            VLImageFile* image = VLImageFile::insertInManagedObjectContext(context);
            image->setPath(path);
            return image;
        };
        const QString base = QString(name).remove(u' ');
        VLImageFile* original = write(base + QStringLiteral(".jpg"));
        photo->setOriginalImage(original);
        photo->setImage(edited ? write(base + QStringLiteral("-edited.jpg")) : original);
        return photo;
    }

    // A new event of the photos, placed among the library's events as a
    // transfer places it.
    static VLEvent* newEvent(VLArchive& archive, const QString& name, const std::vector<VLPhoto*>& photos)
    {
        VLEvent* event = VLEvent::insertInManagedObjectContext(archive.managedObjectContext().get());
        event->setIdValue(archive.createTemporaryObjectID());
        event->setName(name);
        event->setDisplayName(name);
        event->setOrderedPhotos(photos);
        archive.addContainerToGroup(*event);
        return event;
    }

    // A place as a transfer adds it: a temporary id and its name.
    static VLPlace* newPlace(VLArchive& archive, const QString& name, int type, bool userDefined, VLPlace* parent)
    {
        auto* context = archive.managedObjectContext().get();
        VLPlace* place = VLPlace::insertInManagedObjectContext(context);
        place->setIdValue(archive.createTemporaryObjectID());
        place->setTypeValue(type);
        place->setSubtypeValue(0);
        place->setUserDefinedValue(userDefined);
        place->setLatitude(48.4f);
        place->setLongitude(-4.5f);
        place->setMinLatitude(48.399f);
        place->setMaxLatitude(48.401f);
        place->setParent(parent);
        VLPlaceName* placeName = VLPlaceName::insertInManagedObjectContext(context);
        placeName->setIdValue(archive.createTemporaryObjectID());
        placeName->setLanguage(QStringLiteral("en"));
        placeName->setString(name);
        placeName->setPlace(place);
        place->setDefaultName(placeName);
        return place;
    }

    static VLPlace* placeWithID(VLArchive& archive, std::int64_t id)
    {
        for (VLPlace* place : archive.places().value_or(std::vector<VLPlace*>{}))
            if (place->idValue() == id)
                return place;
        ADD_FAILURE() << "no place " << id;
        return nullptr;
    }

    // iPhoto quit, every database of Alpha intact.
    void quitAndCheckDatabases()
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        const QStringList databases = killtest::databaseFiles(alphaPath);
        EXPECT_FALSE(databases.isEmpty());
        for (const QString& database : databases)
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
    }

    QString mainDatabase() const { return alpha->mainDatabasePath(); }
    QString auxDatabase() const { return alpha->auxDatabasePath(); }

    // The event's place columns that hold a place ("<column>=<id>").
    QStringList placeColumns(std::int64_t event) const
    {
        QStringList set;
        const auto rows = placetest::rowsOf(mainDatabase(), QStringLiteral("SELECT ocean, country, province, county, city, "
                                                                            "neighborhood, aoi, poi, namedPlace FROM SqEvent "
                                                                            "WHERE primaryKey = %1")
                                                                 .arg(event));
        EXPECT_EQ(rows.size(), 1u);
        for (const auto& row : rows)
            for (const auto& [column, value] : row)
                if (value.toInt64() != 0)
                    set << QStringLiteral("%1=%2").arg(column).arg(value.toInt64());
        set.sort();
        return set;
    }

    int m_seed = 0;
};

// One commit with places copied: a new event with a name, a comment and a
// date, its places (a new user place under Brest, Brest itself, a level of
// type 3 and a new neighbourhood the place copy does not create); a second
// new event without comment or date, at the user's existing place "Home";
// new and existing photos hidden and shown; photos with both coordinates,
// one of them, or none.
TEST_P(VLCommitVersion8, eventAttributesPlacesAndHiddenPhotosReachTheDatabase)
{
    prepare(alphaWith(3));
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLPlace* brest = placeWithID(*archive, BrestID);
    VLPlace* levelThree = placeWithID(*archive, LevelThreeID);
    VLPlace* home = placeWithID(*archive, HomeKey + VLPlace::userPlaceIDMarker);
    ASSERT_TRUE(brest && levelThree && home);

    VLPhoto* both = newPhoto(*archive, QStringLiteral("Harbour 1"));
    both->setLatitudeValue(48.38f);
    both->setLongitudeValue(-4.49f);
    VLPhoto* latitudeOnly = newPhoto(*archive, QStringLiteral("Harbour 2"));
    latitudeOnly->setLatitudeValue(48.38f);
    VLPhoto* hiddenNew = newPhoto(*archive, QStringLiteral("Harbour 3"));
    hiddenNew->setHiddenValue(true);
    VLEvent* harbour = newEvent(*archive, QStringLiteral("Harbour"), {both, latitudeOnly, hiddenNew});
    harbour->setComment(QStringLiteral("Boats at dawn"));
    const platform::Date harbourDate = fixtures::utcDate(2013, 5, 30, 7);
    harbour->setDate(harbourDate);
    VLPlace* quay = newPlace(*archive, QStringLiteral("Quay"), 45, true, brest);
    VLPlace* oldTown = newPlace(*archive, QStringLiteral("Old Town"), 43, false, brest);
    for (VLPlace* place : {quay, brest, levelThree, oldTown})
        harbour->addPlacesObject(place);

    VLPhoto* plain = newPhoto(*archive, QStringLiteral("Dunes 1"));
    VLEvent* dunes = newEvent(*archive, QStringLiteral("Dunes"), {plain});
    dunes->addPlacesObject(home);

    // Photo 2 becomes hidden; photo 3 stays shown.
    archive->photoWithID(2)->setHiddenValue(true);
    archive->photoWithID(3)->setHiddenValue(false);

    const auto commit = commitFor(archive);
    commit->setCopyPlaces(true);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    ASSERT_FALSE(harbour->hasTemporaryID());
    ASSERT_FALSE(dunes->hasTemporaryID());
    ASSERT_FALSE(quay->hasTemporaryID()) << "the place copy made the user place before iPhoto opened";
    EXPECT_TRUE(oldTown->hasTemporaryID());

    // Asked while iPhoto ran: the places of the one photo with both coordinates.
    EXPECT_EQ(commit->placeLookups(), QStringList{QString::number(both->idValue())});
    // "photosHidden" counts the two photos hidden, once each.
    EXPECT_EQ(commit->transferStats()->countForKey(VLTransferStatsPhotosHidden), 2u);
    EXPECT_EQ(log->count(QStringLiteral("The place “Old Town” is not in the library, so the event “Harbour” is not placed there")), 1);

    quitAndCheckDatabases();
    const struct
    {
        const char* why;
        std::int64_t event;
        QStringList places;
    } placeRows[] = {
        {"a user place made by the place copy, a city; no column for type 3, nor for a place not in the library",
         harbour->idValue(),
         {QStringLiteral("city=%1").arg(BrestID), QStringLiteral("namedPlace=%1").arg(quay->idValue())}},
        {"the user's existing place, under iPhoto's own key", dunes->idValue(), {QStringLiteral("namedPlace=%1").arg(HomeKey)}},
    };
    for (const auto& row : placeRows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(placeColumns(row.event), row.places);
    }

    const struct
    {
        const char* why;
        std::int64_t photo;
        std::int64_t hidden;
    } hiddenRows[] = {
        {"a new hidden photo", hiddenNew->idValue(), 1},
        {"a new photo shown", both->idValue(), 0},
        {"an existing photo hidden in the snapshot", 2, 1},
        {"an existing photo shown", 3, 0},
    };
    for (const auto& row : hiddenRows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(columnOf(mainDatabase(), QStringLiteral("SELECT isUserHidden FROM SqPhotoInfo WHERE primaryKey = %1").arg(row.photo))
                      .toInt64(),
                  row.hidden);
    }

    // Read back by the library's reader: the attributes of the first event
    // as the snapshot had them, the date as iPhoto's own day number; the
    // second event's comment is iPhoto's and its date that of its photo.
    const auto back = read();
    ASSERT_TRUE(back);
    VLEvent* harbourBack = back->eventWithID(harbour->idValue());
    VLEvent* dunesBack = back->eventWithID(dunes->idValue());
    ASSERT_TRUE(harbourBack && dunesBack);
    EXPECT_EQ(harbourBack->name(), QStringLiteral("Harbour"));
    EXPECT_EQ(harbourBack->comment(), QStringLiteral("Boats at dawn"));
    ASSERT_TRUE(harbourBack->date());
    EXPECT_NEAR(harbourBack->date()->timeIntervalSinceReferenceDate(), harbourDate.timeIntervalSinceReferenceDate(), 1.0);
    // The column itself holds the day number iPhoto writes (the fixture
    // writer's encoding in the library's zone), so a date written and read
    // back in one wrong unit cannot pass.
    EXPECT_NEAR(columnOf(mainDatabase(), QStringLiteral("SELECT rollDate FROM SqEvent WHERE primaryKey = %1").arg(harbour->idValue()))
                    .toDouble(),
                fixtures::iPhotoDateValue(harbourDate, fixtures::writerTimeZone(alphaWith(0))), 1.0 / 86400.0);
    EXPECT_EQ(dunesBack->name(), QStringLiteral("Dunes"));
    EXPECT_TRUE(dunesBack->comment().isEmpty());
    ASSERT_TRUE(dunesBack->date());
    EXPECT_NEAR(dunesBack->date()->timeIntervalSinceReferenceDate(), plain->date()->timeIntervalSinceReferenceDate(), 1.0);
}

// Without places copied iPhoto is asked for no place, not even of a photo
// with both coordinates, and a new user place stays out of the library:
// the event that names it is logged and not placed there.
TEST_P(VLCommitVersion8, withoutPlacesCopiedNothingIsGeocodedNorPlaced)
{
    prepare(alphaWith(1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLPhoto* photo = newPhoto(*archive, QStringLiteral("Harbour 1"));
    photo->setLatitudeValue(48.38f);
    photo->setLongitudeValue(-4.49f);
    VLEvent* harbour = newEvent(*archive, QStringLiteral("Harbour"), {photo});
    VLPlace* quay = newPlace(*archive, QStringLiteral("Quay"), 45, true, placeWithID(*archive, BrestID));
    harbour->addPlacesObject(quay);
    const std::int64_t userPlacesBefore = columnOf(mainDatabase(), QStringLiteral("SELECT count(*) FROM SqUserPlace")).toInt64();

    const auto commit = commitFor(archive);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    ASSERT_FALSE(harbour->hasTemporaryID());
    EXPECT_EQ(commit->placeLookups(), QStringList());
    EXPECT_TRUE(commit->events().filter(QStringLiteral("geoc")).isEmpty());
    EXPECT_EQ(log->count(QStringLiteral("The place “Quay” is not in the library, so the event “Harbour” is not placed there")), 1);

    quitAndCheckDatabases();
    EXPECT_EQ(columnOf(mainDatabase(), QStringLiteral("SELECT count(*) FROM SqUserPlace")).toInt64(), userPlacesBefore);
    EXPECT_EQ(placeColumns(harbour->idValue()), QStringList());
}

// The edit state and edit list of new photos, written once iPhoto has
// quit: for a photo whose edited version was copied, and for one whose
// thumbnail only needs a refresh (turned, not edited); nothing for a photo
// that needs neither. A photo without edit list or raw method version has
// none afterwards.
TEST_P(VLCommitVersion8, editStatesAndEditListsOfNewPhotosReachTheDatabases)
{
    prepare(alphaWith(1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    const QByteArray editList("crop 0.1 0.1 0.8 0.8");

    VLPhoto* withList = newPhoto(*archive, QStringLiteral("Edited 1"), true);
    withList->setEditStateValue(4);
    withList->setEditListData(editList);
    withList->setRawMethodVersion(QStringLiteral("3"));
    VLPhoto* withoutList = newPhoto(*archive, QStringLiteral("Edited 2"), true);
    withoutList->setEditStateValue(2);
    VLPhoto* turned = newPhoto(*archive, QStringLiteral("Turned"));
    turned->setRotationValue(90);
    VLPhoto* untouched = newPhoto(*archive, QStringLiteral("Untouched"));
    newEvent(*archive, QStringLiteral("Edits"), {withList, withoutList, turned, untouched});

    const auto commit = commitFor(archive);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    for (VLPhoto* photo : {withList, withoutList, turned, untouched})
        ASSERT_FALSE(photo->hasTemporaryID()) << photo->name().toStdString();
    EXPECT_EQ(commit->events().filter(QStringLiteral("EDIT")).size(), 2) << "the two edited photos, not the others";

    quitAndCheckDatabases();
    const auto editStateOf = [&](VLPhoto* photo) {
        return columnOf(mainDatabase(), QStringLiteral("SELECT editState FROM SqPhotoInfo WHERE primaryKey = %1").arg(photo->idValue()));
    };
    const auto editRowOf = [&](VLPhoto* photo) {
        return placetest::rowsOf(auxDatabase(), QStringLiteral("SELECT editListDictionary, rawMethodVersion FROM SqPhotoInfoEdit "
                                                               "WHERE primaryKey = %1")
                                                    .arg(photo->idValue()));
    };
    EXPECT_EQ(editStateOf(withList).toInt64(), 4);
    const auto listRows = editRowOf(withList);
    ASSERT_EQ(listRows.size(), 1u);
    EXPECT_EQ(listRows[0].at(QStringLiteral("editListDictionary")).toData(), editList);
    EXPECT_EQ(listRows[0].at(QStringLiteral("rawMethodVersion")).toInt64(), 3);

    EXPECT_EQ(editStateOf(withoutList).toInt64(), 2);
    for (const auto& row : editRowOf(withoutList)) {
        EXPECT_TRUE(row.at(QStringLiteral("editListDictionary")).isNull());
        EXPECT_TRUE(row.at(QStringLiteral("rawMethodVersion")).isNull());
    }

    EXPECT_EQ(editStateOf(turned).toInt64(), 4) << "its edit state, so iPhoto draws its thumbnail anew";
    EXPECT_NE(editStateOf(untouched).toInt64(), 4) << "nothing written for a photo that needs neither";
}

// A reverse geocode iPhoto refuses is logged, and the photo's edited
// version is still copied and its edit state written.
TEST_P(VLCommitVersion8, aRefusedGeocodeIsLoggedAndTheEditFollows)
{
    prepare(alphaWith(1));
    testControls.reset();
    testControls = std::make_unique<iphotostandintest::ScopedVariable>("VARNEL_STANDIN_TEST_CONTROLS",
                                                                       QByteArrayLiteral("event iPho/geoc 1 refuse -1700"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLPhoto* photo = newPhoto(*archive, QStringLiteral("Edited 1"), true);
    photo->setEditStateValue(2);
    photo->setLatitudeValue(48.38f);
    photo->setLongitudeValue(-4.49f);
    newEvent(*archive, QStringLiteral("Edits"), {photo});

    const auto commit = commitFor(archive);
    commit->setCopyPlaces(true);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    ASSERT_FALSE(photo->hasTemporaryID());
    EXPECT_EQ(log->count(QStringLiteral("An error occurred (-1700)")), 1) << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(commit->events().filter(QStringLiteral("EDIT")).size(), 1);

    quitAndCheckDatabases();
    EXPECT_EQ(columnOf(mainDatabase(), QStringLiteral("SELECT editState FROM SqPhotoInfo WHERE primaryKey = %1").arg(photo->idValue()))
                  .toInt64(),
              2);
}

// Album order through scripting, one commit over several albums:
//   - an album iPhoto no longer has: its fetch fails, error 1604 is logged
//     and the next albums are still put in order;
//   - reordered with a sort order of its own: set to manual, emptied and
//     refilled in the snapshot's order, the sort order set back; a photo
//     whose import failed (a temporary id) is left out, not sent;
//   - grown at its end, so iPhoto's order equals the snapshot's once the
//     photo is added: not emptied, but its sort order is still set to
//     manual and back;
//   - in manual order already and reordered: no sort order is sent;
//   - unchanged, or a folder whose list changed: not touched.
TEST_P(VLCommitVersion8, changedAlbumsGetTheSnapshotsOrderThroughScripting)
{
    fixtures::LibraryDescription description = alphaWith(4);
    constexpr std::int64_t CoastID = 103;
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"),
         .photos = {1, 2, 3, 4}},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
        {.id = GoneID, .name = QStringLiteral("Gone"), .siblingOrder = 1, .photos = {1, 2}},
        {.id = TripsID, .name = QStringLiteral("Trips"), .siblingOrder = 2, .attributes = Value(albumAttributes(1)),
         .photos = {1, 2, 3}},
        {.id = WalksID, .name = QStringLiteral("Walks"), .siblingOrder = 3, .attributes = Value(albumAttributes(2)),
         .photos = {2}},
        {.id = ShoreID, .name = QStringLiteral("Shore"), .siblingOrder = 4, .attributes = Value(albumAttributes(3)),
         .photos = {3, 1}},
        {.id = CoastID, .name = QStringLiteral("Coast"), .siblingOrder = 5, .photos = {1, 2}},
        {.id = FolderID, .className = QStringLiteral("FolderAlbum"), .name = QStringLiteral("Places"), .siblingOrder = 6,
         .photos = {1, 2}},
    };
    prepare(description);
    const auto archive = read();
    ASSERT_TRUE(archive);
    const auto setOrder = [&](std::int64_t album, const std::vector<std::int64_t>& ids) {
        VLAlbum* found = archive->albumWithID(album);
        ASSERT_TRUE(found) << album;
        auto list = std::make_shared<VLIDList>();
        for (std::int64_t id : ids)
            list->addId(id);
        found->setPhotoIDList(list);
        found->flushCachedPhotos();
    };
    // A new photo without a file: nothing to import, so it keeps its temporary id.
    VLPhoto* fileless = VLPhoto::insertInManagedObjectContext(archive->managedObjectContext().get());
    fileless->setIdValue(archive->createTemporaryObjectID());
    fileless->setName(QStringLiteral("Lost"));
    fileless->setShowInLibraryValue(true);
    newEvent(*archive, QStringLiteral("Lost"), {fileless});
    setOrder(GoneID, {2, 1});
    setOrder(TripsID, {3, fileless->idValue(), 1, 2});
    setOrder(WalksID, {2, 4});
    setOrder(CoastID, {2, 1});
    setOrder(FolderID, {2, 1});
    ASSERT_EQ(archive->albumWithID(FolderID)->containerType(), platform::FourCharCode("fldr"));
    // Gone is deleted in iPhoto after the snapshot was read.
    {
        platform::SqliteDatabase database(mainDatabase());
        platform::ErrorPtr error;
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("DELETE FROM AlbumsPhotosJoin WHERE sqAlbum = %1").arg(GoneID), {}, &error));
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("DELETE FROM SqAlbum WHERE primaryKey = %1").arg(GoneID), {}, &error));
    }

    const auto commit = commitFor(archive);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    EXPECT_TRUE(fileless->hasTemporaryID());
    const QStringList expectedEvents{
        QStringLiteral("add 101 4"),  // the base's addition of the new member
        QStringLiteral("sortOrder 100 0"), QStringLiteral("remove 100"),      QStringLiteral("add 100 3,1,2"),
        QStringLiteral("sortOrder 100 1"), QStringLiteral("sortOrder 101 0"), QStringLiteral("sortOrder 101 2"),
        QStringLiteral("remove 103"),      QStringLiteral("add 103 2,1"),
    };
    EXPECT_EQ(commit->albumEvents(), expectedEvents);
    EXPECT_EQ(log->count(QStringLiteral("Could not rearrange photos in the album “Gone” in the correct order")), 1)
        << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->count(QStringLiteral("(1604)")), 1);
    for (const char* name : {"Gone", "Trips", "Walks", "Coast"})
        EXPECT_EQ(log->count(QStringLiteral("Rearranging photos in album “%1” to the correct order").arg(QLatin1String(name))), 1)
            << name;
    EXPECT_EQ(log->count(QStringLiteral("Rearranging photos in album")), 4);

    quitAndCheckDatabases();
    const struct
    {
        const char* why;
        std::int64_t album;
        std::vector<std::int64_t> order;
        std::int64_t sortOrder;
    } rows[] = {
        {"reordered, its sort order set back", TripsID, {3, 1, 2}, 1},
        {"grown at its end", WalksID, {2, 4}, 2},
        {"unchanged", ShoreID, {3, 1}, 3},
        {"in manual order", CoastID, {2, 1}, 0},
        {"a folder", FolderID, {1, 2}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(albumOrder(mainDatabase(), row.album), row.order);
        EXPECT_EQ(sortOrderOf(mainDatabase(), row.album), row.sortOrder);
    }
}

// What a killed run left in the album order journal is finished by the
// next commit before its own albums, only where the album still holds what a
// kill can leave; the journal never holds more than what is unfinished.
TEST_P(VLCommitVersion8, aReorderLeftInTheJournalIsFinishedOnlyWhereTheKillLeftIt)
{
    const auto entry = [](std::int64_t album, std::vector<std::int64_t> photos, std::vector<std::int64_t> before,
                          std::int64_t sortOrder) {
        const auto ids = [](const std::vector<std::int64_t>& list) {
            platform::ValueArray array;
            for (std::int64_t id : list)
                array.push_back(Value(id));
            return Value(array);
        };
        return Value(platform::ValueDictionary{{QStringLiteral("album"), Value(album)},
                                               {QStringLiteral("photos"), ids(photos)},
                                               {QStringLiteral("photosBefore"), ids(before)},
                                               {QStringLiteral("sortOrder"), Value(sortOrder)}});
    };
    const auto journal = [](std::vector<Value> entries) {
        return platform::dataFromPropertyList(
            Value(platform::ValueDictionary{{QStringLiteral("albums"), Value(platform::ValueArray(entries))}}),
            platform::PropertyListFormat::Xml, nullptr);
    };
    const struct
    {
        const char* why;
        std::vector<std::int64_t> tripsHolds;  // Trips in the library when the commit starts, sort order 0
        QByteArray journal;
        bool tripsGoneFromIPhoto;  // deleted after the snapshot was read
        std::vector<std::int64_t> tripsOrder;
        std::int64_t tripsSortOrder;
        bool journalKept;
        bool setAside;
        const char* logged;
        std::int64_t tripsSortOrderAtStart = 0;
    } rows[] = {
        {"emptied by the kill, refilled", {}, journal({entry(TripsID, {3, 1, 2}, {1, 2, 3}, 1)}), false, {3, 1, 2}, 1,
         false, false, "Finishing the reordering of the album “Trips” that an earlier commit left unfinished"},
        {"a photo gone from the library, the rest refilled", {3}, journal({entry(TripsID, {3, 4, 1, 2}, {1, 2, 3, 4}, 1)}),
         false, {3, 1, 2}, 1, false, false, "Finishing the reordering"},
        {"changed by the user since, left alone", {2, 3}, journal({entry(TripsID, {3, 1, 2}, {1, 2, 3}, 1)}), false, {2, 3},
         0, false, false, "The album “Trips” changed since an earlier commit left its reordering unfinished; it is left as it is"},
        {"an album no longer in the library", {1}, journal({entry(99, {1}, {}, 2)}), false, {1}, 0, false, false,
         "The album 99, whose reordering an earlier commit left unfinished, is no longer in the library"},
        {"iPhoto cannot reach the album: kept for the next commit", {}, journal({entry(TripsID, {3, 1, 2}, {1, 2, 3}, 1)}),
         true, {}, 0, true, false, "Could not rearrange photos in the album “Trips” in the correct order"},
        {"not a property list", {}, QByteArray("<plist><dict><key>albums"), false, {}, 0, false, true,
         "could not be read"},
        {"an id that is not a number", {}, journal({entry(TripsID, {3, 1, 2}, {}, 1)}).replace("<integer>3</integer>",
                                                                                             "<string>../3</string>"),
         false, {}, 0, false, true, "could not be read"},
        {"killed before its sort order was made manual, refilled", {1, 2, 3},
         journal({entry(TripsID, {3, 1, 2}, {1, 2, 3}, 1)}), false, {3, 1, 2}, 1, false, false, "Finishing the reordering",
         1},
        {"killed after its sort order was made manual, refilled", {2, 3, 1},
         journal({entry(TripsID, {3, 1, 2}, {1, 2, 3}, 1)}), false, {3, 1, 2}, 1, false, false, "Finishing the reordering"},
        {"its manual order rearranged by the user since, left alone", {2, 1, 3},
         journal({entry(TripsID, {3, 1, 2}, {1, 2, 3}, 0)}), false, {2, 1, 3}, 0, false, false,
         "The album “Trips” changed since an earlier commit left its reordering unfinished; it is left as it is"},
        {"a sort order chosen by the user since, left alone", {3, 1, 2},
         journal({entry(TripsID, {3, 1, 2}, {1, 2, 3}, 1)}), false, {3, 1, 2}, 2, false, false,
         "The album “Trips” changed since an earlier commit left its reordering unfinished; it is left as it is", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        fixtures::LibraryDescription description = alphaWith(3);
        for (auto& album : description.albums)
            if (album.id == TripsID) {
                album.photos = row.tripsHolds;
                album.attributes = Value(albumAttributes(row.tripsSortOrderAtStart));
            }
        prepare(description);
        log = std::make_shared<vloperationtest::LineCapture>();
        const QString path = QDir(alphaPath).filePath(QStringLiteral("AlbumOrder.varnjournal"));
        testsupport::writeFile(path, row.journal);
        const auto archive = read();
        ASSERT_TRUE(archive);
        if (row.tripsGoneFromIPhoto) {
            platform::SqliteDatabase database(mainDatabase());
            platform::ErrorPtr error;
            ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("DELETE FROM AlbumsPhotosJoin WHERE sqAlbum = %1").arg(TripsID), {}, &error));
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("DELETE FROM SqAlbum WHERE primaryKey = %1").arg(TripsID), {}, &error));
        }
        const auto commit = commitFor(archive);
        run(commit, archive);
        EXPECT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
        EXPECT_EQ(log->count(QString::fromUtf8(row.logged)), 1) << log->lines().join(u'\n').toStdString();
        quitAndCheckDatabases();
        EXPECT_EQ(albumOrder(mainDatabase(), TripsID), row.tripsOrder);
        if (!row.tripsGoneFromIPhoto) {
            EXPECT_EQ(sortOrderOf(mainDatabase(), TripsID), row.tripsSortOrder);
        }
        EXPECT_EQ(albumOrder(mainDatabase(), WalksID), std::vector<std::int64_t>{2}) << "other albums untouched";
        EXPECT_EQ(QFileInfo::exists(path), row.journalKept);
        if (row.journalKept) {
            EXPECT_EQ(testsupport::readFile(path), row.journal);
        }
        EXPECT_EQ(QFileInfo::exists(path + QStringLiteral(".malformed")), row.setAside);
        if (row.setAside) {
            EXPECT_EQ(testsupport::readFile(path + QStringLiteral(".malformed")), row.journal);
        }
    }
}

// The steps around iPhoto's run, with faces and places copied: before
// iPhoto opens the library the two face databases are backed up, then the
// places made; after it the statements run, then the face databases are put
// back (face.db first) from this run's backups, whatever an earlier run
// left beside them and whatever iPhoto wrote meanwhile, then faces are
// copied and their tiles rebuilt.
TEST_P(VLCommitVersion8, facesAreBackedUpBeforePlacesAndPutBackAfterTheStatements)
{
    prepare(alphaWith(1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    const QString faces = alpha->iPhoto8FacesDatabasePath();
    const QString blobs = alpha->iPhoto8FaceBlobDatabasePath();
    const auto namesIn = [](const QString& path) {
        QStringList names;
        for (const auto& row : placetest::rowsOf(path, QStringLiteral("SELECT name FROM face_name ORDER BY name")))
            names << row.at(QStringLiteral("name")).toString();
        return names;
    };
    const auto addName = [](const QString& path, const QString& name) {
        platform::SqliteDatabase database(path);
        platform::ErrorPtr error;
        EXPECT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
        EXPECT_TRUE(database.executeUpdate(QStringLiteral("INSERT INTO face_name (name) VALUES (?)"), {Value(name)}, &error))
            << describe(error);
    };
    ASSERT_EQ(namesIn(faces), QStringList{QStringLiteral("Ann")});
    // An earlier run's backup, of a face database since changed.
    ASSERT_TRUE(QFile::copy(faces, faces + QStringLiteral(".varnbak")));
    addName(faces + QStringLiteral(".varnbak"), QStringLiteral("Stale"));
    VLPhoto* both = newPhoto(*archive, QStringLiteral("Harbour 1"));
    VLEvent* harbour = newEvent(*archive, QStringLiteral("Harbour"), {both});
    harbour->addPlacesObject(newPlace(*archive, QStringLiteral("Quay"), 45, true, placeWithID(*archive, BrestID)));

    const auto observer = std::make_shared<CommitObserver>();
    // iPhoto's own change to its face database while it runs.
    observer->setAction(QStringLiteral("correctAlbumOrdering"), [&](VLCommitChangesOperation&) {
        addName(faces, QStringLiteral("During"));
        return platform::ErrorPtr();
    });
    const auto commit = std::make_shared<Version8Commit>(archive, observer);
    commit->setCopyFaces(true);
    commit->setCopyPlaces(true);
    EXPECT_FALSE(commit->didBackupFacesDatabase());
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    EXPECT_TRUE(commit->didBackupFacesDatabase());

    // The lines that mark each step, in the order written.
    const QStringList marks{
        QStringLiteral("Backing up %1").arg(faces),
        QStringLiteral("Backing up %1").arg(blobs),
        QStringLiteral("Copying place information…"),
        QStringLiteral("Restoring photo attributes…"),
        QStringLiteral("Restoring faces database from %1.varnbak").arg(faces),
        QStringLiteral("Restoring faces database from %1.varnbak").arg(blobs),
        QStringLiteral("Copying faces…"),
        QStringLiteral("Regenerating face thumbnails…"),
    };
    QStringList seen;
    for (const QString& line : log->lines())
        for (const QString& mark : marks)
            if (line.contains(mark) && (seen.isEmpty() || seen.back() != mark))
                seen << mark;
    EXPECT_EQ(seen, marks) << log->lines().join(u'\n').toStdString();

    quitAndCheckDatabases();
    EXPECT_EQ(namesIn(faces), QStringList{QStringLiteral("Ann")}) << "this run's backup, not the stale one nor iPhoto's";
    EXPECT_FALSE(QFileInfo::exists(faces + QStringLiteral(".varnbak")));
    EXPECT_FALSE(QFileInfo::exists(blobs + QStringLiteral(".varnbak")));
}

// A commit whose work is the test's body, on the commit's thread.
class BodyCommit : public VLCommitChangesVersion8Operation
{
public:
    using Body = std::function<platform::ErrorPtr(BodyCommit& commit)>;
    BodyCommit(std::shared_ptr<VLArchive> archive, Body body)
        : VLCommitChangesVersion8Operation(std::move(archive)), m_body(std::move(body))
    {
    }
    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        platform::setError(error, m_body(*this));
        return {};
    }
    using VLCommitChangesVersion8Operation::backupFacesDatabaseForLibrary;
    using VLCommitChangesVersion8Operation::restoreFacesDatabaseForLibrary;

private:
    Body m_body;
};

// The face databases are put back only when this run backed both up: a
// failed backup of either, or a backup that failed after an earlier good
// one of the same commit, leaves the restore doing nothing, so an older
// ".varnbak" never replaces the library's faces.
TEST_P(VLCommitVersion8, onlyThisRunsCompleteBackupIsEverPutBack)
{
    prepare(alphaWith(1));
    const QString faces = alpha->iPhoto8FacesDatabasePath();
    const QString blobs = alpha->iPhoto8FaceBlobDatabasePath();
    const QByteArray original = testsupport::readFile(faces);
    const QByteArray originalBlobs = testsupport::readFile(blobs);
    const struct
    {
        const char* why;
        QStringList blocked;  // databases whose backup cannot be written
        bool backUpTwice;     // a good backup first, then one with the blocks
        bool staleBackups;    // backups an earlier run left
        bool expectBackedUp;
    } rows[] = {
        {"both backed up", {}, false, false, true},
        {"face.db's backup fails", {faces}, false, true, false},
        {"face_blob.db's backup fails", {blobs}, false, true, false},
        {"a good backup, then a failed one", {blobs}, true, false, false},
        {"no backup in this run, an earlier run's left", {}, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        testsupport::writeFile(faces, original);
        testsupport::writeFile(blobs, originalBlobs);
        for (const QString& path : {faces, blobs}) {
            QFile::remove(path + QStringLiteral(".varnbak"));
            QDir(path + QStringLiteral(".varnbak.part")).removeRecursively();
            if (row.staleBackups)
                testsupport::writeFile(path + QStringLiteral(".varnbak"), QByteArray("an earlier run's backup"));
        }
        const bool backsUp = !row.blocked.isEmpty() || row.expectBackedUp;
        bool backedUp = false;
        const auto commit = std::make_shared<BodyCommit>(std::make_shared<VLArchive>(alpha), [&](BodyCommit& self) {
            platform::ErrorPtr error;
            if (row.backUpTwice) {
                EXPECT_EQ(self.backupFacesDatabaseForLibrary(alpha), nullptr);
            }
            for (const QString& path : row.blocked)
                QDir().mkpath(path + QStringLiteral(".varnbak.part"));
            if (backsUp)
                error = self.backupFacesDatabaseForLibrary(alpha);
            EXPECT_EQ(error != nullptr, !row.blocked.isEmpty()) << describe(error);
            backedUp = self.didBackupFacesDatabase();
            // What iPhoto writes while it runs.
            testsupport::writeFile(faces, QByteArray("iPhoto's faces"));
            testsupport::writeFile(blobs, QByteArray("iPhoto's face images"));
            return self.restoreFacesDatabaseForLibrary(alpha);
        });
        ASSERT_TRUE(vloperationtest::runToEnd(commit));
        EXPECT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
        EXPECT_EQ(backedUp, row.expectBackedUp);
        if (row.expectBackedUp) {
            EXPECT_EQ(killtest::integrityOf(faces), QStringLiteral("ok"));
            EXPECT_EQ(killtest::integrityOf(blobs), QStringLiteral("ok"));
            EXPECT_EQ(columnOf(faces, QStringLiteral("SELECT group_concat(name) FROM face_name")), Value(QStringLiteral("Ann")));
        } else {
            EXPECT_TRUE(testsupport::readFile(faces) == QByteArray("iPhoto's faces")) << "left as iPhoto wrote it";
            EXPECT_TRUE(testsupport::readFile(blobs) == QByteArray("iPhoto's face images"));
        }
        for (const QString& path : {faces, blobs})
            QDir(path + QStringLiteral(".varnbak.part")).removeRecursively();
    }
    testsupport::writeFile(faces, original);
    testsupport::writeFile(blobs, originalBlobs);
}

// A key without a column in iPhoto's tables, or an object of an entity
// without a table, is a broken invariant of the model; no value queues
// nothing.
TEST_P(VLCommitVersion8, aKeyOrEntityWithoutSQLNameRaisesAndNoValueQueuesNothing)
{
    prepare(alphaWith(1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLPhoto* photo = archive->photoWithID(1);
    ASSERT_TRUE(photo && photo->image());
    VLCommitChangesVersion8Operation commit(archive);
    const struct
    {
        const char* why;
        VLManagedObject* object;
        QString key;
        QString reason;
    } rows[] = {
        {"a photo attribute without column", photo, QStringLiteral("rawMethodVersion"),
         QStringLiteral("No SQL table name found for key rawMethodVersion of entity VLPhoto")},
        {"an image file, which has no table", photo->image(), QStringLiteral("path"),
         QStringLiteral("No SQL table name found for entity VLImageFile")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        try {
            commit.addSQLStatementToSetValue(Value(QStringLiteral("3")), row.key, row.object);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& exception) {
            EXPECT_EQ(exception.reason(), row.reason);
        }
    }
    commit.addSQLStatementToSetValue(Value(), QStringLiteral("name"), photo);
    commit.addSQLStatementToSetValue(Value::null(), QStringLiteral("comment"), photo);
    EXPECT_TRUE(commit.executeSQLStatementOperations().empty());
}

INSTANTIATE_TEST_SUITE_P(Version8, VLCommitVersion8, ::testing::Values("8.1.2"), versionName);

} // namespace vlcommitversion8tests
