#include "Varnel/Source/Transfer/Panes/VLMergePreviewController.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"

#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

namespace vlmergepreviewcontroller {

QString text(const char* key, const QString& value)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMergePreviewController.") + QLatin1String(key), value);
}

} // namespace vlmergepreviewcontroller

const platform::Class& VLMergePreviewController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLMergePreviewController>(QStringLiteral("VLMergePreviewController"))
            .method<&VLMergePreviewController::commitChanges>(QStringLiteral("commitChanges:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMergePreviewController);

VLMergePreviewController::VLMergePreviewController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLPreviewViewController(windowController)
{
}

VLMergePreviewController::~VLMergePreviewController()
{
    delete m_backupSavePanel.data();
}

std::shared_ptr<VLMergeListItem> VLMergePreviewController::mergeListItem() const
{
    return std::dynamic_pointer_cast<VLMergeListItem>(representedObject().object());
}

void VLMergePreviewController::commitChanges(const platform::Value&)
{
    using namespace vlmergepreviewcontroller;
    const auto item = mergeListItem();
    if (!item)
        return;
    const auto destination = item->destinationLibrary();
    // A new library has nothing to back up.
    if (!destination) {
        zr_presentError(item->startCommitChanges(), {});
        return;
    }
    m_backupAlert = alertWithMessageText(
        text("askBackupAlert.title", QStringLiteral("Back up merge destination")),
        ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLMergePreviewController.askBackupAlert.message"),
            QStringLiteral("Would you like to make a backup copy of the library “%@” before merging into it? This will "
                           "allow you to revert to the previous library state, in case the merge is interrupted or you "
                           "wish to perform it again with different settings."),
            destination->name()),
        {text("askBackupAlert.backupButton", QStringLiteral("Back up library")),
         text("askBackupAlert.dontBackupButton", QStringLiteral("Merge without backup")),
         text("askBackupAlert.cancelButton", QStringLiteral("Cancel"))});
    // Held weakly: a pane its tab has let go (the item moved on) must not
    // outlive it, since its browser follows the snapshot the commit changes.
    const std::weak_ptr<VLMergePreviewController> weakSelf =
        std::static_pointer_cast<VLMergePreviewController>(shared_from_this());
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    zr_beginSheetModalForWindow(*m_backupAlert, window, [weakSelf](int returnCode) {
        if (const auto self = weakSelf.lock())
            self->backupAlertDidEnd(returnCode);
    });
}

void VLMergePreviewController::backupAlertDidEnd(int returnCode)
{
    // The alert leaves before anything else opens on the window.
    if (m_backupAlert && m_backupAlert->window())
        m_backupAlert->window()->hide();
    m_backupAlert.reset();
    const auto item = mergeListItem();
    if (!item)
        return;
    platform::ErrorPtr error;
    switch (returnCode) {
    case BackupButton:
        askForBackupLocation();
        break;
    case DontBackupButton:
        error = item->startCommitChanges();
        break;
    default:
        break;
    }
    zr_presentError(error, {});
}

void VLMergePreviewController::askForBackupLocation()
{
    using namespace vlmergepreviewcontroller;
    const auto item = mergeListItem();
    const auto destination = item ? item->destinationLibrary() : nullptr;
    if (!destination)
        return;
    const QString folder = QFileInfo(destination->path()).absolutePath();
    auto* panel = new platform::FilePanel(platform::FilePanel::Kind::Save);
    m_backupSavePanel = panel;
    panel->setMessage(text("backupSavePanel.message",
                           QStringLiteral("Choose where you would like to store the backup copy of your library")));
    panel->setDirectory(folder);
    panel->setNameFieldStringValue(
        QFileInfo(uniqueFilePathForName(currentThreadFileManager(), destination->name() + QStringLiteral(" backup"),
                                        folder))
            .fileName());
    const std::weak_ptr<VLMergePreviewController> weakSelf =
        std::static_pointer_cast<VLMergePreviewController>(shared_from_this());
    const std::weak_ptr<VLMergeListItem> weakItem = item;
    panel->beginSheetModalForWindow(isViewLoaded() ? view()->window() : nullptr,
                                    [weakSelf, weakItem, panel](int response) {
                                        const QString chosen = panel->path();
                                        panel->hide();
                                        panel->deleteLater();
                                        const auto held = weakItem.lock();
                                        if (response != platform::ModalResponseOK || chosen.isEmpty() || !held)
                                            return;
                                        held->setBackupLibraryPath(chosen);
                                        const platform::ErrorPtr error = held->startLibraryBackup();
                                        if (const auto self = weakSelf.lock())
                                            self->zr_presentError(error, {});
                                    });
}
