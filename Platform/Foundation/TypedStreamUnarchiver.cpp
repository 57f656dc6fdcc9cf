#include "Platform/Foundation/TypedStreamUnarchiver.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/TypedStreamFormat_p.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <variant>
#include <vector>

namespace platform {

namespace {

struct TypedStreamClassEntry {
    QString name;
    int version = 0;
};

struct TypedStreamObjectEntry {
    bool finished = false;
    Value value;
};

// Objects, classes and C strings share one table of references.
using TypedStreamEntry = std::variant<TypedStreamObjectEntry, TypedStreamClassEntry, QByteArray>;

// True when a value of the (well-formed) type reads no byte of the stream: a
// structure without fields or whose fields read none ("{}", "{pt=}"), an
// array of no elements or of such elements ("[0i]", "[4{}]").
bool typedStreamTypeReadsNothing(QByteArrayView type)
{
    if (type.startsWith('[')) {
        qsizetype i = 1;
        bool empty = true;
        for (; i < type.size() && type[i] >= '0' && type[i] <= '9'; ++i)
            empty = empty && type[i] == '0';
        return empty || typedStreamTypeReadsNothing(type.sliced(i, type.size() - i - 1));
    }
    if (type.startsWith('{')) {
        const qsizetype equals = type.indexOf('=');
        if (equals < 0)
            return true;
        const QByteArray body = type.sliced(equals + 1, type.size() - equals - 2).toByteArray();
        for (qsizetype at = 0; at < body.size();) {
            const qsizetype length = typedstream::typeEncodingLength(body, at);
            if (length <= 0 || !typedStreamTypeReadsNothing(QByteArrayView(body).sliced(at, length)))
                return false;
            at += length;
        }
        return true;
    }
    return false;
}

} // namespace

struct TypedStreamUnarchiver::Private {
    explicit Private(TypedStreamUnarchiver& owner, QByteArray bytes)
        : q(owner)
        , data(std::move(bytes))
    {
    }

    TypedStreamUnarchiver& q;
    QByteArray data;
    qsizetype position = 0;
    bool headerRead = false;
    bool bigEndian = false;
    std::vector<QByteArray> strings;
    std::vector<TypedStreamEntry> table;
    QHash<QString, int> versions;
    // The current group of type encodings and the next one to read; each
    // object's values form groups of their own.
    QByteArray groupTypes;
    qsizetype groupPosition = 0;
    unsigned depth = 0;
    // Values made so far, and elements of arrays that read no byte.
    std::uint64_t values = 0;
    std::size_t emptyElements = 0;

    bool failed() const { return q.hasFailed(); }
    bool fail(const QString& reason)
    {
        q.failWithReason(reason);
        return false;
    }
    Value refuse(const QString& reason)
    {
        fail(reason);
        return Value();
    }
    int refuseClass(const QString& reason)
    {
        fail(reason);
        return -1;
    }
    qsizetype remaining() const { return data.size() - position; }

    bool readByte(std::uint8_t* out)
    {
        if (failed())
            return false;
        if (position >= data.size())
            return fail(QStringLiteral("the archive ends early"));
        *out = static_cast<std::uint8_t>(data[position++]);
        return true;
    }

    bool readRaw(void* out, qsizetype size)
    {
        if (failed())
            return false;
        if (remaining() < size)
            return fail(QStringLiteral("the archive ends early"));
        std::memcpy(out, data.constData() + position, static_cast<std::size_t>(size));
        position += size;
        return true;
    }

    template <class T>
    bool readFixed(T* out)
    {
        T value;
        if (!readRaw(&value, sizeof value))
            return false;
        if (bigEndian != (std::endian::native == std::endian::big))
            value = typedstream::byteSwapped(value);
        *out = value;
        return true;
    }

    bool peekTag(std::int8_t* out)
    {
        if (failed())
            return false;
        if (position >= data.size())
            return fail(QStringLiteral("the archive ends early"));
        *out = static_cast<std::int8_t>(data[position]);
        return true;
    }

