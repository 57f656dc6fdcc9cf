// The merge task item: the invariants its setters keep between sources and
// destination, the refusals before anything is made, the rule list of the
// duplicate step, the destination snapshot of a library that does not exist
// yet, "Change Setup", drops onto the item, the rule remembered in the user
// defaults, and the new destination created at the commit. Fixture libraries
// are read by the registry's readers and previews are built by the real
// transfer; only the commit is scripted (the end-to-end tests drive iPhoto).

#include "Varnel/Transfer/PhotoTransferListItemTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>

#include <unistd.h>

#include <mutex>

namespace mergeitemtest {

using namespace transferitemtest;
using phototransfertest::PhotoTransferTest;

// The warnings of the merge's logging category while it lives.
class MergeWarnings
{
public:
    MergeWarnings() { m_previous = qInstallMessageHandler(&record); }
    ~MergeWarnings() { qInstallMessageHandler(m_previous); }
    MergeWarnings(const MergeWarnings&) = delete;
    MergeWarnings& operator=(const MergeWarnings&) = delete;
    QStringList lines() const
    {
        std::lock_guard lock(mutex());
        return heard();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static QStringList& heard()
    {
        static QStringList shared;
        return shared;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && context.category && qstrcmp(context.category, "varnel.transfer.merge") == 0) {
            std::lock_guard lock(mutex());
            heard() << message;
        }
    }
    QtMessageHandler m_previous = nullptr;
};

// A merge whose commit is scripted.
class ScriptedMerge : public VLMergeListItem
{
public:
    static std::shared_ptr<ScriptedMerge> make()
    {
        auto item = std::make_shared<ScriptedMerge>();
        item->initializeMergeItem();
        return item;
    }
    Script commit{};
    int commitsMade = 0;

protected:
    std::shared_ptr<VLCommitChangesOperation> createCommitChangesOperation() override
    {
        ++commitsMade;
        return std::make_shared<ScriptedCommit>(destinationArchive(), commit);
    }
};

class MergeItemTest : public TransferItemFixture
{
protected:
    void SetUp() override
    {
        TransferItemFixture::SetUp();
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        for (const char* key : {"mergeCombineAlbumContents", "mergeCreateLibraryAlbum", "mergeEliminateDuplicates",
                                "mergeAnalyzeOriginals", "mergeEnableFilenameDateIndexing", "mergeDuplicateRule"})
            defaults->removeObjectForKey(QLatin1String(key));
    }

    std::shared_ptr<VLMergeListItem> merge() { return track(VLMergeListItem::create()); }

    // Three seeded libraries A, B and D.
    void catalogueThree()
    {
        a = catalogue(seeded(QStringLiteral("A"), {1, 2}));
        b = catalogue(seeded(QStringLiteral("B"), {2, 3}));
        d = catalogue(seeded(QStringLiteral("D"), {3}));
    }

    static QStringList namesOf(const std::vector<std::shared_ptr<VLLibrary>>& libraries)
    {
        QStringList names;
        for (const auto& library : libraries)
            names << library->name();
        return names;
    }

    // A path for a library that does not exist yet.
    QString newLibraryPath(const QString& parent = QStringLiteral("new"))
    {
        const QString folder = m_folder.filePath(parent);
        QDir().mkpath(folder);
        return folder + QStringLiteral("/Merged.photolibrary");
    }

    // Sources A into a new library at `path`, run to its preview without
    // the duplicate step.
    void previewIntoNewLibrary(const std::shared_ptr<VLMergeListItem>& item, const QString& path)
    {
        item->setSourceLibraries({a});
        item->setDestinationType(1);
        item->setDestinationLibraryPath(path);
        item->setEliminateDuplicates(false);
        item->setShowPreview(true);
        ASSERT_EQ(item->beginTransfer(), nullptr);
        ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << testing::PrintToString(shown->codes());
    }

    bool waitForStage(const std::shared_ptr<VLMergeListItem>& item, std::int32_t stage)
    {
        return waitForStageOrMessage(*item, stage, *shown);
    }

