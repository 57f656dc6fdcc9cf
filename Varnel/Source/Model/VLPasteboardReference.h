#pragma once

// What a dragged album, event or photo puts on the pasteboard: a reference
// to it by the GUID of its catalogued library, its kind and its `id`, never
// the object itself. Reading one back finds the object again in the display
// snapshot of the library with that GUID, wherever the drag came from; the
// entry means something only to a program that catalogues that library.
//
// The data is a format of our own, read without making any object from it:
//
//   offset  size  content
//        0     4  "VLpb"
//        4     1  format version, 1
//        5     4  kind, a four-character code, most significant byte first:
//                 'albm' album (any kind), 'roll' event, 'phot' photo,
//                 'libr' the catalogued library itself (id 0)
//        9     8  id, signed, least significant byte first
//       17     1  n, the length of the library GUID, 1 to 64
//       18     n  the GUID: ASCII letters, digits, '-', '_' and '.'
//
// Anything else (another length, magic, version or kind, a GUID with other
// bytes) is refused as a whole.
//
// Values: copy freely, any thread. resolve() on the thread of the context
// that the resolver answers.

#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

class VLPasteboardReference
{
public:
    enum class Kind : std::uint32_t {
        Album = platform::fourCC("albm"),
        Event = platform::fourCC("roll"),
        Photo = platform::fourCC("phot"),
        // A catalogued library itself; the id is 0 and plays no part.
        Library = platform::fourCC("libr"),
    };

    // The pasteboard types that carry references.
    static QString albumPasteboardType();  // "com.quillfen.iphoto-album"
    static QString eventPasteboardType();  // "com.quillfen.iphoto-event"
    static QString photoPasteboardType();  // "com.quillfen.varn.photo"

    // The context of the display snapshot of the library with a GUID; null
    // when no such library is catalogued.
    using ContextResolver = std::function<platform::ManagedObjectContext*(const QString& libraryGUID)>;

    VLPasteboardReference(QString libraryGUID, Kind kind, std::int64_t id);

    // The reference in `data`; nothing when the data is not exactly one.
    static std::optional<VLPasteboardReference> fromData(const QByteArray& data);
    // Null when the GUID cannot be carried (see isValidLibraryGUID()).
    QByteArray data() const;

    // 1 to 64 ASCII letters, digits, '-', '_' or '.'.
    static bool isValidLibraryGUID(const QString& libraryGUID);

    const QString& libraryGUID() const { return m_libraryGUID; }
    Kind kind() const { return m_kind; }
    std::int64_t id() const { return m_id; }

    // The object named, fetched by `id` from the entity of the kind
    // ("VLAlbum" with its sub-entities, "VLEvent", "VLPhoto"; a library
    // reference names no object) in the context
    // the resolver gives for the library; null when there is no context, the
    // context's model lacks the entity, the fetch fails or finds nothing.
    platform::ManagedObject* resolve(const ContextResolver& resolver) const;

    bool operator==(const VLPasteboardReference& other) const = default;

private:
    QString m_libraryGUID;
    Kind m_kind;
    std::int64_t m_id;
};
