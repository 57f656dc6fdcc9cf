#pragma once

// Golden byte sequences of the two archive formats the photo applications use,
// assembled by hand from the formats' public descriptions, for checking the
// archive readers and writers against bytes they did not produce themselves.
// Data only: nothing here reads or writes an archive.
//
// Keyed archives are binary property lists: a top dictionary with "$archiver"
// ("NSKeyedArchiver"), "$version" (100000), "$top" ({"root": UID 1}) and
// "$objects", whose entry 0 is "$null" and whose other entries are the
// archived objects. Strings, numbers and data sit in "$objects" as they are;
// dictionaries, arrays, dates and other classes are dictionaries whose
// "$class" UID names a class description ({"$classname", "$classes"}).
//
// Typed streams start with the version byte 4, the signature "streamtyped"
// and the system version 1000. Integers are one signed byte, or 0x81 and two
// bytes, or 0x82 and four bytes (little-endian); reals are 0x83 and the IEEE
// bytes, or an integer when the value is whole. 0x84 starts something new (an
// object, a class, a shared string), 0x85 is nil, 0x86 ends an object, and a
// byte from 0x92 on refers back to entry (byte - 0x92) of a table. Two tables
// are kept: shared strings (type encodings and class names) and shared
// objects (objects and classes, in the order they first appear). A class is
// its name, its version and then its superclass, down to nil.
//
// The expected value of each vector, as platform::Value:
// - dictionaries, arrays, strings, data: the Value kinds of the same name;
//   numbers: integers, reals or booleans (Value's == compares numbers across
//   kinds, so a "c" number 1 equals true); dates: platform::Date.
// - an object of any other class in a keyed archive: a dictionary holding
//   "$class" (the class name as archived, before any substitution) and the
//   object's own keyed entries, decoded.
// - an object of any other class in a typed stream: a dictionary holding
//   "$class" (the name as archived) and "$values", the array of the values
//   its coded form holds, in order.
// - a colour: {"$class": "NSColor", "colorSpace": n, "components": [reals]}.
// - none (Value::isNone()): the reader must refuse the bytes with an error.
//
// The C string that a number writes for its value type ("*") is written here
// as 0x84 followed by a shared string, and no vector refers back to a shared
// object that appears after such a C string: whether C strings take a slot
// in the shared-object table is not settled by the descriptions, and a reader
// that reads these vectors right reads both layouts.

#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <vector>

namespace archivegolden {

struct ArchiveGoldenVector {
    const char* name;
    QByteArray bytes;
    // None: the bytes must be refused with an error.
    platform::Value expected;
    // Not empty: read in strict mode, allowing only these archived class names.
    QStringList allowedClasses;
    // True: the typed-stream writer must write exactly `bytes` for `expected`.
    bool writerOutput = false;
    const char* note;
};

const std::vector<ArchiveGoldenVector>& keyedArchiveGoldenVectors();
const std::vector<ArchiveGoldenVector>& typedStreamGoldenVectors();

} // namespace archivegolden
