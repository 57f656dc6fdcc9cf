#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"
#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLOperationLock.h"
#include "Varnel/Source/Catalogue/VLPluginWatcher.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"
#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/CUAdditions.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "ZRFoundation/ZRBundleAdditions.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRPassAllLogFilter.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <atomic>
#include <chrono>

const QString VLErrorDomain = QStringLiteral("com.quillfen.Varnel");

namespace vloperation {

// Constant-initialized, as subclasses registered during static initialization
// build this class's table first.
constexpr QLatin1StringView LocalizedTitleKey("localizedTitle");

// Releases the lock when main() leaves, also through an exception.
class LockRelease
{
public:
    explicit LockRelease(std::shared_ptr<VLOperation> operation)
        : m_operation(std::move(operation))
    {
    }
    ~LockRelease()
    {
        if (m_operation)
            VLOperationLock::defaultLock()->releaseLockForOperation(m_operation);
    }
    LockRelease(const LockRelease&) = delete;
    LockRelease& operator=(const LockRelease&) = delete;

private:
    std::shared_ptr<VLOperation> m_operation;
};

// Whether the error, or one beneath it, has this code in the application's domain.
bool hasErrorCode(platform::ErrorPtr error, std::int64_t code)
{
    for (; error; error = error->underlyingError())
        if (error->code() == code && error->domain() == VLErrorDomain)
            return true;
    return false;
}

QString versionText(const std::shared_ptr<const ZRVersionNumber>& version)
{
    return version ? version->versionString() : QString();
}

constexpr double DefaultPluginLoadTimeout = 120.0;
std::atomic<double> pluginLoadTimeout{DefaultPluginLoadTimeout};

// Lends the watcher a logger for as long as it lives, also through an exception.
class LentLogger
{
public:
    LentLogger(std::shared_ptr<VLPluginWatcher> watcher, std::shared_ptr<ZRLogger> logger)
        : m_watcher(std::move(watcher))
    {
        m_watcher->setLogger(std::move(logger));
    }
    ~LentLogger() { m_watcher->setLogger(nullptr); }
    LentLogger(const LentLogger&) = delete;
    LentLogger& operator=(const LentLogger&) = delete;

private:
    std::shared_ptr<VLPluginWatcher> m_watcher;
};

// Puts the thread's file manager in mock mode for the body's run when the task
// asks, and back out afterwards unless it was in mock mode before (a task run
// inside a mocked parent leaves the parent's mode alone).
class MockSwitch
{
public:
    explicit MockSwitch(bool useMock)
        : m_fileManager(VLFileManager::currentThreadFileManager())
        , m_wasMock(m_fileManager.mockFilesystem())
    {
        if (useMock)
            m_fileManager.setMockFilesystem(true);
    }
    ~MockSwitch()
    {
        if (!m_wasMock)
            m_fileManager.setMockFilesystem(false);
    }
    MockSwitch(const MockSwitch&) = delete;
    MockSwitch& operator=(const MockSwitch&) = delete;

private:
    VLFileManager& m_fileManager;
    const bool m_wasMock;
};

} // namespace vloperation

VLOperationDelegate::~VLOperationDelegate() = default;

VLListItemDelegate::~VLListItemDelegate() = default;

const platform::Class& VLOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLOperation>(QStringLiteral("VLOperation"))
            .attribute<&VLOperation::localizedTitle, &VLOperation::setLocalizedTitle>(vloperation::LocalizedTitleKey)
            .manualNotification(vloperation::LocalizedTitleKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLOperation);

VLOperation::VLOperation() = default;

VLOperation::~VLOperation() = default;

std::shared_ptr<platform::OperationQueue> VLOperation::sharedQueue()
{
    // A function-local static is made once even when several threads ask at once.
    static const std::shared_ptr<platform::OperationQueue> queue = [] {
        auto made = platform::OperationQueue::create(QStringLiteral("VLOperation.sharedQueue"));
        made->setMaxConcurrentOperationCount(platform::OperationQueue::UnlimitedConcurrentOperationCount);
        return made;
    }();
    return queue;
}

