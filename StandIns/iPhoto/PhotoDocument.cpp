#include "StandIns/iPhoto/PhotoDocument.h"

#include "StandIns/iPhoto/AlbumManager.h"
#include "StandIns/iPhoto/ArchiveWinController.h"
#include "StandIns/iPhoto/KeywordManager.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

#include <QtCore/QFileInfo>

namespace iphotostandin {

const platform::Class& PhotoDocument::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<PhotoDocument>(QStringLiteral("PhotoDocument"))
                                         .toOne<&PhotoDocument::db>(QStringLiteral("db"))
                                         .toOne<&PhotoDocument::albumMgr>(QStringLiteral("albumMgr"))
                                         .toOne<&PhotoDocument::keywordMgr>(QStringLiteral("keywordMgr"))
                                         .attribute<&PhotoDocument::displayName>(QStringLiteral("displayName"))
                                         .method<&PhotoDocument::db>(QStringLiteral("db"))
                                         .method<&PhotoDocument::albumMgr>(QStringLiteral("albumMgr"))
                                         .method<&PhotoDocument::keywordMgr>(QStringLiteral("keywordMgr"))
                                         .method<&PhotoDocument::displayName>(QStringLiteral("displayName"))
                                         .method<&PhotoDocument::windowControllers>(QStringLiteral("windowControllers")));
    return cls;
}
PLATFORM_REGISTER_CLASS(PhotoDocument);

PhotoDocument::PhotoDocument(std::shared_ptr<PhotoLibraryDatabase> database)
    : m_database(std::move(database))
    , m_albumManager(std::make_shared<AlbumManager>(m_database.get()))
    , m_keywordManager(m_database ? m_database->keywordManager() : std::make_shared<KeywordManager>())
{
}

platform::Value PhotoDocument::db() const
{
    return platform::Value(std::static_pointer_cast<platform::Object>(m_database));
}

platform::Value PhotoDocument::albumMgr() const
{
    return platform::Value(std::static_pointer_cast<platform::Object>(m_albumManager));
}

platform::Value PhotoDocument::keywordMgr() const
{
    return platform::Value(std::static_pointer_cast<platform::Object>(m_keywordManager));
}

platform::ValueArray PhotoDocument::windowControllers() const
{
    platform::ValueArray controllers;
    for (const auto& controller : m_windowControllers)
        controllers.push_back(platform::Value(std::static_pointer_cast<platform::Object>(controller)));
    return controllers;
}

void PhotoDocument::addWindowController(std::shared_ptr<ArchiveWinController> controller)
{
    m_windowControllers.push_back(std::move(controller));
}

QString PhotoDocument::displayName() const
{
    if (!m_displayName.isEmpty())
        return m_displayName;
    return m_database ? QFileInfo(m_database->libraryPath()).completeBaseName() : QString();
}

} // namespace iphotostandin
