#include "Varnel/Source/Application/VLAppController.h"

#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLPluginWatcher.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Shell/VLFrontWindowPass.h"
#include "Varnel/Source/Shell/VLMainWindow.h"
#include "Varnel/Source/ShellServices/VLFrontWindowEnforcer.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"

#include "EventGlue/CUProcessController.h"
#include "SharedParts/SupportRequestPanes/ZRSupportRequestController.h"
#include "ZRAppKit/Update/ZRUpdater.h"
#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRAppKit/ZRResponderAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRGatherConsoleLogOperation.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRToggleLogWriter.h"
#include "ZRFoundation/ZRUserDefaultsAdditions.h"
#include "ZRFoundation/ZRUserDefaultsMigrator.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConditionLock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ProcessExit.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Processes/ApplicationRegistry.h"
#include "Platform/Processes/RunningApplications.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/ModalResponse.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QCheckBox>

#include <chrono>

Q_LOGGING_CATEGORY(lcAppController, "varnel.application")

using platform::Value;

namespace {

const QString IPhotoBundleIdentifier = QStringLiteral("com.apple.iPhoto");

QString localized(const QString& key, const QString& english)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLAppController.") + key, english);
}

QString uppercaseFirst(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// Launches the application with the bundle identifier; false when it is not
// installed or does not start.
bool launchApplication(const QString& bundleIdentifier)
{
    const auto record = platform::ApplicationRegistry::applicationWithBundleIdentifier(bundleIdentifier);
    if (!record)
        return false;
    platform::ErrorPtr error;
    return platform::RunningApplications::launch(*record, {}, {}, 0, &error) != 0;
}

} // namespace

bool VLVarn3Installed()
{
    const auto record = platform::ApplicationRegistry::applicationWithBundleIdentifier(VLVarn3BundleIdentifier);
    return record && !record->bundlePath.isEmpty();
}

bool VLVarn3Running()
{
    const auto controller = CUProcessController::controllerWithBundleIdentifier(VLVarn3BundleIdentifier);
    return controller && controller->isRunning();
}

const platform::Class& VLAppController::staticClass()
{
    static const platform::Class cls([] {
        platform::ClassBuilder<VLAppController> builder(QStringLiteral("VLAppController"));
        return addDebugActionMethods(addSplashActionMethods(addMenuActionMethods(builder)));
    }());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLAppController);

VLAppController::VLAppController() = default;

VLAppController::~VLAppController()
{
    if (m_crashReporterStarted)
        platform::CrashReporter::shared().setDelegate(nullptr);
}

std::shared_ptr<VLAppController> VLAppController::create()
{
    if (!checkiPhotoInstallation())
        return nullptr;
    std::shared_ptr<VLAppController> controller(new VLAppController());
    controller->startSequence(nullptr);
    return controller;
}

std::shared_ptr<VLAppController> VLAppController::createForTesting(const std::shared_ptr<VLLibraryManager>& manager)
{
    std::shared_ptr<VLAppController> controller(new VLAppController());
    controller->startSequence(manager);
    return controller;
}

void VLAppController::startSequence(const std::shared_ptr<VLLibraryManager>& manager)
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    if (!manager) {
        zr_loadDefaults(*defaults);
        migrateVARN3Preferences();
    }
    m_libraryManager = manager ? manager : VLLibraryManager::sharedManager();
    makeUpdater();
    if (const platform::ErrorPtr error = VLRegisterScriptModel())
        qCWarning(lcAppController) << "iPhoto's scripting model did not load:" << error->localizedDescription();
    ZRLogManager::defaultManager()->clearLogFilesOlderThanNumDays(30);
    if (defaults->boolForKey(debugLoggingEnabledKey()))
        ZRLogManager::defaultManager()->debugLogWriter()->setWritingEnabled(true);

    installEntryPoints();
    // A quit request from another program (or a script) quits as the menu
    // would: the main window may still ask about running tasks.
    platform::AEEventServer::installEventHandler(
        platform::FourCharCode("aevt"), platform::FourCharCode("quit"),
        [](const platform::AEDescriptor&, platform::AEDescriptor&) -> platform::AEStatus {
            platform::MainQueue::async([] { platform::Application::shared().terminate(); });
            return platform::aestatus::NoError;
        });
    VLPluginWatcher::sharedWatcher();
    observeApplication();
}

