#include "StandIns/Common/StandInLibraryLockEvents.h"

#include "StandIns/Library/LibraryLock.h"

#include "Platform/AppleEvents/AEEventServer.h"

#include <map>
#include <memory>

namespace standin {

namespace {

// The locks taken on request, by library path.
std::map<QString, std::unique_ptr<LibraryLock>>& standInRequestedLocks()
{
    static std::map<QString, std::unique_ptr<LibraryLock>> locks;
    return locks;
}

} // namespace

int takeLibraryLockOnRequest(const QString& libraryPath)
{
    if (standInRequestedLocks().contains(libraryPath))
        return 0;
    auto lock = std::make_unique<LibraryLock>();
    if (const int failure = lock->lock(libraryPath))
        return failure;
    standInRequestedLocks()[libraryPath] = std::move(lock);
    return 0;
}

bool dropLibraryLockOnRequest(const QString& libraryPath)
{
    return standInRequestedLocks().erase(libraryPath) > 0;
}

void installLibraryLockEventHandlers()
{
    using platform::AEDescriptor;
    using platform::AEEventServer;
    using platform::fourCC;
    namespace aestatus = platform::aestatus;
    namespace aetype = platform::aetype;

    const auto pathOf = [](const AEDescriptor& event) -> QString {
        AEDescriptor value;
        if (event.keyedItem(aetype::KeyDirectObject, aetype::UnicodeText, value) != aestatus::NoError)
            return QString();
        const QByteArray bytes = value.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    };
    const auto lock = [pathOf](const AEDescriptor& event, AEDescriptor&) {
        const QString path = pathOf(event);
        if (path.isEmpty())
            return aestatus::DescriptorNotFound;
        return platform::AEStatus(takeLibraryLockOnRequest(path));
    };
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("lock"), lock);
    const auto unlock = [pathOf](const AEDescriptor& event, AEDescriptor&) {
        const QString path = pathOf(event);
        if (path.isEmpty())
            return aestatus::DescriptorNotFound;
        return dropLibraryLockOnRequest(path) ? aestatus::NoError : platform::AEStatus(-1728);
    };
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("unlk"), unlock);
}

} // namespace standin
