#pragma once

// The standard folders of a kind, per domain, as lists of search paths: the
// user's folder first (from StandardPaths), then the machine's.
//
//   kind                 user                      local             system
//   ApplicationSupport   $XDG_DATA_HOME            /usr/local/share  /usr/share
//   Caches               $XDG_CACHE_HOME           /var/cache        -
//   Desktop              the XDG desktop folder    -                 -
//   Pictures             the XDG pictures folder   -                 -
//
// There is no network domain on Linux; asking for it adds nothing. Any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

enum class SearchPathDirectory { ApplicationSupport, Caches, Desktop, Pictures };

// Domains, combined as a mask.
enum SearchPathDomain : unsigned {
    UserDomain = 1,
    LocalDomain = 2,
    NetworkDomain = 4,
    SystemDomain = 8,
    AllDomains = 0xFFFF,
};

// The folders of that kind in the domains of the mask, user first. Without
// `expandTilde`, paths inside the home folder start with "~" instead.
QStringList searchPaths(SearchPathDirectory directory, unsigned domainMask, bool expandTilde);

} // namespace platform
