// The main window's commands on whole libraries: new, add, find, remove,
// delete, duplicate, shortcut, import, rebuild and reset.
//
// Which library. Every command takes the clicked item of the library list
// (the row clicked for a context menu, else the selected one) when it is
// chosen, the item its validator checked, and keeps that library through its
// sheets: a right-click on one library while another is selected never acts
// on the selected one.
//
// Reset. Asks first; refused while the library is open in iPhoto. The
// library's folder goes to the trash first: when that fails the error is
// shown and nothing else happens. Only then is the cached snapshot store
// deleted with its "-journal" (a journal left behind would be replayed into
// the next store), an empty library made at the same path and the display
// snapshot read again.
//
// Main thread.

#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Application/VLMainWindowControllerText.h"

#include "Varnel/Source/Catalogue/Panes/VLFindLibrariesHelper.h"
#include "Varnel/Source/Catalogue/VLDuplicateLibraryListItem.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLShortcutHelper.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLAddLibraryHelper.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/Transfer/VLRebuildListItem.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRAppKit/ZRResponderAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Files/Trash.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace vlmainwindowcontroller_library {

const QString RemoveLibraryWarningKey = QStringLiteral("removeLibraryWarning");
const QString RemoveAction = QStringLiteral("removeLibrary:");
const QString DeleteAction = QStringLiteral("deleteLibrary:");
// The first button of an alert sheet.
constexpr int FirstButton = 1000;
// The version table's type of iPhoto libraries.
constexpr std::int32_t IPhotoLibraryType = 0;
// The task item's last stage: nothing more runs.
constexpr std::int32_t FinishedStage = 8;
// Between the rebuild sheet's two check boxes.
constexpr int CheckBoxSpacing = 2;

using vlmainwindowcontroller::text;

bool removeLibraryWarning()
{
    return platform::UserDefaults::standardUserDefaults()->boolForKey(RemoveLibraryWarningKey);
}

VLMainWindowController::ModifierReader& modifierReader()
{
    static VLMainWindowController::ModifierReader reader;
    return reader;
}

Qt::KeyboardModifiers currentModifiers()
{
    const auto& reader = modifierReader();
    return reader ? reader() : QGuiApplication::queryKeyboardModifiers();
}

QIcon bundleIcon(const QString& name)
{
    const QString path = platform::Bundle::main()->pathForResource(name, QStringLiteral("png"));
    return path.isEmpty() ? QIcon() : QIcon(path);
}

// A check box of the rebuild sheet, off, sized to its title.
QCheckBox* makeCheckBox(const QString& title, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    box->setChecked(false);
    box->resize(box->sizeHint());
    return box;
}

} // namespace vlmainwindowcontroller_library

platform::ClassBuilder<VLMainWindowController>& VLMainWindowController::addLibraryActionMethods(
    platform::ClassBuilder<VLMainWindowController>& builder)
{
    using C = VLMainWindowController;
    return builder.method<&C::validate_newLibrary>(QStringLiteral("validate_newLibrary:"))
        .method<&C::newLibrary>(QStringLiteral("newLibrary:"))
        .method<&C::validate_addLibrary>(QStringLiteral("validate_addLibrary:"))
        .method<&C::addLibrary>(QStringLiteral("addLibrary:"))
        .method<&C::validate_findLibraries>(QStringLiteral("validate_findLibraries:"))
        .method<&C::findLibraries>(QStringLiteral("findLibraries:"))
        .method<&C::validate_removeLibrary>(QStringLiteral("validate_removeLibrary:"))
        .method<&C::removeLibrary>(QStringLiteral("removeLibrary:"))
        .method<&C::validate_deleteLibrary>(QStringLiteral("validate_deleteLibrary:"))
        .method<&C::deleteLibrary>(QStringLiteral("deleteLibrary:"))
        .method<&C::validate_duplicateLibrary>(QStringLiteral("validate_duplicateLibrary:"))
        .method<&C::duplicateLibrary>(QStringLiteral("duplicateLibrary:"))
        .method<&C::validate_createShortcut>(QStringLiteral("validate_createShortcut:"))
        .method<&C::createShortcut>(QStringLiteral("createShortcut:"))
        .method<&C::validate_importPhotos>(QStringLiteral("validate_importPhotos:"))
        .method<&C::importPhotos>(QStringLiteral("importPhotos:"))
        .method<&C::validate_rebuildLibrary>(QStringLiteral("validate_rebuildLibrary:"))
        .method<&C::rebuildLibrary>(QStringLiteral("rebuildLibrary:"))
        .method<&C::validate_resetLibrary>(QStringLiteral("validate_resetLibrary:"))
        .method<&C::resetLibrary>(QStringLiteral("resetLibrary:"));
}