void VLAppController::makeUpdater()
{
    m_updater = std::make_unique<ZRUpdater>();
    m_updater->setDelegate(this);
    if (qEnvironmentVariableIsSet(updateFeedURLVariable()))
        m_updater->setFeedURL(QUrl(qEnvironmentVariable(updateFeedURLVariable()), QUrl::StrictMode));
    // From the event loop: the check runs while launching finishes.
    m_updater->setTerminator([] { platform::MainQueue::async([] { platform::Application::shared().terminate(); }); });
}

void VLAppController::observeApplication()
{
    const std::weak_ptr<VLAppController> weakSelf = std::static_pointer_cast<VLAppController>(shared_from_this());
    const auto center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center->addObserver(platform::ApplicationWillTerminateNotification, nullptr, nullptr,
                                              [weakSelf](const platform::Notification&) {
                                                  if (const auto self = weakSelf.lock())
                                                      self->applicationWillTerminate();
                                              }));
    m_observers.push_back(center->addObserver(platform::ApplicationDidBecomeActiveNotification, nullptr, nullptr,
                                              [weakSelf](const platform::Notification&) {
                                                  if (const auto self = weakSelf.lock())
                                                      self->applicationWillBecomeActive();
                                              }));
}

void VLAppController::setSupportRequestController(const std::shared_ptr<ZRSupportRequestController>& controller)
{
    m_supportRequestController = controller;
    // Its own reply would end the event loop without the application's
    // termination, and after "Continue" leave the application waiting for a
    // reply that never comes, so that no later quit is heard.
    if (controller) {
        controller->setTerminationReply(
            [](bool terminate) { platform::Application::shared().replyToApplicationShouldTerminate(terminate); });
    }
}

bool VLAppController::checkiPhotoInstallation()
{
    if (platform::ApplicationRegistry::applicationWithBundleIdentifier(IPhotoBundleIdentifier))
        return true;
    // Where the registry looked: the user is told which folders to install
    // iPhoto in.
    const QStringList folders = platform::StandardPaths::applicationFolders();
    platform::Alert alert;
    alert.setMessageText(localized(QStringLiteral("iPhotoRequired.title"), QStringLiteral("iPhoto required")));
    alert.setInformativeText(localized(
        QStringLiteral("iPhotoRequired.message"),
        QStringLiteral("Varnel requires having iPhoto 8.1.2 or later installed. The iPhoto program was not found in "
                       "any of these application folders: %1.")
            .arg(folders.join(QStringLiteral(", ")))));
    alert.addButtonWithTitle(localized(QStringLiteral("iPhotoRequired.quitPrompt"), QStringLiteral("Quit")));
    qCWarning(lcAppController).noquote() << alert.messageText() << "-" << alert.informativeText();
    alert.runModal();
    platform::Application::shared().terminate();
    return false;
}

