#pragma once

// Something that runs blocks later on threads of its choosing: a DispatchQueue
// or an OperationQueue. Services that deliver to "a queue or none"
// (notifications, observation) take a std::shared_ptr<Executor>.

#include <functional>

namespace platform {

class Executor
{
public:
    virtual ~Executor() = default;

    // Runs `block` asynchronously; an exception escaping it is caught and
    // reported. Any thread.
    virtual void execute(std::function<void()> block) = 0;
};

} // namespace platform
