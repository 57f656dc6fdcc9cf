#include "Platform/Foundation/TypedStreamUnarchiver.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/TypedStreamFormat_p.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <unordered_map>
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

// One type encoding, parsed once per stream: a hostile stream may repeat a
// long encoding as the element type of a large array ("[n{x=c[0{y=ccc...}]}]"),
// and re-scanning it for every element took time in the product of the two.
struct TypedStreamType {
    // The encoding's own text ("[4c]", "{pt=ff}"), a view into its group's
    // string, which the stream's cache keeps.
    QByteArrayView encoding;
    // The first character: the kind of value.
    char kind = 0;
    // Arrays: the element count (kept at most ArrayCountCeiling, which no
    // stream can hold) and the element type. Structures: the fields in order;
    // none when the encoding has no "=".
    std::int64_t count = 0;
    std::vector<const TypedStreamType*> members;
    // A value of this type reads no byte of the stream: a structure without
    // fields or whose fields read none ("{}", "{pt=}"), an array of no
    // elements or of such elements ("[0i]", "[4{}]").
    bool readsNothing = false;
};

// Above any count a stream of at most 2^31 bytes can hold.
constexpr std::int64_t TypedStreamArrayCountCeiling = std::int64_t(1) << 40;

// The one-character types, shared by every stream: only arrays and
// structures take room of their own, at most one for two characters parsed.
const TypedStreamType* typedStreamSimpleType(char c)
{
    static constexpr char kinds[] = "cCsSiIlLqQfdB*@#:+";
    static const std::array<TypedStreamType, 256> types = [] {
        std::array<TypedStreamType, 256> table{};
        for (const char* kind = kinds; *kind; ++kind) {
            TypedStreamType& type = table[static_cast<unsigned char>(*kind)];
            type.kind = *kind;
            type.encoding = QByteArrayView(kind, 1);
        }
        return table;
    }();
    const TypedStreamType& type = types[static_cast<unsigned char>(c)];
    return type.kind ? &type : nullptr;
}

// The well-formed encodings of one group string, in order; a malformed one
// after them ends the group.
struct TypedStreamGroup {
    QByteArray text;
    std::vector<const TypedStreamType*> types;
    bool malformedAfter = false;
};

