// The application delegate's entry points from outside: URLs of its own
// scheme, the scripting element "libraries", shortcut files, and the URLs and
// files a start is given.

#include "Varnel/Source/Application/VLAppController.h"

#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLShortcutHelper.h"
#include "Varnel/Source/ShellServices/VLScriptingServer.h"

#include "ZRAppKit/Update/ZRUpdater.h"
#include "ZRAppKit/ZRResponderAdditions.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

Q_LOGGING_CATEGORY(lcEntryPoints, "varnel.application.entrypoints")

namespace {

const platform::FourCharCode GetURLEventClass("GURL");
const platform::FourCharCode GetURLEventID("GURL");

platform::AEDescriptor getURLEvent(const QString& url)
{
    platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(
        GetURLEventClass, GetURLEventID, platform::AEDescriptor(), 0, 0);
    event.putKeyedItem(platform::aetype::KeyDirectObject, platform::aeTextDescriptor(url));
    return event;
}

} // namespace

void VLAppController::installEntryPoints()
{
    const std::weak_ptr<VLAppController> weakSelf = std::static_pointer_cast<VLAppController>(shared_from_this());
    platform::AEEventServer::installEventHandler(
        GetURLEventClass, GetURLEventID,
        [weakSelf](const platform::AEDescriptor& event, platform::AEDescriptor& reply) -> platform::AEStatus {
            const auto self = weakSelf.lock();
            if (!self)
                return platform::aestatus::EventNotHandled;
            (void)self->handleURLEvent(event, &reply);
            return platform::aestatus::NoError;
        });
    VLScriptingServer::setShortcutOpener([weakSelf](const QString& path) {
        const auto self = weakSelf.lock();
        return self && self->applicationOpenFile(path);
    });
}

platform::Value VLAppController::handleURLEvent(const platform::AEDescriptor& event, platform::AEDescriptor* replyEvent)
{
    // Only the start of what came from outside goes into the log.
    if (const platform::AEDescriptor* direct = event.itemForKey(platform::aetype::KeyDirectObject)) {
        const QString text = platform::aeTextValue(*direct).value_or(QString());
        qCInfo(lcEntryPoints).noquote() << "URL event:" << text.left(200) + (text.size() > 200 ? QStringLiteral("...") : QString());
    }
    ZRURLHandler handler;
    handler.setScheme(urlScheme());
    handler.setDelegate(this);
    const platform::Value answer = handler.handleURLEvent(event, replyEvent);
    if (const auto error = std::dynamic_pointer_cast<const platform::Error>(answer.object()))
        presentEntryPointError(error);
    return answer;
}

platform::Value VLAppController::handleURL(const QString& url)
{
    return handleURLEvent(getURLEvent(url), nullptr);
}

std::optional<platform::Value> VLAppController::urlHandlerReceivedUpdateURL(ZRURLHandler&)
{
    if (m_updater)
        m_updater->checkForUpdates();
    return platform::Value();
}

void VLAppController::presentEntryPointError(const platform::ErrorPtr& error)
{
    if (!error)
        return;
    // Before the main window exists the error is shown application-modally.
    QWidget* window = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    zr_presentError(*this, error, window, {});
}

bool VLAppController::applicationDelegateHandlesKey(const QString& key)
{
    return key == QLatin1String("libraries");
}

std::vector<std::shared_ptr<VLLibrary>> VLAppController::libraries() const
{
    return m_libraryManager ? m_libraryManager->libraries() : std::vector<std::shared_ptr<VLLibrary>>();
}

std::shared_ptr<VLLibrary> VLAppController::valueInLibrariesWithUniqueID(const QString& identifier) const
{
    return m_libraryManager ? m_libraryManager->libraryWithGUID(identifier) : nullptr;
}

void VLAppController::insertInLibraries(const std::shared_ptr<VLLibrary>& library, std::uint32_t index)
{
    if (m_libraryManager)
        VLScriptingServer::insertInLibraries(*m_libraryManager, library, index);
}

bool VLAppController::applicationOpenFile(const QString& path)
{
    if (!VLScriptingServer::isShortcutPath(path) || !m_libraryManager)
        return false;
    const std::weak_ptr<VLAppController> weakSelf = std::static_pointer_cast<VLAppController>(shared_from_this());
    // The handler may be told on the opening task's thread: the sheet is shown on the main thread.
    const auto present = [weakSelf](const platform::ErrorPtr& error) {
        if (!error)
            return;
        platform::MainQueue::async([weakSelf, error] {
            if (const auto self = weakSelf.lock())
                self->presentEntryPointError(error);
        });
    };
    const std::shared_ptr<VLLibrary> library = VLShortcutHelper::sharedHelper()->openShortcutAtURL(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), m_libraryManager, present);
    if (!library)
        return false;
    if (m_mainWindowController)
        m_mainWindowController->setSelectedListItem(library);
    return true;
}

void VLAppController::handleLaunchRequest(const QStringList& urls, const QStringList& paths)
{
    for (const QString& url : urls)
        (void)handleURL(url);
    if (!paths.isEmpty())
        VLScriptingServer::openFiles(paths, m_libraryManager);
}
