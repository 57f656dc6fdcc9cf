#pragma once

// Reads the platform's keyed archives: binary (or XML) property lists whose
// "$objects" array holds every archived object once and whose "$top"
// dictionary names the top-level objects ("root"); objects refer to each other
// by UIDs (indexes into "$objects", 0 being nil). iPhoto 9 and Aperture keep
// smart-album queries and album views in them:
//
//     platform::KeyedUnarchiver unarchiver(queryData);
//     unarchiver.setClass(QStringLiteral("HgRidList"), VLRidList::staticClass());
//     platform::ErrorPtr error;
//     const platform::Value query = unarchiver.decodeRootObject(&error);
//
// Strings, numbers and data stand in "$objects" as they are; other objects
// are dictionaries naming their class ("$class", a UID of a dictionary with
// "$classname" and "$classes") beside their keyed values. The property-list
// kinds read as platform::Value: "NS.string" of strings, "NS.data" of data,
// "NS.time" of dates, "NS.objects" of arrays and sets, "NS.keys" and
// "NS.objects" of dictionaries (whose keys must be strings). Other classes are
// made through their class objects (CodedClass.h), which read their record
// with the keyed members of Decoder. An object referred to twice is decoded
// once; a reference back to an object still being decoded is refused.
//
// Every failure is an error, never a crash: see Decoder.h.

#include "Platform/Foundation/Decoder.h"

#include <memory>

namespace platform {

class KeyedUnarchiver final : public Decoder
{
public:
    explicit KeyedUnarchiver(QByteArray data);
    ~KeyedUnarchiver() override;

    // The top-level object under "root"; None and *error on failure.
    Value decodeRootObject(ErrorPtr* error);
    Value decodeTopLevelObject(const QString& key, ErrorPtr* error);
    // An archive decoded without substitutions or context.
    static Value unarchiveObject(const QByteArray& data, ErrorPtr* error);

    bool allowsKeyedCoding() const override { return true; }
    bool containsValue(const QString& key) const override;
    Value decodeObject(const QString& key) override;
    bool decodeBool(const QString& key) override;
    std::int64_t decodeInt64(const QString& key) override;
    double decodeDouble(const QString& key) override;
    QByteArray decodeBytes(const QString& key) override;
    // The values encoded without keys, under "$0", "$1", ...
    Value decodeObject() override;
    QByteArray decodeBytes() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
