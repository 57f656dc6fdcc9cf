// The main window's task and maintenance commands: merge, find duplicates
// and compare, the search field, the view mode, and the commands on one
// library (reload, smart-album test, checksum cache and export, data files,
// file-reference repair), the mock file system and the crash test.
//
// Which library. The maintenance commands act on the clicked item of the
// library list (the row clicked for a context menu, else the selected one),
// as the library commands do, and only when it is a catalogued library
// whose folder is there: a task or header row never reaches library code,
// neither through a validator nor through an action sent without one.
//
// Plain task items. The items made here for the export, the test and the
// repair end their task themselves: a main-thread completion of the task
// sets state 2 and shows the completion message once, whether the item's
// pane shows or another item is selected (the pane does the same when it is
// shown, and whichever comes first does it).
//
// The crash test exists only in builds with the debug option.
//
// Main thread.

#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Application/VLMainWindowControllerText.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLTestSmartAlbumsListItem.h"
#include "Varnel/Source/Catalogue/VLTestSmartAlbumsOperation.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLFixMissingFileRefsOperation.h"
#include "Varnel/Source/Compare/VLCompareLibrariesListItem.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumDatabaseToBOMOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/Shell/VLContentViewController.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"

#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRAppKit/ZRResponderAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Processes/FileViewer.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cstdlib>

