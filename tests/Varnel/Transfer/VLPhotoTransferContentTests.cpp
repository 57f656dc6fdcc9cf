// The content steps of the photo transfer: which photos are copied and what a
// copy carries (names, dates, attributes, keywords, faces, places), the events
// made for the copies, the progress lines of the photo step, and what a photo
// that cannot be copied costs (counts, errors, the copy left out).

#include "Varnel/Transfer/PhotoTransferTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "EventGlue/CUAlias.h"
#include "ZRFoundation/ZRErrorAdditions.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace phototransfertest;
using fixtures::LibraryDescription;

namespace phototransfercontenttest {

// One run: the libraries, the options, and what the run left.
struct Scenario {
    std::vector<LibraryDescription> sources;
    LibraryDescription destination;
    bool copyFaces = false;
    bool copyPlaces = false;
    bool copyPhotosInTrash = false;
    bool markDestination = false;  // find duplicates and keep the destination's photos
    std::vector<std::pair<QString, bool>> preserve{};

    std::vector<std::shared_ptr<VLArchive>> sourceSnapshots{};
    std::shared_ptr<VLArchive> destinationSnapshot{};
    std::shared_ptr<VLPhotoTransferOperation> task{};
};

std::vector<VLEvent*> insertedEvents(VLArchive& archive)
{
    std::vector<VLEvent*> made;
    for (VLEvent* event : archive.events().value_or(std::vector<VLEvent*>{}))
        if (event->idValue() < 0)
            made.push_back(event);
    return made;
}

std::vector<VLPlace*> insertedPlaces(VLArchive& archive)
{
    std::vector<VLPlace*> made;
    for (VLPlace* place : archive.places().value_or(std::vector<VLPlace*>{}))
        if (place->idValue() < 0)
            made.push_back(place);
    return made;
}

QStringList keywordNames(VLPhoto* photo)
{
    QStringList names;
    for (VLKeyword* keyword : photo->keywords().toVector())
        names << keyword->name();
    names.sort();
    return names;
}

VLPlace* placeOfType(VLPhoto* photo, int type)
{
    for (VLPlace* place : photo->places().toVector())
        if (place->typeValue() == type)
            return place;
    return nullptr;
}

// A three-level chain city -> province -> country, record locators 101, 102, 103.
std::vector<fixtures::Place> placeChain()
{
    return {{.id = 1, .defaultName = 11, .recordLocator = QStringLiteral("101"), .type = 16, .latitude = 48.85,
             .longitude = 2.35, .parent = 2, .names = {{.id = 11, .string = QStringLiteral("Paris")}}},
            {.id = 2, .defaultName = 21, .recordLocator = QStringLiteral("102"), .type = 2, .latitude = 48.7,
             .longitude = 2.5, .parent = 3, .names = {{.id = 21, .string = QStringLiteral("Ile-de-France")}}},
            {.id = 3, .defaultName = 31, .recordLocator = QStringLiteral("103"), .type = 1, .latitude = 46,
             .longitude = 2, .names = {{.id = 31, .string = QStringLiteral("France")}}}};
}

LibraryDescription withPlaces(LibraryDescription library, std::vector<fixtures::Place> places)
{
    library.places = std::move(places);
    for (auto& photo : library.photos)
        photo.places = {.country = 3, .province = 2, .city = 1};
    return library;
}

} // namespace phototransfercontenttest

using namespace phototransfercontenttest;

class PhotoTransferContentTest : public PhotoTransferTest
{
protected:
    void perform(Scenario& run)
    {
        for (const auto& [key, value] : run.preserve)
            setPreserve(key, value);
        for (const auto& description : run.sources)
            run.sourceSnapshots.push_back(run.markDestination ? loaded(catalogue(description))
                                                              : unloaded(catalogue(description)));
        const auto home = catalogue(run.destination);
        run.destinationSnapshot = run.markDestination ? loaded(home) : unloaded(home);
        std::shared_ptr<VLDuplicateAnalysis> analysis;
        if (run.markDestination) {
            auto all = run.sourceSnapshots;
            all.push_back(run.destinationSnapshot);
            analysis = markedAnalysis(all, home);
        }
        run.task = operation(run.sourceSnapshots, run.destinationSnapshot, analysis);
        run.task->setCopyFaces(run.copyFaces);
        run.task->setCopyPlaces(run.copyPlaces);
        run.task->setCopyPhotosInTrash(run.copyPhotosInTrash);
        this->run(run.task);
        EXPECT_FALSE(run.task->operationError())
            << run.task->operationError()->localizedDescription().toStdString();
    }
};

