#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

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

// Moves a preferences file that cannot be read to "<file>.unreadable" (replacing
// an older one) before a write takes its place. A missing file needs nothing.
bool setAsideUnreadableFile(const QString& path, ErrorPtr* error)
{
    if (!QFileInfo::exists(path))
        return true;
    const QString aside = path + QStringLiteral(".unreadable");
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
        qCWarning(lcDefaults) << "Kept the unreadable preferences file as" << aside;
        return true;
    }
    const int code = errno;
    setError(error, Error::create(CocoaErrorDomain, CocoaError::FileWriteUnknown,
                                  {{FilePathErrorKey, Value(path)},
                                   {LocalizedDescriptionKey,
                                    Value(QStringLiteral("The unreadable preferences file could not be set aside."))},
                                   {UnderlyingErrorKey, Error::valueFromError(Error::create(POSIXErrorDomain, code))}}));
    return false;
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

// A change notice is sent only while no lock is held: observers read the
// defaults themselves. So a change works out which keys it will change under
// the mutex, tells observers it is coming, applies itself under the mutex
// again, and then tells them it happened.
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
    // Keys set or removed here since the file was last written; they win over
    // the file's values when it is read again.
    std::set<QString> unsavedKeys;

    ValueDictionary registration;
    // Searched before the persistent domain; never written.
    ValueDictionary arguments;
    std::vector<std::pair<QString, ValueDictionary>> volatiles;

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

    // With the mutex held.
    Value effective(const ValueDictionary& persistentDomain, const QString& key) const
    {
        if (auto it = arguments.find(key); it != arguments.end())
            return it->second;
        for (const auto& [name, values] : volatiles) {
            if (auto it = values.find(key); it != values.end())
                return it->second;
        }
        if (auto it = persistentDomain.find(key); it != persistentDomain.end())
            return it->second;
        if (auto it = registration.find(key); it != registration.end())
            return it->second;
        return Value();
    }

    Value lookup(const QString& key)
    {
        std::lock_guard lock(mutex);
        ensureLoaded();
        return effective(persistent, key);
    }

    // With the mutex held: the keys whose effective value differs between two
    // persistent domains.
    std::vector<QString> changedKeys(const ValueDictionary& before, const ValueDictionary& after) const
    {
        std::set<QString> keys;
        for (const auto& entry : before)
            keys.insert(entry.first);
        for (const auto& entry : after)
            keys.insert(entry.first);
        std::vector<QString> changed;
        for (const QString& key : keys) {
            if (differ(effective(before, key), effective(after, key)))
                changed.push_back(key);
        }
        return changed;
    }

    // With the mutex held: lays this instance's unsaved changes over a domain.
    void overlayUnsaved(ValueDictionary& domainValues) const
    {
        for (const QString& key : unsavedKeys) {
            if (auto it = persistent.find(key); it != persistent.end())
                domainValues.insert_or_assign(key, it->second);
            else
                domainValues.erase(key);
        }
    }

    // With the mutex held: an argument or volatile value hides the key's persistent and registered ones.
    bool hiddenByRunTimeDomains(const QString& key) const
    {
        if (arguments.count(key))
            return true;
        for (const auto& [name, values] : volatiles) {
            if (values.count(key))
                return true;
        }
        return false;
    }

    // With the mutex held: every key of the domains searched before the persistent one.
    void addRunTimeKeys(std::set<QString>& keys) const
    {
        for (const auto& entry : arguments)
            keys.insert(entry.first);
        for (const auto& [name, values] : volatiles) {
            for (const auto& entry : values)
                keys.insert(entry.first);
        }
    }

    // Equal values of another kind (1 and 1.0, 1 and true) count as a change.
    static bool differ(const Value& a, const Value& b) { return a.kind() != b.kind() || a != b; }
};

namespace {

// Tells observers of `keys` around `apply`, which runs under the mutex.
template <class Apply>
void changeKeys(UserDefaults& defaults, std::mutex& mutex, const std::vector<QString>& keys, Apply apply)
{
    for (const QString& key : keys)
        defaults.willChangeValueForKey(key);
    {
        std::lock_guard lock(mutex);
        apply();
    }
    for (const QString& key : keys)
        defaults.didChangeValueForKey(key);
}

} // namespace

