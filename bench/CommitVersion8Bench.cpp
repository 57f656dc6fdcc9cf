// The whole commit into an iPhoto 8 library as the user waits for it: 1,000
// new photos in 10 new events (a name, comment and date each) and 10 new
// albums, three keywords each, every tenth photo with the three faces of a
// photo of another catalogued library, committed with faces and places into
// the iPhoto stand-in of 8.1.2 (the built stand-in installed as that
// version) launched with the real loader and plug-in. Goal: at most 30 ms per
// photo for the whole commit.
//
// The cost per phase is the time of the commit's own sub-operations, each
// counted where it belongs:
//   import      the imports of the events' files (VLImportOperation);
//   attributes  property events on photos and events, selecting the library,
//               reverse geocoding;
//   keywords    creating keywords and assigning them ('ADDK', 'ASSK');
//   albums      creating albums, filling and ordering them ('NEWA', 'ADD ',
//               sort order and photo lists through scripting);
//   SQL         the queued statements on iPhotoMain.db and iPhotoAux.db;
//   faces       backing up and restoring the face databases, copying faces,
//               regenerating face tiles;
//   places      copying places;
//   iPhoto      quitting, opening and relaunching iPhoto;
//   Varnel      the rest: the commit's own work between sub-operations.
// Then the committed library is read back as the program reads it
// afterwards, by the database reader and the AlbumData.xml reader (time in
// all and per photo, and the photos the new albums hold: 1,000).
//
//     dbus-run-session -- build-release/bench/CommitVersion8Bench

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion8Operation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"

#include "BenchCommit.h"
#include "BenchVarnelIPhoto.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"

#include "tests/Varnel/Faces/FacesTestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <cstdio>

namespace commitversion8bench {

using namespace std::chrono_literals;

constexpr int PhotoCount = 1000;
constexpr int EventCount = 10;
constexpr int AlbumCount = 10;
constexpr int FacesEvery = 10;
constexpr double GoalMsPerPhoto = 30.0;
const QString Version = QStringLiteral("8.1.2");

const char* const Phases[] = {"import", "attributes", "keywords", "albums", "SQL", "faces", "places", "iPhoto"};

// The destination: one photo, the three keywords, the library album and the trash.
QString makeDestination(const QString& where)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto8;
    description.name = QStringLiteral("Alpha");
    description.extension = QStringLiteral("photolibrary");
    description.version = Version;
    description.keywords = {{.id = 1, .title = QStringLiteral("Holiday")},
                            {.id = 2, .title = QStringLiteral("Beach")},
                            {.id = 3, .title = QStringLiteral("Family")}};
    description.events = {{.id = 1, .name = QStringLiteral("Coast"), .date = fixtures::utcDate(2012, 5, 12), .keyPhoto = 1}};
    fixtures::ImageFile original = fixtures::ImageFile::original(QStringLiteral("Originals/2012/Coast/IMG_0001.JPG"));
    description.photos.push_back({.id = 1, .name = QStringLiteral("Photo 1"), .date = fixtures::utcDate(2012, 5, 12, 10),
                                  .event = 1, .files = {original}});
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = {1}},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
    };
    return fixtures::LibraryBuilder::build(description, where).path;
}

using TimedCommit = benchcommit::TimedCommit<VLCommitChangesVersion8Operation>;

int run()
{
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    if (!benchcommit::prepareProgram(root.path(), Version, QStringLiteral("com.quillfen.VarnelCommitVersion8Bench"),
                                     buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), buildpaths::string("VARNEL_VARN_BUNDLE"),
                                     buildpaths::string("VARNEL_APPLICATIONS_DIR") + QStringLiteral("/iPhoto.app")))
        return 1;

    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    const QString alphaPath = makeDestination(where);
    fixtures::LibraryDescription sourceDescription = facestest::iPhoto8LibraryWithFaces();
    sourceDescription.name = QStringLiteral("Source");
    const QString sourcePath = fixtures::LibraryBuilder::build(sourceDescription, root.filePath(QStringLiteral("Sources"))).path;
    const auto manager = benchcommit::catalogueWithCurrentLibrary(alphaPath);
    const auto alpha = manager->activeLibrary();
    platform::ErrorPtr error;
    const auto source = manager->libraryWithPath(sourcePath, true, false, &error);
    if (!alpha || !source) {
        std::printf("the libraries could not be catalogued\n");
        return 1;
    }
    std::printf("iPhoto %s: %d new photos in %d events and %d albums, 3 keywords each, faces on every %dth\n",
                qPrintable(Version), PhotoCount, EventCount, AlbumCount, FacesEvery);

    // The source's group photo, whose faces every tenth photo carries.
    const auto sourceArchive = std::make_shared<VLArchive>(source);
    sourceArchive->setUseSQLiteStore(true);
    const auto sourceReader = std::make_shared<VLSQLiteLoadOperation>();
    sourceReader->setLoadAllDetectedFaceAttributes(true);
    sourceArchive->loadWithOperation(sourceReader, nullptr, 0.0f, false, false, true);
    VLPhoto* groupPhoto = sourceArchive->photoWithID(facestest::GroupPhoto);
    const auto archive = std::make_shared<VLArchive>(alpha);
    archive->setUseSQLiteStore(true);
    const auto reader = std::make_shared<VLSQLiteLoadOperation>();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    const std::vector<VLKeyword*> keywords = archive->keywords().value_or(std::vector<VLKeyword*>{});
    if (reader->operationError() || keywords.size() != 3 || !groupPhoto) {
        std::printf("the libraries could not be read\n");
        return 1;
    }

    // The change as a transfer leaves it, with the files in a drop folder.
    QElapsedTimer preparing;
    preparing.start();
    platform::ManagedObjectContext* context = archive->managedObjectContext().get();
    const QString drops = root.filePath(QStringLiteral("drops"));
    QDir().mkpath(drops);
    if (!benchcommit::addNewPhotos(*archive, drops, {PhotoCount, EventCount, AlbumCount, FacesEvery}, *groupPhoto, source->path()))
        return 1;
    context->processPendingChanges();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    (void)platform::runMainLoopUntil([ran] { return ran->load(); }, 30s);
    context->releaseFromThread();
    std::printf("snapshot and files prepared in %.1f s (not measured)\n", preparing.nsecsElapsed() / 1e9);

    const auto commit = std::make_shared<TimedCommit>(archive, QStringLiteral("albums"));
    commit->setCopyFaces(true);
    commit->setCopyPlaces(true);
    QElapsedTimer whole;
    whole.start();
    commit->startInBackground();
    if (!platform::runMainLoopUntil([&] { return commit->isFinished(); }, 3600s)) {
        std::printf("the commit did not finish\n");
        return 1;
    }
    const double wholeSeconds = whole.nsecsElapsed() / 1e9;
    if (const auto failure = commit->operationError()) {
        std::printf("the commit failed: %s\n", qPrintable(failure->description()));
        return 1;
    }
    const bool readBack = benchcommit::reportWholeCommit(wholeSeconds, commit->phases(), {std::begin(Phases), std::end(Phases)},
                                                         *commit->transferStats(), PhotoCount, GoalMsPerPhoto, alpha,
                                                         std::make_shared<VLSQLiteLoadOperation>());
    platform::Bundle::setMainBundlePath(QString());
    return readBack ? 0 : 1;
}

} // namespace commitversion8bench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return commitversion8bench::run(); });
}
