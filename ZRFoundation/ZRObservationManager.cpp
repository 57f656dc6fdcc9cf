#include "ZRFoundation/ZRObservationManager.h"

#include "ZRFoundation/ZRObservationInfo.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <algorithm>
#include <exception>
#include <utility>

ZRObservationManager::ZRObservationManager() = default;

ZRObservationManager::~ZRObservationManager()
{
    try {
        removeAllObservers();
    } catch (const std::exception& e) {
        platform::reportCaughtException(e, QStringLiteral("ZRObservationManager destructor"));
    }
}

platform::ValueDictionary ZRObservationManager::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    platform::ValueArray descriptions;
    for (const auto& info : observationInfos())
        descriptions.emplace_back(info->description());
    dictionary[QStringLiteral("observationInfos")] = platform::Value(std::move(descriptions));
    return dictionary;
}

QString ZRObservationManager::identifierForInputIdentifier(const QString& identifier) const
{
    const void* self = this;
    if (identifier.isNull())
        return platform::format(QStringLiteral("%p"), self);
    return platform::format(QStringLiteral("%p-%@"), self, identifier);
}

void ZRObservationManager::addObserverOfObject(platform::Object* object, const QString& keyPath,
                                               platform::ObservingOptions options, const QString& identifier,
                                               std::shared_ptr<platform::Executor> queue, ZRObservationTask task)
{
    const QString scoped = identifierForInputIdentifier(identifier);
    if (!object)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to add observer with nil target"));
    if (keyPath.isEmpty())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to add observer with nil key path"));
    auto info = ZRObservationInfo::infoWithTarget(object, keyPath, scoped);
    {
        std::lock_guard lock(m_mutex);
        // Records of targets that have gone are of no further use.
        std::erase_if(m_observationInfos, [](const auto& record) { return !record->targetReference().isAlive(); });
        for (const auto& record : m_observationInfos) {
            if (record->isEqual(*info))
                platform::Exception::raise(platform::Exception::InternalInconsistency,
                                           platform::format(QStringLiteral("Tried to add observer twice: %@"), record));
        }
    }
    // Outside the lock: an initial task may use the manager.
    addObserverForKeyPath(*object, keyPath, options, scoped, std::move(queue), std::move(task));
    std::lock_guard lock(m_mutex);
    m_observationInfos.push_back(std::move(info));
}

void ZRObservationManager::addObserverOfObject(platform::Object* object, const QString& keyPath,
                                               ZRObservationTask task)
{
    addObserverOfObject(object, keyPath, platform::ObservingOptions(), QString(), nullptr, std::move(task));
}

void ZRObservationManager::removeObserverOfObject(platform::Object* object, const QString& keyPath,
                                                  const QString& identifier)
{
    if (!object)
        return;
    const QString scoped = identifierForInputIdentifier(identifier);
    removeObserverForKeyPath(*object, keyPath, scoped);
    const ZRObservationInfo info(object, keyPath, scoped);
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_observationInfos.begin(), m_observationInfos.end(),
                                 [&info](const auto& record) { return record->isEqual(info); });
    if (it != m_observationInfos.end())
        m_observationInfos.erase(it);
}

void ZRObservationManager::removeAllObservers()
{
    std::vector<std::shared_ptr<ZRObservationInfo>> infos;
    {
        std::lock_guard lock(m_mutex);
        infos.swap(m_observationInfos);
    }
    std::exception_ptr first;
    for (const auto& info : infos) {
        const ZRWeakObjectReference::Strong target = info->targetReference().lock();
        if (!target)
            continue;  // its observations went with it
        try {
            removeObserverForKeyPath(*target.object, info->keyPath(), info->identifier());
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

std::vector<std::shared_ptr<ZRObservationInfo>> ZRObservationManager::observationInfos() const
{
    std::lock_guard lock(m_mutex);
    return m_observationInfos;
}

void ZRObservationManager::setObservationInfos(std::vector<std::shared_ptr<ZRObservationInfo>> infos)
{
    std::lock_guard lock(m_mutex);
    m_observationInfos = std::move(infos);
}