void VLAppController::migrateVARN3Preferences()
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    // What the user has set in this version's own domain is never replaced:
    // a profile whose migration flag was lost keeps its settings and its
    // catalogue.
    const platform::ValueDictionary own = defaults->persistentDomainForName(defaults->applicationDomain());
    const auto absent = [own](const QString& key) { return own.find(key) == own.end(); };

    ZRUserDefaultsMigrator migrator(VLVarn3BundleIdentifier);
    const auto copyTo = [&migrator, absent](const QString& destination, const QString& source) {
        migrator.setMigratorBlock(
            [destination, absent](const QString&, const Value& value) -> std::optional<ZRKeyValuePair> {
                if (value.isNone() || value.isNull() || !absent(destination))
                    return std::nullopt;
                return ZRKeyValuePair{destination, value};
            },
            source);
    };
    copyTo(QStringLiteral("newLibraryDefaultDirectory"), QStringLiteral("newLibraryDefaultDirectory"));
    copyTo(QStringLiteral("photoTransferEliminateDuplicates"), QStringLiteral("dontCopyDuplicates"));
    copyTo(QStringLiteral("copyHiddenPhotos"), QStringLiteral("copyHiddenPhotos"));
    copyTo(QStringLiteral("quitOnMainWindowClose"), QStringLiteral("QuitOnMainWindowClose"));
    copyTo(QStringLiteral("removeLibraryWarning"), QStringLiteral("warnRemove"));
    // The update framework's settings: automatic checks under the same key,
    // the profile choice from the key earlier releases of the framework used.
    copyTo(ZRAppcastUpdater::automaticChecksKey(), ZRAppcastUpdater::automaticChecksKey());
    copyTo(ZRAppcastUpdater::sendsSystemProfileKey(), ZRAppcastUpdater::legacyIncludeSystemProfileKey());
    // The old "preserve<Attribute>" choices under the keys the commit and the
    // transfer read, "preservePhoto<Attribute>".
    const QStringList attributes{QStringLiteral("photoAttributes"), QStringLiteral("name"),   QStringLiteral("keywords"),
                                 QStringLiteral("date"),            QStringLiteral("rating"), QStringLiteral("comment"),
                                 QStringLiteral("faces"),           QStringLiteral("places")};
    for (const QString& attribute : attributes) {
        const QString source = QStringLiteral("preserve") + uppercaseFirst(attribute);
        const QString destination = attribute == u"photoAttributes"
            ? source
            : QStringLiteral("preservePhoto") + uppercaseFirst(attribute);
        copyTo(destination, source);
    }
    migrator.setMigratorBlock(
        [absent](const QString&, const Value& value) -> std::optional<ZRKeyValuePair> {
            if (!value.isArray() || value.array().empty() || !absent(QStringLiteral("libraries")))
                return std::nullopt;
            platform::ValueArray libraries;
            for (const Value& entry : value.array()) {
                if (!entry.isDictionary())
                    continue;
                const platform::ValueDictionary& old = entry.dictionary();
                platform::ValueDictionary library;
                const auto carry = [&](const QString& to, const QString& from) {
                    const auto item = old.find(from);
                    if (item != old.end() && !item->second.isNone() && !item->second.isNull())
                        library[to] = item->second;
                };
                carry(QStringLiteral("path"), QStringLiteral("Path"));
                carry(QStringLiteral("name"), QStringLiteral("Name"));
                carry(QStringLiteral("GUID"), QStringLiteral("UUIDString"));
                carry(QStringLiteral("alias"), QStringLiteral("Alias"));
                libraries.push_back(Value(library));
            }
            if (libraries.empty())
                return std::nullopt;
            return ZRKeyValuePair{QStringLiteral("libraries"), Value(libraries)};
        },
        QStringLiteral("Libraries"));
    migrator.performMigration();
}

void VLAppController::applicationDidFinishLaunching()
{
    checkVersionCompatibility();

    // Only the program's bundle names the reporter's identifier: test
    // programs never install its signal handlers.
    const auto bundle = platform::Bundle::main();
    const QString reporterIdentifier =
        bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("VLCrashReporterApplicationIdentifier")).toString()
               : QString();
    platform::CrashReporter& reporter = platform::CrashReporter::shared();
    if (!reporterIdentifier.isEmpty() && !reporter.isStarted() && reporter.setApplicationIdentifier(reporterIdentifier)) {
        reporter.setCompanyName(QStringLiteral("Quillfen"));
        reporter.setDelegate(this);
        platform::ErrorPtr error;
        m_crashReporterStarted = reporter.start(&error);
        if (!m_crashReporterStarted && error)
            qCWarning(lcAppController) << "The crash reporter did not start:" << error->localizedDescription();
    }

    m_mainWindowController = std::make_shared<VLMainWindowController>();
    m_mainWindowController->setLibraryManager(m_libraryManager);
    if (m_sortMenuItem)
        m_mainWindowController->setSortMenuItem(m_sortMenuItem);
    if (m_showMenuItem)
        m_mainWindowController->setShowMenuItem(m_showMenuItem);
    addDebugButtons();
    m_mainWindowController->showWindow();
    QWidget* window = m_mainWindowController->window();
    VLFrontWindowEnforcer::sharedEnforcer()->setMainWindowID(static_cast<std::uint32_t>(window->winId()));
    VLFrontWindowEnforcer::sharedEnforcer()->setEnforcementPass(VLWindowServerEnforcementPass());
    if (platform::UserDefaults::standardUserDefaults()->boolForKey(mainWindowFullScreenKey()))
        window->showFullScreen();

    if (const platform::ErrorPtr error = ensureMinimumiPhotoVersion()) {
        zr_presentError(*m_mainWindowController, error, window, {});
        return;
    }
    if (platform::UserDefaults::standardUserDefaults()->boolForKey(splashWindowShownKey()))
        checkForVarn3();
}

