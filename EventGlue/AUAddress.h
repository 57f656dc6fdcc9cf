#pragma once

// AUAddress: the target of an Apple event, by signature ('sign'), process
// serial number ('psn ', high word first), bundle identifier ('bund', UTF-8
// without a terminating zero) or process id ('kpid').
//
// addressWithBundleIdentifier(), addressWithSignature() and addressWithPid()
// answer one shared address per key for the life of the process; the caches
// are guarded, so any thread may ask. addressWithPSN() makes a new one.

#include "EventGlue/AUDescriptor.h"

struct AUProcessSerialNumber {
    std::uint32_t highLongOfPSN = 0;
    std::uint32_t lowLongOfPSN = 0;
    bool operator==(const AUProcessSerialNumber&) const = default;
};

class AUAddress : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUAddress, AUDescriptor, AUDescriptorClass)
public:
    enum AddressType : std::int32_t { SignatureAddress = 0, PSNAddress = 1, BundleIdentifierAddress = 2, PidAddress = 3 };

    static std::shared_ptr<AUAddress> addressWithBundleIdentifier(const QString& bundleIdentifier);
    static std::shared_ptr<AUAddress> addressWithSignature(platform::FourCharCode signature);
    static std::shared_ptr<AUAddress> addressWithPid(std::int32_t pid);
    static std::shared_ptr<AUAddress> addressWithPSN(AUProcessSerialNumber psn);

    explicit AUAddress(platform::FourCharCode signature);
    explicit AUAddress(AUProcessSerialNumber psn);
    explicit AUAddress(const QString& bundleIdentifier);
    explicit AUAddress(std::int32_t pid);
    // Types other than the four leave every field zero (a signature address of 0).
    explicit AUAddress(platform::AEDescriptor descriptor);

    AddressType addressType() const { return m_addressType; }
    const QString& bundleIdentifier() const { return m_bundleIdentifier; }
    platform::FourCharCode signature() const { return m_signature; }
    AUProcessSerialNumber psn() const { return m_psn; }
    std::int32_t pid() const { return m_pid; }

    QString description() const override;

private:
    AddressType m_addressType = SignatureAddress;
    QString m_bundleIdentifier;
    platform::FourCharCode m_signature;
    AUProcessSerialNumber m_psn;
    std::int32_t m_pid = 0;
};
