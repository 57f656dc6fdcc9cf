#include "Platform/ObjectStore/ObjectArena_p.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform::detail {

namespace {

// A context of a few objects takes little: chunks double from the first
// size up to the last small one, then are large. Small chunks stay below the
// size from which the C library maps (and unmaps) each block afresh.
constexpr std::size_t ArenaFirstChunk = 16 * 1024;
constexpr std::size_t ArenaLastSmallChunk = 64 * 1024;
// Large chunks given back, kept for the next contexts of the process (at
// most 64 MiB): memory already mapped is made objects in at no cost, while
// fresh pages fault one by one. (Handing their pages to the kernel with
// MADV_FREE measured no better: on a busy system it takes them at once.)
constexpr std::size_t ArenaKeptChunks = 32;

struct ArenaKeptLargeChunks {
    std::mutex mutex;
    std::vector<char*> chunks;
};

ArenaKeptLargeChunks& arenaKeptLargeChunks()
{
    // Never destroyed: contexts may be let go during exit.
    static auto* kept = new ArenaKeptLargeChunks;
    return *kept;
}

// A large chunk, kept or newly mapped on a huge-page boundary; null when the
// system refuses one.
char* arenaTakeLargeChunk()
{
    {
        ArenaKeptLargeChunks& kept = arenaKeptLargeChunks();
        std::lock_guard lock(kept.mutex);
        if (!kept.chunks.empty()) {
            char* chunk = kept.chunks.back();
            kept.chunks.pop_back();
            return chunk;
        }
    }
#ifdef __linux__
    constexpr std::size_t size = ObjectArena::LargeChunk;
    const std::size_t padded = 2 * size;
    void* mapped = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + size - 1) & ~std::uintptr_t(size - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (start + padded > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), start + padded - (aligned + size));
    // Advice only: without huge pages the chunk works all the same.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
#else
    return nullptr;
#endif
}

void arenaGiveBackLargeChunk(char* chunk)
{
#ifdef __linux__
    {
        ArenaKeptLargeChunks& kept = arenaKeptLargeChunks();
        std::lock_guard lock(kept.mutex);
        if (kept.chunks.size() < ArenaKeptChunks) {
            kept.chunks.push_back(chunk);
            return;
        }
    }
    ::munmap(chunk, ObjectArena::LargeChunk);
#else
    (void)chunk;
#endif
}

} // namespace

void ObjectArena::addChunk(std::size_t atLeast)
{
    m_chunks.reserve(m_chunks.size() + 1);
    Chunk chunk{nullptr, 0, false};
    if (atLeast <= LargeChunk && m_spareCount.load(std::memory_order_acquire) > 0) {
        std::lock_guard lock(m_spareMutex);
        if (!m_spare.empty()) {
            chunk = Chunk{m_spare.back(), LargeChunk, true};
            m_spare.pop_back();
            m_spareCount.store(m_spare.size(), std::memory_order_release);
        }
    }
    if (!chunk.memory) {
        m_nextChunkSize = m_nextChunkSize == 0                 ? ArenaFirstChunk
                          : m_nextChunkSize < ArenaLastSmallChunk ? m_nextChunkSize * 2
                                                                  : LargeChunk;
        chunk.size = std::max(m_nextChunkSize, atLeast);
        if (chunk.size == LargeChunk) {
            chunk.memory = arenaTakeLargeChunk();
            chunk.large = chunk.memory != nullptr;
        }
        if (!chunk.memory) {
            chunk.memory = static_cast<char*>(std::malloc(chunk.size));
            if (!chunk.memory)
                throw std::bad_alloc();
        }
    }
    m_chunks.push_back(chunk);
    m_next = chunk.memory;
    m_end = chunk.memory + chunk.size;
}

void ObjectArena::prepare(std::size_t bytes)
{
    const std::size_t wanted = (bytes + LargeChunk - 1) / LargeChunk;
    for (;;) {
        {
            std::lock_guard lock(m_spareMutex);
            if (m_spare.size() >= wanted)
                return;
        }
        char* chunk = arenaTakeLargeChunk();
        if (!chunk)
            return;
        // A write to each page maps it now, on this thread.
#ifdef __linux__
        static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
#else
        constexpr std::size_t page = 4096;
#endif
        for (std::size_t offset = 0; offset < LargeChunk; offset += page)
            static_cast<volatile char*>(chunk)[offset] = 0;
        std::lock_guard lock(m_spareMutex);
        m_spare.push_back(chunk);
        m_spareCount.store(m_spare.size(), std::memory_order_release);
    }
}

void ObjectArena::giveBackSpare()
{
    if (m_spareCount.load(std::memory_order_acquire) == 0)
        return;
    std::vector<char*> spare;
    {
        std::lock_guard lock(m_spareMutex);
        spare.swap(m_spare);
        m_spareCount.store(0, std::memory_order_release);
    }
    for (char* chunk : spare)
        arenaGiveBackLargeChunk(chunk);
}

void ObjectArena::release()
{
    giveBackSpare();
    for (const Chunk& chunk : m_chunks) {
        if (chunk.large)
            arenaGiveBackLargeChunk(chunk.memory);
        else
            std::free(chunk.memory);
    }
    m_chunks.clear();
    m_next = m_end = nullptr;
    m_nextChunkSize = 0;
}

std::size_t ObjectArena::capacity() const
{
    std::size_t total = 0;
    for (const Chunk& chunk : m_chunks)
        total += chunk.size;
    return total;
}

std::size_t ObjectArena::spareCapacity() const
{
    std::lock_guard lock(m_spareMutex);
    return m_spare.size() * LargeChunk;
}

} // namespace platform::detail
