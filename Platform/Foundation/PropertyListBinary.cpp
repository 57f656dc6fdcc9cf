// Binary property lists ("bplist00"): an object table addressed through an
// offset table, with a 32-byte trailer at the end.
//
// Written here rather than through libplist 2.2, whose binary form loses what
// the program relies on: it keeps dates as 32-bit seconds plus microseconds
// (so a stored double comes back altered, and dates before 1933 or after 2069
// wrap), truncates strings at an embedded NUL, and writes unsigned values above
// INT64_MAX as 8-byte integers that every reader takes for negative numbers.

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"

#include <QtCore/QHash>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace platform::plistdetail {
namespace {

constexpr char Magic[] = "bplist00";
constexpr std::uint64_t MagicLength = 8;
constexpr std::uint64_t TrailerLength = 32;

enum Marker : std::uint8_t {
    MarkerFalse = 0x08,
    MarkerTrue = 0x09,
    MarkerInteger = 0x10,
    MarkerReal = 0x20,
    MarkerDate = 0x33,
    MarkerData = 0x40,
    MarkerAsciiString = 0x50,
    MarkerUnicodeString = 0x60,
    MarkerUid = 0x80,
    MarkerArray = 0xA0,
    MarkerDictionary = 0xD0,
};

std::uint64_t readBigEndian(const unsigned char* p, unsigned size)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

void appendBigEndian(QByteArray& out, std::uint64_t v, unsigned size)
{
    for (unsigned i = size; i-- > 0;)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Smallest of 1, 2, 4 or 8 bytes that holds v.
unsigned bytesFor(std::uint64_t v)
{
    if (v <= 0xFF)
        return 1;
    if (v <= 0xFFFF)
        return 2;
    if (v <= 0xFFFFFFFFu)
        return 4;
    return 8;
}

class BinaryReader
{
public:
    explicit BinaryReader(const QByteArray& data)
        : m_bytes(reinterpret_cast<const unsigned char*>(data.constData()))
        , m_size(static_cast<std::uint64_t>(data.size()))
    {
    }

    Value read(QString* problem)
    {
        Value result;
        if (readTrailer())
            objectAt(m_topObject, 1, &result);
        if (!m_problem.isEmpty()) {
            *problem = m_problem;
            return Value();
        }
        return result;
    }

private:
    bool fail(const QString& message)
    {
        if (m_problem.isEmpty())
            m_problem = message;
        return false;
    }

    // True when [position, position + length) lies in the object area.
    bool fits(std::uint64_t position, std::uint64_t length) const
    {
        return position <= m_objectsEnd && length <= m_objectsEnd - position;
    }

    bool readTrailer()
    {
        if (m_size < MagicLength + 1 + TrailerLength || std::memcmp(m_bytes, Magic, MagicLength) != 0)
            return fail(QStringLiteral("binary property list too short"));
        const unsigned char* trailer = m_bytes + m_size - TrailerLength;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objectCount = readBigEndian(trailer + 8, 8);
        m_topObject = readBigEndian(trailer + 16, 8);
        m_objectsEnd = readBigEndian(trailer + 24, 8);  // the offset table follows the objects
        const std::uint64_t tableRoom = m_size - TrailerLength;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return fail(QStringLiteral("invalid offset or reference size in the trailer"));
        if (m_objectCount == 0 || m_topObject >= m_objectCount)
            return fail(QStringLiteral("invalid object count or top object in the trailer"));
        if (m_objectsEnd <= MagicLength || m_objectsEnd >= tableRoom
            || m_objectCount > (tableRoom - m_objectsEnd) / m_offsetSize)
            return fail(QStringLiteral("offset table outside the data"));
        m_cache.resize(m_objectCount);
        m_height.resize(m_objectCount, 0);
        m_expanded.resize(m_objectCount, 0);
        m_valueLimit = std::max(PropertyListExpandedValueFloor, PropertyListExpandedValuesPerByte * m_size);
        m_onPath.resize(m_objectCount, false);
        return true;
    }

    // Reads a count: the marker's low nibble, or for 0xF an integer object that follows.
    bool readCount(unsigned nibble, std::uint64_t* position, std::uint64_t* count)
    {
        if (nibble != 0xF) {
            *count = nibble;
            return true;
        }
        if (!fits(*position, 1) || (m_bytes[*position] & 0xF0) != MarkerInteger)
            return fail(QStringLiteral("invalid length of an object"));
        const unsigned size = 1u << (m_bytes[*position] & 0x0F);
        if (size > 8 || !fits(*position + 1, size))
            return fail(QStringLiteral("invalid length of an object"));
        *count = readBigEndian(m_bytes + *position + 1, size);
        *position += 1 + size;
        return true;
    }

    // Adds the values that object `index` stands for (counted at every
    // reference) to *total; false once the file stands for more than the limit.
    bool addExpandedValues(std::uint64_t index, std::uint64_t* total)
    {
        // Each term is at most the limit, so the sum cannot wrap.
        *total += m_expanded[index];
        if (*total <= m_valueLimit)
            return true;
        return fail(QStringLiteral("shared objects stand for more than %1 values").arg(m_valueLimit));
    }

    bool readReferences(std::uint64_t position, std::uint64_t count, std::vector<std::uint64_t>* refs)
    {
        if (position > m_objectsEnd || count > (m_objectsEnd - position) / m_refSize)
            return fail(QStringLiteral("container runs past the end of the objects"));
        refs->resize(count);
        for (std::uint64_t i = 0; i < count; ++i)
            (*refs)[i] = readBigEndian(m_bytes + position + i * m_refSize, m_refSize);
        return true;
    }

    // `depth` is the nesting level the object would have (the top object has 1).
    bool objectAt(std::uint64_t index, unsigned depth, Value* out)
    {
        if (index >= m_objectCount)
            return fail(QStringLiteral("object reference out of range"));
        if (m_cache[index].hasValue()) {
            // Parsed before: shared, not parsed again (so a file that references
            // one subtree many times costs nothing), yet still within the depth limit.
            if (depth - 1 + m_height[index] > MaximumDepth)
                return fail(QStringLiteral("containers nested deeper than %1 levels").arg(MaximumDepth));
            *out = m_cache[index];
            return true;
        }
        if (m_onPath[index])
            return fail(QStringLiteral("object %1 contains itself").arg(index));

        const std::uint64_t offset =
            readBigEndian(m_bytes + m_objectsEnd + index * m_offsetSize, m_offsetSize);
        if (offset < MagicLength || offset >= m_objectsEnd)
            return fail(QStringLiteral("object offset out of range"));
        const std::uint8_t marker = m_bytes[offset];
        const unsigned nibble = marker & 0x0F;
        std::uint64_t position = offset + 1;
        unsigned height = 0;            // container levels in this object
        std::uint64_t expanded = 1;     // values it stands for, shared ones counted at each reference

        switch (marker & 0xF0) {
        case 0x00:
            if (marker == MarkerFalse || marker == MarkerTrue) {
                *out = Value(marker == MarkerTrue);
                break;
            }
            return fail(QStringLiteral("unsupported object type 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        case MarkerInteger: {
            if (nibble > 4)
                return fail(QStringLiteral("invalid integer size"));
            const unsigned size = 1u << nibble;
            if (!fits(position, size))
                return fail(QStringLiteral("integer runs past the end of the objects"));
            if (size < 16) {
                // 1, 2 and 4 bytes are unsigned, 8 bytes signed.
                *out = Value::integer(static_cast<std::int64_t>(readBigEndian(m_bytes + position, size)));
                break;
            }
            // 16 bytes: a signed 128-bit number; keep what fits in 64 bits.
            const std::uint64_t high = readBigEndian(m_bytes + position, 8);
            const std::uint64_t low = readBigEndian(m_bytes + position + 8, 8);
            if (high == 0)
                *out = low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                           ? Value::unsignedInteger(low)
                           : Value::integer(static_cast<std::int64_t>(low));
            else if (high == ~std::uint64_t(0) && static_cast<std::int64_t>(low) < 0)
                *out = Value::integer(static_cast<std::int64_t>(low));
            else
                return fail(QStringLiteral("integer out of the 64-bit range"));
            break;
        }
        case MarkerReal:
            if (nibble == 2 && fits(position, 4)) {
                *out = Value(static_cast<double>(
                    std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(m_bytes + position, 4)))));
            } else if (nibble == 3 && fits(position, 8)) {
                *out = Value(std::bit_cast<double>(readBigEndian(m_bytes + position, 8)));
            } else {
                return fail(QStringLiteral("invalid real"));
            }
            break;
        case 0x30:
            if (marker != MarkerDate || !fits(position, 8))
                return fail(QStringLiteral("invalid date"));
            *out = Value(Date(std::bit_cast<double>(readBigEndian(m_bytes + position, 8))));
            break;
        case MarkerData:
        case MarkerAsciiString:
        case MarkerUnicodeString: {
            std::uint64_t count = 0;
            if (!readCount(nibble, &position, &count))
                return false;
            const std::uint64_t unit = (marker & 0xF0) == MarkerUnicodeString ? 2 : 1;
            if (position > m_objectsEnd || count > (m_objectsEnd - position) / unit)
                return fail(QStringLiteral("data or string runs past the end of the objects"));
            const char* start = reinterpret_cast<const char*>(m_bytes + position);
            if ((marker & 0xF0) == MarkerData) {
                *out = Value(QByteArray(start, static_cast<qsizetype>(count)));
            } else if ((marker & 0xF0) == MarkerAsciiString) {
                *out = Value(QString::fromLatin1(start, static_cast<qsizetype>(count)));
            } else {
                QString string(static_cast<qsizetype>(count), Qt::Uninitialized);
                QChar* units = string.data();
                for (std::uint64_t i = 0; i < count; ++i)
                    units[i] = QChar(static_cast<char16_t>(readBigEndian(m_bytes + position + 2 * i, 2)));
                *out = Value(std::move(string));
            }
            break;
        }
        case MarkerUid: {
            const unsigned size = nibble + 1;
            if (size > 8 || !fits(position, size))
                return fail(QStringLiteral("invalid UID"));
            ValueDictionary uid;
            uid.emplace(UidKey, Value::integer(static_cast<std::int64_t>(readBigEndian(m_bytes + position, size))));
            *out = Value(std::move(uid));
            break;
        }
        case MarkerArray:
        case MarkerDictionary: {
            if (depth > MaximumDepth)
                return fail(QStringLiteral("containers nested deeper than %1 levels").arg(MaximumDepth));
            const bool isDictionary = (marker & 0xF0) == MarkerDictionary;
            std::uint64_t count = 0;
            std::vector<std::uint64_t> refs;
            if (!readCount(nibble, &position, &count))
                return false;
            if (isDictionary && count > std::numeric_limits<std::uint64_t>::max() / 2)
                return fail(QStringLiteral("container runs past the end of the objects"));
            if (!readReferences(position, isDictionary ? 2 * count : count, &refs))
                return false;

            m_onPath[index] = true;
            height = 1;
            ValueArray array;
            ValueDictionary dictionary;
            if (!isDictionary)
                array.reserve(count);
            for (std::uint64_t i = 0; i < count; ++i) {
                Value element;
                if (!objectAt(refs[isDictionary ? count + i : i], depth + 1, &element)
                    || !addExpandedValues(refs[isDictionary ? count + i : i], &expanded))
                    return false;
                height = std::max(height, 1 + static_cast<unsigned>(m_height[refs[isDictionary ? count + i : i]]));
                if (!isDictionary) {
                    array.push_back(std::move(element));
                    continue;
                }
                Value key;
                if (!objectAt(refs[i], depth + 1, &key) || !addExpandedValues(refs[i], &expanded))
                    return false;
                if (!key.isString())
                    return fail(QStringLiteral("dictionary key is not a string"));
                dictionary.insert_or_assign(key.string(), std::move(element));
            }
            m_onPath[index] = false;
            *out = isDictionary ? Value(std::move(dictionary)) : Value(std::move(array));
            break;
        }
        default:
            return fail(QStringLiteral("unsupported object type 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        }
        m_cache[index] = *out;
        m_height[index] = static_cast<std::uint16_t>(height);
        m_expanded[index] = expanded;
        return true;
    }

    const unsigned char* m_bytes;
    std::uint64_t m_size;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_objectsEnd = 0;
    std::vector<Value> m_cache;           // parsed objects by index
    std::vector<std::uint16_t> m_height;  // container levels in each parsed object
    std::vector<std::uint64_t> m_expanded;  // values each parsed object stands for
    std::uint64_t m_valueLimit = 0;
    std::vector<bool> m_onPath;           // containers being parsed, to refuse cycles
    QString m_problem;
};

class BinaryWriter
{
public:
    bool write(const Value& value, QByteArray* out, WriteProblem* problem)
    {
        std::uint64_t top = 0;
        if (!flatten(value, 1, &top, problem))
            return false;

        const std::uint64_t count = m_objects.size();
        const unsigned refSize = bytesFor(count - 1);
        QByteArray bytes(Magic, MagicLength);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(count);
        for (const Object& object : m_objects) {
            offsets.push_back(static_cast<std::uint64_t>(bytes.size()));
            bytes.append(object.bytes);
            for (std::uint64_t ref : object.refs)
                appendBigEndian(bytes, ref, refSize);
        }
        const std::uint64_t tableOffset = static_cast<std::uint64_t>(bytes.size());
        const unsigned offsetSize = bytesFor(offsets.empty() ? 0 : offsets.back());
        for (std::uint64_t offset : offsets)
            appendBigEndian(bytes, offset, offsetSize);
        bytes.append(6, '\0');
        bytes.append(static_cast<char>(offsetSize));
        bytes.append(static_cast<char>(refSize));
        appendBigEndian(bytes, count, 8);
        appendBigEndian(bytes, top, 8);
        appendBigEndian(bytes, tableOffset, 8);
        *out = std::move(bytes);
        return true;
    }

private:
    struct Object {
        QByteArray bytes;  // a scalar's encoding, or a container's marker and count
        std::vector<std::uint64_t> refs;
    };

    static void appendMarker(QByteArray& out, std::uint8_t type, std::uint64_t count)
    {
        if (count < 15) {
            out.append(static_cast<char>(type | count));
            return;
        }
        out.append(static_cast<char>(type | 0x0F));
        appendUnsigned(out, count);
    }

    // A non-negative integer in the smallest size readers take as unsigned or positive.
    static void appendUnsigned(QByteArray& out, std::uint64_t v)
    {
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            // 8 bytes would read back negative: use the 128-bit form.
            out.append(static_cast<char>(MarkerInteger | 4));
            appendBigEndian(out, 0, 8);
            appendBigEndian(out, v, 8);
            return;
        }
        const unsigned size = bytesFor(v);
        out.append(static_cast<char>(MarkerInteger | std::countr_zero(size)));
        appendBigEndian(out, v, size);
    }

    // Scalars are stored once however often they occur (dictionary keys repeat a lot).
    std::uint64_t addScalar(QByteArray bytes)
    {
        const auto it = m_scalars.constFind(bytes);
        if (it != m_scalars.constEnd())
            return it.value();
        const std::uint64_t index = m_objects.size();
        m_scalars.insert(bytes, index);
        m_objects.push_back(Object{std::move(bytes), {}});
        return index;
    }

    std::uint64_t addString(const QString& string)
    {
        QByteArray bytes;
        bool ascii = true;
        for (QChar c : string) {
            if (c.unicode() > 0x7F) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            appendMarker(bytes, MarkerAsciiString, static_cast<std::uint64_t>(string.size()));
            bytes.append(string.toLatin1());
        } else {
            appendMarker(bytes, MarkerUnicodeString, static_cast<std::uint64_t>(string.size()));
            for (QChar c : string)
                appendBigEndian(bytes, c.unicode(), 2);
        }
        return addScalar(std::move(bytes));
    }

    bool flatten(const Value& value, unsigned depth, std::uint64_t* index, WriteProblem* problem)
    {
        QByteArray bytes;
        switch (value.kind()) {
        case Value::Kind::Boolean:
            bytes.append(static_cast<char>(value.toBool() ? MarkerTrue : MarkerFalse));
            break;
        case Value::Kind::Integer:
            if (isSigned(value.integerKind()) && value.toInt64() < 0) {
                bytes.append(static_cast<char>(MarkerInteger | 3));
                appendBigEndian(bytes, static_cast<std::uint64_t>(value.toInt64()), 8);
            } else {
                appendUnsigned(bytes, isSigned(value.integerKind()) ? static_cast<std::uint64_t>(value.toInt64())
                                                                      : value.toUInt64());
            }
            break;
        case Value::Kind::Float:
            bytes.append(static_cast<char>(MarkerReal | 2));
            appendBigEndian(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(value.toDouble())), 4);
            break;
        case Value::Kind::Double:
            bytes.append(static_cast<char>(MarkerReal | 3));
            appendBigEndian(bytes, std::bit_cast<std::uint64_t>(value.toDouble()), 8);
            break;
        case Value::Kind::Date:
            bytes.append(static_cast<char>(MarkerDate));
            appendBigEndian(bytes, std::bit_cast<std::uint64_t>(value.toDate().timeIntervalSinceReferenceDate()), 8);
            break;
        case Value::Kind::Data: {
            const QByteArray data = value.toData();
            appendMarker(bytes, MarkerData, static_cast<std::uint64_t>(data.size()));
            bytes.append(data);
            break;
        }
        case Value::Kind::String:
            *index = addString(value.string());
            return true;
        case Value::Kind::Array:
        case Value::Kind::Dictionary:
            return flattenContainer(value, depth, index, problem);
        default:
            problem->what = unwritableKindProblem(value);
            return false;
        }
        *index = addScalar(std::move(bytes));
        return true;
    }

    bool flattenContainer(const Value& value, unsigned depth, std::uint64_t* index, WriteProblem* problem)
    {
        if (depth > MaximumDepth) {
            problem->what = QStringLiteral("containers nested deeper than %1 levels cannot be written").arg(MaximumDepth);
            return false;
        }
        std::uint64_t uid = 0;
        if (isUidDictionary(value, &uid)) {
            QByteArray bytes;
            const unsigned size = bytesFor(uid);
            bytes.append(static_cast<char>(MarkerUid | (size - 1)));
            appendBigEndian(bytes, uid, size);
            *index = addScalar(std::move(bytes));
            return true;
        }

        // Containers are numbered before their contents, so the top object is 0.
        *index = m_objects.size();
        m_objects.push_back(Object{});
        std::vector<std::uint64_t> refs;
        if (value.isArray()) {
            const ValueArray& array = value.array();
            refs.reserve(array.size());
            for (std::size_t i = 0; i < array.size(); ++i) {
                std::uint64_t child = 0;
                if (!flatten(array[i], depth + 1, &child, problem)) {
                    problem->path.prepend(QString::number(i));
                    return false;
                }
                refs.push_back(child);
            }
            appendMarker(m_objects[*index].bytes, MarkerArray, refs.size());
        } else {
            const ValueDictionary& dictionary = value.dictionary();
            refs.reserve(2 * dictionary.size());
            for (const auto& entry : dictionary)
                refs.push_back(addString(entry.first));
            for (const auto& [key, element] : dictionary) {
                std::uint64_t child = 0;
                if (!flatten(element, depth + 1, &child, problem)) {
                    problem->path.prepend(key);
                    return false;
                }
                refs.push_back(child);
            }
            appendMarker(m_objects[*index].bytes, MarkerDictionary, dictionary.size());
        }
        m_objects[*index].refs = std::move(refs);
        return true;
    }

    std::vector<Object> m_objects;
    QHash<QByteArray, std::uint64_t> m_scalars;
};

} // namespace

Value readBinaryPropertyList(const QByteArray& data, QString* problem)
{
    return BinaryReader(data).read(problem);
}

bool writeBinaryPropertyList(const Value& value, QByteArray* out, WriteProblem* problem)
{
    return BinaryWriter().write(value, out, problem);
}

} // namespace platform::plistdetail
