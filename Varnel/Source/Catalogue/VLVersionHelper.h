#pragma once

// The table of everything that differs between versions of iPhoto and
// Aperture and their libraries, read once from the resource
// "iPhotoVersionInfo.plist", and the decisions made on top of it: which
// iPhoto can use a library, whether opening it would upgrade it, which empty
// library a new one starts from, which iPhoto a transfer needs, and which
// icon an album shows.
//
// The table is an array indexed by library type (0 iPhoto, 1 Aperture); each
// item an array of entries in ascending order of their "version"; a key
// holds from the entry that names it until a later entry names it again.
//
// Class names in the table ("commitClassName", "photoTransferClassName",
// "faceDatabaseClass", "placeDatabaseClass") are made with
// platform::Class::named(), which answers none for classes not linked in.
//
// Immutable once made: any thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>

class VLContainer;
class ZRVersionNumber;

class VLVersionHelper
{
public:
    // Reads the file as a property-list array; a missing or unreadable file
    // gives a helper with no table, which answers none everywhere.
    explicit VLVersionHelper(const QString& path);
    explicit VLVersionHelper(platform::ValueArray versionInfo);

    // The entries of a library type; none for a type the table lacks.
    platform::ValueArray versionInfoForLibraryType(std::int32_t libraryType) const;
    // The newest entry not newer than the version; a copy carrying the asked
    // version's text when the entry is of an older major. None when no entry fits.
    platform::Value infoForLibraryType(std::int32_t libraryType, const ZRVersionNumber* version) const;
    // The value of the key in the newest entry not newer than the version that
    // has the key. A version of a major newer than every entry's answers none
    // with knownVersionsOnly, and as the newest entry without it.
    platform::Value infoValueForKey(const QString& key, std::int32_t libraryType, const ZRVersionNumber* version,
                                    bool knownVersionsOnly) const;
    platform::Value infoValueForKey(const QString& key, std::int32_t libraryType,
                                    const ZRVersionNumber* version) const
    {
        return infoValueForKey(key, libraryType, version, true);
    }

    // The image name "albumIcons" gives the container for its snapshot's
    // library type and version; null when none.
    QString iconForContainer(const VLContainer& container) const;
    // The same for a container type code and the container's values
    // (valueForKey is asked for an "iconDeterminationKey").
    QString iconNameForType(const QString& typeCode, std::int32_t libraryType, const ZRVersionNumber* version,
                            const std::function<platform::Value(const QString&)>& valueForKey) const;

    // Whether the installed iPhoto can use a library of that type and version
    // without refusing it. A library whose major is newer than every entry of
    // its type is not.
    bool isLibraryWithType(std::int32_t libraryType, const ZRVersionNumber* libraryVersion,
                           const ZRVersionNumber* installedVersion) const;
    // Whether opening the library in the installed iPhoto would upgrade it.
    bool doesLibraryWithType(std::int32_t libraryType, const ZRVersionNumber* libraryVersion,
                             const ZRVersionNumber* installedVersion) const;
    // The zip resource a new library of the type is unpacked from; null when
    // the table or the bundle has none.
    QString libraryArchivePathForLibraryType(std::int32_t libraryType, const ZRVersionNumber* installedVersion) const;
    // The version of the type's last entry; null without entries.
    std::shared_ptr<ZRVersionNumber> maxKnownVersionForLibraryType(std::int32_t libraryType) const;
    // The oldest entry's version that names "photoTransferClassName"; null when none does.
    std::shared_ptr<ZRVersionNumber> minimumRequiredVersionForTransferToLibraryOfType(std::int32_t libraryType) const;
    // Null when a transfer into a library of the type may go ahead with the
    // installed iPhoto, else error 1000 of the application's domain.
    // `actionVerb` is already localized ("import photos").
    // With the installed iPhoto (VLIPhotoVersion()).
    platform::ErrorPtr checkMinimumRequiredVersionForTransferToLibraryOfType(std::int32_t libraryType,
                                                                             const QString& actionVerb) const;
    // With a given installed version and application name for the type.
    platform::ErrorPtr checkMinimumRequiredVersionForTransferToLibraryOfType(std::int32_t libraryType,
                                                                             const QString& actionVerb,
                                                                             const ZRVersionNumber* installedVersion,
                                                                             const QString& appName) const;

    // Made once from the resource "iPhotoVersionInfo.plist" of the main bundle.
    static std::shared_ptr<VLVersionHelper> sharedVersionHelper();

private:
    platform::ValueArray m_allVersionInfo;
};
