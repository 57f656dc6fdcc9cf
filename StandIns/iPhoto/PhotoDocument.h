#pragma once

// The host's document: the open library with its database and its album and
// keyword managers.

#include "Platform/Foundation/Class.h"

#include <memory>
#include <vector>

namespace iphotostandin {

class AlbumManager;
class ArchiveWinController;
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
    // The library's name, or the one a test gave it.
    QString displayName() const;
    void setDisplayName(const QString& name) { m_displayName = name; }

    // The document's windows, in the order they were opened.
    platform::ValueArray windowControllers() const;
    void addWindowController(std::shared_ptr<ArchiveWinController> controller);

    const std::shared_ptr<PhotoLibraryDatabase>& database() const { return m_database; }

private:
    std::shared_ptr<PhotoLibraryDatabase> m_database;
    std::shared_ptr<AlbumManager> m_albumManager;
    std::shared_ptr<KeywordManager> m_keywordManager;
    std::vector<std::shared_ptr<ArchiveWinController>> m_windowControllers;
    QString m_displayName;
};

} // namespace iphotostandin
