#include "Platform/ObjectStore/StoreObjectRegistry_p.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace platform::detail {

namespace {

// From this size a table is mapped on its own, on a huge-page boundary.
constexpr std::size_t RegistryHugePage = 2 * 1024 * 1024;

} // namespace

void* allocateRegistryTable(std::size_t bytes)
{
#ifdef __linux__
    if (bytes >= RegistryHugePage && bytes % RegistryHugePage == 0) {
        const std::size_t padded = bytes + RegistryHugePage;
        void* mapped = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        {
            const auto start = reinterpret_cast<std::uintptr_t>(mapped);
            const std::uintptr_t aligned = (start + RegistryHugePage - 1) & ~std::uintptr_t(RegistryHugePage - 1);
            if (aligned > start)
                ::munmap(mapped, aligned - start);
            if (start + padded > aligned + bytes)
                ::munmap(reinterpret_cast<void*>(aligned + bytes), start + padded - (aligned + bytes));
            // Advice only: without huge pages the table works all the same.
            ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
            return reinterpret_cast<void*>(aligned);
        }
    }
#endif
    return std::calloc(1, bytes);
}

void freeRegistryTable(void* table, std::size_t bytes)
{
    if (!table)
        return;
#ifdef __linux__
    if (bytes >= RegistryHugePage && bytes % RegistryHugePage == 0) {
        ::munmap(table, bytes);
        return;
    }
#endif
    std::free(table);
}

} // namespace platform::detail
