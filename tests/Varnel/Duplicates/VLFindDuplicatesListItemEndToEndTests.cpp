// The find-duplicates task item end to end: two iPhoto libraries (of the
// installed 9.4.3 and of 8.1.2) with copies across them and the sample
// Aperture library, read by the registry's readers, searched with a stored
// rule list, the actions confirmed and applied through the real iPhoto
// stand-in with the real loader and plug-in, the libraries read back; the
// notices heard by the test's own notification server.

#include "VLFindDuplicatesListItemTestSupport.h"

#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "support/StandIns/StandInHarness.h"

namespace finddupstest {

using vloperationtest::chooseOption;

class FindDuplicatesEndToEnd : public FindDuplicatesTest
{
protected:
    // Alpha (the installed version, pictures 1 1 2 5), the Aperture library
    // Gamma (its "Harbour" shows picture 1) and Beta (8.1.2, pictures 2 4 4),
    // searched after both warnings were passed: the groups {Alpha 1, Alpha 2,
    // Harbour}, {Alpha 3, Beta 1}, {Beta 2, Beta 3}, every photo of them
    // hidden by the stored rule.
    std::shared_ptr<VLFindDuplicatesListItem> searched()
    {
        catalogue({libraryOf(QStringLiteral("Alpha"), fixtures::LibraryKind::IPhoto9, version(), {1, 1, 2, 5}),
                   apertureLibrary(QStringLiteral("Gamma"), 1),
                   libraryOf(QStringLiteral("Beta"), fixtures::LibraryKind::IPhoto8, QStringLiteral("8.1.2"), {2, 4, 4}, 2)});
        setSettings();
        storeRuleList({&VLHideAction::staticClass()});
        const auto item = makeItem({0, 1, 2});
        ErrorPtr warning = item->startFindingDuplicates();
        EXPECT_TRUE(warning);
        if (!warning)
            return item;
        warning = chooseOption(warning, QStringLiteral("Continue"));
        EXPECT_TRUE(warning);
        if (warning) {
            EXPECT_EQ(chooseOption(warning, QStringLiteral("Continue")), nullptr);
        }
        EXPECT_TRUE(leaves(item, 1));
        EXPECT_EQ(item->currentStage(), 2);
        return item;
    }

    // Confirms the actions and waits for the apply task's end.
    void apply(const std::shared_ptr<VLFindDuplicatesListItem>& item)
    {
        const ErrorPtr confirmation = item->applyDuplicateChoices();
        ASSERT_TRUE(confirmation);
        ASSERT_EQ(confirmation->code(), 1503);
        ASSERT_EQ(chooseOption(confirmation, QStringLiteral("Apply Actions")), nullptr);
        ASSERT_EQ(item->currentStage(), 4);
        EXPECT_EQ(item->localizedActionNoun(), QStringLiteral("action processing"));
        ASSERT_TRUE(leaves(item, 4));
    }

    // The ids of the library's photos that read back hidden, by the
    // registry's reader, once iPhoto has gone.
    std::vector<std::int64_t> hiddenIn(std::size_t library)
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        auto snapshot = std::make_shared<VLArchive>(m_libraries.at(library));
        snapshot->setUseSQLiteStore(true);
        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot);
        EXPECT_TRUE(reader);
        std::vector<std::int64_t> hidden;
        if (!reader)
            return hidden;
        snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr) << describe(reader->operationError());
        for (VLPhoto* photo : snapshot->photos().value_or(std::vector<VLPhoto*>{}))
            if (photo->hiddenValue())
                hidden.push_back(photo->idValue());
        std::sort(hidden.begin(), hidden.end());
        return hidden;
    }
};

// The whole task: the search's notice, the confirmation, the actions
// applied where they may be (Alpha only), the completion message with the
// counts, the result item; Beta and Gamma byte for byte as they were.
TEST_P(FindDuplicatesEndToEnd, searchConfirmApplyAndReadBack)
{
    const auto item = searched();
    ASSERT_EQ(item->currentStage(), 2);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !m_server.received().empty(); }, LongPatience));
    EXPECT_EQ(m_server.received().front().text, QStringLiteral("3 groups of duplicate photos were found"));
    const auto betaBefore = readertest::LibraryFingerprint::of(m_libraries[2]->path());
    const auto gammaBefore = readertest::LibraryFingerprint::of(m_libraries[1]->path());

    const std::size_t shownBefore = m_listDelegate->shown().size();
    apply(item);
    EXPECT_EQ(item->currentStage(), 5);
    EXPECT_EQ(item->listItemState(), 2);
    EXPECT_FALSE(item->canCancel());
    const auto shown = shownSince(shownBefore);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->code(), 0) << describe(shown[0]);
    EXPECT_EQ(shown[0]->localizedDescription(), QStringLiteral("Action Processing complete"));
    EXPECT_EQ(shown[0]->localizedRecoverySuggestion(), QStringLiteral("3 photos were hidden."));
    EXPECT_EQ(shown[0]->localizedRecoveryOptions(), QStringList({QStringLiteral("OK"), QStringLiteral("View Log")}));
    EXPECT_EQ(item->resultItem(), m_libraries[0]);

    EXPECT_EQ(hiddenIn(0), std::vector<std::int64_t>({1, 2, 3}));
    EXPECT_EQ(readertest::LibraryFingerprint::of(m_libraries[2]->path()).differencesFrom(betaBefore), QString());
    EXPECT_EQ(readertest::LibraryFingerprint::of(m_libraries[1]->path()).differencesFrom(gammaBefore), QString());
}

