#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <mutex>

namespace platform {

namespace {

const QString DefaultsResource = QStringLiteral("Defaults");

ErrorPtr invalidDomainError(const QString& name)
{
    return Error::create(POSIXErrorDomain, EINVAL,
                         {{LocalizedDescriptionKey,
                           Value(QStringLiteral("\u201C%1\u201D is not a valid preferences domain name.").arg(name))}});
}

// The format to write a domain's file in: the one it has, binary for a new file.
PropertyListFormat existingFormat(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && !file.peek(6).startsWith("bplist") && file.size() > 0)
        return PropertyListFormat::Xml;
    return PropertyListFormat::Binary;
}

struct Domain {
    ValueDictionary values;
    PropertyListFormat format = PropertyListFormat::Binary;
};

// Reads a domain file; a missing file is an empty domain and no error.
std::optional<Domain> readDomain(const QString& path, ErrorPtr* error)
{
    Domain domain;
    if (!QFileInfo::exists(path))
        return domain;
    const Value plist = readPropertyListFile(path, &domain.format, error);
    if (plist.isDictionary()) {
        domain.values = plist.dictionary();
        return domain;
    }
    if (plist.hasValue()) {
        setError(error, Error::create(CocoaErrorDomain, CocoaError::PropertyListReadCorrupt,
                                      {{FilePathErrorKey, Value(path)},
                                       {LocalizedDescriptionKey,
                                        Value(QStringLiteral("The preferences file is not a dictionary."))}}));
    }
    return std::nullopt;
}

bool writeDomain(const ValueDictionary& values, const QString& path, PropertyListFormat format, ErrorPtr* error)
{
    if (!StandardPaths::ensureFolder(QFileInfo(path).path(), error))
        return false;
    return writePropertyListFile(Value(values), path, format, error);
}

QString defaultApplicationDomain()
{
    const auto bundle = Bundle::main();
    const QString identifier = bundle ? bundle->bundleIdentifier() : QString();
    if (StandardPaths::isValidDomainName(identifier))
        return identifier;
    const QString name = QCoreApplication::applicationName();
    return StandardPaths::isValidDomainName(name) ? name : QStringLiteral("Varnel");
}

// What the number getters convert: numbers and strings; other kinds (dates
// among them) count as absent.
Value numeric(Value value)
{
    return value.isNumber() || value.isString() ? value : Value();
}

struct SharedInstance {
    std::mutex mutex;
    QString domain;  // empty: the default
    std::shared_ptr<UserDefaults> instance;
};

SharedInstance& sharedInstance()
{
    static SharedInstance shared;
    return shared;
}

} // namespace

// Room for per-key observation and watching the file come later: both hang off
// this class without changing the public one.
class UserDefaults::Private
{
public:
    mutable std::mutex mutex;
    QString domain;
    bool validDomain = false;

    // The application's persistent domain, read on first use.
    bool loaded = false;
    QString filePath;
    ValueDictionary persistent;
    PropertyListFormat format = PropertyListFormat::Binary;
    bool changed = false;

    ValueDictionary registration;

    // Call with the mutex held.
    void ensureLoaded()
    {
        if (loaded)
            return;
        loaded = true;
        if (!validDomain)
            return;
        filePath = StandardPaths::preferencesFile(domain);
        ErrorPtr error;
        if (auto read = readDomain(filePath, &error)) {
            persistent = std::move(read->values);
            format = read->format;
        } else {
            qCWarning(lcDefaults) << "Could not read preferences" << filePath
                                  << (error ? error->localizedDescription() : QString());
            format = existingFormat(filePath);
        }
    }

    Value lookup(const QString& key)
    {
        std::lock_guard lock(mutex);
        ensureLoaded();
        if (auto it = persistent.find(key); it != persistent.end())
            return it->second;
        if (auto it = registration.find(key); it != registration.end())
            return it->second;
        return Value();
    }
};

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults()
{
    SharedInstance& shared = sharedInstance();
    std::lock_guard lock(shared.mutex);
    if (!shared.instance)
        shared.instance =
            std::make_shared<UserDefaults>(shared.domain.isEmpty() ? defaultApplicationDomain() : shared.domain);
    return shared.instance;
}

void UserDefaults::setStandardUserDefaultsDomain(const QString& domain)
{
    SharedInstance& shared = sharedInstance();
    std::lock_guard lock(shared.mutex);
    shared.domain = domain;
    shared.instance.reset();
}

UserDefaults::UserDefaults(QString applicationDomain)
    : d(std::make_unique<Private>())
{
    d->domain = std::move(applicationDomain);
    d->validDomain = StandardPaths::isValidDomainName(d->domain);
    if (!d->validDomain)
        qCWarning(lcDefaults) << "User defaults domain" << d->domain << "is not a valid name; nothing is stored";
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::applicationDomain() const
{
    return d->domain;
}

Value UserDefaults::objectForKey(const QString& key) const
{
    return d->lookup(key);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    return d->lookup(key).toString();
}

ValueArray UserDefaults::arrayForKey(const QString& key) const
{
    return d->lookup(key).array();
}

ValueDictionary UserDefaults::dictionaryForKey(const QString& key) const
{
    return d->lookup(key).dictionary();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    return d->lookup(key).toData();
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return numeric(d->lookup(key)).toBool(false);
}

std::int64_t UserDefaults::integerForKey(const QString& key) const
{
    return numeric(d->lookup(key)).toInt64(0);
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return numeric(d->lookup(key)).toDouble(0.0);
}

float UserDefaults::floatForKey(const QString& key) const
{
    return static_cast<float>(numeric(d->lookup(key)).toDouble(0.0));
}

bool UserDefaults::isPropertyListValue(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Boolean:
    case Value::Kind::Integer:
    case Value::Kind::Float:
    case Value::Kind::Double:
    case Value::Kind::String:
    case Value::Kind::Data:
    case Value::Kind::Date:
        return true;
    case Value::Kind::Array:
        for (const Value& element : value.array()) {
            if (!isPropertyListValue(element))
                return false;
        }
        return true;
    case Value::Kind::Dictionary:
        for (const auto& entry : value.dictionary()) {
            if (!isPropertyListValue(entry.second))
                return false;
        }
        return true;
    default:
        return false;
    }
}

