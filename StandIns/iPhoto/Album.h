#pragma once

// The host's albums: Album, with FolderAlbum (folders) and FilterAlbum
// (smart albums) below it. The library's special albums (library, trash,
// flagged, last import) are Albums of their own type.

#include "StandIns/iPhoto/LibraryObject.h"

#include <memory>
#include <vector>

namespace standin {
struct ContentsAlbum;
}

namespace iphotostandin {

class Filter;
class RKMultiItemQuery;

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
    // name waits here until it is added, and then it stands for the
    // library's row.
    bool isUnsaved() const { return m_key == 0; }
    QString pendingName() const { return m_pendingName; }
    void setPendingName(const QString& name) { m_pendingName = name; }
    void setSaved(PhotoLibraryDatabase* database, standin::Id key)
    {
        m_database = database;
        m_key = key;
    }

private:
    QString m_pendingName;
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

    // What a plug-in gives a new smart album before adding it: iPhoto 8's
    // switches and conditions, or iPhoto 9's query.
    struct Pending
    {
        bool matchAllFilters = true;
        bool activeFilterBar = false;
        bool keepRollsTogether = false;
        std::vector<std::shared_ptr<Filter>> filters{};
        std::shared_ptr<RKMultiItemQuery> query{};
    };
    Pending& pending() { return m_pending; }
    const Pending& pending() const { return m_pending; }

private:
    Pending m_pending;
};

} // namespace iphotostandin
