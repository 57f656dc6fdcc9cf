#include "Platform/Foundation/TypedStreamArchiver.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/TypedStreamFormat_p.h"

#include <bit>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// A class of the chain an object is written with, and its version.
struct TypedStreamArchivedClass {
    QString name;
    std::int64_t version;
};

} // namespace

struct TypedStreamArchiver::Private {
    explicit Private(TypedStreamArchiver& owner)
        : q(owner)
    {
        out.append(static_cast<char>(typedstream::StreamVersion));
        writeInteger(typedstream::LittleEndianSignature.size());
        out.append(typedstream::LittleEndianSignature);
        writeInteger(typedstream::SystemVersion);
    }

    TypedStreamArchiver& q;
    QByteArray out;
    QHash<QByteArray, std::int64_t> strings;
    QHash<QString, std::int64_t> classes;
    QHash<const Object*, std::int64_t> objects;
    std::int64_t tableSize = 0;
    std::int64_t trueIndex = -1;
    std::int64_t falseIndex = -1;
    unsigned depth = 0;

    bool failed() const { return q.hasFailed(); }

    void writeTag(std::int8_t tag) { out.append(static_cast<char>(tag)); }

    template <class T>
    void writeLittleEndian(T value)
    {
        for (unsigned i = 0; i < sizeof(T); ++i)
            out.append(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
    }

    bool writeInteger(std::int64_t v)
    {
        if (v > typedstream::LastTag && v <= std::numeric_limits<std::int8_t>::max()) {
            out.append(static_cast<char>(static_cast<std::int8_t>(v)));
        } else if (v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max()) {
            writeTag(typedstream::TagInteger2);
            writeLittleEndian(static_cast<std::uint16_t>(v));
        } else if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
            writeTag(typedstream::TagInteger4);
            writeLittleEndian(static_cast<std::uint32_t>(v));
        } else {
            q.failWithReason(QStringLiteral("the integer %1 does not fit a typed stream").arg(v));
            return false;
        }
        return true;
    }

    void writeReference(std::int64_t index) { writeInteger(index + typedstream::FirstReference); }

    void writeSharedString(const QByteArray& string)
    {
        const auto it = strings.constFind(string);
        if (it != strings.constEnd()) {
            writeReference(it.value());
            return;
        }
        writeTag(typedstream::TagNew);
        writeInteger(string.size());
        out.append(string);
        strings.insert(string, strings.size());
    }

    // Starts an object of the chain: its definition, or what is already defined.
    void beginObject(const std::vector<TypedStreamArchivedClass>& chain)
    {
        writeTag(typedstream::TagNew);
        ++tableSize;
        for (const TypedStreamArchivedClass& cls : chain) {
            const auto it = classes.constFind(cls.name);
            if (it != classes.constEnd()) {
                writeReference(it.value());
                return;
            }
            writeTag(typedstream::TagNew);
            classes.insert(cls.name, tableSize++);
            writeSharedString(cls.name.toUtf8());
            writeInteger(cls.version);
        }
        writeTag(typedstream::TagNil);
    }

