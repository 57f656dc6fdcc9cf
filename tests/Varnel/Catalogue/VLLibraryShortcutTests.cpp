// Library shortcut files: what is written, the order bookmark, alias, path
// when opening, shortcuts written on a Mac, and every failure ending as
// error 1202 that carries its cause's description.

#include "support/UnprivilegedThread.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryBookmark.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLShortcutHelper.h"

#include "EventGlue/CUAlias.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <tuple>

namespace vllibraryshortcuttests {

using namespace std::chrono_literals;
using platform::Value;
using platform::ValueDictionary;

// What the completion handler heard.
struct Heard
{
    std::atomic<int> calls{0};
    std::mutex mutex;
    platform::ErrorPtr error;

    VLShortcutHelper::CompletionHandler handler()
    {
        return [this](const platform::ErrorPtr& e) {
            {
                std::lock_guard lock(mutex);
                error = e;
            }
            ++calls;
        };
    }
    bool waitForCall() { return platform::runMainLoopUntil([this] { return calls.load() > 0; }, 60s); }
    platform::ErrorPtr heardError()
    {
        std::lock_guard lock(mutex);
        return error;
    }
};

class ShortcutTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};
    std::shared_ptr<VLLibraryManager> manager = std::make_shared<VLLibraryManager>();

    void SetUp() override { manager->setAutosave(false); }

    QString makeLibraryFolder(const QString& name)
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        description.version = QStringLiteral("9.4.3");
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    std::shared_ptr<VLLibrary> cataloguedLibrary(const QString& name)
    {
        const auto library = VLLibrary::create(makeLibraryFolder(name));
        manager->addLibrary(library);
        return library;
    }

    QUrl shortcutURL(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name + ".vlshortcut")); }

    QUrl writeShortcut(const QString& name, const ValueDictionary& contents) const
    {
        const QUrl url = shortcutURL(name);
        fixtures::writePlistFile(url.toLocalFile(), fixtures::PlistForm::Xml, contents);
        return url;
    }

    // Opens the shortcut; the library it gave and, when it gave none, the 1202 error heard.
    std::pair<std::shared_ptr<VLLibrary>, platform::ErrorPtr> open(const QUrl& url)
    {
        Heard heard;
        const auto library = VLShortcutHelper::sharedHelper()->openShortcutAtURL(url, manager, heard.handler());
        EXPECT_TRUE(heard.waitForCall());
        if (library) {
            // The open-library task's outcome comes through as it is.
            const platform::ErrorPtr error = heard.heardError();
            EXPECT_FALSE(error && error->code() == VLShortcutOpenError && error->domain() == VLErrorDomain);
        }
        EXPECT_EQ(heard.calls.load(), 1);
        return {library, library ? nullptr : heard.heardError()};
    }

    static void expectOpenError(const platform::ErrorPtr& error, const QString& suggestion)
    {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), VLErrorDomain);
        EXPECT_EQ(error->code(), 1202);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Couldn't open shortcut"));
        EXPECT_EQ(error->localizedRecoverySuggestion(), suggestion);
    }
};

} // namespace vllibraryshortcuttests

using namespace vllibraryshortcuttests;

// Written as XML with the path and, when the library has one, its bookmark;
// the bookmark is asked first, the path only without it.
TEST_F(ShortcutTest, writtenWithPathAndBookmarkAndOpenedByTheBookmarkFirst)
{
    const auto library = cataloguedLibrary(QStringLiteral("Trip"));
    ASSERT_FALSE(library->bookmarkData().isEmpty());
    const QUrl withBookmark = shortcutURL(QStringLiteral("with bookmark"));
    ASSERT_EQ(VLShortcutHelper::sharedHelper()->createShortcutForLibrary(*library, withBookmark), nullptr);
    const QByteArray bytes = testsupport::readFile(withBookmark.toLocalFile());
    EXPECT_TRUE(bytes.startsWith("<?xml"));
    platform::ErrorPtr error;
    EXPECT_EQ(platform::readPropertyListFile(withBookmark.toLocalFile(), nullptr, &error),
              Value(ValueDictionary{{"ShortcutPath", Value(library->path())},
                                    {"ShortcutBookmarkData", Value(library->bookmarkData())}}));
    EXPECT_EQ(open(withBookmark).first, library);

    // The bookmark wins over a path that leads nowhere.
    const QUrl stalePath = writeShortcut(QStringLiteral("stale path"),
                                         {{"ShortcutPath", Value(QStringLiteral("/nowhere/Trip.photolibrary"))},
                                          {"ShortcutBookmarkData", Value(library->bookmarkData())}});
    EXPECT_EQ(open(stalePath).first, library);

    // Without a bookmark only the path is written, and it opens through it.
    library->setBookmarkData(QByteArray());
    const QUrl pathOnly = shortcutURL(QStringLiteral("path only"));
    ASSERT_EQ(VLShortcutHelper::sharedHelper()->createShortcutForLibrary(*library, pathOnly), nullptr);
    EXPECT_EQ(platform::readPropertyListFile(pathOnly.toLocalFile(), nullptr, &error),
              Value(ValueDictionary{{"ShortcutPath", Value(library->path())}}));
    EXPECT_EQ(open(pathOnly).first, library);
}

