// The commit's import of new events, against the real iPhoto stand-in of
// 8.1.2, 9.2 and 9.4.3 with the real loader and plug-in. New events and
// photos are inserted into a snapshot read from the library, as a transfer
// inserts them, with image files outside the library; after the commit the
// library is read back by the reader of its format.
//
// Covered: which photos are imported (files missing, photos not shown) and
// how the imported ones are matched to the snapshot's, also when a file goes
// away after the import; the counters when
// iPhoto refuses files; the albums whose photo lists are rewritten; the
// events' attributes; the relaunch after more than the relaunch interval,
// with the commit's launch defaults and a plug-in that loads slowly; the
// segment and the closing line without new events; iPhoto killed during an
// import and between two events; a cancellation.

#include "KillTestSupport.h"
#include "VLCommitPhotosTestSupport.h"

#include "Varnel/Source/Commit/VLImportOperation.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "tests/fixtures/ImageFileWriter.h"

#include <signal.h>

#include <algorithm>
#include <thread>

namespace vlcommiteventstests {

using namespace commitphotostest;
using iphotostandintest::ScopedVariable;
using platform::Value;

constexpr std::int64_t PlacesID = 103;

// Log lines with their levels.
class LevelCapture : public vloperationtest::LineCapture
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        LineCapture::writeLine(line, level);
        std::lock_guard lock(m_mutex);
        m_levels.emplace_back(level, line);
    }
    // How many lines of that level hold the text.
    int countAtLevel(const QString& text, ZRLogLevel level) const
    {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_levels.begin(), m_levels.end(),
                                 [&](const auto& entry) { return entry.first == level && entry.second.contains(text); }));
    }

    QStringList linesAtLevel(ZRLogLevel level) const
    {
        std::lock_guard lock(m_mutex);
        QStringList found;
        for (const auto& [lineLevel, line] : m_levels)
            if (lineLevel == level)
                found << line;
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<ZRLogLevel, QString>> m_levels;
};

// What a commit showed while it imported, recorded on its thread.
struct ImportWatch
{
    std::mutex mutex;
    QStringList segments;                       // "begin <name>", "end <name>"
    int imports = 0;                            // import operations started
    std::vector<std::int32_t> pluginAtImport;   // the plug-in watcher's status as each import starts
    std::vector<bool> defaultsAtImport;         // whether iPhoto then runs with the commit's launch defaults
    QStringList eventAttributes;                // "event <id> <key>" for each property set on an event
    bool askDefaults = false;
    // Called on the commit's thread as import n (from 1) starts.
    std::function<void(int n, VLCommitChangesOperation& commit)> onImport;
};

// "event <id> <key>" for an event that sets a property of an iPhoto event
// (class 'Vrol', served through the plug-in); empty for any other event.
QString describeEventAttribute(const std::shared_ptr<AUAppleEvent>& event)
{
    if (codeOf(event->attributeForKeyword(platform::aetype::KeyEventID)) != QLatin1String("setd"))
        return {};
    const AUDescriptorPtr direct = event->directObject();
    const auto property = direct ? std::dynamic_pointer_cast<AUObjectSpecifier>(direct->coerceToObjectSpecifier()) : nullptr;
    const auto container = property ? property->container() : nullptr;
    if (!container || container->objectClassCode() != fourCC("Vrol") || !container->keyData())
        return {};
    const auto code = std::dynamic_pointer_cast<AUType>(property->keyData());
    QString key = code ? code->type().toString() : QStringLiteral("?");
    if (const platform::EntityDescription* entity = CUScriptObject::entityDescriptionForClass(VLScriptEvent::staticClass()))
        for (const auto& [name, description] : entity->propertiesByName())
            if (code && appleEventCode(*description) == code->type())
                key = name;
    return QStringLiteral("event %1 %2").arg(container->keyData()->objectValue().toInt64()).arg(key);
}

