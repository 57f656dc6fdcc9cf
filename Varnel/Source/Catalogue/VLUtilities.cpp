#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/CUAlias.h"
#include "EventGlue/CUProcessController.h"
#include "SharedParts/HexUtils/ZRBase64.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/AppleEvents/AESend.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RegularFile.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Processes/ApplicationRegistry.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>

#include <chrono>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace vlutilities {

// How many bytes of AlbumData.xml the version scan reads.
constexpr qint64 AlbumDataScanLength = 4096;

std::mutex sleepMutex;

VLSleepFunction& installedSleep()
{
    static VLSleepFunction sleep;
    return sleep;
}

void sleepSeconds(double seconds)
{
    VLSleepFunction sleep;
    {
        std::lock_guard lock(sleepMutex);
        sleep = installedSleep();
    }
    if (sleep)
        sleep(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

QString joined(const QString& folder, const QString& relative)
{
    return platform::stringByAppendingPathComponent(folder, relative);
}

bool fileExists(const QString& path)
{
    return currentThreadFileManager().fileExistsAtPath(path);
}

// The file's dictionary; empty when it is missing, unreadable or no dictionary.
platform::ValueDictionary dictionaryAtPath(const QString& path)
{
    if (!fileExists(path))
        return {};
    const platform::Value value = platform::readPropertyListFile(path, nullptr, nullptr);
    return value.isDictionary() ? value.dictionary() : platform::ValueDictionary();
}

std::shared_ptr<ZRVersionNumber> versionFromString(const platform::Value& value)
{
    return value.isString() ? ZRVersionNumber::versionWithString(value.string()) : nullptr;
}

// The length of `bytes` without a UTF-8 sequence that its end cuts short.
qsizetype lengthWithoutCutSequence(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: the lead byte lies further back
        const int needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? size - back : size;
    }
    return size;
}

std::optional<platform::ApplicationRecord> installedIPhoto()
{
    return platform::ApplicationRegistry::applicationWithBundleIdentifier(VLIPhotoBundleIdentifier);
}

QString preferencePath(const QString& domain, const QString& key)
{
    const platform::ValueDictionary preferences =
        platform::UserDefaults::standardUserDefaults()->persistentDomainForName(domain);
    const auto found = preferences.find(key);
    if (found == preferences.end() || !found->second.isString() || found->second.string().isEmpty())
        return QString();
    QString path = found->second.string();
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = platform::StandardPaths::homeFolder() + path.mid(1);
    return path;
}

} // namespace vlutilities

QString VLRollString(bool upperCase)
{
    const auto version = VLIPhotoVersion();
    if (version && version->majorVersionNumber() > 6) {
        return upperCase ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLUtilities.eventStringUppercase"),
                                                             QStringLiteral("Event"))
                         : ZRLocalizedStringWithDefaultValue(QStringLiteral("VLUtilities.eventStringLowercase"),
                                                             QStringLiteral("event"));
    }
    return upperCase ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLUtilities.rollStringUppercase"),
                                                         QStringLiteral("Roll"))
                     : ZRLocalizedStringWithDefaultValue(QStringLiteral("VLUtilities.rollStringLowercase"),
                                                         QStringLiteral("roll"));
}

QString VLGlobalIPhotoPrefsPath()
{
    return platform::StandardPaths::preferencesFile(VLIPhotoBundleIdentifier);
}

QString VLIAppsPrefsPath()
{
    return platform::StandardPaths::preferencesFile(QStringLiteral("com.apple.iApps"));
}

QString VLDefaultLibraryPath()
{
    const auto version = VLIPhotoVersion();
    const bool packaged = ZRVersionNumberIsAtLeast(version, QStringLiteral("9.3"));
    const QString path = vlutilities::joined(platform::StandardPaths::picturesFolder(),
                                             packaged ? QStringLiteral("iPhoto Library.photolibrary")
                                                      : QStringLiteral("iPhoto Library"));
    return CUAlias::pathByResolvingSymlinksAndAliasesInPath(path, nullptr);
}

