#include "Platform/Foundation/Value.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QHashFunctions>

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

namespace platform {

template <class Container>
struct Value::Shared {
    explicit Shared(const Container& container) : items(container) {}
    explicit Shared(Container&& container) : items(std::move(container)) {}

    Container items;
    // Written only while the container is shared, so never by a writer (who
    // holds the only reference); dropped by the mutable accessors.
    std::atomic<bool> hashed{false};
    std::atomic<std::size_t> hash{0};
};

namespace {

const QString& emptyString()
{
    static const QString s;
    return s;
}
const ValueArray& emptyArray()
{
    static const ValueArray a;
    return a;
}
const ValueDictionary& emptyDictionary()
{
    static const ValueDictionary d;
    return d;
}
const ValueSet& emptySet()
{
    static const ValueSet s;
    return s;
}

std::size_t combine(std::size_t seed, std::size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Leading-number parsing as the platform's strings did: leading blanks, an
// optional sign, digits; anything unparsable gives 0.
std::int64_t parseLeadingInteger(const QString& s)
{
    int i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    __int128 value = 0;
    bool any = false;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        any = true;
        value = value * 10 + (s[i].unicode() - u'0');
        if (value > static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1)
            value = static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1;
        ++i;
    }
    if (!any)
        return 0;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (value < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// from_chars and to_chars ignore the process's locale, so "2.5" means the same
// under every locale.
double parseLeadingDouble(const QString& s)
{
    QByteArray utf8 = s.trimmed().toUtf8();
    const char* first = utf8.constData();
    const char* last = first + utf8.size();
    if (first != last && *first == '+')
        ++first;
    double d = 0.0;
    const auto [end, error] = std::from_chars(first, last, d);
    if (error == std::errc::result_out_of_range)
        return (first != last && *first == '-') ? -HUGE_VAL : HUGE_VAL;
    return error == std::errc() ? d : 0.0;
}

bool parseBool(const QString& s)
{
    int i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    while (i < s.size() && s[i] == u'0')
        ++i;
    if (i >= s.size())
        return false;
    const QChar c = s[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

QString describeDouble(double d, int digits)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, digits);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString describeData(const QByteArray& data)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(2 + data.size() * 2 + data.size() / 4);
    out += u'<';
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += u' ';
        const auto byte = static_cast<unsigned char>(data[i]);
        out += QLatin1Char(hex[byte >> 4]);
        out += QLatin1Char(hex[byte & 0xF]);
    }
    out += u'>';
    return out;
}

QString indentation(unsigned level)
{
    return QString(static_cast<qsizetype>(level) * 4, u' ');
}

} // namespace

bool isSigned(IntegerKind kind)
{
    switch (kind) {
    case IntegerKind::Int8:
    case IntegerKind::Int16:
    case IntegerKind::Int32:
    case IntegerKind::Int64:
        return true;
    default:
        return false;
    }
}

// ---- construction

Value Value::null()
{
    Value v;
    v.m_kind = Kind::Null;
    v.m_storage = NullTag{};
    return v;
}

Value::Value(bool v)
    : m_kind(Kind::Boolean)
    , m_integerKind(IntegerKind::Int8)
    , m_storage(std::uint64_t(v ? 1 : 0))
{
}

Value::Value(float v)
    : m_kind(Kind::Float)
    , m_storage(std::uint64_t(std::bit_cast<std::uint32_t>(v)))
{
}

Value::Value(double v)
    : m_kind(Kind::Double)
    , m_storage(std::bit_cast<std::uint64_t>(v))
{
}

Value::Value(const QString& v) : m_kind(Kind::String), m_storage(v) {}
Value::Value(QString&& v) : m_kind(Kind::String), m_storage(std::move(v)) {}
Value::Value(const char* utf8) : Value(QString::fromUtf8(utf8)) {}
Value::Value(const QByteArray& data) : m_kind(Kind::Data), m_storage(data) {}
Value::Value(Date v)
    : m_kind(Kind::Date)
    , m_storage(std::bit_cast<std::uint64_t>(v.timeIntervalSinceReferenceDate()))
{
}
Value::Value(const ValueArray& v) : m_kind(Kind::Array), m_storage(std::make_shared<Shared<ValueArray>>(v)) {}
Value::Value(ValueArray&& v)
    : m_kind(Kind::Array)
    , m_storage(std::make_shared<Shared<ValueArray>>(std::move(v)))
{
}
Value::Value(const ValueDictionary& v)
    : m_kind(Kind::Dictionary)
    , m_storage(std::make_shared<Shared<ValueDictionary>>(v))
{
}
Value::Value(ValueDictionary&& v)
    : m_kind(Kind::Dictionary)
    , m_storage(std::make_shared<Shared<ValueDictionary>>(std::move(v)))
{
}
Value::Value(const ValueSet& v) : m_kind(Kind::Set), m_storage(std::make_shared<Shared<ValueSet>>(v)) {}
Value::Value(ValueSet&& v) : m_kind(Kind::Set), m_storage(std::make_shared<Shared<ValueSet>>(std::move(v))) {}

Value::Value(std::shared_ptr<Object> object)
{
    if (object) {
        m_kind = Kind::Object;
        m_storage = std::move(object);
    }
}

Value Value::fromObject(Object* object)
{
    // Aliasing constructor with an empty owner: refers without owning.
    return Value(std::shared_ptr<Object>(std::shared_ptr<Object>(), object));
}

Value Value::integer(std::int64_t v, IntegerKind kind)
{
    Value value;
    value.m_kind = Kind::Integer;
    value.m_integerKind = kind;
    value.m_storage = static_cast<std::uint64_t>(v);
    return value;
}

Value Value::unsignedInteger(std::uint64_t v, IntegerKind kind)
{
    Value value;
    value.m_kind = Kind::Integer;
    value.m_integerKind = kind;
    value.m_storage = v;
    return value;
}

std::uint64_t Value::bits() const
{
    const auto* b = std::get_if<std::uint64_t>(&m_storage);
    return b ? *b : 0;
}

// ---- numeric views

namespace {

// Numbers as exact integers where they are integral, for comparison and hashing.
struct Numeric {
    bool isReal = false;
    __int128 integer = 0;
    long double real = 0;
};

} // namespace

static Numeric numericOf(Value::Kind kind, IntegerKind integerKind, std::uint64_t bits)
{
    Numeric n;
    switch (kind) {
    case Value::Kind::Boolean:
        n.integer = bits ? 1 : 0;
        break;
    case Value::Kind::Integer:
        n.integer = isSigned(integerKind) ? static_cast<__int128>(static_cast<std::int64_t>(bits))
                                          : static_cast<__int128>(bits);
        break;
    case Value::Kind::Float:
        n.isReal = true;
        n.real = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        break;
    case Value::Kind::Double:
        n.isReal = true;
        n.real = std::bit_cast<double>(bits);
        break;
    default:
        break;
    }
    if (n.isReal && std::isfinite(n.real) && n.real == std::trunc(n.real) && std::fabs(n.real) < 1.8e19L) {
        n.isReal = false;
        n.integer = static_cast<__int128>(n.real);
    }
    return n;
}

bool Value::toBool(bool fallback) const
{
    switch (m_kind) {
    case Kind::Boolean:
    case Kind::Integer:
        return bits() != 0;
    case Kind::Float:
    case Kind::Double:
        return toDouble() != 0.0;
    case Kind::String:
        return parseBool(string());
    default:
        return fallback;
    }
}

std::int64_t Value::toInt64(std::int64_t fallback) const
{
    switch (m_kind) {
    case Kind::Boolean:
        return bits() ? 1 : 0;
    case Kind::Integer:
        return static_cast<std::int64_t>(bits());
    case Kind::Float:
    case Kind::Double: {
        const double d = toDouble();
        if (std::isnan(d))
            return 0;
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    case Kind::String:
        return parseLeadingInteger(string());
    default:
        return fallback;
    }
}

std::uint64_t Value::toUInt64(std::uint64_t fallback) const
{
    switch (m_kind) {
    case Kind::Integer:
        return bits();
    case Kind::Float:
    case Kind::Double: {
        const double d = toDouble();
        // NaN and negative reals as the signed getter answers them (0, clamped), then as bits.
        if (!(d > 0))
            return static_cast<std::uint64_t>(toInt64());
        if (d >= 1.8446744073709552e19)
            return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(d);
    }
    case Kind::Boolean:
    case Kind::String:
        return static_cast<std::uint64_t>(toInt64());
    default:
        return fallback;
    }
}

int Value::toInt(int fallback) const
{
    if (isReal()) {
        const double d = toDouble();
        if (std::isnan(d))
            return 0;
        if (d >= static_cast<double>(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (d <= static_cast<double>(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return static_cast<int>(d);
    }
    // Integers keep their low 32 bits, as the platform's intValue did.
    return static_cast<int>(toInt64(fallback));
}

double Value::toDouble(double fallback) const
{
    switch (m_kind) {
    case Kind::Boolean:
        return bits() ? 1.0 : 0.0;
    case Kind::Integer:
        return isSigned(m_integerKind) ? static_cast<double>(static_cast<std::int64_t>(bits()))
                                       : static_cast<double>(bits());
    case Kind::Float:
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
    case Kind::Double:
        return std::bit_cast<double>(bits());
    case Kind::Date:
        return std::bit_cast<double>(bits());
    case Kind::String:
        return parseLeadingDouble(string());
    default:
        return fallback;
    }
}

QString Value::toString() const
{
    if (m_kind == Kind::String)
        return string();
    if (isNumber())
        return description();
    return QString();
}

QByteArray Value::toData() const
{
    if (const auto* d = std::get_if<QByteArray>(&m_storage))
        return *d;
    return QByteArray();
}

Date Value::toDate(Date fallback) const
{
    return m_kind == Kind::Date ? Date(std::bit_cast<double>(bits())) : fallback;
}

// ---- typed views

const QString& Value::string() const
{
    if (const auto* s = std::get_if<QString>(&m_storage))
        return *s;
    return emptyString();
}

const ValueArray& Value::array() const
{
    if (const auto* a = std::get_if<std::shared_ptr<Shared<ValueArray>>>(&m_storage))
        return (*a)->items;
    return emptyArray();
}

const ValueDictionary& Value::dictionary() const
{
    if (const auto* d = std::get_if<std::shared_ptr<Shared<ValueDictionary>>>(&m_storage))
        return (*d)->items;
    return emptyDictionary();
}

const ValueSet& Value::set() const
{
    if (const auto* s = std::get_if<std::shared_ptr<Shared<ValueSet>>>(&m_storage))
        return (*s)->items;
    return emptySet();
}

std::shared_ptr<Object> Value::object() const
{
    if (const auto* o = std::get_if<std::shared_ptr<Object>>(&m_storage))
        return *o;
    return nullptr;
}

// The container to change: a copy of its own when others share it, and
// without a hash, which the change would make stale.
template <class Box>
static auto& detached(std::shared_ptr<Box>& shared)
{
    if (shared.use_count() > 1)
        shared = std::make_shared<Box>(shared->items);
    else
        shared->hashed.store(false, std::memory_order_relaxed);
    return shared->items;
}

ValueArray& Value::mutableArray()
{
    auto* a = std::get_if<std::shared_ptr<Shared<ValueArray>>>(&m_storage);
    if (!a)
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("mutableArray() on a value of kind %1").arg(QLatin1String(kindName())));
    return detached(*a);
}

ValueDictionary& Value::mutableDictionary()
{
    auto* d = std::get_if<std::shared_ptr<Shared<ValueDictionary>>>(&m_storage);
    if (!d)
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("mutableDictionary() on a value of kind %1").arg(QLatin1String(kindName())));
    return detached(*d);
}

ValueSet& Value::mutableSet()
{
    auto* s = std::get_if<std::shared_ptr<Shared<ValueSet>>>(&m_storage);
    if (!s)
        Exception::raise(Exception::InternalInconsistency,
                         QStringLiteral("mutableSet() on a value of kind %1").arg(QLatin1String(kindName())));
    return detached(*s);
}

std::size_t Value::count() const
{
    switch (m_kind) {
    case Kind::Array:
        return array().size();
    case Kind::Dictionary:
        return dictionary().size();
    case Kind::Set:
        return set().size();
    default:
        return 0;
    }
}

Value Value::at(std::size_t index) const
{
    if (m_kind == Kind::Array)
        return index < array().size() ? array()[index] : Value();
    if (m_kind == Kind::Set)
        return index < set().size() ? set().values()[index] : Value();
    return Value();
}

Value Value::value(const QString& key) const
{
    const ValueDictionary& d = dictionary();
    const auto it = d.find(key);
    return it == d.end() ? Value() : it->second;
}

bool Value::contains(const QString& key) const
{
    return dictionary().count(key) != 0;
}

// ---- equality and hashing

bool Value::operator==(const Value& other) const
{
    if (isNumber() && other.isNumber()) {
        const Numeric a = numericOf(m_kind, m_integerKind, bits());
        const Numeric b = numericOf(other.m_kind, other.m_integerKind, other.bits());
        if (!a.isReal && !b.isReal)
            return a.integer == b.integer;
        const long double ra = a.isReal ? a.real : static_cast<long double>(a.integer);
        const long double rb = b.isReal ? b.real : static_cast<long double>(b.integer);
        return ra == rb;
    }
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::None:
    case Kind::Null:
        return true;
    case Kind::String:
        return string() == other.string();
    case Kind::Data:
        return toData() == other.toData();
    case Kind::Date:
        return toDate() == other.toDate();
    case Kind::Array:
    case Kind::Dictionary:
    case Kind::Set:
        return containersEqual(other);
    case Kind::Object: {
        const auto a = object();
        const auto b = other.object();
        return a == b || a->isEqual(*b);
    }
    default:
        return false;
    }
}

namespace {

// The pairs of shared containers one comparison has settled, so that a graph
// of shared containers is compared once per pair and not once per path. The
// containers are kept alive until the comparison ends, so that an address is
// not taken by another container meanwhile.
struct ValueEqualityMemo {
    struct PairHash {
        std::size_t operator()(const std::pair<const void*, const void*>& pair) const
        {
            return combine(std::hash<const void*>()(pair.first), std::hash<const void*>()(pair.second));
        }
    };
    std::unordered_map<std::pair<const void*, const void*>, bool, PairHash> settled;
    std::vector<std::shared_ptr<const void>> held;
};

thread_local ValueEqualityMemo* t_valueEqualityMemo = nullptr;

// A container's hash: kept in the container while other values share it, so
// that a container reached along many paths is hashed once.
template <class Box, class Compute>
std::size_t containerHash(const std::shared_ptr<Box>& box, Compute compute)
{
    if (box->hashed.load(std::memory_order_acquire))
        return box->hash.load(std::memory_order_relaxed);
    const std::size_t h = compute(box->items);
    if (box.use_count() > 1) {
        box->hash.store(h, std::memory_order_relaxed);
        box->hashed.store(true, std::memory_order_release);
    }
    return h;
}

} // namespace

std::shared_ptr<const void> Value::sharedContainer() const
{
    return std::visit(
        [](const auto& stored) -> std::shared_ptr<const void> {
            using Stored = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<Stored, std::shared_ptr<Shared<ValueArray>>>
                          || std::is_same_v<Stored, std::shared_ptr<Shared<ValueDictionary>>>
                          || std::is_same_v<Stored, std::shared_ptr<Shared<ValueSet>>>)
                return stored;
            else
                return nullptr;
        },
        m_storage);
}

bool Value::containersEqual(const Value& other) const
{
    const auto contentsEqual = [&] {
        switch (m_kind) {
        case Kind::Array:
            return array() == other.array();
        case Kind::Dictionary:
            return dictionary() == other.dictionary();
        default:
            return set() == other.set();
        }
    };
    ValueEqualityMemo* memo = t_valueEqualityMemo;
    if (!memo) {
        // The outermost containers of a comparison are reached once: no entry
        // for them, only the memo for what they hold.
        ValueEqualityMemo outermost;
        t_valueEqualityMemo = &outermost;
        struct EndOfComparison {
            ~EndOfComparison() { t_valueEqualityMemo = nullptr; }
        } end;
        return contentsEqual();
    }
    std::shared_ptr<const void> mine = sharedContainer();
    std::shared_ptr<const void> theirs = other.sharedContainer();
    // Containers that no other value holds (each count includes the copy just
    // made) are reached along one path only: nothing to remember.
    if (mine != theirs && mine.use_count() <= 2 && theirs.use_count() <= 2)
        return contentsEqual();

    // Equality is symmetric: one entry for both orders.
    const bool inOrder = std::less<const void*>()(mine.get(), theirs.get());
    const std::pair<const void*, const void*> key =
        inOrder ? std::make_pair(mine.get(), theirs.get()) : std::make_pair(theirs.get(), mine.get());
    if (const auto it = memo->settled.find(key); it != memo->settled.end())
        return it->second;
    const bool equal = contentsEqual();
    memo->settled.emplace(key, equal);
    memo->held.push_back(std::move(mine));
    memo->held.push_back(std::move(theirs));
    return equal;
}

std::size_t Value::hash() const
{
    switch (m_kind) {
    case Kind::None:
        return 0;
    case Kind::Null:
        return 0x6e756c6cULL;
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Float:
    case Kind::Double: {
        const Numeric n = numericOf(m_kind, m_integerKind, bits());
        if (!n.isReal)
            return ::qHash(static_cast<quint64>(static_cast<std::uint64_t>(n.integer)));
        return ::qHash(static_cast<double>(n.real));
    }
    case Kind::String:
        return ::qHash(string());
    case Kind::Data:
        return ::qHash(toData());
    case Kind::Date:
        return ::qHash(toDate().timeIntervalSinceReferenceDate());
    case Kind::Array:
        return containerHash(std::get<std::shared_ptr<Shared<ValueArray>>>(m_storage), [](const ValueArray& items) {
            std::size_t h = 0xa77a1;
            for (const Value& v : items)
                h = combine(h, v.hash());
            return h;
        });
    case Kind::Dictionary:
        return containerHash(std::get<std::shared_ptr<Shared<ValueDictionary>>>(m_storage),
                             [](const ValueDictionary& items) {
                                 std::size_t h = 0xd1c7;
                                 for (const auto& [key, v] : items)
                                     h = combine(combine(h, ::qHash(key)), v.hash());
                                 return h;
                             });
    case Kind::Set:
        return containerHash(std::get<std::shared_ptr<Shared<ValueSet>>>(m_storage), [](const ValueSet& items) {
            // Order-independent: a sum of element hashes.
            std::size_t h = 0x5e7;
            for (const Value& v : items)
                h += v.hash() * 0x9e3779b97f4a7c15ULL;
            return h;
        });
    case Kind::Object:
        return object()->hash();
    }
    return 0;
}

// ---- description

const char* Value::kindName() const
{
    switch (m_kind) {
    case Kind::None: return "none";
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::Double: return "double";
    case Kind::String: return "string";
    case Kind::Data: return "data";
    case Kind::Date: return "date";
    case Kind::Array: return "array";
    case Kind::Dictionary: return "dictionary";
    case Kind::Set: return "set";
    case Kind::Object: return "object";
    }
    return "?";
}

QString Value::quotedStringForDescription(const QString& string)
{
    bool plain = !string.isEmpty();
    for (const QChar c : string) {
        const char16_t u = c.unicode();
        const bool wordChar = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'$';
        if (!wordChar) {
            plain = false;
            break;
        }
    }
    if (plain)
        return string;
    QString out;
    out.reserve(string.size() + 2);
    out += u'"';
    for (const QChar c : string) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out;
}

namespace {

// An element inside a container at nesting level `level`. Containers, data and
// objects that describe themselves with an indent nest; every other value's
// description is quoted where it is not a plain word (so "<null>", dates,
// "1.5" and "-1" appear in quotes, as the platform printed them).
QString describeElement(const Value& value, unsigned level, const QLocale* locale)
{
    switch (value.kind()) {
    case Value::Kind::Array:
    case Value::Kind::Dictionary:
    case Value::Kind::Set:
    case Value::Kind::Data:
        return value.description(level, locale);
    case Value::Kind::Object:
        if (value.object()->describesItselfWithIndent())
            return value.object()->descriptionWithLocale(locale, level);
        return Value::quotedStringForDescription(value.object()->description());
    case Value::Kind::String:
        return Value::quotedStringForDescription(value.string());
    default:
        return Value::quotedStringForDescription(value.description(level, locale));
    }
}

} // namespace

QString Value::description(unsigned indent, const QLocale* locale) const
{
    switch (m_kind) {
    case Kind::None:
        return QStringLiteral("(null)");
    case Kind::Null:
        return QStringLiteral("<null>");
    case Kind::Boolean:
        return bits() ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Integer:
        return isSigned(m_integerKind) ? QString::number(static_cast<qint64>(bits()))
                                       : QString::number(static_cast<quint64>(bits()));
    case Kind::Float:
        return describeDouble(toDouble(), 7);
    case Kind::Double:
        return describeDouble(toDouble(), 16);
    case Kind::String:
        return string();
    case Kind::Data:
        return describeData(toData());
    case Kind::Date:
        return toDate().description();
    case Kind::Array:
    case Kind::Set: {
        const ValueArray& items = m_kind == Kind::Array ? array() : set().values();
        QString out = m_kind == Kind::Array ? QStringLiteral("(\n") : QStringLiteral("{(\n");
        const QString inner = indentation(indent + 1);
        for (std::size_t i = 0; i < items.size(); ++i) {
            out += inner;
            out += describeElement(items[i], indent + 1, locale);
            out += i + 1 < items.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += indentation(indent);
        out += m_kind == Kind::Array ? QStringLiteral(")") : QStringLiteral(")}");
        return out;
    }
    case Kind::Dictionary: {
        QString out = QStringLiteral("{\n");
        const QString inner = indentation(indent + 1);
        for (const auto& [key, v] : dictionary()) {
            out += inner;
            out += quotedStringForDescription(key);
            out += QStringLiteral(" = ");
            out += describeElement(v, indent + 1, locale);
            out += QStringLiteral(";\n");
        }
        out += indentation(indent);
        out += u'}';
        return out;
    }
    case Kind::Object:
        return object()->descriptionWithLocale(locale, indent);
    }
    return QString();
}

// ---- ValueSet

ValueSet::ValueSet(std::initializer_list<Value> values)
{
    for (const Value& v : values)
        insert(v);
}

ValueSet::ValueSet(const ValueArray& values)
{
    for (const Value& v : values)
        insert(v);
}

ValueSet ValueSet::fromDistinctValues(ValueArray values)
{
    ValueSet set;
    set.m_hashes.reserve(values.size());
    for (const Value& v : values)
        set.m_hashes.push_back(v.hash());
    set.m_values = std::move(values);
    set.rebuildIndex();
    return set;
}

namespace {

// The slot a hash starts probing at: hashes of pointers and small integers
// differ in few bits, so all of them are mixed into the low ones.
std::size_t valueSetSlot(std::size_t hash, std::size_t mask)
{
    std::uint64_t x = hash;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return std::size_t(x) & mask;
}

} // namespace

void ValueSet::rebuildIndex()
{
    m_index.clear();
    // Positions are kept in 32 bits; a set too large for them is searched linearly.
    if (m_values.size() <= LinearSearchLimit || m_values.size() >= std::numeric_limits<std::uint32_t>::max() / 2)
        return;
    std::size_t capacity = 64;
    while (capacity < m_values.size() * 2)
        capacity *= 2;
    m_index.assign(capacity, 0);
    for (std::size_t i = 0; i < m_values.size(); ++i)
        addToIndex(i);
}

void ValueSet::addToIndex(std::size_t position)
{
    const std::size_t mask = m_index.size() - 1;
    std::size_t slot = valueSetSlot(m_hashes[position], mask);
    while (m_index[slot] != 0)
        slot = (slot + 1) & mask;
    m_index[slot] = static_cast<std::uint32_t>(position + 1);
}

std::ptrdiff_t ValueSet::indexOf(const Value& value, std::size_t hash) const
{
    if (!m_index.empty()) {
        const std::size_t mask = m_index.size() - 1;
        for (std::size_t slot = valueSetSlot(hash, mask); m_index[slot] != 0; slot = (slot + 1) & mask) {
            const std::size_t i = m_index[slot] - 1;
            if (m_hashes[i] == hash && m_values[i] == value)
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (m_hashes[i] == hash && m_values[i] == value)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

bool ValueSet::insert(const Value& value)
{
    const std::size_t h = value.hash();
    if (indexOf(value, h) >= 0)
        return false;
    m_values.push_back(value);
    m_hashes.push_back(h);
    if (!m_index.empty() && m_values.size() * 2 <= m_index.size())
        addToIndex(m_values.size() - 1);
    else if (m_values.size() > LinearSearchLimit)
        rebuildIndex();
    return true;
}

bool ValueSet::remove(const Value& value)
{
    const std::ptrdiff_t i = indexOf(value, value.hash());
    if (i < 0)
        return false;
    m_values.erase(m_values.begin() + i);
    m_hashes.erase(m_hashes.begin() + i);
    // Positions after i moved down by one.
    if (!m_index.empty())
        rebuildIndex();
    return true;
}

bool ValueSet::contains(const Value& value) const
{
    return indexOf(value, value.hash()) >= 0;
}

void ValueSet::clear()
{
    m_values.clear();
    m_hashes.clear();
    m_index.clear();
}

bool ValueSet::operator==(const ValueSet& other) const
{
    if (size() != other.size())
        return false;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (other.indexOf(m_values[i], m_hashes[i]) < 0)
            return false;
    }
    return true;
}

} // namespace platform