    std::shared_ptr<VLLibrary> a, b, d;
};

// ---- creation

// A new item takes the merge's own settings (not the other transfers'), its
// kind and its texts.
TEST_F(MergeItemTest, ANewItemStartsFromTheMergeSettings)
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    struct Row
    {
        bool combine, libraryAlbum, eliminate, originals, filenameDate;
    };
    const Row rows[] = {{true, false, true, false, true}, {false, true, false, true, false}};
    for (const Row& row : rows) {
        defaults->setBool(row.combine, QStringLiteral("mergeCombineAlbumContents"));
        defaults->setBool(row.libraryAlbum, QStringLiteral("mergeCreateLibraryAlbum"));
        defaults->setBool(row.eliminate, QStringLiteral("mergeEliminateDuplicates"));
        defaults->setBool(row.originals, QStringLiteral("mergeAnalyzeOriginals"));
        defaults->setBool(row.filenameDate, QStringLiteral("mergeEnableFilenameDateIndexing"));
        // The other transfers' settings say the opposite.
        defaults->setBool(!row.eliminate, QStringLiteral("photoTransferEliminateDuplicates"));
        defaults->setBool(!row.originals, QStringLiteral("photoTransferAnalyzeOriginals"));
        defaults->setBool(!row.filenameDate, QStringLiteral("photoTransferEnableFilenameDate"));
        const auto item = merge();
        EXPECT_EQ(item->combineAlbumContents(), row.combine);
        EXPECT_EQ(item->copyLibraryAlbum(), row.libraryAlbum);
        EXPECT_EQ(item->eliminateDuplicates(), row.eliminate);
        EXPECT_EQ(item->analyzeOriginals(), row.originals);
        EXPECT_EQ(item->enableFilenameDateIndexing(), row.filenameDate);
        EXPECT_TRUE(item->addLibraryNamesToSpecialAlbums());
        EXPECT_EQ(item->transferType(), 4);
        EXPECT_EQ(item->destinationType(), 0);
        EXPECT_EQ(item->currentStage(), Stage::SettingsStage);
        EXPECT_EQ(item->name(), QStringLiteral("Merge Libraries"));
        EXPECT_EQ(item->localizedActionVerb(), QStringLiteral("merge"));
        EXPECT_EQ(item->localizedActionNoun(), QStringLiteral("merge"));
        EXPECT_EQ(item->localizedActionGerund(), QStringLiteral("merging libraries"));
        EXPECT_EQ(item->localizedLongActionDescription(), QStringLiteral("merging libraries"));
    }
    for (const char* key : {"photoTransferEliminateDuplicates", "photoTransferAnalyzeOriginals",
                            "photoTransferEnableFilenameDate"})
        defaults->removeObjectForKey(QLatin1String(key));
}

// ---- what the setters keep

