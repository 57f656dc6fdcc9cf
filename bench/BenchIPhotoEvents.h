#pragma once

// What the benchmarks that start the iPhoto stand-in ask of it over the
// session bus: whether it owns its name, and whether it answers an event.

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

namespace benchiphoto {

inline bool iPhotoOnTheBus()
{
    static const QString name = platform::aebus::busNameForBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

// Sends the event to iPhoto and waits for the answer; whether it came
// without error.
inline bool sendToIPhoto(platform::AEDescriptor event)
{
    using platform::AEDescriptor;
    event.putAttribute(platform::aetype::KeyAddress, AEDescriptor::create(platform::aetype::BundleID, QByteArrayLiteral("com.apple.iPhoto")));
    AEDescriptor reply;
    if (platform::AESendMessage(event, &reply, platform::kAEWaitReply, 30 * 60) != platform::aestatus::NoError)
        return false;
    AEDescriptor error;
    return reply.keyedItem(platform::fourCC("errn"), platform::fourCC("long"), error) != platform::aestatus::NoError;
}

inline bool sendToIPhoto(platform::FourCharCode eventClass, platform::FourCharCode eventID)
{
    return sendToIPhoto(platform::AEDescriptor::createAppleEvent(eventClass, eventID, platform::AEDescriptor(), 1, 0));
}

// Whether iPhoto answers an event: its name, without error.
inline bool iPhotoAnswersFirstEvent()
{
    if (!iPhotoOnTheBus())
        return false;
    using platform::AEDescriptor;
    const std::uint32_t name = platform::fourCC("pnam").value();
    const AEDescriptor specifier = AEDescriptor::createObjectSpecifier(platform::fourCC("prop"), AEDescriptor(), platform::fourCC("prop"),
                                                                       AEDescriptor::create(platform::aetype::Type, &name, sizeof name));
    AEDescriptor event = AEDescriptor::createAppleEvent(platform::fourCC("core"), platform::fourCC("getd"), AEDescriptor(), 1, 0);
    event.putKeyedItem(platform::aetype::KeyDirectObject, specifier);
    return sendToIPhoto(event);
}

} // namespace benchiphoto