TEST_F(PhotoTransferContentTest, WhatIsCopiedAndWhatACopyCarries)
{
    using fixtures::utcDate;
    struct Row {
        const char* what;
        std::function<void(Scenario&)> prepare;
        std::function<void(Scenario&)> check;
    };
    const auto home = [] { return seededLibrary(QStringLiteral("Home"), std::vector<int>{99}); };
    const Row rows[] = {
        {"a photo in the trash is left out without copyPhotosInTrash",
         [&](Scenario& run) {
             run.sources = {fixtures::sampleVersion9Library()};
             run.destination = home();
         },
         [](Scenario& run) {
             EXPECT_EQ(names(insertedPhotos(*run.destinationSnapshot)),
                       (QStringList{"Cliffs", "Harbour", "Tree"}));
         }},
        {"with copyPhotosInTrash the trashed photo is copied, visible",
         [&](Scenario& run) {
             run.sources = {fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9, QStringLiteral("9.2"))};
             run.destination = home();
             run.copyPhotosInTrash = true;
         },
         [](Scenario& run) {
             const auto made = insertedPhotos(*run.destinationSnapshot);
             ASSERT_EQ(names(made), (QStringList{"Cliffs", "Harbour", "Tree", "Tree"}));
             EXPECT_TRUE(made.back()->visibleValue());
             EXPECT_EQ(made.back()->originalIDValue(), 4);
         }},
        {"a photo not shown in the library is never copied",
         [&](Scenario& run) {
             LibraryDescription alpha = seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2});
             alpha.photos[1].showInLibrary = false;
             run.sources = {alpha};
             run.destination = home();
             run.copyPhotosInTrash = true;
         },
         [](Scenario& run) { EXPECT_EQ(names(insertedPhotos(*run.destinationSnapshot)), QStringList{"Alpha-P1"}); }},
        {"with the authored defaults a copy keeps its name, date and keywords",
         [&](Scenario& run) {
             LibraryDescription alpha = seededLibrary(
                 QStringLiteral("Alpha"), std::vector<SeededPhoto>{{.seed = 1, .keywords = {QStringLiteral("Beach")}}});
             // The file says otherwise than the library.
             alpha.photos[0].files[0].content.kind = fixtures::ContentKind::Jpeg;
             alpha.photos[0].files[0].content.exifDate = utcDate(2001, 2, 3, 4, 5, 6);
             run.sources = {alpha};
             run.destination = home();
         },
         [](Scenario& run) {
             const auto made = insertedPhotos(*run.destinationSnapshot);
             ASSERT_EQ(made.size(), 1u);
             EXPECT_EQ(made[0]->name(), QStringLiteral("Alpha-P1"));
             EXPECT_EQ(made[0]->date(), run.sourceSnapshots[0]->photoWithID(1)->date());
             EXPECT_EQ(keywordNames(made[0]), QStringList{"Beach"});
             EXPECT_EQ(made[0]->idValue(), -1);
             EXPECT_EQ(made[0]->originalIDValue(), 1);
             EXPECT_EQ(made[0]->originalLibraryPath(), run.sourceSnapshots[0]->library()->path());
         }},
        {"name and date not preserved come from the current image IMG_0042",
         [&](Scenario& run) {
             LibraryDescription alpha = seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1});
             alpha.photos[0].name = QStringLiteral("Sunset");
             alpha.photos[0].keywords = {};
             fixtures::ImageFile current = fixtures::ImageFile::current(QStringLiteral("Modified/2012/Roll/IMG_0042.JPG"));
             current.content.exifDate = utcDate(2010, 1, 2, 3, 4, 5);
             alpha.photos[0].files.push_back(current);
             run.sources = {alpha};
             run.destination = home();
             run.preserve = {{QStringLiteral("preservePhotoName"), false}, {QStringLiteral("preservePhotoDate"), false},
                             {QStringLiteral("preservePhotoKeywords"), false}};
         },
         [](Scenario& run) {
             const auto made = insertedPhotos(*run.destinationSnapshot);
             ASSERT_EQ(made.size(), 1u);
             EXPECT_EQ(made[0]->name(), QStringLiteral("IMG_0042"));
             EXPECT_EQ(made[0]->date(), utcDate(2010, 1, 2, 3, 4, 5));
         }},
        {"attributes: none set is copied even unsupported, false is not, true needs support",
         [&](Scenario& run) {
             LibraryDescription alpha = seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1});
             alpha.photos[0].comment = QStringLiteral("A note");
             alpha.photos[0].cameraModel = QStringLiteral("Box camera");
             alpha.photos[0].rating = 4;
             alpha.photos[0].aperture = 2.8;
             run.sources = {alpha};
             run.destination = home();
             run.preserve = {{QStringLiteral("preservePhotoComment"), false},
                             {QStringLiteral("preservePhotoRating"), true},
                             {QStringLiteral("preservePhotoAperture"), true}};
         },
         [](Scenario& run) {
             const auto made = insertedPhotos(*run.destinationSnapshot);
             ASSERT_EQ(made.size(), 1u);
             EXPECT_EQ(made[0]->cameraModel(), QStringLiteral("Box camera"));  // no setting, unsupported
             EXPECT_TRUE(made[0]->comment().isEmpty());                        // false
             EXPECT_EQ(made[0]->ratingValue(), 4);                             // true and supported
             EXPECT_FALSE(made[0]->aperture().has_value());                    // true, unsupported
         }},
        {"two sources share one new keyword Family; the destination's Family is not reused",
         [&](Scenario& run) {
             run.sources = {seededLibrary(QStringLiteral("Alpha"),
                                          std::vector<SeededPhoto>{{.seed = 1, .keywords = {QStringLiteral("Family")}}}),
                            seededLibrary(QStringLiteral("Beta"),
                                          std::vector<SeededPhoto>{{.seed = 2, .keywords = {QStringLiteral("Family")}}})};
             run.destination = seededLibrary(QStringLiteral("Home"),
                                             std::vector<SeededPhoto>{{.seed = 3, .keywords = {QStringLiteral("Family")}}});
         },
         [](Scenario& run) {
             const auto made = insertedPhotos(*run.destinationSnapshot);
             ASSERT_EQ(made.size(), 2u);
             const auto first = made[0]->keywords().toVector();
             const auto second = made[1]->keywords().toVector();
             ASSERT_EQ(first.size(), 1u);
             ASSERT_EQ(second.size(), 1u);
             EXPECT_EQ(first[0], second[0]);
             const auto existing = run.destinationSnapshot->photoWithID(1)->keywords().toVector();
             ASSERT_EQ(existing.size(), 1u);
             EXPECT_NE(first[0], existing[0]);
             int family = 0;
             for (VLKeyword* keyword : run.destinationSnapshot->keywords().value_or(std::vector<VLKeyword*>{}))
                 family += keyword->name() == QLatin1String("Family");
             EXPECT_EQ(family, 2);
         }},
        {"a face named Ann links to the destination's Ann; no named face is added",
         [&](Scenario& run) {
             run.sources = {fixtures::sampleIPhoto8Library()};
             LibraryDescription destination = home();
             destination.namedFaces = {{.faceKey = 4, .name = QStringLiteral("Ann")}};
             destination.photos[0].faces = {{.faceKey = 4, .x = 0.1, .y = 0.1, .width = 0.3, .height = 0.3}};
             run.destination = destination;
             run.copyFaces = true;
         },
         [](Scenario& run) {
             VLPhoto* cliffs = nullptr;
             for (VLPhoto* photo : insertedPhotos(*run.destinationSnapshot))
                 if (photo->name() == QLatin1String("Cliffs"))
                     cliffs = photo;
             ASSERT_TRUE(cliffs);
             const auto faces = cliffs->faces().toVector();
             ASSERT_EQ(faces.size(), 1u);
             ASSERT_TRUE(faces[0]->namedFace());
             EXPECT_EQ(faces[0]->namedFace()->name(), QStringLiteral("Ann"));
             EXPECT_EQ(faces[0]->namedFace()->idValue(), 4);
             EXPECT_EQ(run.destinationSnapshot->namedFaces().value_or(std::vector<VLNamedFace*>{}).size(), 1u);
         }},
        {"two photos in one three-level place: three places made once, parents linked",
         [&](Scenario& run) {
             run.sources = {withPlaces(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2}), placeChain())};
             run.destination = home();
             run.copyPlaces = true;
         },
         [](Scenario& run) {
             const auto made = insertedPhotos(*run.destinationSnapshot);
             ASSERT_EQ(made.size(), 2u);
             EXPECT_EQ(insertedPlaces(*run.destinationSnapshot).size(), 3u);
             std::set<std::int64_t> ids;
             for (VLPlace* place : insertedPlaces(*run.destinationSnapshot))
                 ids.insert(place->idValue());
             EXPECT_EQ(ids.size(), 3u) << "each its own temporary id";
             const auto first = made[0]->places().toVector();
             const auto second = made[1]->places().toVector();
             EXPECT_EQ(std::set<VLPlace*>(first.begin(), first.end()), std::set<VLPlace*>(second.begin(), second.end()));
             VLPlace* city = placeOfType(made[0], 16);
             VLPlace* province = placeOfType(made[0], 2);
             VLPlace* country = placeOfType(made[0], 1);
             ASSERT_TRUE(city && province && country);
             EXPECT_EQ(city->parent(), province);
             EXPECT_EQ(province->parent(), country);
             EXPECT_EQ(country->parent(), nullptr);
             ASSERT_TRUE(city->defaultName());
             EXPECT_EQ(city->defaultName()->string(), QStringLiteral("Paris"));
         }},
        {"a place whose parents loop: each place once, the walk ends",
         [&](Scenario& run) {
             std::vector<fixtures::Place> loop = placeChain();
             loop[2].parent = 1;  // the country's parent is the city
             run.sources = {withPlaces(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1}), loop)};
             run.destination = home();
             run.copyPlaces = true;
         },
         [](Scenario& run) {
             ASSERT_EQ(insertedPhotos(*run.destinationSnapshot).size(), 1u);
             EXPECT_EQ(insertedPlaces(*run.destinationSnapshot).size(), 3u);
         }},
        {"an event of ten with six duplicates of destination photos holds the four copies in order",
         [&](Scenario& run) {
             run.sources = {seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})};
             run.destination = seededLibrary(QStringLiteral("Home"), std::vector<int>{2, 3, 5, 6, 8, 9});
             run.markDestination = true;
         },
         [](Scenario& run) {
             const auto events = insertedEvents(*run.destinationSnapshot);
             ASSERT_EQ(events.size(), 1u);
             EXPECT_EQ(events[0]->name(), QStringLiteral("Alpha Event"));
             EXPECT_EQ(names(events[0]->orderedPhotos()),
                       (QStringList{"Alpha-P1", "Alpha-P4", "Alpha-P7", "Alpha-P10"}));
             EXPECT_EQ(run.task->transferStats()->countForKey(VLTransferStatsEventsCopied), 1u);
         }},
        {"an event none of whose photos was copied is not made",
         [&](Scenario& run) {
             run.sources = {seededLibrary(QStringLiteral("Alpha"), std::vector<int>{2, 3})};
             run.destination = seededLibrary(QStringLiteral("Home"), std::vector<int>{2, 3});
             run.markDestination = true;
         },
         [](Scenario& run) {
             EXPECT_TRUE(insertedPhotos(*run.destinationSnapshot).empty());
             EXPECT_TRUE(insertedEvents(*run.destinationSnapshot).empty());
             EXPECT_EQ(run.task->transferStats()->countForKey(VLTransferStatsEventsCopied), 0u);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scenario run;
        row.prepare(run);
        perform(run);
        if (!run.task->operationError())
            row.check(run);
        resetPreservation();
        lines->clear();
    }
}

