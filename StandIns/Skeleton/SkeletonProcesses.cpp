#include "StandIns/Skeleton/SkeletonProcesses.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Processes/DistributedNotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <unistd.h>

#include <map>

namespace skeleton {

namespace {
// Activate and hide requests received, by event ID.
std::map<std::uint32_t, std::int32_t> skeletonProcessRequests;
} // namespace

void installProcessHandlers(const QStringList& arguments)
{
    using platform::AEDescriptor;
    using platform::AEEventServer;
    using platform::fourCC;
    namespace aestatus = platform::aestatus;
    namespace aetype = platform::aetype;

    const bool refuseQuit = arguments.contains(QStringLiteral("--refuse-quit"));
    AEEventServer::installEventHandler(fourCC("aevt"), fourCC("quit"), [refuseQuit](const AEDescriptor&, AEDescriptor&) {
        if (refuseQuit)
            return platform::AEStatus(-128);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return aestatus::NoError;
    });
    for (const auto id : {fourCC("actv"), fourCC("hide")}) {
        AEEventServer::installEventHandler(fourCC("misc"), id, [id](const AEDescriptor&, AEDescriptor&) {
            ++skeletonProcessRequests[id];
            return aestatus::NoError;
        });
    }
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("shwn"), [](const AEDescriptor& event, AEDescriptor& reply) {
        AEDescriptor type;
        std::uint32_t code = 0;
        if (event.keyedItem(aetype::KeyDirectObject, aetype::Type, type) == aestatus::NoError)
            type.getData(&code, sizeof code);
        const std::int32_t count = skeletonProcessRequests[code];
        reply.putKeyedItem(aetype::KeyDirectObject, AEDescriptor::create(aetype::SInt32, &count, sizeof count));
        return aestatus::NoError;
    });
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("dnot"), [](const AEDescriptor& event, AEDescriptor&) {
        AEDescriptor name;
        if (event.keyedItem(aetype::KeyDirectObject, aetype::UnicodeText, name) != aestatus::NoError)
            return aestatus::DescriptorNotFound;
        const QByteArray bytes = name.data();
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        const auto bundle = platform::Bundle::main();
        platform::ValueDictionary info{{QStringLiteral("pid"), platform::Value(static_cast<int>(::getpid()))}};
        if (!platform::DistributedNotificationCenter::post(text, bundle ? bundle->bundleIdentifier() : QString(),
                                                          platform::Value(info)))
            return platform::AEStatus(-1);
        return aestatus::NoError;
    });
}

} // namespace skeleton
