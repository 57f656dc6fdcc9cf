#pragma once

// The stand-in skeleton's object model: the application, its albums ('ipal')
// and their photos ('ipmr'), each with a name ('pnam') and an ID ('ID  ').
// The application's photos are those of all albums. Object specifiers of the
// forms 'prop', 'indx' (a number or 'firs', 'last', 'midd', 'all '), 'name',
// 'ID  ' and 'test' (comparisons and logical terms over the object under
// test) are resolved against it.
//
// Main thread only.

#include "Platform/AppleEvents/AEDescriptor.h"

#include <QtCore/QString>

#include <vector>

namespace skeleton {

inline constexpr platform::FourCharCode AlbumClass = platform::fourCC("ipal");
inline constexpr platform::FourCharCode PhotoClass = platform::fourCC("ipmr");
inline constexpr platform::FourCharCode NameProperty = platform::fourCC("pnam");
inline constexpr platform::FourCharCode IDProperty = platform::fourCC("ID  ");

class SkeletonModel
{
public:
    SkeletonModel();

    // 'core'/'getd': the value of the object(s) named by '----'.
    platform::AEStatus getData(const platform::AEDescriptor& specifier, platform::AEDescriptor& result,
                               QString& errorText) const;
    // 'core'/'setd': sets a property ('pnam' only) of the object(s).
    platform::AEStatus setData(const platform::AEDescriptor& specifier, const platform::AEDescriptor& value,
                               QString& errorText);
    // 'core'/'cnte': the number of elements of `elementClass` in the container.
    platform::AEStatus countElements(const platform::AEDescriptor& container, platform::FourCharCode elementClass,
                                     std::int32_t& count, QString& errorText) const;

    struct Photo {
        std::int32_t id;
        QString name;
    };
    struct Album {
        std::int32_t id;
        QString name;
        std::vector<Photo> photos;
    };

    // What a specifier resolves to.
    struct Reference {
        enum class Kind { Application, Album, Photo, Property } kind = Kind::Application;
        int album = -1;  // index into m_albums
        int photo = -1;  // index into the album's photos
        platform::FourCharCode property;
        // The object whose property this is (Kind::Property).
        Kind ownerKind = Kind::Application;
    };

private:
    platform::AEStatus resolve(const platform::AEDescriptor& specifier, const Reference* examined,
                               std::vector<Reference>& result, bool& many, QString& errorText) const;
    std::vector<Reference> elementsOf(const Reference& container, platform::FourCharCode elementClass) const;
    platform::AEDescriptor valueOf(const Reference& reference) const;
    platform::AEDescriptor specifierOf(const Reference& reference) const;
    bool evaluateTest(const platform::AEDescriptor& test, const Reference& candidate, QString& errorText,
                      platform::AEStatus& status) const;
    platform::AEDescriptor operandValue(const platform::AEDescriptor& operand, const Reference& candidate,
                                        platform::AEStatus& status, QString& errorText) const;

    std::vector<Album> m_albums;
};

} // namespace skeleton
