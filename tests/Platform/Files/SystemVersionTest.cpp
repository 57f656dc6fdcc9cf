#include "Platform/Files/SearchPaths.h"
#include "Platform/Files/SystemVersion.h"

#include "Platform/Foundation/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

TEST(SystemVersionTest, ReadsVersionIDFromOsRelease)
{
    const struct {
        QByteArray text;
        QString versionID;
    } rows[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION=\"12 (bookworm)\"\nVERSION_ID=\"12\"\n", "12"},
        {"NAME=Ubuntu\nVERSION_ID=22.04\n", "22.04"},
        {"VERSION_ID='3.19.1'", "3.19.1"},
        {"  VERSION_ID=\"7\\\"\"  \n", "7\""},
        {"NAME=\"Debian GNU/Linux\"\nVERSION_CODENAME=trixie\n", QString()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::osReleaseVersionID(row.text), row.versionID) << row.text.constData();
}

TEST(SystemVersionTest, TakesThreeNumbersFromAVersionText)
{
    using Parts = std::array<std::int32_t, 3>;
    const struct {
        QString text;
        Parts parts;
    } rows[] = {
        {"12", {12, 0, 0}},
        {"22.04", {22, 4, 0}},
        {"10.7.4", {10, 7, 4}},
        {"6.1.0-18-amd64", {6, 1, 0}},
        {"1.2.3.4", {1, 2, 3}},
        {"5.", {5, 0, 0}},
        {"", {0, 0, 0}},
        {"rolling", {0, 0, 0}},
        {"99999999999.1", {std::numeric_limits<std::int32_t>::max(), 1, 0}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::versionParts(row.text), row.parts) << row.text.toStdString();

    EXPECT_FALSE(platform::systemVersionString().isEmpty());
}

TEST(SearchPathsTest, UserFolderFirstThenTheMachines)
{
    testsupport::TemporaryFolder home;
    ScopedEnvironment environment;
    environment.set("HOME", home.path());
    environment.unset("XDG_DATA_HOME");
    environment.set("XDG_CACHE_HOME", "/var/tmp/cache-elsewhere");

    using platform::SearchPathDirectory;
    EXPECT_EQ(platform::searchPaths(SearchPathDirectory::ApplicationSupport, platform::AllDomains, true),
              QStringList({home.path() + "/.local/share", "/usr/local/share", "/usr/share"}));
    EXPECT_EQ(platform::searchPaths(SearchPathDirectory::ApplicationSupport, platform::UserDomain, false),
              QStringList({"~/.local/share"}));
    // Outside the home folder there is nothing to abbreviate.
    EXPECT_EQ(platform::searchPaths(SearchPathDirectory::Caches, platform::UserDomain | platform::LocalDomain, false),
              QStringList({"/var/tmp/cache-elsewhere", "/var/cache"}));
    EXPECT_TRUE(platform::searchPaths(SearchPathDirectory::Desktop, platform::SystemDomain | platform::NetworkDomain,
                                      true)
                    .isEmpty());
}
