#include "EventGlue/AUDescriptor.h"

#include "EventGlue/AUClassRegistration.h"
#include "EventGlue/EventGlueLogging.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include <QtCore/QHash>

#include <atomic>
#include <mutex>
#include <vector>

namespace audescriptor {

using ClassTable = QHash<platform::FourCharCode, const AUDescriptorClass*>;

// Type code to class. Every wrapping reads it, so reads take no lock: the
// current table is immutable and published through an atomic pointer; a
// registration copies it, changes the copy and publishes that. Old tables
// stay allocated for the life of the process (a reader may still hold one);
// registrations are few.
struct Registry {
    std::mutex writeLock;
    std::atomic<const ClassTable*> current{nullptr};
    std::vector<std::unique_ptr<const ClassTable>> versions;

    void publish(ClassTable table)
    {
        versions.push_back(std::make_unique<const ClassTable>(std::move(table)));
        current.store(versions.back().get(), std::memory_order_release);
    }
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

ClassTable readRegistryResource()
{
    ClassTable table;
    AURegisterDescriptorClasses();
    const auto bundle = platform::Bundle::main();
    const QString path = bundle->pathForResource(QStringLiteral("AUClasses"), QStringLiteral("plist"));
    if (path.isEmpty()) {
        qCWarning(lcEventGlue, "AUClasses.plist not found in %s: descriptors wrap in the class asked",
                  qPrintable(bundle->resourcePath()));
        return table;
    }
    platform::ErrorPtr error;
    const platform::Value plist = platform::readPropertyListFile(path, nullptr, &error);
    if (!plist.isDictionary()) {
        qCWarning(lcEventGlue, "AUClasses.plist at %s cannot be read", qPrintable(path));
        return table;
    }
    for (const auto& [className, entry] : plist.dictionary()) {
        const auto* cls = platform::Class::namedAs<AUDescriptorClass>(className);
        if (!cls)
            continue;
        for (const platform::Value& type : entry.value(QStringLiteral("DescriptorTypes")).array()) {
            if (type.isString())
                table.insert(fourCharCode(type.string()), cls);
        }
    }
    return table;
}

// The current table, read from the resource on first use.
const ClassTable& classTable()
{
    Registry& shared = registry();
    if (const ClassTable* table = shared.current.load(std::memory_order_acquire))
        return *table;
    static std::once_flag once;
    std::call_once(once, [&shared] {
        ClassTable table = readRegistryResource();
        std::lock_guard guard(shared.writeLock);
        shared.publish(std::move(table));
    });
    return *shared.current.load(std::memory_order_acquire);
}

} // namespace audescriptor

void AURaiseStatusFailure(const char* call, platform::AEStatus status)
{
    throw platform::Exception(platform::Exception::InternalInconsistency,
                              QStringLiteral("%1 failed with status %2").arg(QLatin1String(call)).arg(status),
                              {{QStringLiteral("call"), QLatin1String(call)},
                               {QStringLiteral("status"), QString::number(status)}});
}

// ---- Class side

AUDescriptorPtr AUDescriptorClass::descriptorWithAEDesc(const platform::AEDescriptor& descriptor) const
{
    const AUDescriptorClass* cls = AUDescriptor::classForDescriptorType(descriptor.type());
    return (cls ? cls : this)->makeWithAEDesc(descriptor);
}

AUDescriptorPtr AUDescriptorClass::makeWithAEDesc(const platform::AEDescriptor& descriptor) const
{
    return std::make_shared<AUDescriptor>(descriptor);
}

const AUDescriptorClass& AUDescriptor::staticClass()
{
    static const AUDescriptorClass cls(platform::ClassBuilder<AUDescriptor>(QStringLiteral("AUDescriptor")));
    return cls;
}

void AUDescriptor::registerClass(const AUDescriptorClass& cls, platform::FourCharCode type)
{
    audescriptor::classTable();  // the resource first, so it cannot override this later
    auto& shared = audescriptor::registry();
    std::lock_guard guard(shared.writeLock);
    audescriptor::ClassTable table = *shared.current.load(std::memory_order_relaxed);
    table.insert(type, &cls);
    shared.publish(std::move(table));
}

const AUDescriptorClass* AUDescriptor::classForDescriptorType(platform::FourCharCode type)
{
    return audescriptor::classTable().value(type, nullptr);
}

AUDescriptorPtr AUDescriptor::descriptorWithAEDesc(const platform::AEDescriptor& descriptor)
{
    return staticClass().descriptorWithAEDesc(descriptor);
}

AUDescriptorPtr AUDescriptor::nullDescriptor()
{
    // Made once, on first use; C++ serialises the first creation.
    static const AUDescriptorPtr shared = std::make_shared<AUDescriptor>(platform::AEDescriptor());
    return shared;
}

AUDescriptorPtr AUDescriptor::descriptorWithType(platform::FourCharCode type, const void* bytes, std::size_t length)
{
    return std::make_shared<AUDescriptor>(type, bytes, length);
}

AUDescriptorPtr AUDescriptor::descriptorWithType(platform::FourCharCode type, platform::FourCharCode code)
{
    const std::uint32_t value = code.value();
    return std::make_shared<AUDescriptor>(type, &value, sizeof value);
}

// ---- Instances

AUDescriptor::AUDescriptor(platform::FourCharCode type, const QByteArray& data)
    : m_descriptor(platform::AEDescriptor::create(type, data))
{
}

AUDescriptor::AUDescriptor(platform::FourCharCode type, const void* bytes, std::size_t length)
    : m_descriptor(platform::AEDescriptor::create(type, bytes, length))
{
}

AUDescriptor::AUDescriptor(platform::AEDescriptor&& descriptor) : m_descriptor(std::move(descriptor)) {}

AUDescriptor::AUDescriptor(const platform::AEDescriptor& descriptor) : m_descriptor(descriptor) {}

AUDescriptor::~AUDescriptor() = default;

QString AUDescriptor::typeString() const
{
    return descriptorType().toString();
}

QByteArray AUDescriptor::data() const
{
    QByteArray bytes = m_descriptor.data();
    return bytes.isEmpty() ? QByteArray() : bytes;
}

std::int32_t AUDescriptor::dataSize() const
{
    return std::int32_t(m_descriptor.dataSize());
}

void AUDescriptor::getBytes(void* buffer) const
{
    m_descriptor.getData(buffer, m_descriptor.dataSize());
}

void AUDescriptor::getBytes(void* buffer, std::size_t length) const
{
    m_descriptor.getData(buffer, length);
}

AUDescriptorPtr AUDescriptor::coerceToDescriptorType(platform::FourCharCode type) const
{
    platform::AEDescriptor coerced;
    const platform::AEStatus status = m_descriptor.coerce(type, coerced);
    if (status == platform::aestatus::CoercionFailed)
        return nullptr;
    if (status != platform::aestatus::NoError)
        AURaiseStatusFailure("AECoerceDesc", status);
    return descriptorWithAEDesc(coerced);
}

AUDescriptorPtr AUDescriptor::coerceToAppleEvent() const { return coerceToDescriptorType(platform::aetype::AppleEvent); }
AUDescriptorPtr AUDescriptor::coerceToAlias() const { return coerceToDescriptorType(platform::aetype::Alias); }
AUDescriptorPtr AUDescriptor::coerceToBoolean() const { return coerceToDescriptorType(platform::aetype::Boolean); }
AUDescriptorPtr AUDescriptor::coerceToBookmark() const { return coerceToDescriptorType(platform::aetype::Bookmark); }
AUDescriptorPtr AUDescriptor::coerceToData() const { return coerceToDescriptorType(platform::aetype::Data); }
AUDescriptorPtr AUDescriptor::coerceToDate() const { return coerceToDescriptorType(platform::aetype::LongDateTime); }
AUDescriptorPtr AUDescriptor::coerceToList() const { return coerceToDescriptorType(platform::aetype::List); }
AUDescriptorPtr AUDescriptor::coerceToObjectSpecifier() const
{
    return coerceToDescriptorType(platform::aetype::ObjectSpecifier);
}
AUDescriptorPtr AUDescriptor::coerceToRecord() const { return coerceToDescriptorType(platform::aetype::Record); }
AUDescriptorPtr AUDescriptor::coerceToString() const { return coerceToDescriptorType(platform::aetype::UnicodeText); }
AUDescriptorPtr AUDescriptor::coerceToType() const { return coerceToDescriptorType(platform::aetype::Type); }
AUDescriptorPtr AUDescriptor::coerceToShort() const { return coerceToDescriptorType(platform::aetype::SInt16); }
AUDescriptorPtr AUDescriptor::coerceToLong() const { return coerceToDescriptorType(platform::aetype::SInt32); }
AUDescriptorPtr AUDescriptor::coerceToUnsignedLong() const { return coerceToDescriptorType(platform::aetype::UInt32); }
AUDescriptorPtr AUDescriptor::coerceToLongLong() const { return coerceToDescriptorType(platform::aetype::SInt64); }
AUDescriptorPtr AUDescriptor::coerceToFloat() const { return coerceToDescriptorType(platform::aetype::Float32); }
AUDescriptorPtr AUDescriptor::coerceToDouble() const { return coerceToDescriptorType(platform::aetype::Float64); }

platform::Value AUDescriptor::objectValue() const
{
    const QByteArray bytes = data();
    return bytes.isNull() ? platform::Value() : platform::Value(bytes);
}

platform::Value AUDescriptor::propertyListValue() const
{
    return objectValue();
}

bool AUDescriptor::isEqualDescriptor(const AUDescriptor& other) const
{
    if (&other == this)
        return true;
    return descriptorType() == other.descriptorType() && dataSize() == other.dataSize() && data() == other.data();
}

bool AUDescriptor::isEqual(const platform::Object& other) const
{
    const auto* descriptor = dynamic_cast<const AUDescriptor*>(&other);
    return descriptor && isEqualDescriptor(*descriptor);
}

std::size_t AUDescriptor::hash() const
{
    return qHash(descriptorType()) ^ std::size_t(dataSize());
}

QString AUDescriptor::description() const
{
    return defaultDescription();
}

QString AUDescriptor::defaultDescription() const
{
    return m_descriptor.print();
}

QString AUDescriptor::dataDescription() const
{
    return QStringLiteral("%1 bytes of data").arg(dataSize());
}

AUDescriptorPtr AUDescriptor::self() const
{
    return std::static_pointer_cast<AUDescriptor>(std::const_pointer_cast<platform::Object>(shared_from_this()));
}
