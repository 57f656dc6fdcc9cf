#pragma once

// The host's document: the open library with its database and its album and
// keyword managers.

#include "Platform/Foundation/Class.h"

#include <memory>

namespace iphotostandin {

class AlbumManager;
class KeywordManager;
class PhotoLibraryDatabase;

class PhotoDocument : public platform::Object
{
    PLATFORM_OBJECT(PhotoDocument, platform::Object)
public:
    PhotoDocument() = default;
    explicit PhotoDocument(std::shared_ptr<PhotoLibraryDatabase> database);

    platform::Value db() const;
    platform::Value albumMgr() const;
    platform::Value keywordMgr() const;
    QString displayName() const;

    const std::shared_ptr<PhotoLibraryDatabase>& database() const { return m_database; }

private:
    std::shared_ptr<PhotoLibraryDatabase> m_database;
    std::shared_ptr<AlbumManager> m_albumManager;
    std::shared_ptr<KeywordManager> m_keywordManager;
};

} // namespace iphotostandin
