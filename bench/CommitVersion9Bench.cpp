// The whole commit into an iPhoto 9 library as the user waits for it: the
// iPhoto 8 benchmark's change (1,000 new photos in 10 new events and 10 new
// albums, three keywords each, every tenth photo with the three faces of a
// photo of another catalogued library), where 200 of the new photos carry
// the edits of photos of an iPhoto 9.3 library (adjustments with masks and
// change records, a turn: Version9EditsSupport.h), and an existing album
// with an order of its own gets 100 of them and a new order; committed with
// faces and places into the iPhoto stand-in installed as 9.4.3, launched
// with the real loader and plug-in. Goal: at most 30 ms per photo for the
// whole commit.
//
// The cost per phase is the time of the commit's sub-operations, each
// counted where it belongs (BenchCommit.h), with the iPhoto 9 commit's own
// steps:
//   album order  RKCustomSortOrder written after iPhoto quit;
//   adjustments  the segment "copyImageAdjustments": the edits, masks and
//                change records of the recorded photos;
//   thumbnails   the segment "updateThumbnails": iPhoto relaunched and its
//                thumbnails rebuilt in batches.
// The album additions counted are the iPhoto 8 benchmark's 1,000 into the
// new albums and the 100 into the ordered album. Then the committed library
// is read back as the program reads it afterwards, by the database reader
// and the AlbumData.xml reader (time in all and per photo, and the photos
// the new albums hold: 1,000).
//
//     dbus-run-session -- build-release/bench/CommitVersion9Bench

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"

#include "BenchCommit.h"
#include "BenchVarnelIPhoto.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"

#include "tests/Varnel/Commit/Version9EditsSupport.h"
#include "tests/Varnel/Faces/FacesTestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <cstdio>

namespace commitversion9bench {

using namespace std::chrono_literals;

constexpr int PhotoCount = 1000;
constexpr int EventCount = 10;
constexpr int AlbumCount = 10;
constexpr int FacesEvery = 10;
constexpr int EditedEvery = 5;     // 200 photos
constexpr int OrderedEvery = 10;   // 100 photos into the existing album
constexpr std::int64_t OrderedAlbumID = 100;
constexpr double GoalMsPerPhoto = 30.0;
const QString Version = QStringLiteral("9.4.3");

const char* const Phases[] = {"import", "attributes", "keywords", "albums", "album order", "SQL",
                              "adjustments", "thumbnails", "faces", "places", "iPhoto"};

using TimedCommit = benchcommit::TimedCommit<VLCommitChangesVersion9Operation>;

// The destination: one photo, the three keywords, the library album, the
// trash, the flagged album and the album "Coast" (1) in an order of its own.
QString makeDestination(const QString& where)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto9;
    description.name = QStringLiteral("Alpha");
    description.extension = QStringLiteral("photolibrary");
    description.version = Version;
    description.keywords = {{.id = 1, .title = QStringLiteral("Holiday")},
                            {.id = 2, .title = QStringLiteral("Beach")},
                            {.id = 3, .title = QStringLiteral("Family")}};
    description.events = {{.id = 1, .name = QStringLiteral("Coast"), .date = fixtures::utcDate(2012, 5, 12), .keyPhoto = 1}};
    fixtures::ImageFile original = fixtures::ImageFile::original(QStringLiteral("Masters/2012/05/12/20120512-100000/IMG_0001.JPG"));
    description.photos.push_back({.id = 1, .name = QStringLiteral("Photo 1"), .date = fixtures::utcDate(2012, 5, 12, 10),
                                  .event = 1, .files = {original}});
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = {1}},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
        {.id = OrderedAlbumID, .name = QStringLiteral("Coast"), .siblingOrder = 1, .photos = {1}},
    };
    return fixtures::LibraryBuilder::build(description, where).path;
}