    void writeValue(char type, const Value& value, const QByteArray& fullType)
    {
        switch (type) {
        case 'c':
        case 'C':
        case 'B':
            out.append(static_cast<char>(value.toInt64() & 0xFF));
            return;
        case 's':
        case 'S':
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'q':
        case 'Q':
            if (value.kind() == Value::Kind::Integer && !isSigned(value.integerKind())
                && value.toUInt64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                q.failWithReason(QStringLiteral("the integer %1 does not fit a typed stream").arg(value.toUInt64()));
                return;
            }
            writeInteger(type == 'I' || type == 'L' ? static_cast<std::int32_t>(value.toUInt64()) : value.toInt64());
            return;
        case 'f':
        case 'd': {
            const double v = value.toDouble();
            // Whole numbers of 32 bits are written as integers, the rest in
            // full. The range comes first: casting a real beyond it (or NaN)
            // to an integer is undefined.
            if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()
                && v == std::trunc(v) && !(v == 0.0 && std::signbit(v))) {
                writeInteger(static_cast<std::int32_t>(v));
            } else if (type == 'f') {
                writeTag(typedstream::TagFloat);
                writeLittleEndian(std::bit_cast<std::uint32_t>(static_cast<float>(v)));
            } else {
                writeTag(typedstream::TagFloat);
                writeLittleEndian(std::bit_cast<std::uint64_t>(v));
            }
            return;
        }
        case '+': {
            const QByteArray bytes = value.isString() ? value.string().toUtf8() : value.toData();
            writeInteger(bytes.size());
            out.append(bytes);
            return;
        }
        case '*':
            if (value.isNone()) {
                writeTag(typedstream::TagNil);
                return;
            }
            writeTag(typedstream::TagNew);
            ++tableSize;
            writeSharedString(value.toString().toUtf8());
            return;
        case ':':
            writeSharedString(value.toString().toUtf8());
            return;
        case '@':
            writeObject(value);
            return;
        case '[':
            if (fullType.endsWith("c]") && QByteArray::number(value.toData().size()) == fullType.mid(1, fullType.size() - 3)) {
                out.append(value.toData());
                return;
            }
            break;
        default:
            break;
        }
        q.failWithReason(QStringLiteral("cannot write a value of type \"%1\"").arg(QString::fromLatin1(fullType)));
    }

    void writeGroup(const QByteArray& types, const ValueArray& values)
    {
        writeSharedString(types);
        qsizetype at = 0;
        for (const Value& value : values) {
            const qsizetype length = typedstream::typeEncodingLength(types, at);
            if (length == 0) {
                q.failWithReason(QStringLiteral("malformed type encoding \"%1\"").arg(QString::fromLatin1(types)));
                return;
            }
            writeValue(types[at], value, types.mid(at, length));
            at += length;
        }
        if (at != types.size())
            q.failWithReason(QStringLiteral("%1 values for type encoding \"%2\"").arg(values.size()).arg(QString::fromLatin1(types)));
    }

    static QByteArray numberType(const Value& number)
    {
        switch (number.kind()) {
        case Value::Kind::Boolean:
            return "c";
        case Value::Kind::Float:
            return "f";
        case Value::Kind::Double:
            return "d";
        default:
            break;
        }
        switch (number.integerKind()) {
        case IntegerKind::Int8:
            return "c";
        case IntegerKind::UInt8:
            return "C";
        case IntegerKind::Int16:
            return "s";
        case IntegerKind::UInt16:
            return "S";
        case IntegerKind::Int32:
            return "i";
        case IntegerKind::UInt32:
            return "I";
        case IntegerKind::Int64:
            return "q";
        case IntegerKind::UInt64:
            return "Q";
        }
        return "q";
    }

    void writeObject(const Value& value)
    {
        if (value.isNone()) {
            writeTag(typedstream::TagNil);
            return;
        }
        if (depth >= q.maximumDepth()) {
            q.failWithReason(QStringLiteral("values nested deeper than %1 levels").arg(q.maximumDepth()));
            return;
        }
        ++depth;
        writeObjectContents(value);
        --depth;
    }

    void writeObjectContents(const Value& value)
    {
        static const TypedStreamArchivedClass root{QStringLiteral("NSObject"), 0};
        switch (value.kind()) {
        case Value::Kind::String:
            beginObject({{QStringLiteral("NSString"), 1}, root});
            writeGroup("+", {value});
            break;
        case Value::Kind::Boolean: {
            // The platform has one true and one false object: each is written
            // once and referred to after that.
            std::int64_t& known = value.toBool() ? trueIndex : falseIndex;
            if (known >= 0) {
                writeReference(known);
                return;
            }
            known = tableSize;
            beginObject({{QStringLiteral("NSNumber"), 0}, {QStringLiteral("NSValue"), 0}, root});
            writeGroup("*", {Value(QStringLiteral("c"))});
            writeGroup("c", {value});
            break;
        }
        case Value::Kind::Integer:
        case Value::Kind::Float:
        case Value::Kind::Double: {
            beginObject({{QStringLiteral("NSNumber"), 0}, {QStringLiteral("NSValue"), 0}, root});
            const QByteArray type = numberType(value);
            writeGroup("*", {Value(QString::fromLatin1(type))});
            writeGroup(type, {value});
            break;
        }
        case Value::Kind::Data:
            beginObject({{QStringLiteral("NSData"), 0}, root});
            q.encodeBytes(value.toData());
            break;
        case Value::Kind::Date:
            beginObject({{QStringLiteral("NSDate"), 0}, root});
            writeGroup("d", {Value(value.toDate().timeIntervalSinceReferenceDate())});
            break;
        case Value::Kind::Null:
            beginObject({{QStringLiteral("NSNull"), 0}, root});
            break;
        case Value::Kind::Array:
            beginObject({{QStringLiteral("NSMutableArray"), 0}, {QStringLiteral("NSArray"), 0}, root});
            writeGroup("i", {Value(static_cast<std::int32_t>(value.count()))});
            for (const Value& element : value.array())
                writeGroup("@", {element});
            break;
        case Value::Kind::Dictionary:
            beginObject({{QStringLiteral("NSMutableDictionary"), 0}, {QStringLiteral("NSDictionary"), 0}, root});
            writeGroup("i", {Value(static_cast<std::int32_t>(value.count()))});
            for (const auto& [key, element] : value.dictionary()) {
                writeGroup("@", {Value(key)});
                writeGroup("@", {element});
            }
            break;
        case Value::Kind::Object: {
            const std::shared_ptr<Object> object = value.object();
            const auto known = objects.constFind(object.get());
            if (known != objects.constEnd()) {
                writeReference(known.value());
                return;
            }
            objects.insert(object.get(), tableSize);
            std::vector<TypedStreamArchivedClass> chain;
            for (const QString& name : q.archivedClassNames(object->objectClass()))
                chain.push_back({name, 0});
            beginObject(chain);
            q.encodeContents(*object);
            break;
        }
        default:
            q.failWithReason(QStringLiteral("a %1 cannot be written to a typed stream").arg(QLatin1String(value.kindName())));
            return;
        }
        writeTag(typedstream::TagEndOfObject);
    }
};

TypedStreamArchiver::TypedStreamArchiver()
    : d(std::make_unique<Private>(*this))
{
}

TypedStreamArchiver::~TypedStreamArchiver() = default;

QByteArray TypedStreamArchiver::archivedData(const Value& root, ErrorPtr* error)
{
    TypedStreamArchiver archiver;
    archiver.encodeObject(root);
    return archiver.encodedData(error);
}

void TypedStreamArchiver::encodeObject(const Value& value)
{
    if (!hasFailed())
        d->writeGroup("@", {value});
}

void TypedStreamArchiver::encodeBytes(const QByteArray& bytes)
{
    if (hasFailed())
        return;
    d->writeGroup("i", {Value(static_cast<std::int32_t>(bytes.size()))});
    d->writeGroup("[" + QByteArray::number(bytes.size()) + "c]", {Value(bytes)});
}

void TypedStreamArchiver::encodeValuesOfObjCTypes(const QByteArray& types, const ValueArray& values)
{
    if (!hasFailed())
        d->writeGroup(types, values);
}

QByteArray TypedStreamArchiver::encodedData(ErrorPtr* error) const
{
    if (hasFailed()) {
        setError(error, this->error());
        return QByteArray();
    }
    return d->out;
}

} // namespace platform
