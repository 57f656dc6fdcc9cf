#pragma once

#include "VLEventBase.h"

#include "Varnel/Source/Model/VLPasteboardReference.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <memory>

namespace platform {
class DateFormatter;
}
class VLScriptEvent;
class VLScriptObject;
class ZRVersionNumber;

// An event of the photo application (container type 'roll', set when it is
// inserted). Its shown name is its name, or its date when the name is empty
// or, in libraries of versions 7 and 8, a roll name such as "Roll 12".
// Photos learn their event when the event's ordered photos are computed or
// set.
//
// On the pasteboard an event is a reference to it (VLPasteboardReference,
// type "com.quillfen.iphoto-event") in its catalogued library.
//
// Threads: the context's; placeKeys() and eventDateFormatter() any thread.
class VLEvent : public VLEventBase
{
    PLATFORM_ENTITY(VLEvent, VLEventBase)
public:
    void awakeFromInsert() override;

    // The word the library's application uses for an event (the version
    // table's "localizedEventString"); null when the table has none.
    QString localizedObjectType() const override;

    // Also points every photo at this event (event() and eventID).
    void setCachedOrderedPhotos(std::optional<std::vector<VLPhoto*>> photos) override;

    // The event's proxy in the photo application's scripting; null when the
    // registered class is another.
    std::shared_ptr<VLScriptEvent> scriptEvent();

    // ---- the album outline
    QString icon() const override;
    bool isCopiableAlbum() const override { return true; }
    std::vector<VLContainer*> children() override { return {}; }
    bool isLeaf() const override { return true; }
    // "displayName (visible photo count)".
    QString displayTitle() const override;

    // Sets displayName and smartAlbumFilterName for a library of `version`
    // (none: major version 0).
    void updateDisplayNameForVersion(const ZRVersionNumber* version);

    // ---- pasteboard

    static QStringList readableTypesForPasteboard();
    static QStringList writableTypesForPasteboard();
    // The event of the display snapshot that the data names; null for data
    // that is no event reference of that type, or names no event of a
    // catalogued library. The resolver defaults to the shared services'.
    static VLEvent* eventFromPasteboardPropertyList(const QByteArray& data, const QString& type,
                                                    const VLPasteboardReference::ContextResolver& resolver = {});
    QByteArray pasteboardPropertyListForType(const QString& type) const;
    std::optional<VLPasteboardReference> pasteboardReference() const;

    // The calling thread's formatter of event dates.
    static std::shared_ptr<platform::DateFormatter> eventDateFormatter();
    // The place levels of an event, widest first: "ocean", "country",
    // "province", "county", "city", "neighborhood", "aoi", "poi".
    static const QStringList& placeKeys();
};