// Sources and destination never overlap, the path follows the library for an
// existing destination, and a new destination keeps a library only while its
// path is the one chosen. The item uses exactly its current destination.
TEST_F(MergeItemTest, TheSettersKeepSourcesDestinationAndPathConsistent)
{
    catalogueThree();
    const QString elsewhere = newLibraryPath();
    struct Row
    {
        const char* why;
        std::function<void(VLMergeListItem&)> steps;
        QStringList sources;
        QString destination;  // the library's name; empty: none
        QString path;         // "D": D's path; else the path itself (null: none)
        std::int32_t type;
    };
    const Row rows[] = {
        {"a source chosen as destination leaves the sources",
         [&](VLMergeListItem& item) {
             item.setSourceLibraries({a, b, d});
             item.setDestinationLibrary(d);
         },
         {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("D"), QStringLiteral("D"), 0},
        {"the destination added to the sources is cleared",
         [&](VLMergeListItem& item) {
             item.setDestinationLibrary(d);
             item.setSourceLibraries({a, d});
         },
         {QStringLiteral("A"), QStringLiteral("D")}, QString(), QString(), 0},
        {"type 0: a path set by hand follows the library at once",
         [&](VLMergeListItem& item) {
             item.setDestinationLibrary(d);
             item.setDestinationLibraryPath(elsewhere);
         },
         {}, QStringLiteral("D"), QStringLiteral("D"), 0},
        {"type 0 without a library keeps no path",
         [&](VLMergeListItem& item) { item.setDestinationLibraryPath(elsewhere); }, {}, QString(), QString(), 0},
        {"type 1 keeps the library whose path is already chosen",
         [&](VLMergeListItem& item) {
             item.setDestinationLibrary(d);
             item.setDestinationType(1);
         },
         {}, QStringLiteral("D"), QStringLiteral("D"), 1},
        {"type 1: a new location clears the library",
         [&](VLMergeListItem& item) {
             item.setDestinationLibrary(d);
             item.setDestinationType(1);
             item.setDestinationLibraryPath(elsewhere);
         },
         {}, QString(), elsewhere, 1},
        {"type 1: a library elsewhere than the location does not stay",
         [&](VLMergeListItem& item) {
             item.setDestinationType(1);
             item.setDestinationLibraryPath(elsewhere);
             item.setDestinationLibrary(d);
         },
         {}, QString(), elsewhere, 1},
        {"back to type 0 without a library the path goes",
         [&](VLMergeListItem& item) {
             item.setDestinationType(1);
             item.setDestinationLibraryPath(elsewhere);
             item.setDestinationType(0);
         },
         {}, QString(), QString(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto item = merge();
        row.steps(*item);
        EXPECT_EQ(namesOf(item->sourceLibraries()), row.sources);
        EXPECT_EQ(item->destinationLibrary() ? item->destinationLibrary()->name() : QString(), row.destination);
        const QString path = row.path == QStringLiteral("D") ? d->path() : row.path;
        EXPECT_EQ(item->destinationLibraryPath(), path);
        EXPECT_EQ(item->destinationLibraryPath().isNull(), path.isNull());
        EXPECT_EQ(item->destinationType(), row.type);
        // Used as destination exactly while it is the destination; the
        // sources are used as long as they are sources.
        const auto me = std::static_pointer_cast<VLListItem>(item);
        EXPECT_EQ(d->isBeingUsedByListItem(me), item->destinationLibrary() == d || row.sources.contains(QStringLiteral("D")));
    }
}

// The item goes away: no library keeps it as a user.
TEST_F(MergeItemTest, AnItemThatGoesAwayReleasesItsDestination)
{
    catalogueThree();
    auto item = VLMergeListItem::create();
    item->setSourceLibraries({a});
    item->setDestinationLibrary(b);
    item->setDestinationLibrary(d);
    EXPECT_FALSE(b->isBeingUsedByListItem(item));
    EXPECT_TRUE(d->isBeingUsedByListItem(item));
    item.reset();
    EXPECT_TRUE(d->beingUsedByListItems().empty());
    EXPECT_TRUE(a->beingUsedByListItems().empty());
}

// ---- beginning

// Each refusal comes before a snapshot or the task log is made, and leaves
// the item in its settings.
TEST_F(MergeItemTest, BeginningRefusesBeforeAnySnapshotOrLogIsMade)
{
    catalogueThree();
    auto newer = phototransfertest::seededVersion9Library(QStringLiteral("Newer"), {4}, QStringLiteral("9.5.1"));
    const auto newerLibrary = catalogue(newer);
    // Aperture 3.5 libraries need iPhoto 9.5: the iPhoto rows of the version
    // table would take a "3.5" for an old iPhoto library and let it through.
    const auto aperture = catalogue(fixtures::sampleVersion9Library(fixtures::LibraryKind::Aperture, QStringLiteral("3.5")));
    // As the catalogue sees it.
    aperture->setLibraryType(VLLibraryTypeAtPath(aperture->path()));
    ASSERT_EQ(aperture->libraryType(), 1);
    struct Row
    {
        const char* why;
        QString installed;
        std::function<void(VLMergeListItem&)> setUp;
        std::int64_t code;
        QString description, suggestion;
    };
    const Row rows[] = {
        {"no sources and no destination", QStringLiteral("8.1.2"), [](VLMergeListItem&) {}, 1400,
         QStringLiteral("No source libraries"),
         QStringLiteral("Please choose one or more source libraries whose photos you would like to merge.")},
        {"no sources", QStringLiteral("8.1.2"), [&](VLMergeListItem& item) { item.setDestinationLibrary(d); }, 1400,
         QStringLiteral("No source libraries"),
         QStringLiteral("Please choose one or more source libraries whose photos you would like to merge.")},
        {"a new library without a location", QStringLiteral("8.1.2"),
         [&](VLMergeListItem& item) {
             item.setSourceLibraries({a});
             item.setDestinationType(1);
         },
         1401, QStringLiteral("No destination library"),
         QStringLiteral("Please choose a destination library to copy photos into.")},
        {"the destination among the sources", QStringLiteral("8.1.2"),
         [&](VLMergeListItem& item) {
             item.setDestinationLibrary(d);
             // Past the item's own setter, as the transfer item sets its sources.
             item.VLPhotoTransferListItem::setSourceLibraries({a, d});
         },
         1401, QStringLiteral("Invalid destination library"),
         QStringLiteral("The library “D” cannot be used as both the destination library and one of the source "
                        "libraries. Please either remove it from the source libraries list, or choose a different "
                        "destination library for your merge.")},
        {"an iPhoto library newer than the installed iPhoto", QStringLiteral("9.4.3"),
         [&](VLMergeListItem& item) {
             item.setSourceLibraries({a});
             item.setDestinationLibrary(newerLibrary);
         },
         1000, QStringLiteral("Incorrect destination version"),
         QStringLiteral("The library “Newer” cannot be used as the destination for the merge because its version "
                        "(9.5.1) is not the same as the installed version of iPhoto (9.4.3).")},
        {"an Aperture library checked by its own type", QStringLiteral("9.4.3"),
         [&](VLMergeListItem& item) {
             item.setSourceLibraries({a});
             item.setDestinationLibrary(aperture);
         },
         1000, QStringLiteral("Incorrect destination version"),
         QStringLiteral("The library “%1” cannot be used as the destination for the merge because its version "
                        "(3.5) is not the same as the installed version of iPhoto (9.4.3).")
             .arg(aperture->name())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        installIPhoto(row.installed);
        const auto item = merge();
        row.setUp(*item);
        const ErrorPtr error = item->beginTransfer();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(error->localizedDescription(), row.description);
        EXPECT_EQ(error->localizedRecoverySuggestion(), row.suggestion);
        EXPECT_TRUE(item->sourceArchives().empty());
        EXPECT_EQ(item->destinationArchive(), nullptr);
        EXPECT_TRUE(item->logFilePath().isEmpty());
        EXPECT_EQ(item->operation(), nullptr);
        EXPECT_EQ(item->currentStage(), Stage::SettingsStage);
    }
}

// ---- the rule list

// The destination's photo first, then the rule's own choice, then the
// sources in their order, then chance; the item's rule stays as it was.
TEST_F(MergeItemTest, TheRuleListPrefersTheDestinationThenTheRuleThenTheSourcesInOrder)
{
    catalogueThree();
    struct Row
    {
        const char* why;
        bool eliminate;
        bool existingDestination;
        QStringList identifiers;
        std::vector<std::shared_ptr<VLLibrary>> libraries;  // of the library criteria, in order
    };
    const Row rows[] = {
        {"an existing destination", true, true,
         {QStringLiteral("belongsToLibrary"), QStringLiteral("isEdited"), QStringLiteral("rating"),
          QStringLiteral("fileSize"), QStringLiteral("belongsToLibrary"), QStringLiteral("belongsToLibrary"),
          QStringLiteral("random")},
         {d, a, b}},
        {"a new destination", true, false,
         {QStringLiteral("isEdited"), QStringLiteral("rating"), QStringLiteral("fileSize"),
          QStringLiteral("belongsToLibrary"), QStringLiteral("belongsToLibrary"), QStringLiteral("random")},
         {a, b}},
        {"no duplicate elimination", false, true, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto item = merge();
        item->setSourceLibraries({a, b});
        if (row.existingDestination) {
            item->setDestinationLibrary(d);
        } else {
            item->setDestinationType(1);
            item->setDestinationLibraryPath(newLibraryPath());
        }
        item->setEliminateDuplicates(row.eliminate);
        const platform::Value storedBefore =
            platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("mergeDuplicateRule"));
        const auto ownBefore = item->duplicateRule()->infoDictionary();

        const auto list = item->createDuplicateRuleList();
        ASSERT_TRUE(list) << "empty, not absent";
        if (row.identifiers.isEmpty()) {
            EXPECT_EQ(list->countOfDuplicateRules(), 0u);
            continue;
        }
        ASSERT_EQ(list->countOfDuplicateRules(), 1u);
        const auto rule = list->objectInDuplicateRulesAtIndex(0);
        EXPECT_NE(rule, item->duplicateRule());
        QStringList identifiers;
        QStringList libraryGUIDs;
        for (const auto& criterion : rule->duplicateCriteria()) {
            identifiers << criterion->identifier();
            if (criterion->identifier() == QStringLiteral("belongsToLibrary"))
                libraryGUIDs << criterion->userValue().string();
        }
        EXPECT_EQ(identifiers, row.identifiers);
        QStringList expectedGUIDs;
        for (const auto& library : row.libraries)
            expectedGUIDs << library->GUID();
        EXPECT_EQ(libraryGUIDs, expectedGUIDs);
        // One photo per group, marked for the transfer.
        EXPECT_TRUE(rule->chooseSinglePhoto());
        ASSERT_EQ(rule->actionSpecs().size(), 1u);
        EXPECT_EQ(platform::Value(rule->actionSpecs().front()->infoDictionary()).value(QStringLiteral("actionClass")),
                  platform::Value(QStringLiteral("VLMarkPhotoDuplicateAction")));
        // The item's rule, and what the defaults hold, are untouched.
        EXPECT_EQ(item->duplicateRule()->infoDictionary(), ownBefore);
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("mergeDuplicateRule")),
                  storedBefore);
    }
}

// The whole duplicate step with the shipped rule: a photo the sources share
// arrives once, from the first source, and a photo the destination holds
// already stays the destination's.
TEST_F(MergeItemTest, WithDuplicateEliminationEachSharedPhotoArrivesOnce)
{
    catalogueThree();  // A: seeds 1, 2; B: seeds 2, 3; D: seed 3
    const auto item = merge();
    item->setSourceLibraries({a, b});
    item->setDestinationLibrary(d);
    item->setEliminateDuplicates(true);
    // The seeded libraries number their photos alike, so their GUIDs agree:
    // compared by the images' checksums alone.
    item->setAnalyzeOriginals(false);
    item->setShowPreview(true);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << testing::PrintToString(shown->codes());
    ASSERT_TRUE(item->duplicateAnalysis());
    // The groups' photos go first: compared in name order.
    QStringList arrived = names(insertedPhotos(*item->destinationArchive()));
    arrived.sort();
    EXPECT_EQ(arrived, (QStringList{QStringLiteral("A-P1"), QStringLiteral("A-P2")}));
    EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsDuplicatesSkipped), 2u);
}

