// The main window's "Archive Data Files" (archiveLibraryDataFiles:) over a
// real catalogue of small fixture libraries, offscreen, every sheet answered
// by the modal test hook, the archive revealed to a recorder instead of a
// file manager. What is checked:
//  - one table of libraries archived in turn, each archive read back with
//    "tar -tjf": "My Photos.tar.bz2" in a desktop folder made for it, then
//    "My Photos 2.tar.bz2" beside it; the crafted names "../Evil/x",
//    ".hidden" and "-rf" each giving a plain file of the desktop; each task a
//    cancellable row "Archiving data files for <name>" in "Operations",
//    selected, that reaches state 2 and shows "Archive complete" once though
//    another row is selected by then;
//  - the command is off and does nothing for a task row, and for a library
//    whose folder is gone;
//  - screenshot "archive-task": the row selected, its progress pane with
//    "Cancel" in the header and "Compressing library data files…" over a
//    moving bar while tar is held at a checkpoint (an event the test waits
//    for, not a time); cancelling then leaves nothing on the desktop.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Support/VLArchiveFilesListItem.h"
#include "Varnel/Source/Support/VLArchiveFilesOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/StandardPaths.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "Varnel/Application/MainWindowTestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <gtest/gtest.h>

#include <mutex>

namespace vlmainwindowarchivetest {

using platform::ModalRecord;
using platform::ModalTestHook;
using platform::Value;
using namespace std::chrono_literals;

const QString ArchiveAction = QStringLiteral("archiveLibraryDataFiles:");

QStringList archiveMembers(const QString& archive)
{
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-tjf"), archive});
    if (!tar.waitForFinished(60000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return {QStringLiteral("<unreadable>")};
    QStringList members = QString::fromUtf8(tar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    members.sort();
    return members;
}

QStringList folderEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A tar that halts at its first checkpoint until released (see the support
// tests' HeldTar); the script leaves the marker when it goes.
class CheckpointTar
{
public:
    explicit CheckpointTar(const QString& folder)
        : m_script(folder + QStringLiteral("/checkpoint-tar"))
        , m_held(folder + QStringLiteral("/checkpoint-held"))
        , m_release(folder + QStringLiteral("/checkpoint-release"))
    {
        testsupport::writeFile(m_script, QStringLiteral("#!/bin/sh\nexec /usr/bin/tar --checkpoint=1 "
                                                        "'--checkpoint-action=exec=touch \"%1\"; "
                                                        "while [ -d \"%3\" ] && [ ! -e \"%2\" ]; do sleep 0.05; done; "
                                                        "rm -f \"%1\"' \"$@\"\n")
                                             .arg(m_held, m_release, folder)
                                             .toUtf8());
        QFile::setPermissions(m_script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        VLArchiveFilesOperation::setTarPathForTesting(m_script);
    }
    ~CheckpointTar()
    {
        testsupport::writeFile(m_release, QByteArray());
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !QFileInfo::exists(m_held); }, 60s));
        VLArchiveFilesOperation::setTarPathForTesting(QString());
    }
    CheckpointTar(const CheckpointTar&) = delete;
    CheckpointTar& operator=(const CheckpointTar&) = delete;

    bool waitUntilHeld() const
    {
        return platform::runMainLoopUntil([&] { return QFileInfo::exists(m_held); }, 60s);
    }

private:
    QString m_script;
    QString m_held;
    QString m_release;
};

class ArchiveActionTest : public mainwindowtest::MainWindowFixture<VLMainWindowController>
{
public:
    static void SetUpTestSuite() { VLApplicationStartUp(); }

protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        VLArchiveFilesOperation::setRevealerForTesting([this](const QString& path) {
            std::lock_guard lock(m_mutex);
            m_revealed << path;
        });
    }
    void TearDown() override
    {
        VLArchiveFilesOperation::setRevealerForTesting(nullptr);
        MainWindowFixture::TearDown();
    }
    void beforeWindowGoes() override
    {
        for (const auto& item : m_tasks)
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2 && !listHolds(item); }, 120s));
        m_tasks.clear();
    }

    QString desktop() const { return platform::StandardPaths::desktopFolder(); }

    QStringList revealed()
    {
        std::lock_guard lock(m_mutex);
        return m_revealed;
    }

    // A small iPhoto 8 library in its own folder, catalogued under `name`.
    std::shared_ptr<VLLibrary> addLibrary(const QString& folderName, const QString& name)
    {
        fixtures::LibraryDescription description;
        description.name = folderName;
        description.extension = QStringLiteral("photolibrary");
        description.events.push_back({.id = 1, .name = QStringLiteral("Day"), .date = fixtures::utcDate(2012, 5, 1),
                                      .keyPhoto = 1});
        description.photos.push_back({.id = 1, .name = QStringLiteral("One"), .date = fixtures::utcDate(2012, 5, 1, 10),
                                      .event = 1,
                                      .files = {fixtures::ImageFile::original(QStringLiteral("Originals/2012/Day/IMG_1.JPG"))}});
        description.albums = {{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                               .name = QStringLiteral("Photos"), .photos = {1}}};
        const QString folder = m_folder.filePath(QStringLiteral("Libraries"));
        QDir().mkpath(folder);
        auto library = VLLibrary::create(fixtures::LibraryBuilder::build(description, folder).path);
        m_manager->addLibrary(library);
        library->setName(name);
        return library;
    }

    bool isEnabled()
    {
        QAction qAction(ArchiveAction);
        auto& item = platform::UserInterfaceItem::of(&qAction);
        item.setAction(ArchiveAction);
        return m_controller->validateMenuItem(&item);
    }

    // Chooses the command as the menu does; answers the row it added, if any.
    std::shared_ptr<VLArchiveFilesListItem> archive()
    {
        const auto before = list().listItems();
        QAction qAction(ArchiveAction);
        auto& item = platform::UserInterfaceItem::of(&qAction);
        item.setAction(ArchiveAction);
        m_controller->performSelector(ArchiveAction, {Value::fromObject(&item)});
        settle();
        for (const auto& row : list().listItems()) {
            if (std::find(before.begin(), before.end(), row) == before.end()) {
                auto task = std::dynamic_pointer_cast<VLArchiveFilesListItem>(row);
                EXPECT_NE(task, nullptr);
                if (task)
                    m_tasks.push_back(task);
                return task;
            }
        }
        return nullptr;
    }

    std::mutex m_mutex;
    QStringList m_revealed;
    std::vector<std::shared_ptr<VLListItem>> m_tasks;
};

} // namespace vlmainwindowarchivetest

