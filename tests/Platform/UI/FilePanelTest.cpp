// Our own open and save panels over real folders, answered through the test hook.

#include "Platform/UI/FilePanel.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <unistd.h>

using namespace std::chrono_literals;
using platform::FilePanel;
using platform::ModalAnswer;
using platform::ModalTestHook;

namespace filepaneltest {

// A folder as a user's Pictures folder looks: libraries as packages and as a
// plain folder, loose files, a folder without read permission and a
// symbolic link that points at itself.
struct PicturesFolder
{
    testsupport::TemporaryFolder folder;

    PicturesFolder()
    {
        QDir root(folder.path());
        for (const char* name : {"Family.photolibrary/Masters", "Work.aplibrary/Database", "Plain Library/Originals",
                                 "Catalogue.varndb", "Albums", "locked"})
            root.mkpath(QString::fromUtf8(name));
        testsupport::writeFile(folder.filePath("Family.photolibrary/AlbumData.xml"), "<plist/>");
        testsupport::writeFile(folder.filePath("photo.jpg"), QByteArray("\xff\xd8\xff\xe0", 4));
        testsupport::writeFile(folder.filePath("notes.txt"), "notes");
        ::symlink(qPrintable(folder.filePath("loop")), qPrintable(folder.filePath("loop")));
        QFile::setPermissions(folder.filePath("locked"), QFileDevice::Permissions());
    }
    ~PicturesFolder() { QFile::setPermissions(folder.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }

    QString path(const QString& name) const { return folder.filePath(name); }
};

struct PanelSetup
{
    bool files = true;
    bool directories = false;
    bool multiple = false;
    QStringList types;
};

void configure(FilePanel& panel, const PanelSetup& setup)
{
    panel.setCanChooseFiles(setup.files);
    panel.setCanChooseDirectories(setup.directories);
    panel.setAllowsMultipleSelection(setup.multiple);
    panel.setAllowedFileTypes(setup.types);
}

const PanelSetup LibraryChooser{true, true, false, {QStringLiteral("'iPlb'"), QStringLiteral("photolibrary"),
                                                    QStringLiteral("aplibrary")}};

} // namespace filepaneltest

using namespace filepaneltest;

// What an open panel takes and what it refuses, answered with paths as a user
// would pick them: refusals end the modal run unanswered and name the item.
TEST(OpenPanel, takesOrRefusesEachKindOfItem)
{
    PicturesFolder pictures;
    struct Row
    {
        const char* what;
        PanelSetup setup;
        QStringList names;
        QString refusal;  // null: chosen
    } rows[] = {
        {"library package", LibraryChooser, {"Family.photolibrary"}, {}},
        {"aperture package", LibraryChooser, {"Work.aplibrary"}, {}},
        {"plain folder as library", LibraryChooser, {"Plain Library"}, {}},
        {"unreadable folder", LibraryChooser, {"locked"}, {}},
        {"document among libraries", LibraryChooser, {"notes.txt"}, "The item “notes.txt” can’t be chosen here."},
        {"vanished item", LibraryChooser, {"Gone.photolibrary"}, "The item “Gone.photolibrary” can’t be found."},
        {"link loop", LibraryChooser, {"loop"}, "The item “loop” can’t be found."},
        {"image by identifier", {true, false, false, {"public.image"}}, {"photo.jpg"}, {}},
        {"text by identifier", {true, false, false, {"public.image"}}, {"notes.txt"}, "The item “notes.txt” can’t be chosen here."},
        {"image by extension", {true, false, false, {"JPG"}}, {"photo.jpg"}, {}},
        {"folder when only files", {true, false, false, {}}, {"Albums"}, "The item “Albums” can’t be chosen here."},
        {"package is one file", {true, false, false, {}}, {"Catalogue.varndb"}, {}},
        {"files and folders together", {true, true, true, {}}, {"photo.jpg", "Albums"}, {}},
        {"two when one allowed", {true, true, false, {}}, {"photo.jpg", "Albums"}, "Please choose only one item."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FilePanel panel(FilePanel::Kind::Open);
        configure(panel, row.setup);
        panel.setDirectory(pictures.folder.path());
        QStringList paths;
        for (const QString& name : row.names)
            paths.append(pictures.path(name));
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::choosePaths(paths));
        const int response = panel.runModal();
        if (row.refusal.isNull()) {
            EXPECT_EQ(response, platform::ModalResponseOK);
            EXPECT_EQ(panel.paths(), paths);
            EXPECT_TRUE(panel.errorText().isNull());
        } else {
            EXPECT_EQ(response, platform::ModalResponseStop);
            EXPECT_TRUE(panel.paths().isEmpty());
            EXPECT_EQ(panel.errorText(), row.refusal);
        }
    }
}

// The list greys out what cannot be chosen, keeps plain folders enterable and
// never lets a package be entered.
TEST(OpenPanel, listShowsChoosableItemsAndEntersOnlyPlainFolders)
{
    PicturesFolder pictures;
    QWidget window;  // the sheet's parent while it is up: outlives the panel
    window.show();
    FilePanel panel(FilePanel::Kind::Open);
    configure(panel, LibraryChooser);
    panel.setDirectory(pictures.folder.path());
    QListView* list = panel.listView();
    const auto rowOf = [&](const QString& name) -> QModelIndex {
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
            if (QFileInfo(panel.pathOfIndex(index)).fileName() == name)
                return index;
        }
        return {};
    };
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return rowOf(QStringLiteral("notes.txt")).isValid()
                                                        && rowOf(QStringLiteral("Family.photolibrary")).isValid(); },
                                           5s));
    struct Row
    {
        const char* name;
        bool selectable;
        bool enabled;
    } rows[] = {
        {"Family.photolibrary", true, true}, {"Work.aplibrary", true, true}, {"Plain Library", true, true},
        {"notes.txt", false, false},         {"photo.jpg", false, false},  {"Catalogue.varndb", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Qt::ItemFlags flags = list->model()->flags(rowOf(QString::fromUtf8(row.name)));
        EXPECT_EQ(bool(flags & Qt::ItemIsSelectable), row.selectable);
        EXPECT_EQ(bool(flags & Qt::ItemIsEnabled), row.enabled);
    }

    // Activating a package chooses it; activating a plain folder enters it.
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    std::optional<int> ended;
    panel.beginSheetModalForWindow(&window, [&](int response) { ended = response; });
    emit list->activated(rowOf(QStringLiteral("Albums")));
    EXPECT_EQ(panel.directory(), pictures.path("Albums"));
    EXPECT_FALSE(ended);
    panel.setDirectory(pictures.folder.path());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return rowOf(QStringLiteral("Family.photolibrary")).isValid(); }, 5s));
    emit list->activated(rowOf(QStringLiteral("Family.photolibrary")));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return ended.has_value(); }, 5s));
    EXPECT_EQ(*ended, platform::ModalResponseOK);
    EXPECT_EQ(panel.paths(), QStringList{pictures.path("Family.photolibrary")});
}