// A recording commit that also reports its segments and imports.
template <class Base>
class EventsCommit : public RecordingCommit<Base>
{
public:
    EventsCommit(std::shared_ptr<VLArchive> archive, std::shared_ptr<CommitObserver> observer,
                 std::shared_ptr<ImportWatch> watch)
        : RecordingCommit<Base>(std::move(archive), std::move(observer)), m_watch(std::move(watch))
    {
    }

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        if (const auto sending = std::dynamic_pointer_cast<CUAppleEventOperation>(operation)) {
            if (const QString line = describeEventAttribute(sending->appleEvent()); !line.isEmpty()) {
                std::lock_guard lock(m_watch->mutex);
                m_watch->eventAttributes << line;
            }
        }
        if (std::dynamic_pointer_cast<VLImportOperation>(operation)) {
            int n = 0;
            bool askDefaults = false;
            {
                std::lock_guard lock(m_watch->mutex);
                n = ++m_watch->imports;
                m_watch->pluginAtImport.push_back(VLPluginWatcher::sharedWatcher()->currentStatus());
                askDefaults = m_watch->askDefaults;
            }
            if (askDefaults) {
                const bool withDefaults = argumentDomain().contains(QStringLiteral("varnSkipDupeCheck=YES"));
                std::lock_guard lock(m_watch->mutex);
                m_watch->defaultsAtImport.push_back(withDefaults);
            }
            if (m_watch->onImport)
                m_watch->onImport(n, *this);
        }
        RecordingCommit<Base>::setSubOperation(operation);
    }

    void beginSegment(const QString& name) override
    {
        record(QStringLiteral("begin ") + name);
        RecordingCommit<Base>::beginSegment(name);
    }
    void endSegment(const QString& name) override
    {
        record(QStringLiteral("end ") + name);
        RecordingCommit<Base>::endSegment(name);
    }

private:
    static QStringList argumentDomain()
    {
        return iphotostandintest::iPhotoTestCall(QStringLiteral("ArgumentDomain")).toStringList();
    }
    void record(const QString& line)
    {
        std::lock_guard lock(m_watch->mutex);
        m_watch->segments << line;
    }

    std::shared_ptr<ImportWatch> m_watch;
};

// How a new photo of a test event stands.
enum class Kind {
    File,        // an image file outside the library
    MissingFile, // its files are recorded but gone from the disk
    NoFile,      // no image file at all
    Hidden,      // a file, but not shown in the library
    NotAnImage,  // a file that iPhoto refuses to import
};

class VLCommitEvents : public CommitPhotosTest
{
protected:
    void SetUp() override
    {
        CommitPhotosTest::SetUp();
        log = levels;
    }

    void TearDown() override
    {
        for (const char* key : {"relaunchInterval", "preservePhotoName", "preservePhotoKeywords"})
            defaults()->removeObjectForKey(QString::fromLatin1(key));
        CommitPhotosTest::TearDown();
    }

    // Alpha with `count` photos and, beside the albums of the photo tests, the folder "Places".
    fixtures::LibraryDescription alphaWithFolder(int count)
    {
        fixtures::LibraryDescription description = alphaWithPhotos(version(), count);
        description.albums.push_back(
            {.id = PlacesID, .className = QStringLiteral("FolderAlbum"), .name = QStringLiteral("Places"), .siblingOrder = 4});
        return description;
    }

    // Stand-in faults from iPhoto's next launch on.
    void controls(const QByteArray& description)
    {
        testControls.reset();
        testControls = std::make_unique<ScopedVariable>("VARNEL_STANDIN_TEST_CONTROLS", description);
        VLResetIPhotoLaunchEnvironmentForTesting();
    }

    // A new photo of `kind` named `name`, as a transfer inserts it, with its
    // file (a distinct picture of that name) in the drop folder.
    VLPhoto* newPhoto(VLArchive& archive, Kind kind, const QString& name)
    {
        auto* context = archive.managedObjectContext().get();
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
        photo->setIdValue(archive.createTemporaryObjectID());
        photo->setName(name);
        photo->setDate(fixtures::utcDate(2013, 6, 1, 9, int(++m_seed % 60)));
        photo->setShowInLibraryValue(kind != Kind::Hidden);
        photo->setVisibleValue(true);
        // Not edited: nothing to send as an edited version.
        photo->setEditStateValue(4);
        if (kind == Kind::NoFile)
            return photo;
        const QString path = folder.filePath(QStringLiteral("drops/%1.jpg").arg(fileNameFor(name)));
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (kind != Kind::MissingFile) {
            fixtures::FileContent content{.kind = fixtures::ContentKind::Jpeg, .exifDate = *photo->date(), .seed = m_seed};
            if (kind == Kind::NotAnImage)
                content = {.kind = fixtures::ContentKind::Text, .text = QStringLiteral("not an image %1\n").arg(m_seed)};
            testsupport::writeFile(path, fixtures::fileContentBytes(content, QString::number(m_seed)));
        }
        for (const bool original : {true, false}) {
            VLImageFile* file = VLImageFile::insertInManagedObjectContext(context);
            file->setPath(path);
            if (original)
                photo->setOriginalImage(file);
            else
                photo->setImage(file);
        }
        return photo;
    }