using namespace vlmainwindowarchivetest;

// Libraries archived in turn, one row each: where the archive lands (always
// a plain file of the desktop, never over another) and the row the command
// adds; each task ends while another library is selected.
TEST_F(ArchiveActionTest, archivesLandOnTheDesktopUnderFreeNames)
{
    struct Row {
        const char* why;
        QString folderName;
        QString libraryName;
        QString archiveName;
    };
    const std::vector<Row> rows{
        {"the desktop folder missing: made, the archive named after the library", QStringLiteral("My Photos"),
         QStringLiteral("My Photos"), QStringLiteral("My Photos.tar.bz2")},
        {"the same library again: the first archive kept, the number before \".tar.bz2\"", QStringLiteral("My Photos"),
         QStringLiteral("My Photos"), QStringLiteral("My Photos 2.tar.bz2")},
        {"\"/\" and a leading \"..\" in the name: no folder climbed out of or into", QStringLiteral("Evil"),
         QStringLiteral("../Evil/x"), QStringLiteral(":Evil:x.tar.bz2")},
        {"a leading dot: visible", QStringLiteral("Hidden"), QStringLiteral(".hidden"), QStringLiteral("hidden.tar.bz2")},
        {"a name like an option", QStringLiteral("Options"), QStringLiteral("-rf"), QStringLiteral("-rf.tar.bz2")},
    };
    std::map<QString, std::shared_ptr<VLLibrary>> libraries;
    for (const Row& row : rows)
        if (!libraries.count(row.libraryName))
            libraries[row.libraryName] = addLibrary(row.folderName, row.libraryName);
    const auto other = addLibrary(QStringLiteral("Other"), QStringLiteral("Other"));
    openWindow();
    ASSERT_FALSE(QFileInfo::exists(desktop()));
    ModalTestHook hook;
    QStringList written;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto library = libraries[row.libraryName];
        select(library);
        ASSERT_TRUE(isEnabled());
        const std::size_t shownBefore = hook.records().size();
        const auto item = archive();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(m_controller->selectedListItem(), item);
        EXPECT_EQ(item->name(), QStringLiteral("Archiving data files for ") + row.libraryName);
        EXPECT_EQ(item->groupIdentifier(), QStringLiteral("Operations"));
        EXPECT_EQ(item->localizedActionNoun(), QStringLiteral("archive"));
        EXPECT_EQ(item->localizedActionVerb(), QStringLiteral("archive"));
        EXPECT_EQ(item->localizedActionGerund(), QStringLiteral("archiving"));
        EXPECT_TRUE(item->logFilePath().isNull());
        EXPECT_TRUE(item->canCancel());
        // The task ends while another row is shown.
        select(other);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2 && !listHolds(item); }, 120s));
        settle();
        EXPECT_FALSE(item->canCancel());
        const auto operation = std::dynamic_pointer_cast<VLArchiveFilesOperation>(item->operation());
        ASSERT_NE(operation, nullptr);
        ASSERT_EQ(operation->operationError(), nullptr) << operation->operationError()->localizedDescription().toStdString();
        const QString path = desktop() + u'/' + row.archiveName;
        EXPECT_EQ(operation->archivePath(), path);
        EXPECT_EQ(revealed().last(), path);
        EXPECT_TRUE(archiveMembers(path).contains(QStringLiteral("AlbumData.xml"))) << archiveMembers(path).join(u' ').toStdString();
        written << row.archiveName;
        written.sort();
        EXPECT_EQ(folderEntries(desktop()), written);
        const auto completions = [&] {
            int count = 0;
            const auto records = hook.records();
            for (std::size_t i = shownBefore; i < records.size(); ++i)
                count += records[i].messageText == QStringLiteral("Archive complete") && records[i].returnCode ? 1 : 0;
            return count;
        };
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return completions() > 0; }, 60s));
        settle();
        EXPECT_EQ(completions(), 1);
    }
    // Nothing was written beside the desktop or above it.
    EXPECT_EQ(folderEntries(QFileInfo(desktop()).absolutePath()).filter(QStringLiteral("Evil")), QStringList());
}

