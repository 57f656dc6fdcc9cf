#pragma once

// An album folder for outline tests and screenshots: a name and children.

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace zrappkittest {

class OutlineTestAlbum : public platform::Object
{
    PLATFORM_OBJECT(OutlineTestAlbum, platform::Object)

public:
    static std::shared_ptr<OutlineTestAlbum> make(const QString& name,
                                                  std::vector<std::shared_ptr<OutlineTestAlbum>> children = {})
    {
        auto album = std::make_shared<OutlineTestAlbum>();
        album->name = name;
        for (auto& child : children)
            album->children.push_back(platform::Value(child));
        return album;
    }
    QString albumName() const { return name; }
    platform::ValueArray albumChildren() const { return children; }

    QString name;
    platform::ValueArray children;
};

inline const platform::Class& OutlineTestAlbum::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<OutlineTestAlbum>(QStringLiteral("ZROutlineTestAlbum"))
                                         .attribute<&OutlineTestAlbum::albumName>(QStringLiteral("name"))
                                         .orderedToMany<&OutlineTestAlbum::albumChildren>(QStringLiteral("children")));
    return cls;
}

} // namespace zrappkittest
