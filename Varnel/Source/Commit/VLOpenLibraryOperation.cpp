#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"
#include "Varnel/Source/Commit/VLProcessWait.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"
#include "Varnel/Source/ShellServices/VLFrontWindowEnforcer.h"

#include "EventGlue/CUProcess.h"
#include "EventGlue/CUProcessController.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtGui/QGuiApplication>

#include <chrono>
#include <thread>

namespace vlopenlibraryoperation {

// From these versions on, iPhoto launched in the background still comes to
// the front; the task then launches it activated and manages the front itself.
const QString FrontKeepingSystemVersion = QStringLiteral("10.7");
const QString FrontKeepingIPhotoVersion = QStringLiteral("9.2");

// On the main thread, which owns the catalogue's list and the global
// preference set; the worker waits.
bool isActiveLibrary(const VLLibrary& library)
{
    bool active = false;
    platform::MainQueue::sync([&] { active = library.isActive(); });
    return active;
}

bool applicationIsActive()
{
    bool active = false;
    platform::MainQueue::sync([&] {
        active = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                 && QGuiApplication::applicationState() == Qt::ApplicationActive;
    });
    return active;
}

// Ends the catalogue's open record, also when an exception leaves the run;
// only a record this task made.
class OpenRecord
{
public:
    explicit OpenRecord(std::shared_ptr<VLLibraryManager> manager)
        : m_manager(std::move(manager))
    {
    }
    ~OpenRecord()
    {
        if (m_begun)
            platform::MainQueue::sync([this] { m_manager->endOpenLibraryOperation(); });
    }
    OpenRecord(const OpenRecord&) = delete;
    OpenRecord& operator=(const OpenRecord&) = delete;

    platform::ErrorPtr begin(const std::shared_ptr<VLOperation>& operation, const std::shared_ptr<VLLibrary>& library)
    {
        if (!m_manager)
            return nullptr;
        platform::ErrorPtr error;
        platform::MainQueue::sync([&] { error = m_manager->beginOpenLibraryOperation(operation, library); });
        m_begun = !error;
        return error;
    }

private:
    std::shared_ptr<VLLibraryManager> m_manager;
    bool m_begun = false;
};

} // namespace vlopenlibraryoperation

const platform::Class& VLOpenLibraryOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLOpenLibraryOperation>(QStringLiteral("VLOpenLibraryOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLOpenLibraryOperation);

VLOpenLibraryOperation::VLOpenLibraryOperation(const std::shared_ptr<VLLibrary>& library, bool activateAfterLaunch,
                                               bool autoMount)
    : m_library(library)
    , m_activateAfterLaunch(activateAfterLaunch)
    , m_autoMount(autoMount)
    , m_timeout(VLIPhotoTimeout())
{
    if (!library) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to create open library operation with nil library"));
    }
    const QString name = library->name();
    setLocalizedTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOpenLibraryOperation.localizedTitle"),
                                                        QStringLiteral("Opening “%@”"), name));
    setLocalizedLongActionDescription(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOpenLibraryOperation.localizedLongActionDescription"),
                                          QStringLiteral("opening the library “%@”"), name));
}

VLOpenLibraryOperation::~VLOpenLibraryOperation() = default;

platform::ValueDictionary VLOpenLibraryOperation::userDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_userDefaults;
}

void VLOpenLibraryOperation::setUserDefaults(const platform::ValueDictionary& userDefaults)
{
    std::lock_guard lock(m_mutex);
    m_userDefaults = userDefaults;
}

platform::Value VLOpenLibraryOperation::performOperationWithError(platform::ErrorPtr* error)
{
    // Linux has no sudden termination of applications to hold off meanwhile.
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLOpenLibraryOperation.progress.openingLibrary"), QStringLiteral("Opening library “%@”…"),
        m_library->name()));
    vlopenlibraryoperation::OpenRecord record(m_library->libraryManager());
    platform::ErrorPtr failure = record.begin(sharedVLOperation(), m_library);
    if (!failure)
        failure = openLibrary();
    if (failure)
        failure = openingError(failure);
    platform::setError(error, failure);
    return {};
}

