#include "ZRAppKit/Update/ZRUpdateSignature.h"

#include "ZRAppKit/Update/ZRUpdateError.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int Ed25519KeySize = 32;
constexpr int Ed25519SignatureSize = 64;

// Strict base64: anything else is no value at all.
QByteArray decodeBase64(const QString& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

struct PKeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MDContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool ZRVerifyUpdateSignature(const QString& filePath, const QString& base64Signature, const QString& base64PublicKey,
                             platform::ErrorPtr* error)
{
    const QByteArray key = decodeBase64(base64PublicKey);
    if (key.size() != Ed25519KeySize) {
        platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::SignatureMissing,
                                                QStringLiteral("The application has no usable key to check updates with.")));
        return false;
    }
    const QByteArray signature = decodeBase64(base64Signature);
    if (signature.size() != Ed25519SignatureSize) {
        platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::SignatureMissing,
                                                QStringLiteral("The update has no usable signature.")));
        return false;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FileSystem,
                                                QStringLiteral("The downloaded update cannot be read: %1").arg(file.errorString())));
        return false;
    }
    // Ed25519 signs the whole message at once: the file is mapped, not copied.
    const qint64 size = file.size();
    const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
    static const uchar empty = 0;
    if (size > 0 && !bytes) {
        platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FileSystem,
                                                QStringLiteral("The downloaded update cannot be read: %1").arg(file.errorString())));
        return false;
    }
    std::unique_ptr<EVP_PKEY, PKeyFree> publicKey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), static_cast<size_t>(key.size())));
    std::unique_ptr<EVP_MD_CTX, MDContextFree> context(EVP_MD_CTX_new());
    const bool verified = publicKey && context
        && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()), bytes ? bytes : &empty, static_cast<size_t>(size))
            == 1;
    if (!verified) {
        platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::SignatureInvalid,
                                                QStringLiteral("The update's signature does not match the downloaded file.")));
        return false;
    }
    return true;
}
