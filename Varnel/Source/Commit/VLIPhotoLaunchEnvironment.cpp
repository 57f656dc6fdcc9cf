#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLCommitLogging.h"

#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Processes/ApplicationRegistry.h"

#include <QtCore/QDir>
#include <QtCore/QProcessEnvironment>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace vliphotolaunchenvironment {

const QString LibraryNameKey = QStringLiteral("LIBRARY_NAME");
const QString BundlePathKey = QStringLiteral("VARN_BUNDLE_PATH");
// The variable the desktop platform injected with, and the one that does it here.
const QStringList PreloadKeys = {QStringLiteral("DYLD_INSERT_LIBRARIES"), QStringLiteral("LD_PRELOAD")};
const QString LoaderFileName = QStringLiteral("VarnLoader.so");

std::mutex& environmentMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The part worked out once; none until the first call.
std::optional<std::map<QString, QString>>& keptEnvironment()
{
    static std::optional<std::map<QString, QString>> environment;
    return environment;
}

// The installed iPhoto's "LSEnvironment": string entries only.
std::map<QString, QString> iPhotoLSEnvironment()
{
    std::map<QString, QString> entries;
    const QUrl url = VLIPhotoAppURL();
    if (url.isEmpty())
        return entries;
    const auto record = platform::ApplicationRegistry::applicationAtPath(url.toLocalFile());
    if (!record || !record->infoDictionary.isDictionary())
        return entries;
    const platform::Value environment = record->infoDictionary.value(QStringLiteral("LSEnvironment"));
    if (!environment.isDictionary())
        return entries;
    for (const auto& [name, value] : environment.dictionary()) {
        if (value.isString())
            entries[name] = value.string();
        else
            qCWarning(lcVLIPhotoLaunchEnvironment).noquote()
                << QStringLiteral("iPhoto's LSEnvironment entry %1 is not a string; left out").arg(name);
    }
    return entries;
}

[[noreturn]] void raiseForwardSlashFailure()
{
    platform::Exception::raise(
        platform::Exception::Generic,
        ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLLaunchIPhotoOperation.forwardSlashError"),
            QStringLiteral("iPhoto cannot be launched because the path to Varnel has a forward slash \"/\" character "
                           "in it. Please quit Varnel, rename the folder containing the forward slash, then try "
                           "again.")));
}

// The dynamic linker splits LD_PRELOAD at ":" and at blanks, and the
// desktop's preload list at ":": a path holding either names other files.
// Any white space counts, so that no separator of any linker slips through.
bool splitsPreloadList(const QString& path)
{
    return std::any_of(path.cbegin(), path.cend(),
                       [](QChar c) { return c == QLatin1Char(':') || c.isSpace(); });
}

// A copy of the loader in a folder only this user can write to: a shared
// temporary folder would let another user put a library of their own where
// iPhoto is told to load ours.
QString copyLoaderOutOfSplittingPath(const QString& loaderPath)
{
    // A temporary folder that cannot be found comes back empty; a relative
    // pattern would put the copy wherever the program happens to run. One
    // whose own path splits the list would be no better than the original.
    const QString temporary = platform::StandardPaths::temporaryFolder();
    if (!temporary.startsWith(QLatin1Char('/')) || splitsPreloadList(temporary)) {
        qCWarning(lcVLIPhotoLaunchEnvironment).noquote()
            << QStringLiteral("The temporary folder \"%1\" cannot take the copy of the loader").arg(temporary);
        raiseForwardSlashFailure();
    }
    QByteArray pattern = QDir(temporary).filePath(QStringLiteral("VarnelLoader-XXXXXX")).toLocal8Bit();
    if (!::mkdtemp(pattern.data()))
        raiseForwardSlashFailure();
    const QString copy = QDir(QString::fromLocal8Bit(pattern)).filePath(LoaderFileName);
    if (const auto error = duplicatePathToPathOverwrite(currentThreadFileManager(), loaderPath, copy, true)) {
        qCWarning(lcVLIPhotoLaunchEnvironment).noquote() << error->localizedDescription();
        raiseForwardSlashFailure();
    }
    return copy;
}

std::map<QString, QString> buildKeptEnvironment()
{
    std::map<QString, QString> environment;
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString& name : own.keys())
        environment[name] = own.value(name);

    const std::map<QString, QString> lsEnvironment = iPhotoLSEnvironment();
    for (const auto& [name, value] : lsEnvironment)
        environment[name] = value;

    const auto bundle = platform::Bundle::main();
    QString loader = bundle->pathForResource(QStringLiteral("VarnLoader"), QStringLiteral("so"), QStringLiteral("iPhoto"));
    if (loader.isEmpty())
        qCWarning(lcVLIPhotoLaunchEnvironment).noquote()
            << QStringLiteral("The loader iPhoto/VarnLoader.so is not among the resources of %1; iPhoto is launched "
                              "without the plug-in")
                   .arg(bundle->bundlePath());
    else if (splitsPreloadList(loader))
        loader = copyLoaderOutOfSplittingPath(loader);

    for (const QString& name : PreloadKeys) {
        QStringList parts;
        if (!loader.isEmpty())
            parts << loader;
        if (const auto own = lsEnvironment.find(name); own != lsEnvironment.end())
            parts << own->second;
        if (parts.isEmpty())
            environment.erase(name);
        else
            environment[name] = parts.join(QLatin1Char(':'));
    }

    const QString plugin = bundle->pathForResource(QStringLiteral("Varn"), QStringLiteral("bundle"));
    if (plugin.isEmpty()) {
        qCWarning(lcVLIPhotoLaunchEnvironment).noquote()
            << QStringLiteral("The plug-in Varn.bundle is not among the resources of %1").arg(bundle->bundlePath());
        environment.erase(BundlePathKey);
    } else {
        environment[BundlePathKey] = plugin;
    }
    return environment;
}

// The active library's name; null without one. On the main thread, which
// owns the catalogue's list.
QString activeLibraryName()
{
    QString name;
    platform::MainQueue::sync([&] {
        if (const auto active = VLLibraryManager::sharedManager()->activeLibrary())
            name = active->name();
    });
    return name;
}

} // namespace vliphotolaunchenvironment

std::map<QString, QString> VLIPhotoLaunchEnvironment()
{
    using namespace vliphotolaunchenvironment;
    const QString libraryName = activeLibraryName();
    std::lock_guard lock(environmentMutex());
    auto& kept = keptEnvironment();
    if (!kept)
        kept = buildKeptEnvironment();
    if (libraryName.isEmpty())
        kept->erase(LibraryNameKey);
    else
        (*kept)[LibraryNameKey] = libraryName;
    return *kept;
}

void VLResetIPhotoLaunchEnvironmentForTesting()
{
    std::lock_guard lock(vliphotolaunchenvironment::environmentMutex());
    vliphotolaunchenvironment::keptEnvironment().reset();
}
