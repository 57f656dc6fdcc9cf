// The commit's albums, folders, smart albums and keywords against the real
// iPhoto stand-in of 8.1.2, 9.2 and 9.4.3 with the real loader and plug-in.
// The destination "Alpha" holds a folder "Trips" with an album "Harbour", a
// keyword and two photos, one rated 5; it is read into a transfer snapshot
// with the reader of its format, changed as a transfer changes it (new
// objects with temporary identifiers), committed, and read back the same way.

#include "VLCommitTestSupport.h"

#include "Varnel/Commit/KillTestSupport.h"

#include "Varnel/Shared/VarnTestSnapshot.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLBookAlbum.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptObject.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Processes/RunningApplications.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "tests/fixtures/KeyedArchiveWriter.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vlcommitalbumstests {

using namespace commitframetest;
using platform::FourCharCode;
using platform::fourCC;
using platform::Value;
using vloperationtest::LineCapture;

const FourCharCode Album = fourCC("albm");
const FourCharCode Folder = fourCC("fldr");
const FourCharCode Smart = fourCC("smrt");

// The texts the commit writes, as the user reads them in the task log.
QString creating(const QString& kind, const QString& name)
{
    return QStringLiteral("Creating %1 ”%2“").arg(kind, name);
}
QString adding(const QString& child, const QString& folder)
{
    return QStringLiteral("Adding album ”%1“ to folder “%2”").arg(child, folder);
}

// A commit of the form Base that records the segments it opens and closes.
template <class Base>
class SegmentRecordingCommit : public Base
{
public:
    using Base::Base;
    QStringList segments() const
    {
        std::lock_guard lock(m_mutex);
        return m_segments;
    }

protected:
    void beginSegment(const QString& name) override
    {
        record(QStringLiteral("begin ") + name);
        Base::beginSegment(name);
    }
    void endSegment(const QString& name) override
    {
        record(QStringLiteral("end ") + name);
        Base::endSegment(name);
    }

private:
    void record(const QString& entry)
    {
        std::lock_guard lock(m_mutex);
        m_segments << entry;
    }
    mutable std::mutex m_mutex;
    QStringList m_segments;
};