// Another running program holds Alpha (the Aperture stand-in, told to open
// it): its commit fails, and the item says so with the commit's own error,
// not as "… complete", back in stage 2; Alpha is unchanged.
TEST_P(FindDuplicatesEndToEnd, aCommitThatFailsIsShownAsAFailureBackInTheChooser)
{
    const auto item = searched();
    ASSERT_EQ(item->currentStage(), 2);
    standinharness::StandInRun aperture;
    const standinharness::BundleContents built = standinharness::builtBundleContents(QStringLiteral("Aperture"));
    ASSERT_EQ(aperture.startAndWait(built.executableFrom, built.identifier,
                                    {QStringLiteral("-LibraryPath"), m_libraries[0]->path()}),
              QString());
    // It owns its bus name before it has opened its library; it answers once it has.
    ASSERT_EQ(standinharness::waitUntilAnswering(aperture.pid(), PatienceMs), QString());
    ASSERT_TRUE(m_libraries[0]->isInUse()) << "Alpha held by the Aperture stand-in";
    // iPhoto never gets Alpha open ("Varnel was unable to open the library"):
    // waiting the whole minute for it proves nothing more.
    setDefault(QStringLiteral("iPhotoTimeout"), platform::Value(std::int64_t(10)));
    const auto alphaBefore = readertest::LibraryFingerprint::of(m_libraries[0]->path());

    const std::size_t shownBefore = m_listDelegate->shown().size();
    apply(item);
    EXPECT_EQ(item->currentStage(), 2);
    EXPECT_EQ(item->listItemState(), 0);
    EXPECT_TRUE(item->canCancel());
    const auto shown = shownSince(shownBefore);
    ASSERT_FALSE(shown.empty());
    const ErrorPtr failure = item->operation()->operationError();
    ASSERT_TRUE(failure);
    EXPECT_EQ(shown.back()->code(), failure->code()) << describe(shown.back());
    EXPECT_EQ(shown.back()->localizedDescription(), failure->localizedDescription());
    EXPECT_FALSE(shown.back()->localizedDescription().endsWith(QStringLiteral("complete")));
    EXPECT_EQ(shown.back()->localizedRecoveryOptions(), QStringList({QStringLiteral("OK"), QStringLiteral("View Log")}));
    aperture.kill();
    EXPECT_EQ(readertest::LibraryFingerprint::of(m_libraries[0]->path()).differencesFrom(alphaBefore), QString());
}

// Cancelled while applying: finished, nothing shown, Alpha unchanged.
TEST_P(FindDuplicatesEndToEnd, aCancelWhileApplyingFinishesWithoutAMessage)
{
    const auto item = searched();
    ASSERT_EQ(item->currentStage(), 2);
    const auto alphaBefore = readertest::LibraryFingerprint::of(m_libraries[0]->path());
    const ErrorPtr confirmation = item->applyDuplicateChoices();
    ASSERT_TRUE(confirmation);
    const std::size_t shownBefore = m_listDelegate->shown().size();
    ASSERT_EQ(chooseOption(confirmation, QStringLiteral("Apply Actions")), nullptr);
    item->cancelWithUserConfirmation(false);
    ASSERT_TRUE(leaves(item, 4));
    EXPECT_EQ(item->currentStage(), 5);
    EXPECT_EQ(item->listItemState(), 2);
    EXPECT_TRUE(shownSince(shownBefore).empty()) << describe(shownSince(shownBefore).front());
    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();
    EXPECT_EQ(readertest::LibraryFingerprint::of(m_libraries[0]->path()).differencesFrom(alphaBefore), QString());
}

INSTANTIATE_TEST_SUITE_P(Installed943, FindDuplicatesEndToEnd, ::testing::Values("9.4.3"), versionName);

} // namespace finddupstest