// Off, and doing nothing when sent anyway, for a task row and for a library
// whose folder is gone; on for a library on disk.
TEST_F(ArchiveActionTest, onlyALibraryOnDiskIsArchived)
{
    const auto family = addLibrary(QStringLiteral("Family"), QStringLiteral("Family"));
    const auto gone = addLibrary(QStringLiteral("Gone"), QStringLiteral("Gone"));
    openWindow();
    const auto copyRow = mainwindowtest::taskRow(QStringLiteral("Copy"));
    m_controller->addListItem(copyRow, false);
    ASSERT_TRUE(QDir(gone->path()).removeRecursively());
    const struct {
        const char* why;
        std::shared_ptr<VLListItem> selected;
        bool enabled;
    } rows[] = {
        {"a task row", copyRow, false},
        {"a library whose folder is gone", gone, false},
        {"a library on disk", family, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        select(row.selected);
        EXPECT_EQ(isEnabled(), row.enabled);
        if (row.enabled)
            continue;
        EXPECT_EQ(archive(), nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(desktop()));
}

// The running task's pane while tar is held, then a cancellation.
TEST_F(ArchiveActionTest, screenshotOfTheRunningTaskThenCancel)
{
    const auto family = addLibrary(QStringLiteral("Family"), QStringLiteral("Family"));
    openWindow();
    select(family);
    CheckpointTar tar(m_folder.path());
    const auto item = archive();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(tar.waitUntilHeld());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return item->operation()->progressMessage() == QStringLiteral("Compressing library data files…"); }, 60s));
    settle();
    QWidget* window = m_controller->window();
    EXPECT_EQ(m_controller->selectedListItem(), item);
    EXPECT_FALSE(m_controller->headerView()->isHidden());
    EXPECT_EQ(m_controller->headerView()->headerTitle(), QStringLiteral("Archiving data files for Family"));
    bool cancelShown = false;
    for (const auto& button : m_controller->headerView()->rightButtons())
        cancelShown = cancelShown || button->title() == QStringLiteral("Cancel");
    EXPECT_TRUE(cancelShown);
    bool messageShown = false;
    for (auto* label : window->findChildren<QLabel*>())
        messageShown = messageShown || (label->isVisible() && label->text() == QStringLiteral("Compressing library data files…"));
    EXPECT_TRUE(messageShown);
    bool movingBar = false;
    for (auto* bar : window->findChildren<QProgressBar*>())
        movingBar = movingBar || (bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 0);
    EXPECT_TRUE(movingBar);
    EXPECT_FALSE(testsupport::writeScreenshot(window, QStringLiteral("archive-task")).isEmpty());

    ModalTestHook hook;
    item->cancelWithUserConfirmation(false);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, 60s));
    // The cancellation is the message shown, answered while the hook is there.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return !hook.records().empty() && hook.records().back().returnCode.has_value(); }, 60s));
    EXPECT_EQ(hook.records().size(), 1u);
    const auto error = item->operation()->operationError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), ZRUserCancelledErrorCode);
    EXPECT_EQ(folderEntries(desktop()), QStringList());
    EXPECT_TRUE(revealed().isEmpty());
}
