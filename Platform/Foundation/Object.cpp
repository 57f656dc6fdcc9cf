#include "Platform/Foundation/Object.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <typeinfo>

namespace platform {

Object::~Object()
{
    endObservations();
}

const Class& Object::staticClass()
{
    static const Class cls(ClassBuilder<Object>(QStringLiteral("Object")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Object);

const Class& Object::objectClass() const
{
    return staticClass();
}

bool Object::isKindOfClass(const Class& cls) const
{
    return objectClass().isSubclassOf(cls);
}

bool Object::isMemberOfClass(const Class& cls) const
{
    return &objectClass() == &cls;
}

bool Object::respondsToSelector(const QString& selector) const
{
    return objectClass().instancesRespondToSelector(selector);
}

Value Object::performSelector(const QString& selector)
{
    return performSelector(selector, {});
}

Value Object::performSelector(const QString& selector, const std::vector<Value>& arguments)
{
    return objectClass().performSelector(*this, selector, arguments);
}

QString demangledClassName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    static const QString platformPrefix = QStringLiteral("platform::");
    if (name.startsWith(platformPrefix))
        name.remove(0, platformPrefix.size());
    return name;
}

QString addressString(const void* pointer)
{
    return QStringLiteral("0x") + QString::number(reinterpret_cast<quintptr>(pointer), 16);
}

QString Object::className() const
{
    // A subclass without a class object of its own still answers its own name.
    const Class& cls = objectClass();
    if (cls.typeInfo() == typeid(*this))
        return cls.name();
    return demangledClassName(typeid(*this));
}

QString Object::shortDescription() const
{
    return QStringLiteral("<%1: %2>").arg(className(), addressString(this));
}

QString Object::description() const
{
    return shortDescription();
}

QString Object::descriptionWithLocale(const QLocale*, unsigned) const
{
    return description();
}

bool Object::isEqual(const Object& other) const
{
    return this == &other;
}

std::size_t Object::hash() const
{
    return std::hash<const void*>()(this);
}

} // namespace platform