QString VLAlbumDataPathForLibrary(const QString& libraryPath)
{
    return vlutilities::joined(libraryPath, QStringLiteral("AlbumData.xml"));
}

QString VLAlbumData2PathForLibrary(const QString& libraryPath)
{
    for (const QString& relative : {QStringLiteral("AlbumData2.xml"), QStringLiteral("iLifeShared/AlbumData2.xml")}) {
        const QString path = vlutilities::joined(libraryPath, relative);
        if (vlutilities::fileExists(path))
            return path;
    }
    return QString();
}

QString VLApertureDataPathForLibrary(const QString& libraryPath)
{
    return vlutilities::joined(libraryPath, QStringLiteral("ApertureData.xml"));
}

QString VLSavedPrefsPathForLibrary(const QString& libraryPath)
{
    return vlutilities::joined(libraryPath, QStringLiteral("com.apple.iPhoto.plist"));
}

QString VLLibraryTypeAppName(VLLibraryType type)
{
    switch (type) {
    case VLLibraryTypeIPhoto:
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLUtilities.libraryTypeAppName.iPhoto"),
                                                 QStringLiteral("iPhoto"));
    case VLLibraryTypeAperture:
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLUtilities.libraryTypeAppName.aperture"),
                                                 QStringLiteral("Aperture"));
    }
    return QString();
}

VLLibraryType VLLibraryTypeAtPath(const QString& libraryPath)
{
    const platform::ValueDictionary model =
        vlutilities::dictionaryAtPath(vlutilities::joined(libraryPath, QStringLiteral("Database/DataModelVersion.plist")));
    const auto found = model.find(QStringLiteral("isIPhotoLibrary"));
    if (found != model.end())
        return found->second.toBool() ? VLLibraryTypeIPhoto : VLLibraryTypeAperture;
    return platform::pathExtension(libraryPath) == QLatin1String("aplibrary") ? VLLibraryTypeAperture
                                                                              : VLLibraryTypeIPhoto;
}

std::shared_ptr<ZRVersionNumber> VLLibraryVersionFromInfoPlist(const QString& libraryPath)
{
    const platform::ValueDictionary info =
        vlutilities::dictionaryAtPath(vlutilities::joined(libraryPath, QStringLiteral("Info.plist")));
    const auto found = info.find(QStringLiteral("CFBundleShortVersionString"));
    return found == info.end() ? nullptr : vlutilities::versionFromString(found->second);
}

std::shared_ptr<ZRVersionNumber> VLLibraryVersionFromAlbumData2(const QString& libraryPath)
{
    const QString path = VLAlbumData2PathForLibrary(libraryPath);
    if (path.isNull())
        return nullptr;
    const platform::ValueDictionary albumData = vlutilities::dictionaryAtPath(path);
    const auto found = albumData.find(QStringLiteral("Application Version"));
    return found == albumData.end() ? nullptr : vlutilities::versionFromString(found->second);
}

std::shared_ptr<ZRVersionNumber> VLLibraryVersionFromAlbumDataScan(const QString& libraryPath)
{
    // Only a regular file: a pipe named AlbumData.xml would block the open,
    // and with it whoever asked for the library's version.
    const int fd = platform::openRegularFileForReading(VLAlbumDataPathForLibrary(libraryPath));
    if (fd < 0)
        return nullptr;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    QByteArray bytes = file.read(vlutilities::AlbumDataScanLength);
    file.close();
    if (bytes.isEmpty())
        return nullptr;
    // The cut at 4096 bytes may split a character; only that last one goes.
    bytes.truncate(vlutilities::lengthWithoutCutSequence(bytes));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return nullptr;
    const QLatin1String key("Application Version");
    const qsizetype keyAt = text.indexOf(key);
    if (keyAt < 0)
        return nullptr;
    const qsizetype from = keyAt + key.size();
    const QLatin1String open("<string>");
    const qsizetype openAt = text.indexOf(open, from);
    const qsizetype closeAt = text.indexOf(QLatin1String("</string>"), from);
    if (openAt < 0 || closeAt < 0 || closeAt < openAt + open.size())
        return nullptr;
    const qsizetype start = openAt + open.size();
    return ZRVersionNumber::versionWithString(text.mid(start, closeAt - start));
}

