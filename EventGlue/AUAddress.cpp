#include "EventGlue/AUAddress.h"

#include <QtCore/QHash>

#include <cstring>

#include <mutex>

namespace auaddress {

// The shared addresses per kind. One lock covers look-up and insertion.
struct Caches {
    std::mutex lock;
    QHash<QString, std::shared_ptr<AUAddress>> byBundleIdentifier;
    QHash<std::uint32_t, std::shared_ptr<AUAddress>> bySignature;
    QHash<std::int32_t, std::shared_ptr<AUAddress>> byPid;
};

Caches& caches()
{
    static Caches shared;
    return shared;
}

template <class Key, class Make>
std::shared_ptr<AUAddress> cached(QHash<Key, std::shared_ptr<AUAddress>>& cache, const Key& key, Make make)
{
    std::lock_guard guard(caches().lock);
    auto& slot = cache[key];
    if (!slot)
        slot = make();
    return slot;
}

QByteArray psnBytes(AUProcessSerialNumber psn)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &psn.highLongOfPSN, 4);
    std::memcpy(bytes.data() + 4, &psn.lowLongOfPSN, 4);
    return bytes;
}

} // namespace auaddress

const AUDescriptorClass& AUAddress::staticClass()
{
    static const AUDescriptorClassFor<AUAddress> cls(platform::ClassBuilder<AUAddress>(QStringLiteral("AUAddress")));
    return cls;
}

std::shared_ptr<AUAddress> AUAddress::addressWithBundleIdentifier(const QString& bundleIdentifier)
{
    return auaddress::cached(auaddress::caches().byBundleIdentifier, bundleIdentifier,
                             [&] { return std::make_shared<AUAddress>(bundleIdentifier); });
}

std::shared_ptr<AUAddress> AUAddress::addressWithSignature(platform::FourCharCode signature)
{
    return auaddress::cached(auaddress::caches().bySignature, signature.value(),
                             [&] { return std::make_shared<AUAddress>(signature); });
}

std::shared_ptr<AUAddress> AUAddress::addressWithPid(std::int32_t pid)
{
    return auaddress::cached(auaddress::caches().byPid, pid, [&] { return std::make_shared<AUAddress>(pid); });
}

std::shared_ptr<AUAddress> AUAddress::addressWithPSN(AUProcessSerialNumber psn)
{
    return std::make_shared<AUAddress>(psn);
}

AUAddress::AUAddress(platform::FourCharCode signature)
    : AUDescriptor(platform::aetype::Signature, &signature, 4), m_addressType(SignatureAddress), m_signature(signature)
{
}

AUAddress::AUAddress(AUProcessSerialNumber psn)
    : AUDescriptor(platform::aetype::ProcessSerialNumber, auaddress::psnBytes(psn)), m_addressType(PSNAddress),
      m_psn(psn)
{
}

AUAddress::AUAddress(const QString& bundleIdentifier)
    : AUDescriptor(platform::aetype::BundleID, bundleIdentifier.toUtf8()), m_addressType(BundleIdentifierAddress),
      m_bundleIdentifier(bundleIdentifier)
{
}

AUAddress::AUAddress(std::int32_t pid)
    : AUDescriptor(platform::aetype::ProcessID, &pid, sizeof pid), m_addressType(PidAddress), m_pid(pid)
{
}

AUAddress::AUAddress(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor))
{
    namespace aetype = platform::aetype;
    const platform::FourCharCode type = descriptorType();
    if (type == aetype::BundleID) {
        m_addressType = BundleIdentifierAddress;
        m_bundleIdentifier = QString::fromUtf8(m_descriptor.dataView());
    } else if (type == aetype::ProcessID) {
        m_addressType = PidAddress;
        m_descriptor.getData(&m_pid, sizeof m_pid);
    } else if (type == aetype::ProcessSerialNumber) {
        m_addressType = PSNAddress;
        std::uint32_t words[2] = {0, 0};
        m_descriptor.getData(words, sizeof words);
        m_psn = {words[0], words[1]};
    } else if (type == aetype::Signature) {
        std::uint32_t code = 0;
        m_descriptor.getData(&code, sizeof code);
        m_signature = code;
    }
}

QString AUAddress::description() const
{
    const QString base = AUDescriptor::description();
    switch (m_addressType) {
    case SignatureAddress:
        return QStringLiteral("%1: '%2'").arg(base, m_signature.toString());
    case PSNAddress:
        return QStringLiteral("%1: hiLong = %2, loLong = %3")
            .arg(base)
            .arg(m_psn.highLongOfPSN, 0, 16)
            .arg(m_psn.lowLongOfPSN, 0, 16);
    case BundleIdentifierAddress:
        return QStringLiteral("%1: '%2'").arg(base, m_bundleIdentifier);
    case PidAddress:
        return QStringLiteral("%1: pid = %2").arg(base).arg(m_pid);
    }
    return base;
}