// An item selected in the list that goes away before OK is refused in the
// panel, which stays open; Cancel then ends it with no choice.
TEST(OpenPanel, chosenItemThatDisappearsBeforeOkIsRefused)
{
    PicturesFolder pictures;
    QDir().mkpath(pictures.path("Soon gone.photolibrary"));
    testsupport::writeFile(pictures.path("Soon gone.photolibrary/AlbumData.xml"), "<plist/>");
    QWidget window;  // the sheet's parent while it is up: outlives the panel
    window.show();
    FilePanel panel(FilePanel::Kind::Open);
    configure(panel, LibraryChooser);
    panel.setDirectory(pictures.folder.path());
    QListView* list = panel.listView();
    const auto findGone = [&] {
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
            if (panel.pathOfIndex(index).endsWith(QStringLiteral("Soon gone.photolibrary")))
                return index;
        }
        return QModelIndex();
    };
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return findGone().isValid(); }, 5s));

    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    std::optional<int> ended;
    panel.beginSheetModalForWindow(&window, [&](int response) { ended = response; });
    list->setCurrentIndex(findGone());
    ASSERT_EQ(list->selectionModel()->selectedIndexes().size(), 1);
    ASSERT_TRUE(QDir(pictures.path("Soon gone.photolibrary")).removeRecursively());
    panel.okButton()->click();
    platform::runMainLoopUntil([] { return false; }, 50ms);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.errorText(), QStringLiteral("The item “Soon gone.photolibrary” can’t be found."));

    panel.cancel();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return ended.has_value(); }, 5s));
    EXPECT_EQ(*ended, platform::ModalResponseCancel);
    EXPECT_TRUE(panel.paths().isEmpty());
}

