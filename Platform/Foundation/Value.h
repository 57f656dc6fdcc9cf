#pragma once

// platform::Value is the dynamic value that travels where the design passes
// "an object": property-list contents, user info, defaults, key-value coding.
//
// Kinds: none (no value at all), null (an explicit null), boolean, integer
// (keeping its width and signedness), float, double, string, data, date,
// array, dictionary (string keys, kept sorted), set (unordered, de-duplicated,
// kept in insertion order) and a reference to a platform::Object.
//
// Containers are shared between copies and copied on the first write through a
// mutable accessor, so passing values around is cheap. A Value is not
// synchronised: share it between threads only while nobody writes to it.
//
// Numbers compare and hash by numeric value across kinds (1, 1.0 and true are
// equal), so a set of values de-duplicates as the platform's did.
//
// Archives share one decoded object among all that refer to it, so a value
// can be a graph whose every node is reached along exponentially many paths.
// Hashing and comparing therefore visit each shared container once: a shared
// container keeps its hash once computed (dropped when a mutable accessor is
// used), and a comparison remembers the pairs of shared containers it has
// settled. Both cost time linear in the distinct containers, not the paths.

#include "Platform/Foundation/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

class QLocale;

namespace platform {

class Object;
class Value;
class ValueSet;

using ValueArray = std::vector<Value>;
using ValueDictionary = std::map<QString, Value>;

enum class IntegerKind : std::uint8_t { Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64 };

bool isSigned(IntegerKind kind);

class Value
{
public:
    enum class Kind : std::uint8_t {
        None,
        Null,
        Boolean,
        Integer,
        Float,
        Double,
        String,
        Data,
        Date,
        Array,
        Dictionary,
        Set,
        Object
    };

    Value() noexcept = default;
    static Value null();

    Value(bool v);
    Value(char v) : Value(static_cast<signed char>(v)) {}
    Value(signed char v) : Value(integer(v, IntegerKind::Int8)) {}
    Value(short v) : Value(integer(v, IntegerKind::Int16)) {}
    Value(int v) : Value(integer(v, IntegerKind::Int32)) {}
    Value(long v) : Value(integer(v, IntegerKind::Int64)) {}
    Value(long long v) : Value(integer(v, IntegerKind::Int64)) {}
    Value(unsigned char v) : Value(unsignedInteger(v, IntegerKind::UInt8)) {}
    Value(unsigned short v) : Value(unsignedInteger(v, IntegerKind::UInt16)) {}
    Value(unsigned int v) : Value(unsignedInteger(v, IntegerKind::UInt32)) {}
    Value(unsigned long v) : Value(unsignedInteger(v, IntegerKind::UInt64)) {}
    Value(unsigned long long v) : Value(unsignedInteger(v, IntegerKind::UInt64)) {}
    Value(float v);
    Value(double v);
    Value(const QString& v);
    Value(QString&& v);
    Value(const char* utf8);
    Value(const QByteArray& data);
    Value(Date v);
    Value(const ValueArray& v);
    Value(ValueArray&& v);
    Value(const ValueDictionary& v);
    Value(ValueDictionary&& v);
    Value(const ValueSet& v);
    Value(ValueSet&& v);
    // A null pointer gives a value of kind None.
    Value(std::shared_ptr<Object> object);
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(std::shared_ptr<T> object) : Value(std::shared_ptr<Object>(std::move(object)))
    {
    }
    // A reference that does not own the object (managed objects belong to their context).
    static Value fromObject(Object* object);