TEST_F(PhotoTransferContentTest, CopiedPhotosGoIntoTheDestinationsLibraryAlbum)
{
    Scenario run;
    run.sources = {seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2})};
    run.destination = seededLibrary(QStringLiteral("Home"), std::vector<int>{9});
    perform(run);
    VLAlbum* album = run.destinationSnapshot->libraryAlbum();
    ASSERT_TRUE(album);
    QStringList inAlbum = names(album->orderedPhotos());
    inAlbum.sort();
    EXPECT_EQ(inAlbum, (QStringList{"Alpha-P1", "Alpha-P2", "Home-P1"}));
}

TEST_F(PhotoTransferContentTest, ThePhotoStepLogsItsCountEvery500PhotosAndAtTheEnd)
{
    Scenario run;
    run.sources = {seededLibrary(QStringLiteral("Alpha"), std::vector<int>(1000, 1))};
    for (auto& photo : run.sources[0].photos) {
        photo.files[0].content.kind = fixtures::ContentKind::Placeholder;
        photo.files[0].content.size = 8;
    }
    run.destination = seededLibrary(QStringLiteral("Home"), std::vector<int>{9});
    perform(run);
    EXPECT_EQ(lines->linesContaining(QStringLiteral("Transferred ")).size(), 3);
    QStringList counts;
    for (const QString& line : lines->linesContaining(QStringLiteral("Transferred ")))
        counts << line.section(QStringLiteral("Transferred "), 1);
    EXPECT_EQ(counts, (QStringList{"500 photos", "1000 photos", "1000 photos"}));
    EXPECT_EQ(run.task->transferStats()->countForKey(VLTransferStatsPhotosTransferred), 1000u);
}