    bool readHead(std::int8_t* out)
    {
        std::uint8_t byte = 0;
        if (!readByte(&byte))
            return false;
        *out = static_cast<std::int8_t>(byte);
        return true;
    }

    // An integer led by `head`: the head itself, or a 2- or 4-byte value.
    bool readInteger(std::int8_t head, std::int64_t* out)
    {
        if (head == typedstream::TagInteger2) {
            std::int16_t v = 0;
            if (!readFixed(&v))
                return false;
            *out = v;
            return true;
        }
        if (head == typedstream::TagInteger4) {
            std::int32_t v = 0;
            if (!readFixed(&v))
                return false;
            *out = v;
            return true;
        }
        if (head <= typedstream::LastTag)
            return fail(QStringLiteral("unexpected tag %1 where an integer was expected").arg(head));
        *out = head;
        return true;
    }

    bool readInteger(std::int64_t* out)
    {
        std::int8_t head = 0;
        return readHead(&head) && readInteger(head, out);
    }

    bool readUnsharedString(std::int8_t head, QByteArray* out)
    {
        std::int64_t length = 0;
        if (!readInteger(head, &length))
            return false;
        if (length < 0 || length > remaining())
            return fail(QStringLiteral("a string of %1 bytes does not fit the archive").arg(length));
        *out = data.mid(position, static_cast<qsizetype>(length));
        position += static_cast<qsizetype>(length);
        return true;
    }

    bool roomForDefinition()
    {
        if (strings.size() + table.size() >= q.limits().maximumObjects)
            return fail(QStringLiteral("more than %1 objects").arg(q.limits().maximumObjects));
        return true;
    }

    // A shared string; *isNil when the stream holds nil there.
    bool readSharedString(QByteArray* out, bool* isNil)
    {
        std::int8_t head = 0;
        if (!readHead(&head))
            return false;
        *isNil = head == typedstream::TagNil;
        if (*isNil)
            return true;
        if (head == typedstream::TagNew) {
            if (!roomForDefinition())
                return false;
            std::int8_t lengthHead = 0;
            if (!readHead(&lengthHead) || !readUnsharedString(lengthHead, out))
                return false;
            strings.push_back(*out);
            return true;
        }
        std::int64_t reference = 0;
        if (!readInteger(head, &reference))
            return false;
        const std::int64_t index = reference - typedstream::FirstReference;
        if (index < 0 || index >= static_cast<std::int64_t>(strings.size()))
            return fail(QStringLiteral("reference to an undefined string"));
        *out = strings[static_cast<std::size_t>(index)];
        return true;
    }

    bool readHeader()
    {
        if (headerRead)
            return !failed();
        headerRead = true;
        if (static_cast<std::size_t>(data.size()) > q.limits().maximumBytes)
            return fail(QStringLiteral("the archive is larger than %1 bytes").arg(q.limits().maximumBytes));
        std::uint8_t version = 0;
        std::int8_t head = 0;
        QByteArray signature;
        if (!readByte(&version) || !readHead(&head) || !readUnsharedString(head, &signature))
            return false;
        if (version != typedstream::StreamVersion)
            return fail(QStringLiteral("not a typed stream of version 4"));
        if (signature == typedstream::BigEndianSignature)
            bigEndian = true;
        else if (signature != typedstream::LittleEndianSignature)
            return fail(QStringLiteral("not a typed stream"));
        std::int64_t systemVersion = 0;
        return readInteger(&systemVersion);
    }

    // The next type encoding of the current group, reading a new group when
    // it is used up.
    bool nextType(QByteArray* type)
    {
        if (groupPosition >= groupTypes.size()) {
            bool isNil = false;
            QByteArray types;
            if (!readSharedString(&types, &isNil))
                return false;
            if (isNil || types.isEmpty())
                return fail(QStringLiteral("missing type encoding"));
            groupTypes = types;
            groupPosition = 0;
        }
        const qsizetype length = typedstream::typeEncodingLength(groupTypes, groupPosition);
        if (length <= 0)
            return fail(QStringLiteral("malformed type encoding \"%1\"").arg(QString::fromLatin1(groupTypes)));
        *type = groupTypes.mid(groupPosition, length);
        groupPosition += length;
        return true;
    }