    // The file name of a photo's picture: its name without blanks.
    static QString fileNameFor(const QString& name) { return QString(name).remove(u' '); }

    // A new event of these photos, placed among the library's events as a
    // transfer places it; with a comment and, when `dated`, a date.
    VLEvent* newEvent(VLArchive& archive, const QString& name, const std::vector<VLPhoto*>& photos, bool dated = true)
    {
        VLEvent* event = VLEvent::insertInManagedObjectContext(archive.managedObjectContext().get());
        event->setIdValue(archive.createTemporaryObjectID());
        event->setName(name);
        event->setDisplayName(name);
        event->setComment(QStringLiteral("About ") + name);
        if (dated)
            event->setDate(fixtures::utcDate(2013, 6, 1, 8));
        event->setOrderedPhotos(photos);
        archive.addContainerToGroup(*event);
        return event;
    }

    // A new event of photos of one kind each, named "<event> <n>".
    VLEvent* newEvent(VLArchive& archive, const QString& name, const std::vector<Kind>& kinds, bool dated = true)
    {
        std::vector<VLPhoto*> photos;
        for (std::size_t index = 0; index < kinds.size(); ++index)
            photos.push_back(newPhoto(archive, kinds[index], QStringLiteral("%1 %2").arg(name).arg(index + 1)));
        return newEvent(archive, name, photos, dated);
    }

    std::shared_ptr<VLCommitChangesOperation> eventsCommit(const std::shared_ptr<VLArchive>& archive)
    {
        const auto observer = std::make_shared<CommitObserver>();
        if (isIPhoto8(version()))
            return std::make_shared<EventsCommit<VLCommitChangesVersion8Operation>>(archive, observer, watch);
        return std::make_shared<EventsCommit<VLCommitChangesVersion9Operation>>(archive, observer, watch);
    }

    // iPhoto quit, every database of Alpha intact, and Alpha read back.
    std::shared_ptr<VLArchive> readBack()
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        const QStringList databases = killtest::databaseFiles(alphaPath);
        EXPECT_FALSE(databases.isEmpty());
        for (const QString& database : databases)
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
        return read();
    }

    // The file name of the photo's master in the library read back; empty when it has none.
    static QString masterFileName(VLArchive& back, std::int64_t id)
    {
        VLPhoto* photo = back.photoWithID(id);
        VLImageFile* master = photo ? photo->sourceImage() : nullptr;
        return master ? QFileInfo(master->path()).fileName() : QString();
    }

    // The log's info lines that begin an event, relaunch iPhoto or end the step, in order.
    QStringList importLines() const
    {
        QStringList found;
        for (const QString& line : levels->linesAtLevel(ZRLogLevel::Info))
            for (const char* text : {"Importing event “", "Relaunching iPhoto…", "Finished importing events"})
                if (const auto at = line.indexOf(QString::fromUtf8(text)); at >= 0)
                    found << line.mid(at);
        return found;
    }

    std::shared_ptr<LevelCapture> levels = std::make_shared<LevelCapture>();
    std::shared_ptr<ImportWatch> watch = std::make_shared<ImportWatch>();
    int m_seed = 0;
};

