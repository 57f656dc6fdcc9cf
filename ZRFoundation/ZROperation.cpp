#include "ZRFoundation/ZROperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogFilter.h"
#include "ZRFoundation/ZRObject.h"
#include "ZRFoundation/ZRObservationAdditions.h"
#include "ZRFoundation/ZRProgressUpdateOperation.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSourceAdd.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"

#include <cmath>

using platform::ErrorPtr;
using platform::Value;

namespace {

// Constant-initialized: a subclass registered during static initialization
// builds this class's table before any QString here would be constructed.
constexpr QLatin1StringView NameKey("name");
constexpr QLatin1StringView ProgressMessageKey("progressMessage");
constexpr QLatin1StringView SecondaryProgressMessageKey("secondaryProgressMessage");
constexpr QLatin1StringView PercentCompleteKey("percentComplete");
constexpr QLatin1StringView KnowsPercentCompleteKey("knowsPercentComplete");
constexpr QLatin1StringView OperationResultKey("operationResult");
constexpr QLatin1StringView OperationErrorKey("operationError");
constexpr QLatin1StringView CanCancelKey("canCancel");
constexpr QLatin1StringView LoggerKey("logger");

// Waiting updates beyond this many are dropped.
constexpr std::size_t maxQueuedProgressUpdates = 1000;
// Fraction increments travel as fixed-point integers with 20 fraction bits.
constexpr double percentFixedPointScale = 1048576.0;
// Increments are merged into the channel once they add up to 1/4096: far
// below a visible step of a progress bar.
constexpr std::uint64_t percentPostingStep = 256;

} // namespace

const platform::Class& ZROperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZROperation>(QStringLiteral("ZROperation"))
            .attribute<&ZROperation::name, &ZROperation::setName>(NameKey)
            .attribute<&ZROperation::progressMessage, &ZROperation::setProgressMessage>(ProgressMessageKey)
            .attribute<&ZROperation::secondaryProgressMessage, &ZROperation::setSecondaryProgressMessage>(
                SecondaryProgressMessageKey)
            .attribute<&ZROperation::percentComplete, &ZROperation::setPercentComplete>(PercentCompleteKey)
            .attribute<&ZROperation::knowsPercentComplete, &ZROperation::setKnowsPercentComplete>(
                KnowsPercentCompleteKey)
            .attribute<&ZROperation::operationResult, &ZROperation::setOperationResult>(OperationResultKey)
            .attribute<&ZROperation::operationError, &ZROperation::setOperationError>(OperationErrorKey)
            .attribute<&ZROperation::canCancel, &ZROperation::setCanCancel>(CanCancelKey)
            .manualNotification(NameKey)
            .manualNotification(ProgressMessageKey)
            .manualNotification(SecondaryProgressMessageKey)
            .manualNotification(PercentCompleteKey)
            .manualNotification(KnowsPercentCompleteKey)
            .manualNotification(OperationResultKey)
            .manualNotification(OperationErrorKey)
            .manualNotification(CanCancelKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZROperation);

ZROperation::ZROperation() = default;

ZROperation::~ZROperation()
{
    // The channel's handler holds this weakly; drop the source with us.
    std::shared_ptr<platform::DispatchSourceAdd> source;
    {
        std::lock_guard lock(m_percentCompleteLock);
        source = std::move(m_percentCompleteIncrementSource);
    }
    if (source)
        source->cancel();
}

// ---- description

platform::ValueDictionary ZROperation::debugDictionary() const
{
    platform::ValueDictionary dictionary = baseDebugDictionary(*this);
    dictionary[NameKey] = Value(name());
    return dictionary;
}

QString ZROperation::descriptionWithLocale(const QLocale* locale, unsigned indent) const
{
    return describeDebugDictionary(*this, debugDictionary(), locale, indent);
}

QString ZROperation::description() const
{
    return descriptionWithLocale(nullptr, 0);
}

// ---- fields

namespace {

// Assigns under the mutex and tells observers outside it.
template <class Member, class V>
void assignLocked(platform::Object& object, std::mutex& mutex, Member& member, V&& value, const QString& key,
                  void (platform::Object::*will)(const QString&), void (platform::Object::*did)(const QString&))
{
    (object.*will)(key);
    {
        std::lock_guard lock(mutex);
        member = std::forward<V>(value);
    }
    (object.*did)(key);
}

} // namespace

#define ZR_ASSIGN(member, value, key)                                                               \
    assignLocked(*this, m_fieldsMutex, member, value, key, &platform::Object::willChangeValueForKey, \
                 &platform::Object::didChangeValueForKey)

