#include "ZRFoundation/ZRNotificationCenterAdditions.h"

#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/Foundation/Object.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct LifetimeTokens {
    std::mutex mutex;
    std::vector<std::shared_ptr<platform::NotificationObserverToken>> tokens;
};

const char tokensKey = 0;

// Makes "find or attach" one step.
std::mutex& attachMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::shared_ptr<platform::NotificationObserverToken>
addLifetimeObserver(platform::NotificationCenter& center, platform::Object& owner, const QString& name,
                    const platform::Object* object, std::shared_ptr<platform::Executor> queue,
                    platform::NotificationCenter::Block block)
{
    std::shared_ptr<LifetimeTokens> tokens;
    {
        std::lock_guard lock(attachMutex());
        tokens = std::static_pointer_cast<LifetimeTokens>(platform::associatedValue(owner, &tokensKey));
        if (!tokens) {
            tokens = std::make_shared<LifetimeTokens>();
            platform::setAssociatedValue(owner, &tokensKey, tokens);
        }
    }
    auto token = center.addObserver(name, object, std::move(queue), std::move(block));
    std::lock_guard lock(tokens->mutex);
    tokens->tokens.push_back(token);
    return token;
}
