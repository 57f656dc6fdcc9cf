#include "Varnel/Source/Catalogue/VLShortcutHelper.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryBookmark.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"

#include "EventGlue/CUAlias.h"

#include "ZRFoundation/ZRDictionaryAdditions.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"

namespace vlshortcuthelper {

const QString PathKey = QStringLiteral("ShortcutPath");
const QString BookmarkKey = QStringLiteral("ShortcutBookmarkData");
const QString AliasKey = QStringLiteral("ShortcutAlias");

QByteArray dataValue(const platform::ValueDictionary& dictionary, const QString& key)
{
    const auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isData() ? found->second.toData() : QByteArray();
}

} // namespace vlshortcuthelper

const platform::Class& VLShortcutHelper::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLShortcutHelper>(QStringLiteral("VLShortcutHelper")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLShortcutHelper);

std::shared_ptr<VLShortcutHelper> VLShortcutHelper::sharedHelper()
{
    static const std::shared_ptr<VLShortcutHelper> helper = std::make_shared<VLShortcutHelper>();
    return helper;
}

platform::ErrorPtr VLShortcutHelper::createShortcutForLibrary(const VLLibrary& library, const QUrl& url) const
{
    platform::ValueDictionary shortcut{{vlshortcuthelper::PathKey, platform::Value(library.path())}};
    if (const QByteArray bookmark = library.bookmarkData(); !bookmark.isEmpty())
        shortcut[vlshortcuthelper::BookmarkKey] = platform::Value(bookmark);
    platform::ErrorPtr error;
    (void)writeToFile(shortcut, url.toLocalFile(), true, &error);
    return error;
}

QString VLShortcutHelper::libraryPathFromShortcutAtURL(const QUrl& url, platform::ErrorPtr* error)
{
    platform::ErrorPtr readError;
    const std::optional<platform::ValueDictionary> shortcut = dictionaryWithContentsOfURL(url, 0, &readError);
    if (!shortcut) {
        if (error)
            *error = readError;
        return {};
    }

    QString path;
    // Only bytes of our own format can be resolved here; a Mac's bookmark or
    // alias in a shortcut made there leaves the path to go by.
    if (const QByteArray bookmark = vlshortcuthelper::dataValue(*shortcut, vlshortcuthelper::BookmarkKey);
        !bookmark.isEmpty() && !VLLibraryBookmark::recordedPath(bookmark).isNull()) {
        const VLLibraryBookmark::Resolution resolution =
            VLLibraryBookmark::resolve(bookmark, VLLibrary::isValidLibraryAtPath, VLLibrary::bookmarkSearchTimeLimit());
        if (resolution.path.isEmpty()) {
            if (error) {
                *error = resolution.error ? resolution.error
                                          : errorWithDescription(QStringLiteral("The library folder could not be found"));
            }
            return {};
        }
        path = resolution.path;
    }
    if (path.isEmpty()) {
        if (const QByteArray alias = vlshortcuthelper::dataValue(*shortcut, vlshortcuthelper::AliasKey);
            !alias.isEmpty()) {
            CUAlias record(alias);
            if (record.isOwnRecord())
                path = record.resolveAlias();
        }
    }
    if (path.isEmpty()) {
        const auto found = shortcut->find(vlshortcuthelper::PathKey);
        if (found != shortcut->end() && found->second.isString())
            path = found->second.string();
    }
    if (path.isEmpty() && error) {
        *error = errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLShortcutHelper.noPathError"),
            QStringLiteral("Could not find a library path in the shortcut file")));
    }
    return path;
}

std::shared_ptr<VLLibrary> VLShortcutHelper::openShortcutAtURL(const QUrl& url,
                                                               const std::shared_ptr<VLLibraryManager>& manager,
                                                               const CompletionHandler& completionHandler) const
{
    platform::ErrorPtr error;
    std::shared_ptr<VLLibrary> library;
    const QString path = libraryPathFromShortcutAtURL(url, &error);
    if (!path.isEmpty() && manager) {
        library = manager->libraryWithPath(path, false, false, nullptr);
        if (!library) {
            if (VLLibrary::isValidLibraryAtPath(path)) {
                library = manager->libraryWithPath(path, true, false, &error);
                if (!library && !error)
                    error = errorWithDescription(QStringLiteral("The library at %1 could not be added").arg(path));
            } else {
                error = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLShortcutHelper.invalidLibraryError"),
                    QStringLiteral("The item at the path %@ is not a valid iPhoto library"), path));
            }
        }
    }

    if (library && !error) {
        auto task = std::make_shared<VLOpenLibraryOperation>(library, true, true);
        if (completionHandler) {
            const std::weak_ptr<VLOpenLibraryOperation> weakTask = task;
            task->setCompletionBlock([weakTask, completionHandler] {
                const auto finished = weakTask.lock();
                completionHandler(finished ? finished->operationError() : nullptr);
            });
        }
        task->startInBackground();
        return library;
    }

    if (completionHandler) {
        if (!error)
            error = errorWithDescription(QStringLiteral("No library catalogue to open the shortcut with"));
        completionHandler(errorWithDomainCodeDescriptionRecoverySuggestion(
            VLErrorDomain, VLShortcutOpenError,
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLShortcutHelper.openError"),
                                              QStringLiteral("Couldn't open shortcut")),
            error->localizedDescription()));
    }
    return nullptr;
}
