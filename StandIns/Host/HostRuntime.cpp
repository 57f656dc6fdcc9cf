#include "StandIns/Host/HostRuntime.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QHash>

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace standinhost {

namespace {

struct HostRuntimeTables
{
    std::shared_mutex mutex;
    QHash<QString, QString> declaredClasses; // name -> superclass
    QHash<QString, HostImplementationPtr> methods; // key of hostRuntimeKey()
    QHash<QString, HostRuntime::FieldReader> fields; // "class field"
    QHash<QString, QString> layouts; // "class record offset" -> field
    QHash<QString, HostRuntime::FieldWriter> writers; // "class field"
};

HostRuntimeTables& hostRuntimeTables()
{
    static HostRuntimeTables tables;
    return tables;
}

std::atomic<bool> hostRuntimeNonLocalizedOnly{false};

QString hostRuntimeKey(const QString& className, HostMethodSide side, const QString& selector)
{
    return (side == HostMethodSide::Class ? QStringLiteral("+") : QStringLiteral("-")) + className + QLatin1Char(' ') + selector;
}

// Caller holds the lock.
QStringList hostRuntimeChain(const HostRuntimeTables& tables, const QString& name)
{
    QStringList chain;
    const QString root = QString::fromLatin1(HostRuntime::RootClassName);
    QString current = name;
    while (!current.isEmpty() && !chain.contains(current) && chain.size() < 64) {
        if (current == root)
            break;
        if (const platform::Class* cls = platform::Class::named(current)) {
            chain << current;
            const platform::Class* super = cls->superclass();
            current = super && super->superclass() ? super->name() : QString(); // the platform root is NSObject here
            continue;
        }
        const auto declared = tables.declaredClasses.constFind(current);
        if (declared == tables.declaredClasses.constEnd())
            return {};
        chain << current;
        current = declared.value();
    }
    chain << root;
    return chain;
}

bool hostRuntimeClassExists(const HostRuntimeTables& tables, const QString& name)
{
    return name == QLatin1String(HostRuntime::RootClassName) || tables.declaredClasses.contains(name) || platform::Class::named(name);
}

// The platform method of the class itself for an object receiver, as an implementation.
HostImplementationPtr hostRuntimePlatformMethod(const QString& className, const QString& selector)
{
    const platform::Class* cls = platform::Class::named(className);
    if (!cls || !cls->instancesRespondToSelector(selector))
        return nullptr;
    return std::make_shared<const HostImplementation>([cls, selector](const platform::Value& receiver, const std::vector<platform::Value>& arguments) {
        const std::shared_ptr<platform::Object> object = receiver.object();
        if (!object)
            throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("%1 sent to nothing").arg(selector));
        return cls->performSelector(*object, selector, arguments);
    });
}

// Caller holds the lock (shared or exclusive).
HostImplementationPtr hostRuntimeLookUp(const HostRuntimeTables& tables, const QString& className, HostMethodSide side,
                                        const QString& selector)
{
    const QStringList chain = hostRuntimeChain(tables, className);
    for (const QString& name : chain) {
        const auto found = tables.methods.constFind(hostRuntimeKey(name, side, selector));
        if (found != tables.methods.constEnd())
            return found.value();
    }
    if (side == HostMethodSide::Instance && !chain.isEmpty())
        return hostRuntimePlatformMethod(chain.front(), selector);
    return nullptr;
}

[[noreturn]] void hostRuntimeUnrecognized(const QString& className, HostMethodSide side, const QString& selector)
{
    throw platform::Exception(QStringLiteral("NSInvalidArgumentException"),
                              QStringLiteral("%1[%2 %3]: unrecognized selector")
                                  .arg(side == HostMethodSide::Class ? QStringLiteral("+") : QStringLiteral("-"), className, selector));
}

} // namespace