void VLMainWindowController::setModifierReaderForTesting(ModifierReader reader)
{
    vlmainwindowcontroller_library::modifierReader() = std::move(reader);
}

Qt::KeyboardModifiers VLMainWindowController::keyboardModifiers()
{
    return vlmainwindowcontroller_library::currentModifiers();
}

// ---- which library

std::shared_ptr<VLLibrary> VLMainWindowController::clickedLibrary() const
{
    return m_libraryListController ? std::dynamic_pointer_cast<VLLibrary>(m_libraryListController->clickedListItem())
                                   : nullptr;
}

bool VLMainWindowController::clickedLibraryExists() const
{
    const auto library = clickedLibrary();
    return library && library->libraryExists();
}

void VLMainWindowController::addLibrariesToLibraryList(const QStringList& paths)
{
    if (!m_libraryManager)
        return;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    const auto added = m_libraryManager->addLibrariesFromPaths(paths, [weakSelf](const platform::ErrorPtr& error) {
        if (const auto self = weakSelf.lock())
            self->displayError(error);
    });
    if (!added.empty())
        setSelectedListItem(*added.begin());
}

// ---- new, add, find

bool VLMainWindowController::validate_newLibrary(platform::UserInterfaceItem*)
{
    return true;
}

void VLMainWindowController::newLibrary(const platform::Value&)
{
    using namespace vlmainwindowcontroller_library;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    // The extension stays as it is: hiding it has no meaning here.
    VLAddLibraryHelper::addLibraryHelper()->beginNewLibrarySheetWithName(
        text("defaultNewLibraryName", QStringLiteral("New Library")), text("newLibraryPrompt", QStringLiteral("Create")),
        window(), nullptr, [weakSelf](const QUrl& url, bool) {
            const auto self = weakSelf.lock();
            if (!self || !self->m_libraryManager)
                return;
            platform::ErrorPtr error;
            const auto library = self->m_libraryManager->libraryWithPath(url.toLocalFile(), true, true, &error);
            if (!library) {
                self->displayError(error);
                return;
            }
            self->setSelectedListItem(library);
        });
}

bool VLMainWindowController::validate_addLibrary(platform::UserInterfaceItem*)
{
    return true;
}

void VLMainWindowController::addLibrary(const platform::Value&)
{
    using namespace vlmainwindowcontroller_library;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    VLAddLibraryHelper::addLibraryHelper()->beginChooseLibrarySheetModalForWindow(
        window(), text("addLibraryPrompt", QStringLiteral("Add")), [weakSelf](const QUrl& url) {
            // As one path of a list: a library inside a trash is refused
            // (1106) before it is catalogued, the others as by
            // libraryWithPath() with a new record and no new folder.
            if (const auto self = weakSelf.lock())
                self->addLibrariesToLibraryList({url.toLocalFile()});
        });
}

bool VLMainWindowController::validate_findLibraries(platform::UserInterfaceItem*)
{
    return true;
}

void VLMainWindowController::findLibraries(const platform::Value&)
{
    using namespace vlmainwindowcontroller_library;
    if (!m_findLibrariesHelper) {
        m_findLibrariesHelper = VLFindLibrariesHelper::findLibrariesHelper();
        m_findLibrariesHelper->setPrompt(text("findLibrariesPrompt", QStringLiteral("Add")));
        m_findLibrariesHelper->setMessage(
            text("findLibrariesMessage",
                 QStringLiteral("Select one or more iPhoto libraries you would like to add to Varnel's library list")));
    }
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    m_findLibrariesHelper->beginFindLibrariesSheetModalForWindow(
        window(), m_libraryManager, [weakSelf](const std::optional<QStringList>& paths) {
            if (const auto self = weakSelf.lock())
                self->addLibrariesToLibraryList(paths.value_or(QStringList()));
        });
}

