#include "EventGlue/CUCacheOperations.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QStringList>

namespace cucacheoperations {

[[noreturn]] void fail(const QString& reason)
{
    platform::Exception::raise(platform::Exception::InternalInconsistency, reason);
}

// Runs `event` as a sub-operation of `owner`. Answers the reply when it came
// without error; an outcome with neither reply nor error (the child was
// cancelled before it started) is a cancellation.
std::shared_ptr<AUAppleEvent> runEvent(ZROperation& owner, const std::shared_ptr<AUAppleEvent>& event,
                                       platform::ErrorPtr& error)
{
    error.reset();
    if ((error = owner.checkForCancellation()))
        return nullptr;
    const auto child = CUAppleEventOperation::operationWithAppleEvent(event);
    const platform::Value result = owner.performSubOperation(child, 0.0f, &error);
    const auto reply = result.objectAs<AUAppleEvent>();
    if (error)
        return nullptr;
    if (!reply) {
        error = owner.checkForCancellation();
        if (!error)
            error = errorWithDomainCodeDescriptionRecoverySuggestion(
                ZRErrorDomain, ZRUserCancelledErrorCode,
                ZRLocalizedStringWithDefaultValue(QStringLiteral("ZROperation.cancelledError"),
                                                  QStringLiteral("The %@ operation was cancelled by the user"),
                                                  owner.name()),
                QString());
        return nullptr;
    }
    return reply;
}

// Caches what a peer answered for `keyPath`. A value of the wrong shape (no
// list for a to-many key, a list of another length than the elements
// cached) is the peer's fault, not the program's: an error of the wrong
// type, and nothing of it cached.
platform::ErrorPtr cacheReplyValue(CUScriptObject& object, const platform::Value& value, const QString& keyPath)
{
    try {
        object.cacheValue(value, keyPath);
        return nullptr;
    } catch (const platform::Exception& exception) {
        return platform::Error::create(platform::OSStatusErrorDomain, -1703,
                                       {{platform::LocalizedDescriptionKey, platform::Value(exception.reason())}});
    }
}

const platform::RelationshipDescription* toManyRelationship(const CUScriptObject& object, const QString& key)
{
    const platform::EntityDescription* entity = object.entityDescription();
    const platform::RelationshipDescription* relationship = entity ? entity->relationshipForName(key) : nullptr;
    if (!relationship || !relationship->isToMany())
        fail(platform::format("Tried to cache a value of non-relationship or to-one key %@ of entity %@", key,
                              entity ? entity->name() : QString()));
    return relationship;
}

} // namespace cucacheoperations

// ---- key path

