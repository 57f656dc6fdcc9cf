#pragma once

// The basic update driver: loads the feed and picks the update, without any
// interface. Subclasses decide what happens once the feed is in:
//
//   checkForUpdatesAtURL()  the feed request is sent (https only, with the
//                           delegate's parameters, at most ZRAppcast::MaximumSize)
//   appcastDidFinishLoading()  the feed was read: the updater picks the best
//                           valid update, then didFindValidUpdate() or
//                           didNotFindUpdate()
//   appcastDidFailToLoad()  logged, then the driver ends
//   abortUpdate()           the driver ends; isFinished() turns true and the
//                           finished handler runs, once
//
// The feed's answer is handled from the event loop, never inside the network
// reply's own signal. A driver belongs to one updater, which outlives it.
// Main thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QUrl>

#include <functional>
#include <memory>

class QNetworkReply;
class QObject;
class ZRAppcast;
class ZRAppcastItem;
class ZRAppcastUpdater;

namespace platform {
class Bundle;
}

class ZRUpdateDriver
{
public:
    explicit ZRUpdateDriver(ZRAppcastUpdater& updater);
    virtual ~ZRUpdateDriver();
    ZRUpdateDriver(const ZRUpdateDriver&) = delete;
    ZRUpdateDriver& operator=(const ZRUpdateDriver&) = delete;

    ZRAppcastUpdater& updater() const { return m_updater; }
    const std::shared_ptr<platform::Bundle>& host() const { return m_host; }

    virtual void checkForUpdatesAtURL(const QUrl& url, const std::shared_ptr<platform::Bundle>& host);

    // The item that was picked; null until then, or when none was.
    std::shared_ptr<const ZRAppcastItem> updateItem() const { return m_updateItem; }
    // The error that ended the feed load; null otherwise.
    platform::ErrorPtr loadError() const { return m_loadError; }

    bool isFinished() const { return m_finished; }
    void setFinishedHandler(std::function<void()> handler) { m_finishedHandler = std::move(handler); }
    virtual void abortUpdate();

protected:
    virtual void appcastDidFinishLoading(const std::shared_ptr<ZRAppcast>& appcast);
    virtual void appcastDidFailToLoad(const platform::ErrorPtr& error);
    // The base ends the driver in both.
    virtual void didFindValidUpdate();
    virtual void didNotFindUpdate();

    // Owner of this driver's connections and timers: they end with the driver.
    QObject* context() const { return m_context.get(); }

private:
    void replyFinished();
    void failLater(const platform::ErrorPtr& error);

    ZRAppcastUpdater& m_updater;
    std::shared_ptr<platform::Bundle> m_host;
    std::unique_ptr<QObject> m_context;
    QNetworkReply* m_reply = nullptr;
    std::shared_ptr<const ZRAppcastItem> m_updateItem;
    platform::ErrorPtr m_loadError;
    bool m_finished = false;
    std::function<void()> m_finishedHandler;
};
