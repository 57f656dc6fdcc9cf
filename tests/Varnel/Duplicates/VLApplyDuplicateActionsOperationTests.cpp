// Applying duplicate actions end to end: fixture libraries whose photos show
// the same picture (the fixture builder writes byte-identical originals), the
// duplicate groups found by the indexing task, actions assigned by hand, the
// apply task committing through the real iPhoto stand-in with the real
// loader and plug-in, and each library read back afterwards by the
// registry's readers.
//
// The defaults are the application's own (Defaults.plist), with the user's
// "preservePhoto<Key>" choices for flagged and hidden turned off, so these
// tests also show that a confirmed hide or flag reaches the library anyway.
//
// What is checked:
//   - what the libraries read back as, photo by photo (in the trash, hidden,
//     flagged, keywords, albums), against the fixture and the actions;
//   - the statistics ("photosTrashed", "photosFlagged", "photosHidden",
//     "photosAssignedKeyword", "photosAddedToAlbum") against the read-back;
//   - libraries that must not change (another version, Aperture, nothing to
//     commit, a cancelled task) byte for byte (LibraryFingerprint);
//   - the task log's lines for rejected libraries and failed actions;
//   - progress: each of four actions a quarter of the first segment (10),
//     each of two commits half of the second (90);
//   - the second of two commits stopped by a killed iPhoto or a cancel: the
//     first library stays committed, the task ends with the error, each photo
//     of the second reads as before or as committed.

#include "Varnel/Commit/CommitEndToEndTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Duplicates/VLAddToAlbumAction.h"
#include "Varnel/Source/Duplicates/VLApplyDuplicateActionsOperation.h"
#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <signal.h>

#include <chrono>
#include <thread>

