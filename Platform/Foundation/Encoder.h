#pragma once

// The encoding side of archiving, shared by the keyed-archive writer
// (KeyedArchiver) and the typed-stream writer (TypedStreamArchiver).
//
// A class whose objects are archived gives its class object an
// encodeWithCoder() (CodedClass.h) that writes the object's contents through
// the encoder it receives: by key in keyed archives, in order in both kinds.
// Values are written as their property-list kinds (a string as "NSString", a
// dictionary as "NSDictionary", ...), objects of archived classes under their
// class names and their superclasses' names up to "NSObject" (or the names
// given with setClassName). A value that cannot be written (an object of a
// class that is not archived, a dictionary nested too deep) fails the
// encoding: the first reason is kept, and the writer then answers no data and
// an error in the Cocoa domain (code 4866, CoderError::InvalidValue) rather
// than an archive with a hole.
//
// One thread at a time.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

namespace platform {

class Class;

class Encoder
{
public:
    Encoder();
    virtual ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    virtual bool allowsKeyedCoding() const = 0;

    // ---- values by key (keyed archives; a typed-stream encoder fails these)
    // None writes nil.
    virtual void encodeObject(const Value& value, const QString& key);
    virtual void encodeBool(bool value, const QString& key);
    virtual void encodeInt32(std::int32_t value, const QString& key);
    virtual void encodeInt64(std::int64_t value, const QString& key);
    virtual void encodeDouble(double value, const QString& key);
    // The bytes themselves under the key (not a data object).
    virtual void encodeBytes(const QByteArray& bytes, const QString& key);

    // ---- values in order
    virtual void encodeObject(const Value& value) = 0;
    virtual void encodeBytes(const QByteArray& bytes) = 0;

    // Objects of `cls` are written under `archivedName` (and so is `cls` where
    // it appears as a superclass).
    void setClassName(const QString& archivedName, const Class& cls);
    // The archived name of a class and of its superclasses, most derived first,
    // ending with "NSObject".
    QStringList archivedClassNames(const Class& cls) const;

    // Nesting of values beyond this fails the encoding.
    void setMaximumDepth(unsigned depth) { m_maximumDepth = depth; }
    unsigned maximumDepth() const { return m_maximumDepth; }

    void failWithReason(const QString& reason);
    bool hasFailed() const { return !m_failureReason.isNull(); }
    const QString& failureReason() const { return m_failureReason; }
    // The error of the failed encoding (null while none failed).
    ErrorPtr error() const;

protected:
    // Runs a class's encodeWithCoder, turning a platform::Exception into a failure.
    void encodeContents(const Object& object);

private:
    QHash<const Class*, QString> m_names;
    unsigned m_maximumDepth = 200;
    QString m_failureReason;
};

} // namespace platform
