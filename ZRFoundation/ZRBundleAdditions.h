#pragma once

// A bundle's version ("CFBundleVersion") and display version
// ("CFBundleShortVersionString") as version numbers.

#include <memory>

class ZRVersionNumber;

namespace platform {
class Bundle;
}

// Null when the key is missing (see ZRVersionNumber::versionWithInfoValue).
std::shared_ptr<ZRVersionNumber> versionNumber(const platform::Bundle& bundle);
std::shared_ptr<ZRVersionNumber> zr_displayVersionNumber(const platform::Bundle& bundle);
