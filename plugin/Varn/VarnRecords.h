#pragma once

// iPhoto's private records that the scripting additions read and write: the
// iPhoto 8 roll record, event row, photo-info record and photo row, and the
// iPhoto 9 event and photo-info records. Each field is found by name; where
// it lies in the record's memory, per iPhoto version, is data
// (VarnRecords.cpp). The records the host hands out are its objects: a
// field is asked of the host at that offset (recordFieldAt), and a number
// read is cut to the field's width.

#include "plugin/Varn/VarnHost.h"

#include <cstdint>

namespace varn {

// How a field is stored.
enum class VarnFieldWidth {
    Byte,      // an 8-bit flag
    Number32,  // an unsigned 32-bit number
    Pointer32, // a 4-byte pointer of iPhoto 8
    Object     // an object pointer of the running process
};

struct VarnFieldPlace
{
    int offset = -1; // -1: the running version has no such field
    VarnFieldWidth width = VarnFieldWidth::Byte;
};

// Where the field of that record lies in that iPhoto version.
VarnFieldPlace recordFieldPlace(const char* record, const char* field, int major, int minor, int patch);

// Reads the field from a record in memory, in the running version; false
// for a null record or a field the version does not have.
bool readRecordField(const void* record, const char* recordName, const char* field, std::uint64_t* value);

// The field of one of the host's records in the running version; nothing
// for a field the version does not have or a null record.
HostValue hostRecordField(const VarnHostValue* record, const char* recordName, const char* field);
// Stores a value there; false when the version has no such field or the host refused.
bool setHostRecordField(const VarnHostValue* record, const char* recordName, const char* field, const VarnHostValue* value);

} // namespace varn