namespace applyduplicateactionstest {

using namespace endtoendtest;
using platform::ErrorPtr;

constexpr auto LongPatience = std::chrono::minutes(4);
const QString DuplicateKeyword = QStringLiteral("Duplicate");    // "duplicateKeywordName" in Defaults.plist
const QString DuplicatesAlbum = QStringLiteral("Duplicates");     // the album action's album

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

fixtures::LibraryKind kindOfVersion(const QString& version)
{
    return isIPhoto8(version) ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
}

// A library of one event whose photo i (1-based) shows pictures[i - 1]:
// photos showing the same picture have byte-identical originals (seeded
// bytes: the builder makes every JPEG of its own). The library
// album, the flagged album and, unless told otherwise, the trash.
fixtures::LibraryDescription libraryOf(const QString& name, fixtures::LibraryKind kind, const QString& version,
                                       const std::vector<int>& pictures, bool withTrash = true)
{
    fixtures::LibraryDescription description;
    description.kind = kind;
    description.name = name;
    description.extension = kind == fixtures::LibraryKind::Aperture ? QStringLiteral("aplibrary") : QStringLiteral("photolibrary");
    description.version = version;
    description.events = {{.id = 1, .name = QStringLiteral("Shore"), .date = fixtures::utcDate(2013, 6, 1), .keyPhoto = 1}};
    const QString folder = kind == fixtures::LibraryKind::IPhoto8 ? QStringLiteral("Originals/2013/Shore")
                                                                  : QStringLiteral("Masters/2013/06/01/20130601-100000");
    std::vector<fixtures::Id> all;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const int id = int(index) + 1;
        const int picture = pictures[index];
        fixtures::ImageFile original =
            fixtures::ImageFile::original(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(id, 4, 10, QLatin1Char('0')));
        original.content = {.kind = fixtures::ContentKind::Seeded, .size = 4096, .seed = picture};
        description.photos.push_back({.id = id, .name = QStringLiteral("%1 %2").arg(name).arg(id),
                                      .date = fixtures::utcDate(2013, 6, 1, 10, id), .event = 1, .files = {original}});
        all.push_back(id);
    }
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = all},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
    };
    if (withTrash)
        description.albums.push_back({.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")});
    return description;
}

// What one photo reads back as.
struct PhotoState
{
    bool trashed = false, hidden = false, flagged = false;
    QStringList keywords{};
    QStringList albums{};

    QString line(std::int64_t id) const
    {
        QStringList sortedKeywords = keywords, sortedAlbums = albums;
        sortedKeywords.sort();
        sortedAlbums.sort();
        return QStringLiteral("%1 trashed=%2 hidden=%3 flagged=%4 keywords=%5 albums=%6")
            .arg(id)
            .arg(int(trashed))
            .arg(int(hidden))
            .arg(int(flagged))
            .arg(sortedKeywords.join(u','), sortedAlbums.join(u','));
    }
};

using LibraryState = std::map<std::int64_t, PhotoState>;

QStringList linesOf(const LibraryState& state)
{
    QStringList lines;
    for (const auto& [id, photo] : state)
        lines << photo.line(id);
    return lines;
}

// A fixture library as built: every photo in no album of the user's, not
// hidden, flagged or trashed, without keywords.
LibraryState untouched(const fixtures::LibraryDescription& description)
{
    LibraryState state;
    for (const fixtures::Photo& photo : description.photos)
        state[photo.id] = PhotoState{};
    return state;
}

// One action to assign: its kind, the library (index into the test's
// libraries) and the photo id.
enum class Kind { Trash, Flag, Hide, Keyword, Album, Mark };

struct Assignment
{
    Kind kind;
    std::size_t library;
    std::int64_t photo;
};

std::shared_ptr<VLDuplicateAction> actionOf(Kind kind)
{
    switch (kind) {
    case Kind::Trash:
        return std::make_shared<VLTrashAction>();
    case Kind::Flag:
        return std::make_shared<VLFlagAction>();
    case Kind::Hide:
        return std::make_shared<VLHideAction>();
    case Kind::Keyword:
        return std::make_shared<VLAssignKeywordAction>();
    case Kind::Album:
        return std::make_shared<VLAddToAlbumAction>();
    case Kind::Mark:
        return std::make_shared<VLMarkPhotoDuplicateAction>();
    }
    return nullptr;
}

// What the action makes of the photo once committed.
void applyTo(Kind kind, PhotoState& photo)
{
    switch (kind) {
    case Kind::Trash:
        photo.trashed = true;
        break;
    case Kind::Flag:
        photo.flagged = true;
        break;
    case Kind::Hide:
        photo.hidden = true;
        break;
    case Kind::Keyword:
        photo.keywords << DuplicateKeyword;
        break;
    case Kind::Album:
        photo.albums << DuplicatesAlbum;
        break;
    case Kind::Mark:
        break;
    }
}

// An action that runs the test's hooks around its own work, on the task's
// thread.
template <class Action>
class ProbedAction : public Action
{
public:
    std::function<void()> before, after;

    ErrorPtr performAction() override
    {
        if (before)
            before();
        ErrorPtr error = Action::performAction();
        if (after)
            after();
        return error;
    }
};

// The apply task with a hook where each commit begins, on the task's thread.
class ProbedApplyTask : public VLApplyDuplicateActionsOperation
{
public:
    using VLApplyDuplicateActionsOperation::VLApplyDuplicateActionsOperation;
    std::function<void(int commit)> commitBegins;

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        if (std::dynamic_pointer_cast<VLCommitChangesOperation>(operation) && commitBegins)
            commitBegins(++m_commits);
        VLApplyDuplicateActionsOperation::setSubOperation(operation);
    }

private:
    int m_commits = 0;
};

// The task's fraction once every increment made so far has reached it (the
// main thread merges them), read on the task's thread while it waits: at
// least `expected` unless it never gets there.
float progressReaching(const ZROperation& task, float expected)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (task.percentComplete() < expected - 1e-4f && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return task.percentComplete();
}

// A task log that also hands each line to the test's hook, on the thread
// that writes it.
class HookedCapture : public vloperationtest::LineCapture
{
public:
    std::function<void(const QString&)> hook;

    void writeLine(const QString& line, ZRLogLevel level) override
    {
        LineCapture::writeLine(line, level);
        if (hook)
            hook(line);
    }
};

