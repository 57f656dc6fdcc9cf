#pragma once

// iPhoto's private records that the scripting additions read and write: the
// iPhoto 8 roll record, event row, photo-info record and photo row, and the
// iPhoto 9 event and photo-info records. Each field is found by name; where
// it lies in the record's memory, per iPhoto version, is data
// (VarnRecords.cpp). Inside the stand-in the records are the host's objects
// and a field is asked of the host by the same name (recordField).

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

} // namespace varn
