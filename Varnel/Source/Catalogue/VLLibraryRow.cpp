// VLLibrary as a row of the source list: what the row shows, the drops it
// takes, and the library on the pasteboard.

#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLTransferItemFactory.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/OperationQueue.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace vllibraryrow {

// What a dragged pasteboard amounts to for a library row.
struct Drop
{
    enum class Kind { None, CopyAlbums, CopyPhotos, Merge, Import };
    Kind kind = Kind::None;
    std::vector<VLManagedObject*> albumsAndEvents;
    std::vector<VLPhoto*> photos;
    QString libraryPath;  // Merge: the dropped library folder
    QList<QUrl> urls;     // Import
};

// The GUID of the library whose display snapshot holds the object: the
// snapshot's library when it has one, else the library the reference names
// (the object was found in that library's display snapshot).
QString owningLibraryGUID(const VLManagedObject& object, const VLPasteboardReference& reference)
{
    if (const auto archive = object.archive()) {
        if (const auto library = archive->library())
            return library->GUID();
    }
    return reference.libraryGUID();
}

// Reads every item of the type as an object of another library than
// `ownGUID`; false when one is no reference, is not found, or is of that library.
template<typename Object, typename Reader>
bool readForeignObjects(const QMimeData& pasteboard, const QString& type, const QString& ownGUID, Reader reader,
                        std::vector<Object*>& objects)
{
    for (const QByteArray& data : platform::Pasteboard::readItems(pasteboard, type)) {
        const std::optional<VLPasteboardReference> reference = VLPasteboardReference::fromData(data);
        if (!reference)
            return false;
        Object* object = reader(data, type);
        if (!object || owningLibraryGUID(*object, *reference) == ownGUID)
            return false;
        objects.push_back(object);
    }
    return true;
}

Drop judgeDrop(const VLLibrary& library, const QMimeData& pasteboard)
{
    Drop drop;
    const QString albumType = VLPasteboardReference::albumPasteboardType();
    const QString eventType = VLPasteboardReference::eventPasteboardType();
    const QString photoType = VLPasteboardReference::photoPasteboardType();
    const QString firstObjectType =
        platform::Pasteboard::firstTypeWithItems(pasteboard, {albumType, photoType, eventType});
    const bool hasContainers = !platform::Pasteboard::firstTypeWithItems(pasteboard, {albumType, eventType}).isNull();

    if (!firstObjectType.isNull()) {
        // Albums and events go together; photos only when neither was dragged.
        if (hasContainers) {
            std::vector<VLManagedObject*> objects;
            const auto readAlbum = [](const QByteArray& data, const QString& type) -> VLManagedObject* {
                return VLAlbum::albumFromPasteboardPropertyList(data, type);
            };
            const auto readEvent = [](const QByteArray& data, const QString& type) -> VLManagedObject* {
                return VLEvent::eventFromPasteboardPropertyList(data, type);
            };
            if (!readForeignObjects(pasteboard, albumType, library.GUID(), readAlbum, objects)
                || !readForeignObjects(pasteboard, eventType, library.GUID(), readEvent, objects) || objects.empty())
                return drop;
            drop.albumsAndEvents = std::move(objects);
            drop.kind = Drop::Kind::CopyAlbums;
            return drop;
        }
        std::vector<VLPhoto*> photos;
        const auto readPhoto = [](const QByteArray& data, const QString& type) {
            return VLPhoto::photoFromPasteboardPropertyList(data, type);
        };
        if (!readForeignObjects(pasteboard, photoType, library.GUID(), readPhoto, photos) || photos.empty())
            return drop;
        drop.photos = std::move(photos);
        drop.kind = Drop::Kind::CopyPhotos;
        return drop;
    }

    if (!platform::Pasteboard::hasURLs(pasteboard))
        return drop;
    const QList<QUrl> urls = platform::Pasteboard::fileURLs(pasteboard);
    QList<QUrl> libraries;
    QList<QUrl> others;
    VLLibrary::separateFileURLs(urls, &libraries, &others);
    if (!libraries.isEmpty()) {
        // One other library folder and nothing else.
        if (!others.isEmpty() || libraries.size() != 1)
            return drop;
        // The library itself, however the dropped path reaches it, is no
        // merge. The path is judged as the system follows it: cleaning its
        // text first would drop "link/.." and name another folder.
        const QString dropped = libraries.front().toLocalFile();
        if (VLLibraryIdentity::isSameLibrary(dropped, library.path()))
            return drop;
        drop.libraryPath = VLLibraryIdentity::canonicalPath(dropped);
        drop.kind = Drop::Kind::Merge;
        return drop;
    }
    if (others.isEmpty())
        return drop;
    for (const QUrl& url : others) {
        if (!QFileInfo(url.toLocalFile()).isDir() && !VLPhoto::isURLValidForImport(url))
            return drop;
    }
    drop.urls = others;
    drop.kind = Drop::Kind::Import;
    return drop;
}

QIcon libraryIcon()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    return VLListItem::sharedIcon(QStringLiteral("library"), [] {
        const auto bundle = platform::Bundle::main();
        for (const QString& type : {QStringLiteral("png"), QStringLiteral("svg")}) {
            const QString path = bundle->pathForResource(QStringLiteral("library"), type);
            if (!path.isNull())
                return QIcon(path);
        }
        return QIcon();
    });
}

} // namespace vllibraryrow

// ---- the row

QString VLLibrary::groupIdentifier() const
{
    return QStringLiteral("iPhoto Libraries");
}

bool VLLibrary::canEditName() const
{
    return !isOpen();
}

