#include "Platform/Foundation/StandardPaths.h"
#include "ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using platform::StandardPaths;

namespace standardpathstest {

void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

TEST(StandardPathsTest, DefaultsLieBelowHome)
{
    testsupport::TemporaryFolder home;
    ScopedEnvironment env;
    env.useHome(home.path());
    const QString h = home.path();

    EXPECT_EQ(StandardPaths::homeFolder(), h);
    EXPECT_EQ(StandardPaths::logsFolder(), h + "/.local/state/Varnel/Logs");
    EXPECT_EQ(StandardPaths::cachesFolder("com.example.Varnel"), h + "/.cache/com.example.Varnel");
    EXPECT_EQ(StandardPaths::preferencesFolder(), h + "/.config/Varnel/Preferences");
    EXPECT_EQ(StandardPaths::preferencesFile("com.apple.iApps"), h + "/.config/Varnel/Preferences/com.apple.iApps.plist");
    EXPECT_EQ(StandardPaths::applicationSupportFolder(), h + "/.local/share/Varnel");
    EXPECT_EQ(StandardPaths::trashFolder(), h + "/.local/share/Trash");
    EXPECT_EQ(StandardPaths::desktopFolder(), h + "/Desktop");
    EXPECT_EQ(StandardPaths::picturesFolder(), h + "/Pictures");
    // Getters never create anything.
    EXPECT_TRUE(QDir(h).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(StandardPathsTest, XdgVariablesAreFollowedAtEachCall)
{
    testsupport::TemporaryFolder home;
    ScopedEnvironment env;
    env.useHome(home.path());
    env.set("XDG_CONFIG_HOME", "/xdg/config/");
    env.set("XDG_DATA_HOME", "/xdg/data");
    env.set("XDG_STATE_HOME", "/xdg/state");
    env.set("XDG_CACHE_HOME", "/xdg/cache");

    EXPECT_EQ(StandardPaths::preferencesFile("a.b"), "/xdg/config/Varnel/Preferences/a.b.plist");
    EXPECT_EQ(StandardPaths::applicationSupportFolder(), "/xdg/data/Varnel");
    EXPECT_EQ(StandardPaths::trashFolder(), "/xdg/data/Trash");
    EXPECT_EQ(StandardPaths::logsFolder(), "/xdg/state/Varnel/Logs");
    EXPECT_EQ(StandardPaths::cachesFolder("x"), "/xdg/cache/x");

    env.set("XDG_CACHE_HOME", "/elsewhere");
    EXPECT_EQ(StandardPaths::cachesFolder("x"), "/elsewhere/x");
}

TEST(StandardPathsTest, RelativeOrEmptyXdgValuesAreIgnored)
{
    testsupport::TemporaryFolder home;
    ScopedEnvironment env;
    env.useHome(home.path());
    env.set("XDG_CONFIG_HOME", "relative/config");
    env.set("XDG_DATA_HOME", "");
    env.set("XDG_STATE_HOME", "./state");

    EXPECT_EQ(StandardPaths::configHome(), home.path() + "/.config");
    EXPECT_EQ(StandardPaths::dataHome(), home.path() + "/.local/share");
    EXPECT_EQ(StandardPaths::stateHome(), home.path() + "/.local/state");
}

TEST(StandardPathsTest, RelativeHomeFallsBackToThePasswordDatabase)
{
    ScopedEnvironment env;
    env.set("HOME", "not/absolute");
    const QString home = StandardPaths::homeFolder();
    EXPECT_TRUE(home.startsWith('/')) << home.toStdString();
}

TEST(StandardPathsTest, UserDirsFileIsReadWithoutRunningIt)
{
    testsupport::TemporaryFolder home;
    ScopedEnvironment env;
    env.useHome(home.path());
    const QString h = home.path();

    struct Row {
        const char* line;
        QString desktop;  // expected
    } rows[] = {
        {R"x(XDG_DESKTOP_DIR="$HOME/Schreibtisch")x", h + "/Schreibtisch"},
        {R"x(XDG_DESKTOP_DIR="${HOME}/Bureau")x", h + "/Bureau"},
        {R"x(XDG_DESKTOP_DIR="$HOME")x", h},
        {R"x(XDG_DESKTOP_DIR="/srv/desk top")x", "/srv/desk top"},
        {R"x(  XDG_DESKTOP_DIR = "$HOME/With \"quote\"" )x", h + "/With \"quote\""},
        {R"x(XDG_DESKTOP_DIR="$HOME/a/../b")x", h + "/b"},
        // Not a plain value: the default stands.
        {R"x(XDG_DESKTOP_DIR="$(rm -rf ~)")x", h + "/Desktop"},
        {R"x(XDG_DESKTOP_DIR="`id`/x")x", h + "/Desktop"},
        {R"x(XDG_DESKTOP_DIR="$HOME/$USER")x", h + "/Desktop"},
        {R"x(XDG_DESKTOP_DIR="$HOMEX/d")x", h + "/Desktop"},
        {R"x(XDG_DESKTOP_DIR="relative/d")x", h + "/Desktop"},
        {R"x(XDG_DESKTOP_DIR=$HOME/unquoted)x", h + "/Desktop"},
        {R"x(XDG_DESKTOP_DIR="$HOME/unterminated)x", h + "/Desktop"},
        {R"x(# XDG_DESKTOP_DIR="$HOME/commented")x", h + "/Desktop"},
    };
    for (const Row& row : rows) {
        writeFile(h + "/.config/user-dirs.dirs",
                  QByteArray("# written by a test\n") + row.line + "\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        EXPECT_EQ(StandardPaths::desktopFolder(), row.desktop) << row.line;
        EXPECT_EQ(StandardPaths::picturesFolder(), h + "/Bilder") << row.line;
    }

    // The file is found through XDG_CONFIG_HOME.
    testsupport::TemporaryFolder config;
    env.set("XDG_CONFIG_HOME", config.path());
    EXPECT_EQ(StandardPaths::picturesFolder(), h + "/Pictures");
    writeFile(config.filePath("user-dirs.dirs"), "XDG_PICTURES_DIR=\"/photos\"\n");
    EXPECT_EQ(StandardPaths::picturesFolder(), "/photos");
}

TEST(StandardPathsTest, DomainAndIdentifierNamesMustBeFileNames)
{
    for (const QString& bad : {QString(), QString("a/b"), QString(".."), QString("a..b"), QString("/abs"),
                               QString("nul") + QChar(0) + "x"}) {
        EXPECT_FALSE(StandardPaths::isValidDomainName(bad)) << bad.toStdString();
        EXPECT_TRUE(StandardPaths::preferencesFile(bad).isNull()) << bad.toStdString();
    }
    EXPECT_TRUE(StandardPaths::cachesFolder("../x").isNull());
    EXPECT_TRUE(StandardPaths::cachesFolder("").isNull());
    EXPECT_TRUE(StandardPaths::isValidDomainName("com.apple.iPhoto"));
}

TEST(StandardPathsTest, RootVolumeName)
{
    ScopedEnvironment env;
    env.unset("VARNEL_ROOT_VOLUME_NAME");
    EXPECT_EQ(StandardPaths::rootVolumeName(), "Macintosh HD");
    env.set("VARNEL_ROOT_VOLUME_NAME", "Data");
    EXPECT_EQ(StandardPaths::rootVolumeName(), "Data");
    env.set("VARNEL_ROOT_VOLUME_NAME", "Bad:Name");
    EXPECT_EQ(StandardPaths::rootVolumeName(), "Macintosh HD");
}

TEST(StandardPathsTest, EnsureFolderCreatesPrivateFoldersAndReportsFiles)
{
    testsupport::TemporaryFolder root;
    const QString deep = root.filePath("a/b/c");
    platform::ErrorPtr error;
    ASSERT_TRUE(StandardPaths::ensureFolder(deep, &error));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_EQ(QFileInfo(root.filePath("a")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(StandardPaths::ensureFolder(deep, &error));  // already there

    writeFile(root.filePath("file"), "x");
    EXPECT_FALSE(StandardPaths::ensureFolder(root.filePath("file/sub"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), ENOTDIR);
    EXPECT_EQ(error->userInfo().at(platform::FilePathErrorKey).toString(), root.filePath("file"));

    error.reset();
    EXPECT_FALSE(StandardPaths::ensureFolder("relative/path", &error));
    EXPECT_TRUE(error);
}

TEST(StandardPathsTest, ApplicationFoldersInSearchOrder)
{
    testsupport::TemporaryFolder home;
    ScopedEnvironment env;
    env.useHome(home.path());
    env.set("VARNEL_APPLICATION_PATH", "/opt/a::relative/b:/opt/c/");
    EXPECT_EQ(StandardPaths::applicationFolders(),
              (QStringList{"/opt/a", "/opt/c", home.path() + "/.local/share/Varnel/Applications",
                           "/usr/local/share/Varnel/Applications"}));
    env.unset("VARNEL_APPLICATION_PATH");
    EXPECT_EQ(StandardPaths::applicationFolders().size(), 2);
}

} // namespace standardpathstest
