#pragma once

// What the benchmarks of a whole commit share: a commit of either form that
// adds the time of each of its sub-operations to the phase it belongs to,
// and times the work it does between sub-operations (album ordering, the
// face backup, named progress segments) as a whole, sub-operations included.
//
// Phases of the sub-operations:
//   import      the imports of the events' files (VLImportOperation);
//   attributes  property events on photos and events, selecting the library,
//               reverse geocoding, a photo's edited version ('EDIT');
//   keywords    creating keywords and assigning them ('ADDK', 'ASSK');
//   albums      creating albums, filling and ordering them ('NEWA', 'ADD ',
//               'TRSH', sort order and photo lists through scripting);
//   SQL         the queued statements;
//   thumbnails  rebuilding photos' thumbnails (VLRegenerateThumbnailsOperation
//               for thumbnails);
//   faces       copying faces, regenerating face tiles;
//   places      copying places;
//   iPhoto      quitting, opening and relaunching iPhoto.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLPluginWatcher.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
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
#include "BenchVarnelIPhoto.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include "tests/Varnel/Commit/SnapshotFaceCopy.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LibraryDescription.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <functional>
#include "Varnel/Source/Commit/VLCopyFacesOperation.h"
#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"
#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"
#include "Varnel/Source/Commit/VLImportOperation.h"
#include "Varnel/Source/Commit/VLRegenerateThumbnailsOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUAppleEventOperation.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace benchcommit {

// The phase of one of the commit's sub-operations.
inline QString phaseOf(const std::shared_ptr<ZROperation>& operation)
{
    if (std::dynamic_pointer_cast<VLImportOperation>(operation))
        return QStringLiteral("import");
    if (std::dynamic_pointer_cast<VLExecuteSQLStatementsOperation>(operation))
        return QStringLiteral("SQL");
    if (const auto regeneration = std::dynamic_pointer_cast<VLRegenerateThumbnailsOperation>(operation))
        return regeneration->regenFullThumbs() ? QStringLiteral("thumbnails") : QStringLiteral("faces");
    if (std::dynamic_pointer_cast<VLCopyFacesOperation>(operation))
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

// Processor seconds (user and system) of the process `pid` so far; 0 when
// it is gone.
inline double processorSecondsOfProcess(pid_t pid)
{
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    // After the command's closing parenthesis: fields 3 on; utime and stime
    // are fields 14 and 15.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    double total = 0;
    for (int field = 14; field <= 15 && field - 3 < fields.size(); ++field)
        total += fields[field - 3].toDouble() / ticks;
    return total;
}

// The session bus daemon that dbus-run-session started beside this program
// (a child of its parent, or of a nearer ancestor's when this program was
// started through a script), or 0. It relays every Apple event between the
// commit and iPhoto: its processor time is work done for the commit.
inline pid_t sessionBusDaemon()
{
    static const pid_t daemon = [] {
        const auto parentOf = [](pid_t pid) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return pid_t(0);
            const QByteArray line = stat.readAll();
            // After the command's closing parenthesis: the state, then the parent.
            return pid_t(line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt());
        };
        pid_t ancestor = getppid();
        for (int level = 0; level < 4 && ancestor > 1; ++level, ancestor = parentOf(ancestor)) {
            const QString tasks = QStringLiteral("/proc/%1/task").arg(ancestor);
            for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile list(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
                if (!list.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray& child : list.readAll().split(' ')) {
                    const pid_t pid = child.trimmed().toInt();
                    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                    if (pid > 0 && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "dbus-daemon")
                        return pid;
                }
            }
        }
        return pid_t(0);
    }();
    return daemon;
}

// Processor seconds of the session bus daemon so far (0 without one).
inline double busProcessorSeconds()
{
    return processorSecondsOfProcess(sessionBusDaemon());
}

// Processor seconds this process and its children (the iPhoto stand-in
// among them) have used so far, and the session bus daemon's: the reaped
// children's from getrusage, the live ones' and the daemon's from /proc. The
// part of a phase's time not covered by it is time the commit slept, waited
// on another program that was not running, or waited for a processor that
// other work held.
inline double busyProcessorSeconds()
{
    const auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    double total = seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + QStringLiteral("/children")));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : list.readAll().split(' ')) {
            if (child.trimmed().isEmpty())
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(child.trimmed())));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // After the command's closing parenthesis: fields 3 on; utime,
            // stime, cutime and cstime are fields 14 to 17.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            for (int field = 14; field <= 17 && field - 3 < fields.size(); ++field)
                total += fields[field - 3].toDouble() / ticks;
        }
    }
    return total + busProcessorSeconds();
}