    bool expectType(const QByteArray& expected, QByteArray* found)
    {
        if (!nextType(found))
            return false;
        if (*found != expected)
            return fail(QStringLiteral("found a value of type \"%1\" where \"%2\" was expected")
                            .arg(QString::fromLatin1(*found), QString::fromLatin1(expected)));
        return true;
    }

    // The next value, which must be an integer of any width.
    bool readAnyInteger(std::int64_t* out)
    {
        QByteArray type;
        if (!nextType(&type))
            return false;
        if (type.size() != 1 || !QByteArrayView("csilqCSILQ").contains(type[0]))
            return fail(QStringLiteral("found a value of type \"%1\" where a count was expected").arg(QString::fromLatin1(type)));
        const Value value = readValue(type);
        *out = value.toInt64();
        return !failed();
    }

    bool readReal(bool isDouble, double* out)
    {
        std::int8_t head = 0;
        if (!readHead(&head))
            return false;
        if (head == typedstream::TagFloat) {
            if (isDouble) {
                std::uint64_t bits = 0;
                if (!readFixed(&bits))
                    return false;
                *out = std::bit_cast<double>(bits);
            } else {
                std::uint32_t bits = 0;
                if (!readFixed(&bits))
                    return false;
                *out = std::bit_cast<float>(bits);
            }
            return true;
        }
        std::int64_t integer = 0;
        if (!readInteger(head, &integer))
            return false;
        *out = static_cast<double>(integer);
        return true;
    }

    // Every value a stream makes reads a byte of it, except those of types
    // that read none; those are counted, and all values together stay within
    // what a property list of the stream's size may stand for.
    Value readValue(const QByteArray& type)
    {
        if (failed())
            return Value();
        const std::uint64_t valueLimit = std::max(PropertyListExpandedValueFloor,
                                                  PropertyListExpandedValuesPerByte * std::uint64_t(data.size()));
        if (++values > valueLimit)
            return refuse(QStringLiteral("more than %1 values").arg(valueLimit));
        const char c = type[0];
        switch (c) {
        case 'c':
        case 'C':
        case 'B': {
            std::uint8_t byte = 0;
            if (!readByte(&byte))
                return Value();
            if (c == 'B')
                return Value(byte != 0);
            return c == 'c' ? Value::integer(static_cast<std::int8_t>(byte), IntegerKind::Int8)
                            : Value::unsignedInteger(byte, IntegerKind::UInt8);
        }
        case 's':
        case 'i':
        case 'l':
        case 'q':
        case 'S':
        case 'I':
        case 'L':
        case 'Q': {
            std::int64_t v = 0;
            if (!readInteger(&v))
                return Value();
            switch (c) {
            case 's':
                return Value::integer(static_cast<std::int16_t>(v), IntegerKind::Int16);
            case 'S':
                return Value::unsignedInteger(static_cast<std::uint16_t>(v), IntegerKind::UInt16);
            case 'i':
            case 'l':
                return Value::integer(static_cast<std::int32_t>(v), IntegerKind::Int32);
            case 'I':
            case 'L':
                return Value::unsignedInteger(static_cast<std::uint32_t>(v), IntegerKind::UInt32);
            case 'q':
                return Value::integer(v, IntegerKind::Int64);
            default:
                return Value::unsignedInteger(static_cast<std::uint64_t>(v), IntegerKind::UInt64);
            }
        }
        case 'f':
        case 'd': {
            double v = 0;
            if (!readReal(c == 'd', &v))
                return Value();
            return c == 'd' ? Value(v) : Value(static_cast<float>(v));
        }
        case '+': {
            std::int8_t head = 0;
            QByteArray bytes;
            if (!readHead(&head) || !readUnsharedString(head, &bytes))
                return Value();
            return Value(bytes);
        }
        case ':': {
            QByteArray name;
            bool isNil = false;
            if (!readSharedString(&name, &isNil))
                return Value();
            return isNil ? Value() : Value(QString::fromUtf8(name));
        }
        case '*':
            return readCString();
        case '#': {
            const int index = readClass(0);
            if (index < 0)
                return Value();
            return Value(std::get<TypedStreamClassEntry>(table[static_cast<std::size_t>(index)]).name);
        }
        case '@':
            return readObject();
        case '[':
            return readArray(type);
        case '{':
            return readStructure(type);
        default:
            return refuse(QStringLiteral("unsupported type encoding \"%1\"").arg(QString::fromLatin1(type)));
        }
    }

