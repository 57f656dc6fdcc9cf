#include "Varnel/Source/Catalogue/VLVersionHelper.h"

#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

#include <mutex>

namespace vlversionhelper {

// iPhoto's entries, whatever the library type asked about.
constexpr std::int32_t iPhotoLibraryType = 0;

// The version of an entry, or null when it has none.
std::shared_ptr<ZRVersionNumber> entryVersion(const platform::Value& entry)
{
    const platform::Value version = entry.value(QStringLiteral("version"));
    return version.isString() ? ZRVersionNumber::versionWithString(version.string()) : nullptr;
}

std::uint32_t majorOf(const ZRVersionNumber* version)
{
    return version ? version->majorVersionNumber() : 0;
}

// Calls `visit` with each entry not newer than `version`, newest first,
// until it answers true.
void visitEntriesNotNewerThan(const platform::ValueArray& entries, const ZRVersionNumber& version,
                              const std::function<bool(const platform::Value&, const ZRVersionNumber&)>& visit)
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto entryVersion = vlversionhelper::entryVersion(*it);
        if (entryVersion && version.compare(*entryVersion) != platform::ComparisonResult::OrderedAscending &&
            visit(*it, *entryVersion))
            return;
    }
}

platform::ValueArray readTable(const QString& path)
{
    if (path.isEmpty())
        return {};
    platform::ErrorPtr error;
    const platform::Value plist = platform::readPropertyListFile(path, nullptr, &error);
    if (!plist.isArray()) {
        qCWarning(lcVLVersionHelper, "Could not read the version table %s: %s", qUtf8Printable(path),
                  qUtf8Printable(error ? error->localizedDescription() : QString()));
        return {};
    }
    return plist.array();
}

} // namespace vlversionhelper

VLVersionHelper::VLVersionHelper(const QString& path) : VLVersionHelper(vlversionhelper::readTable(path)) {}

VLVersionHelper::VLVersionHelper(platform::ValueArray versionInfo) : m_allVersionInfo(std::move(versionInfo)) {}

platform::ValueArray VLVersionHelper::versionInfoForLibraryType(std::int32_t libraryType) const
{
    if (libraryType < 0 || static_cast<std::size_t>(libraryType) >= m_allVersionInfo.size())
        return {};
    return m_allVersionInfo[static_cast<std::size_t>(libraryType)].array();
}

platform::Value VLVersionHelper::infoForLibraryType(std::int32_t libraryType, const ZRVersionNumber* version) const
{
    if (!version)
        return {};
    platform::Value found;
    vlversionhelper::visitEntriesNotNewerThan(
        versionInfoForLibraryType(libraryType), *version,
        [&](const platform::Value& entry, const ZRVersionNumber& entryVersion) {
            found = entry;
            if (entryVersion.majorVersionNumber() < version->majorVersionNumber()) {
                platform::ValueDictionary copy = entry.dictionary();
                copy[QStringLiteral("version")] = platform::Value(version->versionString());
                found = platform::Value(std::move(copy));
            }
            return true;
        });
    return found;
}

platform::Value VLVersionHelper::infoValueForKey(const QString& key, std::int32_t libraryType,
                                                 const ZRVersionNumber* version, bool knownVersionsOnly) const
{
    const auto maxKnown = maxKnownVersionForLibraryType(libraryType);
    const ZRVersionNumber* searchVersion = version;
    if (vlversionhelper::majorOf(version) > vlversionhelper::majorOf(maxKnown.get())) {
        if (knownVersionsOnly)
            return {};
        searchVersion = maxKnown.get();
    }
    if (!searchVersion)
        return {};
    platform::Value found;
    vlversionhelper::visitEntriesNotNewerThan(versionInfoForLibraryType(libraryType), *searchVersion,
                                              [&](const platform::Value& entry, const ZRVersionNumber&) {
                                                  found = entry.value(key);
                                                  if (found.isNull())
                                                      found = {};
                                                  return !found.isNone();
                                              });
    return found;
}

QString VLVersionHelper::iconForContainer(const VLContainer& container) const
{
    const auto archive = container.archive();
    if (!archive)
        return {};
    const auto version = archive->versionNumber();
    return iconNameForType(container.containerType().toString(), archive->libraryType(), version.get(),
                           [&container](const QString& key) { return container.valueForKey(key); });
}

QString VLVersionHelper::iconNameForType(const QString& typeCode, std::int32_t libraryType,
                                         const ZRVersionNumber* version,
                                         const std::function<platform::Value(const QString&)>& valueForKey) const
{
    const platform::Value icons = infoValueForKey(QStringLiteral("albumIcons"), libraryType, version, false);
    const platform::Value entry = icons.isDictionary() ? icons.value(typeCode) : platform::Value();
    if (entry.isString())
        return entry.string();
    if (!entry.isDictionary())
        return {};
    const platform::Value key = entry.value(QStringLiteral("iconDeterminationKey"));
    const platform::Value names = entry.value(QStringLiteral("iconDeterminationValues"));
    if (!key.isString() || !names.isDictionary())
        return {};
    QString text = valueForKey ? valueForKey(key.string()).toString() : QString();
    if (text.isNull())
        text = QStringLiteral("");
    const platform::Value name = names.value(text);
    return name.isString() ? name.string() : QString();
}

