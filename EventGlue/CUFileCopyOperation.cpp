#include "EventGlue/CUFileCopyOperation.h"

#include "Platform/Files/FileCopy.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Class.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> fileCopyBackgroundStartFails{false};

} // namespace

const QString CUFileCopyOperation::BytesCompleteKey = QStringLiteral("bytesComplete");
const QString CUFileCopyOperation::TotalBytesKey = QStringLiteral("totalBytes");

const platform::Class& CUFileCopyOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CUFileCopyOperation>(QStringLiteral("CUFileCopyOperation")));
    return cls;
}

CUFileCopyOperation::CUFileCopyOperation(QString sourcePath, QString destinationPath, std::int32_t options)
    : m_sourcePath(std::move(sourcePath))
    , m_destinationPath(std::move(destinationPath))
    , m_options(options)
{
}

CUFileCopyOperation::~CUFileCopyOperation() = default;

void CUFileCopyOperation::setBackgroundStartFailsForTesting(bool fails)
{
    fileCopyBackgroundStartFails = fails;
}

void CUFileCopyOperation::setDelegate(const std::shared_ptr<CUFileCopyOperationDelegate>& delegate)
{
    std::lock_guard lock(m_stateMutex);
    m_delegate = delegate;
}

std::uint32_t CUFileCopyOperation::lastKnownStage() const
{
    std::lock_guard lock(m_stateMutex);
    return m_lastKnownStage;
}

std::int64_t CUFileCopyOperation::lastKnownBytesCopied() const
{
    std::lock_guard lock(m_stateMutex);
    return m_lastKnownBytesCopied;
}

void CUFileCopyOperation::setLastKnownBytesCopied(std::int64_t bytes)
{
    std::lock_guard lock(m_stateMutex);
    m_lastKnownBytesCopied = bytes;
}

std::int64_t CUFileCopyOperation::totalBytesToCopy() const
{
    std::lock_guard lock(m_stateMutex);
    return m_totalBytesToCopy;
}

void CUFileCopyOperation::setTotalBytesToCopy(std::int64_t bytes)
{
    std::lock_guard lock(m_stateMutex);
    m_totalBytesToCopy = bytes;
}

bool CUFileCopyOperation::waitForCompletion(int milliseconds)
{
    std::unique_lock lock(m_stateMutex);
    return m_completed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [&] { return m_lastKnownStage == StageComplete; });
}

platform::Value CUFileCopyOperation::performOperationWithError(platform::ErrorPtr* error)
{
    {
        std::lock_guard lock(m_stateMutex);
        m_lastKnownStage = StageNotStarted;
    }
    setKnowsPercentComplete(false);
    setOperationError(nullptr);
    if (m_options & CreateDestinationFolder) {
        platform::FileManager manager;
        QString folder = m_destinationPath;
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        folder = folder.left(std::max<qsizetype>(folder.lastIndexOf(u'/'), 1));
        if (platform::ErrorPtr failure = createDirectoryAtPath(manager, folder)) {
            platform::setError(error, failure);
            return {};
        }
    }
    if (m_options & DoNotWait) {
        // The copy thread holds the operation until its completion report.
        auto self = std::static_pointer_cast<CUFileCopyOperation>(shared_from_this());
        try {
            if (fileCopyBackgroundStartFails)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            std::thread([self] { self->runCopy(); }).detach();
        } catch (const std::system_error& failure) {
            platform::setError(error, appError(-1, ZRLocalizedStringWithDefaultValue(
                                                       QStringLiteral("CUFileCopyOperation.createOperationError"),
                                                       QStringLiteral("Could not create file operation object"))));
        }
        return {};
    }
    runCopy();
    platform::setError(error, operationError());
    return {};
}

