#pragma once

#include "VLAlbumBase.h"

#include "Platform/Foundation/Value.h"
#include "SharedParts/CoreData/ZROrderedValueProxy.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

class VLAlbumGroup;
class VLScriptAlbum;
class VLScriptObject;

// An album of any kind: plain album, folder, the library album, the trash
// and the other special albums (smart, book and published albums are its
// subclasses). Folders ('fldr') hold other albums (childAlbums), kept in a
// stored order that names each child by its `id`; a folder's photos are the
// union of its children's (refreshPhotosFromChildAlbums()).
//
// An album's path is its group's number followed by the names of its
// folders, top down, and its own name; albumForPath() walks it back.
//
// On the pasteboard an album is a reference to it (VLPasteboardReference,
// type "com.quillfen.iphoto-album") in its catalogued library.
//
// Threads: the context's.
class VLAlbum : public VLAlbumBase
{
    PLATFORM_ENTITY(VLAlbum, VLAlbumBase)
public:
    QString icon() const override;

    // ---- order of the children: each is named by its id

    platform::ManagedObject* objectInOrderedValueForKey(
        const QString& key, const platform::Value& identifier,
        const std::vector<platform::ManagedObject*>& objects) const override;
    platform::ManagedObject* objectInOrderedValueForKeyWithIdentifier(const QString& key,
                                                                      const platform::Value& identifier) const override;
    platform::Value identiferForObject(platform::ManagedObject* object, const QString& key) override;

    // The album's proxy in the photo application's scripting; null when the
    // registered class is another.
    std::shared_ptr<VLScriptAlbum> scriptAlbum();

    // The live ordered view of childAlbums.
    ZROrderedValueProxy orderedAlbums();
    // The child albums in their order, as they are now.
    std::vector<VLAlbum*> orderedChildAlbums();
    // Makes these the child albums, in this order.
    void setOrderedAlbums(const std::vector<VLAlbum*>& albums);
    // Every album below this one, depth first in pre-order.
    std::vector<VLAlbum*> orderedRecursiveChildAlbums();
    // These albums, each followed by every album below it, depth first in
    // pre-order. Walked without recursion, so nesting may be as deep as a
    // library has albums; an album met again (a loop of parents) is listed
    // once and not entered again.
    static std::vector<VLAlbum*> albumsWithDescendants(const std::vector<VLAlbum*>& albums);

    // ---- the album outline
    std::vector<VLContainer*> children() override;
    // Only folders are not leaves.
    bool isLeaf() const override;
    // "name (visible photo count)".
    QString displayTitle() const override;
    // Albums, folders, smart albums and the library's own collections, except
    // the selected-event album.
    bool isCopiableAlbum() const override;
    // The group of the album or of its top folder.
    VLAlbumGroup* rootAlbumGroup() const override;

    // A folder's photo lists become the union of its children's (each id
    // once, in no defined order), nested folders first; other albums are left
    // as they are. The kept ordered photos are not dropped. Walked without
    // recursion; a folder inside a loop of parents is refreshed once.
    void refreshPhotosFromChildAlbums();
    // The group's number (a number) followed by the folders' names and the
    // album's own name. Empty when the top album belongs to no group.
    platform::ValueArray albumPath() const;
    // The album at `path` below these groups: the group whose id is the
    // first element, then at each level the first child, in order, whose
    // name is the next element. Null as soon as a step finds nothing.
    static VLAlbum* albumForPath(const std::vector<VLAlbumGroup*>& groups, const platform::ValueArray& path);

    // What the photo application is given to make the album; smart albums
    // answer their archived conditions.
    virtual QByteArray archiverData() const;

    // ---- pasteboard

    static QStringList readableTypesForPasteboard();
    static QStringList writableTypesForPasteboard();
    // The album of the display snapshot that the data names; null for data
    // that is no album reference of that type, or names no album of a
    // catalogued library. The resolver defaults to the shared services'.
    static VLAlbum* albumFromPasteboardPropertyList(const QByteArray& data, const QString& type,
                                                    const VLPasteboardReference::ContextResolver& resolver = {});
    // The reference's data, whatever the type; null when the album's
    // snapshot belongs to no catalogued library.
    QByteArray pasteboardPropertyListForType(const QString& type) const;
    // Nothing when the album's snapshot belongs to no catalogued library.
    std::optional<VLPasteboardReference> pasteboardReference() const;
};
