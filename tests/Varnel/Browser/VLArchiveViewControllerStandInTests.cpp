// Show in iPhoto from the library browser against the real iPhoto stand-in,
// launched with the real loader and plug-in: the library opened, the album
// selected before the photo, then iPhoto activated; a refused select ends
// the chain without selecting the photo or activating iPhoto.
//
// The library is "Alpha" of the commit's stand-in tests, iPhoto's current
// library, with the sample photos, events and albums of the fixtures.

#include "Varnel/Commit/VLCommitTestSupport.h"

#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/UI/UserInterfaceItem.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtGui/QAction>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace vlarchiveviewcontrollerstandintests {

using namespace commitframetest;
using iphotostandintest::iPhotoTestState;

const QString Version = QStringLiteral("9.4.3");

class ShowInIPhoto : public CommitStandInTest
{
protected:
    void SetUp() override
    {
        CommitStandInTest::SetUp();
        static const bool ready = [] {
            registerReaderClasses();
            VLInterfaceStartUp();
            // Read once from this program's bundle, before the tests' bundle stands in for it.
            (void)VLManagedObject::displayManagedObjectModel();
            return true;
        }();
        (void)ready;
        registerScriptModel();
        platform::ErrorPtr error;
        ASSERT_TRUE(defaults()->registerDefaultsFromBundle(*platform::Bundle::main(), &error));
    }

    void TearDown() override
    {
        m_browser.reset();
        CommitStandInTest::TearDown();
    }

    // Alpha with the sample library's photos and albums, its snapshot read,
    // iPhoto running with it, and a browser over the snapshot.
    void prepare(const QString& controls)
    {
        installIPhoto(Version);
        setStandInControls(controls);
        makeDestination(Version, [](fixtures::LibraryDescription& description) {
            const fixtures::LibraryDescription sample = fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9);
            description.photos = sample.photos;
            description.events = sample.events;
            description.albums = sample.albums;
        });
        ASSERT_FALSE(HasFatalFailure());
        openAlpha();
        ASSERT_FALSE(HasFatalFailure());
        if (!alpha->displayArchive())
            alpha->createDisplayArchive();
        m_archive = alpha->displayArchive();
        ASSERT_TRUE(m_archive);
        m_archive->loadWithDefaultOperationInBackground(false, false, true, {});
        ASSERT_TRUE(m_archive->isLoaded()) << (m_archive->loadError() ? m_archive->loadError()->description().toStdString() : "");

        m_browser = std::make_shared<VLArchiveViewController>(nullptr);
        m_browser->view()->resize(1000, 600);
        m_browser->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(m_archive)));
        m_browser->view()->show();
        QCoreApplication::processEvents();
    }

    // A plain album of the snapshot with photos, and its first photo.
    std::pair<VLAlbum*, VLPhoto*> plainAlbumAndPhoto() const
    {
        for (VLAlbum* album : m_archive->albums().value_or(std::vector<VLAlbum*>())) {
            if (album->containerType() == platform::FourCharCode("albm") && !album->visiblePhotos().empty())
                return {album, album->visiblePhotos().front()};
        }
        return {nullptr, nullptr};
    }

    // Chooses the album in the outline and clicks the photo in the grid.
    void choose(VLAlbum* album, VLPhoto* photo)
    {
        m_browser->albumListController()->setSelectedAlbums(std::vector<VLContainer*>{album});
        const auto grid = m_browser->imageBrowserController()->gridViewController();
        ASSERT_TRUE(grid);
        grid->setSelectedPhotos({photo});
        QAction show;
        platform::UserInterfaceItem::of(&show).setAction(QStringLiteral("selectPhotoInIPhoto:"));
        ASSERT_TRUE(m_browser->validateMenuItem(&platform::UserInterfaceItem::of(&show)));
    }

    static QString selected() { return iPhotoTestState(QStringLiteral("selection")).toStringList().join(u','); }
    static QString endingWithKey(std::int64_t key) { return QLatin1Char(' ') + QString::number(key); }

    std::shared_ptr<VLArchive> m_archive;
    std::shared_ptr<VLArchiveViewController> m_browser;
};

