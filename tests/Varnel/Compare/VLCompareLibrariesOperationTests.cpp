// The comparison's edge cases over pairs of fixture libraries read by the
// registry's readers: one difference (or one unusual input) per
// row, with the finding lines it must give and no other; the object maps;
// the cancellation points and the error line of a comparison that stops.

#include "Varnel/Compare/CompareTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"
#include "Varnel/Source/Compare/VLCompareLibrariesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace comparetest;
using namespace fixtures;

namespace compareoperationtest {

Album& albumWithID(LibraryDescription& library, Id id)
{
    return *std::find_if(library.albums.begin(), library.albums.end(), [id](const Album& a) { return a.id == id; });
}

Place& placeWithID(LibraryDescription& library, Id id)
{
    return *std::find_if(library.places.begin(), library.places.end(), [id](const Place& p) { return p.id == id; });
}

// Adds the photo to the library and to its library album.
void addPhoto(LibraryDescription& library, const Photo& photo)
{
    library.photos.push_back(photo);
    albumWithID(library, SpecialAlbum::Library).photos.push_back(photo.id);
}

using Mutation = std::function<void(LibraryKind kind, LibraryDescription& first, LibraryDescription& second)>;

struct Row {
    const char* name;
    std::vector<LibraryKind> kinds;
    Mutation mutate;
    QStringList expected;        // exactly these findings
    QStringList expectedStarts;  // and one finding starting with each of these
};

const std::vector<LibraryKind> bothKinds = {LibraryKind::IPhoto8, LibraryKind::IPhoto9};

const platform::Date twinDate = utcDate(2012, 5, 5);

std::vector<Row> edgeRows()
{
    return {
        {"identical libraries give no finding", bothKinds, [](LibraryKind, LibraryDescription&, LibraryDescription&) {},
         {}, {}},
        {"two second faces of one name: one is mapped, the other named nowhere", bothKinds,
         [](LibraryKind, LibraryDescription&, LibraryDescription& second) {
             second.namedFaces.push_back({.faceKey = 9, .name = QStringLiteral("Dee")});
         },
         {}, {}},
        {"faces without a name are skipped on both sides", bothKinds,
         [](LibraryKind, LibraryDescription& first, LibraryDescription& second) {
             first.namedFaces.push_back({.faceKey = 12, .name = std::nullopt});
             second.namedFaces.push_back({.faceKey = 13, .name = std::nullopt});
         },
         {}, {}},
        {"two first events of one name and date and one second: the lower id is mapped", bothKinds,
         [](LibraryKind kind, LibraryDescription& first, LibraryDescription& second) {
             for (LibraryDescription* library : {&first, &second}) {
                 library->events.push_back({.id = 9, .name = QStringLiteral("Twin"), .date = twinDate, .keyPhoto = 30});
                 addPhoto(*library, makePhoto(kind, 30, QStringLiteral("P30"), twinDate, 9));
             }
             first.events.push_back({.id = 10, .name = QStringLiteral("Twin"), .date = twinDate, .keyPhoto = 31});
             addPhoto(first, makePhoto(kind, 31, QStringLiteral("P31"), twinDate, 10));
         },
         {QStringLiteral("No match found for first archive event 'Twin' (2012-05-05 00:00:00 +0000)"),
          QStringLiteral("The following 1 photos from First were not mapped: (\n    31\n)"),
          QStringLiteral("Photo count mismatch for album Photos: 5 vs. 4")},
         {}},
        {"events without a name match by date alone", bothKinds,
         [](LibraryKind kind, LibraryDescription& first, LibraryDescription& second) {
             for (LibraryDescription* library : {&first, &second}) {
                 library->events.push_back({.id = 11, .name = std::nullopt, .date = twinDate, .keyPhoto = 32});
                 addPhoto(*library, makePhoto(kind, 32, QStringLiteral("P32"), twinDate, 11));
             }
         },
         {}, {}},
        {"events without a name or a date match each other", {LibraryKind::IPhoto8},
         [](LibraryKind kind, LibraryDescription& first, LibraryDescription& second) {
             for (LibraryDescription* library : {&first, &second}) {
                 library->events.push_back({.id = 11, .name = std::nullopt, .date = twinDate, .keyPhoto = 32,
                                            .extraColumns = {{QStringLiteral("rollDate"), platform::Value::null()}}});
                 addPhoto(*library, makePhoto(kind, 32, QStringLiteral("P32"), twinDate, 11));
             }
         },
         {}, {}},
        {"an event without a name or a date in the first library only", {LibraryKind::IPhoto8},
         [](LibraryKind kind, LibraryDescription& first, LibraryDescription&) {
             first.events.push_back({.id = 11, .name = std::nullopt, .date = twinDate, .keyPhoto = 32,
                                     .extraColumns = {{QStringLiteral("rollDate"), platform::Value::null()}}});
             addPhoto(first, makePhoto(kind, 32, QStringLiteral("P32"), twinDate, 11));
         },
         {QStringLiteral("The following 1 photos from First were not mapped: (\n    32\n)"),
          QStringLiteral("Photo count mismatch for album Photos: 4 vs. 3")},
         {QStringLiteral("No match found for first archive event '")}},
        {"a book album is never looked up", bothKinds,
         [](LibraryKind, LibraryDescription& first, LibraryDescription&) {
             first.albums.push_back({.id = 40, .className = QStringLiteral("BookAlbum"), .name = QStringLiteral("Book"),
                                     .siblingOrder = 9});
         },
         {}, {}},
        {"places without a record locator: the first's is reported, the second's left out", bothKinds,
         [](LibraryKind, LibraryDescription& first, LibraryDescription& second) {
             for (LibraryDescription* library : {&first, &second}) {
                 library->places.push_back({.id = 110, .defaultName = 10, .type = 16, .latitude = 1,
                                            .names = {{.id = 10, .string = QStringLiteral("Nowhere")}}});
             }
         },
         {QStringLiteral("No match found for first archive place 110")}, {}},
        {"a latitude 1/256 apart is equal", bothKinds,
         [](LibraryKind, LibraryDescription& first, LibraryDescription& second) {
             placeWithID(first, 101).latitude = 40;
             placeWithID(second, 101).latitude = 40.00390625;
         },
         {}, {}},
        {"a latitude 3/128 apart differs", bothKinds,
         [](LibraryKind, LibraryDescription& first, LibraryDescription& second) {
             placeWithID(first, 101).latitude = 40;
             placeWithID(second, 101).latitude = 40.0234375;
         },
         // The bounds of a place without bounds of its own are its point.
         {QStringLiteral("VLPlace attribute latitude mismatch: (101 -> 101, 40 -> 40.02344)"),
          QStringLiteral("VLPlace attribute maxLatitude mismatch: (101 -> 101, 40 -> 40.02344)"),
          QStringLiteral("VLPlace attribute minLatitude mismatch: (101 -> 101, 40 -> 40.02344)")},
         {}},
        {"the level of a place the user did not define is not compared", bothKinds,
         [](LibraryKind, LibraryDescription&, LibraryDescription& second) { placeWithID(second, 101).type = 17; },
         {}, {}},
        {"the level of a place the user defined is compared", {LibraryKind::IPhoto9},
         [](LibraryKind, LibraryDescription& first, LibraryDescription& second) {
             for (LibraryDescription* library : {&first, &second}) {
                 library->places.push_back({.id = 120, .defaultName = 20, .type = 45, .latitude = 45,
                                            .names = {{.id = 20, .string = QStringLiteral("Home")}},
                                            .userDefined = true});
             }
             placeWithID(second, 120).type = 46;
         },
         {QStringLiteral("VLPlace attribute type mismatch: (120 -> 120, 45 -> 46)")}, {}},
        {"user places are matched by name", bothKinds,
         [](LibraryKind kind, LibraryDescription& first, LibraryDescription& second) {
             if (kind == LibraryKind::IPhoto8) {
                 first.userPlaces.push_back({.id = 4, .name = QStringLiteral("Home"), .latitude = 45, .radius = 1});
                 second.userPlaces.push_back({.id = 5, .name = QStringLiteral("Home"), .latitude = 45, .radius = 1});
             } else {
                 first.places.push_back({.id = 120, .defaultName = 20, .type = 45, .latitude = 45,
                                         .names = {{.id = 20, .string = QStringLiteral("Home")}}, .userDefined = true});
                 second.places.push_back({.id = 121, .defaultName = 21, .type = 45, .latitude = 45,
                                          .names = {{.id = 21, .string = QStringLiteral("Home")}}, .userDefined = true});
             }
         },
         {}, {}},
        {"photos in another manual order in an event give no line", bothKinds,
         [](LibraryKind, LibraryDescription&, LibraryDescription& second) {
             std::swap(second.photos[0], second.photos[2]);
         },
         {}, {}},
        {"two photos swapped in a folder give no line", bothKinds,
         [](LibraryKind, LibraryDescription& first, LibraryDescription& second) {
             for (LibraryDescription* library : {&first, &second}) {
                 library->albums.push_back({.id = 50, .className = QStringLiteral("FolderAlbum"),
                                            .name = QStringLiteral("Box"), .siblingOrder = 7, .photos = {1, 2}});
                 library->albums.push_back({.id = 51, .name = QStringLiteral("Inside"), .siblingOrder = 1, .parent = 50,
                                            .photos = {1, 2}});
             }
             albumWithID(second, 50).photos = {2, 1};
         },
         {}, {}},
        {"smart albums of the same condition give no line", bothKinds,
         [](LibraryKind kind, LibraryDescription& first, LibraryDescription& second) {
             for (LibraryDescription* library : {&first, &second}) {
                 library->albums.push_back({.id = 60, .name = QStringLiteral("Rated"), .siblingOrder = 8});
                 rateAtLeast(kind, library->albums.back(), {4});
             }
         },
         {}, {}},
        {"a smart album whose condition holds another value", bothKinds,
         [](LibraryKind kind, LibraryDescription& first, LibraryDescription& second) {
             for (LibraryDescription* library : {&first, &second})
                 library->albums.push_back({.id = 60, .name = QStringLiteral("Rated"), .siblingOrder = 8});
             rateAtLeast(kind, first.albums.back(), {4});
             rateAtLeast(kind, second.albums.back(), {5});
         },
         // A condition has no identifier of its own: it is named by none.
         {QStringLiteral("VLFilter attribute arg1 mismatch: ((null) -> (null), 4 -> 5)")}, {}},
        {"a regular album renamed is not found", bothKinds,
         [](LibraryKind, LibraryDescription&, LibraryDescription& second) {
             albumWithID(second, 20).name = QStringLiteral("Better");
         },
         {QStringLiteral("Could not find album in second library with path (\n    4,\n    Best\n)")}, {}},
    };
}

class CompareEdgeCaseTest : public CompareTest
{
};

// Keeps a line count of the places map, and cancels the task at the first
// line that starts with `start`.
void cancelAtLine(VLCompareLibrariesOperation& task, LevelRecorder& log, const QString& start)
{
    log.setObserver([&task, start](const QString& line) {
        if (line.startsWith(start))
            task.cancel();
    });
}

QStringList linesAtLevel(const Comparison& run, ZRLogLevel level)
{
    QStringList lines;
    for (const auto& [line, lineLevel] : run.log->entries()) {
        if (lineLevel == level)
            lines << line;
    }
    return lines;
}

} // namespace compareoperationtest

