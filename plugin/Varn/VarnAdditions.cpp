#include "plugin/Varn/VarnAdditions.h"

#include "plugin/Varn/VarnHost.h"
#include "plugin/Varn/VarnRecords.h"

#include <exception>
#include <string>

extern "C" {
extern int varnMajorVersionNumber;
}

namespace varn {

namespace {

using AdditionBody = VarnHostValue* (*)(const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count);

// An accessor as the host calls it: nothing it throws crosses into the host.
template <AdditionBody Body>
VarnHostValue* additionMethod(void*, const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    try {
        return Body(receiver, arguments, count);
    } catch (const std::exception& exception) {
        log(std::string("a scripting accessor failed: ") + exception.what());
    } catch (...) {
        log("a scripting accessor failed");
    }
    return nullptr;
}

bool additionTruth(const VarnHostValue* value)
{
    switch (host->kind(value)) {
    case VarnHostValueBoolean:
        return host->booleanValue(value) != 0;
    case VarnHostValueInteger:
        return host->integerValue(value) != 0;
    default:
        return false;
    }
}

const VarnHostValue* additionArgument(const VarnHostValue* const* arguments, size_t count)
{
    return count > 0 && arguments ? arguments[0] : nullptr;
}

// A photo's photo-info record, for photo proxies only; nothing otherwise.
HostValue additionPhotoInfo(const VarnHostValue* receiver)
{
    if (host->kind(receiver) != VarnHostValueObject || !host->respondsToSelector(receiver, "photoInfo"))
        return HostValue();
    const HostValue className = HostValue::string("IPPhotoObjCProxy");
    if (!additionTruth(send(receiver, "isKindOfClass:", {className.get()}).get()))
        return HostValue();
    return send(receiver, "photoInfo");
}

// The version of a photo proxy on iPhoto 9; nothing before or for anything else.
HostValue additionVersion(const VarnHostValue* receiver)
{
    if (varnMajorVersionNumber < 9)
        return HostValue();
    const HostValue record = additionPhotoInfo(receiver);
    return hostRecordField(record.get(), "IPhoto9PhotoInfo", "version");
}

VarnHostValue* additionBoolean(bool value)
{
    return host->makeBoolean(value ? 1 : 0);
}

// ---- varnHidden: iPhoto 9 asks the version; iPhoto 8 reads the photo row's flag

VarnHostValue* varnHidden(const VarnHostValue* receiver, const VarnHostValue* const*, size_t)
{
    if (varnMajorVersionNumber >= 9) {
        const HostValue version = additionVersion(receiver);
        return additionBoolean(version && additionTruth(send(version.get(), "isHidden").get()));
    }
    const HostValue record = additionPhotoInfo(receiver);
    const HostValue row = hostRecordField(record.get(), "IPhoto8PhotoInfo", "photoRow");
    const HostValue hidden = hostRecordField(row.get(), "IPhoto8PhotoRow", "hidden");
    return additionBoolean(additionTruth(hidden.get()));
}

// Setting it on iPhoto 8 has no effect.
VarnHostValue* setVarnHidden(const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    const HostValue version = additionVersion(receiver);
    if (version) {
        const HostValue value = HostValue(additionBoolean(additionTruth(additionArgument(arguments, count))));
        send(version.get(), "setIsHidden:", {value.get()});
    }
    return nullptr;
}

// ---- varnFlagged: iPhoto 9 only

VarnHostValue* varnFlagged(const VarnHostValue* receiver, const VarnHostValue* const*, size_t)
{
    const HostValue version = additionVersion(receiver);
    return additionBoolean(version && additionTruth(send(version.get(), "isFlagged").get()));
}

VarnHostValue* setVarnFlagged(const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    const HostValue version = additionVersion(receiver);
    if (version) {
        const HostValue value = HostValue(additionBoolean(additionTruth(additionArgument(arguments, count))));
        send(version.get(), "setIsFlagged:", {value.get()});
    }
    return nullptr;
}

// ---- varnAlbumAnnotation: the attribute "AAnnotation"

VarnHostValue* varnAlbumAnnotation(const VarnHostValue* receiver, const VarnHostValue* const*, size_t)
{
    if (!host->respondsToSelector(receiver, "attributeForKey:"))
        return nullptr;
    const HostValue key = HostValue::string("AAnnotation");
    return send(receiver, "attributeForKey:", {key.get()}).release();
}

VarnHostValue* setVarnAlbumAnnotation(const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    if (!host->respondsToSelector(receiver, "setAttribute:forKey:"))
        return nullptr;
    const HostValue key = HostValue::string("AAnnotation");
    send(receiver, "setAttribute:forKey:", {additionArgument(arguments, count), key.get()});
    return nullptr;
}

// ---- varnSortOrder

VarnHostValue* varnSortOrder(const VarnHostValue* receiver, const VarnHostValue* const*, size_t)
{
    if (!host->respondsToSelector(receiver, "sortOrder"))
        return nullptr;
    return send(receiver, "sortOrder").release();
}

VarnHostValue* setVarnSortOrder(const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    const VarnHostValue* order = additionArgument(arguments, count);
    const HostValue no(host->makeBoolean(0));
    if (host->respondsToSelector(receiver, "sortBy:direction:honorRolls:applyCurrentSort:")) {
        const HostValue direction(host->makeInteger(1));
        send(receiver, "sortBy:direction:honorRolls:applyCurrentSort:", {order, direction.get(), no.get(), no.get()});
    } else if (host->respondsToSelector(receiver, "sortBy:ascending:honorRolls:applyCurrentSort:")) {
        const HostValue yes(host->makeBoolean(1));
        send(receiver, "sortBy:ascending:honorRolls:applyCurrentSort:", {order, yes.get(), no.get(), no.get()});
    }
    return nullptr;
}

// ---- varnKeyPhotoID: an event's key photo by database key, iPhoto 9 only

// The version of the photo the database finds with that selector.
HostValue additionVersionFound(const HostValue& database, const char* selector, const VarnHostValue* key)
{
    if (!database || !key || !host->respondsToSelector(database.get(), selector))
        return HostValue();
    const HostValue record = send(database.get(), selector, {key});
    return hostRecordField(record.get(), "IPhoto9PhotoInfo", "version");
}

VarnHostValue* varnKeyPhotoID(const VarnHostValue* receiver, const VarnHostValue* const*, size_t)
{
    if (varnMajorVersionNumber < 9 || !host->respondsToSelector(receiver, "keyPhotoUID") || !host->respondsToSelector(receiver, "db"))
        return nullptr;
    const HostValue uid = send(receiver, "keyPhotoUID");
    if (!uid)
        return nullptr;
    const HostValue version = additionVersionFound(send(receiver, "db"), "photoForUID:", uid.get());
    return version ? send(version.get(), "modelId").release() : nullptr;
}

// A key the database does not know leaves the key photo as it is.
VarnHostValue* setVarnKeyPhotoID(const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    if (varnMajorVersionNumber < 9 || !host->respondsToSelector(receiver, "db"))
        return nullptr;
    const HostValue version = additionVersionFound(send(receiver, "db"), "photoForKey:", additionArgument(arguments, count));
    const HostValue uuid = version ? send(version.get(), "uuid") : HostValue();
    if (!uuid)
        return nullptr;
    const HostValue yes(host->makeBoolean(1));
    send(receiver, "setKeyPhotoUID:notify:", {uuid.get(), yes.get()});
    return nullptr;
}

// ---- valueInImageRecsWithUniqueID: photos by their database key

// The library's database: the first document's db, when it answers it.
HostValue additionDatabase()
{
    const HostValue application = send(HostValue::string("NSApplication").get(), "sharedApplication");
    const HostValue documents = send(application.get(), "documents");
    if (host->count(documents.get()) == 0)
        return HostValue();
    const HostValue document(host->arrayItem(documents.get(), 0));
    if (!host->respondsToSelector(document.get(), "db"))
        return HostValue();
    return send(document.get(), "db");
}

VarnHostValue* valueInImageRecsWithUniqueID(const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    const VarnHostValue* key = additionArgument(arguments, count);
    const HostValue database = additionDatabase();
    if (database && host->respondsToSelector(database.get(), "imageRec:")) {
        HostValue photo = send(database.get(), "imageRec:", {key});
        if (photo)
            return photo.release();
    }
    if (database && host->respondsToSelector(database.get(), "photoForKey:")) {
        const HostValue record = send(database.get(), "photoForKey:", {key});
        HostValue photo = record ? send(HostValue::string("IPPhotoObjCProxy").get(), "proxyWithPhotoInfo:", {record.get()}) : HostValue();
        if (photo)
            return photo.release();
    }
    // The scripting system's own lookup.
    if (!host->respondsToSelector(receiver, "valueWithUniqueID:inPropertyWithKey:"))
        return nullptr;
    const HostValue property = HostValue::string("imageRec");
    return send(receiver, "valueWithUniqueID:inPropertyWithKey:", {key, property.get()}).release();
}

} // namespace

void registerScriptingAdditions()
{
    const struct
    {
        const char* selector;
        VarnHostMethod method;
    } accessors[] = {
        {"varnHidden", &additionMethod<&varnHidden>},
        {"setVarnHidden:", &additionMethod<&setVarnHidden>},
        {"varnFlagged", &additionMethod<&varnFlagged>},
        {"setVarnFlagged:", &additionMethod<&setVarnFlagged>},
        {"varnAlbumAnnotation", &additionMethod<&varnAlbumAnnotation>},
        {"setVarnAlbumAnnotation:", &additionMethod<&setVarnAlbumAnnotation>},
        {"varnSortOrder", &additionMethod<&varnSortOrder>},
        {"setVarnSortOrder:", &additionMethod<&setVarnSortOrder>},
        {"varnKeyPhotoID", &additionMethod<&varnKeyPhotoID>},
        {"setVarnKeyPhotoID:", &additionMethod<&setVarnKeyPhotoID>},
        // On the root class, as the application's class is the host's own.
        {"valueInImageRecsWithUniqueID:", &additionMethod<&valueInImageRecsWithUniqueID>},
    };
    for (const auto& accessor : accessors) {
        if (!host->addMethod("NSObject", VarnHostInstanceMethod, accessor.selector, accessor.method, nullptr))
            log(std::string("the host refused the accessor ") + accessor.selector);
    }
}

} // namespace varn
