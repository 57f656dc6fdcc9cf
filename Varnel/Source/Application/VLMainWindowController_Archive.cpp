// The main window's command that archives a library's data files for
// support ("Archive Data Files", archiveLibraryDataFiles:).
//
// Enabled when the clicked item of the library list (the row clicked for a
// context menu, else the selected one) is a library whose folder is on disk;
// the command acts on that library and does nothing for any other row, so a
// task row never reaches library code.
//
// The archive is named after the library in the desktop folder (made when it
// is missing), kept a plain file there whatever the name holds
// (VLArchiveFileNames.h), and never replaces a file: an existing
// "My Photos.tar.bz2" leaves it alone and writes "My Photos 2.tar.bz2". The
// task shows as a cancellable row "Archiving data files for <name>" in
// "Operations", selected, with the image "options" and no log file.
//
// Main thread.

#include "Varnel/Source/Application/VLMainWindowController.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Support/VLArchiveFileNames.h"
#include "Varnel/Source/Support/VLArchiveFilesListItem.h"
#include "Varnel/Source/Support/VLArchiveFilesOperation.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/StandardPaths.h"

namespace vlmainwindowcontroller_archive {

template <class... A>
QString text(const char* key, const QString& defaultValue, A&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMainWindowController.archiveFilesListItem.")
                                                 + QLatin1String(key),
                                             defaultValue, std::forward<A>(arguments)...);
}

} // namespace vlmainwindowcontroller_archive

platform::ClassBuilder<VLMainWindowController>& VLMainWindowController::addArchiveActionMethods(
    platform::ClassBuilder<VLMainWindowController>& builder)
{
    using namespace vlmainwindowcontroller_archive;
    builder.method(QStringLiteral("validate_archiveLibraryDataFiles:"),
                   [](platform::Object& receiver, const std::vector<platform::Value>&) {
                       return platform::Value(static_cast<VLMainWindowController&>(receiver).clickedLibraryExists());
                   });
    return builder.method(
        QStringLiteral("archiveLibraryDataFiles:"), [](platform::Object& receiver, const std::vector<platform::Value>&) {
            auto& controller = static_cast<VLMainWindowController&>(receiver);
            const auto library = controller.maintainedLibrary();
            if (!library)
                return platform::Value();
            // A desktop the user never had: made as the XDG folders are.
            (void)platform::StandardPaths::ensureFolder(platform::StandardPaths::desktopFolder(), nullptr);
            auto operation = std::make_shared<VLArchiveFilesOperation>(
                library, VLDesktopArchivePathForLibraryName(library->name()));
            auto item = std::make_shared<VLArchiveFilesListItem>();
            item->setName(text("name", QStringLiteral("Archiving data files for %@"), library->name()));
            item->setLocalizedActionNoun(text("localizedActionNoun", QStringLiteral("archive")));
            item->setLocalizedActionVerb(text("localizedActionVerb", QStringLiteral("archive")));
            item->setLocalizedActionGerund(text("localizedActionGerund", QStringLiteral("archiving")));
            item->setGroupIdentifier(QStringLiteral("Operations"));
            item->setIcon(VLListItem::bundleIcon(QStringLiteral("options")));
            controller.addListItem(item, true);
            item->startArchiving(operation);
            return platform::Value();
        });
}
