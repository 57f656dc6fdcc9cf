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
//
//     dbus-run-session -- build-release/bench/CommitVersion8Bench

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion8Operation.h"
#include "Varnel/Source/Commit/VLCopyFacesOperation.h"
#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"
#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Commit/VLImportOperation.h"
#include "Varnel/Source/Commit/VLRegenerateThumbnailsOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/Transfer/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"

#include "VarnEntityClasses.h"

#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "BenchFolders.h"
#include "BenchStatistics.h"
#include "BenchVarnelIPhoto.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUAppleEventOperation.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "tests/Varnel/Faces/FacesTestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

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

// The phase of one of the commit's sub-operations.
QString phaseOf(const std::shared_ptr<ZROperation>& operation)
{
    if (std::dynamic_pointer_cast<VLImportOperation>(operation))
        return QStringLiteral("import");
    if (std::dynamic_pointer_cast<VLExecuteSQLStatementsOperation>(operation))
        return QStringLiteral("SQL");
    if (std::dynamic_pointer_cast<VLCopyFacesOperation>(operation) || std::dynamic_pointer_cast<VLRegenerateThumbnailsOperation>(operation))
        return QStringLiteral("faces");
    if (std::dynamic_pointer_cast<VLCopyPlacesOperation>(operation))
        return QStringLiteral("places");
    if (const auto sending = std::dynamic_pointer_cast<CUAppleEventOperation>(operation)) {
        const auto event = sending->appleEvent();
        const auto code = std::dynamic_pointer_cast<AUType>(event->attributeForKeyword(platform::aetype::KeyEventID));
        const QString id = code ? code->type().toString() : QString();
        if (id == QLatin1String("ADDK") || id == QLatin1String("ASSK"))
            return QStringLiteral("keywords");
        if (id == QLatin1String("NEWA") || id == QLatin1String("ADD ") || id == QLatin1String("TRSH"))
            return QStringLiteral("albums");
        return QStringLiteral("attributes");
    }
    const QString name = operation->className();
    if (name.contains(QLatin1String("Album")))
        return QStringLiteral("albums");
    if (name.contains(QLatin1String("Face")))
        return QStringLiteral("faces");
    if (name.contains(QLatin1String("Launch")) || name.contains(QLatin1String("Quit")) || name.contains(QLatin1String("Open")))
        return QStringLiteral("iPhoto");
    return QStringLiteral("attributes");
}

// A commit that adds the time of each of its sub-operations to its phase,
// and times the album ordering and the face backup, which it runs between
// sub-operations too.
class TimedCommit : public VLCommitChangesVersion8Operation
{
public:
    using VLCommitChangesVersion8Operation::VLCommitChangesVersion8Operation;

    std::map<QString, double> phases() const
    {
        std::lock_guard lock(m_mutex);
        return m_phases;
    }

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        {
            std::lock_guard lock(m_mutex);
            const auto now = std::chrono::steady_clock::now();
            if (m_running && m_depth == 0)
                m_phases[m_runningPhase] += std::chrono::duration<double>(now - m_started).count();
            m_running = static_cast<bool>(operation);
            if (operation) {
                m_runningPhase = phaseOf(operation);
                m_started = now;
            }
        }
        VLCommitChangesVersion8Operation::setSubOperation(operation);
    }

protected:
    platform::ErrorPtr correctAlbumOrdering() override
    {
        return timed(QStringLiteral("albums"), [this] { return VLCommitChangesVersion8Operation::correctAlbumOrdering(); });
    }
    platform::ErrorPtr backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library) override
    {
        return timed(QStringLiteral("faces"),
                     [&] { return VLCommitChangesVersion8Operation::backupFacesDatabaseForLibrary(library); });
    }
    void cleanup() override
    {
        VLCommitChangesVersion8Operation::cleanup();
        if (const auto archive = destinationArchive())
            if (const auto context = archive->managedObjectContext())
                context->releaseFromThread();
    }

