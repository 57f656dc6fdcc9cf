// The frame of the photo transfer: making it by the version table, the
// settings line, loading the snapshots (shares, order, a failing source,
// cancellation between loads) and the duplicate groups (where the marked
// photo lies, groups without a mark, cancellation after a group).

#include "Varnel/Transfer/PhotoTransferTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace phototransfertest;
using platform::Value;

namespace phototransferframetest {

// A transfer form of a test's own, made by name through a version table.
class TestTransferForm : public VLPhotoTransferOperation
{
    PLATFORM_OBJECT_WITH_CLASS(TestTransferForm, VLPhotoTransferOperation, VLPhotoTransferOperationClass)
public:
    using VLPhotoTransferOperation::VLPhotoTransferOperation;
};

const VLPhotoTransferOperationClass& TestTransferForm::staticClass()
{
    static const VLPhotoTransferOperationClass cls(
        platform::ClassBuilder<TestTransferForm>(QStringLiteral("TestTransferForm")),
        [](const std::vector<std::shared_ptr<VLArchive>>& sources, const std::shared_ptr<VLArchive>& destination,
           const std::shared_ptr<VLDuplicateAnalysis>& analysis) {
            return std::make_shared<TestTransferForm>(sources, destination, analysis);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(TestTransferForm);

// A reader that records what it was told and when it ran, then refuses.
struct ReaderJournal {
    std::mutex mutex;
    std::vector<QString> order;  // library names
    bool sourceLoadedFirst = false;
    bool preparedAsTransfer = false;
    float progressAtStart = -1.0f;
};

class RecordingReader : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT(RecordingReader, VLArchiveLoadOperation)
public:
    std::shared_ptr<ReaderJournal> journal;
    std::shared_ptr<VLArchive> earlier;  // a snapshot that must be read before this one
    std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const override
    {
        auto copy = VLArchiveLoadOperation::copyWithZone();
        auto own = std::static_pointer_cast<RecordingReader>(copy);
        own->journal = journal;
        own->earlier = earlier;
        return copy;
    }

protected:
    platform::ErrorPtr loadArchive() override
    {
        std::lock_guard lock(journal->mutex);
        const auto snapshot = archive();
        journal->order.push_back(snapshot && snapshot->library() ? snapshot->library()->name() : QString());
        journal->sourceLoadedFirst = earlier && earlier->isLoaded();
        journal->preparedAsTransfer = assignOriginalLibraryPath() && loadSmartAlbumFilters() &&
                                      loadAllPlaceAttributes() && loadAllDetectedFaceAttributes() &&
                                      loadImageAdjustments();
        if (const auto parent = superOperation()) {
            // The fraction reaches the task on the main thread: wait until
            // what was passed on so far has arrived.
            platform::MainQueue::sync([] {});
            platform::MainQueue::sync([] {});
            journal->progressAtStart = parent->percentComplete();
        }
        return readerError(1301, QStringLiteral("Refused by the test"));
    }
};

const platform::Class& RecordingReader::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<RecordingReader>(QStringLiteral("RecordingReader")).factory());
    return cls;
}

} // namespace phototransferframetest

using namespace phototransferframetest;

TEST_F(PhotoTransferTest, IsMadeByTheClassTheVersionTableNamesForTheInstalledIPhoto)
{
    (void)TestTransferForm::staticClass();
    const auto entry = [](const char* version, const char* className) {
        platform::ValueDictionary entry{{QStringLiteral("version"), Value(QString::fromLatin1(version))}};
        if (className)
            entry[QStringLiteral("photoTransferClassName")] = Value(QString::fromLatin1(className));
        return Value(entry);
    };
    const VLVersionHelper table(platform::ValueArray{
        Value(platform::ValueArray{entry("8.0", nullptr), entry("8.1.2", "NoSuchTransferClass"),
                                   entry("9.0", "TestTransferForm")})});
    const struct {
        const char* installed;
        bool made;
    } rows[] = {
        {"8.0", false},    // the table names no class
        {"8.1.2", false},  // it names a class that is not linked in
        {"9.4.3", true},   // the installed iPhoto's entry, not the destination's
    };
    const auto destination = unloaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{1})));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.installed);
        const auto made = VLPhotoTransferOperation::photoTransferOperationForSourceArchives(
            {}, destination, nullptr, table, std::make_shared<ZRVersionNumber>(QString::fromLatin1(row.installed)));
        EXPECT_EQ(made != nullptr, row.made);
        if (made) {
            EXPECT_EQ(made->className(), QStringLiteral("TestTransferForm"));
            EXPECT_EQ(made->destinationArchive(), destination);
            EXPECT_FALSE(made->requiresOperationLock());
            EXPECT_EQ(made->localizedTitle(), QStringLiteral("Building Preview"));
            EXPECT_FALSE(made->copyFaces() || made->copyPlaces() || made->copyPhotosInTrash() ||
                         made->combineAlbumContents() || made->copySpecialAlbums() || made->copyLibraryAlbum() ||
                         made->addLibraryNameToSpecialAlbums());
        }
    }
}