class ApplyDuplicateActionsTest : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        static const bool registered = [] {
            registerDuplicateClasses();
            return true;
        }();
        (void)registered;
        // The application's defaults, as it registers them at start-up.
        ErrorPtr error;
        ASSERT_TRUE(defaults()->registerDefaultsFromBundle(*platform::Bundle::main(), &error)) << describe(error);
        ASSERT_EQ(defaults()->stringForKey(QStringLiteral("duplicateKeywordName")), DuplicateKeyword);
        defaults()->setObject(platform::Value(false), QStringLiteral("preservePhotoFlagged"));
        defaults()->setObject(platform::Value(false), QStringLiteral("preservePhotoHidden"));
        // Launches on a busy machine take their time; only faults should fail.
        defaults()->setObject(platform::Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
    }

    void TearDown() override
    {
        m_analysis.reset();
        m_snapshots.clear();
        m_libraries.clear();
        defaults()->removeObjectForKey(QStringLiteral("iPhotoTimeout"));
        defaults()->removeObjectForKey(QStringLiteral("preservePhotoFlagged"));
        defaults()->removeObjectForKey(QStringLiteral("preservePhotoHidden"));
        EndToEndTest::TearDown();
    }

    // The libraries built and catalogued, the first one made iPhoto's
    // current library, with the stand-in of the test's version installed.
    void catalogue(const std::vector<fixtures::LibraryDescription>& descriptions)
    {
        m_descriptions = descriptions;
        m_libraries.clear();
        prepare(descriptions.front());
        m_libraries.push_back(alpha);
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        for (std::size_t index = 1; index < descriptions.size(); ++index) {
            const QString path = fixtures::LibraryBuilder::build(descriptions[index], where).path;
            ErrorPtr error;
            const auto library = manager->libraryWithPath(path, true, false, &error);
            ASSERT_TRUE(library) << describe(error);
            m_libraries.push_back(library);
        }
    }

    // The indexing task over new snapshots of the libraries, on this thread;
    // each group as "<library>:<id> …", to compare with what the fixture holds.
    QStringList analyse()
    {
        m_snapshots.clear();
        for (const auto& library : m_libraries) {
            auto snapshot = std::make_shared<VLArchive>(library);
            snapshot->setUseSQLiteStore(true);
            m_snapshots.push_back(snapshot);
        }
        const auto indexing = std::make_shared<VLIndexDuplicatesOperation>(m_snapshots);
        m_indexLog = std::make_shared<vloperationtest::LineCapture>();
        indexing->setLogger(vloperationtest::capturingLogger(m_indexLog));
        indexing->start();
        pumpMainQueue();
        EXPECT_EQ(indexing->operationError(), nullptr) << describe(indexing->operationError());
        m_analysis = indexing->duplicateAnalysis();
        QStringList groups;
        for (const auto& group : m_analysis->duplicateGroups()) {
            QStringList labels;
            for (VLPhoto* photo : group->orderedPhotos())
                labels << photo->archive()->library()->name() + QLatin1Char(':') + photo->idString();
            labels.sort();
            groups << labels.join(u' ');
        }
        groups.sort();
        return groups;
    }

    VLPhoto* photoOf(std::size_t library, std::int64_t id) const
    {
        VLPhoto* photo = m_snapshots.at(library)->photoWithID(id);
        EXPECT_TRUE(photo) << "library " << library << " photo " << id;
        return photo;
    }

    // The action put into the group of its photo; the expected state updated.
    void assign(const std::shared_ptr<VLDuplicateAction>& action, const Assignment& assignment,
                std::vector<LibraryState>* expected = nullptr)
    {
        VLPhoto* photo = photoOf(assignment.library, assignment.photo);
        ASSERT_TRUE(photo);
        const auto group = m_analysis->duplicateGroupForPhoto(photo);
        ASSERT_TRUE(group) << "photo " << assignment.photo << " is in a duplicate group";
        group->addDuplicateAction(action, photo);
        if (expected)
            applyTo(assignment.kind, (*expected)[assignment.library][assignment.photo]);
    }

    // Runs the task to its end in the background, the snapshots handed to
    // its thread first.
    void run(const std::shared_ptr<VLApplyDuplicateActionsOperation>& task,
             const std::shared_ptr<vloperationtest::LineCapture>& capture)
    {
        for (const auto& snapshot : m_snapshots)
            if (const auto context = snapshot->managedObjectContext()) {
                context->processPendingChanges();
                pumpMainQueue();
                context->releaseFromThread();
            }
        task->setLogger(vloperationtest::capturingLogger(capture));
        task->startInBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, LongPatience));
        pumpMainQueue();
    }

    // The library read by the registry's reader for it into a new snapshot.
    LibraryState readBack(std::size_t library)
    {
        auto snapshot = std::make_shared<VLArchive>(m_libraries.at(library));
        snapshot->setUseSQLiteStore(true);
        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot);
        EXPECT_TRUE(reader);
        LibraryState state;
        if (!reader)
            return state;
        snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr) << describe(reader->operationError());
        const auto idsOf = [](VLAlbum* album) {
            return album && album->photoIDList() ? album->photoIDList()->ids() : std::vector<std::int64_t>{};
        };
        const auto listed = [&](VLAlbum* album, std::int64_t id) {
            const auto ids = idsOf(album);
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        };
        for (VLPhoto* photo : snapshot->photos().value_or(std::vector<VLPhoto*>{})) {
            PhotoState& read = state[photo->idValue()];
            read.trashed = listed(snapshot->trashAlbum(), photo->idValue());
            read.hidden = photo->hiddenValue();
            read.flagged = photo->flaggedValue() || listed(snapshot->flaggedAlbum(), photo->idValue());
            for (VLKeyword* keyword : photo->keywords().toVector())
                read.keywords << keyword->name();
        }
        for (VLAlbum* album : snapshot->albums().value_or(std::vector<VLAlbum*>{}))
            if (album->containerType() == fourCC("albm"))
                for (std::int64_t id : idsOf(album))
                    if (state.count(id))
                        state[id].albums << album->name();
        return state;
    }

    QString pathOf(std::size_t library) const { return m_libraries.at(library)->path(); }

    // The photos that read back with the action's change.
    static std::uint64_t countOf(const LibraryState& state, Kind kind)
    {
        std::uint64_t count = 0;
        for (const auto& [id, photo] : state) {
            switch (kind) {
            case Kind::Trash:
                count += photo.trashed;
                break;
            case Kind::Flag:
                count += photo.flagged;
                break;
            case Kind::Hide:
                count += photo.hidden;
                break;
            case Kind::Keyword:
                count += photo.keywords.contains(DuplicateKeyword);
                break;
            case Kind::Album:
                count += photo.albums.contains(DuplicatesAlbum);
                break;
            case Kind::Mark:
                break;
            }
        }
        return count;
    }

    std::vector<fixtures::LibraryDescription> m_descriptions;
    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
    std::vector<std::shared_ptr<VLArchive>> m_snapshots;
    std::shared_ptr<VLDuplicateAnalysis> m_analysis;
    std::shared_ptr<vloperationtest::LineCapture> m_indexLog;
};

