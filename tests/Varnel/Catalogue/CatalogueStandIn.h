#pragma once

// The stand-in skeleton installed as iPhoto ("com.apple.iPhoto", with the
// version given) in a temporary application folder, and the test events that
// make it post distributed notifications.

#include "../../StandIns/SkeletonBundle.h"
#include "../../StandIns/StandInProcess.h"
#include "support/StandIns/StandInHarness.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/Processes/ApplicationRegistry.h"
#include "Platform/Processes/RunningApplications.h"
#include "tests/support/BuildPaths.h"

#include <sys/types.h>

#include <memory>
#include <optional>

namespace cataloguestandin {

// The skeleton as iPhoto: "com.apple.iPhoto", signature 'iPho', that short
// version, and `moreEntries` in its Info.plist.
inline standinharness::BundleContents skeletonAsIPhoto(const QString& version, const QString& moreEntries = {})
{
    standinharness::BundleContents contents;
    contents.executableFrom = buildpaths::string("VARNEL_SKELETON_EXECUTABLE");
    contents.executableName = QStringLiteral("Skel");
    contents.identifier = QStringLiteral("com.apple.iPhoto");
    contents.name = QStringLiteral("iPhoto");
    contents.signature = QStringLiteral("iPho");
    contents.moreInfoEntries =
        QStringLiteral("<key>CFBundleShortVersionString</key><string>%1</string>").arg(version) + moreEntries;
    return contents;
}

// An application folder holding iPhoto.app of that version (none when the
// version is null), the registry's only folder while the object lives.
class InstalledIPhoto
{
public:
    explicit InstalledIPhoto(const QString& version)
    {
        if (!version.isNull())
            m_folder.install(skeletonAsIPhoto(version));
    }

    QString bundlePath() const { return m_folder.path() + QStringLiteral("/iPhoto.app"); }

    // Launches it through the registry; its process id, or 0.
    pid_t launch()
    {
        const auto record = platform::ApplicationRegistry::applicationWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
        if (!record)
            return 0;
        platform::ErrorPtr error;
        return platform::RunningApplications::launch(*record, {}, {}, platform::LaunchFlags::Default, &error);
    }

private:
    standinharness::ApplicationFolder m_folder;
};

inline platform::AEDescriptor textDescriptor(const QString& text)
{
    return platform::AEDescriptor::create(platform::aetype::UnicodeText, text.utf16(), text.size() * 2);
}

// Tells the skeleton with that process id to post the notification; true when it says it did.
inline bool postNotificationFrom(pid_t pid, const QString& name, const QString& object,
                                 const std::optional<QString>& errorString = std::nullopt)
{
    using platform::AEDescriptor;
    const std::int32_t target = pid;
    AEDescriptor event = AEDescriptor::createAppleEvent(
        platform::fourCC("Test"), platform::fourCC("dnot"),
        AEDescriptor::create(platform::aetype::ProcessID, &target, sizeof target), 1, 0);
    event.putKeyedItem(platform::aetype::KeyDirectObject, textDescriptor(name));
    event.putKeyedItem(platform::fourCC("objt"), textDescriptor(object));
    if (errorString)
        event.putKeyedItem(platform::fourCC("errs"), textDescriptor(*errorString));
    AEDescriptor reply;
    if (platform::AESendMessage(event, &reply, platform::kAEWaitReply, 10 * 60) != platform::aestatus::NoError)
        return false;
    AEDescriptor errorNumber;
    std::int32_t status = 0;
    if (reply.keyedItem(platform::fourCC("errn"), platform::aetype::SInt32, errorNumber) == platform::aestatus::NoError)
        errorNumber.getData(&status, sizeof status);
    return status == 0;
}

// Asks the skeleton with that process id to take ('lock') or drop ('unlk')
// the lock of the library at `libraryPath`; its status (0 when done, else
// the errno of the failure or an event error).
inline std::int32_t libraryLockRequest(pid_t pid, const char (&eventID)[5], const QString& libraryPath)
{
    using platform::AEDescriptor;
    const std::int32_t target = pid;
    AEDescriptor event = AEDescriptor::createAppleEvent(
        platform::fourCC("Test"), platform::fourCC(eventID),
        AEDescriptor::create(platform::aetype::ProcessID, &target, sizeof target), 1, 0);
    event.putKeyedItem(platform::aetype::KeyDirectObject, textDescriptor(libraryPath));
    AEDescriptor reply;
    if (const auto sent = platform::AESendMessage(event, &reply, platform::kAEWaitReply, 10 * 60);
        sent != platform::aestatus::NoError)
        return sent;
    AEDescriptor errorNumber;
    std::int32_t status = 0;
    if (reply.keyedItem(platform::fourCC("errn"), platform::aetype::SInt32, errorNumber) == platform::aestatus::NoError)
        errorNumber.getData(&status, sizeof status);
    return status;
}

inline std::int32_t lockLibraryIn(pid_t pid, const QString& libraryPath)
{
    return libraryLockRequest(pid, "lock", libraryPath);
}

inline std::int32_t unlockLibraryIn(pid_t pid, const QString& libraryPath)
{
    return libraryLockRequest(pid, "unlk", libraryPath);
}

} // namespace cataloguestandin