bool VLVersionHelper::isLibraryWithType(std::int32_t libraryType, const ZRVersionNumber* libraryVersion,
                                        const ZRVersionNumber* installedVersion) const
{
    // A library of a newer major than every known one is of a format no
    // installed iPhoto is known to read, and writing into it could damage it.
    const auto maxKnown = maxKnownVersionForLibraryType(libraryType);
    if (vlversionhelper::majorOf(libraryVersion) > vlversionhelper::majorOf(maxKnown.get()))
        return false;

    const platform::Value installedEntry =
        infoValueForKey(QStringLiteral("version"), vlversionhelper::iPhotoLibraryType, installedVersion, true);
    platform::Value required =
        infoValueForKey(QStringLiteral("iPhotoRequiredVersion"), libraryType, libraryVersion, true);
    if (required.isString() && required.string().isEmpty())
        return false;
    if (!required.isString())
        required = infoValueForKey(QStringLiteral("version"), libraryType, libraryVersion, true);
    if (!required.isString())
        return true;
    if (!installedEntry.isString()) {
        const ZRVersionNumber requiredVersion(required.string());
        for (std::int32_t digit : requiredVersion.digits())
            if (digit > 0)
                return false;
        return true;
    }
    return ZRVersionNumber::compareVersionString(required.string(), installedEntry.string()) !=
        platform::ComparisonResult::OrderedDescending;
}

bool VLVersionHelper::doesLibraryWithType(std::int32_t, const ZRVersionNumber* libraryVersion,
                                          const ZRVersionNumber* installedVersion) const
{
    if (!libraryVersion || !installedVersion ||
        libraryVersion->compare(*installedVersion) != platform::ComparisonResult::OrderedAscending)
        return false;
    if (libraryVersion->majorVersionNumber() < installedVersion->majorVersionNumber())
        return true;
    // The library format goes with the empty library iPhoto starts from.
    const platform::Value libraryArchive =
        infoValueForKey(QStringLiteral("libraryArchive"), vlversionhelper::iPhotoLibraryType, libraryVersion, true);
    const platform::Value installedArchive =
        infoValueForKey(QStringLiteral("libraryArchive"), vlversionhelper::iPhotoLibraryType, installedVersion, true);
    return libraryArchive != installedArchive;
}

QString VLVersionHelper::libraryArchivePathForLibraryType(std::int32_t libraryType,
                                                          const ZRVersionNumber* installedVersion) const
{
    const platform::Value name =
        infoValueForKey(QStringLiteral("libraryArchive"), libraryType, installedVersion, false);
    if (!name.isString() || name.string().isEmpty())
        return {};
    const auto bundle = platform::Bundle::main();
    return bundle ? bundle->pathForResource(name.string(), QStringLiteral("zip")) : QString();
}

std::shared_ptr<ZRVersionNumber> VLVersionHelper::maxKnownVersionForLibraryType(std::int32_t libraryType) const
{
    const platform::ValueArray entries = versionInfoForLibraryType(libraryType);
    return entries.empty() ? nullptr : vlversionhelper::entryVersion(entries.back());
}

std::shared_ptr<ZRVersionNumber>
VLVersionHelper::minimumRequiredVersionForTransferToLibraryOfType(std::int32_t libraryType) const
{
    for (const platform::Value& entry : versionInfoForLibraryType(libraryType)) {
        if (entry.value(QStringLiteral("photoTransferClassName")).isString())
            return vlversionhelper::entryVersion(entry);
    }
    return nullptr;
}

platform::ErrorPtr
VLVersionHelper::checkMinimumRequiredVersionForTransferToLibraryOfType(std::int32_t libraryType,
                                                                       const QString& actionVerb) const
{
    const auto installed = VLIPhotoVersion();
    return checkMinimumRequiredVersionForTransferToLibraryOfType(
        libraryType, actionVerb, installed.get(), VLLibraryTypeAppName(static_cast<VLLibraryType>(libraryType)));
}

platform::ErrorPtr VLVersionHelper::checkMinimumRequiredVersionForTransferToLibraryOfType(
    std::int32_t libraryType, const QString& actionVerb, const ZRVersionNumber* installedVersion,
    const QString& appName) const
{
    const QString domain = QStringLiteral("com.quillfen.Varnel");
    const auto minimum = minimumRequiredVersionForTransferToLibraryOfType(libraryType);
    if (!minimum) {
        return errorWithDomainCodeDescriptionRecoverySuggestion(
            domain, 1000,
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLVersionHelper.unsupportedLibraryTypeError.description"),
                                              QStringLiteral("%@ libraries not supported"), appName),
            ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLVersionHelper.unsupportedLibraryTypeError.recoverySuggestion"),
                QStringLiteral("%@ libraries are not supported to %@"), appName, actionVerb));
    }
    // Without an installed iPhoto there is nothing to compare; opening it fails later.
    if (installedVersion && installedVersion->compare(*minimum) == platform::ComparisonResult::OrderedAscending) {
        return errorWithDomainCodeDescriptionRecoverySuggestion(
            domain, 1000,
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLVersionHelper.unsupportedVersion.description"),
                                              QStringLiteral("Unsupported iPhoto version")),
            ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLVersionHelper.unsupportedVersion.recoverySuggestion"),
                QStringLiteral("Varnel requires iPhoto version %@ or later to %@, but version %@ is currently "
                               "installed on your computer."),
                minimum->versionString(), actionVerb, installedVersion->versionString()));
    }
    return nullptr;
}

std::shared_ptr<VLVersionHelper> VLVersionHelper::sharedVersionHelper()
{
    static std::once_flag once;
    static std::shared_ptr<VLVersionHelper> shared;
    std::call_once(once, [] {
        const auto bundle = platform::Bundle::main();
        const QString path =
            bundle ? bundle->pathForResource(QStringLiteral("iPhotoVersionInfo"), QStringLiteral("plist")) : QString();
        shared = std::make_shared<VLVersionHelper>(path);
    });
    return shared;
}