// A photo that cannot be copied: what is counted, the error handed back and
// whether a copy is made. The inside-library rows compare resolved paths: a
// path through a link, or one climbing back with "..", is inside as well.
TEST_F(PhotoTransferContentTest, PhotosThatCannotBeCopied)
{
    LibraryDescription alpha = seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2, 3, 4});
    alpha.photos[0].name = QStringLiteral("Cliffs");
    alpha.photos[0].files[0].present = false;
    alpha.photos[0].files.push_back(fixtures::ImageFile::current(QStringLiteral("Modified/2012/Roll/IMG_0001.jpg")));
    alpha.photos[1].name = QStringLiteral("Harbour");
    alpha.photos[1].files[0].present = false;
    alpha.photos[2].name = QStringLiteral("Empty");
    alpha.photos[2].files[0].content.kind = fixtures::ContentKind::Placeholder;
    alpha.photos[2].files[0].content.size = 0;
    alpha.photos[3].name = QStringLiteral("Inside");
    const auto source = loaded(catalogue(alpha));
    const auto homeLibrary = catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{9}));
    const auto destination = loaded(homeLibrary);

    // The fourth photo's master, as a copy inside the destination library.
    const QString homePath = homeLibrary->path();
    VLImageFile* insideFile = source->photoWithID(4)->sourceImage();
    const QString outsidePath = insideFile->path();
    ASSERT_TRUE(QFile::copy(outsidePath, homePath + QStringLiteral("/Originals/inside.jpg")));
    const QString link = m_folder.filePath(QStringLiteral("link-to-home"));
    ASSERT_TRUE(QFile::link(homePath, link));
    // From the source library's folder up two levels and down into the destination.
    const QString climbing = source->library()->path() + QStringLiteral("/../../") +
                             QFileInfo(QFileInfo(homePath).path()).fileName() + QLatin1Char('/') +
                             QFileInfo(homePath).fileName() + QStringLiteral("/Originals/inside.jpg");
    // A link into a folder of the destination, then ".." out of that folder:
    // the system takes the link first and lands inside the library, though
    // the text without its "link/.." pair names a place outside it.
    ASSERT_TRUE(QDir().mkpath(homePath + QStringLiteral("/Originals/deeper")));
    const QString deepLink = m_folder.filePath(QStringLiteral("link-to-deeper"));
    ASSERT_TRUE(QFile::link(homePath + QStringLiteral("/Originals/deeper"), deepLink));
    const QString outsideLink = m_folder.filePath(QStringLiteral("link-to-alpha"));
    ASSERT_TRUE(QFile::link(source->library()->path(), outsideLink));

    const QString missing = QStringLiteral("The image file is missing from");
    const QString zero = QStringLiteral("contains 0 bytes of data");
    const QString inside = QStringLiteral("because it is already inside that library");
    const struct {
        const char* what;
        std::int64_t photo;
        QString path;  // the master's path for the row, when given
        bool cancel;
        std::uint64_t notFound, noData;
        std::int64_t code;      // 0: no error
        QString underlying;     // text of the wrapped error
        bool copied;
    } rows[] = {
        {"original missing, the current image is used", 1, {}, false, 1, 0, 0, {}, true},
        {"no image file at all", 2, {}, false, 1, 0, 1602, missing, false},
        {"a file of 0 bytes", 3, {}, false, 0, 1, 1602, zero, false},
        {"a file inside the destination library", 4, homePath + QStringLiteral("/Originals/inside.jpg"), false, 0, 0,
         1602, inside, false},
        {"inside through a symbolic link", 4, link + QStringLiteral("/Originals/inside.jpg"), false, 0, 0, 1602, inside,
         false},
        {"inside through \"..\"", 4, climbing, false, 0, 0, 1602, inside, false},
        {"inside through a link and then \"..\"", 4, deepLink + QStringLiteral("/../inside.jpg"), false, 0, 0, 1602,
         inside, false},
        {"outside, through a link to the source", 4, outsideLink + QStringLiteral("/Originals/2012/Roll/IMG_0004.JPG"),
         false, 0, 0, 0, {}, true},
        {"cancellation", 4, outsidePath, true, 0, 0, 1002, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.path.isEmpty())
            insideFile->setPath(row.path);
        const auto task = operation({source}, destination);
        VLPhoto* photo = source->photoWithID(row.photo);
        ASSERT_TRUE(photo);
        if (row.cancel)
            task->cancel();
        platform::ErrorPtr error;
        VLPhoto* copy = task->transferSourcePhoto(*photo, *destination, &error);
        EXPECT_EQ(copy != nullptr, row.copied);
        // A cancellation is seen after the copy was made.
        EXPECT_EQ(task->isTransferredSourcePhoto(photo), row.copied || row.cancel);
        EXPECT_EQ(task->transferStats()->countForKey(VLTransferStatsPhotosNotFound), row.notFound);
        EXPECT_EQ(task->transferStats()->countForKey(VLTransferStatsPhotosNoData), row.noData);
        if (row.code == 0) {
            EXPECT_FALSE(error) << error->localizedDescription().toStdString();
            continue;
        }
        if (!error) {
            ADD_FAILURE() << "no error";
            continue;
        }
        EXPECT_EQ(error->code(), row.code);
        if (row.code == 1602) {
            EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
            EXPECT_EQ(error->localizedDescription(),
                      QStringLiteral("The photo “%1” could not be transferred").arg(photo->name()));
            const platform::ErrorPtr underlying = error->underlyingError();
            EXPECT_TRUE(underlying && underlying->localizedDescription().contains(row.underlying))
                << (underlying ? underlying->localizedDescription().toStdString() : std::string("no underlying error"));
        } else {
            EXPECT_EQ(error->domain(), ZRErrorDomain);
        }
    }
}

