// Two libraries built to differ once for every kind of finding the
// comparison writes, in iPhoto 8.1.2 and 9.4.3 form: each expected line
// appears once and no other finding line does. The pairs are compared in
// the order they were mapped, which the log leaves open, so the lines are
// compared as a multiset.

#include "Varnel/Compare/CompareTestSupport.h"

#include "Varnel/Source/Compare/VLCompareLibrariesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"


#include <gtest/gtest.h>

#include <algorithm>

using namespace comparetest;
using namespace fixtures;

namespace comparegoldentest {

Photo* photoWithID(LibraryDescription& library, Id id)
{
    for (Photo& photo : library.photos) {
        if (photo.id == id)
            return &photo;
    }
    return nullptr;
}

void setPlaces(LibraryKind kind, Photo& photo, std::vector<Id> places, PlaceRefs refs)
{
    if (kind == LibraryKind::IPhoto8)
        photo.places = refs;
    else
        photo.version9.places = std::move(places);
}

// An unnamed place of the user's own in each library.
void addUnnamedUserPlace(LibraryKind kind, LibraryDescription& library)
{
    if (kind == LibraryKind::IPhoto8)
        library.userPlaces.push_back({.id = 3, .latitude = 45, .radius = 1});
    else
        library.places.push_back({.id = 107, .type = 45, .latitude = 45, .userDefined = true});
}

struct GoldenPair {
    LibraryDescription first;
    LibraryDescription second;
};

GoldenPair goldenPair(LibraryKind kind)
{
    LibraryDescription base = baseLibrary(kind);
    base.keywords.push_back({.id = 2, .title = QStringLiteral("Sun")});
    base.keywords.push_back({.id = 3, .title = QStringLiteral("Snow")});
    base.places.push_back({.id = 104, .defaultName = 4, .recordLocator = QStringLiteral("1004"), .type = 16,
                           .latitude = 41.5, .longitude = 12.5, .parent = 0,
                           .names = {{.id = 4, .string = QStringLiteral("Rome")}}});
    base.places.push_back({.id = 105, .defaultName = 5, .recordLocator = QStringLiteral("1005"), .type = 16,
                           .latitude = 43.3, .longitude = -0.4, .parent = 100,
                           .names = {{.id = 5, .string = QStringLiteral("Pau")}}});
    base.places.push_back({.id = 106, .defaultName = 6, .recordLocator = QStringLiteral("1006"), .type = 1,
                           .latitude = 40.4, .longitude = -3.7, .names = {{.id = 6, .string = QStringLiteral("Spain")}}});
    // Events: an event's date is its first photo's, as iPhoto 9 keeps it.
    const platform::Date winter = utcDate(2011, 12, 1);
    const platform::Date autumn = utcDate(2011, 10, 1);
    const platform::Date spring = utcDate(2012, 4, 1);
    const platform::Date trip = utcDate(2012, 2, 1);
    const platform::Date fall = utcDate(2012, 3, 1);
    const platform::Date ice = utcDate(2012, 3, 10);
    base.events.push_back({.id = 2, .name = QStringLiteral("Winter"), .date = winter, .keyPhoto = 4});
    base.events.push_back({.id = 5, .name = QStringLiteral("Trip"), .date = trip, .keyPhoto = 10});
    base.events.push_back({.id = 7, .name = QStringLiteral("Fall"), .date = fall, .keyPhoto = 15});
    base.events.push_back({.id = 8, .name = QStringLiteral("Ice"), .date = ice, .keyPhoto = 18});
    base.photos.push_back(makePhoto(kind, 4, QStringLiteral("P4"), winter, 2));
    base.photos.push_back(makePhoto(kind, 5, QStringLiteral("P5"), utcDate(2011, 12, 1, 1), 2));
    base.photos.push_back(makePhoto(kind, 8, QStringLiteral("P8"), utcDate(2011, 12, 1, 2), 2));
    base.photos.push_back(makePhoto(kind, 10, QStringLiteral("P10"), trip, 5));
    base.photos.push_back(makePhoto(kind, 15, QStringLiteral("P15"), fall, 7));
    base.photos.push_back(makePhoto(kind, 16, QStringLiteral("P16"), utcDate(2012, 3, 10, 1), 7));
    base.photos.push_back(makePhoto(kind, 17, QStringLiteral("P17"), utcDate(2012, 3, 10, 2), 8));
    base.photos.push_back(makePhoto(kind, 18, QStringLiteral("P18"), ice, 8));
    // Photo 8's original is bytes that follow its seed alone, so that its copy (photo 9) has the same bytes.
    photoWithID(base, 8)->files.front().content = {.kind = ContentKind::Seeded, .size = 3000, .seed = 8};
    base.albums.push_back({.id = 21, .name = QStringLiteral("Worst"), .siblingOrder = 2, .photos = {1}});
    base.albums.push_back({.id = 22, .name = QStringLiteral("Most"), .siblingOrder = 3, .photos = {1}});
    base.albums.push_back({.id = 23, .name = QStringLiteral("Old name"), .siblingOrder = 4});
    base.albums.push_back({.id = 24, .name = QStringLiteral("Swap"), .siblingOrder = 5});
    base.albums.push_back({.id = 25, .name = QStringLiteral("Rated"), .siblingOrder = 6});

    GoldenPair pair{base, base};
    LibraryDescription& first = pair.first;
    LibraryDescription& second = pair.second;

    // Named faces: one on each side only, and an e-mail address that differs.
    first.namedFaces.push_back({.faceKey = 8, .name = QStringLiteral("Ann")});
    second.namedFaces.push_back({.faceKey = 9, .name = QStringLiteral("Cid")});
    first.namedFaces[0].email = QStringLiteral("dee@example.com");
    second.namedFaces[0].email = QStringLiteral("dee@example.org");

    // Places: one on each side only, a latitude 0.0625 apart, Pau in Spain
    // in the second library, and an unnamed place of the user's in each.
    first.places.push_back({.id = 102, .defaultName = 7, .recordLocator = QStringLiteral("1002"), .type = 16,
                            .latitude = 45.7, .longitude = 4.8, .parent = 100,
                            .names = {{.id = 7, .string = QStringLiteral("Lyon")}}});
    second.places.push_back({.id = 103, .defaultName = 8, .recordLocator = QStringLiteral("1003"), .type = 16,
                             .latitude = 43.7, .longitude = 7.3, .parent = 100,
                             .names = {{.id = 8, .string = QStringLiteral("Nice")}}});
    second.places[2].latitude = 41.5625;
    second.places[3].parent = 106;
    addUnnamedUserPlace(kind, first);
    addUnnamedUserPlace(kind, second);

    // Photos.
    photoWithID(first, 1)->rating = 3;
    photoWithID(second, 1)->rating = 4;
    photoWithID(first, 2)->keywords = {1, 2};
    photoWithID(second, 2)->keywords = {2, 3};
    setPlaces(kind, *photoWithID(first, 3), {101}, {.city = 101});
    setPlaces(kind, *photoWithID(second, 3), {100, 101}, {.country = 100, .city = 101});
    setPlaces(kind, *photoWithID(first, 4), {104}, {.city = 104});
    setPlaces(kind, *photoWithID(second, 4), {103}, {.city = 103});
    photoWithID(first, 5)->faces = {{.faceKey = 7, .x = 0.1, .y = 0.1, .width = 0.2, .height = 0.2, .faceIndex = 0},
                                    {.faceKey = 7, .x = 0.6, .y = 0.6, .width = 0.2, .height = 0.2, .faceIndex = 1}};
    // Only in one library: 6 and 13 in the first, 7, 11, 12 and 14 in the second.
    first.events.push_back({.id = 3, .name = QStringLiteral("Autumn"), .date = autumn, .keyPhoto = 6});
    first.photos.push_back(makePhoto(kind, 6, QStringLiteral("P6"), autumn, 3));
    first.photos.push_back(makePhoto(kind, 13, QStringLiteral("P13"), utcDate(2011, 7, 1, 20), 1));
    second.events.push_back({.id = 4, .name = QStringLiteral("Spring"), .date = spring, .keyPhoto = 7});
    second.events.push_back({.id = 6, .name = QStringLiteral("Trip"), .date = trip, .keyPhoto = 11});
    second.photos.push_back(makePhoto(kind, 7, QStringLiteral("P7"), spring, 4));
    second.photos.push_back(makePhoto(kind, 11, QStringLiteral("P11"), trip, 6));
    second.photos.push_back(makePhoto(kind, 12, QStringLiteral("P12"), utcDate(2011, 12, 1, 5), 2));
    second.photos.push_back(makePhoto(kind, 14, QStringLiteral("P14"), utcDate(2011, 7, 1, 20), 1));
    // Photo 8 imported twice into the second library: 9 is a byte copy of it.
    Photo copy = makePhoto(kind, 9, QStringLiteral("P8"), utcDate(2012, 4, 1, 1), 4);
    copy.files.front().content = {.kind = ContentKind::Seeded, .size = 3000, .seed = 8};
    second.photos.push_back(copy);
    // Photos 16 and 17 change events.
    photoWithID(second, 16)->event = 8;
    photoWithID(second, 17)->event = 7;

    // Albums.
    const auto albumWithID = [](LibraryDescription& library, Id id) -> Album& {
        return *std::find_if(library.albums.begin(), library.albums.end(), [id](const Album& a) { return a.id == id; });
    };
    for (LibraryDescription* library : {&first, &second}) {
        Album& all = albumWithID(*library, SpecialAlbum::Library);
        all.photos.clear();
        for (const Photo& photo : library->photos)
            all.photos.push_back(photo.id);
    }
    albumWithID(second, 20).photos = {2, 1};
    albumWithID(first, 21).photos = {1, 6};
    albumWithID(second, 21).photos = {1, 7};
    albumWithID(second, 22).photos = {1, 2};
    albumWithID(second, 23).name = QStringLiteral("New name");
    rateAtLeast(kind, albumWithID(second, 24), {5});
    rateAtLeast(kind, albumWithID(first, 25), {5});
    rateAtLeast(kind, albumWithID(second, 25), {5, 5});
    return pair;
}

// Lines whose text holds a snapshot object's description (with its address)
// are matched by their start.
bool startsWithOnce(const QStringList& lines, const QString& start)
{
    return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); }) == 1;
}

