#include "Platform/Processes/ApplicationRegistry.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace platform {

namespace applicationregistry {

// Bundles directly in a folder, sorted by name so the order is stable.
QStringList bundlesInFolder(const QString& folder)
{
    QDir dir(folder);
    QStringList result;
    const QStringList names =
        dir.entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        result.append(dir.filePath(name));
    return result;
}

// The executable name must stay inside Contents/MacOS.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace applicationregistry

std::optional<ApplicationRecord> ApplicationRegistry::applicationAtPath(const QString& bundlePath, ErrorPtr* error)
{
    const QString path = QDir::cleanPath(QFileInfo(bundlePath).absoluteFilePath());
    const Value info = readPropertyListFile(path + QStringLiteral("/Contents/Info.plist"), nullptr, error);
    if (!info.isDictionary())
        return std::nullopt;
    const QString executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (!applicationregistry::isPlainFileName(executable)) {
        if (error)
            *error = Error::create(CocoaErrorDomain, CocoaError::FileReadUnknown,
                                   {{QStringLiteral("NSFilePath"), path}});
        return std::nullopt;
    }
    ApplicationRecord record;
    record.bundlePath = path;
    record.infoDictionary = info;
    record.bundleIdentifier = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    record.name = info.value(QStringLiteral("CFBundleName")).toString();
    if (record.name.isEmpty())
        record.name = QFileInfo(path).completeBaseName();
    record.executablePath = path + QStringLiteral("/Contents/MacOS/") + executable;
    record.version = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
    if (record.version.isEmpty())
        record.version = info.value(QStringLiteral("CFBundleVersion")).toString();
    const QString signature = info.value(QStringLiteral("CFBundleSignature")).toString();
    record.signature = FourCharCode("????");
    if (signature.size() == 4) {
        if (const auto code = FourCharCode::fromString(signature))
            record.signature = *code;
    }
    return record;
}

std::optional<ApplicationRecord> ApplicationRegistry::applicationWithBundleIdentifier(const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return std::nullopt;
    const QStringList folders = StandardPaths::applicationFolders();
    for (const QString& folder : folders) {
        for (const QString& bundle : applicationregistry::bundlesInFolder(folder)) {
            auto record = applicationAtPath(bundle);
            if (record && record->bundleIdentifier.compare(bundleIdentifier, Qt::CaseInsensitive) == 0)
                return record;
        }
    }
    return std::nullopt;
}

std::vector<ApplicationRecord> ApplicationRegistry::allApplications()
{
    std::vector<ApplicationRecord> result;
    const QStringList folders = StandardPaths::applicationFolders();
    for (const QString& folder : folders) {
        for (const QString& bundle : applicationregistry::bundlesInFolder(folder)) {
            if (auto record = applicationAtPath(bundle))
                result.push_back(std::move(*record));
        }
    }
    return result;
}

} // namespace platform
