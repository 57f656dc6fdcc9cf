#include "Varnel/Source/Catalogue/VLListItem.h"

#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "EventGlue/CUProcessController.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include "Platform/Foundation/MainQueue.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <mutex>

namespace vllistitem {

// Constant-initialized: subclasses registered during static initialization
// build this class's table before any QString here would be constructed.
constexpr QLatin1StringView NameKey("name");
constexpr QLatin1StringView StatusMessageKey("statusMessage");
constexpr QLatin1StringView DisplayArchiveKey("displayArchive");
constexpr QLatin1StringView OperationKey("operation");
constexpr QLatin1StringView ListItemStateKey("listItemState");
constexpr QLatin1StringView BadgeIconKey("badgeIcon");
const QString IPhotoBundleIdentifier = QStringLiteral("com.apple.iPhoto");

std::mutex openerMutex;
VLListItem::LogFileOpener& logFileOpener()
{
    static VLListItem::LogFileOpener opener;
    return opener;
}

// The application's icon: the main bundle's "CFBundleIconFile", else the
// icon the application gave its windows.
QIcon applicationIcon()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    const auto bundle = platform::Bundle::main();
    const platform::Value iconFile = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleIconFile"));
    if (iconFile.isString()) {
        const QString name = iconFile.toString();
        const QString suffix = QFileInfo(name).suffix();
        QString path = bundle->pathForResource(name, QString());
        if (path.isNull() && suffix.isEmpty()) {
            for (const QString& type : {QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("icns")}) {
                path = bundle->pathForResource(name, type);
                if (!path.isNull())
                    break;
            }
        }
        if (!path.isNull())
            return QIcon(path);
    }
    return QGuiApplication::windowIcon();
}

// Every word with its first letter in capitals and the rest in lower case.
QString capitalizedWords(const QString& text)
{
    QString result = text.toLower();
    bool atWordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            atWordStart = true;
        } else if (atWordStart) {
            c = c.toUpper();
            atWordStart = false;
        }
    }
    return result;
}

void logLine(const std::shared_ptr<ZRLogger>& logger, const QString& line)
{
    if (logger)
        logger->logInfoString(line);
}

} // namespace vllistitem

const platform::Class& VLListItem::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLListItem>(QStringLiteral("VLListItem"))
            .attribute<&VLListItem::name, &VLListItem::setName>(vllistitem::NameKey)
            .attribute<&VLListItem::statusMessage, &VLListItem::setStatusMessage>(vllistitem::StatusMessageKey)
            .attribute<&VLListItem::listItemState, &VLListItem::setListItemState>(vllistitem::ListItemStateKey)
            .toOne<&VLListItem::displayArchive, &VLListItem::setDisplayArchive>(vllistitem::DisplayArchiveKey)
            .toOne<static_cast<std::shared_ptr<VLOperation> (VLListItem::*)() const>(&VLListItem::operation),
                   &VLListItem::setOperation>(vllistitem::OperationKey)
            .manualNotification(vllistitem::NameKey)
            .manualNotification(vllistitem::StatusMessageKey)
            .manualNotification(vllistitem::ListItemStateKey)
            .manualNotification(vllistitem::DisplayArchiveKey)
            .manualNotification(vllistitem::OperationKey)
            .manualNotification(vllistitem::BadgeIconKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLListItem);

VLListItem::VLListItem()
    : m_icon(vllistitem::applicationIcon())
{
}

VLListItem::~VLListItem()
{
    // Dropping the tokens ends the launch and quit observations.
    m_iPhotoLaunchToken.reset();
    m_iPhotoQuitToken.reset();
}

platform::ValueDictionary VLListItem::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[vllistitem::NameKey] = platform::Value(m_name);
    if (m_operation)
        dictionary[vllistitem::OperationKey] = platform::Value(m_operation->description());
    return dictionary;
}

// ---- the row

QIcon VLListItem::bundleIcon(const QString& name)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    return sharedIcon(QStringLiteral("bundle/") + name, [&name] {
        const QString path = platform::Bundle::main()->pathForResource(name, QStringLiteral("png"));
        return path.isNull() ? QIcon() : QIcon(path);
    });
}

QIcon VLListItem::sharedIcon(const QString& key, const std::function<QIcon()>& make)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || !platform::MainQueue::isMainThread())
        return make();
    // Held by the application, so the icons go before it does.
    struct Icons : QObject
    {
        using QObject::QObject;
        QHash<QString, QIcon> byKey;
    };
    static QPointer<Icons> icons;
    if (!icons)
        icons = new Icons(application);
    const auto found = icons->byKey.constFind(key);
    if (found != icons->byKey.constEnd())
        return *found;
    QIcon icon = make();
    icons->byKey.insert(key, icon);
    return icon;
}

