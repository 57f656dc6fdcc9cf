#pragma once

#include "VLKeywordBase.h"

#include <QtCore/QString>

// A keyword of the library. Its identifier key is `name`: the snapshot finds
// keywords by name, and its scripting proxy addresses a keyword by name.
// Readers find an existing keyword by `id`, which they name explicitly.
//
// Threads: used on its context's thread.
class VLKeyword : public VLKeywordBase
{
    PLATFORM_ENTITY(VLKeyword, VLKeywordBase)
public:
    // `name` in lower case (Unicode case mapping, not the user's locale);
    // null without a name.
    QString lowercaseName() const;
};