void HostRuntime::declareClass(const QString& name, const QString& superclass)
{
    auto& tables = hostRuntimeTables();
    std::unique_lock lock(tables.mutex);
    tables.declaredClasses.insert(name, superclass.isEmpty() ? QString::fromLatin1(RootClassName) : superclass);
}

bool HostRuntime::classExists(const QString& name)
{
    auto& tables = hostRuntimeTables();
    std::shared_lock lock(tables.mutex);
    return hostRuntimeClassExists(tables, name);
}

QStringList HostRuntime::classChain(const QString& name)
{
    auto& tables = hostRuntimeTables();
    std::shared_lock lock(tables.mutex);
    return hostRuntimeClassExists(tables, name) ? hostRuntimeChain(tables, name) : QStringList();
}

QString HostRuntime::classNameOf(const platform::Value& receiver)
{
    if (receiver.isString())
        return receiver.toString();
    const std::shared_ptr<platform::Object> object = receiver.object();
    return object ? object->objectClass().name() : QString();
}

void HostRuntime::define(const QString& className, HostMethodSide side, const QString& selector, HostImplementation implementation)
{
    auto& tables = hostRuntimeTables();
    std::unique_lock lock(tables.mutex);
    tables.methods.insert(hostRuntimeKey(className, side, selector), std::make_shared<const HostImplementation>(std::move(implementation)));
}

void HostRuntime::resetForTesting()
{
    auto& tables = hostRuntimeTables();
    std::unique_lock lock(tables.mutex);
    tables.declaredClasses.clear();
    tables.methods.clear();
    tables.fields.clear();
    tables.layouts.clear();
    tables.writers.clear();
    hostRuntimeNonLocalizedOnly = false;
}

bool HostRuntime::respondsToSelector(const QString& className, HostMethodSide side, const QString& selector)
{
    return static_cast<bool>(implementation(className, side, selector));
}

platform::Value HostRuntime::send(const platform::Value& receiver, const QString& selector, const std::vector<platform::Value>& arguments)
{
    if (receiver.isString())
        return sendToClass(receiver.toString(), selector, arguments);
    const QString className = classNameOf(receiver);
    const HostImplementationPtr found = implementation(className, HostMethodSide::Instance, selector);
    if (!found)
        hostRuntimeUnrecognized(className.isEmpty() ? QStringLiteral("nil") : className, HostMethodSide::Instance, selector);
    return call(found, receiver, arguments);
}

platform::Value HostRuntime::sendToClass(const QString& className, const QString& selector, const std::vector<platform::Value>& arguments)
{
    const HostImplementationPtr found = implementation(className, HostMethodSide::Class, selector);
    if (!found)
        hostRuntimeUnrecognized(className, HostMethodSide::Class, selector);
    return call(found, platform::Value(className), arguments);
}

HostImplementationPtr HostRuntime::replace(const QString& className, HostMethodSide side, const QString& selector,
                                           HostImplementation implementation)
{
    auto& tables = hostRuntimeTables();
    std::unique_lock lock(tables.mutex);
    if (!hostRuntimeClassExists(tables, className))
        return nullptr;
    HostImplementationPtr previous = hostRuntimeLookUp(tables, className, side, selector);
    if (!previous)
        return nullptr;
    tables.methods.insert(hostRuntimeKey(className, side, selector), std::make_shared<const HostImplementation>(std::move(implementation)));
    return previous;
}

bool HostRuntime::add(const QString& className, HostMethodSide side, const QString& selector, HostImplementation implementation)
{
    auto& tables = hostRuntimeTables();
    std::unique_lock lock(tables.mutex);
    if (!hostRuntimeClassExists(tables, className) || hostRuntimeLookUp(tables, className, side, selector))
        return false;
    tables.methods.insert(hostRuntimeKey(className, side, selector), std::make_shared<const HostImplementation>(std::move(implementation)));
    return true;
}