const platform::Class& CUCacheKeyPathOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CUCacheKeyPathOperation>(QStringLiteral("CUCacheKeyPathOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CUCacheKeyPathOperation);

CUCacheKeyPathOperation::CUCacheKeyPathOperation(std::shared_ptr<CUScriptObject> scriptObject, QString keyPath)
    : m_scriptObject(std::move(scriptObject)), m_keyPath(std::move(keyPath))
{
}

std::shared_ptr<CUScriptObject> CUCacheKeyPathOperation::scriptObject() const
{
    std::lock_guard lock(m_mutex);
    return m_scriptObject;
}

void CUCacheKeyPathOperation::setScriptObject(const std::shared_ptr<CUScriptObject>& scriptObject)
{
    std::lock_guard lock(m_mutex);
    m_scriptObject = scriptObject;
}

QString CUCacheKeyPathOperation::keyPathToCache() const
{
    std::lock_guard lock(m_mutex);
    return m_keyPath;
}

void CUCacheKeyPathOperation::setKeyPathToCache(const QString& keyPath)
{
    std::lock_guard lock(m_mutex);
    m_keyPath = keyPath;
}

platform::Value CUCacheKeyPathOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const auto object = scriptObject();
    const QString keyPath = keyPathToCache();
    PLATFORM_ASSERT(object);
    const QStringList components = keyPath.split(QLatin1Char('.'));
    platform::ErrorPtr failure;
    for (qsizetype m = 1; m <= components.size(); ++m) {
        const QString prefix = components.mid(0, m).join(QLatin1Char('.'));
        if (object->isValueCachedForKeyPath(prefix))
            continue;
        const auto event = AUAppleEvent::getDataEventToApp(object->address(), object->objectSpecifierForKeyPath(prefix));
        const auto reply = cucacheoperations::runEvent(*this, event, failure);
        if (reply) {
            const AUDescriptorPtr value = reply->reply();
            failure = cucacheoperations::cacheReplyValue(*object, value ? value->objectValue() : platform::Value(), prefix);
        } else if (failure && isUserCancelledError(failure)) {
            // Nothing more goes out once cancelled.
            break;
        }
    }
    if (failure && !isUserCancelledError(failure)) {
        const QString description = ZRLocalizedStringWithDefaultValue(
            QStringLiteral("CUCacheKeyPathOperation.error"), QStringLiteral("Could not cache key path %@ for object %@"),
            keyPath, object->specifier());
        failure = ZRError::errorWithDomainCodeDescriptionUnderlyingError(platform::OSStatusErrorDomain,
                                                                         std::int32_t(failure->code()), description,
                                                                         failure);
    }
    if (error)
        *error = failure;
    return platform::Value();
}

// ---- count

const platform::Class& CUCacheCountOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CUCacheCountOperation>(QStringLiteral("CUCacheCountOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CUCacheCountOperation);

CUCacheCountOperation::CUCacheCountOperation(std::shared_ptr<CUScriptObject> scriptObject, QString key)
    : m_scriptObject(std::move(scriptObject)), m_key(std::move(key))
{
    if (!m_scriptObject)
        cucacheoperations::fail(platform::format("Tried to cache count of nil script object for key %@", m_key));
    if (m_key.isEmpty())
        cucacheoperations::fail(
            platform::format("Tried to cache count for empty key of script object %@", m_scriptObject->specifier()));
    const platform::EntityDescription* entity = m_scriptObject->entityDescription();
    const QString entityName = entity ? entity->name() : QString();
    const platform::RelationshipDescription* relationship = entity ? entity->relationshipForName(m_key) : nullptr;
    if (!relationship)
        cucacheoperations::fail(
            platform::format("Tried to cache count for non-relationship key %@ of entity %@", m_key, entityName));
    if (!relationship->isToMany())
        cucacheoperations::fail(
            platform::format("Tried to cache count for to-one relationship %@ of entity %@", m_key, entityName));
}

std::shared_ptr<CUScriptObject> CUCacheCountOperation::scriptObject() const
{
    std::lock_guard lock(m_mutex);
    return m_scriptObject;
}

QString CUCacheCountOperation::keyToCache() const
{
    std::lock_guard lock(m_mutex);
    return m_key;
}

platform::Value CUCacheCountOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const auto object = scriptObject();
    const QString key = keyToCache();
    const auto* relationship = cucacheoperations::toManyRelationship(*object, key);
    const auto event = AUAppleEvent::countEventToApp(object->address(), object->specifier(),
                                                     scriptObjectClass(*relationship->destinationEntity()));
    platform::ErrorPtr failure;
    std::uint64_t count = 0;
    if (const auto reply = cucacheoperations::runEvent(*this, event, failure)) {
        const AUDescriptorPtr value = reply->reply();
        const AUDescriptorPtr number = value ? value->coerceToUnsignedLong() : nullptr;
        if (number) {
            count = number->objectValue().toUInt64();
            object->storeCachedValue(platform::Value(platform::ValueArray(count, platform::Value::null())), key);
        } else {
            failure = platform::Error::create(platform::OSStatusErrorDomain, -1700);
        }
    }
    if (error)
        *error = failure;
    return platform::Value(static_cast<unsigned long long>(failure ? 0 : count));
}

// ---- one element

const platform::Class& CUCacheAtIndexOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CUCacheAtIndexOperation>(QStringLiteral("CUCacheAtIndexOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CUCacheAtIndexOperation);

CUCacheAtIndexOperation::CUCacheAtIndexOperation(std::shared_ptr<CUScriptObject> scriptObject, QString key,
                                                 std::uint64_t index)
    : m_scriptObject(std::move(scriptObject)), m_key(std::move(key)), m_index(index)
{
    PLATFORM_ASSERT(m_scriptObject);
}

platform::Value CUCacheAtIndexOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const auto* relationship = cucacheoperations::toManyRelationship(*m_scriptObject, m_key);
    const platform::Value cached = m_scriptObject->cachedValueForKey(m_key);
    if (!cached.isArray() || m_index >= cached.array().size())
        cucacheoperations::fail(platform::format("Index %llu beyond the cached count of %@ of %@",
                                                 static_cast<unsigned long long>(m_index), m_key,
                                                 m_scriptObject->specifier()));
    // The other application counts from 1.
    const auto index = AUNumber::numberDescWithUnsignedInt(std::uint32_t(m_index + 1));
    const auto specifier = AUObjectSpecifier::makeWithObjectClassContainerDescriptorKeyFormKeyData(
        scriptObjectClass(*relationship->destinationEntity()), m_scriptObject->specifier(), platform::fourCC("indx"),
        index);
    const auto event = AUAppleEvent::getDataEventToApp(m_scriptObject->address(), specifier);
    platform::ErrorPtr failure;
    platform::Value value;
    if (const auto reply = cucacheoperations::runEvent(*this, event, failure)) {
        const AUDescriptorPtr descriptor = reply->reply();
        value = descriptor ? descriptor->objectValue() : platform::Value::null();
        platform::Value updated = m_scriptObject->cachedValueForKey(m_key);
        // The cache may have been replaced while the event was out.
        if (updated.isArray() && m_index < updated.array().size()) {
            updated.mutableArray()[m_index] = value;
            m_scriptObject->storeCachedValue(updated, m_key);
        }
    }
    if (error)
        *error = failure;
    return failure ? platform::Value() : value;
}
