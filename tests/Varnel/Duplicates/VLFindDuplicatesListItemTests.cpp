// The find-duplicates task item up to its confirmation: stages, the start of
// a search with its warnings, what makes a search index again, the search's
// ends (groups, none, a failure, a cancel), drops, settings and the texts
// shown. Fixture libraries are read by the registry's readers and searched
// by the real indexing and rule tasks; the installed iPhoto is the stand-in
// of version 9.4.3 (never launched here).

#include "VLFindDuplicatesListItemTestSupport.h"

#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRLogger.h"

#include <QtCore/QFile>

namespace finddupstest {

using vloperationtest::chooseOption;

class FindDuplicatesItem : public FindDuplicatesTest
{
protected:
    static QString logText(const std::shared_ptr<VLFindDuplicatesListItem>& item)
    {
        QFile file(item->logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The settings the last start wrote after its list of libraries.
    static QString settingsOfLastStart(const std::shared_ptr<VLFindDuplicatesListItem>& item)
    {
        const QString log = logText(item);
        const qsizetype start = log.lastIndexOf(QStringLiteral("Starting duplicate analysis of libraries"));
        const qsizetype settings = log.indexOf(QStringLiteral("\n) ("), start);
        if (start < 0 || settings < 0)
            return QString();
        return log.mid(settings + 3, log.indexOf(u'\n', settings + 1) - settings - 3);
    }
};

// Every stage sets its action noun; stage 5 alone cannot be cancelled and
// finishes the row; a stage outside 0-5 changes nothing else, and setting
// the current stage again changes nothing at all.
TEST_P(FindDuplicatesItem, eachStageSetsItsNounItsCancelAndItsEnd)
{
    const struct
    {
        std::int32_t stage;
        const char* noun;
        bool canCancel;
        std::int64_t state;
    } rows[] = {
        {0, "duplicate search", true, 0},  {1, "duplicate search", true, 0},   {2, "action assignment", true, 0},
        {3, "action assignment", true, 0}, {4, "action processing", true, 0}, {5, "duplicate search", false, 2},
        {7, "action processing", true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stage);
        const auto item = VLFindDuplicatesListItem::create();
        // From stage 4, so that every row changes the noun it sets.
        item->setCurrentStage(4);
        item->setCurrentStage(row.stage);
        EXPECT_EQ(item->currentStage(), row.stage);
        EXPECT_EQ(item->localizedActionNoun(), QString::fromUtf8(row.noun));
        EXPECT_EQ(item->canCancel(), row.canCancel);
        EXPECT_EQ(item->listItemState(), row.state);
    }
    const auto item = VLFindDuplicatesListItem::create();
    item->setCurrentStage(2);
    item->setLocalizedActionNoun(QStringLiteral("kept"));
    item->setCurrentStage(2);
    EXPECT_EQ(item->localizedActionNoun(), QStringLiteral("kept")) << "the current stage again is ignored";

    EXPECT_EQ(item->name(), QStringLiteral("Find Duplicates"));
    EXPECT_EQ(item->groupIdentifier(), QStringLiteral("Operations"));
    EXPECT_EQ(item->localizedActionVerb(), QStringLiteral("find duplicates"));
    EXPECT_EQ(item->localizedActionGerund(), QStringLiteral("finding duplicates"));
    EXPECT_TRUE(item->logIPhotoOpenQuit());
    EXPECT_TRUE(item->indexingRequired());
}

// The edge cases of the item, one row each, over the same catalogue:
// Alpha (pictures 1 1 2), Beta (2 3), Delta (4 5: no copies) and the
// Aperture library Gamma, whose "Harbour" shows picture 4.
TEST_P(FindDuplicatesItem, edgeCases)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 1, 2}),
               libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto9, version(), {2, 3}, 2),
               libraryOf(QStringLiteral("Delta"), fixtures::LibraryKind::IPhoto9, version(), {4, 5}, 3),
               apertureLibrary(QStringLiteral("Gamma"), 4)});
    setSettings();
    const struct Row
    {
        const char* why;
        std::function<void()> check;
    } rows[] = {
        {"a start without libraries while indexing is required: 1400, stage 0, no task",
         [this] {
             const auto item = makeItem({});
             const ErrorPtr error = item->startFindingDuplicates();
             ASSERT_TRUE(error);
             EXPECT_EQ(error->domain(), VLErrorDomain);
             EXPECT_EQ(error->code(), 1400);
             EXPECT_EQ(error->localizedDescription(), QStringLiteral("No libraries to search"));
             EXPECT_EQ(error->localizedRecoverySuggestion(),
                       QStringLiteral("Please choose one or more libraries that you would like to search for duplicate photos."));
             EXPECT_EQ(item->currentStage(), 0);
             EXPECT_FALSE(item->operation());
         }},
        {"a search without a group: finished, 1500 on screen and in the log",
         [this] {
             const std::size_t before = m_listDelegate->shown().size();
             const auto item = makeItem({2});
             ASSERT_EQ(search(item), nullptr);
             EXPECT_EQ(item->currentStage(), 5);
             EXPECT_EQ(item->listItemState(), 2);
             EXPECT_FALSE(item->canCancel());
             const auto shown = shownSince(before);
             ASSERT_EQ(shown.size(), 1u);
             EXPECT_EQ(shown[0]->code(), 1500);
             EXPECT_EQ(shown[0]->localizedDescription(), QStringLiteral("No duplicates found"));
             EXPECT_EQ(shown[0]->localizedRecoverySuggestion(), QStringLiteral("No duplicates were found in the selected libraries"));
             EXPECT_TRUE(logText(item).contains(QStringLiteral(
                 "Displaying error 1500: No duplicates found, No duplicates were found in the selected libraries")));
             EXPECT_TRUE(logText(item).contains(QStringLiteral("No duplicates found\n"))) << "the analysis";
             EXPECT_TRUE(m_server.received().empty());
         }},
        {"applying with no action assigned: 1501, still stage 2",
         [this] {
             storeRuleList({});
             const auto item = makeItem({0});
             ASSERT_EQ(search(item), nullptr);
             ASSERT_EQ(item->currentStage(), 2);
             const ErrorPtr error = item->applyDuplicateChoices();
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code(), 1501);
             EXPECT_EQ(error->localizedDescription(), QStringLiteral("No actions assigned"));
             EXPECT_TRUE(error->localizedRecoveryOptions().isEmpty());
             EXPECT_EQ(item->currentStage(), 2);
             EXPECT_FALSE(item->operation());
         }},
        {"the confirmation for an Aperture library: its header and why nothing happens there, no action lines",
         [this] {
             storeRuleList({&VLFlagAction::staticClass()});
             const auto item = makeItem({3, 2});
             ErrorPtr warning = item->startFindingDuplicates();
             ASSERT_TRUE(warning);
             ASSERT_EQ(warning->code(), 1006);
             ASSERT_EQ(chooseOption(warning, QStringLiteral("Continue")), nullptr);
             ASSERT_TRUE(leaves(item, 1));
             ASSERT_EQ(item->currentStage(), 2);
             EXPECT_EQ(item->createApplyActionsConfirmationMessage().split(u'\n'),
                       QStringList({QStringLiteral("The following actions will be applied to your photos:"), QString(),
                                    QStringLiteral("In the library “Delta”:"), QStringLiteral("1 photo will be flagged."),
                                    QString(), QStringLiteral("In the library “Gamma”:"),
                                    QStringLiteral("No actions will be applied because duplicate actions are not "
                                                   "supported in Aperture libraries.")}));
         }},
        {"cancelling in stage 0 saves the rule list and finishes",
         [this] {
             const auto item = makeItem({0});
             item->duplicateRuleList()->setName(QStringLiteral("Changed before the cancel"));
             item->cancelWithUserConfirmation(false);
             EXPECT_EQ(item->currentStage(), 5);
             EXPECT_EQ(item->listItemState(), 2);
             EXPECT_FALSE(item->canCancel());
             const platform::ValueDictionary stored = defaults()->dictionaryForKey(QStringLiteral("findDuplicatesRuleList"));
             EXPECT_EQ(platform::Value(stored), platform::Value(item->duplicateRuleList()->infoDictionary()));
             EXPECT_TRUE(platform::Value(stored).description().contains(QStringLiteral("Changed before the cancel")));
         }},
        {"drops: a library already listed is not added twice; none during a search",
         [this] {
             const auto item = makeItem({0});
             const auto drag = dragOf({m_libraries[0], m_libraries[1]});
             const platform::DraggingInfo info(*drag);
             EXPECT_EQ(item->validateDrop(info), platform::DragOperation::Link);
             EXPECT_TRUE(item->acceptDrop(info, nullptr, nullptr));
             const VLFindDuplicatesListItem::LibraryList both{m_libraries[0], m_libraries[1]};
             EXPECT_EQ(item->librariesToSearch(), both);
             QMimeData nothing;
             EXPECT_EQ(item->validateDrop(platform::DraggingInfo(nothing)), platform::DragOperation::None);
             ASSERT_EQ(item->startFindingDuplicates(), nullptr);
             const auto third = dragOf({m_libraries[2]});
             EXPECT_EQ(item->validateDrop(platform::DraggingInfo(*third)), platform::DragOperation::None);
             std::shared_ptr<VLListItem> made;
             ErrorPtr error;
             EXPECT_FALSE(item->acceptDrop(platform::DraggingInfo(*third), &made, &error));
             EXPECT_FALSE(made);
             EXPECT_EQ(error, nullptr);
             EXPECT_EQ(item->librariesToSearch(), both);
             EXPECT_TRUE(leaves(item, 1));
         }},
        {"the completion text: counters in their order, each as many says, and the errors of the log",
         [this] {
             const auto item = makeItem({});
             ASSERT_FALSE(item->createLogFileWithName(QStringLiteral("Completion text")).isEmpty());
             const std::shared_ptr<VLTransferStats> stats = item->transferStats();
             stats->setCount(2, VLTransferStatsPhotosAssignedKeyword);
             stats->setCount(3, VLTransferStatsPhotosHidden);
             stats->setCount(1, VLTransferStatsPhotosFlagged);
             stats->setCount(1, VLTransferStatsPhotosImported);
             EXPECT_EQ(item->localizedCompletionMessage(),
                       QStringLiteral("1 photo was flagged.\n3 photos were hidden.\n2 photos were given the duplicate keyword."));
             item->logger()->logErrorString(QStringLiteral("An action failed"));
             EXPECT_EQ(item->localizedCompletionMessage(),
                       QStringLiteral("1 photo was flagged.\n3 photos were hidden.\n2 photos were given the duplicate "
                                      "keyword.\n1 error was written to the log."));
             item->logger()->logErrorString(QStringLiteral("Another action failed"));
             const ErrorPtr message = item->createCompletionErrorWithError(nullptr);
             EXPECT_EQ(message->code(), 0);
             EXPECT_EQ(message->localizedDescription(), QStringLiteral("Duplicate Search complete"));
             EXPECT_TRUE(message->localizedRecoverySuggestion().endsWith(QStringLiteral("\n2 errors were written to the log.")));
             EXPECT_EQ(message->localizedRecoveryOptions(), QStringList({QStringLiteral("OK"), QStringLiteral("View Log")}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.check();
    }
}

// The libraries are checked in list order: the Aperture library warns with
// 1006, then the iPhoto 8 library with 1000; "Continue" at both searches all
// three, "Cancel" at either starts nothing.
TEST_P(FindDuplicatesItem, warningsComeOneAfterTheOtherAndCancelAtEitherStartsNothing)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 2}),
               apertureLibrary(QStringLiteral("Gamma"), 1),
               libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto8, QStringLiteral("8.1.2"), {2}, 2)});
    setSettings();
    storeRuleList({&VLFlagAction::staticClass()});
    const auto item = makeItem({0, 1, 2});
    const QString typeWarning = QStringLiteral(
        "Aperture libraries are not fully supported by the Find Duplicates command. You can search the library “Gamma” "
        "for duplicates, but you will not be able to perform any actions on duplicates found in the library.");
    const QString versionWarning = QStringLiteral(
        "The version of library “Beta” (8.1.2)  is different from the installed version of iPhoto (9.4.3). You can "
        "search this library for duplicates, but you will not be able to perform any actions on duplicates found in "
        "this library.");
    const struct
    {
        const char* why;
        QStringList answers;  // to the warnings in turn
        bool searches;
    } rows[] = {
        {"cancel at the first", {QStringLiteral("Cancel")}, false},
        {"cancel at the second", {QStringLiteral("Continue"), QStringLiteral("Cancel")}, false},
        {"continue at both", {QStringLiteral("Continue"), QStringLiteral("Continue")}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        ErrorPtr warning = item->startFindingDuplicates();
        for (qsizetype index = 0; index < row.answers.size(); ++index) {
            ASSERT_TRUE(warning) << "warning " << index + 1;
            EXPECT_EQ(warning->code(), index == 0 ? 1006 : 1000);
            EXPECT_EQ(warning->localizedDescription(),
                      index == 0 ? QStringLiteral("Aperture library warning") : QStringLiteral("Library version warning"));
            EXPECT_EQ(warning->localizedRecoverySuggestion(), index == 0 ? typeWarning : versionWarning);
            EXPECT_EQ(warning->localizedRecoveryOptions(), QStringList({QStringLiteral("Continue"), QStringLiteral("Cancel")}));
            warning = chooseOption(warning, row.answers[index]);
        }
        EXPECT_EQ(warning, nullptr) << describe(warning);
        if (!row.searches) {
            EXPECT_EQ(item->currentStage(), 0);
            EXPECT_FALSE(item->operation());
            continue;
        }
        EXPECT_EQ(item->currentStage(), 1);
        ASSERT_TRUE(leaves(item, 1));
        ASSERT_EQ(item->currentStage(), 2);
        QStringList searched;
        for (const auto& library : item->duplicateAnalysis()->libraries())
            searched << library->name();
        searched.sort();
        EXPECT_EQ(searched, QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    }
}

// A second start after returning from the chooser to the setup evaluates
// the rules again over the kept analysis and reads no library (the
// libraries' databases are away meanwhile); a changed setting, one changed
// by another writer of the defaults once synchronised, or a dropped library
// makes the next start read and index again.
TEST_P(FindDuplicatesItem, onlyAChangeMakesTheNextSearchReadTheLibrariesAgain)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 1, 2}),
               libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto9, version(), {2, 3}, 2),
               libraryOf(QStringLiteral("Delta"), fixtures::LibraryKind::IPhoto9, version(), {3, 4}, 3)});
    setSettings();
    storeRuleList({&VLFlagAction::staticClass()});
    const auto item = makeItem({0, 1});
    ASSERT_EQ(search(item), nullptr);
    ASSERT_EQ(item->currentStage(), 2);
    const auto firstAnalysis = item->duplicateAnalysis();
    const auto firstSnapshots = item->archivesToSearch();
    ASSERT_EQ(firstAnalysis->numberOfDuplicateGroups(), 2u);
    EXPECT_FALSE(item->indexingRequired());
    EXPECT_TRUE(logText(item).contains(QStringLiteral("Starting duplicate analysis of libraries (\n    \"%1\",\n    \"%2\"\n) (analyze modified)")
                                           .arg(m_libraries[0]->path(), m_libraries[1]->path())))
        << logText(item).toStdString();

    // The chooser's back button, then a start without a change.
    item->setCurrentStage(0);
    const QStringList databases{m_libraries[0]->path() + QStringLiteral("/Database"),
                                m_libraries[1]->path() + QStringLiteral("/Database")};
    for (const QString& database : databases)
        ASSERT_TRUE(QDir().rename(database, database + QStringLiteral(".away")));
    const std::size_t shownBefore = m_listDelegate->shown().size();
    ASSERT_EQ(search(item), nullptr);
    for (const QString& database : databases)
        ASSERT_TRUE(QDir().rename(database + QStringLiteral(".away"), database));
    EXPECT_EQ(item->currentStage(), 2);
    EXPECT_TRUE(shownSince(shownBefore).empty()) << describe(shownSince(shownBefore).front());
    EXPECT_EQ(item->duplicateAnalysis(), firstAnalysis);
    EXPECT_EQ(item->archivesToSearch(), firstSnapshots);
    EXPECT_EQ(item->numFlaggedPhotos(), platform::Value(std::int64_t(4))) << "the rules assigned the actions again, once";

    const struct
    {
        const char* why;
        std::function<void()> change;
        std::size_t groups;
        const char* settingsLogged;
    } rows[] = {
        {"a setting changed here", [&] { setDefault(QStringLiteral("findDuplicatesEnableFilenameDate"), platform::Value(true)); }, 2,
         "(analyze modified, compare filename + date)"},
        {"a setting changed by another writer, then synchronised",
         [&] {
             // This process's own settings written first, so that they do not lie over the other's.
             ASSERT_TRUE(defaults()->synchronize());
             platform::UserDefaults other(defaults()->applicationDomain());
             other.setObject(platform::Value(true), QStringLiteral("findDuplicatesSkipHiddenPhotos"));
             ASSERT_TRUE(other.synchronize());
             EXPECT_FALSE(item->indexingRequired()) << "not before this process reads the change";
             ASSERT_TRUE(defaults()->synchronize());
             m_defaultsSet << QStringLiteral("findDuplicatesSkipHiddenPhotos");
         },
         2, "(skip hidden photos, analyze modified, compare filename + date)"},
        {"a library dropped on the row",
         [&] {
             const auto drag = dragOf({m_libraries[2]});
             ASSERT_TRUE(item->acceptDrop(platform::DraggingInfo(*drag), nullptr, nullptr));
         },
         2 + 1, "(skip hidden photos, analyze modified, compare filename + date)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const auto before = item->duplicateAnalysis();
        item->setCurrentStage(0);
        row.change();
        EXPECT_TRUE(item->indexingRequired());
        ASSERT_EQ(search(item), nullptr);
        ASSERT_EQ(item->currentStage(), 2);
        EXPECT_NE(item->duplicateAnalysis(), before) << "a new analysis";
        EXPECT_NE(item->archivesToSearch().front(), firstSnapshots.front()) << "new snapshots";
        EXPECT_EQ(item->duplicateAnalysis()->numberOfDuplicateGroups(), row.groups);
        EXPECT_FALSE(item->indexingRequired());
        EXPECT_EQ(settingsOfLastStart(item), QString::fromUtf8(row.settingsLogged));
    }
}

