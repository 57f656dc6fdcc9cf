#pragma once

// Reads the platform's non-keyed archives, the "typed stream" format that
// iPhoto 8 keeps smart-album conditions and some preferences in:
//
//     platform::TypedStreamUnarchiver unarchiver(bytes);
//     unarchiver.setClass(QStringLiteral("Filter"), VLFilter::staticClass());
//     unarchiver.setContext(VLFilterNSArchiverManagedObjectContextKey, platform::Value::fromObject(context));
//     platform::ErrorPtr error;
//     const platform::Value root = unarchiver.decodeRootObject(&error);
//
// The stream: a header (version 4, "streamtyped" for little-endian streams,
// "typedstream" for big-endian ones, the system version), then groups of
// values, each group led by its Objective-C type encoding ("@", "i", "ffff").
// Objects are a class chain (name, version, superclass ... up to nil), the
// class's own values and an end mark; strings, classes and objects that occur
// again are references to their first occurrence.
//
// Property-list kinds read as platform::Value (see Decoder.h); a number keeps
// the integer kind it was archived with, except that a char number of 0 or 1
// reads as a boolean (the platform archived its booleans as chars). Other
// classes are made through their class objects (CodedClass.h), which read
// their values with decodeObject(), decodeBytes() and decodeValueOfObjCType().
// Values a class leaves unread are skipped up to the object's end.
//
// Every failure is an error, never a crash: see Decoder.h.

#include "Platform/Foundation/Decoder.h"

#include <memory>

namespace platform {

class TypedStreamUnarchiver final : public Decoder
{
public:
    explicit TypedStreamUnarchiver(QByteArray data);
    ~TypedStreamUnarchiver() override;

    // The first object of the stream, as the platform's archiver wrote its
    // root object; None and *error on failure.
    Value decodeRootObject(ErrorPtr* error);
    // A stream decoded without substitutions or context.
    static Value unarchiveObject(const QByteArray& data, ErrorPtr* error);

    bool allowsKeyedCoding() const override { return false; }
    Value decodeObject() override;
    // Data as the platform archived it: a length, then as many bytes.
    QByteArray decodeBytes() override;
    // The next value, whose type encoding must be `type`: integers of "c C s S
    // i I l L q Q" keep their kind, "f" and "d" give reals, "B" a boolean,
    // "@" an object, "*" and ":" text, "#" a class name, "+" raw bytes,
    // arrays of chars ("[4c]") data, other arrays and structures arrays.
    Value decodeValueOfObjCType(const QByteArray& type);
    // The version the stream records for an archived class name; -1 when it
    // has met no class of that name.
    int versionForClassName(const QString& archivedName) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