QString ZROperation::name() const
{
    {
        std::lock_guard lock(m_fieldsMutex);
        if (!m_hasName)
            return className();
    }
    return Operation::name();
}

void ZROperation::setName(const QString& name)
{
    willChangeValueForKey(NameKey);
    {
        std::lock_guard lock(m_fieldsMutex);
        m_hasName = true;
    }
    Operation::setName(name);
    didChangeValueForKey(NameKey);
}

QString ZROperation::progressMessage() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_progressMessage;
}

void ZROperation::setProgressMessage(const QString& message)
{
    ZR_ASSIGN(m_progressMessage, message, ProgressMessageKey);
}

QString ZROperation::secondaryProgressMessage() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_secondaryProgressMessage;
}

void ZROperation::setSecondaryProgressMessage(const QString& message)
{
    ZR_ASSIGN(m_secondaryProgressMessage, message, SecondaryProgressMessageKey);
}

float ZROperation::percentComplete() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_percentComplete;
}

void ZROperation::setPercentComplete(float percentComplete)
{
    ZR_ASSIGN(m_percentComplete, percentComplete, PercentCompleteKey);
}

bool ZROperation::knowsPercentComplete() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_knowsPercentComplete;
}

void ZROperation::setKnowsPercentComplete(bool knows)
{
    ZR_ASSIGN(m_knowsPercentComplete, knows, KnowsPercentCompleteKey);
}

Value ZROperation::operationResult() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_operationResult;
}

void ZROperation::setOperationResult(const Value& result)
{
    ZR_ASSIGN(m_operationResult, result, OperationResultKey);
}

ErrorPtr ZROperation::operationError() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_operationError;
}

void ZROperation::setOperationError(const ErrorPtr& error)
{
    ZR_ASSIGN(m_operationError, error, OperationErrorKey);
}

bool ZROperation::canCancel() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_canCancel;
}

void ZROperation::setCanCancel(bool canCancel)
{
    ZR_ASSIGN(m_canCancel, canCancel, CanCancelKey);
}

std::shared_ptr<ZRLogger> ZROperation::logger() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_logger;
}

void ZROperation::setLogger(const std::shared_ptr<ZRLogger>& logger)
{
    ZR_ASSIGN(m_logger, logger, LoggerKey);
}

std::thread::id ZROperation::runningThread() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_runningThread;
}

// ---- cancellation and pause

void ZROperation::cancel()
{
    if (const auto child = subOperation())
        child->cancel();
    Operation::cancel();
}

bool ZROperation::shouldContinue() const
{
    return !isCancelled() && !operationError();
}

void ZROperation::blockIfPaused()
{
    // Asked per photo or file: no lock unless paused.
    if (!m_paused.load(std::memory_order_acquire))
        return;
    // The interface shows how far the work came before it stopped.
    postPendingPercentIncrements();
    m_pauseConditionLock.lockWhenCondition(0);
    m_pauseConditionLock.unlock();
}

bool ZROperation::isPaused() const
{
    return m_pauseConditionLock.condition() == 1;
}

void ZROperation::pause()
{
    if (isPaused()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to pause an operation that was already paused"));
    }
    if (const auto child = subOperation())
        child->pause();
    m_pauseConditionLock.lock();
    m_paused.store(true, std::memory_order_release);
    m_pauseConditionLock.unlockWithCondition(1);
}

void ZROperation::unpause()
{
    if (const auto child = subOperation())
        child->unpause();
    m_pauseConditionLock.lock();
    m_paused.store(false, std::memory_order_release);
    m_pauseConditionLock.unlockWithCondition(0);
}

ErrorPtr ZROperation::checkForCancellation()
{
    blockIfPaused();
    if (!isCancelled())
        return nullptr;
    const auto root = rootOperation();
    const QString description = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("ZROperation.cancelledError"), QStringLiteral("The %@ operation was cancelled by the user"),
        root ? root->name() : name());
    return errorWithDomainCodeDescriptionRecoverySuggestion(ZRErrorDomain, ZRUserCancelledErrorCode, description,
                                                            QString());
}

// ---- sub-operations

std::shared_ptr<ZROperation> ZROperation::sharedThis()
{
    return std::static_pointer_cast<ZROperation>(weak_from_this().lock());
}

std::shared_ptr<ZROperation> ZROperation::subOperation() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_subOperation;
}

std::shared_ptr<ZROperation> ZROperation::superOperation() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_superOperation.lock();
}