using namespace compareoperationtest;

TEST_F(CompareEdgeCaseTest, EachDifferenceGivesItsLinesAndNoOther)
{
    for (const Row& row : edgeRows()) {
        for (const LibraryKind kind : row.kinds) {
            SCOPED_TRACE(std::string(row.name) + (kind == LibraryKind::IPhoto8 ? " (iPhoto 8)" : " (iPhoto 9)"));
            LibraryDescription first = baseLibrary(kind);
            LibraryDescription second = first;
            row.mutate(kind, first, second);
            const Comparison run = compare(first, second);
            EXPECT_FALSE(run.task->operationError())
                << run.task->operationError()->localizedDescription().toStdString();
            QStringList lines = run.findings();
            for (const QString& line : row.expected) {
                EXPECT_EQ(lines.count(line), 1) << line.toStdString() << "\nin:\n"
                                                << lines.join(QStringLiteral("\n--\n")).toStdString();
                lines.removeAll(line);
            }
            for (const QString& start : row.expectedStarts) {
                const auto count = std::count_if(lines.begin(), lines.end(),
                                                 [&](const QString& l) { return l.startsWith(start); });
                EXPECT_EQ(count, 1) << start.toStdString();
                lines.erase(std::remove_if(lines.begin(), lines.end(),
                                           [&](const QString& l) { return l.startsWith(start); }),
                            lines.end());
            }
            EXPECT_TRUE(lines.isEmpty()) << "unexpected findings:\n"
                                         << lines.join(QStringLiteral("\n--\n")).toStdString();
            // Nothing went wrong, so no error line.
            EXPECT_TRUE(linesAtLevel(run, ZRLogLevel::Error).isEmpty())
                << linesAtLevel(run, ZRLogLevel::Error).join(QLatin1Char('\n')).toStdString();
        }
    }
}