// An alias file whose target has gone: the photo is not found, and the alias
// file itself is never taken for the photo.
TEST_F(PhotoTransferContentTest, AnAliasThatLeadsNowhereIsNotFound)
{
    const auto source = loaded(catalogue(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1})));
    const auto destination = loaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{9})));
    VLPhoto* photo = source->photoWithID(1);
    ASSERT_TRUE(photo && photo->sourceImage());
    const QString target = m_folder.filePath(QStringLiteral("gone.jpg"));
    ASSERT_TRUE(QFile::copy(photo->sourceImage()->path(), target));
    const auto alias = CUAlias::aliasWithPath(target);
    ASSERT_TRUE(alias);
    const QString aliasFile = m_folder.filePath(QStringLiteral("alias-to-gone.jpg"));
    ASSERT_TRUE(alias->writeToPath(aliasFile));
    ASSERT_TRUE(QFile::remove(target));
    photo->sourceImage()->setPath(aliasFile);
    photo->sourceImage()->setAliasPath(aliasFile);

    const auto task = operation({source}, destination);
    platform::ErrorPtr error;
    EXPECT_FALSE(task->transferSourcePhoto(*photo, *destination, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1602);
    EXPECT_EQ(task->transferStats()->countForKey(VLTransferStatsPhotosNotFound), 1u);
    EXPECT_TRUE(insertedPhotos(*destination).empty());
}