const Class& UserDefaults::staticClass()
{
    static const Class cls(ClassBuilder<UserDefaults>(QStringLiteral("UserDefaults")));
    return cls;
}
PLATFORM_REGISTER_CLASS(UserDefaults);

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
    auto store = [&] {
        d->ensureLoaded();
        d->persistent.insert_or_assign(key, value);
        d->unsavedKeys.insert(key);
    };
    bool silent = !hasObservationInfo();
    if (!silent) {
        std::lock_guard lock(d->mutex);
        d->ensureLoaded();
        silent = d->hiddenByRunTimeDomains(key) || !Private::differ(d->effective(d->persistent, key), value);
    }
    if (silent) {
        std::lock_guard lock(d->mutex);
        store();
        return true;
    }
    changeKeys(*this, d->mutex, {key}, store);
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
    auto erase = [&] {
        d->ensureLoaded();
        if (d->persistent.erase(key))
            d->unsavedKeys.insert(key);
    };
    std::vector<QString> changed;
    if (hasObservationInfo()) {
        std::lock_guard lock(d->mutex);
        d->ensureLoaded();
        ValueDictionary after = d->persistent;
        after.erase(key);
        changed = d->changedKeys(d->persistent, after);
    }
    changeKeys(*this, d->mutex, changed, erase);
}

void UserDefaults::registerDefaults(const ValueDictionary& defaults)
{
    std::vector<QString> changed;
    if (hasObservationInfo()) {
        std::lock_guard lock(d->mutex);
        d->ensureLoaded();
        for (const auto& [key, value] : defaults) {
            if (!d->persistent.count(key) && !d->hiddenByRunTimeDomains(key)
                && Private::differ(d->effective(d->persistent, key), value))
                changed.push_back(key);
        }
    }
    changeKeys(*this, d->mutex, changed, [&] {
        for (const auto& [key, value] : defaults)
            d->registration.insert_or_assign(key, value);
    });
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
    // insert() keeps a key already there: the domains go in search order.
    ValueDictionary merged = d->arguments;
    for (const auto& [name, values] : d->volatiles)
        merged.insert(values.begin(), values.end());
    merged.insert(d->persistent.begin(), d->persistent.end());
    merged.insert(d->registration.begin(), d->registration.end());
    return merged;
}

void UserDefaults::changeRunTimeDomains(const std::function<void()>& mutate)
{
    std::vector<QString> changed;
    if (hasObservationInfo()) {
        // Tries the change on the state, then puts the state back: the
        // change itself happens between the notices.
        std::lock_guard lock(d->mutex);
        d->ensureLoaded();
        const auto savedArguments = d->arguments;
        const auto savedVolatiles = d->volatiles;
        std::set<QString> keys;
        d->addRunTimeKeys(keys);
        mutate();
        d->addRunTimeKeys(keys);
        std::map<QString, Value> after;
        for (const QString& key : keys)
            after[key] = d->effective(d->persistent, key);
        d->arguments = savedArguments;
        d->volatiles = savedVolatiles;
        for (const QString& key : keys) {
            if (Private::differ(d->effective(d->persistent, key), after[key]))
                changed.push_back(key);
        }
    }
    changeKeys(*this, d->mutex, changed, mutate);
}

void UserDefaults::setArgumentDomain(const ValueDictionary& domain)
{
    changeRunTimeDomains([&] { d->arguments = domain; });
}

ValueDictionary UserDefaults::argumentDomain() const
{
    std::lock_guard lock(d->mutex);
    return d->arguments;
}

ValueDictionary UserDefaults::argumentDomainFromLaunchArguments(const QStringList& arguments)
{
    ValueDictionary domain;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& word = arguments.at(index);
        if (word.size() < 2 || !word.startsWith(QLatin1Char('-')) || word.startsWith(QStringLiteral("--")))
            continue;
        if (index + 1 >= arguments.size())
            break;
        domain.insert_or_assign(word.mid(1), Value(arguments.at(index + 1)));
        ++index;
    }
    return domain;
}

void UserDefaults::setVolatileDomain(const ValueDictionary& domain, const QString& name)
{
    changeRunTimeDomains([&] {
        for (auto& [existing, values] : d->volatiles) {
            if (existing == name) {
                values = domain;
                return;
            }
        }
        d->volatiles.emplace_back(name, domain);
    });
}