// A commit of the form Base with its time spent per phase. The album
// ordering counts to `albumOrderPhase`, the face backup to "faces", and each
// progress segment named in `segmentPhases` to its phase.
template <class Base>
class TimedCommit : public Base
{
public:
    TimedCommit(std::shared_ptr<VLArchive> archive, QString albumOrderPhase,
                std::map<QString, QString> segmentPhases = {})
        : Base(std::move(archive)), m_albumOrderPhase(std::move(albumOrderPhase)), m_segmentPhases(std::move(segmentPhases))
    {
    }

    std::map<QString, double> phases() const
    {
        std::lock_guard lock(m_mutex);
        return m_phases;
    }
    // The processor seconds of each phase (busyProcessorSeconds()), and the
    // sleeps between import polls that the import operation's schedule sets.
    std::map<QString, double> busyPhases() const
    {
        std::lock_guard lock(m_mutex);
        return m_busy;
    }
    double importPollWaitSeconds() const
    {
        std::lock_guard lock(m_mutex);
        return m_importPollWait;
    }

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        {
            std::lock_guard lock(m_mutex);
            const auto now = std::chrono::steady_clock::now();
            const double busy = busyProcessorSeconds();
            if (m_running && m_depth == 0) {
                m_phases[m_runningPhase] += std::chrono::duration<double>(now - m_started).count();
                m_busy[m_runningPhase] += busy - m_busyStarted;
            }
            if (const auto import = std::dynamic_pointer_cast<VLImportOperation>(m_runningOperation); import && !operation)
                m_importPollWait += import->pollWaitSeconds();
            m_running = static_cast<bool>(operation);
            m_runningOperation = operation;
            if (operation) {
                m_runningPhase = phaseOf(operation);
                m_started = now;
                m_busyStarted = busy;
            }
        }
        Base::setSubOperation(operation);
    }

    void beginSegment(const QString& name) override
    {
        if (m_segmentPhases.count(name)) {
            std::lock_guard lock(m_mutex);
            ++m_depth;
            m_segmentStarted[name] = std::chrono::steady_clock::now();
            m_segmentBusyStarted[name] = busyProcessorSeconds();
        }
        Base::beginSegment(name);
    }
    void endSegment(const QString& name) override
    {
        Base::endSegment(name);
        if (const auto phase = m_segmentPhases.find(name); phase != m_segmentPhases.end()) {
            std::lock_guard lock(m_mutex);
            --m_depth;
            m_phases[phase->second] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_segmentStarted[name]).count();
            m_busy[phase->second] += busyProcessorSeconds() - m_segmentBusyStarted[name];
        }
    }

protected:
    platform::ErrorPtr correctAlbumOrdering() override
    {
        return timed(m_albumOrderPhase, [this] { return Base::correctAlbumOrdering(); });
    }
    platform::ErrorPtr backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library) override
    {
        return timed(QStringLiteral("faces"), [&] { return Base::backupFacesDatabaseForLibrary(library); });
    }
    void cleanup() override
    {
        Base::cleanup();
        if (const auto archive = this->destinationArchive())
            if (const auto context = archive->managedObjectContext())
                context->releaseFromThread();
    }

private:
    // The whole call counts to the phase, its sub-operations included.
    template <class Call>
    platform::ErrorPtr timed(const QString& phase, Call call)
    {
        const auto started = std::chrono::steady_clock::now();
        const double busy = busyProcessorSeconds();
        {
            std::lock_guard lock(m_mutex);
            ++m_depth;
        }
        platform::ErrorPtr error = call();
        std::lock_guard lock(m_mutex);
        --m_depth;
        m_phases[phase] += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        m_busy[phase] += busyProcessorSeconds() - busy;
        return error;
    }

    const QString m_albumOrderPhase;
    const std::map<QString, QString> m_segmentPhases;
    mutable std::mutex m_mutex;
    std::map<QString, double> m_phases, m_busy;
    std::map<QString, std::chrono::steady_clock::time_point> m_segmentStarted;
    std::map<QString, double> m_segmentBusyStarted;
    std::shared_ptr<ZROperation> m_runningOperation;
    double m_busyStarted = 0, m_importPollWait = 0;
    bool m_running = false;
    int m_depth = 0;
    QString m_runningPhase;
    std::chrono::steady_clock::time_point m_started;
};