platform::ErrorPtr VLOpenLibraryOperation::openLibrary()
{
    using vlopenlibraryoperation::isActiveLibrary;
    const auto controller = CUProcessController::controllerWithBundleIdentifier(VLIPhotoBundleIdentifier);

    // Only the resolution's error counts; whether the path changed does not.
    platform::ErrorPtr failure;
    (void)m_library->updatePathWithAutoMount(m_autoMount, m_autoMount, nullptr, nullptr, &failure);
    if (failure)
        return failure;
    if (!m_library->canOpenWithError(&failure))
        return failure;

    if (!isActiveLibrary(*m_library)) {
        // iPhoto writes its preferences back when it quits, and the switch
        // refuses while it runs.
        if (controller->isRunning()) {
            if ((failure = quitIPhotoAndWait()))
                return failure;
        }
        if ((failure = checkForCancellation()))
            return failure;

        std::shared_ptr<VLLibrary> active;
        if (const auto manager = m_library->libraryManager())
            platform::MainQueue::sync([&] { active = manager->activeLibrary(); });
        if (active)
            (void)active->saveData();
        failure = m_library->makeActive();
        // The catalogue follows iPhoto's current library through this set.
        platform::MainQueue::sync(
            [] { (void)VLPreferences::prefsForPath(VLGlobalIPhotoPrefsPath())->refreshPrefData(); });
        if (!failure && !isActiveLibrary(*m_library)) {
            (void)platform::UserDefaults::standardUserDefaults()->synchronize();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (failure)
            return failure;
    }

    if (!isActiveLibrary(*m_library)) {
        return ZRError::errorWithDomain(
            VLErrorDomain, static_cast<std::int32_t>(VLLibrarySwitchFailedError),
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOpenLibraryOperation.librarySwitchError.description"),
                                              QStringLiteral("Library switch failed")),
            ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLOpenLibraryOperation.librarySwitchError.recoverySuggestion"),
                QStringLiteral("The attempt to switch iPhoto to use the library “%@” failed. Please quit and reopen "
                               "Varnel, then try again."),
                m_library->name()),
            std::nullopt, nullptr, nullptr, false);
    }

    if (controller->isRunning()) {
        if (m_activateAfterLaunch) {
            if (const auto process = controller->process())
                process->activate();
        }
    } else if ((failure = launchIPhotoAndWait())) {
        return failure;
    }
    return checkForCancellation();
}

platform::ErrorPtr VLOpenLibraryOperation::openingError(const platform::ErrorPtr& cause) const
{
    return ZRError::errorWithDomain(
        cause->domain(), static_cast<std::int32_t>(VLOpenLibraryFailedError),
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLOpenLibraryOperation.openLibraryError.description"),
                                          QStringLiteral("Varnel was unable to open the library “%@”"),
                                          m_library->name()),
        QString(), std::nullopt, nullptr, cause, true);
}

platform::ErrorPtr VLOpenLibraryOperation::quitIPhotoAndWait()
{
    const auto quitter = std::make_shared<VLQuitOperation>(VLIPhotoBundleIdentifier);
    quitter->setTimeout(timeout());
    platform::ErrorPtr error;
    (void)performSubOperation(quitter, 0.0f, &error);
    return error;
}

platform::ErrorPtr VLOpenLibraryOperation::launchIPhotoAndWait()
{
    using namespace vlopenlibraryoperation;
    const auto launcher = std::make_shared<VLLaunchIPhotoOperation>();
    launcher->setTimeout(timeout());
    launcher->setUserDefaults(userDefaults());

    std::shared_ptr<CUProcess> formerFront;
    if (!m_activateAfterLaunch && ZRVersionNumberIsAtLeast(ZRSystemVersionNumber(), FrontKeepingSystemVersion)
        && ZRVersionNumberIsAtLeast(VLIPhotoVersion(), FrontKeepingIPhotoVersion)) {
        formerFront = CUProcess::frontProcess();
        launcher->setActivateAfterLaunch(true);
        if (applicationIsActive())
            VLFrontWindowEnforcer::sharedEnforcer()->startEnforcing();
    } else {
        launcher->setActivateAfterLaunch(m_activateAfterLaunch);
    }

    platform::ErrorPtr error;
    (void)performSubOperation(launcher, 0.0f, &error);
    if (!error && formerFront)
        formerFront->activate();
    return error;
}
