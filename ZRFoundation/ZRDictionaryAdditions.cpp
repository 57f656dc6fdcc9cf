#include "ZRFoundation/ZRDictionaryAdditions.h"

#include "ZRFoundation/ZRArrayAdditions.h"
#include "ZRFoundation/ZRCollectionSupport_p.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObjectAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PerformSelector.h"
#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using platform::ErrorPtr;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

const QString DictionaryStringsTable = QStringLiteral("ZRFoundation");

ValueDictionary dictionaryFromPairs(const ZRKeyValuePair* pairs, std::size_t count)
{
    ValueDictionary dictionary;
    for (std::size_t i = 0; i < count; ++i) {
        if (pairs[i].value.isNone())
            continue;
        if (!dictionary.emplace(pairs[i].key, pairs[i].value).second) {
            throw platform::Exception(platform::Exception::InvalidArgument,
                                      QStringLiteral("ZRDictionaryFromKeyValuePairs: the key %1 is given more than once")
                                          .arg(pairs[i].key));
        }
    }
    return dictionary;
}

// Writes in place: truncates the file and writes the data; errno on failure.
bool writeInPlace(const QString& path, const QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, p, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int code = written < 0 ? errno : EIO;
            ::close(fd);
            errno = code;
            return false;
        }
        p += written;
        left -= written;
    }
    return ::close(fd) == 0;
}

} // namespace

// ---- building dictionaries

ValueDictionary ZRDictionaryFromKeyValuePairs(const ZRKeyValuePair* pairs, std::size_t count)
{
    return dictionaryFromPairs(pairs, count);
}

ValueDictionary ZRDictionaryFromKeyValuePairs(std::initializer_list<ZRKeyValuePair> pairs)
{
    return dictionaryFromPairs(pairs.begin(), pairs.size());
}

ValueDictionary ZRMutableDictionaryFromKeyValuePairs(const ZRKeyValuePair* pairs, std::size_t count)
{
    return dictionaryFromPairs(pairs, count);
}

ValueDictionary ZRMutableDictionaryFromKeyValuePairs(std::initializer_list<ZRKeyValuePair> pairs)
{
    return dictionaryFromPairs(pairs.begin(), pairs.size());
}

// ---- deep copies

ValueDictionary zr_deepCopy(const ValueDictionary& dictionary)
{
    ValueDictionary copy;
    for (const auto& [key, value] : dictionary)
        copy.emplace_hint(copy.end(), key, zr_deepCopy(value));
    return copy;
}

ValueDictionary zr_copyMutableContainers(const ValueDictionary& dictionary)
{
    return zr_deepCopy(dictionary);
}

// ---- matching

Value zr_objectMatchingValue(const ValueDictionary& dictionary, const Value& value, const QString& keyPath)
{
    return zr_objectMatchingValueForKeyPathUsingSelector(dictionary, value, keyPath, zrcollections::IsEqualSelector);
}

Value zr_objectMatchingValueForKeyPathUsingSelector(const ValueDictionary& dictionary, const Value& value,
                                                    const QString& keyPath, const QString& selector)
{
    for (const auto& [key, element] : dictionary) {
        if (zrcollections::matchesWithSelector(element, value, keyPath, selector))
            return element;
    }
    return Value();
}

ValueArray zr_arrayByMatchingValue(const ValueDictionary& dictionary, const Value& value, const QString& keyPath)
{
    ValueArray matching;
    for (const auto& [key, element] : dictionary) {
        if (zrcollections::matchesWithEquality(element, value, keyPath))
            matching.push_back(element);
    }
    return matching;
}

ValueSet zr_setByMatchingValue(const ValueDictionary& dictionary, const Value& value, const QString& keyPath)
{
    ValueSet matching;
    for (const auto& [key, element] : dictionary) {
        if (zrcollections::matchesWithEquality(element, value, keyPath))
            matching.insert(element);
    }
    return matching;
}

QString zr_keyOfObjectMatchingValue(const ValueDictionary& dictionary, const Value& value, const QString& keyPath,
                                    const QString& selector)
{
    for (const auto& [key, element] : dictionary) {
        if (zrcollections::matchesWithSelectorSkippingUndefinedKeys(element, value, keyPath, selector))
            return key;
    }
    return QString();
}

ValueDictionary zr_dictionaryByMatchingValue(const ValueDictionary& dictionary, const Value& value,
                                             const QString& keyPath)
{
    ValueDictionary matching;
    for (const auto& [key, element] : dictionary) {
        if (zrcollections::matchesWithEquality(element, value, keyPath))
            matching.emplace_hint(matching.end(), key, element);
    }
    return matching;
}

// ---- sorting

ValueArray zr_sortedArrayUsingComparator(const ValueDictionary& dictionary, const platform::Comparator& comparator)
{
    return zr_sortedArrayUsingComparator(zrcollections::valuesOf(dictionary), comparator);
}

ValueArray zr_sortedArrayUsingKeyPath(const ValueDictionary& dictionary, const QString& keyPath)
{
    return zr_sortedArrayUsingKeyPath(zrcollections::valuesOf(dictionary), keyPath);
}

// ---- property-list files

