#pragma once

// Sending Apple events over the session bus, from any thread.
//
// AESendMessage() sends `event` to the process its 'addr' attribute names:
// 'bund' (a bundle identifier), 'kpid' (a process id), 'psn ' (its low word
// is the process id) or 'sign' (the first process of that signature). The
// send mode's low bits choose:
//
//   kAENoReply     sends and returns at once; `reply` stays the null descriptor
//   kAEQueueReply  returns once sent; the reply goes to `onQueuedReply` on a
//                  thread of the default global dispatch queue, or, without
//                  one, to this process's handler of 'aevt'/'ansr' on the main
//                  thread. A reply that cannot come (time-out, peer gone) is
//                  delivered once all the same, with the status in 'errn'.
//   kAEWaitReply   waits for the reply and puts it into `reply`
//
// Time-outs are in ticks (1/60 s); kAEDefaultTimeout (-1) is about a minute,
// kNoTimeOut (-2) waits for ever.
//
// Statuses: -108 the flattened event is larger than aebus::MaximumEventSize
// (nothing is sent), -600 no process owns the target's name (or it left before the
// event reached it), -609 the peer left the bus before it replied, -1712 no
// reply in time, -1702 a reply that does not unflatten, -1716 an address of
// no known kind. The bus answers both a time-out and a vanished peer with the
// same "no reply" error; the two are told apart by whether the peer's unique
// name still has an owner.
//
// Threads: a synchronous send blocks the calling thread only. A worker thread
// sends on a reply channel of its own (a private bus connection) taken from a
// last-in-first-out pool at its first send and given back when it ends; the
// channels are kept for later threads. The main thread sends on a connection
// of its own (apart from the serving one) and keeps serving incoming events (AEEventServer) while it waits,
// so a peer that calls back before replying cannot deadlock it; other main-queue
// blocks wait until the send returns (MainQueue::WaitScope).

#include "Platform/AppleEvents/AEDescriptor.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

inline constexpr std::int32_t kAENoReply = 0x1;
inline constexpr std::int32_t kAEQueueReply = 0x2;
inline constexpr std::int32_t kAEWaitReply = 0x3;
inline constexpr std::int32_t kAEReplyModeMask = 0x3;

inline constexpr std::int64_t kAEDefaultTimeout = -1;
inline constexpr std::int64_t kNoTimeOut = -2;

using AEQueuedReplyHandler = std::function<void(const AEDescriptor& reply)>;

// `reply` must be given (and is reset to the null descriptor first).
AEStatus AESendMessage(const AEDescriptor& event, AEDescriptor* reply, std::int32_t sendMode, std::int64_t timeoutTicks,
                       AEQueuedReplyHandler onQueuedReply = {});

namespace aesendtesting {
// The unique bus name of the calling thread's reply channel; empty on the
// main thread and before the thread's first send.
QString currentThreadReplyChannel();
// The unique bus names of the channels in the pool, the one to go next last.
std::vector<QString> pooledReplyChannels();
// Asynchronous sends whose reply has not yet been delivered.
int pendingQueuedReplies();
} // namespace aesendtesting

} // namespace platform