namespace vlmainwindowcontroller_tasks {

// The first button of an alert sheet.
constexpr int FirstButton = 1000;
// The version table's type of iPhoto libraries.
constexpr std::int32_t IPhotoLibraryType = 0;
const QString OperationsGroup = QStringLiteral("Operations");
const QString OptionsImage = QStringLiteral("options");

using vlmainwindowcontroller::text;

VLMainWindowController::DataFileOpener& dataFileOpener()
{
    static VLMainWindowController::DataFileOpener opener;
    return opener;
}

// Opens the file with its default application, or shows it in a file viewer.
void openOrReveal(const QString& path, bool reveal)
{
    if (const auto& opener = dataFileOpener()) {
        opener(path, reveal);
        return;
    }
    // A failure to open or reveal is nobody's concern here.
    if (reveal)
        (void)platform::selectFileInFileViewer(path, nullptr);
    else
        (void)QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// A maintenance task's row: its name, the words its messages use, in the
// operations group.
void describeTask(VLListItem& item, const QString& name, const QString& noun, const QString& verb, const QString& gerund)
{
    item.setName(name);
    item.setLocalizedActionNoun(noun);
    item.setLocalizedActionVerb(verb);
    item.setLocalizedActionGerund(gerund);
    item.setGroupIdentifier(OperationsGroup);
}

} // namespace vlmainwindowcontroller_tasks

platform::ClassBuilder<VLMainWindowController>& VLMainWindowController::addTaskActionMethods(
    platform::ClassBuilder<VLMainWindowController>& builder)
{
    using C = VLMainWindowController;
    builder.method<&C::validate_mergeLibraries>(QStringLiteral("validate_mergeLibraries:"))
        .method<&C::mergeLibraries>(QStringLiteral("mergeLibraries:"))
        .method<&C::validate_findDuplicates>(QStringLiteral("validate_findDuplicates:"))
        .method<&C::findDuplicates>(QStringLiteral("findDuplicates:"))
        .method<&C::validate_compareLibraries>(QStringLiteral("validate_compareLibraries:"))
        .method<&C::compareLibraries>(QStringLiteral("compareLibraries:"))
        .method<&C::validate_find>(QStringLiteral("validate_find:"))
        .method<&C::find>(QStringLiteral("find:"))
        .method<&C::validate_changeViewMode>(QStringLiteral("validate_changeViewMode:"))
        .method<&C::changeViewMode>(QStringLiteral("changeViewMode:"))
        .method<&C::validate_reloadFromXML>(QStringLiteral("validate_reloadFromXML:"))
        .method<&C::reloadFromXML>(QStringLiteral("reloadFromXML:"))
        .method<&C::validate_reloadWithoutCache>(QStringLiteral("validate_reloadWithoutCache:"))
        .method<&C::reloadWithoutCache>(QStringLiteral("reloadWithoutCache:"))
        .method<&C::validate_testSmartAlbums>(QStringLiteral("validate_testSmartAlbums:"))
        .method<&C::testSmartAlbums>(QStringLiteral("testSmartAlbums:"))
        .method<&C::validate_clearChecksumCache>(QStringLiteral("validate_clearChecksumCache:"))
        .method<&C::clearChecksumCache>(QStringLiteral("clearChecksumCache:"))
        .method<&C::validate_createBomFromChecksumDatabase>(QStringLiteral("validate_createBomFromChecksumDatabase:"))
        .method<&C::createBomFromChecksumDatabase>(QStringLiteral("createBomFromChecksumDatabase:"))
        .method<&C::validate_openDataFile>(QStringLiteral("validate_openDataFile:"))
        .method<&C::openDataFile>(QStringLiteral("openDataFile:"))
        .method<&C::validate_fixMissingFileRefs>(QStringLiteral("validate_fixMissingFileRefs:"))
        .method<&C::fixMissingFileRefs>(QStringLiteral("fixMissingFileRefs:"))
        .method<&C::validate_toggleMockFilesystem>(QStringLiteral("validate_toggleMockFilesystem:"))
        .method<&C::toggleMockFilesystem>(QStringLiteral("toggleMockFilesystem:"));
    if (hasCrashTest()) {
        builder.method<&C::validate_triggerCrash>(QStringLiteral("validate_triggerCrash:"))
            .method<&C::triggerCrash>(QStringLiteral("triggerCrash:"));
    }
    return builder;
}

void VLMainWindowController::setDataFileOpenerForTesting(DataFileOpener opener)
{
    vlmainwindowcontroller_tasks::dataFileOpener() = std::move(opener);
}

std::shared_ptr<VLLibrary> VLMainWindowController::maintainedLibrary() const
{
    const auto library = clickedLibrary();
    return library && library->libraryExists() ? library : nullptr;
}

// ---- merge, find duplicates, compare

bool VLMainWindowController::validate_mergeLibraries(platform::UserInterfaceItem*)
{
    return true;
}

void VLMainWindowController::startLibraryTask(
    const QString& versionAction, const std::function<bool(const std::shared_ptr<VLListItem>&)>& isTaskItem,
    const std::function<std::shared_ptr<VLListItem>()>& makeItem)
{
    if (const platform::ErrorPtr error =
            VLVersionHelper::sharedVersionHelper()->checkMinimumRequiredVersionForTransferToLibraryOfType(
                vlmainwindowcontroller_tasks::IPhotoLibraryType, versionAction)) {
        zr_presentError(*this, error, window(), [](const platform::ErrorPtr&) {});
        return;
    }
    if (!m_libraryListController)
        return;
    std::shared_ptr<VLListItem> item;
    if (!keyboardModifiers().testFlag(Qt::AltModifier)) {
        const auto items = m_libraryListController->listItems();
        const auto found = std::find_if(items.begin(), items.end(), isTaskItem);
        if (found != items.end())
            item = *found;
    }
    if (!item) {
        item = makeItem();
        m_libraryListController->addListItem(item);
    }
    m_libraryListController->selectListItem(item, true, true);
}

void VLMainWindowController::mergeLibraries(const platform::Value&)
{
    using namespace vlmainwindowcontroller_tasks;
    startLibraryTask(
        text("minRequiredVersionAction.mergeLibraries", QStringLiteral("merge libraries")),
        [](const std::shared_ptr<VLListItem>& item) { return std::dynamic_pointer_cast<VLMergeListItem>(item) != nullptr; },
        [this] {
            const auto merge = VLMergeListItem::create();
            merge->setLibraryManager(m_libraryManager);
            return std::shared_ptr<VLListItem>(merge);
        });
}

bool VLMainWindowController::validate_findDuplicates(platform::UserInterfaceItem*)
{
    return true;
}

void VLMainWindowController::findDuplicates(const platform::Value&)
{
    using namespace vlmainwindowcontroller_tasks;
    startLibraryTask(
        text("minRequiredVersionAction.findDuplicates", QStringLiteral("find duplicates")),
        [](const std::shared_ptr<VLListItem>& item) {
            return std::dynamic_pointer_cast<VLFindDuplicatesListItem>(item) != nullptr;
        },
        [this] {
            const auto search = VLFindDuplicatesListItem::create();
            search->setLibraryManager(m_libraryManager);
            if (const auto library = selectedLibrary())
                search->setLibrariesToSearch({library});
            return std::shared_ptr<VLListItem>(search);
        });
}

bool VLMainWindowController::validate_compareLibraries(platform::UserInterfaceItem*)
{
    return true;
}

void VLMainWindowController::compareLibraries(const platform::Value&)
{
    const auto item = std::make_shared<VLCompareLibrariesListItem>();
    const platform::Value paths =
        platform::UserDefaults::standardUserDefaults()->objectForKey(VLCompareLibrariesListItem::defaultLibraryPathsKey());
    if (paths.isArray() && m_libraryManager) {
        for (const platform::Value& path : paths.array()) {
            if (!path.isString())
                continue;
            // Only what is catalogued: nothing is made, nothing asked.
            if (const auto library = m_libraryManager->libraryWithPath(path.toString(), false, false, false, nullptr))
                item->insertObjectInLibrariesAtIndex(library, item->countOfLibraries());
        }
    }
    addListItem(item, true);
}

// ---- search field and view mode

bool VLMainWindowController::validate_find(platform::UserInterfaceItem*)
{
    return m_contentController && m_contentController->canSearch();
}

void VLMainWindowController::find(const platform::Value&)
{
    if (QLineEdit* field = searchField()) {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}

bool VLMainWindowController::validate_changeViewMode(platform::UserInterfaceItem* item)
{
    const bool canChange = m_contentController && m_contentController->canChangeViewMode();
    if (item && item->qAction())
        item->setState(canChange && item->tag() == m_contentController->viewMode());
    return canChange;
}

void VLMainWindowController::changeViewMode(const platform::Value& sender)
{
    if (!m_contentController || !m_contentController->canChangeViewMode())
        return;
    // A menu item, or a segment of the toolbar's control, gives its tag;
    // any other sender is not ours.
    if (const auto item = sender.objectAs<platform::UserInterfaceItem>())
        m_contentController->setViewMode(static_cast<std::int32_t>(item->tag()));
}

void VLMainWindowController::setupViewModeControl()
{
    QWidget* control = viewModeButton();
    if (!control)
        return;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    std::int64_t tag = 0;
    for (const char* name : {"gridModeButton", "listModeButton"}) {
        auto* button = control->findChild<QToolButton*>(QLatin1String(name));
        const std::int64_t mode = tag++;
        if (!button)
            continue;
        // The button's segment, as the sender a menu item would be.
        QAction* segment = platform::UserInterfaceItem::makeAction(button->text(), QStringLiteral("changeViewMode:"), button);
        platform::UserInterfaceItem::of(segment).setTag(mode);
        QObject::connect(button, &QToolButton::clicked, m_watcher.get(), [weakSelf, segment] {
            if (const auto self = weakSelf.lock())
                self->changeViewMode(platform::Value::fromObject(&platform::UserInterfaceItem::of(segment)));
            if (const auto self = weakSelf.lock())
                self->refreshViewModeControl();
        });
    }
    for (const QString& key : {QStringLiteral("contentController"), QStringLiteral("contentController.viewMode")}) {
        observationManager().addObserverOfObject(this, key, [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock())
                self->refreshViewModeControl();
        });
    }
    refreshViewModeControl();
}

void VLMainWindowController::refreshViewModeControl()
{
    QWidget* control = viewModeButton();
    if (!control)
        return;
    const bool canChange = m_contentController && m_contentController->canChangeViewMode();
    control->setEnabled(canChange);
    const std::int32_t mode = canChange ? m_contentController->viewMode() : 0;
    std::int32_t tag = 0;
    for (const char* name : {"gridModeButton", "listModeButton"}) {
        if (auto* button = control->findChild<QToolButton*>(QLatin1String(name)))
            button->setChecked(tag == mode);
        ++tag;
    }
}

// ---- reloading

bool VLMainWindowController::validate_reloadFromXML(platform::UserInterfaceItem*)
{
    return maintainedLibrary() != nullptr;
}

void VLMainWindowController::reloadFromXML(const platform::Value&)
{
    const auto library = maintainedLibrary();
    const auto archive = library ? library->displayArchive() : nullptr;
    if (!archive)
        return;
    auto reader = std::make_shared<VLXMLLoadOperation>();
    reader->setAlbumDataURL(QUrl::fromLocalFile(library->albumXMLPath()));
    archive->loadWithOperation(reader, nullptr, 0.0f, true, false);
}

bool VLMainWindowController::validate_reloadWithoutCache(platform::UserInterfaceItem*)
{
    return maintainedLibrary() != nullptr;
}

void VLMainWindowController::reloadWithoutCache(const platform::Value&)
{
    if (const auto library = maintainedLibrary())
        library->loadDisplayArchiveIgnoringCache();
}

// ---- smart-album test

bool VLMainWindowController::validate_testSmartAlbums(platform::UserInterfaceItem*)
{
    return maintainedLibrary() != nullptr;
}

void VLMainWindowController::testSmartAlbums(const platform::Value&)
{
    using namespace vlmainwindowcontroller_tasks;
    const auto library = maintainedLibrary();
    if (!library)
        return;
    const auto operation = std::make_shared<VLTestSmartAlbumsOperation>(library);
    const auto item = std::make_shared<VLTestSmartAlbumsListItem>();
    describeTask(*item, platform::format(QStringLiteral("Test Smart Albums in \u201c%@\u201d"), library->name()),
                 QStringLiteral("smart album test"), QStringLiteral("test smart albums"), QStringLiteral("testing smart albums"));
    item->completeOnMainThreadWhenFinished(operation);
    item->setOperation(operation);
    (void)item->createLogFileWithName(item->name());
    operation->setLogger(item->logger());
    addListItem(item, true);
    operation->startInBackground();
}

// ---- checksum records

bool VLMainWindowController::validate_clearChecksumCache(platform::UserInterfaceItem*)
{
    return maintainedLibrary() != nullptr;
}

void VLMainWindowController::clearChecksumCache(const platform::Value&)
{
    const auto library = maintainedLibrary();
    if (!library)
        return;
    const QString path = VLChecksumDatabasePathForLibrary(library->path());
    const auto files = std::make_shared<platform::FileManager>();
    platform::ErrorPtr error;
    if (files->fileExistsAtPath(path) && !files->removeItemAtPath(path, &error)) {
        displayError(error);
        return;
    }
    ZRBeginAlertSheet(QStringLiteral("Checksum cache removed"), window(),
                      QStringLiteral("The checksum cache for the library \u201c%@\u201d has been successfully removed"),
                      library->name());
}

bool VLMainWindowController::validate_createBomFromChecksumDatabase(platform::UserInterfaceItem*)
{
    return maintainedLibrary() != nullptr;
}

void VLMainWindowController::createBomFromChecksumDatabase(const platform::Value&)
{
    using namespace vlmainwindowcontroller_tasks;
    const auto library = maintainedLibrary();
    if (!library)
        return;
    const auto operation = std::make_shared<VLChecksumDatabaseToBOMOperation>();
    operation->setLibrary(library);
    operation->setBomPath(platform::stringByAppendingPathComponent(library->path(), QStringLiteral("checksum.bom")));
    const auto item = std::make_shared<VLListItem>();
    describeTask(*item, platform::format(QStringLiteral("Create bom for \u201c%@\u201d"), library->name()),
                 QStringLiteral("bom creation"), QStringLiteral("creating bom"), QStringLiteral("creating bom"));
    item->completeOnMainThreadWhenFinished(operation);
    item->setOperation(operation);
    addListItem(item, true);
    operation->startInBackground();
}

// ---- data files

bool VLMainWindowController::validate_openDataFile(platform::UserInterfaceItem*)
{
    return maintainedLibrary() != nullptr;
}

void VLMainWindowController::openDataFile(const platform::Value& sender)
{
    using namespace vlmainwindowcontroller_tasks;
    const auto library = maintainedLibrary();
    if (!library)
        return;
    const auto item = sender.objectAs<platform::UserInterfaceItem>();
    const platform::Value relative = item ? item->representedObject() : platform::Value();
    if (relative.isString() && !relative.toString().isEmpty()) {
        // Only a file inside the library folder is opened.
        if (platform::isSafeRelativePath(relative.toString()))
            openOrReveal(platform::stringByAppendingPathComponent(library->path(), relative.toString()), false);
        return;
    }
    openOrReveal(library->albumXMLPath(), true);
}

// ---- file-reference repair

bool VLMainWindowController::validate_fixMissingFileRefs(platform::UserInterfaceItem*)
{
    return maintainedLibrary() != nullptr;
}

void VLMainWindowController::fixMissingFileRefs(const platform::Value&)
{
    using namespace vlmainwindowcontroller_tasks;
    const auto library = maintainedLibrary();
    if (!library)
        return;
    const auto operation = std::make_shared<VLFixMissingFileRefsOperation>(library);
    const auto item = std::make_shared<VLListItem>();
    describeTask(*item, text("fixFileRefs.name", QStringLiteral("Fixing file refs for %@"), library->name()),
                 text("fixFileRefs.localizedActionNoun", QStringLiteral("fix")),
                 text("fixFileRefs.localizedActionVerb", QStringLiteral("fix")),
                 text("fixFileRefs.localizedActionGerund", QStringLiteral("fixing")));
    item->setIcon(VLListItem::bundleIcon(OptionsImage));
    item->completeOnMainThreadWhenFinished(operation);
    item->setOperation(operation);
    item->setResultItem(operation->library());
    (void)item->createLogFileWithName(
        platform::format(QStringLiteral("Fix file refs in '%@'"), operation->library()->name()));
    operation->setLogger(item->logger());
    addListItem(item, true);
    operation->startInBackground();
}

// ---- mock file system

bool VLMainWindowController::validate_toggleMockFilesystem(platform::UserInterfaceItem* item)
{
    const auto selected = selectedListItem();
    if (item && item->qAction())
        item->setState(selected && selected->shouldUseMockFilesystem());
    return true;
}

void VLMainWindowController::toggleMockFilesystem(const platform::Value&)
{
    if (const auto selected = selectedListItem())
        selected->setShouldUseMockFilesystem(!selected->shouldUseMockFilesystem());
}

// ---- crash test

bool VLMainWindowController::validate_triggerCrash(platform::UserInterfaceItem*)
{
    return hasCrashTest();
}

void VLMainWindowController::triggerCrash(const platform::Value&)
{
    using namespace vlmainwindowcontroller_tasks;
    if (!hasCrashTest())
        return;
    const auto alert = alertWithMessageText(
        QStringLiteral("Are you really sure?"),
        QStringLiteral("This will crash Varnel, for purposes of testing the crash reporter. Are you really sure you "
                       "want to do that?"),
        {QStringLiteral("Yes, crash it!"), QStringLiteral("Cancel")});
    zr_beginSheetModalForWindow(*alert, window(), [](int returnCode) {
        if (returnCode == FirstButton)
            std::abort();
    });
}
