// The application delegate's library and debugging actions: populating a
// library, the hidden debug keys, the desktop debug log, archives of a
// library's data files, face-tile regeneration, a library's data files sent
// to support, and the test libraries.
//
// Which library. Every library action takes the main window's selected row
// when the action is sent and acts on it only when it is a library: a task
// or header row never reaches library code, and nothing happens before the
// window exists. The archives and the face tiles also need the library's
// folder on disk.
//
// Archives. "<library name>.tar.bz2" in the desktop folder (made when it is
// missing), the name made safe as one plain file there (VLArchiveFileNames.h)
// and never replacing a file ("<name> 2.tar.bz2" beside an existing one).
// writeAlbumData: limits the archive to AlbumData.xml, given relative to the
// library, and the checksum database, given as its absolute path: the
// archive task refuses every entry that lies outside the library folder, so
// no member can name a file elsewhere.
//
// Task rows follow the task-item contract: named, in "Operations" with the
// image "options", handed their task, added and selected, the task started
// on the shared queue; on the main thread its end sets state 2 and shows the
// completion message once, wherever the user is.
//
// Main thread.

#include "Varnel/Source/Application/VLAppController.h"

#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Commit/VLRegenerateThumbnailsOperation.h"
#include "Varnel/Source/Support/VLArchiveFileNames.h"
#include "Varnel/Source/Support/VLArchiveFilesListItem.h"
#include "Varnel/Source/Support/VLArchiveFilesOperation.h"
#include "Varnel/Source/Support/VLPopulateLibraryListItem.h"
#include "Varnel/Source/Support/VLSupportRequest.h"

#include "SharedParts/SupportRequestPanes/ZRSupportRequestController.h"
#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRStringAdditions.h"
#include "ZRFoundation/ZRToggleLogWriter.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QWidget>

namespace vlappcontroller_debug {

const QString OperationsGroup = QStringLiteral("Operations");
const QString OptionsImage = QStringLiteral("options");
// The object name of each debug key's action: "VLDebugKey.<key>".
const QString DebugKeyPrefix = QStringLiteral("VLDebugKey.");

template <class... A>
QString text(const char* key, const QString& defaultValue, A&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLAppController.") + QLatin1String(key), defaultValue,
                                             std::forward<A>(arguments)...);
}

// A modal alert with one "OK" button.
void showAlert(const QString& title, const QString& message)
{
    platform::Alert alert;
    alert.setMessageText(title);
    alert.setInformativeText(message);
    alert.addButtonWithTitle(text("alert.ok", QStringLiteral("OK")));
    alert.runModal();
}

} // namespace vlappcontroller_debug

namespace {

// The selected row when it is a library; null otherwise and before the window.
std::shared_ptr<VLLibrary> selectedLibraryOf(const VLAppController& delegate)
{
    const auto window = delegate.mainWindowController();
    return window ? window->selectedLibrary() : nullptr;
}

// The selected library when its folder is there.
std::shared_ptr<VLLibrary> selectedExistingLibraryOf(const VLAppController& delegate)
{
    const auto library = selectedLibraryOf(delegate);
    return library && library->libraryExists() ? library : nullptr;
}

// A new archive task of the library into its desktop archive.
std::shared_ptr<VLArchiveFilesOperation> desktopArchiveTask(const std::shared_ptr<VLLibrary>& library)
{
    // A desktop the user never had: made as the XDG folders are.
    (void)platform::StandardPaths::ensureFolder(platform::StandardPaths::desktopFolder(), nullptr);
    return std::make_shared<VLArchiveFilesOperation>(library, VLDesktopArchivePathForLibraryName(library->name()));
}

// The row of an archive task, added, selected and started.
void startArchiveRow(VLAppController& delegate, const QString& name, const std::shared_ptr<VLArchiveFilesOperation>& task)
{
    using namespace vlappcontroller_debug;
    auto item = std::make_shared<VLArchiveFilesListItem>();
    item->setName(name);
    item->setLocalizedActionNoun(text("archiveDataListItem.localizedActionNoun", QStringLiteral("archive")));
    item->setLocalizedActionVerb(text("archiveDataListItem.localizedActionVerb", QStringLiteral("archive")));
    item->setLocalizedActionGerund(text("archiveDataListItem.localizedActionGerund", QStringLiteral("archiving")));
    item->setGroupIdentifier(OperationsGroup);
    item->setIcon(VLListItem::bundleIcon(OptionsImage));
    delegate.addListItem(item, true);
    item->startArchiving(task);
}

} // namespace

