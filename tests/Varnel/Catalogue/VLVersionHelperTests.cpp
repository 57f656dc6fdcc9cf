#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Model/VLContainerServices.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vlversionhelpertests {

platform::Value entry(const char* version, platform::ValueDictionary values = {})
{
    values[QStringLiteral("version")] = platform::Value(QString::fromLatin1(version));
    return platform::Value(std::move(values));
}

platform::Value text(const char* string)
{
    return platform::Value(QString::fromLatin1(string));
}

std::shared_ptr<ZRVersionNumber> version(const char* string)
{
    return string ? ZRVersionNumber::versionWithString(QString::fromLatin1(string)) : nullptr;
}

// 8.0 {commit A}, 9.0 {commit B}, 9.4 {archive C}.
VLVersionHelper threeEntryHelper()
{
    platform::ValueArray iPhoto{entry("8.0", {{QStringLiteral("commitClassName"), text("A")}}),
                                entry("9.0", {{QStringLiteral("commitClassName"), text("B")}}),
                                entry("9.4", {{QStringLiteral("libraryArchive"), text("C")}})};
    return VLVersionHelper(platform::ValueArray{platform::Value(std::move(iPhoto))});
}

} // namespace vlversionhelpertests

using namespace vlversionhelpertests;

TEST(VLVersionHelper, lookupTakesTheNewestEntryNotNewerThanTheVersionThatHasTheKey)
{
    const VLVersionHelper helper = threeEntryHelper();
    struct Case
    {
        const char* version;
        bool knownVersionsOnly;
        const char* commit;   // nullptr: none
        const char* archive;
    };
    const Case cases[] = {
        {"9.4.3", true, "B", "C"},
        {"8.1", true, "A", nullptr},
        {"7.0", true, nullptr, nullptr},
        {"10.0", true, nullptr, nullptr},
        {"10.0", false, "B", "C"},
        {"9.9", true, "B", "C"},
        {nullptr, true, nullptr, nullptr},
        {nullptr, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(none)");
        const auto v = version(c.version);
        const auto commit = helper.infoValueForKey(QStringLiteral("commitClassName"), 0, v.get(), c.knownVersionsOnly);
        const auto archive = helper.infoValueForKey(QStringLiteral("libraryArchive"), 0, v.get(), c.knownVersionsOnly);
        EXPECT_EQ(commit, c.commit ? text(c.commit) : platform::Value());
        EXPECT_EQ(archive, c.archive ? text(c.archive) : platform::Value());
    }
    // Types beyond the table have nothing.
    EXPECT_TRUE(helper.infoValueForKey(QStringLiteral("commitClassName"), 1, version("9.0").get(), false).isNone());
    EXPECT_TRUE(helper.versionInfoForLibraryType(-1).empty());
    EXPECT_EQ(helper.maxKnownVersionForLibraryType(0)->versionString(), "9.4");
}

TEST(VLVersionHelper, entryOfANewerMajorCarriesTheAskedVersion)
{
    const VLVersionHelper helper = threeEntryHelper();
    const platform::Value newer = helper.infoForLibraryType(0, version("10.1").get());
    EXPECT_EQ(newer.value(QStringLiteral("version")), text("10.1"));
    EXPECT_EQ(newer.value(QStringLiteral("libraryArchive")), text("C"));
    EXPECT_EQ(helper.infoForLibraryType(0, version("9.4.3").get()).value(QStringLiteral("version")), text("9.4"));
    EXPECT_TRUE(helper.infoForLibraryType(0, version("7.0").get()).isNone());
}

TEST(VLVersionHelper, compatibilityFollowsRequiredVersionsAndRefusesUnknownMajors)
{
    platform::ValueArray iPhoto{entry("8.0", {{QStringLiteral("iPhotoRequiredVersion"), text("8.0")}}),
                                entry("9.0", {{QStringLiteral("iPhotoRequiredVersion"), text("9.0")}}),
                                entry("9.4")};
    platform::ValueArray aperture{entry("3.0", {{QStringLiteral("iPhotoRequiredVersion"), text("")}}),
                                  entry("3.3", {{QStringLiteral("iPhotoRequiredVersion"), text("9.3")}})};
    const VLVersionHelper helper(platform::ValueArray{platform::Value(iPhoto), platform::Value(aperture)});
    struct Case
    {
        std::int32_t type;
        const char* library;
        const char* installed;
        bool compatible;
    };
    const Case cases[] = {
        {0, "8.1.2", "9.4", true},
        {0, "9.2", "9.4", true},
        {0, "9.2", "8.1", false},
        {1, "3.1", "9.4", false},   // no iPhoto reads it
        {1, "3.3", "9.2", false},
        {1, "3.3.1", "9.4.3", true},
        {0, "10.0", "9.4", false},  // a newer format than any known
        {1, "4.0", "9.4", false},
        {0, "8.1", "10.0", false},  // an unknown iPhoto: required 8.0 counts as newer
        {0, "7.0", "9.4", true},    // older than every entry: nothing required
        {0, nullptr, "9.4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 in %3").arg(c.type).arg(c.library).arg(c.installed).toStdString());
        EXPECT_EQ(helper.isLibraryWithType(c.type, version(c.library).get(), version(c.installed).get()), c.compatible);
    }
}