// ---- the rule in the user defaults

// Every change of the item's rule lands in "mergeDuplicateRule".
TEST_F(MergeItemTest, TheRuleIsWrittenBackAtEveryChange)
{
    const auto item = merge();
    const auto rule = item->duplicateRule();
    ASSERT_TRUE(rule);
    const auto stored = [] {
        return platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("mergeDuplicateRule"));
    };
    const auto storedName = [&] { return stored().value(QStringLiteral("properties")).value(QStringLiteral("name")); };
    const auto storedCriteria = [&] {
        QStringList identifiers;
        for (const auto& entry : stored().value(QStringLiteral("duplicateCriteria")).array())
            identifiers << entry.value(QStringLiteral("identifier")).string();
        return identifiers;
    };
    struct Row
    {
        const char* why;
        std::function<void()> change;
        std::function<bool()> written;
    };
    const Row rows[] = {
        {"renamed", [&] { rule->setName(QStringLiteral("Mine")); },
         [&] { return storedName() == platform::Value(QStringLiteral("Mine")); }},
        {"disabled", [&] { rule->setEnabled(false); },
         [&] {
             return stored().value(QStringLiteral("properties")).value(QStringLiteral("enabled")) == platform::Value(false);
         }},
        {"a criterion removed", [&] { rule->removeObjectFromDuplicateCriteriaAtIndex(0); },
         [&] { return storedCriteria() == QStringList{QStringLiteral("rating"), QStringLiteral("fileSize")}; }},
        {"a criterion inserted",
         [&] {
             rule->insertObjectInDuplicateCriteriaAtIndex(
                 VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("random"))->copyWithZone(), 2);
         },
         [&] {
             return storedCriteria() ==
                 QStringList{QStringLiteral("rating"), QStringLiteral("fileSize"), QStringLiteral("random")};
         }},
        {"the criteria replaced", [&] { rule->setDuplicateCriteria({}); }, [&] { return storedCriteria().isEmpty(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.change();
        EXPECT_TRUE(row.written()) << testing::PrintToString(stored());
    }
    // A rule the item was given is the one whose changes are kept.
    auto replacement = std::make_shared<VLDuplicateRule>();
    item->setDuplicateRule(replacement);
    replacement->setName(QStringLiteral("Given"));
    EXPECT_EQ(storedName(), platform::Value(QStringLiteral("Given")));
    rule->setName(QStringLiteral("Old"));
    EXPECT_EQ(storedName(), platform::Value(QStringLiteral("Given")));
}

// The stored rule when it reads as one; otherwise the default of
// Defaults.plist, with a warning. The item never holds no rule.
TEST_F(MergeItemTest, AMissingOrUnreadableRuleGivesTheDefaultWithALogLine)
{
    const platform::ValueDictionary mine{
        {QStringLiteral("class"), platform::Value(QStringLiteral("VLDuplicateRule"))},
        {QStringLiteral("properties"),
         platform::Value(platform::ValueDictionary{{QStringLiteral("name"), platform::Value(QStringLiteral("Mine"))},
                                                   {QStringLiteral("chooseSinglePhoto"), platform::Value(true)}})},
        {QStringLiteral("duplicateCriteria"),
         platform::Value(platform::ValueArray{platform::Value(platform::ValueDictionary{
             {QStringLiteral("identifier"), platform::Value(QStringLiteral("rating"))},
             {QStringLiteral("operator"), platform::Value(std::int64_t(1))}})})},
    };
    platform::ValueDictionary unknownCriterion = mine;
    unknownCriterion[QStringLiteral("duplicateCriteria")] = platform::Value(platform::ValueArray{
        platform::Value(platform::ValueDictionary{{QStringLiteral("identifier"), platform::Value(QStringLiteral("nope"))}})});
    struct Row
    {
        const char* why;
        platform::Value stored;  // none: the key left unset
        QString name;
        bool warned;
    };
    const Row rows[] = {
        {"a rule of the user's", platform::Value(mine), QStringLiteral("Mine"), false},
        {"the default of Defaults.plist", platform::Value(), QStringLiteral("Keep the best copy of each photo"), false},
        {"text", platform::Value(QStringLiteral("a rule")), QStringLiteral("Keep the best copy of each photo"), true},
        {"a rule naming a criterion nobody knows", platform::Value(unknownCriterion),
         QStringLiteral("Keep the best copy of each photo"), true},
    };
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        if (row.stored.hasValue())
            defaults->setObject(row.stored, QStringLiteral("mergeDuplicateRule"));
        else
            defaults->removeObjectForKey(QStringLiteral("mergeDuplicateRule"));
        const MergeWarnings warnings;
        const auto item = merge();
        ASSERT_TRUE(item->duplicateRule());
        EXPECT_EQ(item->duplicateRule()->name(), row.name);
        EXPECT_EQ(!warnings.lines().isEmpty(), row.warned) << warnings.lines().join(u'\n').toStdString();
        if (row.warned) {
            EXPECT_TRUE(warnings.lines().front().contains(QStringLiteral("mergeDuplicateRule")));
        }
    }
}

