#include "Varnel/Source/VLManagedObject/VLEvent.h"

#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Format.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Model/VLEventDateFormatter.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include <QtCore/QRegularExpression>

PLATFORM_DEFINE_ENTITY_CLASS(VLEvent);

void VLEvent::awakeFromInsert()
{
    VLEventBase::awakeFromInsert();
    setPrimitiveTypeValue(static_cast<std::int32_t>(platform::fourCC("roll").value()));
}

QString VLEvent::localizedObjectType() const
{
    const platform::Value word =
        VLContainerServices::shared()->infoValueForObject(*this, QStringLiteral("localizedEventString"), true);
    return word.isString() ? word.string() : QString();
}

void VLEvent::setCachedOrderedPhotos(std::optional<std::vector<VLPhoto*>> photos)
{
    VLEventBase::setCachedOrderedPhotos(std::move(photos));
    if (!cachedOrderedPhotos())
        return;
    const std::int64_t eventID = idValue();
    for (VLPhoto* photo : *cachedOrderedPhotos()) {
        photo->setEvent(this);
        // Only a real change is recorded, so that looking at an event's
        // photos does not make them changed.
        if (photo->eventID() != eventID)
            photo->setEventIDValue(eventID);
    }
}

QString VLEvent::icon() const
{
    return VLContainerServices::shared()->iconNameForContainer(*this);
}

QString VLEvent::displayTitle() const
{
    return platform::format("%@ (%ld)", displayName(), static_cast<long>(visiblePhotoCount()));
}

void VLEvent::updateDisplayNameForVersion(const ZRVersionNumber* version)
{
    static const QRegularExpression rollName(QStringLiteral("^Roll [0-9]+$"));
    const std::uint32_t major = version ? version->majorVersionNumber() : 0;
    const QString storedName = name();
    QString shown = storedName;
    if (storedName.isEmpty() || ((major == 7 || major == 8) && rollName.match(storedName).hasMatch())) {
        const std::optional<platform::Date> eventDate = date();
        shown = eventDate ? eventDateFormatter()->stringFromDate(*eventDate) : QString();
    }
    setDisplayName(shown);
    setSmartAlbumFilterName(major >= 9 ? storedName : shown);
}

QStringList VLEvent::readableTypesForPasteboard()
{
    return {VLPasteboardReference::eventPasteboardType()};
}

QStringList VLEvent::writableTypesForPasteboard()
{
    return {VLPasteboardReference::eventPasteboardType()};
}

VLEvent* VLEvent::eventFromPasteboardPropertyList(const QByteArray& data, const QString& type,
                                                  const VLPasteboardReference::ContextResolver& resolver)
{
    return dynamic_cast<VLEvent*>(objectFromPasteboardData(data, type, VLPasteboardReference::eventPasteboardType(),
                                                           VLPasteboardReference::Kind::Event, resolver));
}

QByteArray VLEvent::pasteboardPropertyListForType(const QString&) const
{
    const std::optional<VLPasteboardReference> reference = pasteboardReference();
    return reference ? reference->data() : QByteArray();
}

std::optional<VLPasteboardReference> VLEvent::pasteboardReference() const
{
    return pasteboardReferenceOfKind(VLPasteboardReference::Kind::Event);
}

std::shared_ptr<platform::DateFormatter> VLEvent::eventDateFormatter()
{
    return vl_eventDateFormatter();
}

const QStringList& VLEvent::placeKeys()
{
    // An event's place levels are the user place keys, widest first.
    return VLPlace::allUserPlaceKeys();
}

std::shared_ptr<VLScriptEvent> VLEvent::scriptEvent()
{
    return std::dynamic_pointer_cast<VLScriptEvent>(scriptObject());
}
