#include "Varnel/Source/Shell/VLLogFileFollower.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>

#include <atomic>
#include <utility>

// Worker-side state: touched by the serial queue's blocks only, but for
// `stopped`, which the main thread sets.
struct VLLogFileFollower::ReadState
{
    QString path;
    std::shared_ptr<platform::DispatchQueue> queue;
    std::int64_t offset = 0;
    QStringDecoder decoder{QStringConverter::Utf8};
    std::atomic<bool> stopped{false};
};

std::shared_ptr<VLLogFileFollower> VLLogFileFollower::create(const QString& path, TextHandler handler)
{
    return std::make_shared<VLLogFileFollower>(Passkey{}, path, std::move(handler));
}

VLLogFileFollower::VLLogFileFollower(Passkey, const QString& path, TextHandler handler)
    : m_path(path)
    , m_handler(std::move(handler))
    , m_state(std::make_shared<ReadState>())
{
    m_state->path = path;
    m_state->queue = platform::DispatchQueue::create(QStringLiteral("VLLogFileFollower"),
                                                     platform::DispatchQueue::Kind::Serial,
                                                     platform::DispatchQueue::Priority::Low);
}

VLLogFileFollower::~VLLogFileFollower()
{
    m_state->stopped = true;
}

void VLLogFileFollower::start()
{
    if (m_started || m_path.isEmpty())
        return;
    m_started = true;
    m_watcher = ZRFileWatcher::create(m_path);
    m_watcher->setDelegate(weak_from_this());
    requestRead();
}

void VLLogFileFollower::stop()
{
    m_state->stopped = true;
    m_watcher.reset();
    m_reading = false;
}

void VLLogFileFollower::fileWatcherDidDetectChange(ZRFileWatcher&)
{
    requestRead();
}

void VLLogFileFollower::requestRead()
{
    if (m_state->stopped)
        return;
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_readAgain = false;
    const std::weak_ptr<VLLogFileFollower> weakSelf = weak_from_this();
    const std::shared_ptr<ReadState> state = m_state;
    state->queue->async([weakSelf, state] {
        // Hands one chunk to the main thread; the follower is only touched there.
        const auto deliver = [&weakSelf, &state](QString text, bool replace) {
            platform::MainQueue::async([weakSelf, state, text = std::move(text), replace] {
                if (state->stopped)
                    return;
                if (const auto self = weakSelf.lock(); self && self->m_handler)
                    self->m_handler(text, replace);
            });
        };
        QFile file(state->path);
        if (!state->stopped && file.open(QIODevice::ReadOnly)) {
            bool replace = false;
            if (file.size() < state->offset) {
                // Another file at the path: read it from the start.
                state->offset = 0;
                state->decoder.resetState();
                replace = true;
            }
            if (state->offset > 0)
                file.seek(state->offset);
            while (!state->stopped) {
                const QByteArray bytes = file.read(ChunkSize);
                if (bytes.isEmpty())
                    break;
                state->offset += bytes.size();
                QString text = state->decoder.decode(bytes);
                if (!text.isEmpty() || replace)
                    deliver(std::move(text), std::exchange(replace, false));
            }
        }
        platform::MainQueue::async([weakSelf, state] {
            if (const auto self = weakSelf.lock(); self && !state->stopped)
                self->readPassDidEnd();
        });
    });
}

void VLLogFileFollower::readPassDidEnd()
{
    m_reading = false;
    if (m_readAgain)
        requestRead();
}