// The five settings: each read at its use, one of another kind than a
// boolean, number or text is NO; the skip settings make the filter in the
// order hidden, trashed, keyword.
TEST_P(FindDuplicatesItem, settingsAreReadAtEachUse)
{
    const auto item = VLFindDuplicatesListItem::create();
    const struct
    {
        const char* why;
        platform::Value value;
        bool reads;
    } values[] = {
        {"YES", platform::Value(true), true},
        {"NO", platform::Value(false), false},
        {"a number", platform::Value(std::int64_t(1)), true},
        {"a date", platform::Value(platform::Date(100.0)), false},
        {"data", platform::Value(QByteArray("\x01")), false},
        {"a list", platform::Value(platform::ValueArray{platform::Value(true)}), false},
        {"a dictionary", platform::Value(platform::ValueDictionary{{QStringLiteral("on"), platform::Value(true)}}), false},
    };
    const std::pair<QString, std::function<bool()>> settings[] = {
        {QStringLiteral("findDuplicatesSkipHiddenPhotos"), [&] { return item->skipHiddenPhotos(); }},
        {QStringLiteral("findDuplicatesSkipTrashedPhotos"), [&] { return item->skipTrashedPhotos(); }},
        {QStringLiteral("findDuplicatesSkipDuplicateKeywordPhotos"), [&] { return item->skipDuplicateKeywordPhotos(); }},
        {QStringLiteral("findDuplicatesAnalyzeOriginals"), [&] { return item->analyzeOriginals(); }},
        {QStringLiteral("findDuplicatesEnableFilenameDate"), [&] { return item->enableFilenameDateIndexing(); }},
    };
    for (const auto& [key, read] : settings) {
        for (const auto& value : values) {
            SCOPED_TRACE(key.toStdString() + " " + value.why);
            setDefault(key, value.value);
            EXPECT_EQ(read(), value.reads);
        }
    }

    const struct
    {
        QStringList on;
        const char* filter;  // null: none
    } filters[] = {
        {{}, nullptr},
        {{QStringLiteral("findDuplicatesSkipTrashedPhotos")}, "visible == YES"},
        {{QStringLiteral("findDuplicatesSkipDuplicateKeywordPhotos"), QStringLiteral("findDuplicatesSkipHiddenPhotos")},
         "hidden == NO AND NOT (ANY keywords.name ==[c] \"duplicate\")"},
        {{QStringLiteral("findDuplicatesSkipHiddenPhotos"), QStringLiteral("findDuplicatesSkipTrashedPhotos"),
          QStringLiteral("findDuplicatesSkipDuplicateKeywordPhotos")},
         "hidden == NO AND visible == YES AND NOT (ANY keywords.name ==[c] \"duplicate\")"},
    };
    for (const auto& row : filters) {
        SCOPED_TRACE(row.on.join(u',').toStdString());
        setSettings(row.on);
        const auto filter = item->currentFilterPredicate();
        if (!row.filter) {
            EXPECT_FALSE(filter);
            continue;
        }
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->predicateFormat(), QString::fromUtf8(row.filter));
    }
}

