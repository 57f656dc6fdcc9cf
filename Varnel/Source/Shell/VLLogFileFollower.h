#pragma once

// Reads a task log into the interface while the task writes it: what is in
// the file at start, then whatever is appended, in chunks of at most
// ChunkSize bytes read on a worker queue and handed to the main thread one
// by one, so that a log of many megabytes never holds up the interface.
//
// The file is followed with a ZRFileWatcher. A file that disappears leaves
// what was read; a file that comes back shorter than what was read (a new
// log at the same path) is read again from its start, the first chunk then
// replacing the text. Text is UTF-8; a character split between two chunks
// is decoded whole.
//
// Create, start, stop and destroy on the main thread; the handler runs
// there. Nothing is handed over once stopped or destroyed. Held in a
// std::shared_ptr (create()).

#include "ZRFoundation/ZRFileWatcher.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>

class VLLogFileFollower : public ZRFileWatcherDelegate, public std::enable_shared_from_this<VLLogFileFollower>
{
    struct Passkey
    {
    };

public:
    static constexpr std::int64_t ChunkSize = 256 * 1024;

    // `text` is appended to what came before, or replaces it when `replace`.
    using TextHandler = std::function<void(const QString& text, bool replace)>;

    static std::shared_ptr<VLLogFileFollower> create(const QString& path, TextHandler handler);
    VLLogFileFollower(Passkey, const QString& path, TextHandler handler);
    ~VLLogFileFollower() override;

    QString path() const { return m_path; }

    // Reads what is there and follows the file; again does nothing.
    void start();
    void stop();
    // True until the chunk in hand and those queued behind it are read.
    bool isReading() const { return m_reading; }
    // The watcher following the file; null until started and once stopped.
    std::shared_ptr<ZRFileWatcher> fileWatcher() const { return m_watcher; }

    void fileWatcherDidDetectChange(ZRFileWatcher& watcher) override;

private:
    struct ReadState;

    // Starts a read pass, or asks for another one after the running pass.
    void requestRead();
    void readPassDidEnd();

    QString m_path;
    TextHandler m_handler;
    std::shared_ptr<ReadState> m_state;
    std::shared_ptr<ZRFileWatcher> m_watcher;
    bool m_started = false;
    bool m_reading = false;
    bool m_readAgain = false;
};
