#pragma once

// Events a test sends to a stand-in running as a separate process, and the
// answers it reads back.

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AESend.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>

namespace standincommontest {

using platform::AEDescriptor;
using platform::FourCharCode;

inline AEDescriptor textDescriptor(const QString& text)
{
    return AEDescriptor::create(platform::aetype::UnicodeText, text.utf16(), text.size() * 2);
}

inline QString textOf(const AEDescriptor& descriptor)
{
    AEDescriptor coerced;
    if (descriptor.coerce(platform::aetype::UnicodeText, coerced) != platform::aestatus::NoError)
        return QStringLiteral("<not text>");
    const QByteArray bytes = coerced.data();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

inline AEDescriptor eventTo(qint64 pid, FourCharCode eventClass, FourCharCode eventID)
{
    static std::atomic<std::int16_t> returnID{1};
    const std::int32_t target = static_cast<std::int32_t>(pid);
    return AEDescriptor::createAppleEvent(eventClass, eventID,
                                          AEDescriptor::create(platform::aetype::ProcessID, &target, sizeof target),
                                          returnID++, 0);
}

struct Answer
{
    platform::AEStatus sent = 0;  // the transport's status
    std::int32_t error = 0;       // 'errn' of the reply
    QString errorText;            // 'errs'
    AEDescriptor result;          // '----'
};

inline Answer send(const AEDescriptor& event, std::int64_t timeoutTicks = 10 * 60)
{
    Answer answer;
    AEDescriptor reply;
    answer.sent = platform::AESendMessage(event, &reply, platform::kAEWaitReply, timeoutTicks);
    if (answer.sent != platform::aestatus::NoError)
        return answer;
    AEDescriptor value;
    if (reply.keyedItem(platform::fourCC("errn"), platform::aetype::SInt32, value) == platform::aestatus::NoError)
        value.getData(&answer.error, sizeof answer.error);
    if (reply.keyedItem(platform::fourCC("errs"), platform::aetype::UnicodeText, value) == platform::aestatus::NoError)
        answer.errorText = textOf(value);
    reply.keyedItem(platform::aetype::KeyDirectObject, platform::aetype::Wildcard, answer.result);
    return answer;
}

// The skeleton's album names: 'pnam' of album `id`.
inline AEDescriptor albumNameSpecifier(std::int32_t id)
{
    const AEDescriptor album = AEDescriptor::createObjectSpecifier(
        platform::fourCC("ipal"), AEDescriptor(), platform::fourCC("ID  "),
        AEDescriptor::create(platform::aetype::SInt32, &id, sizeof id));
    const FourCharCode name = platform::fourCC("pnam");
    return AEDescriptor::createObjectSpecifier(platform::fourCC("prop"), album, platform::fourCC("prop"),
                                               AEDescriptor::create(platform::aetype::Type, &name, sizeof name));
}

inline AEDescriptor getAlbumName(qint64 pid, std::int32_t id)
{
    AEDescriptor event = eventTo(pid, platform::fourCC("core"), platform::fourCC("getd"));
    event.putKeyedItem(platform::aetype::KeyDirectObject, albumNameSpecifier(id));
    return event;
}

inline AEDescriptor setAlbumName(qint64 pid, std::int32_t id, const QString& name)
{
    AEDescriptor event = eventTo(pid, platform::fourCC("core"), platform::fourCC("setd"));
    event.putKeyedItem(platform::aetype::KeyDirectObject, albumNameSpecifier(id));
    event.putKeyedItem(platform::fourCC("data"), textDescriptor(name));
    return event;
}

// The skeleton's 'Test'/'chkp': reach a named point.
inline AEDescriptor reachPoint(qint64 pid, const QString& point)
{
    AEDescriptor event = eventTo(pid, platform::fourCC("Test"), platform::fourCC("chkp"));
    event.putKeyedItem(platform::aetype::KeyDirectObject, textDescriptor(point));
    return event;
}

} // namespace standincommontest
