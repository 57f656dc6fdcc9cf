#pragma once

// Checks that a downloaded file comes from the maker: an Ed25519 signature
// over the file's bytes, checked with the maker's public key (the main
// bundle's Info.plist key "ZRUpdatePublicKey": the 32-byte raw key, base64).
// Signature and key are base64 text as the feed and Info.plist carry them.
// Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

// True only when both are well-formed and the signature matches the file;
// otherwise false with a SignatureMissing or SignatureInvalid error (or
// FileSystem when the file cannot be read).
bool ZRVerifyUpdateSignature(const QString& filePath, const QString& base64Signature, const QString& base64PublicKey,
                             platform::ErrorPtr* error);