// Through the whole photo step with a task log: the photos that cannot be
// copied are logged and counted and the others copied.
TEST_F(PhotoTransferContentTest, ThePhotoStepLogsAFailedPhotoAndGoesOn)
{
    LibraryDescription alpha = seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2, 3});
    alpha.photos[1].name = QStringLiteral("Harbour");
    alpha.photos[1].files[0].present = false;
    Scenario run;
    run.sources = {alpha};
    run.destination = seededLibrary(QStringLiteral("Home"), std::vector<int>{9});
    perform(run);
    EXPECT_EQ(names(insertedPhotos(*run.destinationSnapshot)), (QStringList{"Alpha-P1", "Alpha-P3"}));
    EXPECT_EQ(lines->linesContaining(QStringLiteral("An error occurred (1602): The photo “Harbour” could not be "
                                                    "transferred"))
                  .size(),
              1);
    EXPECT_EQ(run.task->transferStats()->countForKey(VLTransferStatsPhotosNotFound), 1u);
    EXPECT_EQ(run.task->transferStats()->countForKey(VLTransferStatsPhotosTransferred), 2u);
}

// Without a task log the first failure ends the step, and the run.
TEST_F(PhotoTransferContentTest, WithoutATaskLogAFailedPhotoEndsTheRun)
{
    LibraryDescription alpha = seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2, 3});
    alpha.photos[1].files[0].present = false;
    const auto source = unloaded(catalogue(alpha));
    const auto destination = unloaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{9})));
    auto task = std::make_shared<VLPhotoTransferOperation>(std::vector<std::shared_ptr<VLArchive>>{source}, destination,
                                                           nullptr);
    run(task);
    ASSERT_TRUE(task->operationError());
    EXPECT_EQ(task->operationError()->code(), 1602);
    EXPECT_EQ(names(insertedPhotos(*destination)), QStringList{"Alpha-P1"});
    EXPECT_TRUE(destination->objectCachingEnabled()) << "caching is on again after an error";
}

