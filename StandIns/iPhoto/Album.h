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

    // An album a plug-in made and has not added to the library yet: its
    // name and smart-album conditions wait here until it is added, and
    // then it stands for the library's row.
    bool isUnsaved() const { return m_key == 0; }
    QString pendingName() const { return m_pendingName; }
    void setPendingName(const QString& name) { m_pendingName = name; }
    QByteArray pendingConditions() const { return m_pendingConditions; }
    void setPendingConditions(const QByteArray& conditions) { m_pendingConditions = conditions; }
    void setSaved(PhotoLibraryDatabase* database, standin::Id key)
    {
        m_database = database;
        m_key = key;
    }

private:
    QString m_pendingName;
    QByteArray m_pendingConditions;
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