// ---- every kind of action, in a library of the installed version

class ApplyDuplicateActionsEndToEnd : public ApplyDuplicateActionsTest
{
};

// Alpha, of the installed version, holds five pairs of duplicates and a
// photo that Beta, of a version the installed iPhoto cannot take, shows too;
// Beta's first photo shows the same picture as Alpha's first pair. Alpha's
// second photos are trashed, flagged, hidden, given the keyword and put into
// the album, its first photo and its last are marked; Beta's photos are
// trashed and hidden, which must never happen.
TEST_P(ApplyDuplicateActionsEndToEnd, everyKindOfActionReachesTheLibraryAndIsCountedAsItReadsBack)
{
    const QString other = isIPhoto8(version()) ? QStringLiteral("9.4.3") : QStringLiteral("8.1.2");
    catalogue({libraryOf(QStringLiteral("Alpha"), kindOfVersion(version()), version(), {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6}),
               libraryOf(QStringLiteral("Beta"), kindOfVersion(other), other, {1, 6})});
    ASSERT_EQ(text(analyse()), text({QStringLiteral("Alpha:1 Alpha:2 Beta:1"), QStringLiteral("Alpha:10 Alpha:9"),
                                     QStringLiteral("Alpha:11 Beta:2"), QStringLiteral("Alpha:3 Alpha:4"),
                                     QStringLiteral("Alpha:5 Alpha:6"), QStringLiteral("Alpha:7 Alpha:8")}));
    std::vector<LibraryState> expected{untouched(m_descriptions[0]), untouched(m_descriptions[1])};
    const Assignment assignments[] = {
        {Kind::Mark, 0, 1},   {Kind::Trash, 0, 2},   {Kind::Trash, 1, 1}, {Kind::Flag, 0, 4},
        {Kind::Hide, 0, 6},   {Kind::Keyword, 0, 8}, {Kind::Album, 0, 10}, {Kind::Mark, 0, 11},
        {Kind::Hide, 1, 2},
    };
    for (const Assignment& assignment : assignments)
        assign(actionOf(assignment.kind), assignment, assignment.library == 0 ? &expected : nullptr);
    const auto betaBefore = readertest::LibraryFingerprint::of(pathOf(1));

    const auto task = std::make_shared<VLApplyDuplicateActionsOperation>(m_analysis);
    const auto stats = std::make_shared<VLTransferStats>();
    task->setTransferStats(stats);
    const auto capture = std::make_shared<vloperationtest::LineCapture>();
    run(task, capture);
    EXPECT_EQ(task->operationError(), nullptr) << describe(task->operationError()) << "\n" << text(capture->lines());
    ASSERT_EQ(task->affectedArchives().size(), 1u);
    EXPECT_EQ(task->affectedArchives().front(), m_snapshots[0]) << "only Alpha";
    EXPECT_EQ(task->allDuplicateActions().size(), 7u) << "Beta's actions are dropped";
    const QString rejected = QStringLiteral("Not applying duplicate changes to library ”Beta“ because its version (%1) does not "
                                            "match the installed version of iPhoto (%2)")
                                 .arg(other, version());
    EXPECT_EQ(capture->count(rejected), 1) << text(capture->lines());
    EXPECT_EQ(capture->count(QStringLiteral("An error occurred")), 0) << text(capture->lines());

    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();
    const LibraryState alphaRead = readBack(0);
    EXPECT_EQ(text(linesOf(alphaRead)), text(linesOf(expected[0])));
    EXPECT_EQ(readertest::LibraryFingerprint::of(pathOf(1)).differencesFrom(betaBefore), QString()) << "Beta as it was";

    const std::pair<QString, Kind> counters[] = {
        {VLTransferStatsPhotosTrashed, Kind::Trash},         {VLTransferStatsPhotosFlagged, Kind::Flag},
        {VLTransferStatsPhotosHidden, Kind::Hide},           {VLTransferStatsPhotosAssignedKeyword, Kind::Keyword},
        {VLTransferStatsPhotosAddedToAlbum, Kind::Album},
    };
    for (const auto& [key, kind] : counters) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(countOf(alphaRead, kind), 1u) << "the read-back";
        EXPECT_EQ(stats->countForKey(key), countOf(alphaRead, kind)) << "the statistics";
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ApplyDuplicateActionsEndToEnd, ::testing::Values("8.1.2", "9.2", "9.4.3"), versionName);

