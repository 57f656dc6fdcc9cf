#pragma once

// Observable objects for the controller, model and binding tests: photos
// with a name, a date, an id and a flag, and albums that hold photos in an
// ordered to-many key with indexed accessors (which they count), as the
// program's model objects do.

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace uitest {

class Photo : public platform::Object
{
    PLATFORM_OBJECT(Photo, platform::Object)

public:
    Photo() = default;
    Photo(QString name, double date, qint64 id)
        : m_name(std::move(name))
        , m_date(date)
        , m_id(id)
    {
    }
    static std::shared_ptr<Photo> make(const QString& name, double date = 0, qint64 id = 0)
    {
        return std::make_shared<Photo>(name, date, id);
    }

    QString name() const { return m_name; }
    void setName(const QString& name);
    platform::Date date() const { return platform::Date(m_date); }
    void setDate(platform::Date date) { assignObserved(m_date, date.timeIntervalSinceReferenceDate(), QStringLiteral("date")); }
    qint64 id() const { return m_id; }
    void setId(qint64 id) { assignObserved(m_id, id, QStringLiteral("id")); }
    bool isFlagged() const { return m_flagged; }
    void setFlagged(bool flagged) { assignObserved(m_flagged, flagged, QStringLiteral("flagged")); }

    // A name the setter refuses, as a model's validation would.
    static inline const QString refusedName = QStringLiteral("refused");

private:
    QString m_name;
    double m_date = 0;
    qint64 m_id = 0;
    bool m_flagged = false;
};

class Album : public platform::Object
{
    PLATFORM_OBJECT(Album, platform::Object)

public:
    QString name() const { return m_name; }
    void setName(const QString& name) { assignObserved(m_name, name, QStringLiteral("name")); }

    platform::ValueArray photos() const { return m_photos; }
    void setPhotos(const platform::ValueArray& photos) { m_photos = photos; }
    std::size_t countOfPhotos() const { return m_photos.size(); }
    platform::Value objectInPhotosAtIndex(std::size_t index) const { return m_photos.at(index); }
    void insertObjectInPhotosAtIndex(const platform::Value& photo, std::size_t index)
    {
        ++indexedInsertions;
        m_photos.insert(m_photos.begin() + static_cast<std::ptrdiff_t>(index), photo);
    }
    void removeObjectFromPhotosAtIndex(std::size_t index)
    {
        ++indexedRemovals;
        m_photos.erase(m_photos.begin() + static_cast<std::ptrdiff_t>(index));
    }

    // Children for trees: albums hold sub-albums in "children".
    platform::ValueArray children() const { return m_children; }
    void setChildren(const platform::ValueArray& children) { m_children = children; }
    std::size_t countOfChildren() const { return m_children.size(); }
    platform::Value objectInChildrenAtIndex(std::size_t index) const { return m_children.at(index); }
    void insertObjectInChildrenAtIndex(const platform::Value& child, std::size_t index)
    {
        m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), child);
    }
    void removeObjectFromChildrenAtIndex(std::size_t index)
    {
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    }
    bool isLeaf() const { return m_leaf; }
    void setLeaf(bool leaf) { m_leaf = leaf; }
    // Deliberately settable apart from the children: the count a tree search trusts.
    qint64 childCount() const { return m_childCount < 0 ? static_cast<qint64>(m_children.size()) : m_childCount; }
    void setChildCount(qint64 count) { m_childCount = count; }

    int indexedInsertions = 0;
    int indexedRemovals = 0;

private:
    QString m_name;
    platform::ValueArray m_photos;
    platform::ValueArray m_children;
    bool m_leaf = false;
    qint64 m_childCount = -1;
};

// Holds an album, which may be replaced: a key path's intermediate object.
class Library : public platform::Object
{
    PLATFORM_OBJECT(Library, platform::Object)

public:
    std::shared_ptr<Album> album() const { return m_album; }
    void setAlbum(std::shared_ptr<Album> album) { assignObserved(m_album, std::move(album), QStringLiteral("album")); }

private:
    std::shared_ptr<Album> m_album;
};

// Names of the photos (or "<null>" for other entries), in order.
QStringList namesOf(const platform::ValueArray& objects);
// The photos of `names`, made with dates and ids from their positions.
platform::ValueArray photosNamed(const QStringList& names);
// The photos in `pool` with those names, in the order of `names`.
platform::ValueArray pick(const platform::ValueArray& pool, const QStringList& names);

} // namespace uitest
