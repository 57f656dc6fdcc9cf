#include "UITestObjects.h"

#include "Platform/Foundation/Exception.h"

namespace uitest {

void Photo::setName(const QString& name)
{
    if (name == refusedName)
        platform::Exception::raise(platform::Exception::InvalidArgument, QStringLiteral("A photo cannot be named so"));
    assignObserved(m_name, name, QStringLiteral("name"));
}

const platform::Class& Photo::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Photo>(QStringLiteral("UITestPhoto"))
                                         .factory()
                                         .attribute<&Photo::name, &Photo::setName>(QStringLiteral("name"))
                                         .attribute<&Photo::date, &Photo::setDate>(QStringLiteral("date"))
                                         .attribute<&Photo::id, &Photo::setId>(QStringLiteral("id"))
                                         .attribute<&Photo::isFlagged, &Photo::setFlagged>(QStringLiteral("flagged")));
    return cls;
}

const platform::Class& Album::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<Album>(QStringLiteral("UITestAlbum"))
            .factory()
            .attribute<&Album::name, &Album::setName>(QStringLiteral("name"))
            .orderedToMany<&Album::photos, &Album::setPhotos>(QStringLiteral("photos"))
            .arrayAccessors<&Album::countOfPhotos, &Album::objectInPhotosAtIndex, &Album::insertObjectInPhotosAtIndex,
                            &Album::removeObjectFromPhotosAtIndex>()
            .orderedToMany<&Album::children, &Album::setChildren>(QStringLiteral("children"))
            .arrayAccessors<&Album::countOfChildren, &Album::objectInChildrenAtIndex,
                            &Album::insertObjectInChildrenAtIndex, &Album::removeObjectFromChildrenAtIndex>()
            .attribute<&Album::isLeaf, &Album::setLeaf>(QStringLiteral("isLeaf"))
            .attribute<&Album::childCount, &Album::setChildCount>(QStringLiteral("childCount")));
    return cls;
}

const platform::Class& Library::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Library>(QStringLiteral("UITestLibrary"))
                                         .factory()
                                         .toOne<&Library::album, &Library::setAlbum>(QStringLiteral("album")));
    return cls;
}

QStringList namesOf(const platform::ValueArray& objects)
{
    QStringList names;
    for (const platform::Value& object : objects) {
        if (const auto photo = object.objectAs<Photo>())
            names.append(photo->name());
        else if (const auto album = object.objectAs<Album>())
            names.append(album->name());
        else
            names.append(QStringLiteral("<null>"));
    }
    return names;
}

platform::ValueArray photosNamed(const QStringList& names)
{
    platform::ValueArray photos;
    for (qsizetype i = 0; i < names.size(); ++i)
        photos.push_back(platform::Value(Photo::make(names[i], static_cast<double>(i), i)));
    return photos;
}

platform::ValueArray pick(const platform::ValueArray& pool, const QStringList& names)
{
    platform::ValueArray picked;
    for (const QString& name : names)
        for (const platform::Value& object : pool)
            if (const auto photo = object.objectAs<Photo>(); photo && photo->name() == name) {
                picked.push_back(object);
                break;
            }
    return picked;
}

} // namespace uitest
