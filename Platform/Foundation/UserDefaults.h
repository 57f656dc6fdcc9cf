#pragma once

// User defaults: the application's settings, kept as a property list per
// domain in StandardPaths::preferencesFile(domain).
//
// A value is looked up in the argument domain (the "-key value" pairs a
// program was launched with, set by the program), then in the volatile
// domains (set at run time, in the order they were first set), then in the
// application's persistent domain (read from its file on first use, changed in
// memory, written by synchronize()), then in the registration domain
// (defaults registered by the program). Only the persistent domain is ever
// written: a value of the argument domain lasts as long as the process, even
// while setObject() changes the same key in the file.
// Other programs' domains ("com.apple.iPhoto", "com.apple.iApps", ...) are
// read and replaced whole with persistentDomainForName()/setPersistentDomain().
//
// The application's domain is the main bundle's identifier; a program without
// one (a test executable, a tool) uses QCoreApplication::applicationName(), and
// "Varnel" when that is empty too. setStandardUserDefaultsDomain() replaces it
// for tests.
//
// Observing: an instance is an observable object whose keys are the defaults'
// keys (valueForKey() is objectForKey(), setValue() is setObject()), so
//     platform::observe(*defaults, "iPhotoTimeout", ObservingOption::New, callback)
// hears every change of that key's effective value (the value objectForKey()
// answers) made by setObject(), removeObjectForKey(), registerDefaults(),
// setPersistentDomain() or removePersistentDomainForName() on the application's
// domain, or brought in by synchronize() re-reading the file. Setting a key to
// the value it already has tells no one. Key paths into dictionary values
// ("window.frame") are heard as changes of their first key.
//
// Other processes: a change another process makes to the application's domain
// file shows at the next synchronize(), which re-reads the file and tells
// observers of the keys it changed. There is no file watching of our own: a
// caller that must follow another program's writes at once watches the file
// (QFileSystemWatcher on StandardPaths::preferencesFile()) and calls
// synchronize() when it changes. synchronize() never overwrites another
// process's keys: it writes the file as re-read with this instance's unsaved
// changes laid over it.
//
// Any thread: every instance guards its state with one mutex, which is never
// held while observers run. The preferences file of the application's domain
// is fixed when the domain is first read, so a later change of HOME or
// XDG_CONFIG_HOME does not move an instance's file.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Bundle;

class UserDefaults : public Object
{
    PLATFORM_OBJECT(UserDefaults, Object)
public:
    // The shared instance for the application's domain.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Makes the next standardUserDefaults() an instance for `domain` (an empty
    // domain restores the default). Holders of the previous instance keep it;
    // its unwritten changes are not written.
    static void setStandardUserDefaultsDomain(const QString& domain);

    // An instance for the given application domain. A domain that is not a
    // valid file name (see StandardPaths::isValidDomainName) leaves the
    // instance with a volatile application domain that synchronize() refuses.
    explicit UserDefaults(QString applicationDomain);
    ~UserDefaults() override;

    QString applicationDomain() const;

    // None when neither domain has the key.
    Value objectForKey(const QString& key) const;
    // Strings as they are, numbers as their text; null otherwise.
    QString stringForKey(const QString& key) const;
    // Empty when absent or of another kind.
    ValueArray arrayForKey(const QString& key) const;
    ValueDictionary dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    // Numbers and strings convert as Value does ("YES", "1", "true"); else false / zero.
    bool boolForKey(const QString& key) const;
    std::int64_t integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    float floatForKey(const QString& key) const;

    // Stores in the application's persistent domain; None removes the key.
    // A value with no property-list form (null, sets, objects, anywhere inside
    // it) is refused: false, nothing changes.
    bool setObject(const Value& value, const QString& key);
    void setString(const QString& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(std::int64_t value, const QString& key);
    void setDouble(double value, const QString& key);
    void setFloat(float value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Merges into the registration domain (later registrations win per key).
    void registerDefaults(const ValueDictionary& defaults);
    // Registers the dictionary in the bundle's resource "Defaults.plist".
    bool registerDefaultsFromBundle(const Bundle& bundle, ErrorPtr* error = nullptr);

    // The argument domain; replaces the one there was.
    void setArgumentDomain(const ValueDictionary& domain);
    ValueDictionary argumentDomain() const;
    // The "-key value" pairs of launch arguments (the program's own path
    // first, passed over), values as text; a later pair wins. A word that
    // does not start with a single "-", or a key without a value, is passed over.
    static ValueDictionary argumentDomainFromLaunchArguments(const QStringList& arguments);

    // Named volatile domains; an empty dictionary is a domain all the same.
    void setVolatileDomain(const ValueDictionary& domain, const QString& name);
    // Empty when there is none of that name.
    ValueDictionary volatileDomainForName(const QString& name) const;
    void removeVolatileDomainForName(const QString& name);
    QStringList volatileDomainNames() const;

    // Every domain merged, each key's value the one objectForKey() answers.
    ValueDictionary dictionaryRepresentation() const;

    // Writes the application's domain when it changed (atomically, in the
    // format it was read in; binary for a new file), else reads it again so
    // that changes made by other processes show.
    bool synchronize(ErrorPtr* error = nullptr);

    // A whole domain as stored; empty when there is none, it cannot be read,
    // or the name is not a valid domain name. For the application's own domain,
    // its current contents.
    ValueDictionary persistentDomainForName(const QString& name) const;
    // Replaces a whole domain and writes it at once (atomically, keeping the
    // format of an existing file).
    bool setPersistentDomain(const ValueDictionary& domain, const QString& name, ErrorPtr* error = nullptr);
    // Removes a domain's file; true when it is gone (or was never there).
    bool removePersistentDomainForName(const QString& name, ErrorPtr* error = nullptr);

    // True when the value (and everything inside it) has a property-list form.
    static bool isPropertyListValue(const Value& value);

    // Key-value coding: every key is a defaults key. setValue() throws an
    // invalid-argument exception for a value without a property-list form.
    Value valueForKey(const QString& key) const override;
    void setValue(const Value& value, const QString& key) override;

private:
    // Changes the argument or volatile domains (`mutate` runs under the
    // mutex), telling observers of the keys whose effective value changes.
    void changeRunTimeDomains(const std::function<void()>& mutate);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