class VLCommitAlbums : public CommitStandInTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        CommitStandInTest::SetUp();
        (void)VarnTestSnapshot::prepareModel();
        registerScriptModel();
        installIPhoto(version());
        // Launches on a busy machine take their time; only faults should fail.
        defaults()->setObject(Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
        makeDestination(version(), [this](fixtures::LibraryDescription& library) { describeAlpha(library); });
    }

    void TearDown() override
    {
        m_archives.clear();
        CommitStandInTest::TearDown();
        // What a killed child left of its own folder.
        if (!m_leftovers.isEmpty())
            QDir(m_leftovers).removeRecursively();
    }

    QString version() const { return QString::fromLatin1(GetParam()); }
    bool eight() const { return isIPhoto8(version()); }

    // A folder "Trips" (100) holding the album "Harbour" (101); the keyword
    // "Old" (1); the photos "Rated" (rating 5) and "Plain" in one event.
    void describeAlpha(fixtures::LibraryDescription& library) const
    {
        const QString masters = eight() ? QStringLiteral("Originals/2011/Trip/") : QStringLiteral("Masters/2011/05/12/20110512-091500/");
        library.keywords = {{.id = 1, .title = QStringLiteral("Old")}};
        library.events = {{.id = 1, .name = QStringLiteral("Trip"), .date = fixtures::utcDate(2011, 5, 12)}};
        for (const auto& [id, name, rating] : {std::tuple{11, "Rated", 5}, std::tuple{12, "Plain", 0}}) {
            fixtures::Photo photo{.id = id, .name = QString::fromLatin1(name), .date = fixtures::utcDate(2011, 5, 12, 9),
                                  .rating = rating, .event = 1};
            fixtures::ImageFile original = fixtures::ImageFile::original(masters + QString::fromLatin1(name) + QStringLiteral(".jpg"));
            original.content.seed = id;
            photo.files = {original};
            library.photos.push_back(photo);
        }
        library.albums = {
            {.id = 100, .className = QStringLiteral("FolderAlbum"), .name = QStringLiteral("Trips")},
            {.id = 101, .className = QStringLiteral("Album"), .name = QStringLiteral("Harbour"), .parent = 100, .photos = {11}},
        };
    }

    // The library read into a new transfer snapshot by the reader of its
    // format; null, and the test fails, when the read fails.
    std::shared_ptr<VLArchive> read(bool withSmartAlbumConditions = false) { return read(alpha, withSmartAlbumConditions); }
    std::shared_ptr<VLArchive> read(const std::shared_ptr<VLLibrary>& library, bool withSmartAlbumConditions)
    {
        auto archive = std::make_shared<VLArchive>(library);
        archive->setUseSQLiteStore(true);
        std::shared_ptr<VLArchiveLoadOperation> reader;
        if (eight())
            reader = std::make_shared<VLSQLiteLoadOperation>();
        else
            reader = std::make_shared<VLRedRockLoadOperation>();
        reader->setLoadSmartAlbumFilters(withSmartAlbumConditions);
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        if (const ErrorPtr error = reader->operationError()) {
            ADD_FAILURE() << "reading " << library->path().toStdString() << ": " << error->localizedDescription().toStdString();
            return nullptr;
        }
        m_archives.push_back(archive);
        return archive;
    }

    // ---- changing the snapshot as a transfer does

    static VLAlbumGroup* group(VLArchive& archive, std::int64_t id)
    {
        for (VLAlbumGroup* group : archive.albumGroups().value_or(std::vector<VLAlbumGroup*>{}))
            if (group->idValue() == id)
                return group;
        ADD_FAILURE() << "no album group " << id;
        return nullptr;
    }

    static VLAlbum* albumNamed(VLArchive& archive, const QString& name)
    {
        for (platform::ManagedObject* object :
             archive.fetchAllObjectsForEntityName(QStringLiteral("VLAlbum")).value_or(std::vector<platform::ManagedObject*>{})) {
            auto* album = static_cast<VLAlbum*>(object);
            if (album->name() == name)
                return album;
        }
        return nullptr;
    }

    // A new album of the type with a temporary identifier: in its parent
    // folder, at the end, or else in the album group its type belongs to.
    static VLAlbum* addAlbum(VLArchive& archive, FourCharCode type, const QString& name, VLAlbum* parent = nullptr)
    {
        platform::ManagedObjectContext* context = archive.managedObjectContext().get();
        VLAlbum* album = nullptr;
        if (type == Smart)
            album = VLSmartAlbum::insertInManagedObjectContext(context);
        else if (type == fourCC("book"))
            album = VLBookAlbum::insertInManagedObjectContext(context);
        else
            album = VLAlbum::insertInManagedObjectContext(context);
        album->setTypeValue(static_cast<std::int32_t>(type.value()));
        album->setIdValue(archive.createTemporaryObjectID());
        album->setName(name);
        if (parent) {
            std::vector<VLAlbum*> children = parent->orderedChildAlbums();
            children.push_back(album);
            parent->setOrderedAlbums(children);
        } else {
            archive.addContainerToGroup(*album);
        }
        return album;
    }

    // A smart album matching photos rated 4 or more, its conditions as the
    // reader of the version keeps them: iPhoto 8's archived filters with the
    // album's switches, iPhoto 9's archived query.
    VLSmartAlbum* addRatedSmartAlbum(VLArchive& archive, const QString& name, VLAlbum* parent) const
    {
        auto* album = static_cast<VLSmartAlbum*>(addAlbum(archive, Smart, name, parent));
        if (eight()) {
            album->setMatchAllFilters(true);
            album->setActiveFilterBar(false);
            album->setKeepRollsTogether(false);
            album->setFilterArrayData(fixtures::archivedSmartConditions({{{QStringLiteral("Type"), Value(6)},
                                                                          {QStringLiteral("Operation"), Value(5)},
                                                                          {QStringLiteral("IntArg1"), Value(4)}}}));
        } else {
            using fixtures::ArchivedValue;
            album->setQueryData(fixtures::keyedArchive(fixtures::smartAlbumQuery(
                true, 1,
                {ArchivedValue::dictionary({{QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(true)},
                                            {QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
                                            {QStringLiteral("queryType"), ArchivedValue::fromInteger(6)},
                                            {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(10)},
                                            {QStringLiteral("queryFirstValue"), ArchivedValue::fromInteger(4)}})})));
        }
        return album;
    }

    static VLKeyword* addKeyword(VLArchive& archive, const QString& name)
    {
        VLKeyword* keyword = VLKeyword::insertInManagedObjectContext(archive.managedObjectContext().get());
        keyword->setIdValue(archive.createTemporaryObjectID());
        keyword->setName(name);
        return keyword;
    }

    // ---- committing

    // A commit of the form the version table names for the installed
    // iPhoto, recording its segments.
    std::shared_ptr<VLCommitChangesOperation> commitFor(const std::shared_ptr<VLArchive>& archive) const
    {
        if (eight())
            return std::make_shared<SegmentRecordingCommit<VLCommitChangesVersion8Operation>>(archive);
        return std::make_shared<SegmentRecordingCommit<VLCommitChangesVersion9Operation>>(archive);
    }
    static QStringList segmentsOf(const std::shared_ptr<VLCommitChangesOperation>& commit)
    {
        if (const auto eightForm = std::dynamic_pointer_cast<SegmentRecordingCommit<VLCommitChangesVersion8Operation>>(commit))
            return eightForm->segments();
        return std::dynamic_pointer_cast<SegmentRecordingCommit<VLCommitChangesVersion9Operation>>(commit)->segments();
    }

    // The main thread's own pass over the new objects runs first, so that
    // nothing of the main thread touches the context once it is handed over
    // to the commit's thread.
    static void handOver(VLArchive& archive)
    {
        archive.managedObjectContext()->processPendingChanges();
        auto passed = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([passed] { passed->store(true); });
        platform::runMainLoopUntil([passed] { return passed->load(); }, Patience);
        archive.managedObjectContext()->releaseFromThread();
    }

    // Runs the commit as a task's sub-operation on the task's thread, the
    // snapshot handed over to that thread and back; the task's error.
    // `started` runs on this thread once the task is under way.
    ErrorPtr runCommit(const std::shared_ptr<VLArchive>& archive, const std::shared_ptr<VLCommitChangesOperation>& commit,
                       const std::function<void(const std::shared_ptr<VLOperation>&)>& started = {})
    {
        const auto context = archive->managedObjectContext();
        handOver(*archive);
        const auto task = std::make_shared<vloperationtest::BodyTask>([&](vloperationtest::BodyTask& self, ErrorPtr* error) {
            (void)self.performSubOperation(commit, 1.0f, error);
            context->releaseFromThread();
            return Value();
        });
        task->setLogger(vloperationtest::capturingLogger(log));
        task->startInBackground();
        if (started)
            started(task);
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, 4 * Patience));
        return task->operationError();
    }

    // The lines of the log that contain the text.
    QStringList logged(const QString& text) const { return log->lines().filter(text); }
    // The messages of the log that begin with the text, without the time
    // that heads each line; progress messages (ending in "…") left out.
    QStringList messages(const QString& beginning) const
    {
        QStringList found;
        for (const QString& line : logged(beginning))
            if (!line.endsWith(QStringLiteral("…")))
                found << line.mid(line.indexOf(beginning));
        return found;
    }
    std::string logText() const { return log->lines().join(u'\n').toStdString(); }

    std::shared_ptr<LineCapture> log = std::make_shared<LineCapture>();
    QString m_leftovers;