ValueDictionary UserDefaults::volatileDomainForName(const QString& name) const
{
    std::lock_guard lock(d->mutex);
    for (const auto& [existing, values] : d->volatiles) {
        if (existing == name)
            return values;
    }
    return {};
}

void UserDefaults::removeVolatileDomainForName(const QString& name)
{
    changeRunTimeDomains([&] {
        std::erase_if(d->volatiles, [&](const auto& entry) { return entry.first == name; });
    });
}

QStringList UserDefaults::volatileDomainNames() const
{
    std::lock_guard lock(d->mutex);
    QStringList names;
    for (const auto& entry : d->volatiles)
        names << entry.first;
    return names;
}

bool UserDefaults::synchronize(ErrorPtr* error)
{
    ValueDictionary next;
    std::vector<QString> changed;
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
        ErrorPtr readError;
        auto read = readDomain(d->filePath, &readError);
        if (!read) {
            // Keep what we have rather than forget it; unsaved changes replace
            // the unreadable file, which is first set aside so that nothing in
            // it is lost for good.
            if (d->unsavedKeys.empty()) {
                setError(error, readError);
                return false;
            }
            if (!setAsideUnreadableFile(d->filePath, error))
                return false;
            if (!writeDomain(d->persistent, d->filePath, d->format, error))
                return false;
            d->unsavedKeys.clear();
            return true;
        }
        if (QFileInfo::exists(d->filePath))
            d->format = read->format;
        next = std::move(read->values);
        d->overlayUnsaved(next);
        if (!d->unsavedKeys.empty()) {
            if (!writeDomain(next, d->filePath, d->format, error))
                return false;
            d->unsavedKeys.clear();
        }
        if (!hasObservationInfo()) {
            d->persistent = std::move(next);
            return true;
        }
        changed = d->changedKeys(d->persistent, next);
        if (changed.empty()) {
            d->persistent = std::move(next);
            return true;
        }
    }
    changeKeys(*this, d->mutex, changed, [&] {
        // Changes made here meanwhile stay.
        d->overlayUnsaved(next);
        d->persistent = std::move(next);
    });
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
    if (name != d->domain) {
        const QString path = StandardPaths::preferencesFile(name);
        return writeDomain(domain, path, existingFormat(path), error);
    }
    std::vector<QString> changed;
    {
        std::lock_guard lock(d->mutex);
        d->ensureLoaded();
        if (!writeDomain(domain, d->filePath, d->format, error))
            return false;
        if (hasObservationInfo())
            changed = d->changedKeys(d->persistent, domain);
        if (changed.empty()) {
            d->persistent = domain;
            d->unsavedKeys.clear();
            return true;
        }
    }
    changeKeys(*this, d->mutex, changed, [&] {
        d->persistent = domain;
        d->unsavedKeys.clear();
    });
    return true;
}

bool UserDefaults::removePersistentDomainForName(const QString& name, ErrorPtr* error)
{
    if (!StandardPaths::isValidDomainName(name)) {
        setError(error, invalidDomainError(name));
        return false;
    }
    std::vector<QString> changed;
    {
        std::lock_guard lock(d->mutex);
        QString path = StandardPaths::preferencesFile(name);
        const bool own = name == d->domain;
        if (own) {
            d->ensureLoaded();
            path = d->filePath;
        }
        if (QFile::exists(path) && !QFile::remove(path)) {
            setError(error,
                     Error::create(CocoaErrorDomain, CocoaError::FileWriteUnknown, {{FilePathErrorKey, Value(path)}}));
            return false;
        }
        if (!own)
            return true;
        d->format = PropertyListFormat::Binary;
        if (hasObservationInfo())
            changed = d->changedKeys(d->persistent, {});
        if (changed.empty()) {
            d->persistent.clear();
            d->unsavedKeys.clear();
            return true;
        }
    }
    changeKeys(*this, d->mutex, changed, [&] {
        d->persistent.clear();
        d->unsavedKeys.clear();
    });
    return true;
}

Value UserDefaults::valueForKey(const QString& key) const
{
    return objectForKey(key);
}

void UserDefaults::setValue(const Value& value, const QString& key)
{
    if (!setObject(value, key)) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("-[UserDefaults setValue:forKey:]: a %1 value cannot be stored for %2")
                            .arg(QString::fromLatin1(value.kindName()), key));
    }
}

} // namespace platform
