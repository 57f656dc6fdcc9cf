// The add and new-library sheets over folders holding fixture libraries,
// answered through the test hook.

#include "Varnel/Catalogue/CatalogueStandIn.h"

#include "Varnel/Source/Shell/VLAddLibraryHelper.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using platform::ModalAnswer;
using platform::ModalTestHook;

namespace vladdlibraryhelpertests {

QString libraryIn(const QString& folder, const QString& name, const QString& extension)
{
    fixtures::LibraryDescription library;
    library.kind = fixtures::LibraryKind::IPhoto9;
    library.version = QStringLiteral("9.4.3");
    library.name = name;
    library.extension = extension;
    return fixtures::LibraryBuilder::build(library, folder).path;
}

std::shared_ptr<platform::UserDefaults> defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

class AddLibraryHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(pictures());
        window.show();
        defaults()->setString(pictures(), VLAddLibraryHelper::NewLibraryDefaultDirectoryKey);
        defaults()->setString(pictures(), VLAddLibraryHelper::ChooseLibraryDefaultDirectoryKey);
    }
    void TearDown() override
    {
        defaults()->removeObjectForKey(VLAddLibraryHelper::NewLibraryDefaultDirectoryKey);
        defaults()->removeObjectForKey(VLAddLibraryHelper::ChooseLibraryDefaultDirectoryKey);
    }

    QString pictures() const { return folder.filePath(QStringLiteral("Pictures")); }

    testsupport::TemporaryFolder folder;
    QWidget window;  // outlives the helpers' panels, which are its sheets while up
};

struct NewOutcome
{
    int calls = 0;
    QUrl url;
    bool extensionHidden = true;
};

VLAddLibraryHelper::NewCompletionHandler recordingNew(NewOutcome& outcome)
{
    return [&outcome](const QUrl& url, bool hidden) {
        ++outcome.calls;
        outcome.url = url;
        outcome.extensionHidden = hidden;
    };
}

void pump(std::chrono::milliseconds time = 50ms)
{
    platform::runMainLoopUntil([] { return false; }, time);
}

} // namespace vladdlibraryhelpertests

using namespace vladdlibraryhelpertests;

// The proposed name follows the installed iPhoto (packages from 9.3 on,
// compared as versions) and the free-name rule in the start folder.
TEST_F(AddLibraryHelperTest, newLibrarySheetProposesAFreeName)
{
    struct Row
    {
        const char* what;
        QString installed;  // null: none
        QString existing;   // a library made first, with its extension
        QString existingExtension;
        QString name;       // null: the default name
        QString proposal;
    } rows[] = {
        {"9.3 with a package of the name", "9.3", "New Library", "photolibrary", {}, "New Library 2.photolibrary"},
        {"older with a folder of the name", "9.2.3", "New Library", "", {}, "New Library 2"},
        {"older, the package does not count", "9.2.3", "New Library", "photolibrary", {}, "New Library"},
        {"none installed", {}, {}, {}, {}, "New Library"},
        {"10.0 is later than 9.3", "10.0", {}, {}, {}, "New Library.photolibrary"},
        {"rebuild name", "9.4", {}, {}, "Family (rebuilt)", "Family (rebuilt).photolibrary"},
        {"slash in a name", "9.2.3", {}, {}, "Summer/Winter", "Summer:Winter"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(pictures()).removeRecursively();
        QDir().mkpath(pictures());
        if (!row.existing.isNull())
            libraryIn(pictures(), row.existing, row.existingExtension);
        cataloguestandin::InstalledIPhoto iPhoto(row.installed);
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        const auto helper = VLAddLibraryHelper::addLibraryHelper();
        NewOutcome outcome;
        int cancellations = 0;
        helper->beginNewLibrarySheetWithName(row.name, QString(), &window, nullptr, recordingNew(outcome),
                                             [&cancellations] { ++cancellations; });
        platform::FilePanel* panel = helper->createLibraryPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->nameFieldStringValue(), row.proposal);
        EXPECT_EQ(panel->directory(), pictures());
        EXPECT_EQ(panel->prompt(), QStringLiteral("Create"));
        EXPECT_EQ(helper->parentWindow(), &window);

        // Cancelling calls only the cancellation handler and changes no default.
        panel->cancel();
        pump();
        EXPECT_EQ(outcome.calls, 0);
        EXPECT_EQ(cancellations, 1);
        EXPECT_EQ(helper->parentWindow(), nullptr);
        EXPECT_EQ(defaults()->stringForKey(VLAddLibraryHelper::NewLibraryDefaultDirectoryKey), pictures());
    }
}