// ---- the installed iPhoto 9.4.3

class ApplyDuplicateActions94 : public ApplyDuplicateActionsTest
{
};

// Runs where nothing reaches iPhoto: iPhoto is never launched, every library
// stays byte for byte as it was, and the log names each library left alone
// once, whatever number of actions it had.
TEST_P(ApplyDuplicateActions94, nothingIsCommittedWhereNothingMayOrNeedBe)
{
    const QString aperture = QStringLiteral("Not applying duplicate changes to library “Gamma.aplibrary” because duplicate actions are not "
                                            "supported in Aperture libraries");
    const QString oldVersion = QStringLiteral("Not applying duplicate changes to library ”Beta“ because its version (8.1.2) "
                                              "does not match the installed version of iPhoto (9.4.3)");
    const QString olderFormat = QStringLiteral("Not applying duplicate changes to library ”Delta“ because its version (9.2) "
                                               "does not match the installed version of iPhoto (9.4.3)");
    const auto alpha = libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, QStringLiteral("9.4.3"), {1, 1, 2, 2});
    const auto beta = libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto8, QStringLiteral("8.1.2"), {1, 2, 2});
    const auto gamma = libraryOf(QStringLiteral("Gamma"), fixtures::LibraryKind::Aperture, QStringLiteral("3.4.5"), {1, 2, 2});
    const auto delta = libraryOf(QStringLiteral("Delta"), fixtures::LibraryKind::IPhoto9, QStringLiteral("9.2"), {1, 1});
    const struct
    {
        const char* why;
        std::vector<fixtures::LibraryDescription> libraries;
        std::vector<Assignment> actions;
        std::size_t affected;  // snapshots accepted
        QStringList logged;    // the lines about libraries left alone, sorted
        std::int64_t errorCode;  // 0: none
    } rows[] = {
        {"no actions", {alpha}, {}, 0, {}, 0},
        {"libraries of versions the installed iPhoto cannot take",
         {alpha, beta, delta},
         {{Kind::Trash, 1, 2}, {Kind::Hide, 1, 3}, {Kind::Trash, 2, 2}},
         0, {oldVersion, olderFormat}, 0},
        {"an Aperture library",
         {alpha, gamma},
         {{Kind::Trash, 1, 2}, {Kind::Flag, 1, 3}},
         0, {aperture}, 0},
        {"marks only", {alpha}, {{Kind::Mark, 0, 1}, {Kind::Mark, 0, 3}}, 1, {}, 0},
        // The third action cancels the task once it has made its change:
        // the changes of the snapshot are never committed.
        {"a cancel while the actions are performed",
         {alpha},
         {{Kind::Trash, 0, 2}, {Kind::Hide, 0, 3}, {Kind::Flag, 0, 4}},
         1, {}, 1002},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        catalogue(row.libraries);
        (void)analyse();
        std::shared_ptr<VLApplyDuplicateActionsOperation> task = std::make_shared<VLApplyDuplicateActionsOperation>(m_analysis);
        for (std::size_t index = 0; index < row.actions.size(); ++index) {
            const Assignment& assignment = row.actions[index];
            if (row.errorCode == 1002 && index + 1 == row.actions.size()) {
                auto cancelling = std::make_shared<ProbedAction<VLFlagAction>>();
                cancelling->after = [&task] { task->cancel(); };
                assign(cancelling, assignment);
            } else {
                assign(actionOf(assignment.kind), assignment);
            }
        }
        std::vector<readertest::LibraryFingerprint> before;
        for (std::size_t index = 0; index < m_libraries.size(); ++index)
            before.push_back(readertest::LibraryFingerprint::of(pathOf(index)));
        const auto capture = std::make_shared<vloperationtest::LineCapture>();
        run(task, capture);
        const ErrorPtr error = task->operationError();
        if (row.errorCode) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), row.errorCode) << describe(error);
        } else {
            EXPECT_EQ(error, nullptr) << describe(error) << "\n" << text(capture->lines());
        }
        EXPECT_EQ(task->affectedArchives().size(), row.affected);
        QStringList logged = capture->lines().filter(QStringLiteral("Not applying"));
        logged.sort();
        EXPECT_EQ(text(logged), text(row.logged));
        EXPECT_FALSE(VLIPhotoIsRunning()) << "iPhoto was never launched";
        for (std::size_t index = 0; index < m_libraries.size(); ++index)
            EXPECT_EQ(readertest::LibraryFingerprint::of(pathOf(index)).differencesFrom(before[index]), QString())
                << m_libraries[index]->name().toStdString() << " as it was";
    }
}