// ---- remove and delete

bool VLMainWindowController::validate_removeLibrary(platform::UserInterfaceItem* item)
{
    return validate_deleteLibrary(item);
}

bool VLMainWindowController::validate_deleteLibrary(platform::UserInterfaceItem* item)
{
    using namespace vlmainwindowcontroller_library;
    bool enabled = true;
    bool deleteForm = false;
    const bool warning = removeLibraryWarning();
    auto* toolbarItem = item ? dynamic_cast<platform::ToolbarItem*>(item->qAction()) : nullptr;
    if (toolbarItem) {
        deleteForm = currentModifiers().testFlag(Qt::AltModifier);
        enabled = QGuiApplication::applicationState() == Qt::ApplicationActive
            && isWindowLoaded() && platform::Application::keyWindow() == window();
        if (item->action() == RemoveAction && !enabled)
            enabled = warning;
    } else if (item) {
        deleteForm = item->action() == DeleteAction;
    }

    if (deleteForm) {
        if (toolbarItem) {
            toolbarItem->setLabel(text("deleteLibraryToolbarItem.label", QStringLiteral("Delete Library")));
            toolbarItem->setToolTip(text("deleteLibraryToolbarItem.toolTip",
                                         QStringLiteral("Delete the selected library and move its files to the trash")));
            item->setAction(DeleteAction);
            toolbarItem->setIcon(bundleIcon(QStringLiteral("delete_library")));
        }
    } else if (toolbarItem) {
        toolbarItem->setLabel(text("removeLibraryToolbarItem.label", QStringLiteral("Remove Library")));
        toolbarItem->setToolTip(text("removeLibraryToolbarItem.toolTip",
                                     QStringLiteral("Remove the selected library from the list (hold Alt to delete it)")));
        item->setAction(RemoveAction);
        toolbarItem->setIcon(bundleIcon(QStringLiteral("remove_library")));
    } else if (item) {
        item->setTitle(warning ? text("removeLibraryMenuItem.ellipsisTitle", QStringLiteral("Remove Library\u2026"))
                               : text("removeLibraryMenuItem.title", QStringLiteral("Remove Library")));
    }

    return enabled && m_libraryManager && m_libraryManager->countOfLibraries() > 1 && clickedLibrary()
        && !(isWindowLoaded() && platform::Application::shared().attachedSheet(window()));
}

void VLMainWindowController::removeLibrary(const platform::Value&)
{
    const auto library = clickedLibrary();
    if (!library || !m_libraryManager)
        return;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    m_libraryManager->removeLibrary(library, false, vlmainwindowcontroller_library::removeLibraryWarning(),
                                    [weakSelf](const platform::ErrorPtr& error) {
                                        if (const auto self = weakSelf.lock())
                                            self->presentRemovalError(error);
                                    });
}

void VLMainWindowController::deleteLibrary(const platform::Value&)
{
    const auto library = clickedLibrary();
    if (!library || !m_libraryManager)
        return;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    m_libraryManager->removeLibrary(library, true, true, [weakSelf](const platform::ErrorPtr& error) {
        if (const auto self = weakSelf.lock())
            self->presentRemovalError(error);
    });
}

void VLMainWindowController::presentRemovalError(const platform::ErrorPtr& error)
{
    if (!error || !isWindowLoaded())
        return;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    // The warning's own options report through the removal's handler; a
    // recovery that fails by itself is shown once more, and that is all.
    zr_presentError(*this, error, window(), [weakSelf](const platform::ErrorPtr& recoveryError) {
        const auto self = weakSelf.lock();
        if (!self || !recoveryError || !self->isWindowLoaded())
            return;
        zr_presentError(*self, recoveryError, self->window(), [](const platform::ErrorPtr&) {});
    });
}

// ---- duplicate, shortcut, import, rebuild

bool VLMainWindowController::validate_duplicateLibrary(platform::UserInterfaceItem*)
{
    return clickedLibraryExists();
}

