#pragma once

// Finds application bundles by bundle identifier in the application folders
// (StandardPaths::applicationFolders(), in order) and reads their Info.plist
// afresh on every look-up, so a bundle replaced on disk is seen at once.
// Unlike Bundle::bundleWithIdentifier nothing is cached. Any thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace platform {

struct ApplicationRecord
{
    QString bundlePath;      // ".../Name.app"
    Value infoDictionary;    // Contents/Info.plist as read
    QString bundleIdentifier;
    QString name;            // CFBundleName, else the bundle's file name without ".app"
    QString executablePath;  // Contents/MacOS/<CFBundleExecutable>
    QString version;         // CFBundleShortVersionString, else CFBundleVersion
    FourCharCode signature;  // CFBundleSignature; '????' when absent or not four characters
};

class ApplicationRegistry
{
public:
    ApplicationRegistry() = delete;

    // The first bundle with that identifier, folder by folder; nullopt when none.
    static std::optional<ApplicationRecord> applicationWithBundleIdentifier(const QString& bundleIdentifier);
    // The record of the bundle at a path; nullopt (and an error) when its
    // Info.plist cannot be read or names no executable.
    static std::optional<ApplicationRecord> applicationAtPath(const QString& bundlePath, ErrorPtr* error = nullptr);
    // Every bundle of the application folders, in look-up order.
    static std::vector<ApplicationRecord> allApplications();
};

} // namespace platform