// A library folder taken away between the setup and the search: the
// reader's error is shown as the search's failure while the item waits in
// stage 1; once it is dismissed the task is dropped and the setup comes back,
// indexing required, so that the next search can read again.
TEST_P(FindDuplicatesItem, aFailedSearchComesBackToTheSetupOnceItsMessageIsDismissed)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 1}),
               libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto9, version(), {1, 2}, 2)});
    setSettings();
    m_listDelegate = std::make_shared<vloperationtest::FakeListItemDelegate>();  // keeps every message open
    const auto item = makeItem({0, 1});
    const QString away = m_libraries[1]->path() + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(m_libraries[1]->path(), away));
    ErrorPtr start = item->startFindingDuplicates();
    ASSERT_EQ(start, nullptr) << describe(start);
    const auto task = item->operation();
    ASSERT_TRUE(task);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return m_listDelegate->pendingCount() == 1; }, LongPatience));
    pumpMainQueue();
    const ErrorPtr failure = task->operationError();
    ASSERT_TRUE(failure);
    const ErrorPtr shown = m_listDelegate->shown().back().error;
    EXPECT_EQ(shown->domain(), failure->domain());
    EXPECT_EQ(shown->code(), failure->code());
    EXPECT_EQ(shown->localizedDescription(), failure->localizedDescription());
    EXPECT_EQ(shown->localizedRecoveryOptions(), QStringList({QStringLiteral("OK"), QStringLiteral("View Log")}));
    EXPECT_EQ(item->currentStage(), 1) << "while the message is up";
    EXPECT_EQ(item->operation(), task);

    m_listDelegate->answer(QStringLiteral("OK"));
    EXPECT_EQ(item->currentStage(), 0);
    EXPECT_FALSE(item->operation());
    EXPECT_TRUE(item->indexingRequired());
    EXPECT_EQ(item->listItemState(), 0);
    EXPECT_TRUE(item->canCancel());
    EXPECT_TRUE(logText(item).contains(QStringLiteral("Completed with error %1").arg(failure->code())));

    ASSERT_TRUE(QDir().rename(away, m_libraries[1]->path()));
    m_listDelegate = std::make_shared<vloperationtest::FakeListItemDelegate>(
        [](const ErrorPtr&) { return QString(); });
    item->setDelegate(m_listDelegate);
    ASSERT_EQ(search(item), nullptr);
    EXPECT_EQ(item->currentStage(), 2) << "searched again";
    EXPECT_EQ(item->duplicateAnalysis()->numberOfDuplicateGroups(), 1u);
}