private:
    std::vector<std::shared_ptr<VLArchive>> m_archives;
};

// A folder, an album in a folder of the library, a top-level album, a
// smart album and keywords, with the inputs that must fail alone:
//   - the new folder "Family" is made before its children "Photo Book" (a
//     book, which iPhoto makes no album of), "Kids" and the smart album
//     "Best" (its conditions sent along); the hierarchy step adds each
//     child once, and the folder's order names Kids and Best by iPhoto's
//     identifiers while the book keeps its temporary one;
//   - "Beach", new in the existing folder "Trips", is made outside any
//     folder and then added to Trips, after Harbour;
//   - a new slideshow (album group 9) is not made;
//   - the keyword without a name is refused and logged, the next is made;
// and the commit ends without error. Read back, the library holds all of
// it: the smart album finds the rated photo by the conditions sent.
TEST_P(VLCommitAlbums, createsFoldersAlbumsSmartAlbumsAndKeywordsThatReadBack)
{
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLAlbum* trips = albumNamed(*archive, QStringLiteral("Trips"));
    ASSERT_TRUE(trips);
    VLAlbum* beach = addAlbum(*archive, Album, QStringLiteral("Beach"), trips);
    VLAlbum* family = addAlbum(*archive, Folder, QStringLiteral("Family"));
    VLAlbum* book = addAlbum(*archive, fourCC("book"), QStringLiteral("Photo Book"), family);
    VLAlbum* kids = addAlbum(*archive, Album, QStringLiteral("Kids"), family);
    kids->setComment(QStringLiteral("First steps"));
    VLAlbum* best = addRatedSmartAlbum(*archive, QStringLiteral("Best"), family);
    VLAlbum* solo = addAlbum(*archive, Album, QStringLiteral("Solo"));
    VLAlbum* slideshow = addAlbum(*archive, fourCC("slds"), QStringLiteral("Slides"));
    const std::int64_t bookID = book->idValue();
    const std::int64_t slideshowID = slideshow->idValue();
    (void)addKeyword(*archive, QStringLiteral("Sun"));
    (void)addKeyword(*archive, QString());
    (void)addKeyword(*archive, QStringLiteral("Sea"));

    const auto commitOperation = commitFor(archive);
    const ErrorPtr error = runCommit(archive, commitOperation);
    ASSERT_EQ(error, nullptr) << error->description().toStdString() << "\n" << logText();

    // Made depth first in the albums' order, each folder before its children.
    QStringList made = messages(QStringLiteral("Creating "));
    made.removeIf([](const QString& message) { return message.startsWith(QLatin1String("Creating keyword")); });
    EXPECT_EQ(made,
              (QStringList{creating(QStringLiteral("album"), QStringLiteral("Beach")),
                           creating(QStringLiteral("folder"), QStringLiteral("Family")),
                           creating(QStringLiteral("album"), QStringLiteral("Photo Book")),
                           creating(QStringLiteral("album"), QStringLiteral("Kids")),
                           creating(QStringLiteral("smart album"), QStringLiteral("Best")),
                           creating(QStringLiteral("album"), QStringLiteral("Solo"))}))
        << logText();
    // Only the smart album's event carries archived data.
    const QStringList newAlbumEvents = logged(QStringLiteral("Send: ")).filter(QStringLiteral("'NEWA'"));
    EXPECT_EQ(newAlbumEvents.size(), 6) << logText();
    const QStringList withData = newAlbumEvents.filter(QStringLiteral("'ALDT'"));
    ASSERT_EQ(withData.size(), 1) << logText();
    EXPECT_TRUE(withData.front().contains(QStringLiteral("\"Best\""))) << withData.front().toStdString();
    for (const auto& [child, folder] : {std::pair{"Beach", "Trips"}, std::pair{"Photo Book", "Family"},
                                        std::pair{"Kids", "Family"}, std::pair{"Best", "Family"}})
        EXPECT_EQ(logged(adding(QString::fromLatin1(child), QString::fromLatin1(folder))).size(), 1) << child;
    EXPECT_EQ(logged(QStringLiteral("Adding album ")).size(), 4) << logText();
    // The book fails when made and when added, once each; the nameless keyword once.
    EXPECT_EQ(logged(QStringLiteral("An error occurred")).size(), 3) << logText();
    EXPECT_EQ(logged(QStringLiteral("“Photo Book” was not created in iPhoto")).size(), 1) << logText();
    EXPECT_EQ(logged(QStringLiteral("A keyword without a name cannot be created in iPhoto")).size(), 1) << logText();
    QStringList keywordsMade = messages(QStringLiteral("Creating keyword “"));
    keywordsMade.sort();
    QStringList keywordsAsked{QStringLiteral("Creating keyword “Sun”"), QStringLiteral("Creating keyword “”"),
                              QStringLiteral("Creating keyword “Sea”")};
    keywordsAsked.sort();
    EXPECT_EQ(keywordsMade, keywordsAsked)
        << "in no particular order: " << logText();
    EXPECT_EQ(segmentsOf(commitOperation).mid(0, 4),
              (QStringList{QStringLiteral("begin createAlbums"), QStringLiteral("end createAlbums"),
                           QStringLiteral("begin createKeywords"), QStringLiteral("end createKeywords")}));

    // The snapshot: iPhoto's identifiers and proxies, the orders rewritten.
    for (VLAlbum* album : {beach, family, kids, best, solo}) {
        EXPECT_GT(album->idValue(), 0) << album->name().toStdString();
        ASSERT_TRUE(album->scriptAlbum()) << album->name().toStdString();
        EXPECT_EQ(album->scriptAlbum()->idValue(), album->idValue()) << album->name().toStdString();
    }
    EXPECT_EQ(book->idValue(), bookID) << "not made: its temporary identifier stays";
    EXPECT_EQ(slideshow->idValue(), slideshowID) << "outside album group 4: not made";
    EXPECT_EQ(family->orderingForKey(VLContainer::childAlbumsKey()),
              Value(platform::ValueArray{Value(bookID), Value(kids->idValue()), Value(best->idValue())}));
    const Value tripsOrder = trips->orderingForKey(VLContainer::childAlbumsKey());
    ASSERT_TRUE(tripsOrder.isArray());
    ASSERT_EQ(tripsOrder.array().size(), 2u);
    EXPECT_EQ(tripsOrder.array()[1], Value(beach->idValue()));

    // Read back.
    openlibrarytest::endIPhoto();
    const auto back = read(true);
    ASSERT_TRUE(back);
    const auto childrenOf = [](VLAlbum* folder) {
        QStringList names;
        for (VLAlbum* child : folder->orderedChildAlbums())
            names << child->name();
        return names;
    };
    VLAlbum* familyBack = albumNamed(*back, QStringLiteral("Family"));
    VLAlbum* tripsBack = albumNamed(*back, QStringLiteral("Trips"));
    ASSERT_TRUE(familyBack && tripsBack);
    EXPECT_EQ(familyBack->containerType(), Folder);
    EXPECT_EQ(familyBack->idValue(), family->idValue());
    EXPECT_EQ(childrenOf(familyBack), (QStringList{QStringLiteral("Kids"), QStringLiteral("Best")}));
    EXPECT_EQ(childrenOf(tripsBack), (QStringList{QStringLiteral("Harbour"), QStringLiteral("Beach")}));
    QStringList topLevel;
    VLAlbumGroup* userAlbums = group(*back, 4);
    ASSERT_TRUE(userAlbums);
    for (VLContainer* member : userAlbums->orderedAlbums())
        topLevel << static_cast<VLAlbum*>(member)->name();
    EXPECT_TRUE(topLevel.contains(QStringLiteral("Solo"))) << topLevel.join(u',').toStdString();
    EXPECT_FALSE(topLevel.contains(QStringLiteral("Kids"))) << "in its folder only";
    EXPECT_FALSE(albumNamed(*back, QStringLiteral("Photo Book")));
    EXPECT_FALSE(albumNamed(*back, QStringLiteral("Slides")));
    VLAlbum* kidsBack = albumNamed(*back, QStringLiteral("Kids"));
    ASSERT_TRUE(kidsBack);
    // iPhoto 8 keeps an album's comment among the album's attributes, where
    // the iPhoto 8 reader does not look; iPhoto 9 in its view data.
    if (!eight()) {
        EXPECT_EQ(kidsBack->comment(), QStringLiteral("First steps"));
    }
    auto* bestBack = dynamic_cast<VLSmartAlbum*>(albumNamed(*back, QStringLiteral("Best")));
    ASSERT_TRUE(bestBack);
    ASSERT_EQ(bestBack->refreshFilteredPhotos(), nullptr);
    QStringList matched;
    for (VLPhoto* photo : bestBack->orderedPhotos())
        matched << photo->name();
    EXPECT_EQ(matched, QStringList{QStringLiteral("Rated")});
    QStringList keywords;
    for (VLKeyword* keyword : back->keywords().value_or(std::vector<VLKeyword*>{}))
        keywords << keyword->name();
    keywords.sort();
    EXPECT_EQ(keywords, (QStringList{QStringLiteral("Old"), QStringLiteral("Sea"), QStringLiteral("Sun")}));
}