QString VLLibrary::statusMessage() const
{
    const auto manager = libraryManager();
    if (manager && manager->libraryBeingOpened().get() == this)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibrary.statusMessage.opening"),
                                                 QStringLiteral("Opening\u2026"));
    if (isOpen())
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibrary.statusMessage.open"), QStringLiteral("Open"));
    return QString();
}

QColor VLLibrary::nameColor() const
{
    return libraryExists() ? VLListItem::nameColor() : QColor(Qt::red);
}

QIcon VLLibrary::icon() const
{
    return vllibraryrow::libraryIcon();
}

// ---- drops

platform::DragOperation VLLibrary::validateDrop(const platform::DraggingInfo& info) const
{
    return vllibraryrow::judgeDrop(*this, info.draggingPasteboard()).kind == vllibraryrow::Drop::Kind::None
        ? platform::DragOperation::None
        : platform::DragOperation::Copy;
}

bool VLLibrary::acceptDrop(const platform::DraggingInfo& info, std::shared_ptr<VLListItem>* newListItem,
                           platform::ErrorPtr* error)
{
    using Kind = vllibraryrow::Drop::Kind;
    if (error)
        *error = nullptr;
    vllibraryrow::Drop drop = vllibraryrow::judgeDrop(*this, info.draggingPasteboard());
    if (drop.kind == Kind::None)
        return false;

    const auto factory = VLTransferItemFactory::registered();
    if (!factory) {
        if (error)
            *error = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLLibrary.drop.noTransfer"),
                QStringLiteral("Photos cannot be copied, imported or merged in this version.")));
        return false;
    }
    const auto self = std::static_pointer_cast<VLLibrary>(shared_from_this());

    std::shared_ptr<VLListItem> item;
    switch (drop.kind) {
    case Kind::CopyAlbums:
        item = factory->photoTransferListItemToCopyAlbums(drop.albumsAndEvents, self);
        break;
    case Kind::CopyPhotos:
        item = factory->photoTransferListItemToCopyPhotos(drop.photos, self);
        break;
    case Kind::Import:
        item = factory->photoTransferListItemToImportURLs(drop.urls, self);
        break;
    case Kind::Merge: {
        const auto manager = libraryManager();
        if (!manager)
            return false;
        const std::weak_ptr<VLLibrary> weakSelf = self;
        const auto added = manager->addLibrariesFromPaths(
            {drop.libraryPath}, [weakSelf](const platform::ErrorPtr& addError) {
                if (const auto library = weakSelf.lock())
                    library->displayError(addError, nullptr);
            });
        // Never a merge of the library into itself.
        if (added.empty() || added.count(self))
            return false;
        item = factory->mergeListItem(std::vector<std::shared_ptr<VLLibrary>>(added.begin(), added.end()), self);
        // A merge waits in its settings stage for the user.
        if (item && newListItem)
            *newListItem = item;
        return item != nullptr;
    }
    case Kind::None:
        return false;
    }
    if (!item)
        return false;
    if (newListItem)
        *newListItem = item;
    // Started after this call returns; the queued block keeps the item and
    // the library until it has run.
    platform::OperationQueue::mainQueue()->addOperationWithBlock([self, item, factory] {
        if (const platform::ErrorPtr startError = factory->beginTransfer(item)) {
            self->displayError(startError, nullptr);
            factory->setCurrentStage(item, VLTransferItemFactory::finishedStage);
        }
    });
    return true;
}

// ---- the pasteboard

QString VLLibrary::pasteboardType()
{
    return QStringLiteral("com.quillfen.varn.library");
}

QByteArray VLLibrary::pasteboardPropertyListForType(const QString& type) const
{
    if (type != pasteboardType())
        return {};
    return VLPasteboardReference(GUID(), VLPasteboardReference::Kind::Library, 0).data();
}

std::shared_ptr<VLLibrary> VLLibrary::libraryFromPasteboardPropertyList(const QByteArray& data, const QString& type,
                                                                      const std::shared_ptr<VLLibraryManager>& manager)
{
    if (type != pasteboardType())
        return nullptr;
    const std::optional<VLPasteboardReference> reference = VLPasteboardReference::fromData(data);
    if (!reference || reference->kind() != VLPasteboardReference::Kind::Library)
        return nullptr;
    const auto catalogue = manager ? manager : VLLibraryManager::sharedManager();
    return catalogue ? catalogue->libraryWithGUID(reference->libraryGUID()) : nullptr;
}

std::vector<std::shared_ptr<VLLibrary>> VLLibrary::librariesFromPasteboard(const QMimeData& pasteboard,
                                                                         const std::shared_ptr<VLLibraryManager>& manager)
{
    std::vector<std::shared_ptr<VLLibrary>> libraries;
    const QString type = pasteboardType();
    for (const QByteArray& item : platform::Pasteboard::readItems(pasteboard, type)) {
        auto library = libraryFromPasteboardPropertyList(item, type, manager);
        if (library && std::find(libraries.begin(), libraries.end(), library) == libraries.end())
            libraries.push_back(std::move(library));
    }
    return libraries;
}

// ---- the virtual library takes no drops

QString VLVirtualLibrary::statusMessage() const
{
    return virtualStatusMessage();
}

platform::DragOperation VLVirtualLibrary::validateDrop(const platform::DraggingInfo& /*info*/) const
{
    return platform::DragOperation::None;
}

bool VLVirtualLibrary::acceptDrop(const platform::DraggingInfo& /*info*/, std::shared_ptr<VLListItem>* /*newListItem*/,
                                  platform::ErrorPtr* /*error*/)
{
    return false;
}