platform::ClassBuilder<VLAppController>& addDebugActionMethods(platform::ClassBuilder<VLAppController>& builder)
{
    using C = VLAppController;
    // The delegate validates only what has a validator of its own; every
    // other action it answers stays enabled.
    const auto validate = [](platform::Object& receiver, const std::vector<platform::Value>& arguments) {
        const auto item = arguments.empty() ? nullptr : arguments.front().objectAs<platform::UserInterfaceItem>();
        if (!item || item->action().isEmpty())
            return platform::Value(true);
        const QString validator = QStringLiteral("validate_") + item->action();
        if (!receiver.respondsToSelector(validator))
            return platform::Value(true);
        return receiver.performSelector(validator, {arguments.front()});
    };
    return builder.method(QStringLiteral("validateMenuItem:"), validate)
        .method(QStringLiteral("validateUserInterfaceItem:"), validate)
        .method<&C::validate_populateLibrary>(QStringLiteral("validate_populateLibrary:"))
        .method<&C::populateLibrary>(QStringLiteral("populateLibrary:"))
        .method<&C::toggleDebug>(QStringLiteral("toggleDebug:"))
        .method<&C::archiveLibraryDataFiles>(QStringLiteral("archiveLibraryDataFiles:"))
        .method<&C::writeAlbumData>(QStringLiteral("writeAlbumData:"))
        .method<&C::regenerateFaceThumbnails>(QStringLiteral("regenerateFaceThumbnails:"))
        .method<&C::sendArchiveToSupport>(QStringLiteral("sendArchiveToSupport:"))
        .method<&C::loadTestLibraries>(QStringLiteral("loadTestLibraries:"));
}

const std::vector<std::pair<QString, QString>>& VLAppController::debugKeys()
{
    static const std::vector<std::pair<QString, QString>> keys{
        {QStringLiteral("L"), QStringLiteral("toggleDebug:")},
        {QStringLiteral("I"), QStringLiteral("sendArchiveToSupport:")},
        {QStringLiteral("A"), QStringLiteral("writeAlbumData:")},
        {QStringLiteral("R"), QStringLiteral("reloadWithoutCache:")},
        {QStringLiteral("G"), QStringLiteral("regenerateFaceThumbnails:")},
    };
    return keys;
}

void VLAppController::addListItem(const std::shared_ptr<VLListItem>& item, bool select)
{
    if (m_mainWindowController)
        m_mainWindowController->addListItem(item, select);
}

bool VLAppController::validate_populateLibrary(platform::UserInterfaceItem*)
{
    return selectedLibraryOf(*this) != nullptr;
}

void VLAppController::populateLibrary(const platform::Value&)
{
    using namespace vlappcontroller_debug;
    const auto library = selectedLibraryOf(*this);
    if (!library)
        return;
    auto item = std::make_shared<VLPopulateLibraryListItem>();
    item->setName(platform::format(QStringLiteral("Populating library %@"), library->name()));
    item->setGroupIdentifier(OperationsGroup);
    item->setLibrary(library);
    addListItem(item, true);
}