// One line per phase, then the rest ("Varnel": the commit's own work
// between sub-operations), in seconds and milliseconds per photo. With the
// phases' processor seconds (`busy`: ours, our children's and the session
// bus daemon's), each line also gives its idle time: the part of its time no
// processor worked for the commit (sleeps, fixed waits, polls, and waits for
// a processor that other work held).
inline void printPhases(const std::map<QString, double>& phases, const std::vector<const char*>& order, double wholeSeconds,
                        int photoCount, const std::map<QString, double>* busy = nullptr, double wholeBusy = 0)
{
    double measured = 0, measuredBusy = 0;
    const auto line = [&](const char* phase, double seconds, std::optional<double> processor) {
        std::printf("  %-12s %8.2f s %7.2f ms per photo", phase, seconds, seconds * 1000.0 / photoCount);
        if (processor) {
            const double idle = std::max(0.0, seconds - *processor);
            std::printf("   busy %7.2f s  idle %7.2f s (%3.0f %%)", *processor, idle, seconds > 0 ? 100.0 * idle / seconds : 0.0);
        }
        std::printf("\n");
    };
    for (const char* phase : order) {
        const auto found = phases.find(QString::fromLatin1(phase));
        const double seconds = found == phases.end() ? 0.0 : found->second;
        measured += seconds;
        std::optional<double> processor;
        if (busy) {
            const auto spent = busy->find(QString::fromLatin1(phase));
            processor = spent == busy->end() ? 0.0 : spent->second;
            measuredBusy += *processor;
        }
        line(phase, seconds, processor);
    }
    const double rest = wholeSeconds - measured;
    line("Varnel", rest, busy ? std::optional<double>(wholeBusy - measuredBusy) : std::nullopt);
}

// This program made Varnel for the benchmark, below `root`: the iPhoto
// stand-in installed as `version`, the program's bundle with the real loader
// and plug-in, the model's classes and transformers, its own defaults domain
// (a 60 s iPhoto time-out, the attributes the user preserves) and iPhoto's
// scripting model. False, with the reason printed, when something failed.
inline bool prepareProgram(const QString& root, const QString& version, const QString& defaultsDomain, const QString& loader,
                           const QString& varnBundle, const QString& builtIPhoto)
{
    const QString applications = root + QStringLiteral("/Applications");
    if (!benchfolders::installIPhoto(builtIPhoto, applications, version)) {
        std::printf("iPhoto %s could not be installed\n", qPrintable(version));
        return false;
    }
    qputenv("VARNEL_APPLICATION_PATH", applications.toUtf8());
    registerVarnEntityClasses();
    ZRRegisterValueTransformerClasses();
    VLRegisterModelValueTransformerClasses();
    VLInitializeModelValueTransformers();
    platform::Bundle::setMainBundlePath(benchfolders::makeProgramBundle(root + QStringLiteral("/Program"), loader, varnBundle));
    platform::UserDefaults::setStandardUserDefaultsDomain(defaultsDomain);
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
    for (const char* key : {"Name", "Comment", "Rating", "Date", "Keywords"})
        defaults->setObject(platform::Value(true), QStringLiteral("preservePhoto") + QString::fromLatin1(key));
    VLResetIPhotoLaunchEnvironmentForTesting();
    // As the program's start makes it: the plug-in watcher watches the
    // running applications from the main thread, whose loop hands on every
    // launch and quit of iPhoto as it happens. Made first by a commit's
    // worker, the watching would live on a thread that runs no loop, and
    // every wait for a launch or quit would end only at its next 0.1 s check.
    (void)VLPluginWatcher::sharedWatcher();
    if (const platform::ErrorPtr error = VLRegisterScriptModel()) {
        std::printf("the scripting model could not be registered: %s\n", qPrintable(error->description()));
        return false;
    }
    return true;
}

