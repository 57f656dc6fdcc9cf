#pragma once

// The host's album manager: the library's albums in display order, found by
// name, index or key. It makes no albums: the photo application's scripting
// cannot.

#include "Platform/Foundation/Class.h"

namespace iphotostandin {

class PhotoLibraryDatabase;

class AlbumManager : public platform::Object
{
    PLATFORM_OBJECT(AlbumManager, platform::Object)
public:
    AlbumManager() = default;
    explicit AlbumManager(PhotoLibraryDatabase* database) : m_database(database) {}

    platform::ValueArray albums() const;
    platform::Value albumWithName(const QString& name) const;
    platform::Value albumAtIndex(std::int64_t index) const;
    platform::Value albumForKey(std::int64_t key) const;
    platform::Value db() const;

private:
    PhotoLibraryDatabase* m_database = nullptr;
};

} // namespace iphotostandin