// With the mapping lines on, identical libraries give one line per pair of
// every kind, and never a no-match line.
TEST_F(CompareEdgeCaseTest, MappingInfoNamesEveryPairOnce)
{
    for (const LibraryKind kind : bothKinds) {
        SCOPED_TRACE(kind == LibraryKind::IPhoto8 ? "iPhoto 8" : "iPhoto 9");
        const LibraryDescription library = baseLibrary(kind);
        const Comparison run = compare(library, library, true);
        ASSERT_FALSE(run.task->operationError());
        QStringList lines = run.findings();
        QStringList expected = {
            QStringLiteral("VLNamedFace map (7 -> 7)"), QStringLiteral("VLPlace map (100 -> 100)"),
            QStringLiteral("VLPlace map (101 -> 101)"), QStringLiteral("VLPhoto map (1 -> 1)"),
            QStringLiteral("VLPhoto map (2 -> 2)"),     QStringLiteral("VLPhoto map (3 -> 3)"),
            QStringLiteral("VLEvent map (1 -> 1)"),     QStringLiteral("VLAlbum map (20 -> 20)"),
        };
        // iPhoto 8's reader adds the "Last 12 Months" album, a smart album of no album group.
        // The library album: iPhoto 9's reader gives it the id of its row (4).
        if (kind == LibraryKind::IPhoto8)
            expected << QStringLiteral("VLAlbum map (999000 -> 999000)") << QStringLiteral("VLSmartAlbum map (999002 -> 999002)");
        else
            expected << QStringLiteral("VLAlbum map (4 -> 4)");
        for (const QString& line : expected) {
            EXPECT_EQ(lines.count(line), 1) << line.toStdString() << "\nin:\n"
                                            << lines.join(QLatin1Char('\n')).toStdString();
            lines.removeAll(line);
        }
        EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.task->objectMapForEntityName(QStringLiteral("VLPhoto")).size(), 3u);
        EXPECT_EQ(run.task->objectMapForEntityName(QStringLiteral("VLKeyword")).size(), 0u) << "made empty on demand";
    }
}