// An existing name is refused in the panel with its names, and the panel
// stays open; a free one ends it, and its folder is the next start folder.
TEST_F(AddLibraryHelperTest, existingNameIsRefusedAndTheFolderOfTheNewLibraryIsKept)
{
    cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.5.1"));
    const QString existing = libraryIn(pictures(), QStringLiteral("Family"), QStringLiteral("photolibrary"));
    const QString elsewhere = folder.filePath(QStringLiteral("Archive/Libraries"));
    QDir().mkpath(elsewhere);

    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    hook.enqueue(ModalAnswer::choosePaths({existing}));
    const auto helper = VLAddLibraryHelper::addLibraryHelper();
    NewOutcome outcome;
    int cancellations = 0;
    auto* accessory = new QCheckBox(QStringLiteral("Scavenge orphaned photos"));
    helper->beginNewLibrarySheetWithName(QStringLiteral("Family"), QStringLiteral("Rebuild"), &window, accessory,
                                         recordingNew(outcome), [&cancellations] { ++cancellations; });
    platform::FilePanel* panel = helper->createLibraryPanel();
    EXPECT_EQ(panel->prompt(), QStringLiteral("Rebuild"));
    EXPECT_EQ(panel->accessoryView(), accessory);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !panel->errorText().isEmpty(); }, 5s));
    EXPECT_EQ(panel->errorText(),
              QStringLiteral("Item already exists\nAn item with the name “Family.photolibrary” already exists in the "
                             "folder “Pictures”. Please choose a different name."));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(outcome.calls, 0);

    platform::ErrorPtr error;
    EXPECT_FALSE(helper->panelValidateURL(*panel, QUrl::fromLocalFile(existing), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1104);

    // A typed name without extension gets the package's.
    panel->answerWithPaths({elsewhere + QStringLiteral("/Family")});
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return outcome.calls > 0; }, 5s));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.url.toLocalFile(), elsewhere + QStringLiteral("/Family.photolibrary"));
    EXPECT_FALSE(outcome.extensionHidden);
    EXPECT_EQ(cancellations, 0) << "a refused name in the open panel is no cancellation";
    EXPECT_EQ(defaults()->stringForKey(VLAddLibraryHelper::NewLibraryDefaultDirectoryKey), elsewhere);
    EXPECT_EQ(helper->parentWindow(), nullptr);

    // The next sheet starts there and proposes around what is there now.
    const auto next = VLAddLibraryHelper::addLibraryHelper();
    next->beginNewLibrarySheetWithName(QString(), QString(), &window, nullptr, nullptr);
    EXPECT_EQ(next->createLibraryPanel()->directory(), elsewhere);
    next->createLibraryPanel()->cancel();
    pump();
}

// The choose sheet takes packages of both kinds and plain library folders,
// stores the folder holding the choice, and refuses documents.
TEST_F(AddLibraryHelperTest, chooseSheetTakesLibrariesAndKeepsTheirFolder)
{
    const QString libraries = folder.filePath(QStringLiteral("Disk/Libraries"));
    QDir().mkpath(libraries);
    const QString package = libraryIn(libraries, QStringLiteral("Family"), QStringLiteral("photolibrary"));
    fixtures::LibraryDescription aperture;
    aperture.kind = fixtures::LibraryKind::Aperture;
    aperture.name = QStringLiteral("Work");
    aperture.extension = QStringLiteral("aplibrary");
    const QString aperturePackage = fixtures::LibraryBuilder::build(aperture, libraries).path;
    const QString plain = libraryIn(libraries, QStringLiteral("Old Library"), QString());
    testsupport::writeFile(libraries + QStringLiteral("/notes.txt"), "notes");

    struct Row
    {
        const char* what;
        QString chosen;
        bool taken;
    } rows[] = {
        {"photolibrary package", package, true},
        {"aplibrary package", aperturePackage, true},
        {"plain folder", plain, true},
        {"document", libraries + QStringLiteral("/notes.txt"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        defaults()->setString(QStringLiteral("~"), VLAddLibraryHelper::ChooseLibraryDefaultDirectoryKey);
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        hook.enqueue(ModalAnswer::choosePaths({row.chosen}));
        const auto helper = VLAddLibraryHelper::addLibraryHelper();
        std::optional<QUrl> chosen;
        helper->beginChooseLibrarySheetModalForWindow(&window, QString(), [&](const QUrl& url) { chosen = url; });
        platform::FilePanel* panel = helper->chooseLibraryPanel();
        EXPECT_EQ(panel->prompt(), QStringLiteral("Add"));
        pump(row.taken ? 0ms : 50ms);
        if (row.taken) {
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return chosen.has_value(); }, 5s));
            EXPECT_EQ(chosen->toLocalFile(), row.chosen);
            EXPECT_EQ(defaults()->stringForKey(VLAddLibraryHelper::ChooseLibraryDefaultDirectoryKey), libraries);
        } else {
            EXPECT_FALSE(chosen);
            EXPECT_FALSE(panel->errorText().isEmpty());
            panel->cancel();
            pump();
            EXPECT_FALSE(chosen);
            EXPECT_EQ(defaults()->stringForKey(VLAddLibraryHelper::ChooseLibraryDefaultDirectoryKey), QStringLiteral("~"));
        }
    }
}

