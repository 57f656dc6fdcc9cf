#include "Platform/Foundation/Class.h"

#include "Platform/Foundation/Decoder.h"
#include "Platform/Foundation/Encoder.h"
#include "Platform/Foundation/Logging.h"

#include <mutex>

namespace platform {

namespace {

// Function-local, so that classes registering before main() in any order of
// static initialisation find it built.
struct ClassRegistry {
    std::mutex mutex;
    QHash<QString, const Class*> classes;
};

ClassRegistry& classRegistry()
{
    static ClassRegistry shared;
    return shared;
}

void registerClass(const Class& cls)
{
    ClassRegistry& r = classRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.classes.constFind(cls.name());
    if (it != r.classes.constEnd()) {
        qCWarning(lcFoundation) << "Two classes named" << cls.name() << "; keeping the first";
        return;
    }
    r.classes.insert(cls.name(), &cls);
}

} // namespace

std::size_t detail::selectorArity(const QString& selector)
{
    return static_cast<std::size_t>(selector.count(QLatin1Char(':')));
}

ClassDescription::ClassDescription(QString name, const Class* superclass, const std::type_info& type)
    : m_name(std::move(name))
    , m_superclass(superclass)
    , m_type(&type)
{
}

Class::Class(const ClassDescription& description)
    : m_name(description.m_name)
    , m_superclass(description.m_superclass)
    , m_type(description.m_type)
    , m_factory(description.m_factory)
{
    if (m_superclass) {
        m_propertyIndex = m_superclass->m_propertyIndex;
        m_propertyList = m_superclass->m_propertyList;
        m_methods = m_superclass->m_methods;
        m_dependentKeys = m_superclass->m_dependentKeys;
        m_manuallyNotifiedKeys = m_superclass->m_manuallyNotifiedKeys;
        m_protocols = m_superclass->m_protocols;
    }
    for (const Property& property : description.m_properties) {
        const Property* own = &m_ownProperties.emplace_back(property);
        const auto it = m_propertyIndex.find(own->key);
        if (it != m_propertyIndex.end()) {
            for (const Property*& listed : m_propertyList) {
                if (listed == it.value())
                    listed = own;
            }
            it.value() = own;
        } else {
            m_propertyIndex.insert(own->key, own);
            m_propertyList.push_back(own);
        }
    }
    for (const auto& method : description.m_methods)
        m_methods.insert(method.selector, MethodSlot{method.function, method.arity});
    for (const auto& [key, paths] : description.m_dependentKeys)
        m_dependentKeys.insert(key, paths);
    for (const QString& key : description.m_manuallyNotifiedKeys)
        m_manuallyNotifiedKeys.insert(key);
    for (const QString& protocol : description.m_protocols)
        m_protocols.insert(protocol);
    registerClass(*this);
}

Class::~Class() = default;

bool Class::isSubclassOf(const Class& other) const
{
    for (const Class* cls = this; cls; cls = cls->m_superclass) {
        if (cls == &other)
            return true;
    }
    return false;
}

const Class* Class::named(const QString& name)
{
    ClassRegistry& r = classRegistry();
    std::lock_guard lock(r.mutex);
    return r.classes.value(name, nullptr);
}

QStringList Class::registeredClassNames()
{
    ClassRegistry& r = classRegistry();
    std::lock_guard lock(r.mutex);
    QStringList names = r.classes.keys();
    names.sort();
    return names;
}

std::shared_ptr<Object> Class::createInstance() const
{
    return m_factory ? m_factory() : nullptr;
}

bool Class::instancesRespondToSelector(const QString& selector) const
{
    return m_methods.contains(selector);
}

Value Class::performSelector(Object& receiver, const QString& selector, const std::vector<Value>& arguments) const
{
    if (!receiver.isKindOfClass(*this)) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("-[%1 %2]: receiver %3 is not of class %1")
                            .arg(m_name, selector, receiver.shortDescription()));
    }
    const auto it = m_methods.constFind(selector);
    if (it == m_methods.constEnd()) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("-[%1 %2]: unrecognized selector sent to instance %3")
                            .arg(receiver.className(), selector, addressString(&receiver)));
    }
    if (arguments.size() != it->arity) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("-[%1 %2]: takes %3 arguments, %4 given")
                            .arg(receiver.className(), selector)
                            .arg(it->arity)
                            .arg(arguments.size()));
    }
    return it->function(receiver, arguments);
}

QStringList Class::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    return m_dependentKeys.value(key);
}

bool Class::automaticallyNotifiesObserversForKey(const QString& key) const
{
    return !m_manuallyNotifiedKeys.contains(key);
}

Value Class::makeWithCoder(Decoder& decoder) const
{
    decoder.failWithReason(QStringLiteral("objects of class %1 cannot be decoded").arg(m_name));
    return Value();
}

void Class::encodeWithCoder(const Object&, Encoder& encoder) const
{
    encoder.failWithReason(QStringLiteral("objects of class %1 cannot be encoded").arg(m_name));
}

} // namespace platform
