#pragma once

// The host's albums: Album, with FolderAlbum (folders) and FilterAlbum
// (smart albums) below it. The library's special albums (library, trash,
// flagged, last import) are Albums of their own type.

#include "StandIns/iPhoto/LibraryObject.h"

namespace standin {
struct ContentsAlbum;
}

namespace iphotostandin {

class Album : public LibraryObject
{
    PLATFORM_OBJECT(Album, LibraryObject)
public:
    using LibraryObject::LibraryObject;

    std::int64_t uniqueID() const { return m_key + ScriptIDOffset; }
    QString name() const;
    QString comment() const;
    void setComment(const QString& comment);
    // The container type as a four-character code ('albm', 'fldr', ...).
    std::int32_t type() const;
    int sortOrder() const;
    void setSortOrder(int order);
    QString URLString() const { return QString(); }
    platform::ValueArray photos() const;
    platform::Value parent() const;

    const standin::ContentsAlbum* record() const;
};

class FolderAlbum : public Album
{
    PLATFORM_OBJECT(FolderAlbum, Album)
public:
    using Album::Album;
};

class FilterAlbum : public Album
{
    PLATFORM_OBJECT(FilterAlbum, Album)
public:
    using Album::Album;
};

} // namespace iphotostandin
