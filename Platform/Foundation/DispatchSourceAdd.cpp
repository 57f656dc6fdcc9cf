#include "Platform/Foundation/DispatchSourceAdd.h"

namespace platform {

std::shared_ptr<DispatchSourceAdd> DispatchSourceAdd::create(std::shared_ptr<DispatchQueue> queue)
{
    return std::make_shared<DispatchSourceAdd>(Passkey{}, std::move(queue));
}

DispatchSourceAdd::DispatchSourceAdd(Passkey, std::shared_ptr<DispatchQueue> queue)
    : DispatchSource(std::move(queue))
{
}

void DispatchSourceAdd::mergeData(std::uint64_t value)
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        post = mergeLocked(value);
    }
    if (post)
        postHandler();
}

} // namespace platform