// The shipped default keeps one photo of each group: a rule that chooses one
// photo and marks it.
TEST_F(MergeItemTest, TheShippedRuleMarksOnePhotoOfEachGroup)
{
    const auto item = merge();
    const auto rule = item->duplicateRule();
    ASSERT_TRUE(rule);
    EXPECT_TRUE(rule->enabled());
    EXPECT_TRUE(rule->chooseSinglePhoto());
    EXPECT_FALSE(rule->dontApplyWithMultiplePhotos());
    EXPECT_FALSE(rule->dontApplyWithZeroPhotos());
    ASSERT_EQ(rule->actionSpecs().size(), 1u);
    const platform::Value spec(rule->actionSpecs().front()->infoDictionary());
    EXPECT_EQ(spec.value(QStringLiteral("actionClass")), platform::Value(QStringLiteral("VLMarkPhotoDuplicateAction")));
    EXPECT_EQ(spec.value(QStringLiteral("properties")).value(QStringLiteral("actionScope")), platform::Value(std::int64_t(0)));
}

// ---- a new destination

// Before the library exists its snapshot is read from the installed iPhoto's
// empty album-data template: the preview holds the sources' photos and
// nothing else, and nothing is written to disk.
TEST_F(MergeItemTest, ANewDestinationIsPreviewedAgainstTheEmptyTemplate)
{
    a = catalogue(seeded(QStringLiteral("A"), {1, 2}));
    const QString path = newLibraryPath();
    const auto item = merge();
    // Each the opposite of the shipped default, to be remembered.
    item->setCombineAlbumContents(false);
    item->setCopyLibraryAlbum(false);
    item->setAnalyzeOriginals(false);
    item->setEnableFilenameDateIndexing(true);
    ASSERT_NO_FATAL_FAILURE(previewIntoNewLibrary(item, path));

    const auto destination = item->destinationArchive();
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->library(), nullptr);
    const auto reader = std::dynamic_pointer_cast<VLXMLLoadOperation>(destination->loaderPrototype());
    ASSERT_TRUE(reader);
    EXPECT_EQ(QFileInfo(reader->albumDataURL().toLocalFile()).fileName(), QStringLiteral("DefaultAlbumData.xml"));
    EXPECT_EQ(names(insertedPhotos(*destination)), (QStringList{QStringLiteral("A-P1"), QStringLiteral("A-P2")}));
    // The template itself, read by the real reader, is an empty library.
    auto empty = std::make_shared<VLArchive>();
    empty->setLoaderPrototype(reader->copyWithZone());
    empty->loadWithDefaultOperationInBackground(false, false, true, {});
    ASSERT_TRUE(empty->isLoaded()) << testing::PrintToString(empty->loadError() ? empty->loadError()->code() : 0);
    EXPECT_TRUE(empty->photos().value_or(std::vector<VLPhoto*>{}).empty());
    EXPECT_TRUE(empty->events().value_or(std::vector<VLEvent*>{}).empty());

    EXPECT_FALSE(QFileInfo::exists(path)) << "created only at the commit";
    EXPECT_TRUE(QFileInfo(item->logFilePath()).fileName().endsWith(QStringLiteral("Merge libraries (A) into 'Merged.photolibrary'.log")))
        << item->logFilePath().toStdString();
    EXPECT_TRUE(logOf(*item).contains(QStringLiteral(" into ") + path)) << logOf(*item).toStdString();
    // What was set for this merge is what the next one starts from.
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const std::pair<const char*, bool> remembered[] = {
        {"mergeCombineAlbumContents", false}, {"mergeCreateLibraryAlbum", false},
        {"mergeEliminateDuplicates", false},  {"mergeAnalyzeOriginals", false},
        {"mergeEnableFilenameDateIndexing", true}};
    for (const auto& [key, value] : remembered)
        EXPECT_EQ(defaults->objectForKey(QLatin1String(key)), platform::Value(value)) << key;
}