std::optional<ValueDictionary> dictionaryWithContentsOfFile(const QString& path, std::uint32_t /*readOptions*/,
                                                            ErrorPtr* error)
{
    ErrorPtr readError;
    const Value plist = platform::readPropertyListFile(path, nullptr, &readError);
    if (plist.isNone()) {
        const bool unparsable = readError && readError->domain() == platform::CocoaErrorDomain
            && readError->code() == platform::CocoaError::PropertyListReadCorrupt;
        if (unparsable) {
            // The parser's own text, not the file-level summary.
            const QString text = readError->localizedFailureReason();
            platform::setError(error, errorWithDescription(text.isEmpty() ? readError->localizedDescription() : text));
        } else {
            platform::setError(error, readError);
        }
        return std::nullopt;
    }
    if (!plist.isDictionary()) {
        platform::setError(error, errorWithDescription(ZRLocalizedStringFromTable(
                                      QStringLiteral("The contents of the file at %@ are not an NSDictionary"),
                                      DictionaryStringsTable, QStringLiteral("Dictionary read error"), path)));
        return std::nullopt;
    }
    platform::setError(error, nullptr);
    return plist.dictionary();
}

std::optional<ValueDictionary> dictionaryWithContentsOfURL(const QUrl& url, std::uint32_t readOptions,
                                                           ErrorPtr* error)
{
    return dictionaryWithContentsOfFile(url.isLocalFile() ? url.toLocalFile() : url.path(), readOptions, error);
}

bool writeToFile(const ValueDictionary& dictionary, const QString& path, bool atomically, ErrorPtr* error)
{
    ErrorPtr serializeError;
    const QByteArray data =
        platform::dataFromPropertyList(Value(dictionary), platform::PropertyListFormat::Xml, &serializeError);
    if (serializeError) {
        platform::setError(error, errorWithDescription(ZRLocalizedStringFromTable(
                                      QStringLiteral("Could not create XML for dictionary: %@"), DictionaryStringsTable,
                                      QStringLiteral("Dictionary file writing error message"),
                                      serializeError->localizedDescription())));
        return false;
    }
    ErrorPtr writeError;
    if (atomically) {
        if (!platform::writeFileAtomically(path, data, &writeError) && !writeError)
            writeError = platform::fileWriteError(EIO, path);
    } else if (!writeInPlace(path, data)) {
        writeError = platform::fileWriteError(errno, path);
    }
    platform::setError(error, writeError);
    return !writeError;
}

// ---- reading

ValueDictionary inverseDictionary(const ValueDictionary& dictionary)
{
    ValueDictionary inverse;
    for (const auto& [key, value] : dictionary) {
        if (value.hasValue())
            inverse[zrcollections::dictionaryKeyForValue(value, "inverseDictionary")] = Value(key);
    }
    return inverse;
}

bool containsObject(const ValueDictionary& dictionary, const Value& object)
{
    for (const auto& [key, value] : dictionary) {
        if (value == object)
            return true;
    }
    return false;
}

ValueArray allObjects(const ValueDictionary& dictionary)
{
    return zrcollections::valuesOf(dictionary);
}

bool boolForKey(const ValueDictionary& dictionary, const QString& key)
{
    const auto it = dictionary.find(key);
    return it != dictionary.end() && it->second.toBool();
}

std::int32_t integerForKey(const ValueDictionary& dictionary, const QString& key)
{
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? 0 : static_cast<std::int32_t>(it->second.toInt64());
}

double doubleForKey(const ValueDictionary& dictionary, const QString& key)
{
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? 0.0 : it->second.toDouble();
}

std::int64_t longForKey(const ValueDictionary& dictionary, const QString& key)
{
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? 0 : it->second.toInt64();
}

std::uint32_t unsignedIntForKey(const ValueDictionary& dictionary, const QString& key)
{
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? 0 : static_cast<std::uint32_t>(it->second.toUInt64());
}

ValueDictionary dictionaryByAddingObjectsAndKeys(const ValueDictionary& dictionary, const std::vector<Value>& objectsAndKeys)
{
    ValueDictionary copy = dictionary;
    for (std::size_t i = 0; i + 1 < objectsAndKeys.size(); i += 2) {
        const Value& object = objectsAndKeys[i];
        const Value& key = objectsAndKeys[i + 1];
        if (object.isNone() || key.isNone())
            break;
        copy[zrcollections::dictionaryKeyForValue(key, "dictionaryByAddingObjectsAndKeys")] = object;
    }
    return copy;
}

// ---- changing dictionaries

void mergeWithDictionary(ValueDictionary& dictionary, const ValueDictionary& other, const QString& selector)
{
    for (const auto& [key, otherValue] : other) {
        const auto it = dictionary.find(key);
        if (it == dictionary.end())
            continue;
        Value merged = platform::performSelector(it->second, selector, {otherValue});
        if (merged.isNone())
            dictionary.erase(it);
        else
            it->second = std::move(merged);
    }
}

void removeObject(ValueDictionary& dictionary, const Value& object)
{
    std::erase_if(dictionary, [&](const auto& entry) { return entry.second == object; });
}

void setInteger(ValueDictionary& dictionary, std::int32_t value, const QString& key)
{
    dictionary[key] = Value(value);
}

Value objectForKey(ValueDictionary& dictionary, const QString& key, const std::function<Value()>& creationBlock)
{
    if (const auto it = dictionary.find(key); it != dictionary.end())
        return it->second;
    if (!creationBlock)
        return Value();
    Value created = creationBlock();
    if (created.hasValue())
        dictionary[key] = created;
    return created;
}