void ZROperation::setSubOperation(const std::shared_ptr<ZROperation>& operation)
{
    std::shared_ptr<ZROperation> previous;
    {
        std::lock_guard lock(m_fieldsMutex);
        previous = m_subOperation;
    }
    if (previous) {
        previous->setLogger(nullptr);
        std::lock_guard lock(previous->m_fieldsMutex);
        previous->m_superOperation.reset();
    }
    if (operation) {
        operation->setLogger(logger());
        std::lock_guard lock(operation->m_fieldsMutex);
        operation->m_superOperation = sharedThis();
    }
    std::lock_guard lock(m_fieldsMutex);
    m_subOperation = operation;
}

std::shared_ptr<ZROperation> ZROperation::rootOperation()
{
    auto root = sharedThis();
    if (!root)
        return nullptr;  // not held by a shared_ptr
    while (auto parent = root->superOperation())
        root = std::move(parent);
    return root;
}

Value ZROperation::performSubOperation(const std::shared_ptr<ZROperation>& operation)
{
    return performSubOperation(operation, 0.0f, nullptr);
}

Value ZROperation::performSubOperation(const std::shared_ptr<ZROperation>& child, float share, ErrorPtr* error)
{
    PLATFORM_ASSERT(child != nullptr);
    const bool knows = knowsPercentComplete();
    // The child's fraction last passed on; touched on the thread that changes
    // the child's fraction (the main thread) and read here after the run.
    auto lastPassed = std::make_shared<float>(0.0f);
    auto lastMutex = std::make_shared<std::mutex>();

    setSubOperation(child);

    std::weak_ptr<ZROperation> weakParent = sharedThis();
    addObserverForKeyPathIdentifierTask(*child, ProgressMessageKey, ProgressMessageKey,
                                        [weakParent](platform::Object& object, const platform::KeyValueChange&) {
                                            if (const auto parent = weakParent.lock())
                                                parent->updateProgressMessage(
                                                    static_cast<ZROperation&>(object).progressMessage());
                                        });
    addObserverForKeyPathIdentifierTask(
        *child, SecondaryProgressMessageKey, SecondaryProgressMessageKey,
        [weakParent](platform::Object& object, const platform::KeyValueChange&) {
            if (const auto parent = weakParent.lock())
                parent->setSecondaryProgressMessage(static_cast<ZROperation&>(object).secondaryProgressMessage());
        });
    addObserverForKeyPathIdentifierTask(
        *child, KnowsPercentCompleteKey, KnowsPercentCompleteKey,
        [weakParent, knows](platform::Object& object, const platform::KeyValueChange&) {
            if (knows)
                return;
            if (const auto parent = weakParent.lock())
                parent->setKnowsPercentComplete(static_cast<ZROperation&>(object).knowsPercentComplete());
        });
    addObserverForKeyPathIdentifierTask(
        *child, PercentCompleteKey, PercentCompleteKey,
        [weakParent, knows, share, lastPassed, lastMutex](platform::Object& object, const platform::KeyValueChange&) {
            const auto parent = weakParent.lock();
            if (!parent)
                return;
            const float current = static_cast<ZROperation&>(object).percentComplete();
            float delta;
            {
                std::lock_guard lock(*lastMutex);
                delta = current - *lastPassed;
                *lastPassed = current;
            }
            if (knows) {
                if (!parent->currentSegmentName().isNull())
                    parent->incrementSegmentPercentComplete(delta * share);
                else
                    parent->incrementPercentCompleteBy(delta * share);
            } else {
                parent->incrementPercentCompleteBy(delta);
            }
        });

    child->start();
    const ErrorPtr childError = child->operationError();

    for (const QString key : {ProgressMessageKey, SecondaryProgressMessageKey, KnowsPercentCompleteKey,
                              PercentCompleteKey})
        removeObserverForKeyPath(*child, key, key);

    const float rest = static_cast<float>((1.0 - static_cast<double>(child->percentComplete())) * share);
    if (!currentSegmentName().isNull())
        incrementSegmentPercentComplete(rest);
    else
        incrementPercentCompleteBy(rest);

    setSubOperation(nullptr);
    {
        std::lock_guard lock(m_fieldsMutex);
        m_knowsPercentComplete = knows;
    }
    if (error)
        *error = childError;
    return child->operationResult();
}

// ---- logging

ErrorPtr ZROperation::logError(const ErrorPtr& error)
{
    const auto log = logger();
    if (!log || !error || isUserCancelledError(error))
        return error;
    const QString suggestion = error->localizedRecoverySuggestion();
    if (!suggestion.isNull()) {
        log->logErrorString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("ZROperation.logErrorWithRecovery"), QStringLiteral("An error occurred (%ld): %@ (%@)"),
            static_cast<long>(error->code()), error->localizedDescription(), suggestion));
    } else {
        log->logErrorString(ZRLocalizedStringWithDefaultValue(QStringLiteral("ZROperation.logError"),
                                                              QStringLiteral("An error occurred (%ld): %@"),
                                                              static_cast<long>(error->code()),
                                                              error->localizedDescription()));
    }
    return nullptr;
}

