#pragma once

// Shared by the event server and the sender.

#include "Platform/AppleEvents/AEDescriptor.h"

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppleEvents)

namespace platform::aeserver {

// The reply event to `event`: 'aevt'/'ansr' with its 'rtid' and 'tran'.
AEDescriptor makeReplyEvent(const AEDescriptor& event);
// Puts 'errn' (and 'errs' when `text` is not empty) unless 'errn' is there.
void putErrorNumber(AEDescriptor& reply, AEStatus status, const QString& text);
// Runs this process's handler of the event's class and ID on the main
// thread, without a reply (queued answers that have no handler of their own).
void dispatchLocalEvent(const AEDescriptor& event);

} // namespace platform::aeserver
