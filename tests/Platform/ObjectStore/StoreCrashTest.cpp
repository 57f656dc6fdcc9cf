// A save cut short by kill -9 must leave the store as the previous save left
// it: a child process makes a large save and kills itself with SIGKILL just
// before the n-th statement of that save runs, for several n from the first
// statement to the COMMIT; the parent then opens the store.

#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int SavedPhotos = 50;
// Large enough that SQLite's page cache spills into the file before COMMIT.
constexpr int LargeSavePhotos = 8000;

void makeSavedState(const QString& path)
{
    auto stack = ostest::openStore(path);
    auto* keyword = TestKeyword::insertInManagedObjectContext(stack.context.get());
    keyword->setName("saved");
    for (int i = 0; i < SavedPhotos; ++i) {
        auto* photo = TestPhoto::insertInManagedObjectContext(stack.context.get());
        photo->setIdValue(i);
        photo->addKeywordsObject(keyword);
    }
    ASSERT_TRUE(ostest::saveOrFail(*stack.context));
}

// Changes the saved objects, deletes some and adds many; answers the number
// of statements the save ran, or kills the process before statement `killAt`.
// Without `syncs` the save does not wait for the disk, as a store being
// filled from nothing does: a killed program must lose no more than either.
int runLargeSave(const QString& path, int killAt, bool syncs)
{
    auto stack = ostest::openStore(path);
    stack.store->setSyncsEachSave(syncs);
    int statements = 0;
    bool armed = false;
    stack.coordinator->setTraceCallback([&](const QString&, const platform::ValueArray&) {
        if (armed && ++statements == killAt)
            std::raise(SIGKILL);
    });
    auto context = platform::ManagedObjectContext::create(stack.coordinator);
    auto photos = ostest::fetchAll(*context, "TestPhoto");
    auto* keyword = TestKeyword::insertInManagedObjectContext(context.get());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        auto* photo = static_cast<TestPhoto*>(photos[i]);
        if (i % 10 == 0)
            context->deleteObject(photo);
        else
            photo->setName(QStringLiteral("renamed %1").arg(i));
    }
    for (int i = 0; i < LargeSavePhotos; ++i) {
        auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
        photo->setIdValue(1000 + i);
        photo->setName(QStringLiteral("a new photo with a name long enough to fill pages %1").arg(i));
        photo->setGuid(QStringLiteral("GUID-%1-0123456789ABCDEF0123456789ABCDEF").arg(i));
        photo->addKeywordsObject(keyword);
        auto* file = TestImageFile::insertInManagedObjectContext(context.get());
        file->setPath(QStringLiteral("/Volumes/Photos/Masters/2009/%1.jpg").arg(i));
        file->setPhoto(photo);
    }
    armed = true;
    platform::ErrorPtr error;
    if (!context->save(&error))
        return -1;
    return statements;
}

} // namespace

TEST(StoreCrashSafety, killedSaveLeavesThePreviousSaveWhole)
{
    for (const bool syncs : {true, false}) {
        SCOPED_TRACE(syncs ? "saves wait for the disk" : "saves do not wait for the disk");
        testsupport::TemporaryFolder folder;

        // How many statements the save runs, measured on a copy of the same state.
        const QString measured = folder.filePath("measured.varndb");
        makeSavedState(measured);
        const int total = runLargeSave(measured, -1, syncs);
        ASSERT_GT(total, 100);
        // The save must outgrow SQLite's page cache (2 MB), so that pages reach the file before COMMIT.
        EXPECT_GT(QFileInfo(measured).size(), 5 * 512 * 1024);

        for (const int killAt : {1, 2, total / 3, 2 * total / 3, total - 1, total}) {
            SCOPED_TRACE(testing::Message() << "killed before statement " << killAt << " of " << total);
            const QString path = folder.filePath(QStringLiteral("killed-%1.varndb").arg(killAt));
            makeSavedState(path);

            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                runLargeSave(path, killAt, syncs);
                _exit(3);  // not killed: the kill point was never reached
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

            auto stack = ostest::openStore(path);
            ASSERT_TRUE(stack.store);
            {
                platform::SqliteDatabase database(path);
                platform::ErrorPtr error;
                ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error));
                EXPECT_TRUE(database.integrityCheck(&error)) << ostest::describe(error);
            }
            const auto photos = ostest::fetchAll(*stack.context, "TestPhoto");
            EXPECT_EQ(photos.size(), std::size_t(SavedPhotos));
            const auto keywords = ostest::fetchAll(*stack.context, "TestKeyword");
            ASSERT_EQ(keywords.size(), 1u);
            EXPECT_EQ(static_cast<TestKeyword*>(keywords[0])->photos().size(), std::size_t(SavedPhotos));
            for (platform::ManagedObject* object : photos)
                EXPECT_FALSE(static_cast<TestPhoto*>(object)->name().startsWith("renamed"));
            EXPECT_TRUE(ostest::fetchAll(*stack.context, "TestImageFile").empty());
        }
    }
}