TEST_F(PhotoTransferTest, SettingsLineNamesTheLibrariesAndTheAttributesKept)
{
    const auto alpha = catalogue(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1}));
    const auto home = catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{2}));
    setPreserve(QStringLiteral("preservePhotoRating"), false);
    setPreserve(QStringLiteral("preservePhotoComment"), true);
    const struct {
        const char* what;
        bool destinationLibrary;
        QString expected;
    } rows[] = {
        {"a catalogued destination", true,
         QStringLiteral("source libraries = %1, destination library = %2, copy faces = true, copy places = false, "
                        "combine album contents = false, photo attributes copied = (comment, date, flagged, hidden, name)")
             .arg(alpha->path(), home->path())},
        // A library still to be made has no catalogue entry yet.
        {"a destination still to be made", false,
         QStringLiteral("source libraries = %1, copy faces = true, copy places = false, combine album contents = "
                        "false, photo attributes copied = (comment, date, flagged, hidden, name)")
             .arg(alpha->path())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto destination = unloaded(home);
        if (!row.destinationLibrary)
            destination->setLibrary(nullptr);
        const auto task = operation({unloaded(alpha)}, destination);
        task->setCopyFaces(true);
        EXPECT_EQ(task->localizedSettingsDescription(), row.expected);
    }
}

TEST_F(PhotoTransferTest, LoadingGivesEachSnapshotItsShareAndReadsTheDestinationLast)
{
    const auto alpha = catalogue(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1}));
    const auto home = catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{2}));
    const auto source = unloaded(alpha);
    const auto destination = unloaded(home);
    auto journal = std::make_shared<ReaderJournal>();
    auto reader = std::make_shared<RecordingReader>();
    reader->journal = journal;
    reader->earlier = source;
    reader->setArchive(destination);
    destination->setLoaderPrototype(reader);

    const auto task = operation({source}, destination);
    task->setShouldUseMockFilesystem(false);
    // Run on the shared queue so that the progress reaches this thread while it runs.
    task->startInBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, std::chrono::seconds(60)));
    pump();

    ASSERT_EQ(journal->order.size(), 1u);
    EXPECT_EQ(journal->order.front(), QStringLiteral("Home"));
    EXPECT_TRUE(journal->sourceLoadedFirst) << "the source is read before the destination";
    EXPECT_TRUE(journal->preparedAsTransfer);
    // The source's read filled its half of the loading segment (25 of 100),
    // and no more: with the whole segment as its share it would reach 0.25.
    EXPECT_GE(journal->progressAtStart, 0.12f);
    EXPECT_LT(journal->progressAtStart, 0.25f);
    ASSERT_TRUE(task->operationError());
    EXPECT_EQ(task->operationError()->code(), 1301);
    EXPECT_TRUE(insertedPhotos(*source).empty());
}

TEST_F(PhotoTransferTest, AFailingSourceEndsTheRunBeforeTheDestinationIsRead)
{
    fixtures::LibraryDescription broken = seededLibrary(QStringLiteral("Broken"), std::vector<int>{1});
    broken.damage.databaseSizes = {{fixtures::Database::Main, 0}};
    broken.damage.albumData = fixtures::AlbumDataDamage::NotAPlist;
    const auto source = unloaded(catalogue(broken));
    const auto destination = unloaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{2})));
    const auto task = operation({source}, destination);
    run(task);
    ASSERT_TRUE(task->operationError());
    EXPECT_NE(task->operationError()->code(), 1003) << "a reader's error, not an exception";
    EXPECT_FALSE(destination->isLoaded());
    EXPECT_EQ(task->transferStats()->countForKey(VLTransferStatsPhotosTransferred), 0u);
    EXPECT_TRUE(lines->linesContaining(QStringLiteral("Generating preview")).isEmpty());
}