// Parses the one encoding at `at` of `text` into `nodes`, under the rules of
// typedstream::typeEncodingLength (which it agrees with on every input); null
// when it is malformed or nested too deep. Each character is looked at once.
const TypedStreamType* typedStreamParseType(QByteArrayView text, qsizetype at, int nesting,
                                            std::deque<TypedStreamType>& nodes)
{
    if (at >= text.size() || nesting > typedstream::MaximumTypeNesting)
        return nullptr;
    const char c = text[at];
    if (c != '[' && c != '{')
        return typedStreamSimpleType(c);
    TypedStreamType type;
    type.kind = c;
    qsizetype end = at + 1;
    if (c == '[') {
        qsizetype i = at + 1;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            type.count = std::min(type.count * 10 + (text[i] - '0'), TypedStreamArrayCountCeiling);
        if (i == at + 1)
            return nullptr;
        const TypedStreamType* element = typedStreamParseType(text, i, nesting + 1, nodes);
        if (!element)
            return nullptr;
        i += element->encoding.size();
        if (i >= text.size() || text[i] != ']')
            return nullptr;
        type.members.push_back(element);
        type.readsNothing = type.count == 0 || element->readsNothing;
        end = i + 1;
    } else {
        qsizetype i = at + 1;
        while (i < text.size() && text[i] != '=' && text[i] != '}')
            ++i;
        if (i >= text.size())
            return nullptr;
        type.readsNothing = true;
        if (text[i] == '=') {
            ++i;
            while (i < text.size() && text[i] != '}') {
                const TypedStreamType* field = typedStreamParseType(text, i, nesting + 1, nodes);
                if (!field)
                    return nullptr;
                type.members.push_back(field);
                type.readsNothing = type.readsNothing && field->readsNothing;
                i += field->encoding.size();
            }
            if (i >= text.size())
                return nullptr;
        }
        end = i + 1;
    }
    type.encoding = text.sliced(at, end - at);
    return &nodes.emplace_back(std::move(type));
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
    const TypedStreamGroup* group = nullptr;
    std::size_t groupPosition = 0;
    // Group strings parsed so far, by their index in `strings`, and the types
    // they hold. Characters of type encodings parsed are charged against the
    // stream's size: each string is parsed once, and every one was read from
    // the stream, so a stream never parses more characters than it has.
    std::unordered_map<std::size_t, TypedStreamGroup> groups;
    std::deque<TypedStreamType> typeNodes;
    std::uint64_t typeCharacters = 0;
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

    // A shared string; *isNil when the stream holds nil there. `index`, when
    // given, receives its place in `strings`.
    bool readSharedString(QByteArray* out, bool* isNil, std::size_t* index = nullptr)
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
            if (index)
                *index = strings.size() - 1;
            return true;
        }
        std::int64_t reference = 0;
        if (!readInteger(head, &reference))
            return false;
        const std::int64_t found = reference - typedstream::FirstReference;
        if (found < 0 || found >= static_cast<std::int64_t>(strings.size()))
            return fail(QStringLiteral("reference to an undefined string"));
        *out = strings[static_cast<std::size_t>(found)];
        if (index)
            *index = static_cast<std::size_t>(found);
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

    // The group string at `index` of `strings`, parsed on first use.
    const TypedStreamGroup* parsedGroup(std::size_t index, const QByteArray& text)
    {
        if (const auto found = groups.find(index); found != groups.end())
            return &found->second;
        typeCharacters += static_cast<std::uint64_t>(text.size());
        if (typeCharacters > static_cast<std::uint64_t>(data.size())) {
            fail(QStringLiteral("more than %1 characters of type encodings").arg(data.size()));
            return nullptr;
        }
        TypedStreamGroup& group = groups[index];
        group.text = text;
        for (qsizetype at = 0; at < group.text.size();) {
            const TypedStreamType* type = typedStreamParseType(group.text, at, 0, typeNodes);
            if (!type) {
                group.malformedAfter = true;
                break;
            }
            group.types.push_back(type);
            at += type->encoding.size();
        }
        return &group;
    }

    bool groupUsedUp() const { return !group || groupPosition >= group->types.size() + (group->malformedAfter ? 1 : 0); }

    // The next type encoding of the current group, reading a new group when
    // it is used up.
    const TypedStreamType* nextType()
    {
        if (groupUsedUp()) {
            bool isNil = false;
            QByteArray types;
            std::size_t index = 0;
            if (!readSharedString(&types, &isNil, &index))
                return nullptr;
            if (isNil || types.isEmpty()) {
                fail(QStringLiteral("missing type encoding"));
                return nullptr;
            }
            group = parsedGroup(index, types);
            groupPosition = 0;
            if (!group)
                return nullptr;
        }
        if (groupPosition >= group->types.size()) {
            fail(QStringLiteral("malformed type encoding \"%1\"").arg(QString::fromLatin1(group->text)));
            return nullptr;
        }
        return group->types[groupPosition++];
    }

    const TypedStreamType* expectType(QByteArrayView expected)
    {
        const TypedStreamType* found = nextType();
        if (found && found->encoding != expected) {
            fail(QStringLiteral("found a value of type \"%1\" where \"%2\" was expected")
                     .arg(QString::fromLatin1(found->encoding), QString::fromLatin1(expected)));
            return nullptr;
        }
        return found;
    }

    // The next value, which must be an integer of any width.
    bool readAnyInteger(std::int64_t* out)
    {
        const TypedStreamType* type = nextType();
        if (!type)
            return false;
        if (type->encoding.size() != 1 || !QByteArrayView("csilqCSILQ").contains(type->kind))
            return fail(QStringLiteral("found a value of type \"%1\" where a count was expected")
                            .arg(QString::fromLatin1(type->encoding)));
        const Value value = readValue(*type);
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
    Value readValue(const TypedStreamType& type)
    {
        if (failed())
            return Value();
        const std::uint64_t valueLimit = std::max(PropertyListExpandedValueFloor,
                                                  PropertyListExpandedValuesPerByte * std::uint64_t(data.size()));
        if (++values > valueLimit)
            return refuse(QStringLiteral("more than %1 values").arg(valueLimit));
        const char c = type.kind;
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
            return refuse(QStringLiteral("unsupported type encoding \"%1\"").arg(QString::fromLatin1(type.encoding)));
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

    Value readArray(const TypedStreamType& type)
    {
        // "[12c]": a count, then the element type.
        const std::int64_t count = type.count;
        const TypedStreamType& element = *type.members.front();
        if (element.readsNothing) {
            // Elements that take no room: counted instead.
            if (static_cast<std::size_t>(count) > q.limits().maximumEmptyElements - emptyElements)
                return refuse(QStringLiteral("more than %1 array elements that read nothing")
                                  .arg(q.limits().maximumEmptyElements));
            emptyElements += static_cast<std::size_t>(count);
        }
        // Every other element takes at least one byte.
        if (count > remaining())
            return refuse(QStringLiteral("an array of %1 elements does not fit the archive").arg(count));
        if (element.kind == 'c' || element.kind == 'C') {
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

    Value readStructure(const TypedStreamType& type)
    {
        // "{name=fields}": the fields in order.
        ValueArray fields;
        fields.reserve(type.members.size());
        for (const TypedStreamType* field : type.members) {
            if (failed())
                break;
            fields.push_back(readValue(*field));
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
        const TypedStreamGroup* outerGroup = std::exchange(group, nullptr);
        const std::size_t outerPosition = std::exchange(groupPosition, 0);
        ++depth;
        Value value;
        if (const auto* kind = std::get_if<BuiltInKind>(&resolved))
            value = readBuiltIn(*kind);
        else
            value = q.makeObject(*std::get<const Class*>(resolved));
        finishObject();
        --depth;
        group = outerGroup;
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
        while (!failed() && !groupUsedUp()) {
            if (const TypedStreamType* type = nextType())
                readValue(*type);
        }
        std::int8_t tag = 0;
        while (peekTag(&tag) && tag != typedstream::TagEndOfObject) {
            if (const TypedStreamType* type = nextType())
                readValue(*type);
            while (!failed() && !groupUsedUp()) {
                if (const TypedStreamType* type = nextType())
                    readValue(*type);
            }
        }
        if (!failed())
            ++position;
    }

    Value readBuiltIn(BuiltInKind kind)
    {
        const TypedStreamType* type = nullptr;
        switch (kind) {
        case BuiltInKind::String: {
            if (!(type = expectType("+")))
                return Value();
            return Value(QString::fromUtf8(readValue(*type).toData()));
        }
        case BuiltInKind::Number: {
            if (!expectType("*"))
                return Value();
            const QByteArray valueType = readCString().toString().toLatin1();
            if (valueType.size() != 1 || !QByteArrayView("cCsSiIlLqQfdB").contains(valueType[0]))
                return refuse(QStringLiteral("unsupported number type \"%1\"").arg(QString::fromLatin1(valueType)));
            if (!(type = expectType(valueType)))
                return Value();
            const Value number = readValue(*type);
            if (valueType == "c" && (number.toInt64() == 0 || number.toInt64() == 1))
                return Value(number.toInt64() == 1);
            return number;
        }
        case BuiltInKind::Data:
            return Value(q.decodeBytes());
        case BuiltInKind::Date: {
            if (!(type = expectType("d")))
                return Value();
            return Value(Date(readValue(*type).toDouble()));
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
    const auto* type = d->expectType(QByteArray("[" + QByteArray::number(length) + "c]"));
    if (!type)
        return QByteArray();
    return d->readValue(*type).toData();
}

Value TypedStreamUnarchiver::decodeValueOfObjCType(const QByteArray& type)
{
    if (type.isEmpty() || !d->readHeader())
        return Value();
    const auto* found = d->expectType(type);
    if (!found)
        return Value();
    const Value value = d->readValue(*found);
    return hasFailed() ? Value() : value;
}

int TypedStreamUnarchiver::versionForClassName(const QString& archivedName) const
{
    return d->versions.value(archivedName, -1);
}

} // namespace platform