std::shared_ptr<ZRVersionNumber> VLLibraryVersionAtPath(const QString& libraryPath)
{
    if (auto version = VLLibraryVersionFromInfoPlist(libraryPath))
        return version;
    if (auto version = VLLibraryVersionFromAlbumData2(libraryPath))
        return version;
    return VLLibraryVersionFromAlbumDataScan(libraryPath);
}

QString VLCurrentIPhotoLibraryPath()
{
    const QString path = vlutilities::preferencePath(VLIPhotoBundleIdentifier, QStringLiteral("RootDirectory"));
    return path.isNull() ? VLDefaultLibraryPath() : path;
}

QString VLCurrentApertureLibraryPath()
{
    return vlutilities::preferencePath(VLApertureBundleIdentifier, QStringLiteral("LibraryPath"));
}

std::shared_ptr<AUAddress> VLIPhotoAddress()
{
    const auto controller = CUProcessController::controllerWithBundleIdentifier(VLIPhotoBundleIdentifier);
    controller->refreshProcess();
    if (auto address = controller->pidAddress())
        return address;
    return AUAddress::addressWithBundleIdentifier(VLIPhotoBundleIdentifier);
}

QUrl VLIPhotoAppURL()
{
    const auto record = vlutilities::installedIPhoto();
    return record ? QUrl::fromLocalFile(record->bundlePath) : QUrl();
}

std::shared_ptr<ZRVersionNumber> VLIPhotoVersion()
{
    const auto record = vlutilities::installedIPhoto();
    if (!record)
        return nullptr;
    return vlutilities::versionFromString(record->infoDictionary.value(QStringLiteral("CFBundleShortVersionString")));
}

bool VLIPhotoIsRunning()
{
    return CUProcessController::controllerWithBundleIdentifier(VLIPhotoBundleIdentifier)->isRunning();
}

platform::ErrorPtr VLWaitForIPhotoToRespond()
{
    const auto version = VLIPhotoVersion();
    if (version && version->compare(QStringLiteral("9.2")) == platform::ComparisonResult::OrderedAscending)
        return nullptr;
    vlutilities::sleepSeconds(1);
    bool answered = false;
    for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
        const auto specifier =
            AUObjectSpecifier::ordinalSpecifierWithContainer(nullptr, platform::fourCC("ipal"), platform::fourCC("firs"));
        const auto event = AUAppleEvent::getDataEventToApp(VLIPhotoAddress(), specifier);
        platform::ErrorPtr sendError;
        const auto reply = event->sendWithMode(AUAppleEvent::kWaitReplyMode, platform::kAEDefaultTimeout, &sendError);
        answered = !sendError && reply && !reply->replyError();
        if (!answered)
            vlutilities::sleepSeconds(1);
    }
    if (answered)
        return nullptr;
    return errorWithDescription(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLUtilities.iPhotoResponseError"),
        QStringLiteral("iPhoto is not returning responses to requests for data")));
}

VLSleepFunction VLSetSleepFunctionForTesting(VLSleepFunction sleep)
{
    std::lock_guard lock(vlutilities::sleepMutex);
    VLSleepFunction previous = std::move(vlutilities::installedSleep());
    vlutilities::installedSleep() = std::move(sleep);
    return previous;
}

void VLStartTiming(const QString&)
{
}

void VLEndTiming(const QString&)
{
}

QString VLUniqueIDString()
{
    return uniqueIdentifier22();
}