TEST_F(PhotoTransferContentTest, CancellationAfterAPhotoEndsTheRun)
{
    const auto source = unloaded(catalogue(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1, 2, 3})));
    const auto destination = unloaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{9})));
    const auto task = operation({source}, destination);
    lines->trigger = QStringLiteral("Transferring photo \"Alpha-P1\"");
    run(task);
    ASSERT_TRUE(task->operationError());
    EXPECT_TRUE(isUserCancelledError(task->operationError()));
    EXPECT_EQ(insertedPhotos(*destination).size(), 1u);
    EXPECT_TRUE(insertedEvents(*destination).empty());
}

// Places the destination already holds are found by record locator: none is made.
TEST_F(PhotoTransferContentTest, PlacesTheDestinationHoldsByRecordLocatorAreNotMadeAgain)
{
    std::vector<fixtures::Place> theirs = placeChain();
    for (auto& place : theirs)
        place.id += 40;  // other ids, the same record locators
    theirs[0].parent = 42;
    theirs[1].parent = 43;
    Scenario run;
    run.sources = {withPlaces(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1}), placeChain())};
    run.destination = seededLibrary(QStringLiteral("Home"), std::vector<int>{9});
    run.destination.places = theirs;
    run.destination.photos[0].places = {.country = 43, .province = 42, .city = 41};
    run.copyPlaces = true;
    perform(run);
    VLPlace* theirCity = nullptr;
    for (VLPlace* place : run.destinationSnapshot->places().value_or(std::vector<VLPlace*>{}))
        if (place->idValue() == 41)
            theirCity = place;
    ASSERT_TRUE(theirCity);
    // The library keeps the record locator as text, the snapshot as a number.
    ASSERT_TRUE(theirCity->recordLocator()) << "the reader left out the place's record locator";
    EXPECT_EQ(theirCity->recordLocatorValue(), 101);
    const auto made = insertedPhotos(*run.destinationSnapshot);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(insertedPlaces(*run.destinationSnapshot).empty());
    EXPECT_EQ(placeOfType(made[0], 16), theirCity);
}