// Cancelling: while searching it ends finished (stage 5) and stays so,
// whether the task stopped or had already finished; in stages 2 and 3 (no
// task) it ends at once.
TEST_P(FindDuplicatesItem, aCancelEndsTheItemInEveryStage)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 1, 2, 2})});
    setSettings();
    {
        SCOPED_TRACE("searching");
        const auto item = makeItem({0});
        ASSERT_EQ(item->startFindingDuplicates(), nullptr);
        item->cancelWithUserConfirmation(false);
        // The task's completion reaches the item after the task has finished.
        ASSERT_TRUE(leaves(item, 1));
        EXPECT_TRUE(item->operation()->isFinished());
        EXPECT_EQ(item->currentStage(), 5);
        EXPECT_EQ(item->listItemState(), 2);
        EXPECT_TRUE(m_server.received().empty()) << "no search finished";
    }
    for (const std::int32_t stage : {2, 3}) {
        SCOPED_TRACE(stage);
        const auto item = makeItem({0});
        ASSERT_EQ(search(item), nullptr);
        ASSERT_EQ(item->currentStage(), 2);
        if (stage == 3)
            item->showLogFile();
        EXPECT_EQ(item->currentStage(), stage);
        EXPECT_TRUE(item->canCancel());
        item->cancelWithUserConfirmation(false);
        EXPECT_EQ(item->currentStage(), 5);
        EXPECT_EQ(item->listItemState(), 2);
    }
}