TEST(VLVersionHelper, upgradeWhenTheMajorOrTheLibraryArchiveChanges)
{
    platform::ValueArray iPhoto{entry("8.0", {{QStringLiteral("libraryArchive"), text("Eight")}}),
                                entry("9.0", {{QStringLiteral("libraryArchive"), text("Nine")}}),
                                entry("9.3", {{QStringLiteral("libraryArchive"), text("NineThree")}}),
                                entry("9.4")};
    const VLVersionHelper helper(platform::ValueArray{platform::Value(iPhoto)});
    struct Case
    {
        const char* library;
        const char* installed;
        bool upgrade;
    };
    const Case cases[] = {
        {"8.1.2", "9.4", true},   // major 8 below 9
        {"9.1", "9.4", true},     // Nine against NineThree
        {"9.3.1", "9.4", false},  // same archive
        {"9.4", "9.4", false},
        {"10.0", "9.4", false},
        {nullptr, "9.4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library ? c.library : "(none)");
        // The type does not matter: iPhoto's entries decide.
        EXPECT_EQ(helper.doesLibraryWithType(1, version(c.library).get(), version(c.installed).get()), c.upgrade);
    }
}

TEST(VLVersionHelper, transferNeedsTheOldestVersionWithATransferClass)
{
    platform::ValueArray iPhoto{entry("8.0"),
                                entry("8.1.2", {{QStringLiteral("photoTransferClassName"), text("T8")}}),
                                entry("9.0"),
                                entry("9.4", {{QStringLiteral("photoTransferClassName"), text("T9")}})};
    const VLVersionHelper helper(
        platform::ValueArray {platform::Value(iPhoto), platform::Value(platform::ValueArray {})});
    EXPECT_EQ(helper.minimumRequiredVersionForTransferToLibraryOfType(0)->versionString(), "8.1.2");
    EXPECT_EQ(helper.minimumRequiredVersionForTransferToLibraryOfType(1), nullptr);

    const QString verb = QStringLiteral("import photos");
    EXPECT_EQ(helper.checkMinimumRequiredVersionForTransferToLibraryOfType(0, verb, version("9.0").get(), "iPhoto"),
              nullptr);
    EXPECT_EQ(helper.checkMinimumRequiredVersionForTransferToLibraryOfType(0, verb, nullptr, "iPhoto"), nullptr);

    const auto tooOld =
        helper.checkMinimumRequiredVersionForTransferToLibraryOfType(0, verb, version("8.1").get(), "iPhoto");
    ASSERT_NE(tooOld, nullptr);
    EXPECT_EQ(tooOld->domain(), "com.quillfen.Varnel");
    EXPECT_EQ(tooOld->code(), 1000);
    EXPECT_EQ(tooOld->localizedDescription(), "Unsupported iPhoto version");
    EXPECT_EQ(tooOld->localizedRecoverySuggestion(), "Varnel requires iPhoto version 8.1.2 or later to import photos, "
                                                     "but version 8.1 is currently installed on your computer.");

    // A type with no entries is refused whatever iPhoto is installed.
    const auto unsupported =
        helper.checkMinimumRequiredVersionForTransferToLibraryOfType(1, verb, version("9.4").get(), "Aperture");
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(unsupported->code(), 1000);
    EXPECT_EQ(unsupported->localizedDescription(), "Aperture libraries not supported");
    EXPECT_EQ(unsupported->localizedRecoverySuggestion(), "Aperture libraries are not supported to import photos");
}

TEST(VLVersionHelper, iconsByNameAndByTheContainersValue)
{
    platform::ValueDictionary published{
        {QStringLiteral("iconDeterminationKey"), text("publishServiceKey")},
        {QStringLiteral("iconDeterminationValues"),
         platform::Value(platform::ValueDictionary{{QStringLiteral("Flickr"), text("flickr-icon")},
                                                   {QStringLiteral("7"), text("seven-icon")},
                                                   {QString(""), text("plain-icon")}})}};
    platform::ValueDictionary icons{{QStringLiteral("albm"), text("album-icon")},
                                    {QStringLiteral("pubs"), platform::Value(published)},
                                    {QStringLiteral("book"), platform::Value(std::int64_t(3))}};
    platform::ValueArray iPhoto{entry("9.0", {{QStringLiteral("albumIcons"), platform::Value(icons)}})};
    const VLVersionHelper helper(platform::ValueArray{platform::Value(iPhoto)});
    const auto v = version("9.4");

    const auto valueOf = [](platform::Value value) { return [value](const QString&) { return value; }; };
    EXPECT_EQ(helper.iconNameForType("albm", 0, v.get(), valueOf({})), "album-icon");
    EXPECT_EQ(helper.iconNameForType("pubs", 0, v.get(), valueOf(text("Flickr"))), "flickr-icon");
    EXPECT_EQ(helper.iconNameForType("pubs", 0, v.get(), valueOf(platform::Value(std::int32_t(7)))), "seven-icon");
    EXPECT_EQ(helper.iconNameForType("pubs", 0, v.get(), valueOf({})), "plain-icon");
    EXPECT_TRUE(helper.iconNameForType("pubs", 0, v.get(), valueOf(text("Other"))).isNull());
    EXPECT_TRUE(helper.iconNameForType("book", 0, v.get(), valueOf({})).isNull());
    EXPECT_TRUE(helper.iconNameForType("fldr", 0, v.get(), valueOf({})).isNull());
    // Icons of newer majors come from the newest entry.
    EXPECT_EQ(helper.iconNameForType("albm", 0, version("11.0").get(), valueOf({})), "album-icon");
}

TEST(VLVersionHelper, missingTableAnswersNothing)
{
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder.filePath("broken.plist"), "not a property list");
    for (const QString& path : {folder.filePath("missing.plist"), folder.filePath("broken.plist")}) {
        const VLVersionHelper helper(path);
        EXPECT_TRUE(helper.versionInfoForLibraryType(0).empty());
        EXPECT_TRUE(helper.infoValueForKey("commitClassName", 0, version("9.0").get(), false).isNone());
        EXPECT_EQ(helper.maxKnownVersionForLibraryType(0), nullptr);
        EXPECT_TRUE(helper.libraryArchivePathForLibraryType(0, version("9.0").get()).isNull());
        const auto error = helper.checkMinimumRequiredVersionForTransferToLibraryOfType(0, "copy photos",
                                                                                        version("9.0").get(), "iPhoto");
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->localizedDescription(), "iPhoto libraries not supported");
    }
}

