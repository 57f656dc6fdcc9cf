#pragma once

// Base of the host objects that stand for one row of the open library (a
// photo, an event, an album, a keyword): the library database they belong to
// and their key, the library's primary key. Values are read from the
// database's current contents on every request, so an object stays valid
// across changes; one whose row has gone answers no values.

#include "Platform/Foundation/Class.h"

#include "StandIns/Library/StandInLibraryTypes.h"

namespace iphotostandin {

class PhotoLibraryDatabase;

class LibraryObject : public platform::Object
{
    PLATFORM_OBJECT(LibraryObject, platform::Object)
public:
    LibraryObject() = default;
    LibraryObject(PhotoLibraryDatabase* database, standin::Id key) : m_database(database), m_key(key) {}

    PhotoLibraryDatabase* database() const { return m_database; }
    standin::Id key() const { return m_key; }

    QString description() const override;

protected:
    PhotoLibraryDatabase* m_database = nullptr;
    standin::Id m_key = 0;
};

// Unique IDs of albums and photos in scripting: the key plus 2^32.
inline constexpr std::int64_t ScriptIDOffset = std::int64_t(1) << 32;

} // namespace iphotostandin