// The name field's rules: the path always stays in the folder, names are at
// most 255 bytes, an allowed type's extension is added when missing.
TEST(SavePanel, turnsTheTypedNameIntoAPathInItsFolder)
{
    PicturesFolder pictures;
    const QString longName = QString(255, u'é').left(127) + u'x';  // 255 bytes
    struct Row
    {
        const char* what;
        QStringList types;
        QString name;
        QString chosenName;  // null: refused with `refusal`
        QString refusal;
    } rows[] = {
        {"plain", {}, "Family 2", "Family 2", {}},
        {"slash becomes colon", {}, "Summer/Winter", "Summer:Winter", {}},
        {"trailing spaces kept", {}, "Trips  ", "Trips  ", {}},
        {"255 bytes", {}, longName, longName, {}},
        {"256 bytes", {}, longName + u'y', {}, "The name “" + longName + "y” is too long. Please choose a shorter name."},
        {"empty", {}, "", {}, "Please enter a name."},
        {"dot dot", {}, "..", {}, "Please enter a name."},
        {"extension added", {"photolibrary"}, "Merged", "Merged.photolibrary", {}},
        {"extension kept", {"photolibrary"}, "Merged.photolibrary", "Merged.photolibrary", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget window;
        window.show();
        FilePanel panel(FilePanel::Kind::Save);
        panel.setAllowedFileTypes(row.types);
        panel.setDirectory(pictures.path("Albums"));
        panel.setNameFieldStringValue(row.name);
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        std::optional<int> ended;
        panel.beginSheetModalForWindow(&window, [&](int response) { ended = response; });
        panel.ok();
        platform::runMainLoopUntil([&] { return ended.has_value(); }, row.chosenName.isNull() ? 50ms : 5000ms);
        if (row.chosenName.isNull()) {
            EXPECT_FALSE(ended);
            EXPECT_EQ(panel.errorText(), row.refusal);
            panel.cancel();
            platform::runMainLoopUntil([&] { return ended.has_value(); }, 5s);
        } else {
            ASSERT_TRUE(ended);
            EXPECT_EQ(*ended, platform::ModalResponseOK);
            EXPECT_EQ(panel.path(), QDir(pictures.path("Albums")).filePath(row.chosenName));
            EXPECT_FALSE(panel.isExtensionHidden());
        }
    }
}

// The validation delegate's error is shown in the panel, which stays open
// until a name it accepts; the prompt, message, proposal and accessory view
// are those given.
TEST(SavePanel, validationDelegateKeepsThePanelOpenWithItsError)
{
    PicturesFolder pictures;
    QWidget window;
    window.show();
    FilePanel panel(FilePanel::Kind::Save);
    panel.setDirectory(pictures.folder.path());
    panel.setPrompt(QStringLiteral("Rebuild"));
    panel.setMessage(QStringLiteral("Where should the library go?"));
    panel.setNameFieldStringValue(QStringLiteral("Family.photolibrary"));
    auto* accessory = new QCheckBox(QStringLiteral("Include photos in trash"));
    panel.setAccessoryView(accessory);
    QStringList asked;
    panel.setValidationDelegate([&](FilePanel&, const QString& path, platform::ErrorPtr* error) {
        asked.append(path);
        if (!QFileInfo::exists(path))
            return true;
        *error = platform::Error::create(
            QStringLiteral("test"), 1104,
            {{QStringLiteral("NSLocalizedDescription"), platform::Value(QStringLiteral("Item already exists"))},
             {QStringLiteral("NSLocalizedRecoverySuggestion"), platform::Value(QStringLiteral("Choose another."))}});
        return false;
    });
    EXPECT_EQ(panel.okButton()->text(), QStringLiteral("Rebuild"));
    EXPECT_EQ(panel.message(), QStringLiteral("Where should the library go?"));
    EXPECT_EQ(panel.accessoryView(), accessory);
    EXPECT_EQ(accessory->parentWidget(), &panel);

    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    hook.enqueue(ModalAnswer::choosePaths({pictures.path("Family.photolibrary")}));
    std::optional<int> ended;
    panel.beginSheetModalForWindow(&window, [&](int response) { ended = response; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !asked.isEmpty(); }, 5s));
    EXPECT_FALSE(ended);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.errorText(), QStringLiteral("Item already exists\nChoose another."));
    EXPECT_EQ(hook.records().size(), 1u);

    // Typing clears the error; a free name ends the sheet.
    panel.nameField()->setText(QStringLiteral("Family 2.photolibrary"));
    emit panel.nameField()->textEdited(panel.nameField()->text());
    EXPECT_TRUE(panel.errorText().isNull());
    panel.ok();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return ended.has_value(); }, 5s));
    EXPECT_EQ(*ended, platform::ModalResponseOK);
    EXPECT_EQ(panel.path(), pictures.path("Family 2.photolibrary"));
}

