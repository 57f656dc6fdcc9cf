#pragma once

// The memory of a context's objects: a bump allocator over chunks that grow
// as the context holds more. A context frees its objects only all at once
// (reset or destruction), so nothing is handed back in between and the
// chunks go back whole. Making an object costs no allocation of its own, and
// objects made together lie together.
//
// Making many objects at once touches fresh memory, and on some systems the
// page faults are most of the cost. So large chunks are one huge page each
// (one fault instead of 512 where the system gives huge pages), large chunks
// given back are kept for the next contexts of the process, and another
// thread that knows a batch is coming may prepare chunks for it (prepare()):
// their pages are touched there, the batch uses them, and what it leaves
// unused goes back to the kept ones (giveBackSpare()).
//
// Threads: allocate(), giveBackSpare() and release() on the owning context's
// thread; prepare() on any thread, also while the owner allocates.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform::detail {

class ObjectArena
{
public:
    // Every block is aligned for any object of default alignment.
    static constexpr std::size_t Alignment = 16;
    // The size of a large chunk, and of each prepared one.
    static constexpr std::size_t LargeChunk = 2 * 1024 * 1024;

    ObjectArena() = default;
    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;
    ~ObjectArena() { release(); }

    void* allocate(std::size_t size)
    {
        size = (size + Alignment - 1) & ~(Alignment - 1);
        if (static_cast<std::size_t>(m_end - m_next) < size)
            addChunk(size);
        void* block = m_next;
        m_next += size;
        return block;
    }

    // Spare chunks, touched on this thread, for at least `bytes` more
    // (counting those spare already).
    void prepare(std::size_t bytes);
    // Spare chunks not used go back to the chunks kept for the process.
    void giveBackSpare();
    // Gives back every chunk: every block handed out is invalid after it.
    void release();

    // Bytes in chunks in use, and in spare ones (for tests).
    std::size_t capacity() const;
    std::size_t spareCapacity() const;

private:
    struct Chunk {
        char* memory;
        std::size_t size;
        bool large;  // a large chunk, given back to the kept ones
    };

    void addChunk(std::size_t atLeast);

    std::vector<Chunk> m_chunks;
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::size_t m_nextChunkSize = 0;

    mutable std::mutex m_spareMutex;
    std::vector<char*> m_spare;
    // m_spare's size, read without the lock when a chunk is added.
    std::atomic<std::size_t> m_spareCount{0};
};

} // namespace platform::detail