    Value readCString()
    {
        std::int8_t head = 0;
        if (!readHead(&head) || head == typedstream::TagNil)
            return Value();
        if (head == typedstream::TagNew) {
            QByteArray string;
            bool isNil = false;
            if (!roomForDefinition() || !readSharedString(&string, &isNil))
                return Value();
            table.emplace_back(string);
            return isNil ? Value() : Value(QString::fromUtf8(string));
        }
        const TypedStreamEntry* entry = referencedEntry(head);
        if (!entry)
            return Value();
        if (const auto* string = std::get_if<QByteArray>(entry))
            return Value(QString::fromUtf8(*string));
        return refuse(QStringLiteral("reference to an object where a C string was expected"));
    }

    const TypedStreamEntry* referencedEntry(std::int8_t head)
    {
        std::int64_t reference = 0;
        if (!readInteger(head, &reference))
            return nullptr;
        const std::int64_t index = reference - typedstream::FirstReference;
        if (index < 0 || index >= static_cast<std::int64_t>(table.size())) {
            fail(QStringLiteral("reference to an undefined object"));
            return nullptr;
        }
        return &table[static_cast<std::size_t>(index)];
    }

    Value readArray(const QByteArray& type)
    {
        // "[12c]": a count, then the element type.
        qsizetype i = 1;
        std::int64_t count = 0;
        while (i < type.size() && type[i] >= '0' && type[i] <= '9' && count <= remaining())
            count = count * 10 + (type[i++] - '0');
        const QByteArray element = type.mid(i, type.size() - i - 1);
        if (element.isEmpty())
            return refuse(QStringLiteral("malformed array type"));
        if (typedStreamTypeReadsNothing(element)) {
            // Elements that take no room: counted instead.
            if (static_cast<std::size_t>(count) > q.limits().maximumEmptyElements - emptyElements)
                return refuse(QStringLiteral("more than %1 array elements that read nothing")
                                  .arg(q.limits().maximumEmptyElements));
            emptyElements += static_cast<std::size_t>(count);
        }
        // Every other element takes at least one byte.
        if (count > remaining())
            return refuse(QStringLiteral("an array of %1 elements does not fit the archive").arg(count));
        if (element == "c" || element == "C") {
            QByteArray bytes = data.mid(position, static_cast<qsizetype>(count));
            position += static_cast<qsizetype>(count);
            return Value(bytes);
        }
        if (!q.countElements(static_cast<std::size_t>(count)))
            return Value();
        ValueArray values;
        values.reserve(static_cast<std::size_t>(count));
        for (std::int64_t n = 0; n < count && !failed(); ++n)
            values.push_back(readValue(element));
        return failed() ? Value() : Value(std::move(values));
    }

    Value readStructure(const QByteArray& type)
    {
        // "{name=fields}": the fields in order.
        const qsizetype equals = type.indexOf('=');
        ValueArray fields;
        if (equals < 0)
            return Value(std::move(fields));
        const QByteArray body = type.mid(equals + 1, type.size() - equals - 2);
        qsizetype at = 0;
        while (at < body.size() && !failed()) {
            const qsizetype length = typedstream::typeEncodingLength(body, at);
            if (length <= 0)
                return refuse(QStringLiteral("malformed structure type"));
            fields.push_back(readValue(body.mid(at, length)));
            at += length;
        }
        return failed() ? Value() : Value(std::move(fields));
    }