void VLOperation::startInBackground()
{
    sharedQueue()->addOperation(std::static_pointer_cast<platform::Operation>(shared_from_this()));
}

std::shared_ptr<VLOperation> VLOperation::sharedVLOperation()
{
    return std::static_pointer_cast<VLOperation>(shared_from_this());
}

// ---- settings

QString VLOperation::localizedTitle() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_localizedTitle;
}

void VLOperation::setLocalizedTitle(const QString& localizedTitle)
{
    willChangeValueForKey(vloperation::LocalizedTitleKey);
    {
        std::lock_guard lock(m_settingsMutex);
        m_localizedTitle = localizedTitle;
    }
    didChangeValueForKey(vloperation::LocalizedTitleKey);
}

QString VLOperation::localizedLongActionDescription() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_localizedLongActionDescription;
}

void VLOperation::setLocalizedLongActionDescription(const QString& description)
{
    std::lock_guard lock(m_settingsMutex);
    m_localizedLongActionDescription = description;
}

bool VLOperation::requiresOperationLock() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_requiresOperationLock;
}

void VLOperation::setRequiresOperationLock(bool requiresOperationLock)
{
    std::lock_guard lock(m_settingsMutex);
    m_requiresOperationLock = requiresOperationLock;
}

bool VLOperation::shouldUseMockFilesystem() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_shouldUseMockFilesystem;
}

void VLOperation::setShouldUseMockFilesystem(bool shouldUseMockFilesystem)
{
    std::lock_guard lock(m_settingsMutex);
    m_shouldUseMockFilesystem = shouldUseMockFilesystem;
}

std::shared_ptr<VLOperationDelegate> VLOperation::delegate() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_delegate.lock();
}

void VLOperation::setDelegate(const std::weak_ptr<VLOperationDelegate>& delegate)
{
    std::lock_guard lock(m_settingsMutex);
    m_delegate = delegate;
}

// ---- progress and sub-operations

void VLOperation::setProgressMessage(const QString& message)
{
    logDebugString(message);
    ZROperation::setProgressMessage(message);
}

void VLOperation::setSubOperation(const std::shared_ptr<ZROperation>& operation)
{
    ZROperation::setSubOperation(operation);
    if (const auto task = std::dynamic_pointer_cast<VLOperation>(operation)) {
        const std::shared_ptr<VLOperationDelegate> self = sharedVLOperation();
        task->setDelegate(self);
    }
}

// ---- errors the user can resolve

platform::ErrorPtr VLOperation::presentErrorOnMainThread(const platform::ErrorPtr& error)
{
    if (platform::MainQueue::isMainThread()) {
        // The main thread would wait for an answer that only it can give.
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("presentErrorOnMainThread called on the main thread by %@"), name()));
    }
    const std::weak_ptr<VLOperationDelegate> weakDelegate = [this] {
        std::lock_guard lock(m_settingsMutex);
        return m_delegate;
    }();
    // A cancellation, however deeply wrapped, ends the work without asking
    // the user anything.
    if (!error || weakDelegate.expired() || isUserCancelledError(error) || !error->canRecover())
        return error;

    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOperation.log.presentErrorOnMainThread"),
                                                    QStringLiteral("Presenting error message to user %@"),
                                                    error->localizedDescription()));
    std::uint64_t presentation;
    {
        std::lock_guard lock(m_sheetMutex);
        presentation = ++m_sheetPresentation;
        m_sheetAnswered = false;
        m_sheetResult = nullptr;
    }
    const auto self = sharedVLOperation();
    platform::MainQueue::async([self, weakDelegate, error, presentation] {
        const VLErrorCompletionHandler answer = [self, presentation](const platform::ErrorPtr& result) {
            self->sheetDidEnd(presentation, result);
        };
        // A delegate that has gone, or that fails while showing the error, can
        // give no answer: the worker gives up with the error instead of
        // waiting for ever. (A later answer to this presentation is ignored.)
        const auto delegate = weakDelegate.lock();
        if (!delegate) {
            answer(error);
            return;
        }
        try {
            delegate->operation(self, error, answer);
        } catch (...) {
            answer(error);
            throw;
        }
    });
    waitForSheetToEnd();
    std::lock_guard lock(m_sheetMutex);
    return m_sheetResult;
}

