#pragma once
// The operations that fill a script object's value cache with get-data and
// count events. Each runs its event as a CUAppleEventOperation that is its own
// sub-operation, so cancelling it (or the task running it) cancels the event
// that is out.
//
//   CUCacheKeyPathOperation  the values at a key path, one event per prefix not
//                            yet cached (album.photos.name: photos, then the
//                            names of all of them at once)
//   CUCacheCountOperation    how many elements a to-many relationship has;
//                            caches that many null placeholders
//   CUCacheAtIndexOperation  one element by its zero-based index (sent as
//                            index + 1); the count must be cached first
//
// A cancelled operation sends nothing more and ends with the cancellation
// error. A reply of the wrong shape (no list for a to-many key, a list of
// another length than the elements cached, a count that is no number) is
// the peer's fault: an error (-1703, -1700), and nothing of it is cached.
// Fetched values reach the proxy through storeCachedValue(), its setters. An event that ended with neither reply nor error (a sub-operation
// cancelled before it started) counts as cancelled: nothing is cached from it.

#include "EventGlue/CUScriptObject.h"
#include "ZRFoundation/ZROperation.h"

#include <mutex>

class CUCacheKeyPathOperation : public ZROperation
{
    PLATFORM_OBJECT(CUCacheKeyPathOperation, ZROperation)

public:
    static std::shared_ptr<CUCacheKeyPathOperation> makeWithScriptObjectKeyPath(
        const std::shared_ptr<CUScriptObject>& scriptObject, const QString& keyPath)
    {
        return std::make_shared<CUCacheKeyPathOperation>(scriptObject, keyPath);
    }
    CUCacheKeyPathOperation(std::shared_ptr<CUScriptObject> scriptObject, QString keyPath);

    std::shared_ptr<CUScriptObject> scriptObject() const;
    void setScriptObject(const std::shared_ptr<CUScriptObject>& scriptObject);
    QString keyPathToCache() const;
    void setKeyPathToCache(const QString& keyPath);

    // None; the error of the last event sent, wrapped.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<CUScriptObject> m_scriptObject;
    QString m_keyPath;
};

class CUCacheCountOperation : public ZROperation
{
    PLATFORM_OBJECT(CUCacheCountOperation, ZROperation)

public:
    static std::shared_ptr<CUCacheCountOperation> makeWithScriptObjectKey(
        const std::shared_ptr<CUScriptObject>& scriptObject, const QString& key)
    {
        return std::make_shared<CUCacheCountOperation>(scriptObject, key);
    }
    // Assertions: a script object, a key, a to-many relationship.
    CUCacheCountOperation(std::shared_ptr<CUScriptObject> scriptObject, QString key);

    std::shared_ptr<CUScriptObject> scriptObject() const;
    QString keyToCache() const;

    // The count (0 after an error).
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<CUScriptObject> m_scriptObject;
    QString m_key;
};

class CUCacheAtIndexOperation : public ZROperation
{
    PLATFORM_OBJECT(CUCacheAtIndexOperation, ZROperation)

public:
    CUCacheAtIndexOperation(std::shared_ptr<CUScriptObject> scriptObject, QString key, std::uint64_t index);

    std::shared_ptr<CUScriptObject> scriptObject() const { return m_scriptObject; }
    QString keyToCache() const { return m_key; }
    std::uint64_t indexToCache() const { return m_index; }

    // The fetched element, or none after an error.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    std::shared_ptr<CUScriptObject> m_scriptObject;
    QString m_key;
    std::uint64_t m_index = 0;
};
