#include "plugin/Varn/VarnRecords.h"

#include <cstring>

extern "C" {
extern int varnMajorVersionNumber;
extern int varnSecondVersionNumber;
extern int varnThirdVersionNumber;
}

namespace varn {

namespace {

// One field from a version on (counting up) until the next entry of the same
// record and field; offset -1: from that version on there is none.
struct VarnRecordLayoutEntry
{
    const char* record;
    const char* field;
    int major, minor, patch;
    int offset;
    VarnFieldWidth width;
};

constexpr VarnFieldWidth byteField = VarnFieldWidth::Byte;
constexpr VarnFieldWidth number32 = VarnFieldWidth::Number32;
constexpr VarnFieldWidth pointer32 = VarnFieldWidth::Pointer32;
constexpr VarnFieldWidth object = VarnFieldWidth::Object;

const VarnRecordLayoutEntry varnRecordLayouts[] = {
    // iPhoto 8: the roll record, its event row, the photo-info record and its photo row.
    {"IPhoto8Roll", "photoInfoListStart", 8, 0, 0, 8, pointer32},
    {"IPhoto8Roll", "photoInfoListStart", 9, 0, 0, -1, pointer32},
    {"IPhoto8Roll", "photoInfoListEnd", 8, 0, 0, 12, pointer32},
    {"IPhoto8Roll", "photoInfoListEnd", 9, 0, 0, -1, pointer32},
    {"IPhoto8Roll", "eventRow", 8, 0, 0, 80, pointer32},
    {"IPhoto8Roll", "eventRow", 9, 0, 0, -1, pointer32},
    {"IPhoto8EventRow", "eventID", 8, 0, 0, 4, number32},
    {"IPhoto8EventRow", "eventID", 9, 0, 0, -1, number32},
    {"IPhoto8EventRow", "keyPhotoKey", 8, 0, 0, 8, number32},
    {"IPhoto8EventRow", "keyPhotoKey", 9, 0, 0, -1, number32},
    {"IPhoto8EventRow", "name", 8, 0, 0, 12, pointer32},
    {"IPhoto8EventRow", "name", 9, 0, 0, -1, pointer32},
    {"IPhoto8EventRow", "annotation", 8, 0, 0, 16, pointer32},
    {"IPhoto8EventRow", "annotation", 9, 0, 0, -1, pointer32},
    {"IPhoto8PhotoInfo", "photoRow", 8, 0, 0, 12, pointer32},
    {"IPhoto8PhotoInfo", "photoRow", 9, 0, 0, -1, pointer32},
    {"IPhoto8PhotoRow", "shown", 8, 0, 0, 16, byteField},
    {"IPhoto8PhotoRow", "shown", 9, 0, 0, -1, byteField},
    {"IPhoto8PhotoRow", "shownToo", 8, 0, 0, 17, byteField},
    {"IPhoto8PhotoRow", "shownToo", 9, 0, 0, -1, byteField},
    {"IPhoto8PhotoRow", "hidden", 8, 0, 0, 18, byteField},
    {"IPhoto8PhotoRow", "hidden", 9, 0, 0, -1, byteField},
    // iPhoto 9: the event record by version (9.0.x and 9.1.0, 9.1.1, 9.1.2 on).
    {"IPhoto9Event", "database", 9, 0, 0, 4, object},
    {"IPhoto9Event", "folder", 9, 0, 0, 76, object},
    {"IPhoto9Event", "folder", 9, 1, 1, 80, object},
    {"IPhoto9Event", "folder", 9, 1, 2, 124, object},
    {"IPhoto9Event", "eventID", 9, 0, 0, 100, number32},
    {"IPhoto9Event", "eventID", 9, 1, 1, 104, number32},
    {"IPhoto9Event", "eventID", 9, 1, 2, 148, number32},
    {"IPhoto9Event", "keyPhotoUuid", 9, 0, 0, 120, object},
    {"IPhoto9Event", "keyPhotoUuid", 9, 1, 1, 124, object},
    {"IPhoto9Event", "keyPhotoUuid", 9, 1, 2, 168, object},
    // The version object in iPhoto 9's photo-info record.
    {"IPhoto9PhotoInfo", "version", 9, 0, 0, 128, object},
    {"IPhoto9PhotoInfo", "version", 9, 3, 0, 136, object},
    {"IPhoto9PhotoInfo", "version", 9, 3, 2, 140, object},
    // The version's UUID in iPhoto 9's photo-info record, before 9.1.2.
    {"IPhoto9PhotoInfo", "versionUuid", 9, 0, 0, 240, object},
    {"IPhoto9PhotoInfo", "versionUuid", 9, 1, 2, -1, object},
};

bool varnVersionReached(int major, int minor, int patch, const VarnRecordLayoutEntry& entry)
{
    if (major != entry.major)
        return major > entry.major;
    if (minor != entry.minor)
        return minor > entry.minor;
    return patch >= entry.patch;
}

} // namespace

VarnFieldPlace recordFieldPlace(const char* record, const char* field, int major, int minor, int patch)
{
    VarnFieldPlace place;
    if (!record || !field)
        return place;
    for (const VarnRecordLayoutEntry& entry : varnRecordLayouts) {
        if (std::strcmp(entry.record, record) == 0 && std::strcmp(entry.field, field) == 0
            && varnVersionReached(major, minor, patch, entry))
            place = {entry.offset, entry.width};
    }
    return place;
}

bool readRecordField(const void* record, const char* recordName, const char* field, std::uint64_t* value)
{
    const VarnFieldPlace place = recordFieldPlace(recordName, field, varnMajorVersionNumber, varnSecondVersionNumber, varnThirdVersionNumber);
    if (!record || place.offset < 0)
        return false;
    const auto* at = static_cast<const unsigned char*>(record) + place.offset;
    std::uint64_t read = 0;
    switch (place.width) {
    case VarnFieldWidth::Byte:
        read = *at;
        break;
    case VarnFieldWidth::Number32:
    case VarnFieldWidth::Pointer32: {
        std::uint32_t number = 0;
        std::memcpy(&number, at, sizeof number);
        read = number;
        break;
    }
    case VarnFieldWidth::Object: {
        const void* pointer = nullptr;
        std::memcpy(&pointer, at, sizeof pointer);
        read = reinterpret_cast<std::uintptr_t>(pointer);
        break;
    }
    }
    if (value)
        *value = read;
    return true;
}

HostValue hostRecordField(const VarnHostValue* record, const char* recordName, const char* field)
{
    const VarnFieldPlace place = recordFieldPlace(recordName, field, varnMajorVersionNumber, varnSecondVersionNumber, varnThirdVersionNumber);
    if (!record || place.offset < 0)
        return HostValue();
    HostValue value(host->recordFieldAt(record, recordName, place.offset));
    if (value.kind() != VarnHostValueInteger && value.kind() != VarnHostValueBoolean)
        return value;
    std::uint64_t number = value.kind() == VarnHostValueBoolean ? std::uint64_t(host->booleanValue(value.get()))
                                                                 : std::uint64_t(host->integerValue(value.get()));
    if (place.width == VarnFieldWidth::Byte)
        number &= 0xffu;
    else if (place.width == VarnFieldWidth::Number32 || place.width == VarnFieldWidth::Pointer32)
        number &= 0xffffffffu;
    return HostValue(host->makeInteger(static_cast<std::int64_t>(number)));
}

bool setHostRecordField(const VarnHostValue* record, const char* recordName, const char* field, const VarnHostValue* value)
{
    const VarnFieldPlace place = recordFieldPlace(recordName, field, varnMajorVersionNumber, varnSecondVersionNumber, varnThirdVersionNumber);
    return record && place.offset >= 0 && host->setRecordFieldAt(record, recordName, place.offset, value) != 0;
}

} // namespace varn

// The field of a record in memory in the running version, for tests on
// synthetic records: 1 and *value when the version has it, 0 otherwise.
extern "C" __attribute__((visibility("default"))) int VARNReadRecordField(const void* record, const char* recordName, const char* field,
                                                                          std::uint64_t* value)
{
    return varn::readRecordField(record, recordName, field, value) ? 1 : 0;
}