// A library without a trash album: the trash action's error is logged and
// the task goes on; the photo hidden in the same library is committed.
TEST_P(ApplyDuplicateActions94, aTrashActionWithoutTrashAlbumIsLoggedAndTheRestIsCommitted)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 1, 2, 2}, false)});
    ASSERT_EQ(text(analyse()), text({QStringLiteral("Alpha:1 Alpha:2"), QStringLiteral("Alpha:3 Alpha:4")}));
    std::vector<LibraryState> expected{untouched(m_descriptions[0])};
    assign(actionOf(Kind::Trash), {Kind::Trash, 0, 2});
    assign(actionOf(Kind::Hide), {Kind::Hide, 0, 4}, &expected);
    const auto task = std::make_shared<VLApplyDuplicateActionsOperation>(m_analysis);
    const auto stats = std::make_shared<VLTransferStats>();
    task->setTransferStats(stats);
    const auto capture = std::make_shared<vloperationtest::LineCapture>();
    run(task, capture);
    EXPECT_EQ(task->operationError(), nullptr) << describe(task->operationError());
    EXPECT_EQ(capture->count(QStringLiteral("An error occurred (-1): The photo “Alpha 2” could not be moved to the trash because "
                                            "the trash album could not be found")),
              1)
        << text(capture->lines());
    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();
    const LibraryState read = readBack(0);
    EXPECT_EQ(text(linesOf(read)), text(linesOf(expected[0])));
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosHidden), 1u);
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosTrashed), 0u);
}

