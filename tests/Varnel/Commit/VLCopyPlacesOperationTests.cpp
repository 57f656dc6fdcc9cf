// Copying a snapshot's new places into its library, run as a commit runs it,
// over fixture libraries and libraries the stand-in made, both formats, and
// read back with the readers: new ancestors first and once, places no user
// place needs left alone, a failing parent skipping its children only, a
// cancel keeping what was made, and a version without a place database.

#include "Varnel/Commit/PlaceTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vlcopyplacesoperationtests {

using namespace placetest;
using platform::Value;

// A country with one city, as iPhoto's place lookup left them.
std::vector<fixtures::Place> francePlaces()
{
    return {{.id = 1, .defaultName = 11, .type = 1, .latitude = 46.6, .longitude = 2.4,
             .names = {{.id = 11, .string = QStringLiteral("France")}}},
            {.id = 17, .defaultName = 171, .type = 16, .latitude = 48.85, .longitude = 2.35, .parent = 1,
             .names = {{.id = 171, .string = QStringLiteral("Paris")}}}};
}

fixtures::LibraryDescription libraryWithPlaces(bool version9)
{
    fixtures::LibraryDescription library = version9 ? fixtures::sampleVersion9Library() : fixtures::sampleIPhoto8Library();
    library.places = francePlaces();
    return library;
}

QString defaultNameOf(const VLPlace* place)
{
    return place && place->defaultName() ? place->defaultName()->string() : QString();
}

class VLCopyPlacesOperationTest : public PlaceTest
{
protected:
    static QString databaseOf(VLArchive& archive)
    {
        const auto library = archive.library();
        return QFileInfo::exists(library->mainDatabasePath()) ? library->mainDatabasePath()
                                                              : library->currentIPhoto9PropertiesDatabasePath();
    }
    static QString placeTable(VLArchive& archive)
    {
        return databaseOf(archive).endsWith(QLatin1String("iPhotoMain.db")) ? QStringLiteral("SqPlace")
                                                                            : QStringLiteral("RKPlace");
    }
    static Value countOf(VLArchive& archive, const QString& table)
    {
        return valueOf(databaseOf(archive), QStringLiteral("SELECT count(*) FROM %1").arg(table));
    }
    // The place of the snapshot read anew whose default name is `name`.
    static VLPlace* placeNamed(VLArchive& archive, const QString& name)
    {
        for (platform::ManagedObject* object :
             archive.fetchAllObjectsForEntityName(QStringLiteral("VLPlace")).value_or(std::vector<platform::ManagedObject*>{})) {
            auto* place = dynamic_cast<VLPlace*>(object);
            if (place && defaultNameOf(place) == name)
                return place;
        }
        return nullptr;
    }
};

// Nothing new: the database is opened and closed, nothing is written.
TEST_F(VLCopyPlacesOperationTest, aSnapshotWithoutNewPlacesWritesNothing)
{
    for (const bool version9 : {false, true}) {
        SCOPED_TRACE(version9 ? "iPhoto 9" : "iPhoto 8");
        const QString path = build(libraryWithPlaces(version9));
        const auto archive = read(path);
        ASSERT_TRUE(archive);
        // iPhoto makes the lock file when it first opens a library; so does the write lock.
        if (!QFileInfo::exists(archive->library()->libraryLockPath()))
            testsupport::writeFile(archive->library()->libraryLockPath(), QByteArray());
        const readertest::LibraryFingerprint before = readertest::LibraryFingerprint::of(path);
        m_log->clear();
        EXPECT_EQ(copyPlaces(archive), nullptr);
        const readertest::LibraryFingerprint after = readertest::LibraryFingerprint::of(path);
        EXPECT_TRUE(after == before) << after.differencesFrom(before).toStdString();
        // The information line (the progress message may add a debug line of the same text).
        EXPECT_FALSE(logLines(QStringLiteral("Copying place information…")).isEmpty());
        EXPECT_TRUE(logLines(QStringLiteral("Copying place info for")).isEmpty());
    }
}

