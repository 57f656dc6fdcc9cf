// The place databases of both formats over fixture libraries: which class the
// version table names, the rows a place gets (names, default name, centroid,
// R*Tree bounds, user-place columns from the nearest ancestor of each type),
// and a place whose rows cannot all be written leaving nothing behind.

#include "Varnel/Commit/PlaceTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLPlaceDatabase.h"
#include "Varnel/Source/Commit/VLVersion8PlaceDatabase.h"
#include "Varnel/Source/Commit/VLVersion9PlaceDatabase.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

namespace vlplacedatabasetests {

using namespace placetest;
using platform::Value;

// Ancestors as iPhoto's place lookup files them: a country, a province in it,
// a city in that, a point of interest (type 48) in the city and a smaller one
// (type 47) inside that.
std::vector<fixtures::Place> ancestorPlaces()
{
    return {
        {.id = 1, .defaultName = 11, .type = 1, .latitude = 46.6, .longitude = 2.4,
         .names = {{.id = 11, .string = QStringLiteral("France")}}},
        {.id = 5, .defaultName = 51, .type = 2, .latitude = 48.7, .longitude = 2.5, .parent = 1,
         .names = {{.id = 51, .string = QStringLiteral("Île-de-France")}}},
        {.id = 17, .defaultName = 171, .type = 16, .latitude = 48.85, .longitude = 2.35, .parent = 5,
         .names = {{.id = 171, .string = QStringLiteral("Paris")}}},
        {.id = 31, .defaultName = 311, .type = 48, .latitude = 48.861, .longitude = 2.336, .parent = 17,
         .names = {{.id = 311, .string = QStringLiteral("Louvre")}}},
        {.id = 30, .defaultName = 301, .type = 47, .latitude = 48.8605, .longitude = 2.3385, .parent = 31,
         .names = {{.id = 301, .string = QStringLiteral("Cour Carrée")}}},
    };
}

fixtures::LibraryDescription version8Library()
{
    fixtures::LibraryDescription library = fixtures::sampleIPhoto8Library();
    library.places = ancestorPlaces();
    return library;
}

fixtures::LibraryDescription version9Library()
{
    fixtures::LibraryDescription library = fixtures::sampleVersion9Library();
    library.places = ancestorPlaces();
    return library;
}

class VLPlaceDatabaseTest : public PlaceTest
{
protected:
    // The snapshot's library's place database, writable and open.
    std::shared_ptr<VLPlaceDatabase> openPlaces(VLArchive& archive)
    {
        auto places = VLPlaceDatabase::placeDatabaseForLibrary(archive.library(), false);
        EXPECT_TRUE(places);
        if (!places)
            return nullptr;
        places->setLogger(readertest::recordingLogger(m_log));
        const platform::ErrorPtr error = places->openDatabase();
        EXPECT_EQ(error, nullptr) << (error ? error->localizedDescription().toStdString() : std::string());
        return places;
    }