bool UserDefaults::setObject(const Value& value, const QString& key)
{
    if (value.isNone()) {
        removeObjectForKey(key);
        return true;
    }
    if (!isPropertyListValue(value)) {
        qCWarning(lcDefaults) << "Refusing to store a value without a property-list form for" << key << "("
                              << value.kindName() << ")";
        return false;
    }
    std::lock_guard lock(d->mutex);
    d->ensureLoaded();
    d->persistent.insert_or_assign(key, value);
    d->changed = true;
    return true;
}

void UserDefaults::setString(const QString& value, const QString& key)
{
    setObject(Value(value), key);
}

void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(Value(value), key);
}

void UserDefaults::setInteger(std::int64_t value, const QString& key)
{
    setObject(Value::integer(value), key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(Value(value), key);
}

void UserDefaults::setFloat(float value, const QString& key)
{
    setObject(Value(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(d->mutex);
    d->ensureLoaded();
    if (d->persistent.erase(key))
        d->changed = true;
}

void UserDefaults::registerDefaults(const ValueDictionary& defaults)
{
    std::lock_guard lock(d->mutex);
    for (const auto& [key, value] : defaults)
        d->registration.insert_or_assign(key, value);
}

bool UserDefaults::registerDefaultsFromBundle(const Bundle& bundle, ErrorPtr* error)
{
    const QString path = bundle.pathForResource(DefaultsResource, QStringLiteral("plist"));
    if (path.isNull()) {
        setError(error, Error::create(CocoaErrorDomain, CocoaError::FileReadNoSuchFile,
                                      {{FilePathErrorKey, Value(bundle.resourcePath() + QStringLiteral("/Defaults.plist"))}}));
        return false;
    }
    ErrorPtr readError;
    const auto domain = readDomain(path, &readError);
    if (!domain) {
        setError(error, readError);
        return false;
    }
    registerDefaults(domain->values);
    return true;
}

ValueDictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(d->mutex);
    d->ensureLoaded();
    ValueDictionary merged = d->persistent;
    merged.insert(d->registration.begin(), d->registration.end());  // keeps persistent values
    return merged;
}

bool UserDefaults::synchronize(ErrorPtr* error)
{
    std::lock_guard lock(d->mutex);
    if (!d->validDomain) {
        setError(error, invalidDomainError(d->domain));
        return false;
    }
    if (!d->loaded) {
        d->ensureLoaded();
        return true;
    }
    if (d->changed) {
        if (!writeDomain(d->persistent, d->filePath, d->format, error))
            return false;
        d->changed = false;
        return true;
    }
    auto read = readDomain(d->filePath, error);
    if (!read)
        return false;  // keep what we have rather than forget it
    d->persistent = std::move(read->values);
    if (QFileInfo::exists(d->filePath))
        d->format = read->format;
    return true;
}

ValueDictionary UserDefaults::persistentDomainForName(const QString& name) const
{
    if (!StandardPaths::isValidDomainName(name)) {
        qCWarning(lcDefaults) << "Not a valid preferences domain name:" << name;
        return {};
    }
    {
        std::lock_guard lock(d->mutex);
        if (name == d->domain) {
            d->ensureLoaded();
            return d->persistent;
        }
    }
    ErrorPtr error;
    const QString path = StandardPaths::preferencesFile(name);
    auto read = readDomain(path, &error);
    if (!read) {
        qCWarning(lcDefaults) << "Could not read preferences" << path
                              << (error ? error->localizedDescription() : QString());
        return {};
    }
    return std::move(read->values);
}

bool UserDefaults::setPersistentDomain(const ValueDictionary& domain, const QString& name, ErrorPtr* error)
{
    if (!StandardPaths::isValidDomainName(name)) {
        setError(error, invalidDomainError(name));
        return false;
    }
    if (!isPropertyListValue(Value(domain))) {
        setError(error, Error::create(CocoaErrorDomain, CocoaError::PropertyListWriteInvalid,
                                      {{LocalizedDescriptionKey,
                                        Value(QStringLiteral("The domain holds a value without a property-list form."))}}));
        return false;
    }
    std::lock_guard lock(d->mutex);
    if (name == d->domain) {
        d->ensureLoaded();
        if (!writeDomain(domain, d->filePath, d->format, error))
            return false;
        d->persistent = domain;
        d->changed = false;
        return true;
    }
    const QString path = StandardPaths::preferencesFile(name);
    return writeDomain(domain, path, existingFormat(path), error);
}

bool UserDefaults::removePersistentDomainForName(const QString& name, ErrorPtr* error)
{
    if (!StandardPaths::isValidDomainName(name)) {
        setError(error, invalidDomainError(name));
        return false;
    }
    std::lock_guard lock(d->mutex);
    QString path = StandardPaths::preferencesFile(name);
    const bool own = name == d->domain;
    if (own) {
        d->ensureLoaded();
        path = d->filePath;
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        setError(error, Error::create(CocoaErrorDomain, CocoaError::FileWriteUnknown, {{FilePathErrorKey, Value(path)}}));
        return false;
    }
    if (own) {
        d->persistent.clear();
        d->changed = false;
        d->format = PropertyListFormat::Binary;
    }
    return true;
}

} // namespace platform
