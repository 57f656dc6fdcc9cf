#pragma once

// Writes the platform's keyed archives (see KeyedUnarchiver.h) as binary
// property lists, for the program's own coded classes and the values they
// hold:
//
//     platform::ErrorPtr error;
//     const QByteArray bytes = platform::KeyedArchiver::archivedData(idList, &error);
//
// Layout, as the platform wrote it: "$archiver" "NSKeyedArchiver", "$version"
// 100000, "$top" with the top-level objects ("root"), "$objects" starting with
// "$null". Each object takes its UID when it is first met, its contents
// follow it, and its class description comes after its contents. Strings,
// numbers and data stand in "$objects" as they are (equal strings once);
// dates ("NSDate", "NS.time"), arrays ("NSArray", "NS.objects"), sets
// ("NSSet"), dictionaries ("NSDictionary", all keys then all values) and null
// ("NSNull") as objects. An object of an archived class is written once
// however often it is referred to.

#include "Platform/Foundation/Encoder.h"

#include <memory>

namespace platform {

class KeyedArchiver final : public Encoder
{
public:
    KeyedArchiver();
    ~KeyedArchiver() override;

    // An archive whose top-level object "root" is `root`; empty and *error on failure.
    static QByteArray archivedData(const Value& root, ErrorPtr* error);

    bool allowsKeyedCoding() const override { return true; }
    // At the top level (outside any object's encodeWithCoder) the keys name
    // top-level objects.
    void encodeObject(const Value& value, const QString& key) override;
    void encodeBool(bool value, const QString& key) override;
    void encodeInt32(std::int32_t value, const QString& key) override;
    void encodeInt64(std::int64_t value, const QString& key) override;
    void encodeDouble(double value, const QString& key) override;
    void encodeBytes(const QByteArray& bytes, const QString& key) override;
    // Under "$0", "$1", ...
    void encodeObject(const Value& value) override;
    void encodeBytes(const QByteArray& bytes) override;

    // The archive as a property list (UIDs as {"CF$UID": n}).
    Value propertyList() const;
    // The archive as a binary property list; empty and *error when the encoding failed.
    QByteArray encodedData(ErrorPtr* error) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