// The place check without an entity name, which the comparison's own steps
// never ask for, and its quiet cases.
TEST_F(CompareEdgeCaseTest, PlaceCheckWithoutEntityName)
{
    const LibraryDescription library = baseLibrary(LibraryKind::IPhoto9);
    const Comparison run = compare(library, library);
    ASSERT_FALSE(run.task->operationError());
    auto* paris = dynamic_cast<VLPlace*>(run.first->objectWithEntityName(QStringLiteral("VLPlace"), 101));
    auto* secondParis = dynamic_cast<VLPlace*>(run.second->objectWithEntityName(QStringLiteral("VLPlace"), 101));
    auto* secondFrance = dynamic_cast<VLPlace*>(run.second->objectWithEntityName(QStringLiteral("VLPlace"), 100));
    ASSERT_TRUE(paris && secondParis && secondFrance);
    const struct {
        const char* name;
        VLPlace* first;
        VLPlace* second;
        QString line;  // the start of the one line written; empty for none
    } rows[] = {
        {"both absent", nullptr, nullptr, QString()},
        {"the mapped partner", paris, secondParis, QString()},
        {"another place", paris, secondFrance, QStringLiteral("Place mismatch: 101 -> 100 (expected <VLPlace")},
        {"no second place", paris, nullptr, QStringLiteral("Place mismatch: 101 -> (null) (expected <VLPlace")},
        {"no first place", nullptr, secondFrance, QStringLiteral("Place mismatch: (null) -> 100 (expected (null))")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = run.log->entries().size();
        run.task->checkThatFirstPlace(row.first, row.second, QString(), 0);
        const auto entries = run.log->entries();
        if (row.line.isEmpty()) {
            EXPECT_EQ(entries.size(), before);
            continue;
        }
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_TRUE(entries.back().first.startsWith(row.line)) << entries.back().first.toStdString();
    }
}

// A virtual library keeps the photos' groups that lie within one library:
// two byte-identical first photos make a group that cannot be mapped,
// where between two libraries on disk that group is dropped and its photos
// are reported as not mapped.
TEST_F(CompareEdgeCaseTest, AVirtualLibraryKeepsGroupsWithinOneLibrary)
{
    LibraryDescription first = baseLibrary(LibraryKind::IPhoto9);
    for (Photo* photo : {&first.photos[1], &first.photos[2]})
        photo->files.front().content = {.kind = ContentKind::Seeded, .size = 3000, .seed = 2};
    LibraryDescription second = baseLibrary(LibraryKind::IPhoto9);
    second.photos.resize(1);
    albumWithID(second, SpecialAlbum::Library).photos = {1};
    albumWithID(second, 20).photos = {1};
    second.places.clear();

    // Between the libraries on disk.
    const Comparison onDisk = compare(first, second);
    ASSERT_FALSE(onDisk.task->operationError());
    EXPECT_EQ(onDisk.findings().filter(QStringLiteral("Could not map photos")).size(), 0);
    EXPECT_EQ(onDisk.findings().count(QStringLiteral("The following 2 photos from First were not mapped: (\n    2,\n    3\n)")),
              1)
        << onDisk.findings().join(QLatin1Char('\n')).toStdString();

    // The first library saved as a snapshot store and catalogued as a virtual library.
    const QString savedPath = m_folder.filePath(QStringLiteral("Saved.varndb"));
    ASSERT_TRUE(onDisk.first->persistentStore());
    ASSERT_TRUE(QFile::copy(onDisk.first->persistentStore()->URL().toLocalFile(), savedPath));
    {
        // A saved snapshot records itself as the library it holds.
        auto coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
        platform::ErrorPtr error;
        const auto store = coordinator->addPersistentStore(savedPath, &error);
        ASSERT_TRUE(store) << error->localizedDescription().toStdString();
        platform::ValueDictionary metadata = coordinator->metadataForPersistentStore(store);
        metadata[QStringLiteral("libraryPath")] = platform::Value(savedPath);
        coordinator->setMetadata(metadata, store);
        auto context = platform::ManagedObjectContext::create(coordinator);
        ASSERT_TRUE(context->save(&error));
    }
    const auto virtualLibrary = VLVirtualLibrary::create(savedPath);
    ASSERT_TRUE(virtualLibrary);
    const auto saved = std::make_shared<VLArchive>(std::static_pointer_cast<VLLibrary>(virtualLibrary));
    // Read by the cached-store reader, as the virtual library's own snapshot is.
    saved->setLoaderPrototype(virtualLibrary->displayArchive()->loaderPrototype());
    const auto secondAgain = std::make_shared<VLArchive>(libraryNamed(QStringLiteral("Second")));
    const Comparison withVirtual = compare(saved, secondAgain);
    ASSERT_FALSE(withVirtual.task->operationError())
        << withVirtual.task->operationError()->localizedDescription().toStdString();
    const QStringList lines = withVirtual.findings();
    EXPECT_EQ(lines.filter(QStringLiteral("Could not map photos for duplicate group")).size(), 1)
        << withVirtual.log->lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("photos from Saved were not mapped")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
}

// ---- a comparison that stops

// A cancellation between the steps ends the task there with 1002: nothing
// after the step that saw it is compared, and the log says so.
TEST_F(CompareEdgeCaseTest, ACancellationBetweenStepsEndsTheTaskAndIsLogged)
{
    LibraryDescription first = baseLibrary(LibraryKind::IPhoto9);
    LibraryDescription second = first;
    first.namedFaces.push_back({.faceKey = 8, .name = QStringLiteral("Ann")});
    first.places.push_back({.id = 102, .defaultName = 7, .recordLocator = QStringLiteral("1002"), .type = 16,
                            .names = {{.id = 7, .string = QStringLiteral("Lyon")}}});
    const Comparison run = compare(first, second, false, [](VLCompareLibrariesOperation& task, LevelRecorder& log) {
        cancelAtLine(task, log, QStringLiteral("No match found for first archive named face"));
    });
    const platform::ErrorPtr error = run.task->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ZRErrorDomain);
    EXPECT_EQ(error->code(), 1002);
    const QStringList lines = run.findings();
    EXPECT_EQ(lines, QStringList{QStringLiteral("No match found for first archive named face 'Ann'")})
        << "the places are not mapped after the cancellation";
    const QStringList errors = linesAtLevel(run, ZRLogLevel::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(), QStringLiteral("The comparison did not finish: an error occurred (1002): ") +
                                  error->localizedDescription());
}

