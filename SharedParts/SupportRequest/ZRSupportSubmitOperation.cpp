#include "SharedParts/SupportRequest/ZRSupportSubmitOperation.h"

#include "SharedParts/SupportRequest/ZRAmazonS3UploadOperation.h"
#include "SharedParts/SupportRequest/ZRCompressFilesOperation.h"
#include "SharedParts/SupportRequest/ZRHTTPPostOperation.h"
#include "SharedParts/SupportRequest/ZRSupportConfiguration.h"
#include "SharedParts/SupportRequest/ZRSupportRequest.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdlib>

const platform::Class& ZRSupportSubmitOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRSupportSubmitOperation>(QStringLiteral("ZRSupportSubmitOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRSupportSubmitOperation);

namespace zrsupportsubmitoperation {

QString text(const char* key, const char* english)
{
    return ZRLocalizedStringWithDefaultValue(QString::fromLatin1(key), QString::fromUtf8(english));
}

// A private folder for the archive: nobody else can put a link where it is written.
QString makePrivateFolder(platform::ErrorPtr* error)
{
    QByteArray pattern =
        QFile::encodeName(QDir(platform::StandardPaths::temporaryFolder()).filePath(QStringLiteral("com.quillfen.Varnel.support.XXXXXX")));
    if (!::mkdtemp(pattern.data())) {
        platform::setError(error, errnoError(errno, QStringLiteral("Could not make a folder for the support archive")));
        return QString();
    }
    return QFile::decodeName(pattern);
}

} // namespace zrsupportsubmitoperation

ZRSupportSubmitOperation::ZRSupportSubmitOperation(std::shared_ptr<ZRSupportRequest> supportRequest)
    : m_supportRequest(std::move(supportRequest))
{
}

ZRSupportSubmitOperation::~ZRSupportSubmitOperation() = default;

void ZRSupportSubmitOperation::setProgressOnMainThread(const QString& message, bool knowsPercentComplete,
                                                       float percentComplete, bool wait)
{
    std::weak_ptr<ZRSupportSubmitOperation> weakThis =
        std::static_pointer_cast<ZRSupportSubmitOperation>(shared_from_this());
    auto apply = [weakThis, message, knowsPercentComplete, percentComplete] {
        if (auto self = weakThis.lock()) {
            self->setProgressMessage(message);
            self->setPercentComplete(percentComplete);
            self->setKnowsPercentComplete(knowsPercentComplete);
        }
    };
    if (wait)
        platform::MainQueue::sync(apply);
    else
        platform::MainQueue::async(apply);
}

void ZRSupportSubmitOperation::setPercentCompleteOnMainThread(float percentComplete, bool wait)
{
    std::weak_ptr<ZRSupportSubmitOperation> weakThis =
        std::static_pointer_cast<ZRSupportSubmitOperation>(shared_from_this());
    auto apply = [weakThis, percentComplete] {
        if (auto self = weakThis.lock())
            self->setPercentComplete(percentComplete);
    };
    if (wait)
        platform::MainQueue::sync(apply);
    else
        platform::MainQueue::async(apply);
}

platform::ErrorPtr ZRSupportSubmitOperation::cancellationError() const
{
    return platform::Error::create(ZRErrorDomain, 1002,
                                   {{platform::LocalizedDescriptionKey,
                                     platform::Value(QStringLiteral("The support request was cancelled"))}});
}

void ZRSupportSubmitOperation::cancel()
{
    ZROperation::cancel();
    std::lock_guard lock(m_stepMutex);
    if (m_currentStep)
        m_currentStep->cancel();
}

QString ZRSupportSubmitOperation::objectNameForCustomer(const QString& customerName, const QDateTime& localTime)
{
    QString name;
    for (const QChar c : customerName.toLower()) {
        if (!c.isSpace() && !c.isPunct())
            name += c;
    }
    return QStringLiteral("%1-%2.tar.bz2").arg(name, localTime.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

QStringList ZRSupportSubmitOperation::evaluateFileSpecs()
{
    setProgressOnMainThread(zrsupportsubmitoperation::text("ZRSupportSubmitOperation.progress.gatheringFiles",
                                                           "Gathering files…"),
                            false, 0.0f, false);
    auto queue = platform::OperationQueue::create(QStringLiteral("ZRSupportSubmitOperation.gathering"));
    queue->setSuspended(true);
    QStringList further;
    std::vector<std::shared_ptr<platform::Operation>> operations;
    for (const auto& spec : m_supportRequest->fileSpecs()) {
        QStringList outputs;
        for (const auto& operation : m_supportRequest->operationsForFileSpec(*spec, &outputs)) {
            operations.push_back(operation);
            queue->addOperation(operation);
        }
        further += outputs;
    }
    queue->setSuspended(false);
    // Their errors are not examined: the data files are collected either way.
    for (const auto& operation : operations)
        operation->waitUntilFinished();
    return further;
}

QString ZRSupportSubmitOperation::compressFiles(const QStringList& paths, platform::ErrorPtr* error)
{
    platform::ErrorPtr folderError;
    m_privateFolder = zrsupportsubmitoperation::makePrivateFolder(&folderError);
    if (folderError) {
        platform::setError(error, folderError);
        return QString();
    }
    const QString identifier = platform::Bundle::main()->bundleIdentifier().isEmpty()
                                   ? QStringLiteral("com.quillfen.Varnel")
                                   : platform::Bundle::main()->bundleIdentifier();
    const QString archivePath =
        QDir(m_privateFolder).filePath(QStringLiteral("%1.support_request_archive.tar.bz2").arg(identifier));
    setProgressOnMainThread(zrsupportsubmitoperation::text("ZRSupportSubmitOperation.progress.compressingFiles",
                                                           "Compressing files…"),
                            false, 0.0f, true);
    auto compress = std::make_shared<ZRCompressFilesOperation>(paths, archivePath);
    {
        std::lock_guard lock(m_stepMutex);
        m_currentStep = compress;
    }
    if (isCancelled())
        compress->cancel();
    compress->start();
    {
        std::lock_guard lock(m_stepMutex);
        m_currentStep.reset();
    }
    if (const platform::ErrorPtr compressError = compress->compressError()) {
        platform::setError(error, compressError);
        return QString();
    }
    return archivePath;
}

QString ZRSupportSubmitOperation::uploadArchive(const QString& archivePath, platform::ErrorPtr* error)
{
    platform::ErrorPtr configurationError;
    const auto configuration =
        ZRSupportConfiguration::load(ZRSupportRequest::supportConfigurationPath(), &configurationError);
    if (!configuration) {
        platform::setError(error, configurationError);
        return QString();
    }
    // The wall-clock time of the system's zone, as the object name shows it.
    const QDateTime now =
        QDateTime::currentDateTimeUtc().addSecs(platform::TimeZone::system().secondsFromGMT());
    auto upload = std::make_shared<ZRAmazonS3UploadOperation>(configuration->accessKeyID, configuration->secretAccessKey,
                                                              archivePath, configuration->bucket,
                                                              objectNameForCustomer(m_supportRequest->customerName(), now));
    upload->setEndpoint(configuration->endpoint);
    upload->setRegion(configuration->region);
    upload->setTransferSettings(m_settings);
    setProgressOnMainThread(zrsupportsubmitoperation::text("ZRSupportSubmitOperation.progress.sendingAttachments",
                                                           "Sending attachments…"),
                            true, 0.0f, false);
    std::weak_ptr<ZRAmazonS3UploadOperation> weakUpload = upload;
    auto observation = platform::observe(*upload, QStringLiteral("bytesUploaded"), {},
                                         [this, weakUpload](platform::Object&, const platform::KeyValueChange&) {
                                             auto step = weakUpload.lock();
                                             if (!step || step->totalBytesToUpload() <= 0)
                                                 return;
                                             setPercentCompleteOnMainThread(float(step->bytesUploaded())
                                                                                / float(step->totalBytesToUpload()),
                                                                            true);
                                         });
    {
        std::lock_guard lock(m_stepMutex);
        m_currentStep = upload;
    }
    if (isCancelled())
        upload->cancel();
    upload->start();
    {
        std::lock_guard lock(m_stepMutex);
        m_currentStep.reset();
    }
    observation.reset();
    if (const platform::ErrorPtr uploadError = upload->uploadError()) {
        platform::setError(error, uploadError);
        return QString();
    }
    return upload->uploadURLString();
}

platform::ErrorPtr ZRSupportSubmitOperation::postSupportRequestWithUploadURL(const QString& uploadURLString)
{
    const QUrl url(platform::UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("ZRSupportRequestURL")));
    auto post = std::make_shared<ZRHTTPPostOperation>(url);
    post->setTransferSettings(m_settings);
    setProgressOnMainThread(zrsupportsubmitoperation::text("ZRSupportSubmitOperation.progress.sendingRequest",
                                                           "Sending request…"),
                            false, 0.0f, false);
    const auto& request = *m_supportRequest;
    post->addString(request.customerName(), QStringLiteral("name"));
    post->addString(request.emailAddress(), QStringLiteral("email"));
    post->addString(request.subject(), QStringLiteral("subject"));
    post->addString(request.message() + u'\n', QStringLiteral("message"));
    post->addString(platform::Bundle::main()->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(),
                    QStringLiteral("appName"));
    for (const QString& path : m_supportRequest->collectFilesToAttach())
        post->addAttachmentAtPath(path, QFileInfo(path).fileName());
    if (!uploadURLString.isEmpty())
        post->addString(QUrl(uploadURLString).fileName(), QStringLiteral("uploadFilename"));
    {
        std::lock_guard lock(m_stepMutex);
        m_currentStep = post;
    }
    if (isCancelled())
        post->cancel();
    post->start();
    {
        std::lock_guard lock(m_stepMutex);
        m_currentStep.reset();
    }
    return post->postError();
}

platform::Value ZRSupportSubmitOperation::performOperationWithError(platform::ErrorPtr* error)
{
    platform::ErrorPtr result;
    try {
        // Both addresses are checked before anything is sent.
        const QString supportURL =
            platform::UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("ZRSupportRequestURL"));
        if (supportURL.isEmpty() || !QUrl(supportURL).isValid())
            platform::Exception::raise(platform::Exception::InvalidArgument, QStringLiteral("Tried to do HTTP post to nil URL"));
        if (QUrl(supportURL).scheme() != QLatin1String("https"))
            result = errorWithDescription(QStringLiteral("The support request is sent only over https"));

        QStringList gathered;
        if (!result)
            gathered = evaluateFileSpecs();
        QStringList bulk = result ? QStringList() : m_supportRequest->collectFilesToCompress() + gathered;
        for (qsizetype i = bulk.size() - 1; i >= 0; --i) {
            if (!QFileInfo::exists(bulk[i]))
                bulk.removeAt(i);
        }
        QString uploadURL;
        if (!result && isCancelled())
            result = cancellationError();
        if (!result && !bulk.isEmpty()) {
            const QString archive = compressFiles(bulk, &result);
            if (!result && isCancelled())
                result = cancellationError();
            if (!result)
                uploadURL = uploadArchive(archive, &result);
        }
        if (!result && isCancelled())
            result = cancellationError();
        if (!result)
            result = postSupportRequestWithUploadURL(uploadURL);
    } catch (const platform::Exception& exception) {
        result = errorWithDomainCodeDescriptionRecoverySuggestion(
            ZRErrorDomain, 4000,
            zrsupportsubmitoperation::text("ZRSupportSubmitOperation.submissionError", "Support submission failed"),
            exception.reason());
    }
    if (!m_privateFolder.isEmpty())
        QDir(m_privateFolder).removeRecursively();
    platform::setError(error, result);
    return {};
}