TEST_F(PhotoTransferTest, CancellationBetweenLoadsLeavesTheDestinationUnread)
{
    const auto source = unloaded(catalogue(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{1})));
    const auto destination = unloaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{2})));
    const auto task = operation({source}, destination);
    lines->trigger = QStringLiteral("Loading data for library Alpha");
    run(task);
    ASSERT_TRUE(task->operationError());
    EXPECT_TRUE(isUserCancelledError(task->operationError()));
    EXPECT_TRUE(source->isLoaded());
    EXPECT_FALSE(destination->isLoaded());
}

// Where the group's marked photo lies decides which destination photo the
// group's source photos become.
TEST_F(PhotoTransferTest, DuplicateGroupsMapTheirSourcePhotosOntoOnePhoto)
{
    struct Row {
        const char* what;
        std::vector<SeededPhoto> alpha, beta, home;
        const char* marked;  // library whose photo is marked; "" none
        // Per source photo ("Alpha:1"): the destination photo it became ("Home:1"), or "new <name>".
        std::map<QString, QString> mapped;
        QStringList inserted;  // names of the photos the run made
        std::uint64_t transferred;
    };
    const Row rows[] = {
        {"the marked photo is in the destination", {{11}, {12}}, {}, {{11}}, "Home",
         {{"Alpha:1", "Home:1"}, {"Alpha:2", "new Alpha-P2"}}, {"Alpha-P2"}, 1},
        {"the marked photo is in a source, the group holds no destination photo", {{11}, {12}}, {{11}}, {{21}}, "Alpha",
         {{"Alpha:1", "new Alpha-P1"}, {"Beta:1", "new Alpha-P1"}, {"Alpha:2", "new Alpha-P2"}},
         {"Alpha-P1", "Alpha-P2"}, 2},
        {"a group without a mark", {{11}}, {}, {{11}}, "",
         {{"Alpha:1", "new Alpha-P1"}}, {"Alpha-P1"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::shared_ptr<VLArchive>> sources{loaded(catalogue(seededLibrary(QStringLiteral("Alpha"), row.alpha)))};
        if (!row.beta.empty())
            sources.push_back(loaded(catalogue(seededLibrary(QStringLiteral("Beta"), row.beta))));
        const auto destination = loaded(catalogue(seededLibrary(QStringLiteral("Home"), row.home)));
        std::vector<std::shared_ptr<VLArchive>> all = sources;
        all.push_back(destination);
        std::shared_ptr<VLLibrary> marked;
        for (const auto& snapshot : all)
            if (snapshot->library()->name() == QLatin1String(row.marked))
                marked = snapshot->library();
        const auto analysis = markedAnalysis(all, marked);
        ASSERT_EQ(analysis->duplicateGroups().size(), 1u);

        const auto task = operation(sources, destination, analysis);
        run(task);
        EXPECT_FALSE(task->operationError());
        EXPECT_EQ(names(insertedPhotos(*destination)), row.inserted);
        EXPECT_EQ(task->transferStats()->countForKey(VLTransferStatsPhotosTransferred), row.transferred);
        for (const auto& [label, expected] : row.mapped) {
            const QString libraryName = label.section(QLatin1Char(':'), 0, 0);
            const auto source = std::find_if(sources.begin(), sources.end(),
                                             [&](const auto& s) { return s->library()->name() == libraryName; });
            ASSERT_NE(source, sources.end());
            VLPhoto* photo = (*source)->photoWithID(label.section(QLatin1Char(':'), 1).toLongLong());
            ASSERT_TRUE(photo);
            VLPhoto* target = task->destinationPhotoForSourcePhoto(photo);
            ASSERT_TRUE(target) << label.toStdString();
            const QString got = target->idValue() < 0 ? QStringLiteral("new ") + target->name()
                                                      : QStringLiteral("Home:") + target->idString();
            EXPECT_EQ(got, expected) << label.toStdString();
        }
    }
}

TEST_F(PhotoTransferTest, AMarkedSourcePhotoHandsItsDataToTheFirstOfTwoDestinationPhotos)
{
    const auto alpha = loaded(catalogue(seededLibrary(
        QStringLiteral("Alpha"), std::vector<SeededPhoto>{{.seed = 11, .keywords = {QStringLiteral("Family")}}})));
    const auto home = loaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{11, 11})));
    const auto analysis = markedAnalysis({alpha, home}, alpha->library());
    ASSERT_EQ(analysis->duplicateGroups().size(), 1u);
    VLPhoto* first = nullptr;
    for (VLPhoto* photo : analysis->duplicateGroups().front()->orderedPhotos())
        if (!first && photo->archive() == home)
            first = photo;
    ASSERT_TRUE(first);
    VLPhoto* other = home->photoWithID(first->idValue() == 1 ? 2 : 1);
    ASSERT_TRUE(other && other->sourceImage());
    const QString otherName = other->name();
    const QString otherPath = other->sourceImage()->path();

    const auto task = operation({alpha}, home, analysis);
    run(task);
    EXPECT_FALSE(task->operationError());
    EXPECT_TRUE(insertedPhotos(*home).empty()) << "no photo is inserted";
    VLPhoto* chosen = alpha->photoWithID(1);
    EXPECT_EQ(task->destinationPhotoForSourcePhoto(chosen), first);
    EXPECT_FALSE(task->isTransferredSourcePhoto(chosen));
    EXPECT_EQ(task->transferStats()->countForKey(VLTransferStatsPhotosTransferred), 0u);
    // The first takes the chosen photo's images, attributes and keywords, and keeps its id.
    EXPECT_GT(first->idValue(), 0);
    EXPECT_EQ(first->name(), QStringLiteral("Alpha-P1"));
    EXPECT_EQ(first->sourceImage()->path(), chosen->sourceImage()->path());
    QStringList keywords;
    for (VLKeyword* keyword : first->keywords().toVector())
        keywords << keyword->name();
    EXPECT_EQ(keywords, QStringList{QStringLiteral("Family")});
    // The other keeps its own.
    EXPECT_EQ(other->name(), otherName);
    EXPECT_EQ(other->sourceImage()->path(), otherPath);
}

