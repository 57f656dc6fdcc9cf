// Becoming active: the catalogue looks for its libraries again, in the
// background and without any interface. With three fixture libraries of
// which one folder was moved and renamed while the application was in the
// background, the moved one is found at its new place; the others keep
// their paths.
//
// Everything is in this file's namespace: the suite is built in batches.

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace vlappcontrollerbecomingactivetest {

QString makeLibrary(const QString& parent, const QString& name)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::AlbumData;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = QStringLiteral("9.4.3");
    const QString where = platform::StandardPaths::homeFolder() + u'/' + parent;
    QDir().mkpath(where);
    return fixtures::LibraryBuilder::build(description, where).path;
}

TEST(VLAppControllerBecomingActive, findsTheMovedLibraryAndLeavesTheOthers)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders user(folder.filePath(QStringLiteral("user")));
    const QString family = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Family"));
    const QString travel = makeLibrary(QStringLiteral("Pictures"), QStringLiteral("Travel"));
    const QString work = makeLibrary(QStringLiteral("Archive"), QStringLiteral("Work"));
    ASSERT_FALSE(family.isEmpty() || travel.isEmpty() || work.isEmpty());

    auto manager = std::make_shared<VLLibraryManager>();
    manager->setAutosave(false);
    const auto controller = VLAppController::createForTesting(manager);
    for (const QString& path : {family, travel, work}) {
        const auto library = VLLibrary::create(path);
        ASSERT_TRUE(library) << path.toStdString();
        manager->addLibrary(library);
    }
    const auto libraries = manager->libraries();
    ASSERT_EQ(libraries.size(), 3u);

    // Moved and renamed while the application was in the background.
    const QString moved = platform::StandardPaths::homeFolder() + QStringLiteral("/Old Trips/Travel 2011.photolibrary");
    QDir().mkpath(QFileInfo(moved).path());
    ASSERT_EQ(std::rename(QFile::encodeName(travel).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_EQ(libraries[1]->path(), travel);

    platform::ModalTestHook hook;
    platform::NotificationCenter::defaultCenter()->postNotification(platform::ApplicationDidBecomeActiveNotification,
                                                                    nullptr);
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return libraries[1]->path() == moved; }, std::chrono::seconds(30)))
        << libraries[1]->path().toStdString();
    EXPECT_EQ(libraries[0]->path(), family);
    EXPECT_EQ(libraries[2]->path(), work);
    EXPECT_EQ(manager->libraries(), libraries) << "the catalogue's order and members stay";
    EXPECT_TRUE(hook.records().empty());
    for (const QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
}

} // namespace vlappcontrollerbecomingactivetest
