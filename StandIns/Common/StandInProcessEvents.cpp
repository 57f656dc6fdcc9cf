#include "StandIns/Common/StandInProcessEvents.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Processes/DistributedNotificationCenter.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>

namespace standin {

namespace {

// Activate, hide and quit requests received, by event ID (main thread).
std::map<std::uint32_t, std::int32_t>& standInProcessRequests()
{
    static std::map<std::uint32_t, std::int32_t> requests;
    return requests;
}

platform::AEDescriptor standInTextList(const QStringList& texts)
{
    platform::AEDescriptor list = platform::AEDescriptor::createList();
    for (const QString& text : texts)
        list.putItem(0, platform::AEDescriptor::create(platform::aetype::UnicodeText, text.utf16(), text.size() * 2));
    return list;
}

} // namespace

void noteProcessRequest(platform::FourCharCode eventID)
{
    ++standInProcessRequests()[eventID.value()];
}

void installProcessEventHandlers(const LaunchReceived& received, bool withTestEvents)
{
    using platform::AEDescriptor;
    using platform::AEEventServer;
    using platform::fourCC;
    namespace aestatus = platform::aestatus;
    namespace aetype = platform::aetype;

    for (const auto id : {fourCC("actv"), fourCC("hide")}) {
        AEEventServer::installEventHandler(fourCC("misc"), id, [id](const AEDescriptor&, AEDescriptor&) {
            noteProcessRequest(id);
            return aestatus::NoError;
        });
    }
    if (!withTestEvents)
        return;
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("lnch"), [received](const AEDescriptor&, AEDescriptor& reply) {
        AEDescriptor record = AEDescriptor::createRecord();
        record.putKeyedItem(fourCC("argv"), standInTextList(received.arguments));
        record.putKeyedItem(fourCC("envr"), standInTextList(received.environment));
        const std::uint32_t flags = received.flags;
        record.putKeyedItem(fourCC("flgs"), AEDescriptor::create(aetype::SInt32, &flags, sizeof flags));
        record.putKeyedItem(fourCC("adom"), standInTextList(received.argumentDomain));
        reply.putKeyedItem(aetype::KeyDirectObject, record);
        return aestatus::NoError;
    });
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("shwn"), [](const AEDescriptor& event, AEDescriptor& reply) {
        AEDescriptor type;
        std::uint32_t code = 0;
        if (event.keyedItem(aetype::KeyDirectObject, aetype::Type, type) == aestatus::NoError)
            type.getData(&code, sizeof code);
        const std::int32_t count = standInProcessRequests()[code];
        reply.putKeyedItem(aetype::KeyDirectObject, AEDescriptor::create(aetype::SInt32, &count, sizeof count));
        return aestatus::NoError;
    });
    AEEventServer::installEventHandler(fourCC("Test"), fourCC("dnot"), [](const AEDescriptor& event, AEDescriptor&) {
        const auto text = [&](platform::FourCharCode key) -> std::optional<QString> {
            AEDescriptor value;
            if (event.keyedItem(key, aetype::UnicodeText, value) != aestatus::NoError)
                return std::nullopt;
            const QByteArray bytes = value.data();
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        };
        const auto name = text(aetype::KeyDirectObject);
        if (!name)
            return aestatus::DescriptorNotFound;
        const auto bundle = platform::Bundle::main();
        const QString object = text(fourCC("objt")).value_or(bundle ? bundle->bundleIdentifier() : QString());
        platform::ValueDictionary info{{QStringLiteral("pid"), platform::Value(static_cast<int>(::getpid()))}};
        if (const auto errorString = text(fourCC("errs")))
            info[QStringLiteral("errorString")] = platform::Value(*errorString);
        if (!platform::DistributedNotificationCenter::post(*name, object, platform::Value(info)))
            return platform::AEStatus(-1);
        return aestatus::NoError;
    });
}

} // namespace standin