bool VLAppController::checkVersionCompatibility()
{
    if (!m_updater)
        return true;
    const auto iPhoto = VLIPhotoVersion();
    if (!m_updater->checkCompatibilityOfVersion(iPhoto ? iPhoto->versionString() : QString(), QStringLiteral("varn"),
                                                QStringLiteral("iPhoto")))
        return false;
    return m_updater->checkCompatibilityOfVersion(ZRSystemVersionNumber()->versionString(), QStringLiteral("varn"),
                                                  QStringLiteral("system"));
}

platform::ErrorPtr VLAppController::ensureMinimumiPhotoVersion()
{
    const auto minimum = VLVersionHelper::sharedVersionHelper()->minimumRequiredVersionForTransferToLibraryOfType(0);
    const auto installed = VLIPhotoVersion();
    if (!minimum || !installed || installed->compare(*minimum) != platform::ComparisonResult::OrderedAscending)
        return nullptr;
    if (!platform::UserDefaults::standardUserDefaults()->boolForKey(warniPhotoVersionKey()))
        return nullptr;

    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(-1);
    builder->setLocalizedDescription(
        localized(QStringLiteral("versionUnsupported.description"), QStringLiteral("iPhoto version unsupported")));
    const QString minimumString = minimum->versionString();
    const auto quit = [](const platform::ErrorPtr&) -> platform::ErrorPtr {
        platform::Application::shared().terminate();
        return nullptr;
    };
    if (VLVarn3Installed()) {
        builder->setLocalizedRecoverySuggestion(
            localized(QStringLiteral("versionUnsupported.installed.recoverySuggestion"),
                      QStringLiteral("Varnel 4 only supports iPhoto version %1 or later. To work with earlier versions "
                                     "of iPhoto, please use Varnel 3 instead"))
                .arg(minimumString));
        builder->addRecoveryOptionWithTitle(
            localized(QStringLiteral("versionUnsupported.openButtonTitle"), QStringLiteral("Open Varn 3")),
            [quit](const platform::ErrorPtr& error) {
                launchApplication(VLVarn3BundleIdentifier);
                return quit(error);
            });
    } else {
        builder->setLocalizedRecoverySuggestion(
            localized(QStringLiteral("versionUnsupported.notInstalled.recoverySuggestion"),
                      QStringLiteral("Varnel 4 only supports iPhoto version %1 or later. To work with earlier versions "
                                     "of iPhoto, please download Varnel 3 and use that instead"))
                .arg(minimumString));
        builder->addRecoveryOptionWithTitle(
            localized(QStringLiteral("versionUnsupported.downloadButtonTitle"), QStringLiteral("Download Varn 3")),
            [quit](const platform::ErrorPtr& error) {
                const auto bundle = platform::Bundle::main();
                const QUrl page(bundle ? bundle->objectForInfoDictionaryKey(varn3DownloadURLKey()).toString() : QString());
                if (page.isValid() && (page.scheme() == u"https" || page.scheme() == u"http"))
                    QDesktopServices::openUrl(page);
                return quit(error);
            });
    }
    builder->addRecoveryOptionWithTitle(localized(QStringLiteral("versionUnsupported.quitButtonTitle"), QStringLiteral("Quit")),
                                        quit);
    builder->addRecoveryOptionWithTitle(
        localized(QStringLiteral("versionUnsupported.continueButtonTitle"), QStringLiteral("Continue")),
        [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; });
    return builder->generateError();
}

