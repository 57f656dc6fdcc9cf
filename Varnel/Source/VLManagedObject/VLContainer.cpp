#include "Varnel/Source/VLManagedObject/VLContainer.h"

const platform::EntityClass& VLContainer::staticClass()
{
    // Abstract: containers are inserted as albums or events, never as containers.
    static const platform::EntityClass cls(platform::ClassBuilder<VLContainer>(QStringLiteral("VLContainer")), nullptr);
    return cls;
}
PLATFORM_REGISTER_CLASS(VLContainer);

QString VLContainer::entityNameForAlbumType(platform::FourCharCode type)
{
    using platform::fourCC;
    switch (type.value()) {
    case fourCC("book"):
        return QStringLiteral("VLBookAlbum");
    case fourCC("flag"):
    case fourCC("lstM"):
    case fourCC("smrt"):
        return QStringLiteral("VLSmartAlbum");
    case fourCC("pubs"):
    case fourCC("subs"):
        return QStringLiteral("VLPublishedAlbum");
    case fourCC("roll"):
        return QStringLiteral("VLEvent");
    default:
        return QStringLiteral("VLAlbum");
    }
}
