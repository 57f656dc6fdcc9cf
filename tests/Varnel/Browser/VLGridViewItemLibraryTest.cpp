// Grid items over a fixture iPhoto 8 library read the way the browser reads
// it (the library's display snapshot), with one original removed behind the
// library's back: the missing photo shows its thumbnail with the missing-file
// badge, the others their own files, and each item is identified by the
// library's path and the photo's id.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/VLBadge.h"
#include "Varnel/Source/Browser/VLGridViewItem.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <gtest/gtest.h>

#include <chrono>

using VLGridViewItemLibraryTest = readertest::ReaderTest;

TEST_F(VLGridViewItemLibraryTest, ItemsOfALibraryWithARemovedOriginal)
{
    fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
    description.photos[1].files[0].present = false;  // "Harbour": its original is gone, its thumbnail stays
    const fixtures::BuiltLibrary built = buildLibrary(description);
    const auto library = makeLibrary(built.path, QStringLiteral("Coast"));
    library->createDisplayArchive();
    const auto archive = library->displayArchive();
    ASSERT_TRUE(archive);
    library->loadDisplayArchiveIfNecessary();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return archive->isLoaded(); }, std::chrono::seconds(60)));
    platform::UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("showMissingPhotoBadges"));

    VLPhoto* harbour = archive->photoWithID(2);
    ASSERT_TRUE(harbour && harbour->image() && harbour->thumbnailImage());
    // Settled first, so that a loaded machine cannot leave a check undecided.
    harbour->image()->existenceWithTimeout(30.0);
    harbour->thumbnailImage()->existenceWithTimeout(30.0);
    VLGridViewItem missing(harbour);
    EXPECT_EQ(missing.imageRepresentationPath(), harbour->thumbnailImage()->path());
    EXPECT_TRUE(missing.isPhotoMissing());
    const auto badges = missing.badges();
    ASSERT_FALSE(badges.empty());
    EXPECT_EQ(badges.back(), VLGridViewItem::missingImageBadge());
    EXPECT_TRUE(missing.previewItemURL().toLocalFile().endsWith(QStringLiteral("/missing.png")));
    EXPECT_EQ(missing.imageUID(), library->path() + QStringLiteral(".2"));
    EXPECT_EQ(missing.imageTitle(), QStringLiteral("Harbour"));

    for (const std::int64_t id : {1, 3}) {
        SCOPED_TRACE(id);
        VLPhoto* present = archive->photoWithID(id);
        ASSERT_TRUE(present && present->image());
        present->image()->existenceWithTimeout(30.0);
        VLGridViewItem item(present);
        EXPECT_EQ(item.imageRepresentationPath(), present->image()->path());
        EXPECT_FALSE(item.isPhotoMissing());
        EXPECT_EQ(item.previewItemURL(), QUrl::fromLocalFile(present->image()->path()));
        for (const auto& badge : item.badges())
            EXPECT_NE(badge, VLGridViewItem::missingImageBadge());
    }
    // The hidden photo carries the hidden badge, top right.
    const auto hiddenBadges = VLGridViewItem(archive->photoWithID(3)).badges();
    ASSERT_EQ(hiddenBadges.size(), 1u);
    EXPECT_EQ(hiddenBadges.front()->badgeType(), 1);
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("showMissingPhotoBadges"));
}