// Step by step, then the whole chain: the album is selected in iPhoto before
// the photo, and the chain ends with one more activation.
TEST_F(ShowInIPhoto, selectsTheAlbumThenThePhotoThenActivates)
{
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("on")));
    const auto [album, photo] = plainAlbumAndPhoto();
    ASSERT_TRUE(album && photo);
    ASSERT_NO_FATAL_FAILURE(choose(album, photo));

    std::optional<platform::ErrorPtr> albumDone;
    m_browser->selectAlbumInIPhoto(album, [&](const platform::ErrorPtr& error) { albumDone = error; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return albumDone.has_value(); }, Patience));
    EXPECT_FALSE(*albumDone) << (*albumDone)->description().toStdString();
    EXPECT_TRUE(selected().endsWith(endingWithKey(album->idValue()))) << selected().toStdString();
    std::optional<platform::ErrorPtr> photoDone;
    m_browser->selectPhotoInIPhotoWithCompletionBlock(photo, [&](const platform::ErrorPtr& error) { photoDone = error; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return photoDone.has_value(); }, Patience));
    EXPECT_FALSE(*photoDone);
    EXPECT_TRUE(selected().endsWith(endingWithKey(photo->idValue()))) << selected().toStdString();

    // The chain: the library is open already, so only the selects and the activation remain.
    albumDone.reset();
    m_browser->selectSelectedAlbumInIPhotoWithCompletionBlock([&](const platform::ErrorPtr& error) { albumDone = error; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return albumDone.has_value(); }, Patience));
    ASSERT_TRUE(selected().endsWith(endingWithKey(album->idValue()))) << selected().toStdString();
    const pid_t pid = openlibrarytest::runningIPhotoPid();
    const int before = openlibrarytest::activationsOf(pid);
    ASSERT_GE(before, 0);
    m_browser->selectPhotoInIPhoto(platform::Value());
    EXPECT_TRUE(m_browser->isShowingInIPhoto());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !m_browser->isShowingInIPhoto(); }, Patience));
    EXPECT_EQ(openlibrarytest::activationsOf(pid), before + 1);
    EXPECT_TRUE(selected().endsWith(endingWithKey(photo->idValue()))) << selected().toStdString();
    EXPECT_EQ(openlibrarytest::runningIPhotoPid(), pid) << "the running iPhoto was used";
    EXPECT_TRUE(alpha->isActive());
}

// The stand-in refuses the album's select: nothing more happens, silently.
TEST_F(ShowInIPhoto, aRefusedSelectEndsTheChainSilently)
{
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("on;event iPho/isal * refuse -1728")));
    const auto [album, photo] = plainAlbumAndPhoto();
    ASSERT_TRUE(album && photo);
    ASSERT_NO_FATAL_FAILURE(choose(album, photo));
    const pid_t pid = openlibrarytest::runningIPhotoPid();
    const int before = openlibrarytest::activationsOf(pid);
    const QString selectionBefore = selected();

    std::optional<platform::ErrorPtr> albumDone;
    m_browser->selectAlbumInIPhoto(album, [&](const platform::ErrorPtr& error) { albumDone = error; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return albumDone.has_value(); }, Patience));
    EXPECT_TRUE(*albumDone) << "the refusal reaches the completion";

    m_browser->selectPhotoInIPhoto(platform::Value());
    // The opening runs first, then the refused select; nothing follows it.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !m_browser->isShowingInIPhoto(); }, Patience));
    EXPECT_EQ(selected(), selectionBefore);
    EXPECT_EQ(openlibrarytest::activationsOf(pid), before);
}

} // namespace vlarchiveviewcontrollerstandintests