class CompareGoldenLogTest : public CompareTest, public ::testing::WithParamInterface<LibraryKind>
{
};

} // namespace comparegoldentest

using namespace comparegoldentest;

TEST_P(CompareGoldenLogTest, WritesEachDifferenceOnceAndNothingElse)
{
    const LibraryKind kind = GetParam();
    const GoldenPair pair = goldenPair(kind);
    const Comparison run = compare(pair.first, pair.second);
    ASSERT_FALSE(run.task->operationError()) << run.task->operationError()->localizedDescription().toStdString();
    QStringList lines = run.findings();

    // The photo lines name the photos by their debug descriptions, which
    // the snapshot model writes.
    const auto describe = [](const std::shared_ptr<VLArchive>& archive, std::int64_t id) {
        VLPhoto* photo = archive->photoWithID(id);
        return photo ? photo->zr_debugDescription() : QString();
    };

    QStringList expected = {
        QStringLiteral("No match found for first archive named face 'Ann'"),
        QStringLiteral("No match found for second archive named face 'Cid'"),
        QStringLiteral("VLNamedFace attribute email mismatch: (7 -> 7, dee@example.com -> dee@example.org)"),
        QStringLiteral("No match found for first archive place 102"),
        QStringLiteral("No match found for second archive place 103"),
        QStringLiteral("VLPlace attribute latitude mismatch: (104 -> 104, 41.5 -> 41.5625)"),
        // A place without bounds of its own is bounded by its point.
        QStringLiteral("VLPlace attribute maxLatitude mismatch: (104 -> 104, 41.5 -> 41.5625)"),
        QStringLiteral("VLPlace attribute minLatitude mismatch: (104 -> 104, 41.5 -> 41.5625)"),
        QStringLiteral("VLPhoto attribute rating mismatch: (1 -> 1, 3 -> 4)"),
        // What the photos record of their places, faces and events differs with them.
        QStringLiteral("VLPhoto attribute placeName mismatch: (4 -> 4, Rome -> Nice)"),
        kind == LibraryKind::IPhoto8 ? QStringLiteral("VLPhoto attribute facesString mismatch: (5 -> 5, Dee, Dee -> (null))")
                                     : QStringLiteral("VLPhoto attribute facesString mismatch: (5 -> 5, Dee -> (null))"),
        QStringLiteral("VLPhoto attribute eventName mismatch: (16 -> 16, Fall -> Ice)"),
        QStringLiteral("VLPhoto attribute eventName mismatch: (17 -> 17, Ice -> Fall)"),
        QStringLiteral("Photo 2 has missing keywords {(\n    Beach\n)}"),
        QStringLiteral("Photo 2 has extra keywords {(\n    Snow\n)}"),
        QStringLiteral("Place count mismatch 3 -> 3, 1 vs. 2"),
        QStringLiteral("Detected face count mismatch 5 -> 5, 2 vs. 0"),
        QStringLiteral("The following 2 photos from First were not mapped: (\n    6,\n    13\n)"),
        QStringLiteral("The following 4 photos from Second were not mapped: (\n    7,\n    11,\n    12,\n    14\n)"),
        QStringLiteral("No match found for first archive event 'Autumn' (2011-10-01 00:00:00 +0000)"),
        QStringLiteral("Multiple matches for event 'Trip' with date 2012-02-01 00:00:00 +0000"),
        QStringLiteral("No match found for second archive event 'Spring' (2012-04-01 00:00:00 +0000)"),
        QStringLiteral("No match found for second archive event 'Trip' (2012-02-01 00:00:00 +0000)"),
        QStringLiteral("Could not verify photo at index 3 in event Summer (maps to nil)"),
        QStringLiteral("Photo count mismatch for event Winter: 3 vs. 4"),
        QStringLiteral("Photo mismatch at index 1 in event Fall: firstPhoto %1, secondPhoto %2 (secondPhoto should be %3)")
            .arg(describe(run.first, 16), describe(run.second, 17), describe(run.second, 16)),
        QStringLiteral("Photo mismatch at index 1 in event Ice: firstPhoto %1, secondPhoto %2 (secondPhoto should be %3)")
            .arg(describe(run.first, 17), describe(run.second, 16), describe(run.second, 17)),
        QStringLiteral("Could not find album in second library with path (\n    4,\n    \"Old name\"\n)"),
        QStringLiteral("Class mismatch for album with path (\n    4,\n    Swap\n) (VLAlbum -> VLSmartAlbum)"),
        QStringLiteral("Photo count mismatch for album Photos: 13 vs. 16"),
        QStringLiteral("Photo mismatch at index 0 in album Best: firstPhoto %1, secondPhoto %2 (secondPhoto should be %3)")
            .arg(describe(run.first, 1), describe(run.second, 2), describe(run.second, 1)),
        QStringLiteral("Photo mismatch at index 1 in album Best: firstPhoto %1, secondPhoto %2 (secondPhoto should be %3)")
            .arg(describe(run.first, 2), describe(run.second, 1), describe(run.second, 2)),
        QStringLiteral("Could not verify photo at index 1 in album Worst (maps to nil)"),
        QStringLiteral("Photo count mismatch for album Most: 1 vs. 2"),
        QStringLiteral("Filter count mismatch for album Rated: 1 vs. 2"),
    };
    // Lines naming snapshot objects, matched by their start.
    QStringList expectedStarts = {
        QStringLiteral("VLPhoto (4): Place mismatch: 104 -> 103 (expected <VLPlace"),
        QStringLiteral("Could not map photos for duplicate group ("),
    };
    if (kind == LibraryKind::IPhoto8) {
        // iPhoto 8's reader names a user place without a name by the empty
        // text: the two map to each other. The parents of places are read
        // from iPhoto 8 libraries only.
        expectedStarts << QStringLiteral("VLPlace (105): Place mismatch: 100 -> 106 (expected <VLPlace");
    } else {
        expected << QStringLiteral("No match found for first archive place 107");
        expectedStarts << QStringLiteral("First archive contains user place with nil name <VLPlace")
                       << QStringLiteral("Second archive contains user place with nil name <VLPlace");
    }

    for (const QString& line : expected) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(lines.count(line), 1) << lines.join(QStringLiteral("\n--\n")).toStdString();
        lines.removeAll(line);
    }
    for (const QString& start : expectedStarts) {
        SCOPED_TRACE(start.toStdString());
        EXPECT_TRUE(startsWithOnce(lines, start)) << lines.join(QStringLiteral("\n--\n")).toStdString();
        lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }),
                    lines.end());
    }
    EXPECT_TRUE(lines.isEmpty()) << "unexpected findings:\n" << lines.join(QStringLiteral("\n--\n")).toStdString();

    // The duplicate group's line names the files of its three photos.
    const QStringList group = run.log->lines().filter(QStringLiteral("Could not map photos for duplicate group"));
    ASSERT_EQ(group.size(), 1);
    EXPECT_EQ(group.front().count(QStringLiteral("IMG_0008")), 2) << group.front().toStdString();
    EXPECT_EQ(group.front().count(QStringLiteral("IMG_0009")), 1) << group.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompareGoldenLogTest, ::testing::Values(LibraryKind::IPhoto8, LibraryKind::IPhoto9),
                         [](const ::testing::TestParamInfo<LibraryKind>& info) {
                             return info.param == LibraryKind::IPhoto8 ? std::string("iPhoto8") : std::string("iPhoto9");
                         });
