#pragma once

// What the benchmarks that drive the iPhoto stand-in with the loader and the
// plug-in share: building events, sending them over the session bus, and the
// stand-in's process. The including target names VARNEL_IPHOTO_EXECUTABLE,
// VARNEL_VARNLOADER_LIBRARY and VARNEL_VARN_BUNDLE among its build paths.

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AETypes.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <cstdint>
#include <utility>
#include <vector>

namespace benchvarn {

using platform::AEDescriptor;
using platform::fourCC;

inline AEDescriptor typeDescriptor(platform::FourCharCode code)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(platform::aetype::Type, &value, sizeof value);
}

inline AEDescriptor text(const QString& value)
{
    return platform::aeTextDescriptor(value);
}

inline AEDescriptor photoWithID(std::int64_t id)
{
    return AEDescriptor::createObjectSpecifier(fourCC("ipmr"), AEDescriptor(), fourCC("ID  "), platform::aeIntegerDescriptor(id));
}

inline AEDescriptor named(platform::FourCharCode cls, const QString& name)
{
    return AEDescriptor::createObjectSpecifier(cls, AEDescriptor(), fourCC("name"), text(name));
}

inline AEDescriptor list(const std::vector<AEDescriptor>& items)
{
    AEDescriptor result = AEDescriptor::createList();
    for (const AEDescriptor& item : items)
        result.putItem(0, item);
    return result;
}

// An event; a null direct parameter is left out.
inline AEDescriptor event(platform::FourCharCode eventClass, platform::FourCharCode eventID, const AEDescriptor& direct,
                          const std::vector<std::pair<platform::FourCharCode, AEDescriptor>>& parameters = {})
{
    AEDescriptor made = AEDescriptor::createAppleEvent(eventClass, eventID, AEDescriptor(), 1, 0);
    if (direct.type() != platform::aetype::Null)
        made.putKeyedItem(platform::aetype::KeyDirectObject, direct);
    for (const auto& [keyword, value] : parameters)
        made.putKeyedItem(keyword, value);
    return made;
}

// No reply, or a reply carrying an error number.
inline bool failed(const AEDescriptor& reply)
{
    const AEDescriptor* number = reply.itemForKey(fourCC("errn"));
    return reply.type() == platform::aetype::Null || (number && platform::aeIntegerValue(*number).value_or(0) != 0);
}

// Sends to the application with that bundle identifier and waits for the
// reply; a null reply when it is not on the bus or the send fails.
inline AEDescriptor sendTo(const QString& identifier, AEDescriptor message, int timeoutSeconds = 600)
{
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(platform::aebus::busNameForBundleIdentifier(identifier)).value())
        return AEDescriptor();
    message.putAttribute(platform::aetype::KeyAddress, AEDescriptor::create(platform::aetype::BundleID, identifier.toUtf8()));
    AEDescriptor reply;
    if (platform::AESendMessage(message, &reply, platform::kAEWaitReply, std::int64_t(timeoutSeconds) * 60) != platform::aestatus::NoError)
        return AEDescriptor();
    return reply;
}

// The iPhoto stand-in on a library, with the loader and the plug-in.
class IPhoto
{
public:
    explicit IPhoto(const QString& library)
    {
        m_process.setProgram(buildpaths::string("VARNEL_IPHOTO_EXECUTABLE"));
        m_process.setArguments({QStringLiteral("-RootDirectory"), library});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), buildpaths::string("VARNEL_VARNLOADER_LIBRARY"));
        environment.insert(QStringLiteral("VARN_BUNDLE_PATH"), buildpaths::string("VARNEL_VARN_BUNDLE"));
        m_process.setProcessEnvironment(environment);
    }
    ~IPhoto()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }
    IPhoto(const IPhoto&) = delete;
    IPhoto& operator=(const IPhoto&) = delete;

    // Started, with the plug-in's commands answering: 'RVRT' changes nothing
    // and answers an error of its own once the plug-in is loaded.
    bool start()
    {
        m_process.start();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && m_process.state() != QProcess::NotRunning) {
            const AEDescriptor reply = send(event(fourCC("Varn"), fourCC("RVRT"), AEDescriptor()));
            const AEDescriptor* number = reply.itemForKey(fourCC("errn"));
            if (reply.type() != platform::aetype::Null && number && platform::aeIntegerValue(*number).value_or(0) != -1708)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    AEDescriptor send(const AEDescriptor& message) { return sendTo(QStringLiteral("com.apple.iPhoto"), message); }

private:
    QProcess m_process;
};

} // namespace benchvarn
