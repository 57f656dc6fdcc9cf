#pragma once

// Notification observers that last as long as an owner object: the token of
// the registration is kept with the owner and dropped when the owner goes,
// which ends the registration, so that a block never runs for an owner that
// has gone. Removing the token earlier (token->remove()) ends it sooner.
//
//     addLifetimeObserver(*center, *this, "VLLibraryDidChange", library.get(), nullptr,
//                         [this](const platform::Notification&) { reload(); });
//
// Any thread. The tokens go when the owner's base is destroyed, after its
// own members; an owner whose blocks run on other threads calls
// endObservations() first in its destructor, which drops them at once (and
// waits for a block running meanwhile, see NotificationCenter.h).

#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QString>

#include <memory>

namespace platform {
class Executor;
class NotificationObserverToken;
class Object;
} // namespace platform

// Registers `block` with `center` for `name` and `object` (see
// NotificationCenter::addObserver) and keeps the token with `owner`. Returns
// the token, which the caller need not keep.
std::shared_ptr<platform::NotificationObserverToken>
addLifetimeObserver(platform::NotificationCenter& center, platform::Object& owner, const QString& name,
                    const platform::Object* object, std::shared_ptr<platform::Executor> queue,
                    platform::NotificationCenter::Block block);