// Inside a step the task looks for a cancellation every 256 objects: a
// cancellation at the first of 600 places stops the mapping long before its
// end.
TEST_F(CompareEdgeCaseTest, ACancellationInsideAStepStopsItWithinAFewHundredObjects)
{
    LibraryDescription library = baseLibrary(LibraryKind::IPhoto9);
    for (Id id = 1000; id < 1600; ++id) {
        library.places.push_back({.id = id, .defaultName = id, .recordLocator = QString::number(100000 + id),
                                  .type = 16, .names = {{.id = id, .string = QStringLiteral("Town %1").arg(id)}}});
    }
    const Comparison run = compare(library, library, true, [](VLCompareLibrariesOperation& task, LevelRecorder& log) {
        cancelAtLine(task, log, QStringLiteral("VLPlace map"));
    });
    ASSERT_TRUE(run.task->operationError());
    EXPECT_EQ(run.task->operationError()->code(), 1002);
    const QStringList lines = run.findings();
    const auto placeLines = lines.filter(QStringLiteral("VLPlace map")).size();
    EXPECT_GE(placeLines, 1);
    EXPECT_LE(placeLines, qsizetype(VLCompareLibrariesOperation::CancellationCheckInterval));
    EXPECT_TRUE(lines.filter(QStringLiteral("VLPhoto map")).isEmpty());
    EXPECT_EQ(linesAtLevel(run, ZRLogLevel::Error).size(), 1);
}