    static Value integer(std::int64_t v, IntegerKind kind = IntegerKind::Int64);
    static Value unsignedInteger(std::uint64_t v, IntegerKind kind = IntegerKind::UInt64);

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    bool hasValue() const { return m_kind != Kind::None; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isNumber() const
    {
        return m_kind == Kind::Boolean || m_kind == Kind::Integer || m_kind == Kind::Float || m_kind == Kind::Double;
    }
    bool isReal() const { return m_kind == Kind::Float || m_kind == Kind::Double; }
    bool isString() const { return m_kind == Kind::String; }
    bool isData() const { return m_kind == Kind::Data; }
    bool isDate() const { return m_kind == Kind::Date; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isDictionary() const { return m_kind == Kind::Dictionary; }
    bool isSet() const { return m_kind == Kind::Set; }
    bool isObject() const { return m_kind == Kind::Object; }
    // Integer kind of an integer value; Int8 for booleans (as the platform's char-backed BOOL).
    IntegerKind integerKind() const { return m_integerKind; }

    // Lenient conversions, as the platform's numbers and strings answered them:
    // numbers convert between each other (reals truncate toward zero), strings
    // parse a leading number; anything else gives the fallback.
    // A real outside an integer getter's range gives the nearest end of it, NaN
    // gives 0; toUInt64 of a negative number gives the bits of the signed
    // answer (-1 gives 2^64 - 1), and toInt of a wider integer its low 32 bits.
    bool toBool(bool fallback = false) const;
    std::int64_t toInt64(std::int64_t fallback = 0) const;
    std::uint64_t toUInt64(std::uint64_t fallback = 0) const;
    int toInt(int fallback = 0) const;
    double toDouble(double fallback = 0.0) const;
    // Strings as they are, numbers in their description form; otherwise a null QString.
    QString toString() const;
    // Data as it is; otherwise empty.
    QByteArray toData() const;
    // Dates as they are; otherwise the fallback.
    Date toDate(Date fallback = Date()) const;

    // Typed views; the empty container (or string) when the value is of another kind.
    const QString& string() const;
    const ValueArray& array() const;
    const ValueDictionary& dictionary() const;
    const ValueSet& set() const;
    std::shared_ptr<Object> object() const;
    template <class T>
    std::shared_ptr<T> objectAs() const
    {
        return std::dynamic_pointer_cast<T>(object());
    }

    // Writable views. The value must already be of that kind (else an
    // internal-inconsistency exception); a shared container is copied first.
    ValueArray& mutableArray();
    ValueDictionary& mutableDictionary();
    ValueSet& mutableSet();

    // Element access on arrays, dictionaries and sets; None where absent.
    std::size_t count() const;
    Value at(std::size_t index) const;
    Value value(const QString& key) const;
    bool contains(const QString& key) const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }
    std::size_t hash() const;

    // The platform's description: "(\n    a,\n    b\n)" for arrays,
    // "{\n    key = value;\n}" for dictionaries, "{(\n    a\n)}" for sets,
    // strings bare at the top and quoted inside containers when needed,
    // "<00010203 04>" for data, "2001-01-01 00:00:00 +0000" for dates,
    // "<null>" for null and "(null)" for none. `indent` is the nesting level.
    QString description(unsigned indent = 0, const QLocale* locale = nullptr) const;
    // The form a string takes inside a container description: bare when it is a
    // plain word, else quoted with \", \\, \n and \t escaped.
    static QString quotedStringForDescription(const QString& string);

    const char* kindName() const;

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    // A container and its hash, kept once computed while copies share it (Value.cpp).
    template <class Container>
    struct Shared;
    using Storage = std::variant<std::monostate,
                                 NullTag,
                                 std::uint64_t,  // booleans, integers (bits), float and double bit patterns
                                 QString,
                                 QByteArray,
                                 std::shared_ptr<Shared<ValueArray>>,
                                 std::shared_ptr<Shared<ValueDictionary>>,
                                 std::shared_ptr<Shared<ValueSet>>,
                                 std::shared_ptr<Object>>;

    Kind m_kind = Kind::None;
    IntegerKind m_integerKind = IntegerKind::Int64;
    Storage m_storage;

    std::uint64_t bits() const;
    // The container's address and whether other values share it; null for other kinds.
    std::shared_ptr<const void> sharedContainer() const;
    bool containersEqual(const Value& other) const;
};

// An unordered collection of distinct values (by ==), kept in insertion order so
// that descriptions and iteration are repeatable.
class ValueSet
{
public:
    ValueSet() = default;
    ValueSet(std::initializer_list<Value> values);
    explicit ValueSet(const ValueArray& values);
    // A set of values the caller knows to be distinct, made without comparing them.
    static ValueSet fromDistinctValues(ValueArray values);

    // True when the value was not there yet.
    bool insert(const Value& value);
    bool remove(const Value& value);
    bool contains(const Value& value) const;
    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    void clear();

    const ValueArray& values() const { return m_values; }
    ValueArray::const_iterator begin() const { return m_values.begin(); }
    ValueArray::const_iterator end() const { return m_values.end(); }

    // Equal when both hold the same values, in any order.
    bool operator==(const ValueSet& other) const;

private:
    // Small sets are searched linearly; larger ones through a hash index, so
    // building a set of n values costs about n lookups, not n^2 comparisons.
    static constexpr std::size_t LinearSearchLimit = 16;

    std::ptrdiff_t indexOf(const Value& value, std::size_t hash) const;
    void rebuildIndex();
    void addToIndex(std::size_t position);

    ValueArray m_values;
    std::vector<std::size_t> m_hashes;
    // Positions + 1 by hash, with linear probing (0: a free slot): a power of
    // two at least twice the values, four bytes a slot and no allocation per
    // value. Empty while the set is small.
    std::vector<std::uint32_t> m_index;
};

struct ValueHash {
    std::size_t operator()(const Value& value) const { return value.hash(); }
};

inline std::size_t qHash(const Value& value, std::size_t seed = 0) { return value.hash() ^ seed; }

} // namespace platform
