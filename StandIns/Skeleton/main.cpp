// The stand-in skeleton: a program that owns the bundle identifier of its
// Info.plist on the session bus and answers 'core' events over a small object
// model in memory (SkeletonModel.h). Stand-ins and the test peers of the
// event layers are built on it.
//
// Test events (class 'Test'), so a test can provoke each failure of a peer:
//   'dlay' ----: milliseconds   answers after the delay (the event is suspended)
//   'hang'                      never answers
//   'exit'                      exits at once, mid-request
//   'badr'                      answers with bytes that do not unflatten
//   'rfus' ----: status         answers with that status in 'errn'
//   'call'                      before answering, sends 'Test'/'ping' back to the
//                               sender and answers with that reply's '----'
//   'quit'                      answers, then quits
//   'seen' ----: type           how many 'hang', 'badr' and 'rfus' events came
//   'chkp' ----: text           reaches the named point of the test controls
//                               (StandInTestControls.h), then answers
// Switches: --delay-ms N delays every 'core' answer; --refuse installs no
// handlers (every event gets -1708); --ready-after-ms N holds incoming
// events for N ms after start; --quit-hook-ms N lets a quit go on N ms after
// it came (a program finishing its work first). The process part (quit, the application-
// process and library-lock events, the test controls, always on here) is
// StandInApplication's.

#include "StandIns/Common/StandInApplication.h"
#include "StandIns/Skeleton/SkeletonModel.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AESend.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

using platform::AEDescriptor;
using platform::AEEventServer;
using platform::AEStatus;
using platform::fourCC;
namespace aestatus = platform::aestatus;
namespace aetype = platform::aetype;