void VLAppController::addDebugButtons()
{
    using namespace vlappcontroller_debug;
    QWidget* window = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    if (!window)
        return;
    for (const auto& [key, selector] : debugKeys()) {
        if (window->findChild<QAction*>(DebugKeyPrefix + key, Qt::FindDirectChildrenOnly))
            continue;
        // Never in a menu or a toolbar: only the key is there. It goes
        // through the responder chain of the active window, which is the
        // main window whenever its shortcut fires.
        QAction* action = platform::UserInterfaceItem::makeAction(QString(), selector, window);
        action->setObjectName(DebugKeyPrefix + key);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+") + key, QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
}

void VLAppController::toggleDebug(const platform::Value&)
{
    const auto manager = ZRLogManager::defaultManager();
    const auto writer = manager->debugLogWriter();
    if (!writer)
        return;
    QWidget* window = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    if (writer->writingEnabled()) {
        ZRBeginAlertSheet(QStringLiteral("Debug Disabled"), window, QStringLiteral("Debug output has been disabled"));
        writer->setWritingEnabled(false);
        return;
    }
    ZRBeginAlertSheet(QStringLiteral("Debug Enabled"), window,
                      QStringLiteral("Debug output has been enabled.  The debug output will be written to the file "
                                     "\"%@\" on your desktop"),
                      QFileInfo(manager->debugLogPath()).fileName());
    writer->setWritingEnabled(true);
}

void VLAppController::archiveLibraryDataFiles(const platform::Value&)
{
    using namespace vlappcontroller_debug;
    const auto library = selectedExistingLibraryOf(*this);
    if (!library)
        return;
    startArchiveRow(*this, text("archiveDataListItem.name", QStringLiteral("Archiving data files for %@"), library->name()),
                    desktopArchiveTask(library));
}

void VLAppController::writeAlbumData(const platform::Value&)
{
    using namespace vlappcontroller_debug;
    const auto library = selectedExistingLibraryOf(*this);
    if (!library)
        return;
    const auto task = desktopArchiveTask(library);
    QStringList entries;
    // AlbumData.xml relative to the library; the checksum database as it is:
    // the task leaves out, with a log line, any entry outside the library.
    const QString albumData = relativePathForBasePath(QDir::cleanPath(library->albumXMLPath()),
                                                      QDir::cleanPath(library->path()));
    if (!albumData.isEmpty() && platform::isSafeRelativePath(albumData))
        entries << albumData;
    entries << library->checksumDatabasePath();
    task->setFilenames(entries);
    startArchiveRow(*this,
                    text("archiveAlbumDataListItem.name", QStringLiteral("Archiving AlbumData.xml file for %@"),
                         library->name()),
                    task);
}

void VLAppController::regenerateFaceThumbnails(const platform::Value&)
{
    using namespace vlappcontroller_debug;
    const auto library = selectedExistingLibraryOf(*this);
    if (!library)
        return;
    const auto task = std::make_shared<VLRegenerateThumbnailsOperation>(library, std::nullopt);
    auto item = std::make_shared<VLListItem>();
    item->setName(text("regenerateFaceThumbnails.name", QStringLiteral("Regenerate %@ face thumbnails "), library->name()));
    item->setLocalizedActionNoun(text("regenerateFaceThumbnails.localizedActionNoun", QStringLiteral("regeneration")));
    item->setLocalizedActionVerb(text("regenerateFaceThumbnails.localizedActionVerb", QStringLiteral("regenerate")));
    item->setLocalizedActionGerund(
        text("regenerateFaceThumbnails.localizedActionGerund", QStringLiteral("regenerating")));
    item->setGroupIdentifier(OperationsGroup);
    item->setIcon(VLListItem::bundleIcon(OptionsImage));
    // It drives iPhoto: its log tells when iPhoto opened and quit.
    item->setLogIPhotoOpenQuit(true);
    (void)item->createLogFileWithName(
        platform::format(QStringLiteral("Regenerate face thumbnails in '%@'"), library->name()));
    task->setLogger(item->logger());
    item->completeOnMainThreadWhenFinished(task);
    item->setOperation(task);
    addListItem(item, true);
    task->startInBackground();
}

void VLAppController::sendArchiveToSupport(const platform::Value&)
{
    using namespace vlappcontroller_debug;
    const auto library = selectedLibraryOf(*this);
    if (!library)
        return;
    prepareSupportRequestController();
    const auto controller = m_supportRequestController;
    const auto request = VLSupportRequest::create();
    request->setLibraries(supportLibraries());
    request->setMessage(text("sendArchiveRequest.message",
                             QStringLiteral("Sending the library data files for the library \u201c%@\u201d as requested "
                                            "by tech support."),
                             library->name()));
    request->addFileOfType(QStringLiteral("libraryDataFileType"), library);
    controller->setRequest(request);
    controller->showWindow();
}

void VLAppController::loadTestLibraries(const platform::Value&)
{
    using namespace vlappcontroller_debug;
    const QString folder = platform::UserDefaults::standardUserDefaults()->stringForKey(testRepositoryPathKey());
    if (folder.isEmpty()) {
        showAlert(text("noRepositoryPath.title", QStringLiteral("No repository path")),
                  text("noRepositoryPath.message",
                       QStringLiteral("No repository path is set. Set the user default \u201ctestRepositoryPath\u201d to "
                                      "a folder of test libraries.")));
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        showAlert(text("repositoryMissing.title", QStringLiteral("Test repository not found")),
                  text("repositoryMissing.message",
                       QStringLiteral("The folder \u201c%@\u201d named by the user default \u201ctestRepositoryPath\u201d "
                                      "does not exist. No libraries were loaded."),
                       folder));
        return;
    }
    // Loading replaces the list: a folder that lists no libraries would
    // leave the window with none.
    const QString info = QDir(folder).filePath(QStringLiteral("LibraryInfo.plist"));
    platform::ErrorPtr error;
    const platform::Value list = platform::readPropertyListFile(info, nullptr, &error);
    if (!list.value(QStringLiteral("libraries")).isArray() || list.value(QStringLiteral("libraries")).array().empty()) {
        showAlert(text("repositoryEmpty.title", QStringLiteral("No test libraries")),
                  text("repositoryEmpty.message",
                       QStringLiteral("The test repository \u201c%@\u201d has no \u201cLibraryInfo.plist\u201d listing "
                                      "libraries. No libraries were loaded."),
                       folder));
        return;
    }
    if (m_libraryManager)
        m_libraryManager->loadLibrariesFromTestRepository(folder);
}