// A library that cannot be read ends the task before any mapping, with its
// load error, written into the log as an error line.
TEST_F(CompareEdgeCaseTest, AFailedLoadIsWrittenIntoTheLog)
{
    for (const LibraryKind kind : bothKinds) {
        SCOPED_TRACE(kind == LibraryKind::IPhoto8 ? "iPhoto 8" : "iPhoto 9");
        LibraryDescription first = baseLibrary(kind);
        first.name = QStringLiteral("First");
        LibraryDescription second = first;
        second.name = QStringLiteral("Second");
        const BuiltLibrary builtFirst = buildLibrary(first);
        const BuiltLibrary builtSecond = buildLibrary(second);
        const auto firstLibrary = makeLibrary(builtFirst.path, first.name);
        const auto secondLibrary = makeLibrary(builtSecond.path, second.name);
        ASSERT_TRUE(QDir(builtSecond.path).removeRecursively());
        const Comparison run = compare(makeArchive(firstLibrary), makeArchive(secondLibrary));
        const platform::ErrorPtr error = run.task->operationError();
        ASSERT_TRUE(error);
        EXPECT_TRUE(run.findings().isEmpty()) << run.findings().join(QLatin1Char('\n')).toStdString();
        const QStringList errors = linesAtLevel(run, ZRLogLevel::Error);
        ASSERT_EQ(errors.size(), 1) << run.log->lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors.front().startsWith(
            QStringLiteral("The comparison did not finish: an error occurred (%1): ").arg(error->code())))
            << errors.front().toStdString();
        EXPECT_TRUE(errors.front().contains(error->localizedDescription())) << errors.front().toStdString();
        // Rebuilt for the next kind under the same names.
        QDir(builtFirst.path).removeRecursively();
    }
}

// The progress messages are the comparison's own texts.
TEST_F(CompareEdgeCaseTest, ProgressMessagesUseTheTasksTexts)
{
    const LibraryDescription library = baseLibrary(LibraryKind::IPhoto8);
    const Comparison run = compare(library, library);
    ASSERT_FALSE(run.task->operationError());
    // Messages are coalesced on their way to the interface; each one that
    // arrives is also written to the log at debug level.
    const QStringList allowed = {QStringLiteral("Mapping photos…"), QStringLiteral("Mapping events..."),
                                 QStringLiteral("Mapping albums...")};
    for (const QString& line : linesAtLevel(run, ZRLogLevel::Debug)) {
        if (line.startsWith(QStringLiteral("Mapping"))) {
            EXPECT_TRUE(allowed.contains(line)) << line.toStdString();
        }
        if (line.startsWith(QStringLiteral("Comparing "))) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("\\AComparing VL[A-Za-z]+ (\\d+|\\(null\\)|\\S+)\\z"))
                            .match(line)
                            .hasMatch())
                << line.toStdString();
        }
    }
}