    // A class chain: the index of its entry in the table, or -1 for nil (and
    // on failure).
    int readClass(unsigned chainLength)
    {
        std::int8_t head = 0;
        if (!readHead(&head) || head == typedstream::TagNil)
            return -1;
        if (head != typedstream::TagNew) {
            const TypedStreamEntry* entry = referencedEntry(head);
            if (!entry)
                return -1;
            if (!std::holds_alternative<TypedStreamClassEntry>(*entry))
                return refuseClass(QStringLiteral("reference to an object where a class was expected"));
            return static_cast<int>(entry - table.data());
        }
        if (chainLength > q.limits().maximumDepth)
            return refuseClass(QStringLiteral("a class chain longer than %1").arg(q.limits().maximumDepth));
        if (!roomForDefinition())
            return -1;
        const int index = static_cast<int>(table.size());
        table.emplace_back(TypedStreamClassEntry{});
        QByteArray name;
        bool isNil = false;
        std::int64_t version = 0;
        if (!readSharedString(&name, &isNil) || !readInteger(&version))
            return -1;
        if (isNil || name.isEmpty())
            return refuseClass(QStringLiteral("a class without a name"));
        auto& entry = std::get<TypedStreamClassEntry>(table[static_cast<std::size_t>(index)]);
        entry.name = QString::fromUtf8(name);
        entry.version = static_cast<int>(version);
        versions.insert(entry.name, entry.version);
        readClass(chainLength + 1);  // the superclass; only its versions matter
        return failed() ? -1 : index;
    }

    Value readObject()
    {
        std::int8_t head = 0;
        if (!readHead(&head) || head == typedstream::TagNil)
            return Value();
        if (head != typedstream::TagNew) {
            const TypedStreamEntry* entry = referencedEntry(head);
            if (!entry)
                return Value();
            const auto* object = std::get_if<TypedStreamObjectEntry>(entry);
            if (!object)
                return refuse(QStringLiteral("reference to a class where an object was expected"));
            if (!object->finished)
                return refuse(QStringLiteral("an object refers to itself while it is decoded"));
            return object->value;
        }
        if (depth >= q.limits().maximumDepth)
            return refuse(QStringLiteral("objects nested deeper than %1 levels").arg(q.limits().maximumDepth));
        if (!roomForDefinition())
            return Value();
        const std::size_t index = table.size();
        table.emplace_back(TypedStreamObjectEntry{});
        const int classIndex = readClass(0);
        if (classIndex < 0)
            return failed() ? Value() : refuse(QStringLiteral("an object without a class"));
        const QString className = std::get<TypedStreamClassEntry>(table[static_cast<std::size_t>(classIndex)]).name;
        const ResolvedClass resolved = q.resolveClass(className);
        if (failed())
            return Value();

        // The object's own groups of values.
        const QByteArray outerTypes = std::exchange(groupTypes, QByteArray());
        const qsizetype outerPosition = std::exchange(groupPosition, 0);
        ++depth;
        Value value;
        if (const auto* kind = std::get_if<BuiltInKind>(&resolved))
            value = readBuiltIn(*kind);
        else
            value = q.makeObject(*std::get<const Class*>(resolved));
        finishObject();
        --depth;
        groupTypes = outerTypes;
        groupPosition = outerPosition;
        if (failed())
            return Value();
        auto& entry = std::get<TypedStreamObjectEntry>(table[index]);
        entry.finished = true;
        entry.value = value;
        return value;
    }

    // Skips what the object's class left unread, then its end mark.
    void finishObject()
    {
        while (!failed() && groupPosition < groupTypes.size()) {
            QByteArray type;
            if (nextType(&type))
                readValue(type);
        }
        std::int8_t tag = 0;
        while (peekTag(&tag) && tag != typedstream::TagEndOfObject) {
            QByteArray type;
            if (nextType(&type))
                readValue(type);
            while (!failed() && groupPosition < groupTypes.size()) {
                if (nextType(&type))
                    readValue(type);
            }
        }
        if (!failed())
            ++position;
    }

