#pragma once

// Copies a file or folder as a background task, with the copy engine of
// Platform/Files (FileCopy.h): a preflight that totals the bytes, progress as
// the bytes go, cancellation between slices of data. The duplicating task
// runs one per library and reads lastKnownBytesCopied() and
// totalBytesToCopy() when it reports progress or words a copy error.
//
// The copy reports its stages to handleFileCopyCallback(): 1 preflight done,
// 2 copying, 3 complete (with a non-zero status when it failed: the Carbon
// statuses of FileCopy.h, no room -1429, missing source -43, existing
// destination -48, or -36 with the POSIX error underneath).
//
// Option DoNotWait returns at once; the copy goes on on a thread of its own,
// which keeps the operation alive until the completion report, so no report
// reaches an operation that has gone.

#include "ZRFoundation/ZROperation.h"

#include <QtCore/QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CUFileCopyOperation;

class CUFileCopyOperationDelegate
{
public:
    virtual ~CUFileCopyOperationDelegate() = default;
    // After each progress update, on the copying thread.
    virtual void fileCopyOperationDidUpdate(CUFileCopyOperation& operation) = 0;
};

class CUFileCopyOperation : public ZROperation
{
    PLATFORM_OBJECT(CUFileCopyOperation, ZROperation)

public:
    // Option bits.
    static constexpr std::int32_t OverwriteDestination = 1;
    static constexpr std::int32_t CreateDestinationFolder = 2;
    static constexpr std::int32_t SkipPreflight = 4;
    static constexpr std::int32_t DoNotWait = 8;

    // Keys of the status dictionary.
    static const QString BytesCompleteKey;  // "bytesComplete"
    static const QString TotalBytesKey;     // "totalBytes"

    // Stages of a report.
    static constexpr std::uint32_t StageNotStarted = 0;
    static constexpr std::uint32_t StagePreflighting = 1;
    static constexpr std::uint32_t StageCopying = 2;
    static constexpr std::uint32_t StageComplete = 3;

    // Status of a failure that has no Carbon status of its own (an I/O error).
    static constexpr std::int32_t GeneralFailureStatus = -36;

    CUFileCopyOperation(QString sourcePath, QString destinationPath, std::int32_t options);
    ~CUFileCopyOperation() override;

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // Digests one status report of the copy.
    void handleFileCopyCallback(const QString& itemPath, std::uint32_t stage, std::int32_t status,
                                const platform::ValueDictionary& statusDictionary);

    const QString& sourcePath() const { return m_sourcePath; }
    const QString& destinationPath() const { return m_destinationPath; }
    std::int32_t fileCopyOptions() const { return m_options; }
    double updateInterval() const { return m_updateInterval; }
    void setUpdateInterval(double seconds) { m_updateInterval = seconds; }
    // Not owned: held weakly.
    void setDelegate(const std::shared_ptr<CUFileCopyOperationDelegate>& delegate);
    std::uint32_t lastKnownStage() const;
    std::int64_t lastKnownBytesCopied() const;
    void setLastKnownBytesCopied(std::int64_t bytes);
    std::int64_t totalBytesToCopy() const;
    void setTotalBytesToCopy(std::int64_t bytes);

    // With DoNotWait: blocks until the completion report has been digested
    // or the time (milliseconds) is up; true when it has.
    bool waitForCompletion(int milliseconds);

    // Makes starting the background copy fail, as when no thread can be had.
    static void setBackgroundStartFailsForTesting(bool fails);

private:
    void runCopy();

    const QString m_sourcePath;
    const QString m_destinationPath;
    const std::int32_t m_options;
    double m_updateInterval = 0.1;
    std::weak_ptr<CUFileCopyOperationDelegate> m_delegate;

    mutable std::mutex m_stateMutex;
    std::condition_variable m_completed;
    std::uint32_t m_lastKnownStage = StageNotStarted;
    std::int64_t m_lastKnownBytesCopied = 0;
    std::int64_t m_totalBytesToCopy = 0;
};