// The change a large transfer leaves in a snapshot: `photoCount` new
// photos in `eventCount` new events (a name, comment and date each) and
// `albumCount` new albums, the files in `drops`, every keyword of the
// snapshot on each, every `facesEvery`-th photo with copies of the faces of
// `groupPhoto` of the library at `sourcePath`; `more` gives each photo what
// else the benchmark wants. The new albums, or none when a file could not be
// written.
struct NewPhotos
{
    int photoCount = 1000, eventCount = 10, albumCount = 10, facesEvery = 10;
};
inline std::optional<std::vector<VLAlbum*>> addNewPhotos(VLArchive& archive, const QString& drops, const NewPhotos& counts,
                                                          VLPhoto& groupPhoto, const QString& sourcePath,
                                                          const std::function<void(VLPhoto& photo, int n)>& more = {})
{
    platform::ManagedObjectContext* context = archive.managedObjectContext().get();
    const std::vector<VLKeyword*> keywords = archive.keywords().value_or(std::vector<VLKeyword*>{});
    std::vector<VLAlbum*> albums;
    for (int a = 0; a < counts.albumCount; ++a) {
        VLAlbum* album = VLAlbum::insertInManagedObjectContext(context);
        album->setTypeValue(static_cast<std::int32_t>(platform::fourCC("albm").value()));
        album->setIdValue(archive.createTemporaryObjectID());
        album->setName(QStringLiteral("Album %1").arg(a + 1));
        archive.addContainerToGroup(*album);
        albums.push_back(album);
    }
    std::vector<std::shared_ptr<VLIDList>> albumLists(std::size_t(counts.albumCount));
    for (auto& list : albumLists)
        list = std::make_shared<VLIDList>();
    std::map<QString, VLNamedFace*> named;
    const int perEvent = counts.photoCount / counts.eventCount;
    for (int e = 0; e < counts.eventCount; ++e) {
        std::vector<VLPhoto*> photos;
        for (int p = 0; p < perEvent; ++p) {
            const int n = e * perEvent + p;
            const platform::Date date = fixtures::utcDate(2013, 1 + e, 10, 8 + p / 60, p % 60);
            const QString path = drops + QStringLiteral("/IMG_%1.jpg").arg(n, 4, 10, QLatin1Char('0'));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(fixtures::fileContentBytes({.kind = fixtures::ContentKind::Jpeg, .exifDate = date, .seed = n + 1},
                                                         QString::number(n)))
                       <= 0) {
                std::printf("the drop files could not be written\n");
                return std::nullopt;
            }
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
            photo->setIdValue(archive.createTemporaryObjectID());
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
            if (n % counts.facesEvery == 0) {
                photo->setOriginalLibraryPath(sourcePath);
                photo->setOriginalID(groupPhoto.id());
                snapshotfaces::copyFaces(archive, groupPhoto, photo, named);
            }
            if (more)
                more(*photo, n);
            albumLists[std::size_t(n % counts.albumCount)]->addId(photo->idValue());
            photos.push_back(photo);
        }
        VLEvent* event = VLEvent::insertInManagedObjectContext(context);
        event->setIdValue(archive.createTemporaryObjectID());
        event->setName(QStringLiteral("Event %1").arg(e + 1));
        event->setDisplayName(event->name());
        event->setComment(QStringLiteral("About event %1").arg(e + 1));
        event->setDate(fixtures::utcDate(2013, 1 + e, 10, 8));
        event->setOrderedPhotos(photos);
        archive.addContainerToGroup(*event);
    }
    for (int a = 0; a < counts.albumCount; ++a)
        albums[std::size_t(a)]->setPhotoIDList(albumLists[std::size_t(a)]);
    return albums;
}

// A catalogue, never saved, whose active library is the one at `path`, made
// iPhoto's current library first.
inline std::shared_ptr<VLLibraryManager> catalogueWithCurrentLibrary(const QString& path)
{
    fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", platform::Value(path)}});
    const auto manager = VLLibraryManager::create();
    manager->setAutosave(false);
    return manager;
}

// The library's snapshot as a transfer reads it before changing it: on the
// SQLite store, by the database reader of the library's version; null, with
// a line, when the read failed.
inline std::shared_ptr<VLArchive> readSnapshot(const std::shared_ptr<VLLibrary>& library, const QString& version)
{
    const auto archive = std::make_shared<VLArchive>(library);
    archive->setUseSQLiteStore(true);
    std::shared_ptr<VLArchiveLoadOperation> reader;
    if (version.startsWith(QLatin1String("8.")))
        reader = std::make_shared<VLSQLiteLoadOperation>();
    else
        reader = std::make_shared<VLRedRockLoadOperation>();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    if (const auto error = reader->operationError()) {
        std::printf("the library could not be read: %s\n", qPrintable(error->description()));
        return nullptr;
    }
    return archive;
}