// One commit over four new events, each a case of its own. Only photos new
// in the snapshot, shown in the library and with a file on disk are
// imported; each imported photo takes the identifier of the photo iPhoto
// made from its own file, whatever was left out before it; the others keep
// their temporary identifiers. Files iPhoto refuses count as failed imports.
// The photo lists of the albums ('albm') and the flagged album are
// rewritten to iPhoto's identifiers; a folder's list is not, nor is an
// album's that names no new photo. The events take iPhoto's identifiers and
// their names and comments (and dates with iPhoto 8) reach the library.
TEST_P(VLCommitEvents, newEventsAreImportedEachPhotoMatchedToItsFile)
{
    prepare(alphaWithFolder(2));
    defaults()->setObject(Value(true), QStringLiteral("preservePhotoName"));
    const auto archive = read();
    ASSERT_TRUE(archive);

    const struct
    {
        const char* why;
        QString event;
        std::vector<Kind> photos;
        std::vector<bool> imported;  // per photo
        std::uint64_t failed;        // "photosImportFailed" of the event
    } rows[] = {
        {"the second of three without a file", QStringLiteral("Harbour"), {Kind::File, Kind::MissingFile, Kind::File},
         {true, false, true}, 0},
        {"every photo without a file", QStringLiteral("Ghosts"), {Kind::NoFile, Kind::MissingFile}, {false, false}, 0},
        {"a photo not shown in the library", QStringLiteral("Dunes"), {Kind::File, Kind::Hidden}, {true, false}, 0},
        {"iPhoto refuses two of ten", QStringLiteral("Market"),
         {Kind::File, Kind::File, Kind::NotAnImage, Kind::File, Kind::File, Kind::File, Kind::NotAnImage, Kind::File,
          Kind::File, Kind::File},
         {true, true, false, true, true, true, false, true, true, true}, 2},
    };
    std::vector<VLEvent*> events;
    std::vector<std::vector<VLPhoto*>> photos;
    std::uint64_t importedCount = 0, failedCount = 0;
    for (const auto& row : rows) {
        events.push_back(newEvent(*archive, row.event, row.photos));
        photos.push_back(events.back()->orderedPhotos());
        importedCount += std::uint64_t(std::count(row.imported.begin(), row.imported.end(), true));
        failedCount += row.failed;
    }
    // Trips lists the harbour's three photos, the flagged album the first
    // dune, the folder the first harbour photo; Walks names no new photo.
    VLAlbum* trips = archive->albumWithID(TripsID);
    VLAlbum* walks = archive->albumWithID(WalksID);
    VLAlbum* places = archive->albumWithID(PlacesID);
    VLAlbum* flagged = archive->flaggedAlbum();
    ASSERT_TRUE(trips && walks && places && flagged);
    ASSERT_EQ(places->containerType(), platform::FourCharCode("fldr"));
    appendPhotos(trips, {photos[0][0]->idValue(), photos[0][1]->idValue(), photos[0][2]->idValue()});
    appendPhotos(flagged, {photos[2][0]->idValue()});
    appendPhotos(places, {photos[0][0]->idValue()});
    const std::vector<std::int64_t> placesBefore = idsOf(places);
    const std::shared_ptr<VLIDList> walksBefore = walks->photoIDList();

    const auto commit = eventsCommit(archive);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_EQ(commit->transferStats()->countForKey(VLTransferStatsPhotosImported), importedCount);
    EXPECT_EQ(commit->transferStats()->countForKey(VLTransferStatsPhotosImportFailed), failedCount);
    EXPECT_EQ(watch->imports, 3) << "no import for the event without files";

    const auto back = readBack();
    ASSERT_TRUE(back);
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const auto& row = rows[r];
        SCOPED_TRACE(row.why);
        VLEvent* event = events[r];
        const bool anyImported = std::count(row.imported.begin(), row.imported.end(), true) > 0;
        EXPECT_EQ(event->hasTemporaryID(), !anyImported);
        if (anyImported) {
            // Each attribute the version table lists goes to iPhoto's event,
            // through scripting with iPhoto 9; iPhoto 8's event takes its
            // attributes from the database, which its form of the commit
            // writes after iPhoto has quit. iPhoto 9 keeps an event's
            // comment where no reader reads it.
            QStringList sent;
            if (!isIPhoto8(version()))
                for (const QString& key : commit->supportedEventAttributes())
                    sent << QStringLiteral("event %1 %2").arg(event->idValue()).arg(key);
            EXPECT_EQ(watch->eventAttributes.filter(QStringLiteral("event %1 ").arg(event->idValue())), sent);
            VLEvent* backEvent = back->eventWithID(event->idValue());
            ASSERT_TRUE(backEvent);
            EXPECT_EQ(backEvent->name(), row.event);
            if (isIPhoto8(version())) {
                EXPECT_EQ(backEvent->comment(), QStringLiteral("About ") + row.event);
            }
        }
        for (std::size_t p = 0; p < row.imported.size(); ++p) {
            SCOPED_TRACE("photo " + std::to_string(p + 1));
            VLPhoto* photo = photos[r][p];
            EXPECT_EQ(photo->hasTemporaryID(), !row.imported[p]);
            if (!row.imported[p])
                continue;
            EXPECT_EQ(masterFileName(*back, photo->idValue()), fileNameFor(photo->name()) + QStringLiteral(".jpg"))
                << "iPhoto's photo made from this photo's file";
            ASSERT_TRUE(back->photoWithID(photo->idValue()));
            EXPECT_EQ(back->photoWithID(photo->idValue())->name(), photo->name());
        }
    }

    // The albums in the snapshot: Trips and the flagged album name iPhoto's
    // photos; the harbour's second photo, not imported, keeps its temporary
    // identifier there.
    EXPECT_EQ(idsOf(trips), (std::vector<std::int64_t>{1, photos[0][0]->idValue(), photos[0][1]->idValue(),
                                                      photos[0][2]->idValue()}));
    EXPECT_LT(photos[0][1]->idValue(), 0);
    EXPECT_EQ(idsOf(flagged).back(), photos[2][0]->idValue());
    EXPECT_EQ(idsOf(places), placesBefore) << "a folder's list is not rewritten";
    EXPECT_EQ(walks->photoIDList(), walksBefore) << "an album without new photos is not touched";
    // And in the library.
    EXPECT_EQ(idsOf(back->albumWithID(TripsID)),
              (std::vector<std::int64_t>{1, photos[0][0]->idValue(), photos[0][2]->idValue()}));
    EXPECT_TRUE(back->photoWithID(photos[2][0]->idValue())->flaggedValue());
}