void VLOperation::sheetDidEnd(std::uint64_t presentation, const platform::ErrorPtr& result)
{
    {
        std::lock_guard lock(m_sheetMutex);
        if (presentation != m_sheetPresentation || m_sheetAnswered)
            return;
        m_sheetResult = result;
        m_sheetAnswered = true;
    }
    m_sheetWaitCondition.notify_all();
}

void VLOperation::waitForSheetToEnd()
{
    std::unique_lock lock(m_sheetMutex);
    m_sheetWaitCondition.wait(lock, [this] { return m_sheetAnswered; });
}

void VLOperation::operation(const std::shared_ptr<VLOperation>& /*operation*/, const platform::ErrorPtr& error,
                            const VLErrorCompletionHandler& completionHandler)
{
    if (const auto next = delegate())
        next->operation(sharedVLOperation(), error, completionHandler);
    else if (completionHandler)
        completionHandler(error);
}

// ---- steps for subclasses

platform::ValueDictionary VLOperation::iPhotoUserDefaults() const
{
    return {};
}

VLFileManager& VLOperation::fileManager()
{
    return VLFileManager::currentThreadFileManager();
}

double VLOperation::setPluginLoadTimeoutForTesting(double seconds)
{
    return vloperation::pluginLoadTimeout.exchange(seconds > 0 ? seconds : vloperation::DefaultPluginLoadTimeout);
}

platform::ErrorPtr VLOperation::ensurePluginIsLoaded(bool iPhotoStarted)
{
    const auto watcher = VLPluginWatcher::sharedWatcher();
    const vloperation::LentLogger lent(watcher, logger());
    // In slices when iPhoto was started, so that one that died is noticed at
    // once instead of after the whole time-out.
    constexpr double Slice = 0.25;
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(vloperation::pluginLoadTimeout.load()));
    bool reported = false;
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        reported = watcher->waitForPluginToLoadWithTimeout(iPhotoStarted ? std::clamp(left, 0.0, Slice) : std::max(left, 0.0));
        if (reported || left <= Slice || !iPhotoStarted || !VLIPhotoIsRunning())
            break;
    }
    if (!reported)
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLOperation.iPhotoNotRespondingError"),
            QStringLiteral("iPhoto is not returning responses to requests for data")));
    return watcher->pluginError();
}

std::shared_ptr<VLOpenLibraryOperation> VLOperation::newOpenLibraryOperation(
    const std::shared_ptr<VLLibrary>& library) const
{
    return std::make_shared<VLOpenLibraryOperation>(library, false, true);
}

std::shared_ptr<VLQuitOperation> VLOperation::newQuitOperation(const QString& bundleIdentifier) const
{
    return std::make_shared<VLQuitOperation>(bundleIdentifier);
}

platform::ErrorPtr VLOperation::openLibrary(const std::shared_ptr<VLLibrary>& library)
{
    return openLibrary(library, false);
}

