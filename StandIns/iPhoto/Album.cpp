#include "StandIns/iPhoto/Album.h"

#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

#include "Platform/Foundation/FourCharCode.h"

namespace iphotostandin {

const platform::Class& Album::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Album>(QStringLiteral("Album"))
                                         .attribute<&Album::uniqueID>(QStringLiteral("uniqueID"))
                                         .attribute<&Album::name>(QStringLiteral("name"))
                                         .attribute<&Album::comment, &Album::setComment>(QStringLiteral("comment"))
                                         .attribute<&Album::type>(QStringLiteral("type"))
                                         .attribute<&Album::sortOrder, &Album::setSortOrder>(QStringLiteral("sortOrder"))
                                         .attribute<&Album::URLString>(QStringLiteral("URLString"))
                                         .orderedToMany<&Album::photos>(QStringLiteral("photos"))
                                         .toOne<&Album::parent>(QStringLiteral("parent"))
                                         .method<&Album::name>(QStringLiteral("name"))
                                         .method<&Album::photos>(QStringLiteral("photos")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Album);

const platform::Class& FolderAlbum::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<FolderAlbum>(QStringLiteral("FolderAlbum")));
    return cls;
}
PLATFORM_REGISTER_CLASS(FolderAlbum);

const platform::Class& FilterAlbum::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<FilterAlbum>(QStringLiteral("FilterAlbum")));
    return cls;
}
PLATFORM_REGISTER_CLASS(FilterAlbum);

const standin::ContentsAlbum* Album::record() const
{
    return m_database ? m_database->albumRecord(m_key) : nullptr;
}

QString Album::name() const
{
    const auto* album = record();
    return album ? album->name : QString();
}

QString Album::comment() const
{
    const auto* album = record();
    return album ? album->comment : QString();
}

void Album::setComment(const QString& comment)
{
    m_database->setAlbumComment(m_key, comment);
}

std::int32_t Album::type() const
{
    const auto* album = record();
    const auto code = album ? platform::FourCharCode::fromString(album->type) : std::nullopt;
    return code ? static_cast<std::int32_t>(code->value()) : 0;
}

int Album::sortOrder() const
{
    const auto* album = record();
    return album ? album->sortOrder : 0;
}

void Album::setSortOrder(int order)
{
    m_database->setAlbumSortOrder(m_key, order);
}

platform::ValueArray Album::photos() const
{
    const auto* album = record();
    return album ? m_database->photosForKeys(album->photos) : platform::ValueArray();
}

platform::Value Album::parent() const
{
    const auto* album = record();
    return album && album->parent ? m_database->albumForKey(album->parent) : platform::Value();
}

} // namespace iphotostandin