// A file that goes away after iPhoto imported it (a disk unplugged while the
// event is written) moves no photo onto another's: each photo still takes
// the photo iPhoto made from its own file, so that its name, albums and
// keywords land on the right picture.
TEST_P(VLCommitEvents, aFileThatGoesAwayAfterTheImportShiftsNoPhoto)
{
    prepare(alphaWithPhotos(version(), 1));
    defaults()->setObject(Value(true), QStringLiteral("preservePhotoName"));
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLEvent* event = newEvent(*archive, QStringLiteral("Quay"), {Kind::File, Kind::File, Kind::File});
    const std::vector<VLPhoto*> photos = event->orderedPhotos();
    const QString firstFile = photos[0]->sourceImage()->path();
    const auto commit = eventsCommit(archive);
    // The commit's first own event is the imported event's first attribute.
    bool removed = false;
    setBeforeEvent(commit, [&](const QString&, VLCommitChangesOperation&) {
        if (!std::exchange(removed, true))
            QFile::remove(firstFile);
    });
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    ASSERT_TRUE(removed);

    const auto back = readBack();
    ASSERT_TRUE(back);
    for (VLPhoto* photo : photos) {
        SCOPED_TRACE(photo->name().toStdString());
        ASSERT_FALSE(photo->hasTemporaryID());
        EXPECT_EQ(masterFileName(*back, photo->idValue()), fileNameFor(photo->name()) + QStringLiteral(".jpg"));
        EXPECT_EQ(back->photoWithID(photo->idValue())->name(), photo->name());
    }
}

