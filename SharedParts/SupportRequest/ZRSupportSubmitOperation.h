#pragma once

// Sends a support request: runs on the request's submission queue over a copy
// of the request (ZRSupportRequest::submissionCopy()), which it alone uses.
//
// Steps, on one worker thread, each only while no error has occurred and the
// operation is not cancelled (a cancellation also aborts a transfer under
// way and becomes ZRErrorDomain 1002):
//   0. the support URL (defaults "ZRSupportRequestURL") must be an https URL;
//      a missing one is error 4000 "Tried to do HTTP post to nil URL", an
//      http one is refused before anything is sent;
//   1. gather ("Gathering files…"): the file entries' preparatory operations
//      run side by side; their errors are ignored; the further paths they
//      report are collected;
//   2. the paths to send in bulk: collectFilesToCompress() and the gathered
//      ones, those without a file left out;
//   3. with any left: read the support configuration (an error before
//      anything is sent when it is missing or incomplete), compress them
//      ("Compressing files…") into a private folder made with mkdtemp, and
//      upload the archive ("Sending attachments…" with a percentage);
//   4. post the form ("Sending request…"): "name", "email", "subject",
//      "message" (with a final "\n"), "appName", one attachment per
//      collectFilesToAttach() path with a file, and "uploadFilename" after
//      an upload;
//   5. the private folder is removed; an exception raised by a step is error
//      4000 "Support submission failed" with its reason as suggestion.
// Progress ("progressMessage", "knowsPercentComplete", "percentComplete")
// changes on the main thread, where the request mirrors it for the window;
// submissionError() is the outcome once finished, none on success.

#include "SharedParts/SupportRequest/ZRSupportTransferSettings.h"

#include "ZRFoundation/ZROperation.h"

#include <QtCore/QStringList>

#include <memory>
#include <mutex>

namespace platform {
class Operation;
} // namespace platform

class ZRSupportRequest;

class ZRSupportSubmitOperation : public ZROperation
{
    PLATFORM_OBJECT(ZRSupportSubmitOperation, ZROperation)

public:
    explicit ZRSupportSubmitOperation(std::shared_ptr<ZRSupportRequest> supportRequest);
    ~ZRSupportSubmitOperation() override;

    // The copy being sent.
    const std::shared_ptr<ZRSupportRequest>& supportRequest() const { return m_supportRequest; }
    platform::ErrorPtr submissionError() const { return operationError(); }

    // Time limits and TLS of the upload and the post.
    void setTransferSettings(const ZRSupportTransferSettings& settings) { m_settings = settings; }
    const ZRSupportTransferSettings& transferSettings() const { return m_settings; }

    // "photolabinc-2011-05-12-093000.tar.bz2" for "Photo Lab, Inc." at that local time.
    static QString objectNameForCustomer(const QString& customerName, const QDateTime& localTime);

    // The steps (see above), each on the operation's thread.
    QStringList evaluateFileSpecs();
    QString compressFiles(const QStringList& paths, platform::ErrorPtr* error);
    QString uploadArchive(const QString& archivePath, platform::ErrorPtr* error);
    platform::ErrorPtr postSupportRequestWithUploadURL(const QString& uploadURLString);

    void cancel() override;

protected:
    // Progress for the window, set on the main thread; with `wait` the call
    // returns once the main thread has applied it.
    void setProgressOnMainThread(const QString& message, bool knowsPercentComplete, float percentComplete,
                                 bool wait);
    void setPercentCompleteOnMainThread(float percentComplete, bool wait);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    platform::ErrorPtr cancellationError() const;

    std::shared_ptr<ZRSupportRequest> m_supportRequest;
    ZRSupportTransferSettings m_settings;
    QString m_privateFolder;
    std::mutex m_stepMutex;
    std::shared_ptr<platform::Operation> m_currentStep;  // cancelled with the submission
};