namespace {

constexpr auto TestClass = fourCC("Test");

// Test events received, by event ID.
std::map<std::uint32_t, std::int32_t> skeletonSeen;

void skeletonPutError(AEDescriptor& reply, const QString& text)
{
    if (!text.isEmpty())
        reply.putKeyedItem(fourCC("errs"), AEDescriptor::create(aetype::UnicodeText, text.utf16(), text.size() * 2));
}

std::int32_t skeletonDirectLong(const AEDescriptor& event)
{
    AEDescriptor value;
    std::int32_t number = 0;
    if (event.keyedItem(aetype::KeyDirectObject, aetype::SInt32, value) == aestatus::NoError)
        value.getData(&number, sizeof number);
    return number;
}

// Answers a 'core' handler's reply now, or after `delay` ms through a suspension.
AEStatus skeletonAnswer(int delay, AEDescriptor& reply)
{
    if (delay <= 0)
        return aestatus::NoError;
    std::shared_ptr<platform::AESuspendedEvent> suspended = AEEventServer::suspendCurrentEvent();
    if (suspended)
        QTimer::singleShot(delay, [suspended, reply] { suspended->resume(reply); });
    return aestatus::NoError;
}

void skeletonInstallHandlers(skeleton::SkeletonModel& model, int delay)
{
    AEEventServer::installEventHandler(fourCC("core"), fourCC("getd"), [&model, delay](const AEDescriptor& event, AEDescriptor& reply) {
        AEDescriptor specifier;
        event.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, specifier);
        AEDescriptor result;
        QString errorText;
        const AEStatus status = model.getData(specifier, result, errorText);
        if (status != aestatus::NoError) {
            skeletonPutError(reply, errorText);
            return status;
        }
        AEDescriptor wanted;
        if (event.keyedItem(fourCC("rtyp"), aetype::Type, wanted) == aestatus::NoError) {
            platform::FourCharCode type;
            wanted.getData(&type, sizeof type);
            AEDescriptor coerced;
            if (result.coerce(type, coerced) == aestatus::NoError)
                result = coerced;
        }
        reply.putKeyedItem(aetype::KeyDirectObject, result);
        return skeletonAnswer(delay, reply);
    });
    AEEventServer::installEventHandler(fourCC("core"), fourCC("setd"), [&model, delay](const AEDescriptor& event, AEDescriptor& reply) {
        AEDescriptor specifier, value;
        event.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, specifier);
        if (event.keyedItem(fourCC("data"), aetype::Wildcard, value) != aestatus::NoError)
            return aestatus::DescriptorNotFound;
        QString errorText;
        const AEStatus status = model.setData(specifier, value, errorText);
        skeletonPutError(reply, errorText);
        return status != aestatus::NoError ? status : skeletonAnswer(delay, reply);
    });
    AEEventServer::installEventHandler(fourCC("core"), fourCC("cnte"), [&model, delay](const AEDescriptor& event, AEDescriptor& reply) {
        AEDescriptor container, elementClass;
        event.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, container);
        if (event.keyedItem(fourCC("kocl"), aetype::Type, elementClass) != aestatus::NoError)
            return aestatus::DescriptorNotFound;
        platform::FourCharCode code;
        elementClass.getData(&code, sizeof code);
        std::int32_t count = 0;
        QString errorText;
        const AEStatus status = model.countElements(container, code, count, errorText);
        if (status != aestatus::NoError) {
            skeletonPutError(reply, errorText);
            return status;
        }
        reply.putKeyedItem(aetype::KeyDirectObject, AEDescriptor::create(aetype::SInt32, &count, sizeof count));
        return skeletonAnswer(delay, reply);
    });

    AEEventServer::installEventHandler(TestClass, fourCC("dlay"), [](const AEDescriptor& event, AEDescriptor& reply) {
        reply.putKeyedItem(aetype::KeyDirectObject, AEDescriptor::create(aetype::True, nullptr, 0));
        return skeletonAnswer(std::max(1, skeletonDirectLong(event)), reply);
    });
    AEEventServer::installEventHandler(TestClass, fourCC("hang"), [](const AEDescriptor&, AEDescriptor&) {
        ++skeletonSeen[fourCC("hang")];
        static std::vector<std::unique_ptr<platform::AESuspendedEvent>> hung;
        if (auto suspended = AEEventServer::suspendCurrentEvent()) {
            suspended->abandonForTesting();
            hung.push_back(std::move(suspended));
        }
        return aestatus::NoError;
    });
    AEEventServer::installEventHandler(TestClass, fourCC("exit"), [](const AEDescriptor&, AEDescriptor&) -> AEStatus {
        std::fflush(nullptr);
        ::_exit(3);
    });
    AEEventServer::installEventHandler(TestClass, fourCC("badr"), [](const AEDescriptor&, AEDescriptor&) {
        ++skeletonSeen[fourCC("badr")];
        if (auto suspended = AEEventServer::suspendCurrentEvent())
            suspended->resumeWithRawBytesForTesting(QByteArrayLiteral("not a flattened descriptor"));
        return aestatus::NoError;
    });
    AEEventServer::installEventHandler(TestClass, fourCC("rfus"), [](const AEDescriptor& event, AEDescriptor&) {
        ++skeletonSeen[fourCC("rfus")];
        return skeletonDirectLong(event);
    });
    AEEventServer::installEventHandler(TestClass, fourCC("call"), [](const AEDescriptor& event, AEDescriptor& reply) {
        AEDescriptor senderPID;
        if (event.attribute(platform::kAESenderPIDAttribute, aetype::SInt32, senderPID) != aestatus::NoError)
            return aestatus::DescriptorNotFound;
        const AEDescriptor sender = AEDescriptor::create(aetype::ProcessID, senderPID.data());
        const AEDescriptor ping = AEDescriptor::createAppleEvent(TestClass, fourCC("ping"), sender, 1, 0);
        AEDescriptor answer;
        const AEStatus status = platform::AESendMessage(ping, &answer, platform::kAEWaitReply, 10 * 60);
        if (status != aestatus::NoError)
            return status;
        AEDescriptor value;
        if (answer.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, value) == aestatus::NoError)
            reply.putKeyedItem(aetype::KeyDirectObject, value);
        return aestatus::NoError;
    });
    AEEventServer::installEventHandler(TestClass, fourCC("seen"), [](const AEDescriptor& event, AEDescriptor& reply) {
        AEDescriptor type;
        std::uint32_t code = 0;
        if (event.keyedItem(aetype::KeyDirectObject, aetype::Type, type) == aestatus::NoError)
            type.getData(&code, sizeof code);
        const std::int32_t count = skeletonSeen[code];
        reply.putKeyedItem(aetype::KeyDirectObject, AEDescriptor::create(aetype::SInt32, &count, sizeof count));
        return aestatus::NoError;
    });
    AEEventServer::installEventHandler(TestClass, fourCC("quit"), [](const AEDescriptor&, AEDescriptor&) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return aestatus::NoError;
    });
    AEEventServer::installEventHandler(TestClass, fourCC("chkp"), [](const AEDescriptor& event, AEDescriptor&) {
        AEDescriptor value;
        if (event.keyedItem(aetype::KeyDirectObject, aetype::UnicodeText, value) != aestatus::NoError)
            return aestatus::DescriptorNotFound;
        const QByteArray bytes = value.data();
        standin::StandInApplication::instance()->checkpoint(
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2));
        return aestatus::NoError;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    standin::StandInApplication standIn(argc, argv, {.testControlsAlwaysOn = true});
    const QStringList arguments = app.arguments();
    const auto number = [&](const QString& name) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : 0;
    };
    const int delay = number(QStringLiteral("--delay-ms"));
    const int readyAfter = number(QStringLiteral("--ready-after-ms"));
    const int quitAfter = number(QStringLiteral("--quit-hook-ms"));

    skeleton::SkeletonModel model;
    if (arguments.contains(QStringLiteral("--refuse"))) {
        if (!AEEventServer::startForMainBundle()) {
            std::fprintf(stderr, "Skeleton: cannot serve Apple events on the session bus\n");
            return 2;
        }
        return app.exec();
    }
    skeletonInstallHandlers(model, delay);
    if (quitAfter > 0) {
        standIn.setQuitHook([quitAfter](std::function<void()> proceed) {
            QTimer::singleShot(quitAfter, qApp, std::move(proceed));
        });
    }
    platform::ErrorPtr error;
    if (!standIn.start(&error))
        return 2;
    if (readyAfter > 0)
        QTimer::singleShot(readyAfter, qApp, [&standIn] { standIn.setReady(); });
    else
        standIn.setReady();
    return app.exec();
}
