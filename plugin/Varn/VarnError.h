#pragma once

// The plug-in's own small copy of the foundation library's error functions
// (it links nothing of Varnel's): an error is a domain, a code, a
// description and an optional recovery suggestion.

#include <string>

namespace varn {

struct Error
{
    std::string domain;
    long code = 0;
    std::string localizedDescription;
    std::string localizedRecoverySuggestion; // empty: none

    // Code -1 in the domain of the process's main bundle (iPhoto's).
    static Error withDescription(const std::string& description);
    static Error withDomain(const std::string& domain, long code, const std::string& description,
                            const std::string& recoverySuggestion = {});
};

} // namespace varn
