#pragma once

// How the submission's transfers talk to their servers: time limits and the
// TLS configuration. Connecting may take connectTimeout; a transfer under way
// fails after stallTimeout without progress. Tests give short limits and a
// configuration that trusts their own certificate; the program the defaults.

#include <QtNetwork/QSslConfiguration>

#include <chrono>
#include <optional>

struct ZRSupportTransferSettings
{
    std::chrono::milliseconds connectTimeout{30'000};
    std::chrono::milliseconds stallTimeout{60'000};
    // None: the system's configuration.
    std::optional<QSslConfiguration> sslConfiguration;
};