// A new user place under a new city: the city first, then the user place,
// each given its library identifier; read back, both are there (iPhoto 8
// keeps the hierarchy: the user place's city column names the new city,
// its country column the country above). Libraries from the fixtures, with
// an existing country, and from the stand-in, where the country is new too.
TEST_F(VLCopyPlacesOperationTest, aNewUserPlaceComesAfterItsNewCityAndReadsBackInItsHierarchy)
{
    const struct
    {
        const char* what;
        QString path;
        bool version9;
        bool countryExists;
    } rows[] = {
        {"fixture, iPhoto 8", build(libraryWithPlaces(false)), false, true},
        {"fixture, iPhoto 9", build(libraryWithPlaces(true)), true, true},
        {"stand-in, iPhoto 8", standInLibrary(QStringLiteral("8.1.2")), false, false},
        {"stand-in, iPhoto 9", standInLibrary(QStringLiteral("9.4.3")), true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto archive = read(row.path);
        ASSERT_TRUE(archive);
        VLPlace* country = row.countryExists ? placeWithID(*archive, 1)
                                             : addPlace(*archive, {.names = {QStringLiteral("France")}, .type = 1,
                                                                   .latitude = 46.6f, .longitude = 2.4f});
        ASSERT_TRUE(country);
        VLPlace* city = addPlace(*archive, {.names = {QStringLiteral("Lyon")}, .type = 16, .latitude = 45.76f,
                                            .longitude = 4.84f, .minLatitude = 45.7f, .maxLatitude = 45.8f,
                                            .minLongitude = 4.8f, .maxLongitude = 4.9f, .parent = country});
        VLPlace* home = addPlace(*archive, {.names = {QStringLiteral("Home")}, .type = 45, .userDefined = true,
                                            .latitude = 45.75f, .longitude = 4.85f, .minLatitude = 45.749f,
                                            .maxLatitude = 45.751f, .minLongitude = 4.849f, .maxLongitude = 4.851f,
                                            .parent = city});
        m_log->clear();
        const platform::ErrorPtr error = copyPlaces(archive);
        EXPECT_EQ(error, nullptr) << error->description().toStdString();
        ASSERT_GT(city->idValue(), 0);
        ASSERT_GT(home->idValue(), 0);
        ASSERT_GT(country->idValue(), 0);
        const QStringList copied = logLines(QStringLiteral("Copying place info for"));
        const QStringList expected = row.countryExists
            ? QStringList{QStringLiteral("Copying place info for “Lyon”"), QStringLiteral("Copying place info for “Home”")}
            : QStringList{QStringLiteral("Copying place info for “France”"), QStringLiteral("Copying place info for “Lyon”"),
                          QStringLiteral("Copying place info for “Home”")};
        ASSERT_EQ(copied.size(), expected.size()) << copied.join(u'\n').toStdString();
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(copied[i].contains(expected[i])) << copied[i].toStdString();

        if (!row.version9) {
            const auto user = rowsOf(databaseOf(*archive),
                                     QStringLiteral("SELECT * FROM SqUserPlace WHERE primaryKey=%1").arg(home->idValue()));
            ASSERT_EQ(user.size(), 1u);
            EXPECT_EQ(user[0].at("city"), Value(city->idValue()));
            EXPECT_EQ(user[0].at("country"), Value(country->idValue()));
        }

        const auto again = read(row.path);
        ASSERT_TRUE(again);
        VLPlace* homeAgain = placeNamed(*again, QStringLiteral("Home"));
        VLPlace* cityAgain = placeNamed(*again, QStringLiteral("Lyon"));
        ASSERT_TRUE(homeAgain);
        ASSERT_TRUE(cityAgain);
        EXPECT_TRUE(homeAgain->userDefinedValue());
        EXPECT_FALSE(cityAgain->userDefinedValue());
        EXPECT_EQ(cityAgain->idValue(), city->idValue());
        EXPECT_NEAR(cityAgain->latitudeValue(), 45.75, 0.01);
        if (row.version9) {
            EXPECT_EQ(homeAgain->idValue(), home->idValue());
            EXPECT_EQ(placeNamed(*again, QStringLiteral("France"))->idValue(), country->idValue());
        } else {
            EXPECT_EQ(homeAgain->adjustedIDValue(), home->idValue());
            ASSERT_EQ(homeAgain->parent(), cityAgain);
            ASSERT_TRUE(cityAgain->parent());
            EXPECT_EQ(cityAgain->parent()->idValue(), country->idValue());
            EXPECT_EQ(defaultNameOf(cityAgain->parent()), QStringLiteral("France"));
        }
    }
}

// Two user places under one new parent make the parent once; a new place
// that no user place lies in is left alone with its temporary id.
TEST_F(VLCopyPlacesOperationTest, aNewParentIsMadeOnceAndPlacesNoUserPlaceNeedsAreLeftAlone)
{
    for (const bool version9 : {false, true}) {
        SCOPED_TRACE(version9 ? "iPhoto 9" : "iPhoto 8");
        m_log->clear();
        const auto archive = read(build(libraryWithPlaces(version9)));
        ASSERT_TRUE(archive);
        const QString table = placeTable(*archive);
        const Value placesBefore = countOf(*archive, table);
        VLPlace* city = addPlace(*archive, {.names = {QStringLiteral("Lyon")}, .type = 16, .latitude = 45.76f,
                                            .longitude = 4.84f, .parent = placeWithID(*archive, 1)});
        VLPlace* home = addPlace(*archive, {.names = {QStringLiteral("Home")}, .type = 45, .userDefined = true,
                                            .latitude = 45.75f, .longitude = 4.85f, .parent = city});
        VLPlace* work = addPlace(*archive, {.names = {QStringLiteral("Work")}, .type = 45, .userDefined = true,
                                            .latitude = 45.77f, .longitude = 4.83f, .parent = city});
        VLPlace* unused = addPlace(*archive, {.names = {QStringLiteral("Grenoble")}, .type = 16, .latitude = 45.19f,
                                              .longitude = 5.72f, .parent = placeWithID(*archive, 1)});
        const std::int64_t unusedID = unused->idValue();
        EXPECT_EQ(copyPlaces(archive), nullptr);
        EXPECT_GT(home->idValue(), 0);
        EXPECT_GT(work->idValue(), 0);
        EXPECT_EQ(unused->idValue(), unusedID);
        EXPECT_EQ(logLines(QStringLiteral("Copying place info for “Lyon”")).size(), 1);
        EXPECT_TRUE(logLines(QStringLiteral("Grenoble")).isEmpty());
        // iPhoto 9 keeps user places among its places; iPhoto 8 apart.
        EXPECT_EQ(countOf(*archive, table), Value(placesBefore.toInt64() + (version9 ? 3 : 1)));
        if (!version9) {
            const auto users = rowsOf(databaseOf(*archive), QStringLiteral("SELECT city FROM SqUserPlace"));
            ASSERT_EQ(users.size(), 2u);
            EXPECT_EQ(users[0].at("city"), Value(city->idValue()));
            EXPECT_EQ(users[1].at("city"), Value(city->idValue()));
        }
    }
}

// A parent that cannot be made (its name rows fail) keeps its temporary id;
// the user places below it are not made and are logged; a user place
// elsewhere is still made, and the task ends without error.
TEST_F(VLCopyPlacesOperationTest, aFailingParentSkipsOnlyThePlacesBelowIt)
{
    fixtures::LibraryDescription version8 = libraryWithPlaces(false);
    version8.iPhoto8.leftOutColumns = {{QStringLiteral("SqPlaceName"), {QStringLiteral("language")}}};
    const auto archive = read(build(version8));
    ASSERT_TRUE(archive);
    VLPlace* city = addPlace(*archive, {.names = {QStringLiteral("Lyon")}, .type = 16, .latitude = 45.76f,
                                        .longitude = 4.84f, .parent = placeWithID(*archive, 1)});
    const std::int64_t cityID = city->idValue();
    VLPlace* home = addPlace(*archive, {.names = {QStringLiteral("Home")}, .type = 45, .userDefined = true, .parent = city});
    VLPlace* work = addPlace(*archive, {.names = {QStringLiteral("Work")}, .type = 45, .userDefined = true, .parent = city});
    const std::int64_t homeID = home->idValue();
    VLPlace* cafe = addPlace(*archive, {.names = {QStringLiteral("Café")}, .type = 45, .userDefined = true,
                                        .latitude = 48.85f, .longitude = 2.35f, .parent = placeWithID(*archive, 17)});
    const Value usersBefore = countOf(*archive, QStringLiteral("SqUserPlace"));
    const Value placesBefore = countOf(*archive, QStringLiteral("SqPlace"));

    EXPECT_EQ(copyPlaces(archive), nullptr);
    EXPECT_EQ(city->idValue(), cityID);
    EXPECT_EQ(home->idValue(), homeID);
    EXPECT_LT(work->idValue(), 0);
    EXPECT_GT(cafe->idValue(), 0);
    EXPECT_EQ(countOf(*archive, QStringLiteral("SqPlace")), placesBefore);
    EXPECT_EQ(countOf(*archive, QStringLiteral("SqUserPlace")), Value(usersBefore.toInt64() + 1));
    EXPECT_EQ(logLines(QStringLiteral("Copying place info for “Lyon”")).size(), 1) << "a failed parent is tried once";
    EXPECT_EQ(logLines(QStringLiteral("Not copying place info for “Home”: its parent place “Lyon” could not be copied")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("Not copying place info for “Work”")).size(), 1);

    const auto user = rowsOf(databaseOf(*archive), QStringLiteral("SELECT * FROM SqUserPlace WHERE primaryKey=%1").arg(cafe->idValue()));
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].at("city"), Value(17ll));
}