// Without new albums or keywords both segments are still opened and
// closed, so that their share of the progress is counted, and nothing is
// sent.
TEST_P(VLCommitAlbums, aSnapshotWithoutNewAlbumsStillOpensAndClosesTheSegments)
{
    const auto archive = read();
    ASSERT_TRUE(archive);
    const auto commitOperation = commitFor(archive);
    const ErrorPtr error = runCommit(archive, commitOperation);
    ASSERT_EQ(error, nullptr) << error->description().toStdString();
    EXPECT_EQ(segmentsOf(commitOperation).mid(0, 4),
              (QStringList{QStringLiteral("begin createAlbums"), QStringLiteral("end createAlbums"),
                           QStringLiteral("begin createKeywords"), QStringLiteral("end createKeywords")}));
    EXPECT_EQ(logged(QStringLiteral("Creating ")), QStringList());
    EXPECT_EQ(logged(QStringLiteral("Adding album ")), QStringList());
    EXPECT_EQ(logged(QStringLiteral("'NEWA'")), QStringList());
    EXPECT_EQ(logged(QStringLiteral("'ADDK'")), QStringList());
}

// iPhoto killed as the second of three albums reaches it: that album is
// logged as failed with the crash, iPhoto is relaunched, and the third
// album and every keyword are made after the relaunch.
TEST_P(VLCommitAlbums, aCrashDuringAnAlbumRelaunchesIPhotoAndTheRestIsMade)
{
    setStandInControls(QStringLiteral("event Varn/NEWA 2 kill"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLAlbum* first = addAlbum(*archive, Album, QStringLiteral("First"));
    VLAlbum* second = addAlbum(*archive, Album, QStringLiteral("Second"));
    VLAlbum* third = addAlbum(*archive, Album, QStringLiteral("Third"));
    const std::int64_t secondID = second->idValue();
    (void)addKeyword(*archive, QStringLiteral("Sun"));
    (void)addKeyword(*archive, QStringLiteral("Sea"));

    const ErrorPtr error = runCommit(archive, commitFor(archive));
    ASSERT_EQ(error, nullptr) << error->description().toStdString() << "\n" << logText();
    EXPECT_EQ(logged(QStringLiteral("iPhoto unexpectedly quit while creating the album “Second”")).size(), 1) << logText();
    EXPECT_EQ(logged(QStringLiteral("An error occurred")).size(), 1) << "the album's own failure: " << logText();
    EXPECT_GT(first->idValue(), 0);
    EXPECT_EQ(second->idValue(), secondID);
    EXPECT_GT(third->idValue(), 0);

    openlibrarytest::endIPhoto();
    const auto back = read();
    ASSERT_TRUE(back);
    EXPECT_TRUE(albumNamed(*back, QStringLiteral("First")));
    EXPECT_FALSE(albumNamed(*back, QStringLiteral("Second")));
    ASSERT_TRUE(albumNamed(*back, QStringLiteral("Third")));
    EXPECT_EQ(albumNamed(*back, QStringLiteral("Third"))->idValue(), third->idValue());
    QStringList keywords;
    for (VLKeyword* keyword : back->keywords().value_or(std::vector<VLKeyword*>{}))
        keywords << keyword->name();
    keywords.sort();
    EXPECT_EQ(keywords, (QStringList{QStringLiteral("Old"), QStringLiteral("Sea"), QStringLiteral("Sun")}));
    for (const QString& database : killtest::databaseFiles(alphaPath))
        EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
}

// iPhoto killed as the second of three keywords reaches it (keywords go in
// no particular order): that keyword is logged with the crash, iPhoto is
// relaunched, and the third keyword is made after the relaunch.
TEST_P(VLCommitAlbums, aCrashDuringAKeywordRelaunchesIPhotoAndTheNextKeywordIsMade)
{
    setStandInControls(QStringLiteral("event Varn/ADDK 2 kill"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    const auto archive = read();
    ASSERT_TRUE(archive);
    for (const char* name : {"Sun", "Sea", "Sand"})
        (void)addKeyword(*archive, QString::fromLatin1(name));

    const ErrorPtr error = runCommit(archive, commitFor(archive));
    ASSERT_EQ(error, nullptr) << error->description().toStdString() << "\n" << logText();
    const QStringList crashes = logged(QStringLiteral("iPhoto unexpectedly quit while creating the keyword “"));
    ASSERT_EQ(crashes.size(), 1) << logText();
    EXPECT_EQ(logged(QStringLiteral("An error occurred")).size(), 1) << "the keyword's own failure: " << logText();

    openlibrarytest::endIPhoto();
    const auto back = read();
    ASSERT_TRUE(back);
    QStringList keywords;
    for (VLKeyword* keyword : back->keywords().value_or(std::vector<VLKeyword*>{}))
        keywords << keyword->name();
    EXPECT_EQ(keywords.size(), 3) << "Old and the two not killed: " << keywords.join(u',').toStdString();
    for (const char* name : {"Sun", "Sea", "Sand"}) {
        const bool lost = crashes.front().contains(QStringLiteral("“%1”").arg(QString::fromLatin1(name)));
        EXPECT_EQ(keywords.contains(QString::fromLatin1(name)), !lost) << name;
    }
}

// iPhoto refusing single items: the album whose comment cannot be set
// exists all the same and its failure is logged; of two keywords the one
// whose creation iPhoto refuses is logged and the other is made; the
// commit goes on and ends without error.
TEST_P(VLCommitAlbums, refusedItemsAreLoggedAndTheNextIsMade)
{
    setStandInControls(QStringLiteral("event core/setd 1 refuse -10000; event Varn/ADDK 1 refuse -1728"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLAlbum* noted = addAlbum(*archive, Album, QStringLiteral("Noted"));
    noted->setComment(QStringLiteral("Refused comment"));
    VLAlbum* next = addAlbum(*archive, Album, QStringLiteral("Next"));
    (void)addKeyword(*archive, QStringLiteral("Sun"));
    (void)addKeyword(*archive, QStringLiteral("Sea"));

    const ErrorPtr error = runCommit(archive, commitFor(archive));
    ASSERT_EQ(error, nullptr) << error->description().toStdString() << "\n" << logText();
    EXPECT_EQ(logged(QStringLiteral("An error occurred (-10000)")).size(), 1) << "the comment: " << logText();
    EXPECT_EQ(logged(QStringLiteral("An error occurred (-1728)")).size(), 1) << "one keyword: " << logText();
    EXPECT_EQ(logged(QStringLiteral("An error occurred")).size(), 2) << logText();
    EXPECT_GT(noted->idValue(), 0) << "made, only its comment failed";
    EXPECT_GT(next->idValue(), 0);

    openlibrarytest::endIPhoto();
    const auto back = read();
    ASSERT_TRUE(back);
    EXPECT_TRUE(albumNamed(*back, QStringLiteral("Noted")));
    EXPECT_TRUE(albumNamed(*back, QStringLiteral("Next")));
    QStringList keywords;
    for (VLKeyword* keyword : back->keywords().value_or(std::vector<VLKeyword*>{}))
        keywords << keyword->name();
    EXPECT_EQ(keywords.size(), 2) << "Old and the keyword not refused: " << keywords.join(u',').toStdString();
    EXPECT_TRUE(keywords.contains(QStringLiteral("Sun")) != keywords.contains(QStringLiteral("Sea")))
        << keywords.join(u',').toStdString();
}

// A cancellation while iPhoto makes the first of two albums ends the step
// at that album: the second is never asked for, no keyword is made, and the
// commit ends with the user's cancellation.
TEST_P(VLCommitAlbums, aCancellationEndsTheStepAtTheNextAlbum)
{
    setStandInControls(QStringLiteral("event Varn/NEWA 1 delay 3000"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    const auto archive = read();
    ASSERT_TRUE(archive);
    (void)addAlbum(*archive, Album, QStringLiteral("First"));
    (void)addAlbum(*archive, Album, QStringLiteral("Second"));
    (void)addKeyword(*archive, QStringLiteral("Sun"));

    const ErrorPtr error = runCommit(archive, commitFor(archive), [&](const std::shared_ptr<VLOperation>& task) {
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !logged(creating(QStringLiteral("album"), QStringLiteral("First"))).isEmpty(); },
                                               Patience));
        task->cancel();
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserCancelledError(error)) << error->description().toStdString();
    EXPECT_EQ(logged(creating(QStringLiteral("album"), QStringLiteral("Second"))), QStringList()) << logText();
    EXPECT_EQ(logged(QStringLiteral("Creating keyword")), QStringList()) << logText();
}

// The program's strings table holds every text of these steps under its
// key: a key or text misspelt in the table would otherwise pass unseen,
// the English default standing in for it.
TEST(VLCommitAlbumsTexts, theStringsTableHoldsEveryTextOfTheSteps)
{
    platform::Bundle::setMainBundlePath(QString());
    const std::pair<const char*, QString> rows[] = {
        {"progress.createAlbum", QStringLiteral("Creating album “%@”…")},
        {"albumType.smartAlbum", QStringLiteral("smart album")},
        {"albumType.folder", QStringLiteral("folder")},
        {"albumType.album", QStringLiteral("album")},
        {"log.createAlbum", QStringLiteral("Creating %@ ”%@“")},
        {"log.creatingAlbumCrash", QStringLiteral("iPhoto unexpectedly quit while creating the album “%@”, relaunching iPhoto and continuing to the next album…")},
        {"progress.buildAlbumHierarchy", QStringLiteral("Building album hierarchy…")},
        {"log.buildAlbumHierarchy", QStringLiteral("Building album hierarchy…")},
        {"log.addAlbum", QStringLiteral("Adding album ”%@“ to folder “%@”")},
        {"log.keepAlbumInPlace", QStringLiteral("Moving album ”%@“ back to its place in folder “%@”")},
        {"errorDescription.albumNotCreated", QStringLiteral("The album “%@” could not be added to the folder “%@” because “%@” was not created in iPhoto")},
        {"log.addingAlbumCrash", QStringLiteral("iPhoto unexpectedly quit while adding the album “%@” to the folder “%@”, relaunching iPhoto and continuing…")},
        {"progress.createKeyword", QStringLiteral("Creating keyword “%@”…")},
        {"log.createKeyword", QStringLiteral("Creating keyword “%@”")},
        {"errorDescription.keywordWithoutName", QStringLiteral("A keyword without a name cannot be created in iPhoto")},
        {"log.creatingKeywordCrash", QStringLiteral("iPhoto unexpectedly quit while creating the keyword “%@”, relaunching iPhoto and continuing to the next keyword…")},
    };
    for (const auto& [key, text] : rows) {
        // Each "%@" of the text takes the next of A, B, C.
        QString expected = text;
        for (const QString& argument : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            if (const auto at = expected.indexOf(QStringLiteral("%@")); at >= 0)
                expected.replace(at, 2, argument);
        const QString fullKey = QStringLiteral("VLCommitChangesOperation.") + QString::fromLatin1(key);
        EXPECT_EQ(ZRLocalizedStringWithDefaultValue(fullKey, QStringLiteral("(not in the table)"), QStringLiteral("A"),
                                                    QStringLiteral("B"), QStringLiteral("C")),
                  expected)
            << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitAlbums, ::testing::Values("8.1.2", "9.2", "9.4.3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return "iPhoto" + QString::fromLatin1(info.param).replace(u'.', u'_').toStdString();
                         });


// A Varnel killed while iPhoto makes the second of three albums (the
// stand-in holds that event unanswered) leaves the library whole and
// readable with the first album in it: the commit runs in this program
// started again as a child, which reports through a marker file where its
// library is once the second album is asked for, and is killed then; its
// iPhoto goes with it.
class VLCommitAlbumsKill : public VLCommitAlbums
{
protected:
    static constexpr const char* MarkerVariable = "VARNEL_ALBUMS_KILL_MARKER";

    // Writes the marker once the line comes: the library's path, the
    // child's folder and its iPhoto's process id, a line each.
    class MarkerWriter : public ZRLogWriter
    {
    public:
        MarkerWriter(QString marker, QString trigger, std::function<QByteArray()> content)
            : m_marker(std::move(marker)), m_trigger(std::move(trigger)), m_content(std::move(content))
        {
        }
        void writeLine(const QString& line, ZRLogLevel) override
        {
            if (line.contains(m_trigger) && !m_written.exchange(true))
                killtest::writeMarker(m_marker, m_content());
        }

    private:
        const QString m_marker;
        const QString m_trigger;
        const std::function<QByteArray()> m_content;
        std::atomic<bool> m_written{false};
    };

    // The child: commits three new albums until it is killed.
    [[noreturn]] void runChild()
    {
        setStandInControls(QStringLiteral("event Varn/NEWA 2 hang"));
        VLResetIPhotoLaunchEnvironmentForTesting();
        const auto archive = read();
        if (!archive)
            std::abort();
        for (const char* name : {"First", "Second", "Third"})
            (void)addAlbum(*archive, Album, QString::fromLatin1(name));
        handOver(*archive);
        const QString where = alphaPath + u'\n' + folder.path();
        const auto task = std::make_shared<vloperationtest::BodyTask>([&](vloperationtest::BodyTask& self, ErrorPtr* error) {
            return self.performSubOperation(commitFor(archive), 1.0f, error);
        });
        task->setLogger(std::make_shared<ZRLogger>(
            std::make_shared<MarkerWriter>(qEnvironmentVariable(MarkerVariable), creating(QStringLiteral("album"), QStringLiteral("Second")),
                                           [where] { return (where + u'\n' + QString::number(openlibrarytest::runningIPhotoPid())).toUtf8(); }),
            ZRLogManager::defaultManager()->defaultFormatter(), std::make_shared<ZRPassAllLogFilter>()));
        task->startInBackground();
        for (;;) {
            platform::runMainLoopUntil([] { return false; }, std::chrono::seconds(1));
            // A commit that ends before the kill is a fault the parent
            // must not wait out: the child says why and goes.
            if (task->isFinished()) {
                std::fprintf(stderr, "the commit ended before it was killed: %s\n",
                             task->operationError() ? qPrintable(task->operationError()->description()) : "no error");
                std::_Exit(1);
            }
        }
    }
};

TEST_P(VLCommitAlbumsKill, aVarnelKilledWhileAnAlbumIsMadeLeavesTheLibraryReadable)
{
    if (qEnvironmentVariableIsSet(MarkerVariable))
        runChild();

    const QString marker = folder.filePath(QStringLiteral("marker"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(MarkerVariable), marker);
    killtest::startCurrentTestInChild(child, environment, QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return QFileInfo::exists(marker) || child.state() == QProcess::NotRunning; },
                                           2 * Patience));
    ASSERT_TRUE(QFileInfo::exists(marker)) << "the second album is asked for";
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(20000));

    const QStringList where = QString::fromUtf8(testsupport::readFile(marker)).split(u'\n');
    ASSERT_EQ(where.size(), 3);
    const QString libraryPath = where[0];
    const pid_t childIPhoto = where[2].toInt();
    EXPECT_GT(childIPhoto, 0);
    // The child's iPhoto ends with it.
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return !platform::RunningApplications::identityOfProcess(childIPhoto); }, Patience));

    for (const QString& database : killtest::databaseFiles(libraryPath))
        EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
    const auto library = VLLibrary::create(libraryPath);
    ASSERT_TRUE(library);
    const auto back = read(library, false);
    ASSERT_TRUE(back);
    EXPECT_TRUE(albumNamed(*back, QStringLiteral("First"))) << "made before the kill";
    EXPECT_FALSE(albumNamed(*back, QStringLiteral("Third"))) << "never asked for";
    EXPECT_TRUE(albumNamed(*back, QStringLiteral("Trips"))) << "the library's own albums stay";
    m_leftovers = where[1];
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitAlbumsKill, ::testing::Values("8.1.2", "9.4.3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return "iPhoto" + QString::fromLatin1(info.param).replace(u'.', u'_').toStdString();
                         });

} // namespace vlcommitalbumstests