TEST_F(PhotoTransferTest, WithoutAnAnalysisEveryEligiblePhotoIsCopied)
{
    const auto alpha = unloaded(catalogue(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{11, 12})));
    // The same bytes in the destination do not matter without an analysis.
    const auto home = unloaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{11})));
    const auto task = operation({alpha}, home);
    run(task);
    EXPECT_FALSE(task->operationError());
    EXPECT_EQ(names(insertedPhotos(*home)), (QStringList{QStringLiteral("Alpha-P1"), QStringLiteral("Alpha-P2")}));
}

TEST_F(PhotoTransferTest, CancellationAfterAGroupEndsTheRun)
{
    const auto alpha = loaded(catalogue(seededLibrary(QStringLiteral("Alpha"), std::vector<int>{11, 12, 13})));
    const auto beta = loaded(catalogue(seededLibrary(QStringLiteral("Beta"), std::vector<int>{11, 12})));
    const auto home = loaded(catalogue(seededLibrary(QStringLiteral("Home"), std::vector<int>{31})));
    const auto analysis = markedAnalysis({alpha, beta, home}, alpha->library());
    ASSERT_EQ(analysis->duplicateGroups().size(), 2u);
    const auto task = operation({alpha, beta}, home, analysis);
    lines->trigger = QStringLiteral("Photo map (");
    run(task);
    ASSERT_TRUE(task->operationError());
    EXPECT_TRUE(isUserCancelledError(task->operationError()));
    // The first group's copy is made; the cancellation is seen after that
    // group (its photo check comes first), before the second group and the photo step.
    EXPECT_EQ(insertedPhotos(*home).size(), 1u);
    EXPECT_TRUE(lines->linesContaining(QStringLiteral("Transferred 0 photos")).isEmpty());
}