private:
    // The whole call counts to the phase, its sub-operations included.
    template <class Call>
    platform::ErrorPtr timed(const QString& phase, Call call)
    {
        const auto started = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(m_mutex);
            ++m_depth;
        }
        platform::ErrorPtr error = call();
        std::lock_guard lock(m_mutex);
        --m_depth;
        m_phases[phase] += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return error;
    }

    mutable std::mutex m_mutex;
    std::map<QString, double> m_phases;
    bool m_running = false;
    int m_depth = 0;
    QString m_runningPhase;
    std::chrono::steady_clock::time_point m_started;
};

int run()
{
    QTemporaryDir root;
    fixtures::ScopedUserFolders user(root.path());
    const QString applications = root.filePath(QStringLiteral("Applications"));
    if (!benchfolders::installIPhoto(QStringLiteral(VARNEL_APPLICATIONS_DIR "/iPhoto.app"), applications, Version)) {
        std::printf("iPhoto %s could not be installed\n", qPrintable(Version));
        return 1;
    }
    qputenv("VARNEL_APPLICATION_PATH", applications.toUtf8());
    registerVarnEntityClasses();
    ZRRegisterValueTransformerClasses();
    VLRegisterModelValueTransformerClasses();
    VLInitializeModelValueTransformers();
    const QString program = benchfolders::makeProgramBundle(root.filePath(QStringLiteral("Program")),
                                                            QStringLiteral(VARNEL_VARNLOADER_LIBRARY), QStringLiteral(VARNEL_VARN_BUNDLE));
    platform::Bundle::setMainBundlePath(program);
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCommitVersion8Bench"));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
    for (const char* key : {"Name", "Comment", "Rating", "Date", "Keywords"})
        defaults->setObject(platform::Value(true), QStringLiteral("preservePhoto") + QString::fromLatin1(key));
    VLResetIPhotoLaunchEnvironmentForTesting();
    if (const platform::ErrorPtr error = VLRegisterScriptModel()) {
        std::printf("the scripting model could not be registered: %s\n", qPrintable(error->description()));
        return 1;
    }

    const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
    QDir().mkpath(where);
    const QString alphaPath = makeDestination(where);
    fixtures::LibraryDescription sourceDescription = facestest::iPhoto8LibraryWithFaces();
    sourceDescription.name = QStringLiteral("Source");
    const QString sourcePath = fixtures::LibraryBuilder::build(sourceDescription, root.filePath(QStringLiteral("Sources"))).path;
    fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", platform::Value(alphaPath)}});
    const auto manager = VLLibraryManager::create();
    manager->setAutosave(false);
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
    std::vector<VLAlbum*> albums;
    for (int a = 0; a < AlbumCount; ++a) {
        VLAlbum* album = VLAlbum::insertInManagedObjectContext(context);
        album->setTypeValue(static_cast<std::int32_t>(platform::fourCC("albm").value()));
        album->setIdValue(archive->createTemporaryObjectID());
        album->setName(QStringLiteral("Album %1").arg(a + 1));
        archive->addContainerToGroup(*album);
        albums.push_back(album);
    }
    std::vector<std::shared_ptr<VLIDList>> albumLists(AlbumCount);
    for (auto& list : albumLists)
        list = std::make_shared<VLIDList>();
    std::map<QString, VLNamedFace*> named;
    for (int e = 0; e < EventCount; ++e) {
        std::vector<VLPhoto*> photos;
        for (int p = 0; p < PhotoCount / EventCount; ++p) {
            const int n = e * (PhotoCount / EventCount) + p;
            const platform::Date date = fixtures::utcDate(2013, 1 + e, 10, 8 + p / 60, p % 60);
            const QString path = drops + QStringLiteral("/IMG_%1.jpg").arg(n, 4, 10, QLatin1Char('0'));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(fixtures::fileContentBytes({.kind = fixtures::ContentKind::Jpeg, .exifDate = date, .seed = n + 1},
                                                         QString::number(n)))
                       <= 0) {
                std::printf("the drop files could not be written\n");
                return 1;
            }
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
            photo->setIdValue(archive->createTemporaryObjectID());
            photo->setName(QStringLiteral("New %1").arg(n));
            photo->setDate(date);
            photo->setRatingValue(std::int16_t(n % 6));
            photo->setComment(QStringLiteral("Comment %1").arg(n));
            photo->setShowInLibraryValue(true);
            photo->setVisibleValue(true);
            photo->setEditStateValue(4);
            for (const bool original : {true, false}) {
                VLImageFile* image = VLImageFile::insertInManagedObjectContext(context);
                image->setPath(path);
                if (original)
                    photo->setOriginalImage(image);
                else
                    photo->setImage(image);
            }
            for (VLKeyword* keyword : keywords)
                photo->addKeywordsObject(keyword);
            if (n % FacesEvery == 0) {
                photo->setOriginalLibraryPath(source->path());
                photo->setOriginalID(groupPhoto->id());
                std::vector<VLDetectedFace*> faces;
                for (VLDetectedFace* face : groupPhoto->faces().toVector()) {
                    auto* copy = dynamic_cast<VLDetectedFace*>(zr_createCopyInManagedObjectContext(*face, context));
                    if (VLNamedFace* sourceNamed = face->namedFace()) {
                        VLNamedFace*& target = named[sourceNamed->name()];
                        if (!target) {
                            target = dynamic_cast<VLNamedFace*>(zr_createCopyInManagedObjectContext(*sourceNamed, context));
                            target->setIdValue(archive->createTemporaryObjectID());
                        }
                        copy->setNamedFace(target);
                    }
                    faces.push_back(copy);
                }
                photo->setFaces(faces);
            }
            albumLists[std::size_t(n % AlbumCount)]->addId(photo->idValue());
            photos.push_back(photo);
        }
        VLEvent* event = VLEvent::insertInManagedObjectContext(context);
        event->setIdValue(archive->createTemporaryObjectID());
        event->setName(QStringLiteral("Event %1").arg(e + 1));
        event->setDisplayName(event->name());
        event->setComment(QStringLiteral("About event %1").arg(e + 1));
        event->setDate(fixtures::utcDate(2013, 1 + e, 10, 8));
        event->setOrderedPhotos(photos);
        archive->addContainerToGroup(*event);
    }
    for (int a = 0; a < AlbumCount; ++a)
        albums[std::size_t(a)]->setPhotoIDList(albumLists[std::size_t(a)]);
    context->processPendingChanges();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    (void)platform::runMainLoopUntil([ran] { return ran->load(); }, 30s);
    context->releaseFromThread();
    std::printf("snapshot and files prepared in %.1f s (not measured)\n", preparing.nsecsElapsed() / 1e9);

    const auto commit = std::make_shared<TimedCommit>(archive);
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
    const auto stats = commit->transferStats();
    const double msPerPhoto = wholeSeconds * 1000.0 / PhotoCount;
    std::printf("whole commit: %.2f s, %.2f ms per photo (goal %.0f ms: %s)\n", wholeSeconds, msPerPhoto, GoalMsPerPhoto,
                msPerPhoto <= GoalMsPerPhoto ? "met" : "NOT met");
    const std::map<QString, double> phases = commit->phases();
    double measured = 0;
    for (const char* phase : Phases) {
        const auto found = phases.find(QString::fromLatin1(phase));
        const double seconds = found == phases.end() ? 0.0 : found->second;
        measured += seconds;
        std::printf("  %-10s %8.2f s %7.2f ms per photo\n", phase, seconds, seconds * 1000.0 / PhotoCount);
    }
    const double rest = wholeSeconds - measured;
    std::printf("  %-10s %8.2f s %7.2f ms per photo\n", "Varnel", rest, rest * 1000.0 / PhotoCount);
    std::printf("counted: %llu imported, %llu keyword assignments, %llu album additions\n",
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsPhotosImported)),
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsPhotosAssignedKeyword)),
                static_cast<unsigned long long>(stats->countForKey(VLTransferStatsPhotosAddedToAlbum)));
    // The relaunched iPhoto goes with the benchmark.
    (void)benchvarneliphoto::quitIPhoto();
    platform::Bundle::setMainBundlePath(QString());
    return 0;
}

} // namespace commitversion8bench

int main(int argc, char** argv)
{
    return benchvarneliphoto::runProgram(argc, argv, [] { return commitversion8bench::run(); });
}