// Two libraries of the installed version, two actions each; the second
// commit is stopped, by iPhoto killed as the photos go to its trash or by
// the user's cancel at the same point. The first library stays committed,
// the task ends with the error, each photo of the second reads as before or
// as committed. On the way, the progress: each action a quarter of 10%, each
// commit half of 90%.
TEST_P(ApplyDuplicateActions94, theSecondCommitStoppedLeavesTheFirstCommitted)
{
    const struct
    {
        const char* why;
        bool kill;
    } rows[] = {
        {"iPhoto killed", true},
        {"the user cancels", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 2, 3}),
                   libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto9, version(), {1, 2, 3})});
        ASSERT_EQ(text(analyse()), text({QStringLiteral("Alpha:1 Beta:1"), QStringLiteral("Alpha:2 Beta:2"),
                                         QStringLiteral("Alpha:3 Beta:3")}));
        const auto task = std::make_shared<ProbedApplyTask>(m_analysis);
        // The hooks live as long as the task: they must not own it.
        ProbedApplyTask* running = task.get();
        std::vector<float> atActions, atCommits;
        std::vector<LibraryState> committed{untouched(m_descriptions[0]), untouched(m_descriptions[1])};
        const Assignment assignments[] = {
            {Kind::Trash, 0, 1}, {Kind::Trash, 1, 2}, {Kind::Hide, 0, 3}, {Kind::Hide, 1, 3},
        };
        for (const Assignment& assignment : assignments) {
            std::shared_ptr<VLDuplicateAction> action;
            const auto probe = [&atActions, running] {
                atActions.push_back(progressReaching(*running, 0.1f * float(atActions.size()) / 4.0f));
            };
            if (assignment.kind == Kind::Trash) {
                auto probed = std::make_shared<ProbedAction<VLTrashAction>>();
                probed->before = probe;
                action = probed;
            } else {
                auto probed = std::make_shared<ProbedAction<VLHideAction>>();
                probed->before = probe;
                action = probed;
            }
            assign(action, assignment, &committed);
        }
        task->commitBegins = [&atCommits, running](int commit) {
            atCommits.push_back(progressReaching(*running, 0.1f + 0.45f * float(commit - 1)));
        };
        const auto capture = std::make_shared<HookedCapture>();
        int trashing = 0;
        QString firstTrashing;
        capture->hook = [&, running](const QString& line) {
            if (!line.contains(QStringLiteral("Moving photos to trash: ")))
                return;
            if (++trashing == 1)
                firstTrashing = line;
            if (trashing != 2)
                return;
            if (!row.kill)
                running->cancel();
            else if (const pid_t pid = openlibrarytest::runningIPhotoPid(); pid > 0)
                ::kill(pid, SIGKILL);
        };
        run(task, capture);
        const ErrorPtr error = task->operationError();
        ASSERT_TRUE(error) << text(capture->lines());
        // The killed iPhoto's error, or the user's cancellation.
        EXPECT_EQ(error->code() == 1002, !row.kill) << describe(error);
        EXPECT_EQ(trashing, 2) << text(capture->lines());
        EXPECT_EQ(task->affectedArchives().size(), 2u);

        ASSERT_EQ(atActions.size(), 4u);
        for (std::size_t index = 0; index < atActions.size(); ++index)
            EXPECT_NEAR(atActions[index], 0.025f * float(index), 1e-3f) << "before action " << index + 1;
        ASSERT_EQ(atCommits.size(), 2u);
        EXPECT_NEAR(atCommits[0], 0.1f, 1e-3f) << "the first commit begins after the actions' 10%";
        EXPECT_NEAR(atCommits[1], 0.55f, 1e-3f) << "the first commit took half of the 90%";

        if (!row.kill) {
            EXPECT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, Patience))
                << "the cancelled commit asked iPhoto to quit";
        }
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        // Which library went first is the task's choice: the trash line
        // names its photo ("Alpha 1" or "Beta 2"). It reads as committed,
        // each photo of the other as before or as committed.
        const std::size_t first = firstTrashing.contains(QStringLiteral("Alpha 1")) ? 0 : 1;
        EXPECT_TRUE(firstTrashing.contains(first == 0 ? QStringLiteral("Alpha 1") : QStringLiteral("Beta 2")))
            << firstTrashing.toStdString();
        for (std::size_t library = 0; library < 2; ++library) {
            SCOPED_TRACE(m_libraries[library]->name().toStdString());
            for (const QString& database : killtest::databaseFiles(pathOf(library)))
                EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
            const LibraryState read = readBack(library);
            const LibraryState as = untouched(m_descriptions[library]);
            ASSERT_EQ(read.size(), as.size());
            if (library == first) {
                EXPECT_EQ(text(linesOf(read)), text(linesOf(committed[library]))) << "committed before the stop";
                continue;
            }
            for (const auto& [id, photo] : read) {
                const QString line = photo.line(id);
                EXPECT_TRUE(line == as.at(id).line(id) || line == committed[library].at(id).line(id)) << line.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Version94, ApplyDuplicateActions94, ::testing::Values("9.4.3"), versionName);

} // namespace applyduplicateactionstest