// "Change Setup" drops the preview's destination snapshot: the next preview
// reads the destination anew.
TEST_F(MergeItemTest, ChangeSetupMakesTheNextPreviewReadTheDestinationAnew)
{
    catalogueThree();
    const auto item = merge();
    item->setSourceLibraries({a});
    item->setDestinationLibrary(d);
    item->setEliminateDuplicates(true);
    item->setAnalyzeOriginals(false);
    item->setShowPreview(true);
    ASSERT_TRUE(item->canChangeSettings());
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << testing::PrintToString(shown->codes());
    const std::shared_ptr<VLArchive> first = item->destinationArchive();
    ASSERT_TRUE(first);
    ASSERT_TRUE(item->transferStats());
    EXPECT_EQ(item->transferStats()->countForKey(QStringLiteral("photosTransferred")), 2u);

    item->changeSettings();
    EXPECT_EQ(item->currentStage(), Stage::SettingsStage);
    EXPECT_EQ(item->destinationArchive(), nullptr);
    EXPECT_EQ(item->duplicateAnalysis(), nullptr) << "it pointed into the snapshot given up";
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << testing::PrintToString(shown->codes());
    ASSERT_TRUE(item->destinationArchive());
    EXPECT_NE(item->destinationArchive(), first);
    EXPECT_EQ(item->destinationArchive()->library(), d);
    EXPECT_EQ(names(insertedPhotos(*item->destinationArchive())), (QStringList{QStringLiteral("A-P1"), QStringLiteral("A-P2")}));
    // The counts the completion message gives are this preview's, not the
    // sum of every preview built since the item was made.
    EXPECT_EQ(item->transferStats()->countForKey(QStringLiteral("photosTransferred")), 2u);
}