TEST(VLVersionHelper, shippedTableIsReadOnceAndCoversEverySupportedVersion)
{
    const auto helper = VLVersionHelper::sharedVersionHelper();
    ASSERT_EQ(helper, VLVersionHelper::sharedVersionHelper());
    EXPECT_EQ(helper->maxKnownVersionForLibraryType(0)->versionString(), "9.6");
    EXPECT_EQ(helper->minimumRequiredVersionForTransferToLibraryOfType(0)->versionString(), "8.1.2");
    for (const char* v : {"8.1.2", "8.1.6", "9.0", "9.1.5", "9.3.2", "9.4.3", "9.6.1"}) {
        SCOPED_TRACE(v);
        const auto installed = version(v);
        for (const char* key : {"photoTransferClassName", "commitClassName", "faceDatabaseClass", "placeDatabaseClass",
                                "libraryArchive", "libraryAlbumData", "relaunchIPhotoInterval"})
            EXPECT_FALSE(helper->infoValueForKey(QString::fromLatin1(key), 0, installed.get()).isNone()) << key;
        EXPECT_EQ(helper->infoValueForKey("albumGroupNames", 0, installed.get()).array().size(), 10u);
        EXPECT_EQ(helper->infoValueForKey("localizedEventString", 0, installed.get()), text("Event"));
        EXPECT_TRUE(helper->isLibraryWithType(0, installed.get(), installed.get()));
    }
    EXPECT_EQ(helper->infoValueForKey("localizedEventString", 1, version("3.4").get()), text("Project"));
    EXPECT_FALSE(helper->isLibraryWithType(1, version("3.2").get(), version("9.6").get()));
    EXPECT_TRUE(helper->isLibraryWithType(1, version("3.4").get(), version("9.4").get()));
    EXPECT_FALSE(helper->isLibraryWithType(0, version("10.0").get(), version("9.6").get()));

    // The snapshot model asks the same table unless a test puts a double in.
    VLContainerServices::setShared(nullptr);
    EXPECT_EQ(VLContainerServices::shared()->infoValueForKey("localizedEventString", 1, version("3.4").get(), true),
              text("Project"));
}