void ZROperation::logErrorString(const QString& string)
{
    if (string.isNull())
        return;
    if (const auto log = logger())
        log->logErrorString(string);
}

void ZROperation::logInfoString(const QString& string)
{
    if (const auto log = logger())
        log->logInfoString(string);
}

void ZROperation::logDebugString(const QString& string)
{
    if (const auto log = logger())
        log->logDebugString(string);
}

void ZROperation::logDebugBlock(const std::function<QString()>& block)
{
    if (const auto log = logger())
        log->logDebugBlock(block);
}

// ---- progress messages

std::shared_ptr<platform::OperationQueue> ZROperation::progressUpdateQueue() const
{
    std::lock_guard lock(m_queueMutex);
    return m_progressUpdateQueue;
}

void ZROperation::updateProgressMessage(const QString& message)
{
    const auto self = sharedThis();
    if (!self)
        return;  // not shared: nothing could hold it while the update waits
    std::shared_ptr<platform::OperationQueue> queue;
    {
        std::lock_guard lock(m_queueMutex);
        if (!m_progressUpdateQueue) {
            m_progressUpdateQueue = platform::OperationQueue::create(QStringLiteral("ZROperation progress updates"));
            m_progressUpdateQueue->setMaxConcurrentOperationCount(1);
        }
        queue = m_progressUpdateQueue;
    }
    if (queue->operationCount() >= maxQueuedProgressUpdates)
        return;
    queue->addOperation(std::make_shared<ZRProgressUpdateOperation>(self, message, queue));
}

// ---- fraction done

void ZROperation::incrementPercentCompleteByNumber(const Value& number)
{
    const float increment = static_cast<float>(number.toDouble());
    std::lock_guard lock(m_percentCompleteLock);
    setPercentComplete(percentComplete() + increment);
}

void ZROperation::incrementPercentCompleteBy(float increment)
{
    if (!(increment > 0.0f))
        return;
    const auto units = static_cast<std::uint64_t>(std::floor(static_cast<double>(increment) * percentFixedPointScale));
    if (units == 0)
        return;
    if (m_pendingPercentIncrements.fetch_add(units, std::memory_order_relaxed) + units < percentPostingStep)
        return;
    postPendingPercentIncrements();
}

void ZROperation::postPendingPercentIncrements()
{
    if (m_pendingPercentIncrements.load(std::memory_order_relaxed) == 0)
        return;
    std::shared_ptr<platform::DispatchSourceAdd> source;
    {
        std::lock_guard lock(m_percentCompleteLock);
        if (!m_percentCompleteIncrementSource) {
            // Not shared, or torn down: the fraction is no longer delivered.
            const std::weak_ptr<ZROperation> weakSelf = sharedThis();
            if (weakSelf.expired() || m_finishedNormally) {
                m_pendingPercentIncrements.store(0, std::memory_order_relaxed);
                return;
            }
            m_percentCompleteIncrementSource = platform::DispatchSourceAdd::create(platform::DispatchQueue::main());
            const std::weak_ptr<platform::DispatchSourceAdd> weakSource = m_percentCompleteIncrementSource;
            m_percentCompleteIncrementSource->setEventHandler([weakSelf, weakSource](std::uint64_t sum) {
                if (const auto self = weakSelf.lock())
                    self->handlePercentSum(sum, weakSource);
            });
            m_percentCompleteIncrementSource->resume();
        }
        source = m_percentCompleteIncrementSource;
    }
    if (const std::uint64_t units = m_pendingPercentIncrements.exchange(0, std::memory_order_relaxed))
        source->mergeData(units);
}

void ZROperation::handlePercentSum(std::uint64_t sum, const std::weak_ptr<platform::DispatchSourceAdd>& source)
{
    // The main thread never waits for this lock: a worker holding it may be
    // notifying observers that wait for the main thread. When it is taken (a
    // worker adding an increment, or the main sequence tearing the channel
    // down), the sum goes back into the channel and comes round again; once
    // the channel is cancelled, it is dropped.
    std::unique_lock lock(m_percentCompleteLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (const auto channel = source.lock())
            channel->mergeData(sum);
        return;
    }
    if (isFinished() || !m_percentCompleteIncrementSource)
        return;
    setPercentComplete(percentComplete() + static_cast<float>(static_cast<double>(sum) / percentFixedPointScale));
}

