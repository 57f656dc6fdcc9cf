#include "Platform/Foundation/KeyedUnarchiver.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"

#include <vector>

namespace platform {

namespace keyedunarchiver {

enum class State : std::uint8_t { NotDecoded, Decoding, Decoded };

// The record whose keyed values a class is reading, and its next unkeyed value.
struct Frame {
    const ValueDictionary* record;
    int sequence = 0;
};

const ValueDictionary& emptyRecord()
{
    static const ValueDictionary empty;
    return empty;
}

} // namespace keyedunarchiver

struct KeyedUnarchiver::Private {
    using State = keyedunarchiver::State;
    using Frame = keyedunarchiver::Frame;

    explicit Private(KeyedUnarchiver& owner, QByteArray bytes)
        : q(owner)
        , data(std::move(bytes))
    {
    }

    KeyedUnarchiver& q;
    QByteArray data;
    bool parsed = false;
    Value plist;
    ValueArray objects;
    ValueDictionary top;
    std::vector<Value> decoded;
    std::vector<State> states;
    std::vector<Frame> frames;
    unsigned depth = 0;

    bool failed() const { return q.hasFailed(); }
    Value fail(const QString& reason)
    {
        q.failWithReason(reason);
        return Value();
    }

    bool parse()
    {
        if (parsed)
            return !failed();
        parsed = true;
        if (static_cast<std::size_t>(data.size()) > q.limits().maximumBytes) {
            fail(QStringLiteral("the archive is larger than %1 bytes").arg(q.limits().maximumBytes));
            return false;
        }
        ErrorPtr error;
        plist = propertyListFromData(data, nullptr, &error);
        if (!plist.isDictionary()) {
            fail(QStringLiteral("not a property list"));
            return false;
        }
        const Value archiver = plist.value(QStringLiteral("$archiver"));
        const Value objectList = plist.value(QStringLiteral("$objects"));
        const Value topDictionary = plist.value(QStringLiteral("$top"));
        if ((archiver.hasValue() && archiver.toString() != QLatin1String("NSKeyedArchiver")) || !objectList.isArray()
            || !topDictionary.isDictionary()) {
            fail(QStringLiteral("not a keyed archive"));
            return false;
        }
        objects = objectList.array();
        top = topDictionary.dictionary();
        if (objects.size() > q.limits().maximumObjects) {
            fail(QStringLiteral("more than %1 objects").arg(q.limits().maximumObjects));
            return false;
        }
        decoded.resize(objects.size());
        states.resize(objects.size(), State::NotDecoded);
        frames.push_back(Frame{&top});
        return true;
    }

    const ValueDictionary& record() const
    {
        return frames.empty() ? keyedunarchiver::emptyRecord() : *frames.back().record;
    }

    // The value stored under a key of the current record; None when absent.
    Value entry(const QString& key) const
    {
        const ValueDictionary& current = record();
        const auto it = current.find(key);
        return it == current.end() ? Value() : it->second;
    }

    // A stored value that may be a UID: the object it refers to, else itself.
    Value resolved(const Value& stored)
    {
        std::uint64_t uid = 0;
        if (plistdetail::isUidDictionary(stored, &uid))
            return decodeReference(uid);
        return stored;
    }

    Value decodeReference(std::uint64_t uid)
    {
        if (failed() || uid == 0)
            return Value();
        if (uid >= objects.size())
            return fail(QStringLiteral("reference to object %1 of %2").arg(uid).arg(objects.size()));
        const std::size_t index = static_cast<std::size_t>(uid);
        if (states[index] == State::Decoded)
            return decoded[index];
        if (states[index] == State::Decoding)
            return fail(QStringLiteral("object %1 refers to itself while it is decoded").arg(uid));
        if (depth >= q.limits().maximumDepth)
            return fail(QStringLiteral("objects nested deeper than %1 levels").arg(q.limits().maximumDepth));
        states[index] = State::Decoding;
        ++depth;
        Value value = decodeEntry(objects[index]);
        --depth;
        if (failed())
            return Value();
        states[index] = State::Decoded;
        decoded[index] = value;
        return value;
    }

    Value decodeEntry(const Value& stored)
    {
        switch (stored.kind()) {
        case Value::Kind::String:
        case Value::Kind::Boolean:
        case Value::Kind::Integer:
        case Value::Kind::Float:
        case Value::Kind::Double:
        case Value::Kind::Data:
        case Value::Kind::Date:
            return stored;
        case Value::Kind::Dictionary:
            break;
        default:
            return fail(QStringLiteral("an archived object of kind %1").arg(QLatin1String(stored.kindName())));
        }
        const ValueDictionary& object = stored.dictionary();
        std::uint64_t classUid = 0;
        const auto classEntry = object.find(QStringLiteral("$class"));
        if (classEntry == object.end() || !plistdetail::isUidDictionary(classEntry->second, &classUid)
            || classUid >= objects.size())
            return fail(QStringLiteral("an archived object without a class"));
        const Value className = objects[static_cast<std::size_t>(classUid)].value(QStringLiteral("$classname"));
        if (!className.isString())
            return fail(QStringLiteral("an archived class without a name"));
        const ResolvedClass resolved = q.resolveClass(className.string());
        if (const auto* kind = std::get_if<BuiltInKind>(&resolved))
            return decodeBuiltIn(*kind, object);
        if (const auto* cls = std::get_if<const Class*>(&resolved)) {
            frames.push_back(Frame{&object});
            Value value = q.makeObject(**cls);
            frames.pop_back();
            return value;
        }
        return Value();
    }