// Without new events the step still opens and closes its segment and says
// it has finished.
TEST_P(VLCommitEvents, withoutNewEventsTheSegmentOpensAndClosesAndTheEndIsLogged)
{
    prepare(alphaWithPhotos(version(), 1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    const auto commit = eventsCommit(archive);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_EQ(watch->segments.filter(QStringLiteral("importEvents")),
              (QStringList{QStringLiteral("begin importEvents"), QStringLiteral("end importEvents")}));
    EXPECT_EQ(importLines(), QStringList{QStringLiteral("Finished importing events")});
    EXPECT_EQ(watch->imports, 0);
    EXPECT_EQ(commit->transferStats()->countForKey(VLTransferStatsPhotosImported), 0u);
}

// With a relaunch interval of 2, iPhoto is relaunched after the event that
// brings the photos imported since it was opened to 3, not after the one
// that brings them to exactly 2 (the rule of 101 and 100 with an interval of
// 100, in small numbers). The reopened iPhoto runs with the commit's
// launch defaults, and the next event waits for the plug-in, which here
// finishes loading three seconds after iPhoto has launched: the photos of
// that event still reach their album and their keyword through the plug-in.
TEST_P(VLCommitEvents, iPhotoIsRelaunchedAfterMoreThanTheIntervalAndTheNextEventWaitsForThePlugIn)
{
    prepare(alphaWithPhotos(version(), 1));
    controls("point launch.finish 1 delay 3000");
    defaults()->setObject(Value(std::int64_t(2)), QStringLiteral("relaunchInterval"));
    defaults()->setObject(Value(true), QStringLiteral("preservePhotoKeywords"));
    const auto archive = read();
    ASSERT_TRUE(archive);
    // Without dates, which iPhoto 8's events take only from the database.
    VLEvent* first = newEvent(*archive, QStringLiteral("First"), {Kind::File, Kind::File}, false);
    VLEvent* second = newEvent(*archive, QStringLiteral("Second"), {Kind::File}, false);
    VLEvent* third = newEvent(*archive, QStringLiteral("Third"), {Kind::File, Kind::File}, false);
    VLEvent* fourth = newEvent(*archive, QStringLiteral("Fourth"), {Kind::File}, false);
    const std::vector<VLPhoto*> thirds = third->orderedPhotos();
    VLKeyword* beach = keywordNamed(*archive, QStringLiteral("Beach"));
    ASSERT_TRUE(beach);
    for (VLPhoto* photo : thirds)
        photo->addKeywordsObject(beach);
    appendPhotos(archive->albumWithID(TripsID), {thirds[0]->idValue(), thirds[1]->idValue()});
    watch->askDefaults = true;

    // The plug-in is slow indeed: a second after an opening that does not
    // wait for it, it has still not loaded. (The commit quits this iPhoto.)
    const auto opener = std::make_shared<OpeningTask>(alpha, false);
    ASSERT_TRUE(vloperationtest::runToEnd(opener));
    ASSERT_EQ(opener->operationError(), nullptr) << opener->operationError()->description().toStdString();
    const auto watcher = VLPluginWatcher::sharedWatcher();
    EXPECT_FALSE(platform::runMainLoopUntil([&] { return watcher->currentStatus() == VLPluginWatcher::Loaded; },
                                            std::chrono::seconds(1)));

    const auto commit = eventsCommit(archive);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_EQ(importLines(), (QStringList{QStringLiteral("Importing event “First”…"), QStringLiteral("Importing event “Second”…"),
                                          QStringLiteral("Relaunching iPhoto…"), QStringLiteral("Importing event “Third”…"),
                                          QStringLiteral("Importing event “Fourth”…"), QStringLiteral("Relaunching iPhoto…"),
                                          QStringLiteral("Finished importing events")}))
        << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(watch->pluginAtImport, std::vector<std::int32_t>(4, VLPluginWatcher::Loaded))
        << "every import, the one after the relaunch too, finds the plug-in loaded";
    EXPECT_EQ(watch->defaultsAtImport, std::vector<bool>(4, true)) << "the reopened iPhoto has the commit's launch defaults";
    EXPECT_EQ(commit->transferStats()->countForKey(VLTransferStatsPhotosImported), 6u);
    EXPECT_EQ(log->count(QStringLiteral("An error occurred")), 0) << log->lines().join(u'\n').toStdString();

    const auto back = readBack();
    ASSERT_TRUE(back);
    for (VLEvent* event : {first, second, third, fourth})
        EXPECT_FALSE(event->hasTemporaryID()) << event->name().toStdString();
    EXPECT_EQ(idsOf(back->albumWithID(TripsID)), (std::vector<std::int64_t>{1, thirds[0]->idValue(), thirds[1]->idValue()}));
    for (VLPhoto* photo : thirds) {
        ASSERT_TRUE(back->photoWithID(photo->idValue()));
        EXPECT_EQ(keywordNames(back->photoWithID(photo->idValue())), QStringList{QStringLiteral("Beach")});
    }
}

// iPhoto killed while it imports the first of three events, and iPhoto
// killed between the first and the second event: the event it died with is
// logged at error level, iPhoto is relaunched and the next events come in.
// Every database of the library is intact afterwards and the library reads.
TEST_P(VLCommitEvents, anEventDuringWhichIPhotoDiesIsLoggedAndTheNextEventsFollow)
{
    const struct
    {
        const char* why;
        QByteArray controls;
        int killBeforeImport;  // 0: none; the stand-in's controls kill it
        int crashed;           // index of the event iPhoto died with
    } rows[] = {
        {"killed during the first event's import", "point import.mid 1 kill", 0, 0},
        {"killed between the first and the second event", "on", 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        prepare(alphaWithPhotos(version(), 1));
        controls(row.controls);
        levels = std::make_shared<LevelCapture>();
        log = levels;
        watch = std::make_shared<ImportWatch>();
        defaults()->setObject(Value(true), QStringLiteral("preservePhotoName"));
        const auto archive = read();
        ASSERT_TRUE(archive);
        std::vector<VLEvent*> events;
        for (const char* name : {"Pier", "Cliffs", "Bay"})
            events.push_back(newEvent(*archive, QString::fromLatin1(name), {Kind::File, Kind::File}));
        watch->onImport = [&row](int n, VLCommitChangesOperation&) {
            if (n == 1 && row.killBeforeImport == 0) {
                // The relaunched iPhoto must not die at its first import too.
                qputenv("VARNEL_STANDIN_TEST_CONTROLS", "on");
                VLResetIPhotoLaunchEnvironmentForTesting();
            }
            if (n == row.killBeforeImport) {
                if (const pid_t pid = openlibrarytest::runningIPhotoPid(); pid > 0)
                    ::kill(pid, SIGKILL);
                const auto deadline = std::chrono::steady_clock::now() + Patience;
                while (VLIPhotoIsRunning() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };

        const auto commit = eventsCommit(archive);
        run(commit, archive);
        EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
        const QString crashLine =
            QStringLiteral("iPhoto unexpectedly quit while copying the event “%1”, relaunching iPhoto and continuing to the next event…")
                .arg(events[std::size_t(row.crashed)]->displayName());
        EXPECT_EQ(levels->countAtLevel(crashLine, ZRLogLevel::Error), 1) << log->lines().join(u'\n').toStdString();
        EXPECT_EQ(watch->imports, 3) << "the events after the crash are imported";

        const auto back = readBack();
        ASSERT_TRUE(back);
        for (std::size_t e = 0; e < events.size(); ++e) {
            SCOPED_TRACE(events[e]->name().toStdString());
            EXPECT_EQ(events[e]->hasTemporaryID(), int(e) == row.crashed);
            if (int(e) == row.crashed)
                continue;
            for (VLPhoto* photo : events[e]->orderedPhotos()) {
                ASSERT_FALSE(photo->hasTemporaryID());
                EXPECT_EQ(masterFileName(*back, photo->idValue()), fileNameFor(photo->name()) + QStringLiteral(".jpg"));
            }
        }
    }
}

// A cancellation while the first of two events is written ends the step
// there: the second event is not imported, the step still says it has
// finished, and iPhoto is left quitting.
TEST_P(VLCommitEvents, aCancellationEndsTheStepBeforeTheNextEvent)
{
    prepare(alphaWithPhotos(version(), 1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    newEvent(*archive, QStringLiteral("Pier"), {Kind::File, Kind::File});
    VLEvent* second = newEvent(*archive, QStringLiteral("Cliffs"), {Kind::File});
    const std::vector<VLPhoto*> seconds = second->orderedPhotos();
    const auto commit = eventsCommit(archive);
    // The first event sent by the commit itself is the first event's attributes.
    bool cancelled = false;
    setBeforeEvent(commit, [&cancelled](const QString&, VLCommitChangesOperation& running) {
        if (!std::exchange(cancelled, true))
            running.cancel();
    });
    run(commit, archive);
    const platform::ErrorPtr error = commit->operationError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserCancelledError(error)) << error->description().toStdString();
    EXPECT_EQ(importLines(), (QStringList{QStringLiteral("Importing event “Pier”…"), QStringLiteral("Finished importing events")}));
    EXPECT_EQ(watch->imports, 1);
    EXPECT_TRUE(second->hasTemporaryID());
    EXPECT_TRUE(seconds[0]->hasTemporaryID());
    EXPECT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, Patience)) << "iPhoto quits";

    const auto back = readBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->photos()->size(), 3u) << "the library's photo and the first event's two";
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitEvents, ::testing::Values("8.1.2", "9.2", "9.4.3"), versionName);

} // namespace vlcommiteventstests
