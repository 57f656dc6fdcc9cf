#include "plugin/Varn/VarnError.h"

#include "plugin/Varn/VarnHost.h"

namespace varn {

Error Error::withDescription(const std::string& description)
{
    std::string domain;
    if (host)
        domain = HostValue(host->mainBundleInfoValue("CFBundleIdentifier")).text();
    return withDomain(domain, -1, description);
}

Error Error::withDomain(const std::string& domain, long code, const std::string& description, const std::string& recoverySuggestion)
{
    return Error{domain, code, description, recoverySuggestion};
}

} // namespace varn
