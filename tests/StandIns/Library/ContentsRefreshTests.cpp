// A library's contents brought up to date after each change by reading again
// only what the change touched equal a fresh read of the whole library: after
// every kind of change the plug-in's commands make, on iPhoto 8 and on the
// iPhoto 9 and Aperture formats; refused changes leave them equal too, and a
// change another process wrote is noticed.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "tests/fixtures/LibraryDescription.h"

#include "StandIns/Library/RedRockSchema.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <gtest/gtest.h>

#include <functional>

using namespace standintest;
using standin::AlbumKind;
using standin::Id;
using standin::LibraryFormat;
using standin::LibraryVersion;

namespace {

const LibraryVersion RefreshVersions[] = {
    {LibraryFormat::IPhoto8, QStringLiteral("8.1.2")},
    {LibraryFormat::IPhoto9, QStringLiteral("9.2.3")},
    {LibraryFormat::IPhoto9, QStringLiteral("9.4.3")},
    {LibraryFormat::Aperture, QStringLiteral("3.4.5")},
};

QString refreshIds(const std::vector<Id>& ids)
{
    QStringList parts;
    for (Id id : ids)
        parts << QString::number(id);
    return u'[' + parts.join(u',') + u']';
}

QString refreshOptional(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("-");
}

// Every field of the contents, one line per object, in the contents' order.
QString refreshText(const standin::LibraryContents& contents)
{
    QStringList lines;
    for (const standin::ContentsPhoto& photo : contents.photos)
        lines << QStringLiteral("photo %1 name=%2 comment=%3 date=%4 rating=%5 lat=%6 lon=%7 hidden=%8 flagged=%9 trash=%10 "
                                "image=%11 original=%12 file=%13 event=%14 keywords=%15")
                     .arg(photo.id)
                     .arg(photo.name, photo.comment)
                     .arg(photo.date.timeIntervalSinceReferenceDate(), 0, 'g', 17)
                     .arg(photo.rating)
                     .arg(refreshOptional(photo.latitude), refreshOptional(photo.longitude))
                     .arg(photo.hidden)
                     .arg(photo.flagged)
                     .arg(photo.inTrash)
                     .arg(photo.imagePath, photo.originalPath, photo.originalFileName)
                     .arg(photo.event)
                     .arg(refreshIds(photo.keywords));
    for (const standin::ContentsEvent& event : contents.events)
        lines << QStringLiteral("event %1 name=%2 comment=%3 date=%4 key=%5 photos=%6")
                     .arg(event.id)
                     .arg(event.name, event.comment)
                     .arg(event.date.timeIntervalSinceReferenceDate(), 0, 'g', 17)
                     .arg(event.keyPhoto)
                     .arg(refreshIds(event.photos));
    for (const standin::ContentsAlbum& album : contents.albums)
        lines << QStringLiteral("album %1 name=%2 comment=%3 type=%4 parent=%5 sort=%6 photos=%7")
                     .arg(album.id)
                     .arg(album.name, album.comment, album.type)
                     .arg(album.parent)
                     .arg(album.sortOrder)
                     .arg(refreshIds(album.photos));
    for (const standin::ContentsKeyword& keyword : contents.keywords)
        lines << QStringLiteral("keyword %1 %2").arg(keyword.id).arg(keyword.name);
    return lines.join(u'\n');
}

// The ids the steps make and use.
struct RefreshIds
{
    Id beach = 0, dunes = 0, beach2 = 0, harbour = 0, dunes2 = 0;
    Id trip = 0;
    Id sea = 0, family = 0;
    Id folder = 0, inner = 0, best = 0, other = 0, rated = 0, placed = 0;
};

struct RefreshStep
{
    const char* name;
    // False when the library refused the change (as the step expects).
    std::function<bool(standin::StandInLibrary&, RefreshIds&, const QStringList& files, platform::ErrorPtr*)> apply;
    bool refused = false;
};

const RefreshStep RefreshSteps[] = {
    {"import of an event",
     [](auto& library, auto& ids, const auto& files, auto* error) {
         const auto trip = library.importFiles({files.mid(0, 3) << files[4], QStringLiteral("Trip")}, {}, error);
         if (!trip || trip->photos.size() != 3u)
             return false;
         ids.beach = trip->photos[0].photo, ids.dunes = trip->photos[1].photo, ids.beach2 = trip->photos[2].photo;
         ids.trip = trip->events[0];
         return true;
     }},
    {"import by capture day",
     [](auto& library, auto& ids, const auto& files, auto* error) {
         const auto split = library.importFiles({{files[3], files[1]}, QString(), true}, {}, error);
         if (!split || split->photos.size() != 2u)
             return false;
         ids.harbour = split->photos[0].photo, ids.dunes2 = split->photos[1].photo;
         return true;
     }},
    {"new keyword",
     [](auto& library, auto& ids, const auto&, auto* error) {
         const auto sea = library.findOrAddKeyword(QStringLiteral("Sea"), error);
         const auto family = library.findOrAddKeyword(QStringLiteral("Family"), error);
         ids.sea = sea.value_or(0), ids.family = family.value_or(0);
         return sea && family;
     }},
    {"keyword that exists",
     [](auto& library, auto& ids, const auto&, auto* error) { return library.findOrAddKeyword(QStringLiteral("Sea"), error) == ids.sea; }},
    {"keywords assigned",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.assignKeywords({ids.sea}, {ids.beach, ids.dunes}, error)
             && library.assignKeywords({ids.family, ids.sea}, {ids.dunes}, error);
     }},
    {"new folder, album and smart album",
     [](auto& library, auto& ids, const auto&, auto* error) {
         const auto folder = library.createAlbum(QStringLiteral("Trips"), AlbumKind::Folder, {}, error);
         const auto best = library.createAlbum(QStringLiteral("Best"), AlbumKind::Album, {}, error);
         const auto rated = library.createAlbum(QStringLiteral("Rated"), AlbumKind::SmartAlbum, {}, error);
         const auto inner = library.createAlbum(QStringLiteral("Inner"), AlbumKind::Folder, {}, error);
         ids.folder = folder.value_or(0), ids.best = best.value_or(0), ids.rated = rated.value_or(0), ids.inner = inner.value_or(0);
         return folder && best && rated && inner;
     }},
    {"new album placed after another",
     [](auto& library, auto& ids, const auto&, auto* error) {
         const auto placed = library.addAlbum({.name = QStringLiteral("Placed"), .after = ids.folder}, error);
         ids.placed = placed.value_or(0);
         const auto other = placed ? library.addAlbum({.name = QStringLiteral("Other"), .after = ids.placed}, error) : std::nullopt;
         ids.other = other.value_or(0);
         return placed && other;
     }},
    {"album into a folder",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.moveAlbum(ids.best, ids.folder, 0, error) && library.moveAlbum(ids.other, ids.folder, -1, error);
     }},
    {"folder into a folder",
     [](auto& library, auto& ids, const auto&, auto* error) { return library.moveAlbum(ids.inner, ids.folder, 1, error); }},
    {"folder into itself", [](auto& library, auto& ids, const auto&, auto* error) { return library.moveAlbum(ids.folder, ids.inner, 0, error); },
     true},
    {"photos added to an album",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.addPhotosToAlbum(ids.best, {ids.beach2, ids.beach, ids.beach2}, error)
             && library.addPhotosToAlbum(ids.best, {ids.harbour, ids.beach}, error)
             && library.addPhotosToAlbum(ids.other, {ids.dunes, ids.harbour}, error);
     }},
    {"photos added to a smart album",
     [](auto& library, auto& ids, const auto&, auto* error) { return library.addPhotosToAlbum(ids.rated, {ids.dunes}, error); }, true},
    {"photo that does not exist added",
     [](auto& library, auto& ids, const auto&, auto* error) { return library.addPhotosToAlbum(ids.other, {ids.dunes2, 99999}, error); },
     true},
    {"album emptied and filled again",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.removeAllPhotosFromAlbum(ids.other, error) && library.addPhotosToAlbum(ids.other, {ids.dunes2}, error);
     }},
    {"album comment and sort order",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.setAlbumAnnotation(ids.best, QStringLiteral("Best of the summer"), error)
             && library.setAlbumSortOrder(ids.best, 2, error);
     }},
    {"photo flagged and rated",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.changePhoto(ids.beach, {.comment = QStringLiteral("Sunset"), .rating = 4, .flagged = true}, error);
     }},
    {"photo hidden", [](auto& library, auto& ids, const auto&, auto* error) { return library.changePhoto(ids.dunes, {.hidden = true}, error); }},
    {"photo renamed and redated",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.changePhoto(ids.beach2, {.name = QStringLiteral("Second beach"), .date = fixtures::utcDate(2012, 6, 4, 12)}, error);
     }},
    {"photo placed",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.changePhoto(ids.harbour, {.latitude = 43.5, .longitude = 7.25}, error);
     }},
    {"photo rated out of range",
     [](auto& library, auto& ids, const auto&, auto* error) { return library.changePhoto(ids.harbour, {.rating = 9}, error); }, true},
    {"photos to the trash",
     [](auto& library, auto& ids, const auto&, auto* error) { return library.movePhotosToTrash({ids.dunes2, ids.beach}, error); }},
    {"flagged photo unflagged",
     [](auto& library, auto& ids, const auto&, auto* error) { return library.changePhoto(ids.beach, {.flagged = false}, error); }},
    {"event name, comment and key photo",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.changeEvent(ids.trip, {.name = QStringLiteral("Summer trip"), .comment = QStringLiteral("Hot"), .keyPhoto = ids.dunes},
                                    error);
     }},
    {"key photo from another event",
     [](auto& library, auto& ids, const auto&, auto* error) { return library.changeEvent(ids.trip, {.keyPhoto = ids.harbour}, error); }, true},
    {"edited version",
     [](auto& library, auto& ids, const auto& files, auto* error) {
         return library.recordEditedVersion(ids.harbour, {.imagePath = files[5], .editState = 1, .editList = QByteArray("edits")}, error);
     }},
    {"thumbnails and face tiles",
     [](auto& library, auto& ids, const auto&, auto* error) {
         return library.regenerateImages({ids.dunes, ids.harbour}, standin::RegenerateKind::Thumbnails, error)
             && library.regenerateImages({ids.dunes}, standin::RegenerateKind::FaceTiles, error);
     }},
};