// Clicking an item of a save panel takes its name; folders are entered only.
TEST(SavePanel, selectingAnItemTakesItsName)
{
    PicturesFolder pictures;
    FilePanel panel(FilePanel::Kind::Save);
    panel.setDirectory(pictures.folder.path());
    panel.setNameFieldStringValue(QStringLiteral("New Library"));
    QListView* list = panel.listView();
    const auto rowOf = [&](const QString& name) -> QModelIndex {
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
            if (QFileInfo(panel.pathOfIndex(index)).fileName() == name)
                return index;
        }
        return {};
    };
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return rowOf(QStringLiteral("Albums")).isValid()
                                                        && rowOf(QStringLiteral("Family.photolibrary")).isValid(); },
                                           5s));
    list->setCurrentIndex(rowOf(QStringLiteral("Albums")));
    EXPECT_EQ(panel.nameFieldStringValue(), QStringLiteral("New Library"));
    list->setCurrentIndex(rowOf(QStringLiteral("Family.photolibrary")));
    EXPECT_EQ(panel.nameFieldStringValue(), QStringLiteral("Family.photolibrary"));
}

TEST(FilePanelHook, pathAnswersSurviveTheEnvironmentEncoding)
{
    const std::vector<ModalAnswer> answers{ModalAnswer::choosePaths({QStringLiteral("/a b/c"), QStringLiteral("/d")}),
                                           ModalAnswer::button(QStringLiteral("Cancel"))};
    const auto decoded = ModalTestHook::decodeAnswers(ModalTestHook::encodeAnswers(answers));
    ASSERT_EQ(decoded.size(), 2u);
    ASSERT_TRUE(decoded[0].paths());
    EXPECT_EQ(*decoded[0].paths(), (QStringList{QStringLiteral("/a b/c"), QStringLiteral("/d")}));
    EXPECT_FALSE(decoded[1].paths());
    EXPECT_EQ(decoded[1].buttonTitle(), QStringLiteral("Cancel"));
}
