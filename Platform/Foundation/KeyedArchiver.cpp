#include "Platform/Foundation/KeyedArchiver.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"

#include <functional>
#include <vector>

namespace platform {

namespace keyedarchiver {

// The record of the object being written, and its next unkeyed value.
struct Frame {
    ValueDictionary record;
    int sequence = 0;
};

Value uid(std::uint64_t index)
{
    ValueDictionary reference;
    reference.emplace(plistdetail::UidKey, Value::unsignedInteger(index));
    return Value(std::move(reference));
}

} // namespace keyedarchiver

struct KeyedArchiver::Private {
    using Frame = keyedarchiver::Frame;

    explicit Private(KeyedArchiver& owner)
        : q(owner)
    {
        objects.push_back(Value(QStringLiteral("$null")));
        frames.emplace_back();
    }

    KeyedArchiver& q;
    ValueArray objects;
    std::vector<Frame> frames;  // the first holds the top-level objects
    QHash<QString, std::uint64_t> strings;
    QHash<QString, std::uint64_t> classes;
    QHash<const Object*, std::uint64_t> encodedObjects;
    unsigned depth = 0;

    void store(const QString& key, Value value)
    {
        frames.back().record[key] = std::move(value);
    }

    QString nextSequenceKey() { return QStringLiteral("$%1").arg(frames.back().sequence++); }

    std::uint64_t append(Value value)
    {
        objects.push_back(std::move(value));
        return objects.size() - 1;
    }

    std::uint64_t classReference(const QStringList& names)
    {
        const QString key = names.join(QLatin1Char('\n'));
        const auto it = classes.constFind(key);
        if (it != classes.constEnd())
            return it.value();
        ValueArray chain;
        for (const QString& name : names)
            chain.push_back(Value(name));
        ValueDictionary description;
        description[QStringLiteral("$classname")] = names.first();
        description[QStringLiteral("$classes")] = Value(std::move(chain));
        const std::uint64_t index = append(Value(std::move(description)));
        classes.insert(key, index);
        return index;
    }

    Value referenceArray(const ValueArray& values)
    {
        ValueArray references;
        references.reserve(values.size());
        for (const Value& value : values)
            references.push_back(keyedarchiver::uid(reference(value)));
        return Value(std::move(references));
    }

    // Writes an object record: its UID first, its contents, then its class.
    std::uint64_t record(const QStringList& classNames, const std::function<void()>& contents)
    {
        const std::uint64_t index = append(Value());
        frames.emplace_back();
        contents();
        ValueDictionary fields = std::move(frames.back().record);
        frames.pop_back();
        fields[QStringLiteral("$class")] = keyedarchiver::uid(classReference(classNames));
        objects[index] = Value(std::move(fields));
        return index;
    }

    std::uint64_t reference(const Value& value)
    {
        if (value.isNone() || q.hasFailed())
            return 0;
        if (depth >= q.maximumDepth()) {
            q.failWithReason(QStringLiteral("values nested deeper than %1 levels").arg(q.maximumDepth()));
            return 0;
        }
        ++depth;
        const std::uint64_t index = referenceAtDepth(value);
        --depth;
        return index;
    }

    std::uint64_t referenceAtDepth(const Value& value)
    {
        static const QString objectsKey = QStringLiteral("NS.objects");
        const QString root = QStringLiteral("NSObject");
        switch (value.kind()) {
        case Value::Kind::String: {
            const auto it = strings.constFind(value.string());
            if (it != strings.constEnd())
                return it.value();
            const std::uint64_t index = append(value);
            strings.insert(value.string(), index);
            return index;
        }
        case Value::Kind::Boolean:
        case Value::Kind::Integer:
        case Value::Kind::Float:
        case Value::Kind::Double:
        case Value::Kind::Data:
            return append(value);
        case Value::Kind::Date:
            return record({QStringLiteral("NSDate"), root},
                          [&] { store(QStringLiteral("NS.time"), Value(value.toDate().timeIntervalSinceReferenceDate())); });
        case Value::Kind::Null:
            return record({QStringLiteral("NSNull"), root}, [] {});
        case Value::Kind::Array:
            return record({QStringLiteral("NSArray"), root}, [&] { store(objectsKey, referenceArray(value.array())); });
        case Value::Kind::Set:
            return record({QStringLiteral("NSSet"), root}, [&] { store(objectsKey, referenceArray(value.set().values())); });
        case Value::Kind::Dictionary:
            return record({QStringLiteral("NSDictionary"), root}, [&] {
                ValueArray keys;
                ValueArray elements;
                for (const auto& [key, element] : value.dictionary()) {
                    keys.push_back(Value(key));
                    elements.push_back(element);
                }
                store(QStringLiteral("NS.keys"), referenceArray(keys));
                store(objectsKey, referenceArray(elements));
            });
        case Value::Kind::Object: {
            const std::shared_ptr<Object> object = value.object();
            const auto known = encodedObjects.constFind(object.get());
            if (known != encodedObjects.constEnd())
                return known.value();
            // Known before its contents, so that they may refer back to it.
            encodedObjects.insert(object.get(), objects.size());
            return record(q.archivedClassNames(object->objectClass()), [&] { q.encodeContents(*object); });
        }
        default:
            q.failWithReason(QStringLiteral("a %1 cannot be written to a keyed archive").arg(QLatin1String(value.kindName())));
            return 0;
        }
    }
};

KeyedArchiver::KeyedArchiver()
    : d(std::make_unique<Private>(*this))
{
}

KeyedArchiver::~KeyedArchiver() = default;

QByteArray KeyedArchiver::archivedData(const Value& root, ErrorPtr* error)
{
    KeyedArchiver archiver;
    archiver.encodeObject(root, QStringLiteral("root"));
    return archiver.encodedData(error);
}

void KeyedArchiver::encodeObject(const Value& value, const QString& key)
{
    const std::uint64_t index = d->reference(value);
    d->store(key, keyedarchiver::uid(index));
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    d->store(key, Value(value));
}

void KeyedArchiver::encodeInt32(std::int32_t value, const QString& key)
{
    d->store(key, Value(value));
}

void KeyedArchiver::encodeInt64(std::int64_t value, const QString& key)
{
    d->store(key, Value::integer(value));
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    d->store(key, Value(value));
}

void KeyedArchiver::encodeBytes(const QByteArray& bytes, const QString& key)
{
    d->store(key, Value(bytes));
}

void KeyedArchiver::encodeObject(const Value& value)
{
    encodeObject(value, d->nextSequenceKey());
}

void KeyedArchiver::encodeBytes(const QByteArray& bytes)
{
    encodeBytes(bytes, d->nextSequenceKey());
}

Value KeyedArchiver::propertyList() const
{
    ValueDictionary archive;
    archive[QStringLiteral("$archiver")] = QStringLiteral("NSKeyedArchiver");
    archive[QStringLiteral("$version")] = Value(100000);
    archive[QStringLiteral("$top")] = Value(d->frames.front().record);
    archive[QStringLiteral("$objects")] = Value(d->objects);
    return Value(std::move(archive));
}

QByteArray KeyedArchiver::encodedData(ErrorPtr* error) const
{
    if (hasFailed()) {
        setError(error, this->error());
        return QByteArray();
    }
    ErrorPtr writeError;
    QByteArray data = dataFromPropertyList(propertyList(), PropertyListFormat::Binary, &writeError);
    if (data.isEmpty()) {
        setError(error, writeError);
        return QByteArray();
    }
    return data;
}

} // namespace platform