void VLMainWindowController::duplicateLibrary(const platform::Value&)
{
    using namespace vlmainwindowcontroller_library;
    const auto library = clickedLibrary();
    PLATFORM_ASSERT(library);
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    // The copy's extension is never hidden here, so nothing follows the task
    // to set it once the copy exists.
    std::make_shared<VLAddLibraryHelper>()->beginNewLibrarySheetWithName(
        text("duplicateLibraryDefaultName", QStringLiteral("%@ copy"), library->name()),
        text("duplicateLibraryPrompt", QStringLiteral("Duplicate")), window(), nullptr,
        [weakSelf, library](const QUrl& url, bool) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            const auto item = VLDuplicateLibraryListItem::create(library, url.toLocalFile());
            self->addListItem(item, true);
            item->startDuplicatingLibrary();
        });
}

bool VLMainWindowController::validate_createShortcut(platform::UserInterfaceItem*)
{
    return clickedLibraryExists();
}

void VLMainWindowController::createShortcut(const platform::Value&)
{
    const auto library = clickedLibrary();
    if (!library)
        return;
    auto* panel = new platform::FilePanel(platform::FilePanel::Kind::Save, window());
    panel->setNameFieldStringValue(library->name());
    panel->setAllowedFileTypes({QStringLiteral("vlshortcut")});
    const QPointer<platform::FilePanel> guard(panel);
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    panel->beginSheetModalForWindow(window(), [weakSelf, library, guard](int response) {
        const auto self = weakSelf.lock();
        if (self && guard && response == platform::ModalResponseOK) {
            if (const platform::ErrorPtr error =
                    VLShortcutHelper::sharedHelper()->createShortcutForLibrary(*library, guard->URL()))
                zr_presentError(*self, error, self->window(), [](const platform::ErrorPtr&) {});
        }
        if (guard)
            guard->deleteLater();
    });
}

bool VLMainWindowController::validate_importPhotos(platform::UserInterfaceItem*)
{
    return clickedLibraryExists();
}

void VLMainWindowController::importPhotos(const platform::Value&)
{
    using namespace vlmainwindowcontroller_library;
    const auto library = clickedLibrary();
    if (!library)
        return;
    if (const platform::ErrorPtr error =
            VLVersionHelper::sharedVersionHelper()->checkMinimumRequiredVersionForTransferToLibraryOfType(
                IPhotoLibraryType, text("minRequiredVersionAction.importPhotos", QStringLiteral("import photos")))) {
        zr_presentError(*this, error, window(), [](const platform::ErrorPtr&) {});
        return;
    }
    auto* panel = new platform::FilePanel(platform::FilePanel::Kind::Open, window());
    panel->setAllowedFileTypes(VLPhoto::typeIdentifiersValidForImport());
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(true);
    const QPointer<platform::FilePanel> guard(panel);
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    panel->beginSheetModalForWindow(window(), [weakSelf, library, guard](int response) {
        const auto self = weakSelf.lock();
        if (self && guard && response == platform::ModalResponseOK) {
            const auto item = VLPhotoTransferListItem::photoTransferListItemToImportURLs(guard->URLs(), library);
            self->addListItem(item, true);
            // A refused start ran nothing: the item ends with the error shown.
            if (const platform::ErrorPtr error = item->beginTransfer()) {
                self->displayError(error);
                item->setCurrentStage(FinishedStage);
            }
        }
        if (guard)
            guard->deleteLater();
    });
}

QWidget* VLMainWindowController::makeRebuildAccessoryView()
{
    using namespace vlmainwindowcontroller_library;
    auto* container = new QWidget;
    QCheckBox* scavenge =
        makeCheckBox(text("scavengeOrphansCheckboxTitle", QStringLiteral("Scavenge orphaned photos")), container);
    QCheckBox* trash = makeCheckBox(text("includeTrashCheckboxTitle", QStringLiteral("Include photos in trash")), container);
    scavenge->setObjectName(QStringLiteral("scavengeOrphansCheckbox"));
    trash->setObjectName(QStringLiteral("includeTrashCheckbox"));
    // Widgets grow downwards: the box placed above comes first.
    trash->move(0, 0);
    scavenge->move(0, trash->height() + CheckBoxSpacing);
    const int width = std::max(scavenge->width(), trash->width());
    const int height = scavenge->y() + scavenge->height();
    container->setFixedSize(width, height);
    return container;
}