class ContentsRefresh : public StandInLibraryTest, public ::testing::WithParamInterface<LibraryVersion>
{
protected:
    std::unique_ptr<standin::StandInLibrary> makeLibrary(const QString& name)
    {
        if (GetParam().format == LibraryFormat::IPhoto8)
            return newIPhoto8Library(name, GetParam().version);
        return newLibrary(name, GetParam());
    }
    // The library's main database, written by another connection as another process would.
    QString mainDatabase(const standin::StandInLibrary& library) const
    {
        if (GetParam().format == LibraryFormat::IPhoto8)
            return library.path() + QStringLiteral("/iPhotoMain.db");
        const auto& layout = static_cast<const standin::RedRockLibrary&>(library).layout();
        return standin::redRockDatabasePath(library.path(), layout, QStringLiteral("Library.apdb"));
    }
    void writeElsewhere(const QString& database, const QString& sql)
    {
        platform::SqliteDatabase other(database);
        platform::ErrorPtr error;
        ASSERT_TRUE(other.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << error;
        ASSERT_TRUE(other.executeUpdate(sql, {}, &error)) << error;
    }
};

TEST_P(ContentsRefresh, equalsAWholeReadAfterEachChange)
{
    auto library = makeLibrary(QStringLiteral("Steps"));
    ASSERT_NE(library, nullptr);
    const QStringList files = everythingFiles();
    platform::ErrorPtr error;
    auto read = library->readContents(&error);
    ASSERT_TRUE(read) << error;
    standin::LibraryContents kept = std::move(*read);
    RefreshIds ids;
    for (const RefreshStep& step : RefreshSteps) {
        SCOPED_TRACE(step.name);
        platform::ErrorPtr stepError;
        const bool applied = step.apply(*library, ids, files, &stepError);
        EXPECT_EQ(applied, !step.refused) << stepError;
        ASSERT_TRUE(library->refreshContents(kept, &error)) << error;
        const auto whole = library->readContents(&error);
        ASSERT_TRUE(whole) << error;
        EXPECT_EQ(refreshText(kept), refreshText(*whole));
    }
    // The steps reached what they change: a check that compared empty contents would prove nothing.
    const QString text = refreshText(kept);
    for (const char* expected : {"name=Second beach", "name=Summer trip", "comment=Hot", "comment=Best of the summer", "flagged=0 trash=1",
                                 "lat=43.5", "keyword", "type=fldr", "type=smrt"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

// Changes written by another connection (Varnel writing while iPhoto was
// quit, another process) are noticed: the next refresh reads everything,
// whatever this library's own changes touched.
TEST_P(ContentsRefresh, noticesChangesWrittenElsewhere)
{
    auto library = makeLibrary(QStringLiteral("Elsewhere"));
    ASSERT_NE(library, nullptr);
    const QStringList files = everythingFiles();
    platform::ErrorPtr error;
    const auto trip = library->importFiles({files.mid(0, 2), QStringLiteral("Trip")}, {}, &error);
    ASSERT_TRUE(trip && trip->photos.size() == 2u) << error;
    auto read = library->readContents(&error);
    ASSERT_TRUE(read) << error;
    standin::LibraryContents kept = std::move(*read);
    const bool iPhoto8 = GetParam().format == LibraryFormat::IPhoto8;

    struct Case
    {
        const char* name;
        QString sql;
        bool ownChange;  // a change through the library follows
    };
    const Case cases[] = {
        {"photo renamed elsewhere, nothing changed here",
         iPhoto8 ? QStringLiteral("UPDATE SqPhotoInfo SET caption = 'Renamed' WHERE primaryKey = %1").arg(trip->photos[0].photo)
                 : QStringLiteral("UPDATE RKVersion SET name = 'Renamed' WHERE modelId = %1").arg(trip->photos[0].photo),
         false},
        {"keyword added elsewhere, a photo changed here",
         iPhoto8 ? QStringLiteral("INSERT INTO SqKeyword (primaryKey, title) VALUES (900, 'Elsewhere')")
                 : QStringLiteral("INSERT INTO RKKeyword (modelId, name) VALUES (900, 'Elsewhere')"),
         true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        writeElsewhere(mainDatabase(*library), each.sql);
        if (each.ownChange) {
            ASSERT_TRUE(library->changePhoto(trip->photos[1].photo, {.rating = 2}, &error)) << error;
        }
        ASSERT_TRUE(library->refreshContents(kept, &error)) << error;
        const auto whole = library->readContents(&error);
        ASSERT_TRUE(whole) << error;
        EXPECT_EQ(refreshText(kept), refreshText(*whole));
    }
    const QString text = refreshText(kept);
    EXPECT_TRUE(text.contains(QLatin1String("name=Renamed"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Elsewhere"))) << text.toStdString();
}

// A batch of changes (one command's) is one transaction: each change in it
// still applies whole or not at all and is seen by reads in between, another
// connection sees none of them before the batch commits, and a batch never
// committed leaves the library as before it.
TEST_P(ContentsRefresh, aBatchOfChangesIsOneWrite)
{
    auto library = makeLibrary(QStringLiteral("Batch"));
    ASSERT_NE(library, nullptr);
    const QStringList files = everythingFiles();
    platform::ErrorPtr error;
    const auto trip = library->importFiles({files.mid(0, 2), QStringLiteral("Trip")}, {}, &error);
    ASSERT_TRUE(trip && trip->photos.size() == 2u) << error;
    const Id first = trip->photos[0].photo, second = trip->photos[1].photo;
    auto read = library->readContents(&error);
    ASSERT_TRUE(read) << error;
    standin::LibraryContents kept = std::move(*read);
    const bool iPhoto8 = GetParam().format == LibraryFormat::IPhoto8;
    const QString keywordCount = iPhoto8 ? QStringLiteral("SELECT count(*) FROM SqKeyword WHERE title = 'Batch'")
                                         : QStringLiteral("SELECT count(*) FROM RKKeyword WHERE name = 'Batch'");
    const auto countElsewhere = [&](const QString& sql) -> std::int64_t {
        platform::SqliteDatabase other(mainDatabase(*library));
        platform::ErrorPtr failure;
        if (!other.open(platform::SqliteDatabase::OpenMode::ReadOnly, &failure))
            return -1;
        auto rows = other.executeQuery(sql, {}, &failure);
        return rows && rows->next() ? rows->int64(0) : -1;
    };

    ASSERT_TRUE(library->beginChanges(&error)) << error;
    const auto keyword = library->findOrAddKeyword(QStringLiteral("Batch"), &error);
    ASSERT_TRUE(keyword) << error;
    ASSERT_TRUE(library->assignKeywords({*keyword}, {first}, &error)) << error;
    const auto album = library->createAlbum(QStringLiteral("In a batch"), AlbumKind::Album, {}, &error);
    ASSERT_TRUE(album) << error;
    ASSERT_TRUE(library->addPhotosToAlbum(*album, {first}, &error)) << error;
    EXPECT_FALSE(library->addPhotosToAlbum(*album, {second, 99999}, &error)) << "a photo that does not exist";
    ASSERT_TRUE(library->addPhotosToAlbum(*album, {second}, &error)) << error;
    ASSERT_TRUE(library->refreshContents(kept, &error)) << error;
    auto whole = library->readContents(&error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(refreshText(kept), refreshText(*whole));
    EXPECT_TRUE(refreshText(kept).contains(QStringLiteral("name=In a batch comment= type=albm parent=0 sort=0 photos=[%1,%2]").arg(first).arg(second)))
        << refreshText(kept).toStdString();
    EXPECT_EQ(countElsewhere(keywordCount), 0) << "seen before the batch committed";
    ASSERT_TRUE(library->endChanges(&error)) << error;
    EXPECT_EQ(countElsewhere(keywordCount), 1);
    ASSERT_TRUE(library->refreshContents(kept, &error)) << error;
    whole = library->readContents(&error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(refreshText(kept), refreshText(*whole));

    // A batch left open when the library goes (a stand-in that ends in the middle) writes nothing.
    const QString before = refreshText(kept);
    const QString path = library->path();
    ASSERT_TRUE(library->beginChanges(&error)) << error;
    ASSERT_TRUE(library->changePhoto(first, {.name = QStringLiteral("Never written")}, &error)) << error;
    ASSERT_TRUE(library->findOrAddKeyword(QStringLiteral("Never written"), &error)) << error;
    library.reset();
    if (iPhoto8)
        library = standin::IPhoto8Library::open(path, GetParam(), &error);
    else
        library = standin::RedRockLibrary::open(path, GetParam(), &error);
    ASSERT_NE(library, nullptr) << error;
    whole = library->readContents(&error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(refreshText(*whole), before);
}

INSTANTIATE_TEST_SUITE_P(Versions, ContentsRefresh, ::testing::ValuesIn(RefreshVersions),
                         [](const ::testing::TestParamInfo<LibraryVersion>& info) {
                             QString name = (info.param.format == LibraryFormat::Aperture ? QStringLiteral("Aperture")
                                                                                           : QStringLiteral("iPhoto"))
                                 + info.param.version;
                             name.remove(u'.');
                             return name.toStdString();
                         });

} // namespace