void VLListItem::setName(const QString& name)
{
    assignObserved(m_name, name, vllistitem::NameKey);
}

QIcon VLListItem::badgeIcon() const
{
    std::lock_guard lock(m_badgeIconMutex);
    return m_badgeIcon;
}

void VLListItem::setBadgeIcon(const QIcon& badgeIcon)
{
    if (platform::MainQueue::isMainThread()) {
        willChangeValueForKey(vllistitem::BadgeIconKey);
        {
            std::lock_guard lock(m_badgeIconMutex);
            m_badgeIcon = badgeIcon;
        }
        didChangeValueForKey(vllistitem::BadgeIconKey);
        return;
    }
    // A search sets its count from its worker: the icon is kept at once, the
    // news of it goes to the main thread, where observers redraw.
    {
        std::lock_guard lock(m_badgeIconMutex);
        m_badgeIcon = badgeIcon;
    }
    platform::MainQueue::async([weak = std::weak_ptr<platform::Object>(weak_from_this())] {
        if (const auto self = std::static_pointer_cast<VLListItem>(weak.lock())) {
            self->willChangeValueForKey(vllistitem::BadgeIconKey);
            self->didChangeValueForKey(vllistitem::BadgeIconKey);
        }
    });
}

void VLListItem::setStatusMessage(const QString& statusMessage)
{
    assignObserved(m_statusMessage, statusMessage, vllistitem::StatusMessageKey);
}

QColor VLListItem::nameColor() const
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText);
    return QColor(Qt::black);
}

platform::DragOperation VLListItem::validateDrop(const platform::DraggingInfo&) const
{
    return platform::DragOperation::None;
}

bool VLListItem::acceptDrop(const platform::DraggingInfo&, std::shared_ptr<VLListItem>*, platform::ErrorPtr*)
{
    return false;
}

void VLListItem::setDisplayArchive(std::shared_ptr<VLArchive> archive)
{
    assignObserved(m_displayArchive, std::move(archive), vllistitem::DisplayArchiveKey);
}

// ---- the task

void VLListItem::setOperation(const std::shared_ptr<VLOperation>& operation)
{
    if (operation) {
        const std::shared_ptr<VLOperationDelegate> self =
            std::static_pointer_cast<VLListItem>(shared_from_this());
        operation->setDelegate(self);
        operation->setShouldUseMockFilesystem(m_shouldUseMockFilesystem);
    }
    assignObserved(m_operation, operation, vllistitem::OperationKey);
}

void VLListItem::setListItemState(std::int64_t state)
{
    assignObserved(m_listItemState, state, vllistitem::ListItemStateKey);
}

// ---- task log

QString VLListItem::createLogFileWithName(const QString& name)
{
    QString path;
    platform::ErrorPtr error;
    std::shared_ptr<ZRLogger> made = ZRLogManager::defaultManager()->newLoggerWithName(name, &path, &error);
    setLogger(made);
    if (!made) {
        qCWarning(lcVLListItem).noquote()
            << platform::format(QStringLiteral("An error occurred creating a new log file \"%@\": %@"), name,
                                error ? error->localizedDescription() : QString());
        path = QString();
    } else {
        made->logInfoString(VLOperation::logHeaderLine());
    }
    setLogFilePath(path);
    return m_logFilePath;
}

void VLListItem::setLogIPhotoOpenQuit(bool logIPhotoOpenQuit)
{
    if (logIPhotoOpenQuit == m_logIPhotoOpenQuit)
        return;
    if (logIPhotoOpenQuit) {
        const auto controller = CUProcessController::controllerWithBundleIdentifier(vllistitem::IPhotoBundleIdentifier);
        const auto center = platform::NotificationCenter::defaultCenter();
        const std::weak_ptr<VLListItem> weak = std::static_pointer_cast<VLListItem>(shared_from_this());
        m_iPhotoQuitToken = center->addObserver(CUProcessDidQuitNotification, controller.get(), nullptr,
                                                [weak](const platform::Notification& notification) {
                                                    if (const auto item = weak.lock())
                                                        item->iPhotoQuit(notification);
                                                });
        m_iPhotoLaunchToken = center->addObserver(CUProcessDidLaunchNotification, controller.get(), nullptr,
                                                  [weak](const platform::Notification& notification) {
                                                      if (const auto item = weak.lock())
                                                          item->iPhotoLaunched(notification);
                                                  });
    } else {
        m_iPhotoQuitToken.reset();
        m_iPhotoLaunchToken.reset();
    }
    m_logIPhotoOpenQuit = logIPhotoOpenQuit;
}