// At the commit the new library is created in the catalogue and becomes the
// destination; a location where it cannot be made gives 1104 and leaves the
// preview as it was.
TEST_F(MergeItemTest, TheCommitCreatesTheNewDestinationOrRefusesWith1104)
{
    a = catalogue(seeded(QStringLiteral("A"), {1, 2}));
    enum class Obstacle { None, ReadOnlyParent, FilesAtThePath };
    struct Row
    {
        const char* why;
        Obstacle obstacle;
    };
    const Row rows[] = {{"a writable folder", Obstacle::None},
                        {"a read-only folder", Obstacle::ReadOnlyParent},
                        {"a folder of other files already at the location", Obstacle::FilesAtThePath}};
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        if (row.obstacle == Obstacle::ReadOnlyParent && geteuid() == 0) {
            // Root writes into read-only folders.
            continue;
        }
        shown->shown.clear();
        const QString parent = m_folder.filePath(QStringLiteral("commit/%1").arg(++made));
        QDir().mkpath(parent);
        const QString path = parent + QStringLiteral("/Merged.photolibrary");
        const auto manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        const auto item = track(ScriptedMerge::make());
        item->setLibraryManager(manager);
        ASSERT_NO_FATAL_FAILURE(previewIntoNewLibrary(item, path));
        const auto preview = item->destinationArchive();
        if (row.obstacle == Obstacle::ReadOnlyParent) {
            ASSERT_TRUE(QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        if (row.obstacle == Obstacle::FilesAtThePath) {
            QDir().mkpath(path);
            testsupport::writeFile(path + QStringLiteral("/notes.txt"), "not a library");
        }

        const ErrorPtr error = item->startCommitChanges();
        (void)QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (row.obstacle != Obstacle::None) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
            EXPECT_EQ(error->code(), 1104);
            const auto own = std::dynamic_pointer_cast<const ZRError>(error);
            ASSERT_TRUE(own);
            EXPECT_EQ(own->myLocalizedDescription(), QStringLiteral("Merge destination could not be created"));
            EXPECT_TRUE(error->underlyingError()) << "the catalogue's reason";
            EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
            EXPECT_EQ(item->destinationArchive(), preview);
            EXPECT_EQ(preview->library(), nullptr);
            EXPECT_EQ(item->destinationLibrary(), nullptr);
            EXPECT_EQ(item->destinationLibraryPath(), path);
            EXPECT_EQ(item->commitsMade, 0);
            EXPECT_TRUE(manager->libraries().empty());
            continue;
        }
        ASSERT_EQ(error, nullptr) << describe(error);
        const auto created = item->destinationLibrary();
        ASSERT_TRUE(created);
        EXPECT_TRUE(QFileInfo(path + QStringLiteral("/AlbumData.xml")).isFile());
        EXPECT_EQ(created->libraryManager(), manager);
        EXPECT_EQ(manager->libraries(), (std::vector<std::shared_ptr<VLLibrary>>{created}));
        EXPECT_EQ(item->destinationArchive(), preview);
        EXPECT_EQ(preview->library(), created);
        EXPECT_EQ(item->commitsMade, 1);
        EXPECT_TRUE(waitForStage(item, Stage::FinishedStage)) << testing::PrintToString(shown->codes());
        EXPECT_EQ(item->resultItem(), created);
    }
}