    // The elements a UID array refers to.
    bool decodeUidArray(const Value& stored, ValueArray* out)
    {
        if (!stored.isArray()) {
            fail(QStringLiteral("a collection without its elements"));
            return false;
        }
        if (!q.countElements(stored.count()))
            return false;
        out->reserve(stored.count());
        for (const Value& element : stored.array()) {
            std::uint64_t uid = 0;
            if (!plistdetail::isUidDictionary(element, &uid)) {
                fail(QStringLiteral("a collection element that is not a reference"));
                return false;
            }
            const Value value = decodeReference(uid);
            if (failed())
                return false;
            out->push_back(value.isNone() ? Value::null() : value);
        }
        return true;
    }

    Value decodeBuiltIn(BuiltInKind kind, const ValueDictionary& object)
    {
        const auto field = [&object](const char* key) {
            const auto it = object.find(QLatin1String(key));
            return it == object.end() ? Value() : it->second;
        };
        switch (kind) {
        case BuiltInKind::String: {
            const Value string = resolved(field("NS.string"));
            if (string.isString())
                return string;
            const Value bytes = field("NS.bytes");
            if (bytes.isData())
                return Value(QString::fromUtf8(bytes.toData()));
            return fail(QStringLiteral("a string object without its text"));
        }
        case BuiltInKind::Data: {
            const Value bytes = resolved(field("NS.data"));
            if (bytes.isData())
                return bytes;
            return failed() ? Value() : fail(QStringLiteral("a data object without its bytes"));
        }
        case BuiltInKind::Date: {
            const Value time = field("NS.time");
            if (!time.isNumber())
                return fail(QStringLiteral("a date without its time"));
            return Value(Date(time.toDouble()));
        }
        case BuiltInKind::Array:
        case BuiltInKind::Set: {
            ValueArray elements;
            if (!decodeUidArray(field("NS.objects"), &elements))
                return Value();
            return kind == BuiltInKind::Array ? Value(std::move(elements)) : Value(ValueSet(elements));
        }
        case BuiltInKind::Dictionary: {
            ValueArray keys;
            ValueArray values;
            if (!decodeUidArray(field("NS.keys"), &keys) || !decodeUidArray(field("NS.objects"), &values))
                return Value();
            if (keys.size() != values.size())
                return fail(QStringLiteral("a dictionary with %1 keys and %2 values").arg(keys.size()).arg(values.size()));
            ValueDictionary dictionary;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (!keys[i].isString())
                    return fail(QStringLiteral("a dictionary key that is not a string"));
                dictionary[keys[i].string()] = values[i];
            }
            return Value(std::move(dictionary));
        }
        case BuiltInKind::Null:
            return Value::null();
        case BuiltInKind::Number:
            break;
        }
        return fail(QStringLiteral("a number archived as an object"));
    }

    QString nextSequenceKey()
    {
        if (frames.empty())
            return QStringLiteral("$0");
        return QStringLiteral("$%1").arg(frames.back().sequence++);
    }
};

KeyedUnarchiver::KeyedUnarchiver(QByteArray data)
    : d(std::make_unique<Private>(*this, std::move(data)))
{
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

Value KeyedUnarchiver::decodeRootObject(ErrorPtr* error)
{
    return decodeTopLevelObject(QStringLiteral("root"), error);
}

Value KeyedUnarchiver::decodeTopLevelObject(const QString& key, ErrorPtr* error)
{
    Value object;
    if (d->parse()) {
        if (!d->top.count(key))
            failWithReason(QStringLiteral("the archive has no top-level object \"%1\"").arg(key));
        else
            object = d->resolved(d->top.at(key));
    }
    return topLevelResult(object, error);
}

Value KeyedUnarchiver::unarchiveObject(const QByteArray& data, ErrorPtr* error)
{
    KeyedUnarchiver unarchiver(data);
    return unarchiver.decodeRootObject(error);
}

bool KeyedUnarchiver::containsValue(const QString& key) const
{
    return d->record().count(key) != 0;
}

Value KeyedUnarchiver::decodeObject(const QString& key)
{
    if (!d->parse())
        return Value();
    const Value stored = d->entry(key);
    std::uint64_t uid = 0;
    if (stored.isNone())
        return Value();
    if (!plistdetail::isUidDictionary(stored, &uid)) {
        failWithReason(QStringLiteral("the value for key %1 is not an object").arg(key));
        return Value();
    }
    return d->decodeReference(uid);
}

bool KeyedUnarchiver::decodeBool(const QString& key)
{
    return d->parse() ? d->resolved(d->entry(key)).toBool() : false;
}

std::int64_t KeyedUnarchiver::decodeInt64(const QString& key)
{
    return d->parse() ? d->resolved(d->entry(key)).toInt64() : 0;
}

double KeyedUnarchiver::decodeDouble(const QString& key)
{
    return d->parse() ? d->resolved(d->entry(key)).toDouble() : 0.0;
}

QByteArray KeyedUnarchiver::decodeBytes(const QString& key)
{
    if (!d->parse())
        return QByteArray();
    const Value value = d->resolved(d->entry(key));
    if (value.isNone() || value.isData())
        return value.toData();
    failWithReason(QStringLiteral("the value for key %1 is not data").arg(key));
    return QByteArray();
}

Value KeyedUnarchiver::decodeObject()
{
    return d->parse() ? decodeObject(d->nextSequenceKey()) : Value();
}

QByteArray KeyedUnarchiver::decodeBytes()
{
    return d->parse() ? decodeBytes(d->nextSequenceKey()) : QByteArray();
}

} // namespace platform