bool VLMainWindowController::validate_rebuildLibrary(platform::UserInterfaceItem*)
{
    return clickedLibraryExists();
}

void VLMainWindowController::rebuildLibrary(const platform::Value&)
{
    using namespace vlmainwindowcontroller_library;
    const auto library = clickedLibrary();
    if (const platform::ErrorPtr error =
            VLVersionHelper::sharedVersionHelper()->checkMinimumRequiredVersionForTransferToLibraryOfType(
                IPhotoLibraryType, text("minRequiredVersionAction.rebuildLibrary", QStringLiteral("rebuild libraries")))) {
        zr_presentError(*this, error, window(), [](const platform::ErrorPtr&) {});
        return;
    }
    PLATFORM_ASSERT(library);
    QWidget* accessory = makeRebuildAccessoryView();
    const QPointer<QCheckBox> scavenge = accessory->findChild<QCheckBox*>(QStringLiteral("scavengeOrphansCheckbox"));
    const QPointer<QCheckBox> trash = accessory->findChild<QCheckBox*>(QStringLiteral("includeTrashCheckbox"));
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    std::make_shared<VLAddLibraryHelper>()->beginNewLibrarySheetWithName(
        text("rebuildLibraryDefaultName", QStringLiteral("%@ (rebuilt)"), library->name()),
        text("rebuildLibraryPrompt", QStringLiteral("Rebuild")), window(), accessory,
        [weakSelf, library, scavenge, trash](const QUrl& url, bool) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            const auto item = VLRebuildListItem::create(library, url.toLocalFile(), scavenge && scavenge->isChecked());
            item->setCopyPhotosInTrash(trash && trash->isChecked());
            self->addListItem(item, true);
            if (const platform::ErrorPtr error = item->beginTransfer()) {
                self->displayError(error);
                item->setCurrentStage(FinishedStage);
            }
        });
}

// ---- reset

bool VLMainWindowController::validate_resetLibrary(platform::UserInterfaceItem*)
{
    return clickedLibraryExists();
}

void VLMainWindowController::resetLibrary(const platform::Value&)
{
    using namespace vlmainwindowcontroller_library;
    const auto library = clickedLibrary();
    if (!library)
        return;
    const auto alert = alertWithMessageText(
        QStringLiteral("Reset Library"),
        platform::format(QStringLiteral("Are you sure you want to reset the library \u201c%@\u201d? This will erase the "
                                        "entire contents of the library and replace it with a new, empty library "
                                        "database"),
                         library->name()),
        {QStringLiteral("Reset"), QStringLiteral("Cancel")});
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    zr_beginSheetModalForWindow(*alert, window(), [weakSelf, library](int returnCode) {
        if (returnCode != FirstButton)
            return;
        if (const auto self = weakSelf.lock())
            self->resetLibraryConfirmed(library);
    });
}

void VLMainWindowController::resetLibraryConfirmed(const std::shared_ptr<VLLibrary>& library)
{
    if (library->isOpen()) {
        // Shown once the question has left the window.
        ZRBeginAlertSheetWithMessage(QStringLiteral("iPhoto Still Running"), window(),
                                     QStringLiteral("The library cannot be reset because it is currently open in "
                                                    "iPhoto. Please quit iPhoto, then try resetting the library again"));
        return;
    }
    platform::ErrorPtr error;
    if (!platform::trashItem(library->path(), nullptr, &error)) {
        displayError(error);
        return;
    }
    if (const QUrl store = library->sqlStoreURL(); store.isLocalFile()) {
        const QString storePath = store.toLocalFile();
        (void)QFile::remove(storePath);
        (void)QFile::remove(storePath + QStringLiteral("-journal"));
    }
    if (m_libraryManager) {
        if (const platform::ErrorPtr createError = m_libraryManager->createLibraryFolderAtPath(library->path()))
            displayError(createError);
    }
    if (const auto archive = library->displayArchive())
        archive->loadWithDefaultOperationInBackground(true, false, nullptr);
}