// "~" in the stored folder is the home folder; a second sheet while one is up
// is a programming error and leaves the first one working.
TEST_F(AddLibraryHelperTest, storedTildeIsExpandedAndASecondSheetIsRefused)
{
    defaults()->setString(QStringLiteral("~"), VLAddLibraryHelper::ChooseLibraryDefaultDirectoryKey);
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    const auto helper = VLAddLibraryHelper::addLibraryHelper();
    int calls = 0;
    helper->beginChooseLibrarySheetModalForWindow(&window, QStringLiteral("Choose"), [&](const QUrl&) { ++calls; });
    EXPECT_EQ(helper->chooseLibraryPanel()->directory(), QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(helper->chooseLibraryPanel()->prompt(), QStringLiteral("Choose"));
    try {
        helper->beginNewLibrarySheetWithName(QString(), QString(), &window, nullptr, nullptr);
        ADD_FAILURE() << "a second sheet was begun";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("Tried to use VLAddLibraryHelper instance that already has a file selection panel open"));
    }
    EXPECT_EQ(helper->parentWindow(), &window);
    helper->chooseLibraryPanel()->cancel();
    pump();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(helper->parentWindow(), nullptr);
}

// The modal run answers the chosen library, or nothing when cancelled.
TEST_F(AddLibraryHelperTest, modalChooserAnswersTheChosenLibrary)
{
    const QString package = libraryIn(pictures(), QStringLiteral("Family"), QStringLiteral("photolibrary"));
    const auto helper = VLAddLibraryHelper::addLibraryHelper();
    {
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::choosePaths({package}));
        EXPECT_EQ(helper->runChooseLibraryPanel().toLocalFile(), package);
    }
    {
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::button(QStringLiteral("Cancel")));
        EXPECT_TRUE(helper->runChooseLibraryPanel().isEmpty());
    }
}

// The rebuild's new-library sheet, for a person to look at.
TEST_F(AddLibraryHelperTest, rebuildSheetScreenshot)
{
    testsupport::ScreenshotLook look;
    cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.5.1"));
    libraryIn(pictures(), QStringLiteral("Family"), QStringLiteral("photolibrary"));
    window.resize(760, 560);
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    auto* accessory = new QWidget;
    auto* boxes = new QVBoxLayout(accessory);
    boxes->addWidget(new QCheckBox(QStringLiteral("Include photos in trash")));
    boxes->addWidget(new QCheckBox(QStringLiteral("Scavenge orphaned photos")));
    const auto helper = VLAddLibraryHelper::addLibraryHelper();
    helper->beginNewLibrarySheetWithName(QStringLiteral("Family (rebuilt)"), QStringLiteral("Rebuild"), &window,
                                         accessory, nullptr);
    platform::FilePanel* panel = helper->createLibraryPanel();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return panel->isVisible(); }, 5s));
    ASSERT_EQ(panel->nameFieldStringValue(), QStringLiteral("Family (rebuilt).photolibrary"));
    ASSERT_EQ(panel->prompt(), QStringLiteral("Rebuild"));
    const QList<QCheckBox*> checkBoxes = accessory->findChildren<QCheckBox*>();
    ASSERT_EQ(checkBoxes.size(), 2);
    EXPECT_LT(checkBoxes[0]->geometry().top(), checkBoxes[1]->geometry().top());
    pump(200ms);
    const QString path = testsupport::writeScreenshot(&window, QStringLiteral("save-panel-rebuild"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QImage(path).size(), window.size() * window.devicePixelRatio());
    panel->cancel();
    pump();
}