// New places that lie in each other (a damaged source library's parents):
// the loop is logged and not followed; nothing of it is made.
TEST_F(VLCopyPlacesOperationTest, aLoopAmongNewParentsIsLoggedAndNotFollowed)
{
    const auto archive = read(build(libraryWithPlaces(false)));
    ASSERT_TRUE(archive);
    VLPlace* north = addPlace(*archive, {.names = {QStringLiteral("North")}, .type = 16});
    VLPlace* south = addPlace(*archive, {.names = {QStringLiteral("South")}, .type = 2, .parent = north});
    north->setParent(south);
    VLPlace* home = addPlace(*archive, {.names = {QStringLiteral("Home")}, .type = 45, .userDefined = true, .parent = north});
    const Value placesBefore = countOf(*archive, QStringLiteral("SqPlace"));
    EXPECT_EQ(copyPlaces(archive), nullptr);
    EXPECT_LT(home->idValue(), 0);
    EXPECT_LT(north->idValue(), 0);
    EXPECT_EQ(countOf(*archive, QStringLiteral("SqPlace")), placesBefore);
    EXPECT_EQ(logLines(QStringLiteral("contain it again")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("Not copying place info for “Home”")).size(), 1);
}

// A cancel while a place is being made ends the run before the next one;
// what was made is kept (committed) and reads back; the error is the cancel.
TEST_F(VLCopyPlacesOperationTest, aCancelEndsTheRunAtTheNextPlaceKeepingWhatWasMade)
{
    const QString path = build(libraryWithPlaces(false));
    const auto archive = read(path);
    ASSERT_TRUE(archive);
    std::vector<VLPlace*> users;
    for (const char* name : {"One", "Two", "Three"}) {
        users.push_back(addPlace(*archive, {.names = {QString::fromLatin1(name)}, .type = 45, .userDefined = true,
                                            .latitude = 48.85f, .longitude = 2.35f, .parent = placeWithID(*archive, 17)}));
    }
    std::weak_ptr<VLCopyPlacesOperation> running;
    m_log->hook = [&](const QString& line) {
        if (line.contains(QStringLiteral("Copying place info for “Two”")))
            if (const auto copy = running.lock())
                copy->cancel();
    };
    const platform::ErrorPtr error =
        copyPlaces(archive, [&](const std::shared_ptr<VLCopyPlacesOperation>& copy) { running = copy; });
    m_log->hook = nullptr;
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserCancelledError(error)) << error->description().toStdString();
    // In the snapshot's order of places, ascending ids: the newest temporary id first.
    EXPECT_GT(users[2]->idValue(), 0);
    EXPECT_GT(users[1]->idValue(), 0);
    EXPECT_LT(users[0]->idValue(), 0);

    const auto again = read(path);
    ASSERT_TRUE(again);
    EXPECT_TRUE(placeNamed(*again, QStringLiteral("Three")));
    EXPECT_TRUE(placeNamed(*again, QStringLiteral("Two")));
    EXPECT_FALSE(placeNamed(*again, QStringLiteral("One")));
}

// A library whose version the version table gives no place database: an
// error naming the library, nothing made.
TEST_F(VLCopyPlacesOperationTest, aVersionWithoutPlaceDatabaseIsAnErrorNamingTheLibrary)
{
    fixtures::LibraryDescription old;
    old.kind = fixtures::LibraryKind::AlbumData;
    old.version = QStringLiteral("7.1.5");
    const auto archive = makeArchive(makeLibrary(build(old), QStringLiteral("Old Library")));
    const platform::ErrorPtr error = copyPlaces(archive);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), VLErrorDomain);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("“Old Library”")))
        << error->localizedDescription().toStdString();
}

} // namespace vlcopyplacesoperationtests