// ---- drops onto the item

// Libraries dropped in the settings stage join the sources (each once, heard
// by observers of "sourceLibraries"); in every later stage nothing is taken.
TEST_F(MergeItemTest, DropsAreTakenOnlyInTheSettingsStage)
{
    const auto manager = std::make_shared<VLLibraryManager>();
    manager->setAutosave(false);
    const auto catalogued = [&](const QString& name, int seed) {
        const QString where = m_folder.filePath(QStringLiteral("catalogue/") + name);
        QDir().mkpath(where);
        const QString path = fixtures::LibraryBuilder::build(seeded(name, {seed}), where).path;
        ErrorPtr error;
        const auto library = manager->libraryWithPath(path, true, false, &error);
        EXPECT_TRUE(library) << describe(error);
        return library;
    };
    a = catalogued(QStringLiteral("A"), 1);
    b = catalogued(QStringLiteral("B"), 2);
    d = catalogued(QStringLiteral("D"), 3);
    ASSERT_TRUE(a && b && d);
    QMimeData pasteboard;
    ASSERT_TRUE(platform::Pasteboard::writeItems(pasteboard, VLLibrary::pasteboardType(),
                                                 {a->pasteboardPropertyListForType(VLLibrary::pasteboardType()),
                                                  b->pasteboardPropertyListForType(VLLibrary::pasteboardType()),
                                                  b->pasteboardPropertyListForType(VLLibrary::pasteboardType())}));
    const platform::DraggingInfo info(pasteboard);

    struct Row
    {
        std::int32_t stage;
        bool taken;
    };
    const Row rows[] = {{Stage::SettingsStage, true},   {Stage::FindingDuplicatesStage, false},
                        {Stage::TransferringStage, false}, {Stage::PreviewStage, false},
                        {Stage::CommitStage, false},    {Stage::FinishedStage, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stage);
        const auto item = merge();
        item->setLibraryManager(manager);
        item->setSourceLibraries({a});
        item->setDestinationLibrary(d);
        item->setCurrentStage(row.stage);
        int heard = 0;
        const auto token = platform::observe(*item, QStringLiteral("sourceLibraries"), platform::ObservingOption::New,
                                             [&](platform::Object&, const platform::KeyValueChange&) { ++heard; });
        EXPECT_EQ(item->validateDrop(info), row.taken ? platform::DragOperation::Link : platform::DragOperation::None);
        std::shared_ptr<VLListItem> made;
        ErrorPtr error;
        EXPECT_EQ(item->acceptDrop(info, &made, &error), row.taken);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(namesOf(item->sourceLibraries()),
                  row.taken ? (QStringList{QStringLiteral("A"), QStringLiteral("B")}) : QStringList{QStringLiteral("A")});
        EXPECT_EQ(heard, row.taken ? 1 : 0);
        EXPECT_EQ(item->destinationLibrary(), d);
    }
}

} // namespace mergeitemtest