void VLListItem::iPhotoLaunched(const platform::Notification& /*notification*/)
{
    vllistitem::logLine(m_logger, ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListItem.log.iPhotoLaunched"),
                                                                     QStringLiteral("iPhoto opened")));
}

void VLListItem::iPhotoQuit(const platform::Notification& /*notification*/)
{
    vllistitem::logLine(m_logger, ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListItem.log.iPhotoQuit"),
                                                                     QStringLiteral("iPhoto quit")));
}

// ---- cancelling

QString VLListItem::localizedCancelConfirmationDescription() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListItem.localizedCancelConfirmationDescription"),
                                             QStringLiteral("Cancel %@"), m_localizedActionNoun);
}

QString VLListItem::localizedCancelConfirmationRecoverySuggestion() const
{
    return ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLListItem.localizedCancelConfirmationRecoverySuggestion"),
        QStringLiteral("Are you sure you want to cancel the %@?"), m_localizedActionNoun);
}

platform::ErrorPtr VLListItem::confirmationErrorWithCompletionHandler(
    const CancelCompletionHandler& /*completionHandler*/) const
{
    const QString noun = vllistitem::capitalizedWords(m_localizedActionNoun);
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(VLCancelConfirmationError);
    builder->setLocalizedDescription(localizedCancelConfirmationDescription());
    builder->setLocalizedRecoverySuggestion(localizedCancelConfirmationRecoverySuggestion());
    builder->addRecoveryOptionWithTitle(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListItem.confirmationError.continueButton"),
                                          QStringLiteral("Continue %@"), noun),
        [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; });
    const QString cancelTitle = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLListItem.confirmationError.cancelButton"), QStringLiteral("Cancel %@"), noun);
    builder->addRecoveryOptionWithTitle(cancelTitle, [cancelTitle](const platform::ErrorPtr&) {
        return cocoaError(static_cast<std::int32_t>(UserCancelledCocoaCode), cancelTitle);
    });
    return builder->generateError();
}

bool VLListItem::carryOutCancellation()
{
    // A task whose completion was handled has nothing left to cancel, and the
    // item never leaves that state.
    if (m_listItemState == 2)
        return false;
    vllistitem::logLine(m_logger, ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListItem.log.cancellation"),
                                                                     QStringLiteral("Cancelling %@"),
                                                                     m_localizedActionNoun));
    if (m_operation) {
        m_operation->cancel();
        m_operation->unpause();
    }
    setListItemState(1);
    handleCancellation();
    return true;
}

void VLListItem::cancelWithUserConfirmation(bool confirm, const CancelCompletionHandler& completionHandler)
{
    if (!confirm) {
        const bool cancelled = carryOutCancellation();
        if (completionHandler)
            completionHandler(cancelled);
        return;
    }
    // The question already open answers this request too.
    if (m_cancelConfirmationPending) {
        m_pendingCancelHandlers.push_back(completionHandler);
        return;
    }
    if (!delegate()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to cancel with user confirmation, but list item delegate "
                                                  "does not handle message display"));
    }
    const platform::ErrorPtr confirmation = confirmationErrorWithCompletionHandler(completionHandler);
    // The task stops at its next check while the user decides.
    const std::shared_ptr<VLOperation> task = m_operation;
    if (task && !task->isPaused())
        task->pause();
    m_cancelConfirmationPending = true;
    m_pendingCancelHandlers = {completionHandler};
    const std::weak_ptr<VLListItem> weak = std::static_pointer_cast<VLListItem>(shared_from_this());
    displayError(confirmation, [weak, task](const platform::ErrorPtr& answer) {
        const bool cancel = answer && isUserCancelledError(answer);
        const auto item = weak.lock();
        bool cancelled = false;
        std::vector<CancelCompletionHandler> handlers;
        if (item) {
            item->m_cancelConfirmationPending = false;
            handlers.swap(item->m_pendingCancelHandlers);
            if (cancel)
                cancelled = item->carryOutCancellation();
        }
        // Cancelling unpauses the task; so does "Continue".
        if (!cancelled && task && task->isPaused())
            task->unpause();
        for (const CancelCompletionHandler& handler : handlers)
            if (handler)
                handler(cancelled);
    });
}