// Reads the committed library into a new snapshot with the reader, as the
// program shows it afterwards, and prints the time, in all and per photo
// read; false when the read failed or gave no photos.
inline bool timeReadBack(const std::shared_ptr<VLLibrary>& library, const std::shared_ptr<VLArchiveLoadOperation>& reader,
                         const char* what)
{
    const auto archive = std::make_shared<VLArchive>(library);
    archive->setUseSQLiteStore(true);
    const auto started = std::chrono::steady_clock::now();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const std::size_t photos = archive->photos().value_or(std::vector<VLPhoto*>{}).size();
    if (const auto error = reader->operationError(); error || photos == 0) {
        std::printf("reading back with %s failed: %s\n", what, error ? qPrintable(error->description()) : "no photos");
        return false;
    }
    // What the change put into the new albums ("Album 1" ...), as read back.
    std::size_t inNewAlbums = 0;
    for (VLAlbum* album : archive->albums().value_or(std::vector<VLAlbum*>{}))
        if (album->name().startsWith(QLatin1String("Album ")) && album->photoIDList())
            inNewAlbums += album->photoIDList()->count();
    std::printf("read back with %-22s %8.1f ms for %zu photos, %.3f ms per photo; %zu photos in the new albums\n", what, ms,
                photos, ms / double(photos), inNewAlbums);
    return true;
}

// The end of a whole-commit benchmark: the time in all and per photo
// against the goal, the phases, what the commit counted; then the relaunched
// iPhoto quits (writing AlbumData.xml) and the library is read back by the
// database reader given and by the AlbumData.xml reader, as the program reads
// it afterwards. False when iPhoto did not quit or a read failed.
inline bool reportWholeCommit(double wholeSeconds, const std::map<QString, double>& phases,
                              const std::vector<const char*>& order, const VLTransferStats& stats, int photoCount,
                              double goalMsPerPhoto, const std::shared_ptr<VLLibrary>& library,
                              const std::shared_ptr<VLArchiveLoadOperation>& databaseReader,
                              const std::map<QString, double>* busy = nullptr, double wholeBusy = 0,
                              double importPollWait = 0, double busBusy = 0)
{
    const double msPerPhoto = wholeSeconds * 1000.0 / photoCount;
    std::printf("whole commit: %.2f s, %.2f ms per photo (goal %.0f ms: %s)\n", wholeSeconds, msPerPhoto, goalMsPerPhoto,
                msPerPhoto <= goalMsPerPhoto ? "met" : "NOT met");
    printPhases(phases, order, wholeSeconds, photoCount, busy, wholeBusy);
    if (busy) {
        // The sleeps between import polls follow the import's own schedule
        // (0.5 s growing to 2 s): idle that no change of wait can remove. The
        // idle outside them is each phase's own, the import's less its poll
        // sleeps: work done meanwhile by iPhoto (importing while the commit
        // sleeps) fills no other phase's idle time.
        const double idle = std::max(0.0, wholeSeconds - wholeBusy);
        const double outside = std::max(0.0, wholeSeconds - importPollWait);
        double idleOutside = 0, measured = 0, measuredBusy = 0;
        for (const char* name : order) {
            const QString phase = QString::fromLatin1(name);
            const auto seconds = phases.find(phase);
            const auto processor = busy->find(phase);
            const double phaseSeconds = seconds == phases.end() ? 0.0 : seconds->second;
            const double phaseBusy = processor == busy->end() ? 0.0 : processor->second;
            measured += phaseSeconds;
            measuredBusy += phaseBusy;
            double phaseIdle = std::max(0.0, phaseSeconds - phaseBusy);
            if (phase == QLatin1String("import"))
                phaseIdle = std::max(0.0, phaseIdle - importPollWait);
            idleOutside += phaseIdle;
        }
        idleOutside += std::max(0.0, (wholeSeconds - measured) - (wholeBusy - measuredBusy));
        std::printf("idle: %.2f s of %.2f s (%.0f %%); import poll sleeps %.2f s; idle outside them %.2f s of %.2f s "
                    "(%.0f %%, goal under 10 %%); the session bus daemon's relaying counted as work: %.2f s\n",
                    idle, wholeSeconds, wholeSeconds > 0 ? 100.0 * idle / wholeSeconds : 0.0, importPollWait, idleOutside,
                    outside, outside > 0 ? 100.0 * idleOutside / outside : 0.0, busBusy);
    }
    std::printf("counted: %llu imported, %llu keyword assignments, %llu album additions\n",
                static_cast<unsigned long long>(stats.countForKey(VLTransferStatsPhotosImported)),
                static_cast<unsigned long long>(stats.countForKey(VLTransferStatsPhotosAssignedKeyword)),
                static_cast<unsigned long long>(stats.countForKey(VLTransferStatsPhotosAddedToAlbum)));
    if (!benchvarneliphoto::quitIPhoto()) {
        std::printf("iPhoto did not quit\n");
        return false;
    }
    return timeReadBack(library, databaseReader, "the database reader")
        && timeReadBack(library, std::make_shared<VLXMLLoadOperation>(), "the AlbumData.xml reader");
}

} // namespace benchcommit