platform::ErrorPtr VLOperation::openLibrary(const std::shared_ptr<VLLibrary>& library, bool ensureAppleEventResponse)
{
    if (!library)
        return nullptr;
    // Whether iPhoto has it open is the catalogue's to say, on the main thread.
    bool open = false;
    if (platform::MainQueue::isMainThread())
        open = library->isOpen();
    else
        platform::MainQueue::sync([&] { open = library->isOpen(); });
    if (open)
        return nullptr;
    // The plug-in reports its load once, while iPhoto starts: a watcher made
    // only when the wait begins could miss it and wait out its whole time.
    if (ensureAppleEventResponse)
        (void)VLPluginWatcher::sharedWatcher();
    const auto logReopening = [&] {
        logErrorString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLOperation.log.iPhotoQuitWhileOpening"),
            QStringLiteral("iPhoto unexpectedly quit while opening the library “%@”, opening it again…"), library->name()));
    };
    for (int reopenings = 0;; ++reopenings) {
        bool reopen = false;
        for (;;) {
            const auto opener = newOpenLibraryOperation(library);
            opener->setUserDefaults(iPhotoUserDefaults());
            platform::ErrorPtr error;
            (void)performSubOperation(opener, 0.0f, &error);
            if (!error)
                break;
            // An iPhoto that ended as it started is opened again before the
            // user is asked; a launch that timed out is the user's to retry.
            if (reopenings < VLMaxReopeningsAfterCrash && vloperation::hasErrorCode(error, VLIPhotoQuitWhileLaunchingError)
                && !isCancelled()) {
                reopen = true;
                break;
            }
            if (auto answer = presentErrorOnMainThread(error))
                return answer;
        }
        if (reopen) {
            logReopening();
            continue;
        }
        if (!ensureAppleEventResponse)
            return nullptr;
        // The opening leaves iPhoto running: it was found running or launched.
        platform::ErrorPtr error = ensurePluginIsLoaded(true);
        if (!error || VLIPhotoIsRunning() || reopenings == VLMaxReopeningsAfterCrash)
            return error;
        if (platform::ErrorPtr cancelled = checkForCancellation())
            return cancelled;
        logReopening();
    }
}

platform::ErrorPtr VLOperation::quitApplicationAndWait(const QString& bundleIdentifier)
{
    for (;;) {
        platform::ErrorPtr error;
        (void)performSubOperation(newQuitOperation(bundleIdentifier), 0.0f, &error);
        if (!error)
            return nullptr;
        if (auto answer = presentErrorOnMainThread(error))
            return answer;
    }
}

platform::ErrorPtr VLOperation::quitIPhotoAndWait()
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOperation.progress.quittingIPhoto"),
                                                            QStringLiteral("Quitting iPhoto…")));
    return quitApplicationAndWait(VLIPhotoBundleIdentifier);
}

platform::ErrorPtr VLOperation::quitApertureAndWait()
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOperation.progress.quittingAperture"),
                                                            QStringLiteral("Quitting Aperture…")));
    return quitApplicationAndWait(VLApertureBundleIdentifier);
}

platform::ErrorPtr VLOperation::quitApertureIfNecessaryForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    // Qt counts a null and an empty string equal; neither names a library.
    const QString aperturePath = VLCurrentApertureLibraryPath();
    if (library && !aperturePath.isEmpty() && VLLibraryIdentity::isSameLibrary(aperturePath, library->path()))
        return quitApertureAndWait();
    return nullptr;
}

std::shared_ptr<AUAppleEvent> VLOperation::sendAppleEventAsync(const std::shared_ptr<AUAppleEvent>& event,
                                                               platform::ErrorPtr* error)
{
    const auto sender = CUAppleEventOperation::operationWithAppleEvent(event);
    platform::ErrorPtr failure;
    (void)performSubOperation(sender, 0.0f, &failure);
    const std::shared_ptr<AUAppleEvent> reply = sender->replyEvent();
    if (!failure && reply)
        failure = reply->replyError();
    platform::setError(error, failure);
    return reply;
}

platform::ErrorPtr VLOperation::loadArchive(const std::shared_ptr<VLArchive>& archive,
                                            const LoaderPreparationBlock& prepare)
{
    return loadArchive(archive, 0.0f, prepare);
}