void VLListItem::cancelWithUserConfirmation(bool confirm)
{
    cancelWithUserConfirmation(confirm, nullptr);
}

// ---- completion

QString VLListItem::localizedCompletionMessage() const
{
    return QString();
}

QString VLListItem::localizedSearchHintsMessage() const
{
    return QString();
}

QString VLListItem::localizedCompletionTitle() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListItem.localizedCompletionTitle"),
                                             QStringLiteral("%@ complete"),
                                             vllistitem::capitalizedWords(m_localizedActionNoun));
}

void VLListItem::logCompletionMessages()
{
    const QString message = localizedCompletionMessage();
    if (!message.isEmpty())
        vllistitem::logLine(m_logger, message);
    const QString hints = localizedSearchHintsMessage();
    if (!hints.isEmpty())
        vllistitem::logLine(m_logger, hints);
}

void VLListItem::completeOnMainThreadWhenFinished(const std::shared_ptr<VLOperation>& operation)
{
    const std::weak_ptr<VLListItem> weakItem = std::static_pointer_cast<VLListItem>(shared_from_this());
    operation->setMainThreadCompletionBlock([weakItem] {
        const auto item = weakItem.lock();
        if (!item || item->listItemState() == 2)
            return;
        const auto task = item->operation();
        item->setListItemState(2);
        item->displayError(item->createCompletionErrorWithError(task ? task->operationError() : nullptr), nullptr);
    });
}

platform::ErrorPtr VLListItem::createCompletionErrorWithError(const platform::ErrorPtr& error)
{
    auto builder = ZRErrorBuilder::errorBuilder();
    if (error) {
        vllistitem::logLine(m_logger, ZRLocalizedStringWithDefaultValue(
                                          QStringLiteral("VLListItem.log.completionError"),
                                          QStringLiteral("Completed with error %ld: %@, %@"), error->code(),
                                          error->localizedDescription(), error->localizedRecoverySuggestion()));
        builder->takeAttributesFromError(*error);
        builder->setRecoveryAttempter(nullptr);
        builder->clearRecoveryOptionsAndBlocks();
    } else {
        const QString message = localizedCompletionMessage();
        logCompletionMessages();
        builder->setDomain(VLErrorDomain);
        builder->setCode(0);
        builder->setLocalizedDescription(localizedCompletionTitle());
        builder->setLocalizedRecoverySuggestion(message);
    }
    builder->addRecoveryOptionWithTitle(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListItem.completionError.okButton"), QStringLiteral("OK")),
        [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; });
    if (!m_logFilePath.isEmpty()) {
        const QString path = m_logFilePath;
        builder->addRecoveryOptionWithTitle(
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLListItem.completionError.viewLogButton"),
                                              QStringLiteral("View Log")),
            [path](const platform::ErrorPtr&) -> platform::ErrorPtr {
                VLListItem::openLogFile(path);
                return nullptr;
            });
    }
    return builder->generateError();
}

void VLListItem::displayError(const platform::ErrorPtr& error, const VLErrorCompletionHandler& completionHandler)
{
    if (!error)
        return;
    vllistitem::logLine(m_logger, ZRLocalizedStringWithDefaultValue(
                                      QStringLiteral("VLListItem.log.displayedError"),
                                      QStringLiteral("Displaying error %ld: %@, %@"), error->code(),
                                      error->localizedDescription(), error->localizedRecoverySuggestion()));
    if (const auto shower = delegate()) {
        shower->displayError(error, std::static_pointer_cast<VLListItem>(shared_from_this()), completionHandler);
        return;
    }
    // Nobody can show it: a task waiting for the answer gives up with the error.
    if (completionHandler)
        completionHandler(error);
}

void VLListItem::operation(const std::shared_ptr<VLOperation>& /*operation*/, const platform::ErrorPtr& error,
                           const VLErrorCompletionHandler& completionHandler)
{
    displayError(error, completionHandler);
}

void VLListItem::setLogFileOpener(LogFileOpener opener)
{
    std::lock_guard lock(vllistitem::openerMutex);
    vllistitem::logFileOpener() = std::move(opener);
}

bool VLListItem::openLogFile(const QString& path)
{
    LogFileOpener opener;
    {
        std::lock_guard lock(vllistitem::openerMutex);
        opener = vllistitem::logFileOpener();
    }
    if (opener)
        return opener(path);
    // The desktop's default application, never through a shell: the path is
    // one argument of xdg-open where no GUI application runs.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}
