#pragma once

// Writes the platform's non-keyed archives (the typed-stream format, see
// TypedStreamUnarchiver.h), little-endian, as iPhoto reads them: the archived
// smart-album description is a dictionary of text keys with boolean numbers
// and data.
//
//     platform::ErrorPtr error;
//     const QByteArray bytes = platform::TypedStreamArchiver::archivedData(dictionary, &error);
//
// Values are written as the platform wrote its own classes: strings as
// "NSString" (version 1, the UTF-8 bytes), numbers as "NSNumber" (under
// "NSValue", with the type encoding as a C string, then the value: booleans
// and 8-bit integers as chars "c"/"C", others as "s S i I q Q f d"), data as
// "NSData" (length, then the bytes), dates as "NSDate", null as "NSNull",
// arrays as "NSMutableArray" and dictionaries as "NSMutableDictionary" (the
// containers the program builds are mutable; count, then key and value by
// turns, keys in sorted order); objects of archived classes through their
// class objects. True and false are each one object, as on the platform, and
// an object of an archived class written again is a reference to its first
// occurrence. Sets, and 64-bit numbers beyond 32 bits (which the format cannot
// hold), fail the encoding.

#include "Platform/Foundation/Encoder.h"

#include <memory>

namespace platform {

class TypedStreamArchiver final : public Encoder
{
public:
    TypedStreamArchiver();
    ~TypedStreamArchiver() override;

    // An archive whose root object is `root`; empty and *error on failure.
    static QByteArray archivedData(const Value& root, ErrorPtr* error);

    bool allowsKeyedCoding() const override { return false; }
    void encodeObject(const Value& value) override;
    void encodeBytes(const QByteArray& bytes) override;
    // One group of values with their type encodings ("c", "ffff", "i@"); a
    // value that does not fit its type fails the encoding.
    void encodeValuesOfObjCTypes(const QByteArray& types, const ValueArray& values);

    // Everything written so far; empty and *error when the encoding failed.
    QByteArray encodedData(ErrorPtr* error) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
