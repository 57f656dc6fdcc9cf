#pragma once

// The decoding side of archiving, shared by the keyed-archive reader
// (KeyedUnarchiver) and the typed-stream reader (TypedStreamUnarchiver).
//
// A class whose objects are archived gives its class object a makeWithCoder()
// (CodedClass.h); while it runs, the decoder it receives answers the values of
// the object being decoded: by key in keyed archives, in order in both kinds
// (a keyed archive names the n-th unkeyed value "$n").
//
// Archives are outside input. Every reading method answers a default (None,
// 0, false, empty) instead of failing loudly; the first problem is kept
// (failWithReason) and ends the decoding, whose top-level call then answers
// None and an error in the Cocoa domain (code 4864, CoderError::ReadCorrupt).
// A platform::Exception thrown by a class while it decodes ends it the same
// way, with the exception's reason. Limits on nesting, object count, element
// count and sizes (ArchiveLimits) keep hostile archives from exhausting the
// stack or memory; a reference back to an object still being decoded (a
// cycle) is refused. A typed stream also makes at most as many values as a
// binary property list of its size may stand for (PropertyList.h).
//
// Class names in an archive are looked up as registered platform::Class
// names, after the caller's substitutions (setClass, setClassName). The
// property-list kinds (strings, numbers, data, dates, arrays, dictionaries,
// sets, null) are read as platform::Value under their archived names
// ("NSString", "NSMutableDictionary", ...). "NSColor" reads as platform::Color.
// In strict mode (setAllowedClasses) only the listed classes are instantiated;
// the property-list kinds are always allowed, as they make no objects.
//
// A decoder carries context values for the classes it decodes (setContext):
// a class that must create its objects somewhere finds that place there.
//
// One thread at a time.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <variant>

namespace platform {

class Class;

// Cocoa-domain codes of archive errors.
namespace CoderError {
inline constexpr std::int64_t ReadCorrupt = 4864;
inline constexpr std::int64_t ValueNotFound = 4865;
inline constexpr std::int64_t InvalidValue = 4866;
} // namespace CoderError

// What a reader accepts before it gives up. The defaults are far above what
// the photo applications write (a smart album's conditions take a few
// kilobytes) and far below what would hurt the process.
struct ArchiveLimits {
    // Objects nested inside each other (each level is one recursion).
    unsigned maximumDepth = 200;
    // Objects, classes and strings an archive may define.
    std::size_t maximumObjects = 1'000'000;
    // Elements of all arrays, dictionaries and sets together.
    std::size_t maximumElements = 10'000'000;
    // Size of the archive itself.
    std::size_t maximumBytes = 256u << 20;
    // Elements of typed-stream arrays whose element type reads no byte
    // ("[9{}]", "[9[0c]]"), all arrays together: such elements take no room,
    // so what remains of the archive cannot bound their number.
    std::size_t maximumEmptyElements = 10'000;
};

class Decoder
{
public:
    Decoder();
    virtual ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // True for keyed archives.
    virtual bool allowsKeyedCoding() const = 0;

    // ---- values of the object being decoded, by key (keyed archives; a
    // typed-stream decoder fails these).
    virtual bool containsValue(const QString& key) const;
    // The object a key refers to; None when the key is absent or holds nil.
    virtual Value decodeObject(const QString& key);
    virtual bool decodeBool(const QString& key);
    virtual std::int32_t decodeInt32(const QString& key);
    virtual std::int64_t decodeInt64(const QString& key);
    virtual double decodeDouble(const QString& key);
    // Bytes stored under the key (encodeBytes), or a data object it refers to.
    virtual QByteArray decodeBytes(const QString& key);

    // ---- values in order
    virtual Value decodeObject() = 0;
    virtual QByteArray decodeBytes() = 0;

    // ---- class lookup (set before decoding)
    // Objects archived under `archivedName` are made by `cls`.
    void setClass(const QString& archivedName, const Class& cls);
    // Objects archived under `archivedName` are read as if archived under
    // `name`: a registered class name or one of the property-list kinds
    // ("HgLockedDictionary" read as "NSMutableDictionary").
    void setClassName(const QString& archivedName, const QString& name);
    // Strict mode: only these classes (and the property-list kinds) are
    // instantiated; any other class ends the decoding with an error.
    void setAllowedClasses(const QList<const Class*>& classes);
    bool isStrict() const { return m_strict; }

    void setLimits(const ArchiveLimits& limits) { m_limits = limits; }
    const ArchiveLimits& limits() const { return m_limits; }

    // ---- context for the classes being decoded
    void setContext(const QString& key, const Value& value);
    // None when nothing was set under the key.
    Value context(const QString& key) const;

    // ---- failure
    // Ends the decoding: later reads answer defaults and the top-level call
    // answers None and an error with this reason. The first reason is kept.
    void failWithReason(const QString& reason);
    bool hasFailed() const { return !m_failureReason.isNull(); }
    const QString& failureReason() const { return m_failureReason; }
    // The error of the failed decoding (null while none failed).
    ErrorPtr error() const;

protected:
    // What an archived class name stands for.
    enum class BuiltInKind : std::uint8_t { String, Number, Data, Date, Array, Dictionary, Set, Null };
    using ResolvedClass = std::variant<std::monostate, BuiltInKind, const Class*>;
    // The built-in kind or class for an archived name, after substitution and
    // the strict-mode check; fails the decoding (monostate) when there is none.
    ResolvedClass resolveClass(const QString& archivedName);

    // Runs a class's makeWithCoder, turning a platform::Exception into a failure.
    Value makeObject(const Class& cls);

    // Counts elements of containers against the limit; false (and failed) beyond it.
    bool countElements(std::size_t count);

    // What a top-level decoding call answers: the object, or None and *error
    // once the decoding has failed.
    Value topLevelResult(const Value& object, ErrorPtr* error) const;

private:
    QHash<QString, std::variant<QString, const Class*>> m_substitutions;
    QSet<const Class*> m_allowed;
    bool m_strict = false;
    ArchiveLimits m_limits;
    QHash<QString, Value> m_context;
    QString m_failureReason;
    std::size_t m_elements = 0;
};

} // namespace platform
