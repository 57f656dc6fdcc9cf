#include "StandIns/iPhoto/AlbumManager.h"

#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

namespace iphotostandin {

const platform::Class& AlbumManager::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<AlbumManager>(QStringLiteral("AlbumManager"))
                                         .orderedToMany<&AlbumManager::albums>(QStringLiteral("albums"))
                                         .toOne<&AlbumManager::db>(QStringLiteral("db"))
                                         .method<&AlbumManager::albumWithName>(QStringLiteral("albumWithName:"))
                                         .method<&AlbumManager::albumAtIndex>(QStringLiteral("albumAtIndex:"))
                                         .method<&AlbumManager::albumForKey>(QStringLiteral("albumForKey:"))
                                         .method<&AlbumManager::db>(QStringLiteral("db")));
    return cls;
}
PLATFORM_REGISTER_CLASS(AlbumManager);

platform::ValueArray AlbumManager::albums() const
{
    return m_database ? m_database->albums() : platform::ValueArray();
}

platform::Value AlbumManager::albumWithName(const QString& name) const
{
    if (!m_database)
        return platform::Value();
    for (const standin::ContentsAlbum& album : m_database->contents().albums) {
        if (album.name == name)
            return m_database->albumForKey(album.id);
    }
    return platform::Value();
}

platform::Value AlbumManager::albumAtIndex(std::int64_t index) const
{
    if (!m_database || index < 0 || index >= std::int64_t(m_database->contents().albums.size()))
        return platform::Value();
    return m_database->albumForKey(m_database->contents().albums[std::size_t(index)].id);
}

platform::Value AlbumManager::albumForKey(std::int64_t key) const
{
    return m_database ? m_database->albumForKey(key) : platform::Value();
}

platform::Value AlbumManager::db() const
{
    return m_database ? platform::Value::fromObject(m_database) : platform::Value();
}

} // namespace iphotostandin