// Over an iPhoto library of the installed version, the Aperture library
// and an iPhoto 8 library: the notice of the search, the counts read by
// key, and the confirmation that tells what happens in which library, line
// by line; its "Cancel" starts nothing.
TEST_P(FindDuplicatesItem, theConfirmationTellsWhatChangesInWhichLibrary)
{
    catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 1, 2, 5}),
               apertureLibrary(QStringLiteral("Gamma"), 1),
               libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto8, QStringLiteral("8.1.2"), {2, 4, 4}, 2)});
    setSettings();
    storeRuleList({&VLTrashAction::staticClass(), &VLFlagAction::staticClass()});
    const auto item = makeItem({0, 1, 2});
    ErrorPtr warning = item->startFindingDuplicates();
    ASSERT_TRUE(warning);
    warning = chooseOption(warning, QStringLiteral("Continue"));
    ASSERT_TRUE(warning);
    ASSERT_EQ(chooseOption(warning, QStringLiteral("Continue")), nullptr);
    ASSERT_TRUE(leaves(item, 1));
    ASSERT_EQ(item->currentStage(), 2);

    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !m_server.received().empty(); }, LongPatience));
    const std::vector<testsupport::ReceivedNotice> notices = m_server.received();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, QStringLiteral("Duplicate search finished"));
    EXPECT_EQ(notices[0].text, QStringLiteral("3 groups of duplicate photos were found"));
    EXPECT_EQ(notices[0].name(), QStringLiteral("Finding Duplicates Complete"));

    // {Alpha 1, Alpha 2, Gamma's Harbour}, {Alpha 3, Beta 1}, {Beta 2, Beta 3}.
    EXPECT_EQ(item->valueForKey(QStringLiteral("numFlaggedPhotos")), platform::Value(std::int64_t(7)));
    EXPECT_EQ(item->valueForKey(QStringLiteral("numTrashedPhotos")), platform::Value(std::int64_t(7)));
    EXPECT_TRUE(item->valueForKey(QStringLiteral("numHiddenPhotos")).isNone());

    const QStringList expected{
        QStringLiteral("The following actions will be applied to your photos:"),
        QString(),
        QStringLiteral("In the library “Alpha”:"),
        QStringLiteral("3 photos will be flagged."),
        QStringLiteral("3 photos will be moved to the trash."),
        QString(),
        QStringLiteral("In the library “Gamma”:"),
        QStringLiteral("No actions will be applied because duplicate actions are not supported in Aperture libraries."),
        QString(),
        QStringLiteral("In the library “Beta”:"),
        QStringLiteral("No actions will be applied because the library's version (8.1.2) is different from the "
                       "installed version of iPhoto (9.4.3)."),
    };
    const ErrorPtr confirmation = item->applyDuplicateChoices();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->code(), 1503);
    EXPECT_EQ(confirmation->localizedDescription(), QStringLiteral("Confirm Actions"));
    EXPECT_EQ(confirmation->localizedRecoverySuggestion().split(u'\n'), expected);
    EXPECT_EQ(confirmation->localizedRecoveryOptions(), QStringList({QStringLiteral("Apply Actions"), QStringLiteral("Cancel")}));
    EXPECT_EQ(chooseOption(confirmation, QStringLiteral("Cancel")), nullptr);
    EXPECT_EQ(item->currentStage(), 2);
    EXPECT_FALSE(item->operation());
}

INSTANTIATE_TEST_SUITE_P(Installed943, FindDuplicatesItem, ::testing::Values("9.4.3"), versionName);

} // namespace finddupstest
