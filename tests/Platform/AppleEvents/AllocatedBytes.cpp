#include "AllocatedBytes.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t t_aetestAllocatedBytes = 0;

} // namespace

std::size_t aetest::bytesAllocatedOnThisThread()
{
    return t_aetestAllocatedBytes;
}

// The replacements keep the default behaviour (malloc and free); array and
// non-throwing forms call these, over-aligned ones are left alone.
void* operator new(std::size_t size)
{
    t_aetestAllocatedBytes += size;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