void CUFileCopyOperation::runCopy()
{
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_updateInterval));
    Clock::time_point lastReport;
    bool preflightReported = false;

    platform::CopyOptions options;
    options.existing = (m_options & OverwriteDestination) ? platform::ExistingDestination::Replace
                                                          : platform::ExistingDestination::Fail;
    options.preflight = !(m_options & SkipPreflight);
    std::uint64_t lastBytes = 0;
    std::optional<std::uint64_t> lastTotal;
    options.progress = [&](const platform::CopyProgress& progress) {
        lastBytes = progress.bytesCopied;
        lastTotal = progress.totalBytes;
        platform::ValueDictionary status;
        status[BytesCompleteKey] = platform::Value::unsignedInteger(progress.bytesCopied);
        if (progress.totalBytes)
            status[TotalBytesKey] = platform::Value::unsignedInteger(*progress.totalBytes);
        if (!preflightReported && options.preflight) {
            preflightReported = true;
            handleFileCopyCallback(m_sourcePath, StagePreflighting, 0, status);
            return;
        }
        const Clock::time_point now = Clock::now();
        if (lastReport != Clock::time_point() && now - lastReport < interval)
            return;
        lastReport = now;
        handleFileCopyCallback(m_sourcePath, StageCopying, 0, status);
    };
    options.isCancelled = [this] { return isCancelled(); };

    platform::ErrorPtr failure;
    const bool copied = platform::copyItem(m_sourcePath, m_destinationPath, options, &failure);
    platform::ValueDictionary status;
    status[BytesCompleteKey] = platform::Value::unsignedInteger(lastBytes);
    if (lastTotal)
        status[TotalBytesKey] = platform::Value::unsignedInteger(*lastTotal);
    if (copied) {
        handleFileCopyCallback(m_sourcePath, StageCopying, 0, status);
        handleFileCopyCallback(m_sourcePath, StageComplete, 0, status);
        return;
    }
    if (failure->domain() == platform::POSIXErrorDomain && failure->code() == ECANCELED) {
        setOperationError(checkForCancellation());
        if (!operationError())  // cancelled from inside the copy engine only
            setOperationError(failure);
        std::lock_guard lock(m_stateMutex);
        m_lastKnownStage = StageComplete;
        m_completed.notify_all();
        return;
    }
    const std::int32_t code = failure->domain() == platform::OSStatusErrorDomain
        ? std::int32_t(failure->code())
        : GeneralFailureStatus;
    const QString itemPath = failure->userInfo().count(platform::FilePathErrorKey)
        ? failure->userInfo().at(platform::FilePathErrorKey).toString()
        : m_sourcePath;
    handleFileCopyCallback(itemPath, StageComplete, code, status);
    // The engine's own error lies underneath.
    if (platform::ErrorPtr general = operationError()) {
        platform::ValueDictionary info = general->userInfo();
        info[platform::UnderlyingErrorKey] = platform::Error::valueFromError(
            failure->domain() == platform::OSStatusErrorDomain && failure->underlyingError() ? failure->underlyingError()
                                                                                              : failure);
        setOperationError(general->copyWithUserInfo(std::move(info)));
    }
}

void CUFileCopyOperation::handleFileCopyCallback(const QString& itemPath, std::uint32_t stage, std::int32_t status,
                                                 const platform::ValueDictionary& statusDictionary)
{
    const auto number = [&](const QString& key) -> std::optional<std::int64_t> {
        const auto found = statusDictionary.find(key);
        if (found == statusDictionary.end())
            return std::nullopt;
        return std::int64_t(found->second.toUInt64());
    };
    std::uint32_t previousStage;
    {
        std::lock_guard lock(m_stateMutex);
        previousStage = m_lastKnownStage;
    }
    if (status != 0) {
        setTotalBytesToCopy(number(TotalBytesKey).value_or(0));
        setOperationError(carbonError(
            status, ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("CUFileCopyOperation.generalError"),
                        QStringLiteral("The file at %@ could not be copied because an error occurred (%d)"), itemPath,
                        status)));
    } else {
        if (stage == StagePreflighting && previousStage == StageNotStarted)
            updateProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("CUFileCopyOperation.progress.preparingToCopy"), QStringLiteral("Preparing to copy…")));
        if (stage == StageCopying) {
            if (previousStage != StageCopying) {
                const auto total = number(TotalBytesKey);
                logInfoString(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("CUFileCopyOperation.preflightDone"),
                    QStringLiteral("Preflight done, %@ required to perform copy"),
                    ZRStorageSizeFormatter::storageSizeStringForBytes(std::uint64_t(total.value_or(0)))));
                setKnowsPercentComplete(total.has_value());
            }
            if (knowsPercentComplete()) {
                const std::int64_t bytes = number(BytesCompleteKey).value_or(0);
                const std::int64_t total = number(TotalBytesKey).value_or(0);
                if (total > 0)
                    incrementPercentCompleteBy(float(double(bytes - lastKnownBytesCopied()) / double(total)));
                setLastKnownBytesCopied(bytes);
                setTotalBytesToCopy(total);
                std::shared_ptr<CUFileCopyOperationDelegate> delegate;
                {
                    std::lock_guard lock(m_stateMutex);
                    delegate = m_delegate.lock();
                }
                if (delegate)
                    delegate->fileCopyOperationDidUpdate(*this);
            }
        }
        setOperationError(checkForCancellation());
    }
    std::lock_guard lock(m_stateMutex);
    m_lastKnownStage = stage;
    if (stage == StageComplete)
        m_completed.notify_all();
}