// An alias of ours opens its library; a shortcut written on a Mac, whose
// bookmark and alias bytes mean nothing here, opens through its path.
TEST_F(ShortcutTest, aliasesAndShortcutsFromAMac)
{
    const auto library = cataloguedLibrary(QStringLiteral("Aliased"));
    const auto alias = CUAlias::aliasWithPath(library->path());
    ASSERT_TRUE(alias);
    EXPECT_EQ(open(writeShortcut(QStringLiteral("alias"), {{"ShortcutAlias", Value(alias->aliasData())}})).first, library);

    const QByteArray macBookmark = QByteArrayLiteral("book\x00\x00\x00\x00mark\x00\x00\x00\x00\x10\x00\x00\x00");
    const QByteArray macAlias = QByteArray(150, '\0').append(QByteArrayLiteral("Macintosh HD"));
    ASSERT_TRUE(VLLibraryBookmark::recordedPath(macBookmark).isNull());
    const QUrl fromMac = writeShortcut(QStringLiteral("from a Mac"), {{"ShortcutPath", Value(library->path())},
                                                                     {"ShortcutBookmarkData", Value(macBookmark)},
                                                                     {"ShortcutAlias", Value(macAlias)}});
    EXPECT_EQ(open(fromMac).first, library);
}

// Every failure is 1202 "Couldn't open shortcut" with the cause as suggestion.
TEST_F(ShortcutTest, failuresBecomeErrorTwelveHundredTwoWithTheirCause)
{
    const auto library = cataloguedLibrary(QStringLiteral("Valid"));
    // A bookmark of ours whose folder is gone stops the opening, valid path or not.
    const QString gone = makeLibraryFolder(QStringLiteral("Gone"));
    const QByteArray goneBookmark = VLLibraryBookmark::bookmarkDataForPath(gone);
    ASSERT_FALSE(goneBookmark.isEmpty());
    // Emptied and renamed rather than deleted: its inode stays taken, so no
    // library made meanwhile (here or by a test running beside this one) can
    // take the number over and be found in its place.
    for (const QFileInfo& entry : QDir(gone).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isDir() && !entry.isSymLink()) {
            ASSERT_TRUE(QDir(entry.filePath()).removeRecursively());
        } else {
            ASSERT_TRUE(QFile::remove(entry.filePath()));
        }
    }
    ASSERT_TRUE(QDir().rename(gone, gone + QStringLiteral(" emptied")));
    const auto resolution = VLLibraryBookmark::resolve(goneBookmark, VLLibrary::isValidLibraryAtPath, 1s);
    ASSERT_TRUE(resolution.path.isEmpty());
    ASSERT_TRUE(resolution.error);

    const QString empty = folder.filePath(QStringLiteral("Empty folder"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QUrl notAPlist = shortcutURL(QStringLiteral("not a plist"));
    testsupport::writeFile(notAPlist.toLocalFile(), fixtures::notAPlistBytes());

    const struct
    {
        const char* name;
        QUrl url;
        QString suggestion;  // null: any non-empty text
    } cases[] = {
        {"a bookmark that no longer resolves",
         writeShortcut(QStringLiteral("gone"), {{"ShortcutPath", Value(library->path())},
                                                 {"ShortcutBookmarkData", Value(goneBookmark)}}),
         resolution.error->localizedDescription()},
        {"none of the three keys", writeShortcut(QStringLiteral("no keys"), {{"Other", Value(1)}}),
         QStringLiteral("Could not find a library path in the shortcut file")},
        {"a folder without a library", writeShortcut(QStringLiteral("no library"), {{"ShortcutPath", Value(empty)}}),
         QStringLiteral("The item at the path %1 is not a valid iPhoto library").arg(empty)},
        {"no property list", notAPlist, QString()},
        {"no file", shortcutURL(QStringLiteral("missing")), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [opened, error] = open(c.url);
        EXPECT_FALSE(opened);
        ASSERT_TRUE(error);
        if (c.suggestion.isNull()) {
            EXPECT_FALSE(error->localizedRecoverySuggestion().isEmpty());
        } else {
            expectOpenError(error, c.suggestion);
        }
    }
    EXPECT_EQ(manager->countOfLibraries(), 1u);
}

// A library not yet catalogued is added at the end of the list first.
TEST_F(ShortcutTest, aLibraryNotYetCataloguedIsAddedAtTheEnd)
{
    cataloguedLibrary(QStringLiteral("First"));
    const QString path = makeLibraryFolder(QStringLiteral("New"));
    const auto [opened, error] = open(writeShortcut(QStringLiteral("new"), {{"ShortcutPath", Value(path)}}));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->path(), path);
    ASSERT_EQ(manager->countOfLibraries(), 2u);
    EXPECT_EQ(manager->objectInLibrariesAtIndex(1), opened);
}

// The permission check of adding applies: a read-only library is refused.
TEST_F(ShortcutTest, aReadOnlyLibraryIsRefused)
{
    const QString path = makeLibraryFolder(QStringLiteral("Locked"));
    const QUrl shortcut = writeShortcut(QStringLiteral("locked"), {{"ShortcutPath", Value(path)}});
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    std::shared_ptr<VLLibrary> opened;
    platform::ErrorPtr error;
    {
        // As root the check runs as nobody, who owns the folder and may only read it.
        unprivilegedthread::UnprivilegedThread nobody;
        if (!nobody.usable()) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            GTEST_SKIP() << nobody.reasonUnusable().toStdString();
        }
        nobody.reachable(path, folder.path());
        nobody.reachable(shortcut.toLocalFile(), folder.path());
        std::tie(opened, error) = open(shortcut);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(opened);
    expectOpenError(error, QStringLiteral("Library is read-only"));
    EXPECT_EQ(manager->countOfLibraries(), 0u);
}