HostImplementationPtr HostRuntime::implementation(const QString& className, HostMethodSide side, const QString& selector)
{
    auto& tables = hostRuntimeTables();
    std::shared_lock lock(tables.mutex);
    if (!hostRuntimeClassExists(tables, className))
        return nullptr;
    return hostRuntimeLookUp(tables, className, side, selector);
}

platform::Value HostRuntime::call(const HostImplementationPtr& implementation, const platform::Value& receiver,
                                  const std::vector<platform::Value>& arguments)
{
    if (!implementation || !*implementation)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("no implementation to call"));
    return (*implementation)(receiver, arguments);
}

void HostRuntime::defineRecordField(const QString& className, const QString& field, FieldReader reader)
{
    auto& tables = hostRuntimeTables();
    std::unique_lock lock(tables.mutex);
    tables.fields.insert(className + QLatin1Char(' ') + field, std::move(reader));
}

platform::Value HostRuntime::recordField(const platform::Value& record, const QString& field)
{
    const std::shared_ptr<platform::Object> object = record.object();
    if (!object)
        return platform::Value();
    FieldReader reader;
    {
        auto& tables = hostRuntimeTables();
        std::shared_lock lock(tables.mutex);
        for (const QString& name : hostRuntimeChain(tables, object->objectClass().name())) {
            const auto found = tables.fields.constFind(name + QLatin1Char(' ') + field);
            if (found != tables.fields.constEnd()) {
                reader = found.value();
                break;
            }
        }
    }
    return reader ? reader(record) : object->valueForKey(field);
}

void HostRuntime::defineRecordLayout(const QString& className, const QString& recordName, int offset, const QString& field)
{
    auto& tables = hostRuntimeTables();
    std::unique_lock lock(tables.mutex);
    tables.layouts.insert(QStringLiteral("%1 %2 %3").arg(className, recordName).arg(offset), field);
}

void HostRuntime::defineRecordFieldWriter(const QString& className, const QString& field, FieldWriter writer)
{
    auto& tables = hostRuntimeTables();
    std::unique_lock lock(tables.mutex);
    tables.writers.insert(className + QLatin1Char(' ') + field, std::move(writer));
}

namespace {

// The class (of the record's chain) and field laid at the offset; empty when none.
std::pair<QString, QString> hostRuntimeLaidField(const platform::Value& record, const QString& recordName, int offset)
{
    const std::shared_ptr<platform::Object> object = record.object();
    if (!object)
        return {};
    auto& tables = hostRuntimeTables();
    std::shared_lock lock(tables.mutex);
    for (const QString& name : hostRuntimeChain(tables, object->objectClass().name())) {
        const auto found = tables.layouts.constFind(QStringLiteral("%1 %2 %3").arg(name, recordName).arg(offset));
        if (found != tables.layouts.constEnd())
            return {name, found.value()};
    }
    return {};
}

} // namespace

platform::Value HostRuntime::recordFieldAt(const platform::Value& record, const QString& recordName, int offset)
{
    const auto [className, field] = hostRuntimeLaidField(record, recordName, offset);
    return field.isEmpty() ? platform::Value() : recordField(record, field);
}

bool HostRuntime::setRecordFieldAt(const platform::Value& record, const QString& recordName, int offset, const platform::Value& value)
{
    const auto [className, field] = hostRuntimeLaidField(record, recordName, offset);
    if (field.isEmpty())
        return false;
    FieldWriter writer;
    {
        auto& tables = hostRuntimeTables();
        std::shared_lock lock(tables.mutex);
        const auto found = tables.writers.constFind(className + QLatin1Char(' ') + field);
        if (found == tables.writers.constEnd())
            return false;
        writer = found.value();
    }
    writer(record, value);
    return true;
}

void HostRuntime::setUsesOnlyNonLocalizedScriptSuites(bool only)
{
    hostRuntimeNonLocalizedOnly = only;
}

bool HostRuntime::usesOnlyNonLocalizedScriptSuites()
{
    return hostRuntimeNonLocalizedOnly;
}

} // namespace standinhost
