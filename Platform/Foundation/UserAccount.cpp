#include "Platform/Foundation/UserAccount.h"

#include <QtCore/QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

std::optional<UserAccount> currentUserAccount()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry {};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return std::nullopt;
    UserAccount account;
    if (result->pw_dir)
        account.homeFolder = QFile::decodeName(result->pw_dir);
    if (result->pw_gecos)
        account.fullName = QString::fromUtf8(result->pw_gecos);
    return account;
}

} // namespace platform