int run()
{
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    if (!benchcommit::prepareProgram(root.path(), Version, QStringLiteral("com.quillfen.VarnelCommitVersion9Bench"),
                                     buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), buildpaths::string("VARNEL_VARN_BUNDLE"),
                                     buildpaths::string("VARNEL_APPLICATIONS_DIR") + QStringLiteral("/iPhoto.app")))
        return 1;

    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    const QString alphaPath = makeDestination(where);
    fixtures::LibraryDescription sourceDescription = facestest::iPhoto9LibraryWithFaces();
    sourceDescription.name = QStringLiteral("Source");
    sourceDescription.version = QStringLiteral("9.3");
    version9edits::addEditedPhotos(sourceDescription, 1);
    const QString sourcePath = fixtures::LibraryBuilder::build(sourceDescription, root.filePath(QStringLiteral("Sources"))).path;
    const auto manager = benchcommit::catalogueWithCurrentLibrary(alphaPath);
    const auto alpha = manager->activeLibrary();
    platform::ErrorPtr error;
    const auto source = manager->libraryWithPath(sourcePath, true, false, &error);
    if (!alpha || !source) {
        std::printf("the libraries could not be catalogued\n");
        return 1;
    }
    std::printf("iPhoto %s: %d new photos in %d events and %d albums, 3 keywords each, faces on every %dth, "
                "edits on every %dth, every %dth into an ordered album\n",
                qPrintable(Version), PhotoCount, EventCount, AlbumCount, FacesEvery, EditedEvery, OrderedEvery);

    // The source's group photo, whose faces every tenth photo carries, and
    // its edited photos.
    const auto sourceArchive = std::make_shared<VLArchive>(source);
    sourceArchive->setUseSQLiteStore(true);
    const auto sourceReader = std::make_shared<VLRedRockLoadOperation>();
    sourceReader->setLoadAllDetectedFaceAttributes(true);
    sourceReader->setLoadImageAdjustments(true);
    sourceArchive->loadWithOperation(sourceReader, nullptr, 0.0f, false, false, true);
    VLPhoto* groupPhoto = sourceArchive->photoWithID(facestest::GroupPhoto);
    VLPhoto* dunes = sourceArchive->photoWithID(version9edits::DunesID);
    VLPhoto* lighthouse = sourceArchive->photoWithID(version9edits::LighthouseID);
    const auto archive = std::make_shared<VLArchive>(alpha);
    archive->setUseSQLiteStore(true);
    const auto reader = std::make_shared<VLRedRockLoadOperation>();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    const std::vector<VLKeyword*> keywords = archive->keywords().value_or(std::vector<VLKeyword*>{});
    if (reader->operationError() || keywords.size() != 3 || !groupPhoto || !dunes || !lighthouse
        || !archive->albumWithID(OrderedAlbumID)) {
        std::printf("the libraries could not be read\n");
        return 1;
    }

    // The change as a transfer leaves it, with the files in a drop folder.
    QElapsedTimer preparing;
    preparing.start();
    platform::ManagedObjectContext* context = archive->managedObjectContext().get();
    const QString drops = root.filePath(QStringLiteral("drops"));
    QDir().mkpath(drops);
    auto ordered = std::make_shared<VLIDList>();
    const auto more = [&](VLPhoto& photo, int n) {
        if (n % EditedEvery == 1) {
            VLPhoto& edited = (n / EditedEvery) % 2 ? *lighthouse : *dunes;
            photo.setOriginalLibraryPath(source->path());
            photo.setOriginalID(edited.id());
            version9edits::copyEdits(edited, photo);
        }
        if (n % OrderedEvery == 0)
            ordered->addId(photo.idValue());
    };
    if (!benchcommit::addNewPhotos(*archive, drops, {PhotoCount, EventCount, AlbumCount, FacesEvery}, *groupPhoto,
                                   source->path(), more))
        return 1;
    // The existing album gets its new photos first, then its photo 1.
    ordered->addId(1);
    archive->albumWithID(OrderedAlbumID)->setPhotoIDList(ordered);
    context->processPendingChanges();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    (void)platform::runMainLoopUntil([ran] { return ran->load(); }, 30s);
    context->releaseFromThread();
    std::printf("snapshot and files prepared in %.1f s (not measured)\n", preparing.nsecsElapsed() / 1e9);

    const auto commit = std::make_shared<TimedCommit>(
        archive, QStringLiteral("album order"),
        std::map<QString, QString>{{VLCommitSegmentCopyImageAdjustments, QStringLiteral("adjustments")},
                                   {VLCommitSegmentUpdateThumbnails, QStringLiteral("thumbnails")}});
    commit->setCopyFaces(true);
    commit->setCopyPlaces(true);
    QElapsedTimer whole;
    whole.start();
    const double busyBefore = benchcommit::busyProcessorSeconds();
    const double busBefore = benchcommit::busProcessorSeconds();
    commit->startInBackground();
    if (!platform::runMainLoopUntil([&] { return commit->isFinished(); }, 3600s)) {
        std::printf("the commit did not finish\n");
        return 1;
    }
    const double wholeSeconds = whole.nsecsElapsed() / 1e9;
    const double wholeBusy = benchcommit::busyProcessorSeconds() - busyBefore;
    const double busBusy = benchcommit::busProcessorSeconds() - busBefore;
    // A failed step is reported; the figures of what ran are given all the same.
    const auto failure = commit->operationError();
    if (failure)
        std::printf("the commit failed: %s\n", qPrintable(failure->localizedDescription()));
    const std::map<QString, double> busy = commit->busyPhases();
    const bool readBack = benchcommit::reportWholeCommit(wholeSeconds, commit->phases(), {std::begin(Phases), std::end(Phases)},
                                                         *commit->transferStats(), PhotoCount, GoalMsPerPhoto, alpha,
                                                         std::make_shared<VLRedRockLoadOperation>(), &busy, wholeBusy,
                                                         commit->importPollWaitSeconds(), busBusy);
    platform::Bundle::setMainBundlePath(QString());
    return failure || !readBack ? 1 : 0;
}

} // namespace commitversion9bench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return commitversion9bench::run(); });
}