    Value readBuiltIn(BuiltInKind kind)
    {
        QByteArray type;
        switch (kind) {
        case BuiltInKind::String: {
            if (!expectType("+", &type))
                return Value();
            return Value(QString::fromUtf8(readValue(type).toData()));
        }
        case BuiltInKind::Number: {
            if (!expectType("*", &type))
                return Value();
            const QByteArray valueType = readCString().toString().toLatin1();
            if (valueType.size() != 1 || !QByteArrayView("cCsSiIlLqQfdB").contains(valueType[0]))
                return refuse(QStringLiteral("unsupported number type \"%1\"").arg(QString::fromLatin1(valueType)));
            if (!expectType(valueType, &type))
                return Value();
            const Value number = readValue(type);
            if (valueType == "c" && (number.toInt64() == 0 || number.toInt64() == 1))
                return Value(number.toInt64() == 1);
            return number;
        }
        case BuiltInKind::Data:
            return Value(q.decodeBytes());
        case BuiltInKind::Date: {
            if (!expectType("d", &type))
                return Value();
            return Value(Date(readValue(type).toDouble()));
        }
        case BuiltInKind::Array:
        case BuiltInKind::Set: {
            std::int64_t count = 0;
            if (!readAnyInteger(&count))
                return Value();
            if (count < 0 || count > remaining())
                return refuse(QStringLiteral("a collection of %1 elements does not fit the archive").arg(count));
            if (!q.countElements(static_cast<std::size_t>(count)))
                return Value();
            ValueArray elements;
            elements.reserve(static_cast<std::size_t>(count));
            for (std::int64_t i = 0; i < count && !failed(); ++i)
                elements.push_back(q.decodeObject());
            if (failed())
                return Value();
            return kind == BuiltInKind::Array ? Value(std::move(elements)) : Value(ValueSet(elements));
        }
        case BuiltInKind::Dictionary: {
            std::int64_t count = 0;
            if (!readAnyInteger(&count))
                return Value();
            if (count < 0 || count > remaining() / 2)
                return refuse(QStringLiteral("a dictionary of %1 entries does not fit the archive").arg(count));
            if (!q.countElements(static_cast<std::size_t>(count)))
                return Value();
            ValueDictionary dictionary;
            for (std::int64_t i = 0; i < count && !failed(); ++i) {
                const Value key = q.decodeObject();
                const Value element = q.decodeObject();
                if (!failed() && !key.isString())
                    return refuse(QStringLiteral("a dictionary key that is not a string"));
                dictionary[key.string()] = element;
            }
            return failed() ? Value() : Value(std::move(dictionary));
        }
        case BuiltInKind::Null:
            return Value::null();
        }
        return Value();
    }
};

TypedStreamUnarchiver::TypedStreamUnarchiver(QByteArray data)
    : d(std::make_unique<Private>(*this, std::move(data)))
{
}

TypedStreamUnarchiver::~TypedStreamUnarchiver() = default;

Value TypedStreamUnarchiver::decodeRootObject(ErrorPtr* error)
{
    return topLevelResult(decodeObject(), error);
}

Value TypedStreamUnarchiver::unarchiveObject(const QByteArray& data, ErrorPtr* error)
{
    TypedStreamUnarchiver unarchiver(data);
    return unarchiver.decodeRootObject(error);
}

Value TypedStreamUnarchiver::decodeObject()
{
    return decodeValueOfObjCType("@");
}

QByteArray TypedStreamUnarchiver::decodeBytes()
{
    std::int64_t length = 0;
    if (!d->readHeader() || !d->readAnyInteger(&length))
        return QByteArray();
    QByteArray type;
    if (!d->expectType("[" + QByteArray::number(length) + "c]", &type))
        return QByteArray();
    return d->readValue(type).toData();
}

Value TypedStreamUnarchiver::decodeValueOfObjCType(const QByteArray& type)
{
    QByteArray found;
    if (type.isEmpty() || !d->readHeader() || !d->expectType(type, &found))
        return Value();
    const Value value = d->readValue(found);
    return hasFailed() ? Value() : value;
}

int TypedStreamUnarchiver::versionForClassName(const QString& archivedName) const
{
    return d->versions.value(archivedName, -1);
}

} // namespace platform
