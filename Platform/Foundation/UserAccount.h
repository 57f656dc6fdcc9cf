#pragma once

// This process's user as the password database knows it: the one place that
// reads it (getpwuid_r), for the home folder when $HOME is unusable and for
// the name a support request is signed with. Any thread.

#include <QtCore/QString>

#include <optional>

namespace platform {

struct UserAccount
{
    QString homeFolder;  // pw_dir, decoded as a file name; may be empty or relative
    QString fullName;    // pw_gecos as written, "" when none
};

// None when the database has no entry for the real user id.
std::optional<UserAccount> currentUserAccount();

} // namespace platform