void VLAppController::checkForVarn3()
{
    if (!platform::UserDefaults::standardUserDefaults()->boolForKey(warnVarn3RunningKey()) || !VLVarn3Running())
        return;
    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText(localized(QStringLiteral("Varn3Running.title"), QStringLiteral("Varnel 3 running")));
    alert->setInformativeText(localized(
        QStringLiteral("Varn3Running.message"),
        QStringLiteral("Varnel 3 is already running. Having both Varn 3 and Varn 4 running simultaneously may cause them "
                       "to interfere with each other while performing tasks on iPhoto libraries. It is recommended that "
                       "you only run one of the two versions at any given time.")));
    alert->addButtonWithTitle(localized(QStringLiteral("Varn3Running.quitPrompt"), QStringLiteral("Quit Varn 3")));
    alert->addButtonWithTitle(localized(QStringLiteral("Varn3Running.continuePrompt"), QStringLiteral("Continue")));
    alert->setShowsSuppressionButton(true);
    QWidget* window = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    zr_beginSheetModalForWindow(*alert, window, [alert](int returnCode) {
        if (returnCode == platform::AlertFirstButtonReturn) {
            if (const auto controller = CUProcessController::controllerWithBundleIdentifier(VLVarn3BundleIdentifier))
                (void)controller->quitProcess();
        }
        if (alert->suppressionButton() && alert->suppressionButton()->isChecked())
            platform::UserDefaults::standardUserDefaults()->setBool(false, warnVarn3RunningKey());
    });
}

platform::TerminateReply VLAppController::applicationShouldTerminate(platform::Application& application)
{
    if (!m_mainWindowController)
        return platform::TerminateReply::Now;
    (void)application;
    const int readiness = m_mainWindowController->determineTerminationReadinessWithCompletionHandler([](int answer) {
        platform::Application::shared().replyToApplicationShouldTerminate(answer == 1);
    });
    if (readiness == 1 && m_supportRequestController) {
        // The support window replies to a Later itself.
        return m_supportRequestController->warnUserAboutQuitting() == ZRSupportRequestController::TerminateNow
            ? platform::TerminateReply::Now
            : platform::TerminateReply::Later;
    }
    switch (readiness) {
    case 0:
        return platform::TerminateReply::Cancel;
    case 1:
        return platform::TerminateReply::Now;
    default:
        return platform::TerminateReply::Later;
    }
}

void VLAppController::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_crashReporterStarted) {
        platform::CrashReporter::shared().setDelegate(nullptr);
    }
    if (m_libraryManager)
        m_libraryManager->saveLibraryList();
    if (m_mainWindowController) {
        if (QWidget* window = m_mainWindowController->window())
            platform::UserDefaults::standardUserDefaults()->setBool(window->isFullScreen(), mainWindowFullScreenKey());
    }
    platform::UserDefaults::standardUserDefaults()->synchronize();
    // No worker may still run while the application object and the statics
    // are torn down.
    const platform::WorkerStopResult stop = platform::stopWorkersForExit(std::chrono::seconds(30));
    if (!stop.stopped)
        qCWarning(lcAppController) << "Workers still busy at exit:" << stop.busyQueues;
}

QString VLAppController::applicationLogForCrashReporter(platform::CrashReporter&)
{
    return applicationLog();
}

QString VLAppController::applicationLog(std::chrono::milliseconds limit)
{
    const std::shared_ptr<ZRGatherConsoleLogOperation> operation = m_consoleLogOperationFactory
        ? m_consoleLogOperationFactory()
        : std::make_shared<ZRGatherConsoleLogOperation>(QStringLiteral("Varnel"), 0);
    if (!operation)
        return QString();
    // Shared with the worker, which may outlive this call when time runs out.
    const auto lock = std::make_shared<platform::ConditionLock>(0);
    platform::DispatchQueue::global()->async([lock, operation] {
        lock->lockWhenCondition(0);
        operation->start();
        lock->unlockWithCondition(1);
    });
    const platform::Date limitDate(platform::Date::now().timeIntervalSinceReferenceDate() + double(limit.count()) / 1000.0);
    if (lock->lockWhenConditionBeforeDate(1, limitDate)) {
        const QString results = operation->logResults();
        lock->unlockWithCondition(0);
        return results;
    }
    operation->cancel();
    return QString();
}

void VLAppController::applicationWillBecomeActive()
{
    if (!m_libraryManager)
        return;
    for (const auto& library : m_libraryManager->libraries())
        library->updatePathWithAutoMount(false, false, platform::DispatchQueue::global(), {}, nullptr);
}