void ZROperation::tearDownProgressDelivery()
{
    if (const auto queue = progressUpdateQueue()) {
        for (const auto& operation : queue->operations()) {
            operation->cancel();
            if (auto* update = dynamic_cast<ZRProgressUpdateOperation*>(operation.get()))
                update->setOperationToUpdate({});
        }
    }
    std::shared_ptr<platform::DispatchSourceAdd> source;
    {
        std::lock_guard lock(m_percentCompleteLock);
        source = std::move(m_percentCompleteIncrementSource);
        m_finishedNormally = true;
        if (source) {
            source->cancel();  // drops the handler
        }
    }
}

// ---- segments

std::uint64_t ZROperation::costForSegment(const QString& name) const
{
    std::lock_guard lock(m_fieldsMutex);
    const auto it = m_segments.find(name);
    return it == m_segments.end() ? 0 : it->second;
}

std::uint64_t ZROperation::totalSegmentCost() const
{
    std::lock_guard lock(m_fieldsMutex);
    std::uint64_t total = 0;
    for (const auto& [name, cost] : m_segments)
        total += cost;
    return total;
}

void ZROperation::addCost(std::uint64_t cost, const QString& name)
{
    std::lock_guard lock(m_fieldsMutex);
    m_segments[name] += cost;
}

void ZROperation::setCost(std::uint64_t cost, const QString& name)
{
    std::lock_guard lock(m_fieldsMutex);
    m_segments[name] = cost;
}

QString ZROperation::currentSegmentName() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_currentSegmentName;
}

void ZROperation::beginSegment(const QString& name)
{
    const float duration = static_cast<float>(costForSegment(name)) / static_cast<float>(totalSegmentCost());
    const float start = percentComplete();
    std::lock_guard lock(m_fieldsMutex);
    m_currentSegmentName = name.isNull() ? QStringLiteral("") : name;
    m_segmentDuration = duration;
    m_segmentStartPercentComplete = start;
    m_segmentPercentCompleteMarker = start;
}

void ZROperation::endSegment(const QString& /*name*/)
{
    float rest = 0.0f;
    {
        std::lock_guard lock(m_fieldsMutex);
        const float end = m_segmentStartPercentComplete + m_segmentDuration;
        if (m_segmentPercentCompleteMarker < end)
            rest = end - m_segmentPercentCompleteMarker;
        m_currentSegmentName = QString();
    }
    incrementPercentCompleteBy(rest);
    postPendingPercentIncrements();
}

void ZROperation::incrementSegmentPercentComplete(float increment)
{
    float scaled;
    {
        std::lock_guard lock(m_fieldsMutex);
        const bool hasSegment = !m_currentSegmentName.isNull();
        if (!hasSegment) {
            platform::Exception::raise(platform::Exception::InternalInconsistency,
                                       QStringLiteral("Invalid parameter not satisfying: currentSegmentName != nil"));
        }
        scaled = m_segmentDuration * increment;
        m_segmentPercentCompleteMarker += scaled;
    }
    incrementPercentCompleteBy(scaled);
}

// ---- completion and main sequence

void ZROperation::setMainThreadCompletionBlock(std::function<void()> block)
{
    if (!block) {
        setCompletionBlock(nullptr);
        return;
    }
    setCompletionBlock([block = std::move(block)] { platform::MainQueue::async(block); });
}

Value ZROperation::performOperationWithError(ErrorPtr* /*error*/)
{
    platform::Exception::raise(platform::Exception::InternalInconsistency,
                               platform::format(QStringLiteral("ZROperation subclass %@ must override "
                                                               "performOperationWithError method"),
                                                className()));
}

void ZROperation::main()
{
    {
        std::lock_guard lock(m_fieldsMutex);
        m_runningThread = std::this_thread::get_id();
    }
    try {
        calculateSegmentCosts();
        ErrorPtr error;
        Value result = performOperationWithError(&error);
        setOperationResult(result);
        setOperationError(error);
        postPendingPercentIncrements();
        tearDownProgressDelivery();
    } catch (const platform::Exception& exception) {
        setOperationError(errorWithDomainCodeDescriptionRecoverySuggestion(ZRErrorDomain, ZRCaughtExceptionErrorCode,
                                                                           exception.reason(), QString()));
        cleanupAfterCaughtException();
    } catch (const std::exception& exception) {
        setOperationError(errorWithDomainCodeDescriptionRecoverySuggestion(
            ZRErrorDomain, ZRCaughtExceptionErrorCode, QString::fromLocal8Bit(exception.what()), QString()));
        cleanupAfterCaughtException();
    }
    std::lock_guard lock(m_fieldsMutex);
    m_runningThread = std::thread::id();
}