platform::ErrorPtr VLOperation::loadArchive(const std::shared_ptr<VLArchive>& archive, float share,
                                            const LoaderPreparationBlock& prepare)
{
    PLATFORM_ASSERT(archive != nullptr);
    platform::ErrorPtr result;
    if (!archive->isLoaded()) {
        std::shared_ptr<VLArchiveLoadOperation> loader;
        if (const auto prototype = archive->loaderPrototype())
            loader = prototype->copyWithZone();
        else
            loader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
        if (!loader) {
            platform::Exception::raise(platform::Exception::InternalInconsistency,
                                       platform::format(QStringLiteral("No loader could be created for %@"),
                                                        archive->description()));
        }

        QString message;
        if (const auto library = archive->library()) {
            message = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOperation.progress.loadingData"),
                                                        QStringLiteral("Loading data for library %@…"),
                                                        library->name());
        } else if (archive->archiveType() == VLArchiveTypeImportScan) {
            message = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOperation.progress.importScan"),
                                                        QStringLiteral("Scanning for photos to import…"));
        } else {
            message = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOperation.progress.loadingDataNoName"),
                                                        QStringLiteral("Loading photo data…"));
        }
        updateProgressMessage(message);
        logInfoString(message);

        loader->setAssignOriginalLibraryPath(true);
        if (prepare)
            prepare(*loader);
        archive->loadWithOperation(loader, sharedVLOperation(), share, false, true);
        result = archive->loadError();
    }
    if (!result)
        result = checkForCancellation();
    return result;
}

// ---- task log

QString VLOperation::logFileTaskName() const
{
    return name();
}

QStringList VLOperation::logUserDefaultsKeys() const
{
    return {};
}

QString VLOperation::logHeaderLine()
{
    const auto bundle = platform::Bundle::main();
    const QString appVersion = bundle ? vloperation::versionText(zr_displayVersionNumber(*bundle)) : QString();
    const QString iPhotoVersion = vloperation::versionText(VLIPhotoVersion());
    return platform::format(QStringLiteral("Varnel %@; iPhoto %@; OS X %@"), appVersion, iPhotoVersion,
                            vloperation::versionText(CUSystemVersion()));
}

void VLOperation::createNewLogFile()
{
    if (!logger()) {
        const QString taskName = logFileTaskName();
        QString path;
        platform::ErrorPtr error;
        if (auto made = ZRLogManager::defaultManager()->newLoggerWithName(taskName, &path, &error))
            setLogger(made);
        else
            qCWarning(lcVLOperation).noquote()
                << platform::format(QStringLiteral("An error occurred creating a new log file \"%@\": %@"), taskName,
                                    error ? error->localizedDescription() : QString());
    }
    logInfoString(logHeaderLine());
    const QStringList keys = logUserDefaultsKeys();
    if (keys.isEmpty())
        return;
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    platform::ValueDictionary values;
    for (const QString& key : keys) {
        const platform::Value value = defaults->objectForKey(key);
        if (value.hasValue())
            values[key] = value;
    }
    logInfoString(platform::Value(values).description());
}

void VLOperation::addLogWriter(const std::shared_ptr<ZRLogWriter>& writer)
{
    if (const auto log = logger()) {
        log->addWriter(writer);
        return;
    }
    setLogger(std::make_shared<ZRLogger>(writer, ZRLogManager::defaultManager()->defaultFormatter(),
                                         std::make_shared<ZRPassAllLogFilter>()));
}

void VLOperation::removeLogWriter(const std::shared_ptr<ZRLogWriter>& writer)
{
    if (const auto log = logger())
        log->removeWriter(writer);
}

// ---- running

void VLOperation::main()
{
    const auto self = sharedVLOperation();
    std::unique_ptr<vloperation::LockRelease> release;
    if (requiresOperationLock()) {
        release = std::make_unique<vloperation::LockRelease>(self);
        setOperationError(VLOperationLock::defaultLock()->acquireLockForOperation(self));
    }
    if (!operationError()) {
        const vloperation::MockSwitch mock(shouldUseMockFilesystem());
        ZROperation::main();
    }
}