    static QString propertiesPath(VLArchive& archive) { return archive.library()->currentIPhoto9PropertiesDatabasePath(); }
    static QString mainPath(VLArchive& archive) { return archive.library()->mainDatabasePath(); }
};

// The version table's class for each format; none for a version without
// place tables; the abstract front refuses every operation by name.
TEST_F(VLPlaceDatabaseTest, theVersionTableNamesTheClassOfTheLibrarysFormat)
{
    fixtures::LibraryDescription old;
    old.kind = fixtures::LibraryKind::AlbumData;
    old.version = QStringLiteral("7.1.5");
    const struct
    {
        const char* what;
        QString path;
        const platform::Class* expected;
    } rows[] = {
        {"iPhoto 8.1.2", build(fixtures::sampleIPhoto8Library()), &VLVersion8PlaceDatabase::staticClass()},
        {"iPhoto 9.4.3", build(fixtures::sampleVersion9Library()), &VLVersion9PlaceDatabase::staticClass()},
        {"iPhoto 9.0", build(fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9, QStringLiteral("9.0"))),
         &VLVersion9PlaceDatabase::staticClass()},
        {"iPhoto 7.1.5, before places", build(old), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto places = VLPlaceDatabase::placeDatabaseForLibrary(makeLibrary(row.path), false);
        if (!row.expected) {
            EXPECT_FALSE(places);
            continue;
        }
        ASSERT_TRUE(places);
        EXPECT_EQ(&places->objectClass(), row.expected);
        EXPECT_FALSE(places->readOnly());
    }

    VLPlaceDatabase front(makeLibrary(rows[0].path), false);
    try {
        (void)front.openDatabase();
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Method openDatabase unimplemented by VLPlaceDatabase subclass VLPlaceDatabase"));
    }
}

// Version 9 opens Library.apdb first and leaves Properties.apdb alone when
// that fails.
TEST_F(VLPlaceDatabaseTest, version9OpensThePropertiesDatabaseOnlyAfterTheLibraryDatabase)
{
    fixtures::LibraryDescription library = version9Library();
    library.damage.missingDatabases = {fixtures::Database::Library};
    VLVersion9PlaceDatabase places(makeLibrary(build(library)), false);
    EXPECT_TRUE(places.openDatabase());
    EXPECT_FALSE(places.libraryDatabase()->isOpen());
    EXPECT_FALSE(places.propertiesDatabase()->isOpen());
}

// RKPlace, RKPlace_RTree and RKPlaceName rows of new places: the centroid
// puts the longitude first; a place without a default name leaves
// defaultName NULL; one without names gets no name row; one without a
// position has no centroid.
TEST_F(VLPlaceDatabaseTest, version9WritesThePlaceItsBoundsAndItsNames)
{
    const auto archive = read(build(version9Library()));
    ASSERT_TRUE(archive);
    const auto places = openPlaces(*archive);
    ASSERT_TRUE(places);
    const struct
    {
        const char* what;
        NewPlace place;
        Value defaultName;
        Value centroid;
        QStringList names;
    } rows[] = {
        {"a city with a default name",
         {.names = {QStringLiteral("Aosta")}, .type = 16, .latitude = 45.5f, .longitude = 7.25f,
          .minLatitude = 45.25f, .maxLatitude = 45.75f, .minLongitude = 7.0f, .maxLongitude = 7.5f},
         Value(QStringLiteral("Aosta")), Value(QStringLiteral("7.250000,45.500000")), {QStringLiteral("Aosta")}},
        {"two names, neither the default",
         {.names = {QStringLiteral("Val d'Aoste"), QStringLiteral("Aostatal")}, .type = 2, .latitude = 45.75f,
          .longitude = 7.375f, .minLatitude = 45.5f, .maxLatitude = 45.9f, .minLongitude = 6.8f, .maxLongitude = 7.9f,
          .noDefaultName = true},
         Value::null(), Value(QStringLiteral("7.375000,45.750000")),
         {QStringLiteral("Aostatal"), QStringLiteral("Val d'Aoste")}},
        {"no names", {.type = 47, .latitude = 45.0f, .longitude = 7.0f}, Value::null(),
         Value(QStringLiteral("7.000000,45.000000")), {}},
        {"no position", {.names = {QStringLiteral("Nowhere")}, .type = 45, .userDefined = true},
         Value(QStringLiteral("Nowhere")), Value::null(), {QStringLiteral("Nowhere")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        VLPlace* place = addPlace(*archive, row.place);
        platform::ErrorPtr error;
        const std::int64_t id = places->createPlace(place, &error);
        ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
        ASSERT_GT(id, 0);
        const QString path = propertiesPath(*archive);
        const auto rkPlace = rowsOf(path, QStringLiteral("SELECT * FROM RKPlace WHERE modelId=%1").arg(id));
        ASSERT_EQ(rkPlace.size(), 1u);
        const platform::ValueDictionary& r = rkPlace[0];
        EXPECT_EQ(r.at("defaultName"), row.defaultName);
        EXPECT_EQ(r.at("centroid"), row.centroid);
        EXPECT_EQ(r.at("isLowest"), Value(0ll));
        EXPECT_EQ(r.at("type"), Value(static_cast<long long>(row.place.type)));
        EXPECT_EQ(r.at("userDefined"), Value(row.place.userDefined ? 1ll : 0ll));
        const QString uuid = r.at("uuid").toString();
        EXPECT_EQ(uuid.size(), 24) << uuid.toStdString();
        EXPECT_TRUE(uuid.endsWith(QStringLiteral("=="))) << uuid.toStdString();
        EXPECT_FALSE(uuid.contains(QLatin1Char('/'))) << uuid.toStdString();
        EXPECT_EQ(r.at("minLatitude"), row.place.minLatitude ? Value(double(*row.place.minLatitude)) : Value::null());
        EXPECT_EQ(r.at("maxLongitude"), row.place.maxLongitude ? Value(double(*row.place.maxLongitude)) : Value::null());

        const auto bounds = rowsOf(path, QStringLiteral("SELECT * FROM RKPlace_RTree WHERE modelId=%1").arg(id));
        ASSERT_EQ(bounds.size(), 1u);
        if (row.place.minLatitude) {
            EXPECT_FLOAT_EQ(float(bounds[0].at("minLatitude").toDouble()), *row.place.minLatitude);
            EXPECT_FLOAT_EQ(float(bounds[0].at("maxLatitude").toDouble()), *row.place.maxLatitude);
            EXPECT_FLOAT_EQ(float(bounds[0].at("minLongitude").toDouble()), *row.place.minLongitude);
            EXPECT_FLOAT_EQ(float(bounds[0].at("maxLongitude").toDouble()), *row.place.maxLongitude);
        }

        QStringList names;
        for (const auto& name :
             rowsOf(path, QStringLiteral("SELECT description, language FROM RKPlaceName WHERE placeId=%1 ORDER BY description").arg(id))) {
            names << name.at("description").toString();
            EXPECT_EQ(name.at("language"), Value(QStringLiteral("en")));
        }
        EXPECT_EQ(names, row.names);
    }
}

// SqPlace, SqPlaceName and SqUserPlace rows of new places.
TEST_F(VLPlaceDatabaseTest, version8WritesPlacesNamesAndUserPlaces)
{
    const auto archive = read(build(version8Library()));
    ASSERT_TRUE(archive);
    const auto places = openPlaces(*archive);
    ASSERT_TRUE(places);
    const QString path = mainPath(*archive);

    // A place with two names, the second its default: two name rows, its
    // defaultName the default's new row, and each name its row's identifier.
    VLPlace* quarter = addPlace(*archive, {.names = {QStringLiteral("Marais"), QStringLiteral("Le Marais")}, .type = 43,
                                           .latitude = 48.859f, .longitude = 2.362f, .parent = placeWithID(*archive, 17)});
    const std::vector<VLPlaceName*> quarterNames = quarter->placeNames().toVector();
    quarter->setDefaultName(quarterNames[0]->string() == QStringLiteral("Le Marais") ? quarterNames[0] : quarterNames[1]);
    quarter->setGeoVersionValue(3);
    platform::ErrorPtr error;
    const std::int64_t quarterID = places->createPlace(quarter, &error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    ASSERT_GT(quarterID, 0);
    EXPECT_EQ(quarter->idValue(), quarterID);
    const auto sqPlace = rowsOf(path, QStringLiteral("SELECT * FROM SqPlace WHERE primaryKey=%1").arg(quarterID));
    ASSERT_EQ(sqPlace.size(), 1u);
    EXPECT_EQ(sqPlace[0].at("parent"), Value(17ll));
    EXPECT_EQ(sqPlace[0].at("type"), Value(43ll));
    EXPECT_EQ(sqPlace[0].at("version"), Value(3ll));
    const auto nameRows =
        rowsOf(path, QStringLiteral("SELECT primaryKey, string FROM SqPlaceName WHERE place=%1").arg(quarterID));
    ASSERT_EQ(nameRows.size(), 2u);
    for (const auto& nameRow : nameRows) {
        const VLPlaceName* name =
            quarterNames[0]->string() == nameRow.at("string").toString() ? quarterNames[0] : quarterNames[1];
        EXPECT_EQ(name->idValue(), nameRow.at("primaryKey").toInt64()) << name->string().toStdString();
        if (name == quarter->defaultName()) {
            EXPECT_EQ(sqPlace[0].at("defaultName"), nameRow.at("primaryKey"));
        }
    }

    // User places: the eight columns from the nearest ancestor of each type.
    const struct
    {
        const char* what;
        std::int64_t parent;
        QStringList names;
        std::map<QString, long long> columns;  // the others are 0
    } rows[] = {
        {"under a city in a province in a country", 17, {QStringLiteral("Flat")},
         {{"city", 17}, {"province", 5}, {"country", 1}}},
        {"under two points of interest: the nearer one", 30, {QStringLiteral("Bench")},
         {{"poi", 30}, {"city", 17}, {"province", 5}, {"country", 1}}},
        {"without a default name", 5, {}, {{"province", 5}, {"country", 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        VLPlace* home = addPlace(*archive, {.names = row.names, .type = 45, .userDefined = true, .latitude = 48.86f,
                                            .longitude = 2.35f, .minLatitude = 48.85f, .maxLatitude = 48.87f,
                                            .parent = placeWithID(*archive, row.parent)});
        const std::int64_t id = places->createPlace(home, &error);
        ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
        ASSERT_GT(id, 0);
        EXPECT_EQ(home->idValue(), id);
        const auto user = rowsOf(path, QStringLiteral("SELECT * FROM SqUserPlace WHERE primaryKey=%1").arg(id));
        ASSERT_EQ(user.size(), 1u);
        for (const QString& key : VLPlace::allUserPlaceKeys()) {
            const auto expected = row.columns.find(key);
            EXPECT_EQ(user[0].at(key), Value(expected == row.columns.end() ? 0ll : expected->second)) << key.toStdString();
        }
        EXPECT_EQ(user[0].at("name"), row.names.isEmpty() ? Value::null() : Value(row.names[0]));
        EXPECT_NEAR(user[0].at("radius").toDouble(), 0.01, 1e-5);
        EXPECT_NEAR(user[0].at("latitude").toDouble(), 48.86, 1e-5);
    }

    // A user place whose parent is not in the library yet.
    VLPlace* newCity = addPlace(*archive, {.names = {QStringLiteral("Versailles")}, .type = 16, .parent = placeWithID(*archive, 5)});
    VLPlace* orphan = addPlace(*archive, {.names = {QStringLiteral("Garden")}, .type = 45, .userDefined = true, .parent = newCity});
    try {
        (void)places->createPlace(orphan, &error);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Tried to copy user place %1 before copying its parent place %2")
                                          .arg(orphan->idValue())
                                          .arg(newCity->idValue()));
    }
}

// A row that cannot be written (a name table without its language column,
// an R*Tree that is gone) rolls the whole place back: no place row, no
// bounds, no names, and the snapshot's place keeps its temporary id.
TEST_F(VLPlaceDatabaseTest, aPlaceWhoseRowsCannotAllBeWrittenLeavesNothing)
{
    fixtures::LibraryDescription noLanguage9 = version9Library();
    noLanguage9.iPhoto9.leftOutColumns = {{QStringLiteral("RKPlaceName"), {QStringLiteral("language")}}};
    fixtures::LibraryDescription noIndex9 = version9Library();
    noIndex9.damage.placeBoundsIndexMissing = true;
    fixtures::LibraryDescription noLanguage8 = version8Library();
    noLanguage8.iPhoto8.leftOutColumns = {{QStringLiteral("SqPlaceName"), {QStringLiteral("language")}}};
    const struct
    {
        const char* what;
        fixtures::LibraryDescription library;
        bool version9;
        QString failure;  // in the error's description
    } rows[] = {
        {"version 9, a name insert fails", noLanguage9, true, QStringLiteral("language")},
        {"version 9, no RKPlace_RTree", noIndex9, true, QStringLiteral("RKPlace_RTree")},
        {"version 8, a name insert fails", noLanguage8, false, QStringLiteral("language")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto archive = read(build(row.library));
        ASSERT_TRUE(archive);
        const auto places = openPlaces(*archive);
        ASSERT_TRUE(places);
        const QString path = row.version9 ? propertiesPath(*archive) : mainPath(*archive);
        const QStringList tables = row.version9 ? QStringList{QStringLiteral("RKPlace"), QStringLiteral("RKPlaceName")}
                                                : QStringList{QStringLiteral("SqPlace"), QStringLiteral("SqPlaceName")};
        std::vector<Value> before;
        for (const QString& table : tables)
            before.push_back(valueOf(path, QStringLiteral("SELECT count(*) FROM %1").arg(table)));

        VLPlace* place = addPlace(*archive, {.names = {QStringLiteral("Aosta"), QStringLiteral("Aoste")}, .type = 16,
                                             .latitude = 45.5f, .longitude = 7.25f, .minLatitude = 45.4f,
                                             .maxLatitude = 45.6f, .minLongitude = 7.1f, .maxLongitude = 7.4f});
        const std::int64_t temporary = place->idValue();
        platform::ErrorPtr error;
        EXPECT_EQ(places->createPlace(place, &error), 0);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->localizedDescription().contains(row.failure)) << error->localizedDescription().toStdString();
        EXPECT_EQ(place->idValue(), temporary);
        for (VLPlaceName* name : place->placeNames().toVector()) {
            EXPECT_LT(name->idValue(), 0);
        }
        for (qsizetype i = 0; i < tables.size(); ++i) {
            EXPECT_EQ(valueOf(path, QStringLiteral("SELECT count(*) FROM %1").arg(tables[i])), before[std::size_t(i)])
                << tables[i].toStdString();
        }
        if (row.version9 && !row.library.damage.placeBoundsIndexMissing) {
            EXPECT_EQ(valueOf(path, QStringLiteral("SELECT count(*) FROM RKPlace_RTree")), Value(5ll));
        }

        // The next place goes in as if nothing had happened.
        VLPlace* next = addPlace(*archive, {.type = 16, .latitude = 45.0f, .longitude = 7.0f});
        if (row.library.damage.placeBoundsIndexMissing)
            continue;
        EXPECT_GT(places->createPlace(next, &error), 0) << error->localizedDescription().toStdString();
    }
}

} // namespace vlplacedatabasetests
