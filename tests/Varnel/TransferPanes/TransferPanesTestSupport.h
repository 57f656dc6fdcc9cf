#pragma once

// What the transfer panes' tests share: a window with a header bar over a
// transfer content pane, file-manager drags of library folders, the merge
// setup and preview panes of the pane shown, and camera-sized originals put
// in a built library's place, so that screenshots show real thumbnails.

#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Shell/VLLibraryPickerCollectionView.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"
#include "Varnel/Source/Transfer/Panes/VLMergePreviewController.h"
#include "Varnel/Source/Transfer/Panes/VLMergeSetupViewController.h"
#include "Varnel/Source/Transfer/Panes/VLPhotoTransferController.h"
#include "Varnel/Source/Transfer/Panes/VLTransferInterfaceStartUp.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "Platform/Desktop/Pasteboard.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/FilePanel.h"

#include "tests/fixtures/ImageFileWriter.h"
#include "support/TestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <memory>

namespace transferpanestest {

// Starts the shell's and the transfer panes' registrations once.
inline void startPanes()
{
    contentpanetest::startShell();
    VLTransferInterfaceStartUp();
}

// A drag of library folders from the file manager.
inline std::unique_ptr<QMimeData> folderDrag(const QStringList& paths)
{
    auto drag = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    drag->setUrls(urls);
    return drag;
}

// Drops the folders on the picker, before the first item.
inline bool dropFolders(VLLibraryPickerController& picker, const QStringList& paths)
{
    const auto drag = folderDrag(paths);
    return picker.collectionViewAcceptDropIndexDropOperation(*picker.libraryCollectionView(),
                                                             platform::DraggingInfo(*drag), 0,
                                                             VLLibraryPickerCollectionView::DropOperation::Before);
}

// Every JPEG below the library replaced by a camera-sized photo (4000 x 3000)
// whose colour follows the bytes it replaces: files that were equal (copies
// of one picture in several libraries) stay equal, different ones differ.
inline void useCameraSizedPhotos(const QString& libraryPath, int hueOffset = 0)
{
    QDirIterator it(libraryPath, {QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray digest = QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha1);
        fixtures::CameraPhoto photo;
        photo.size = QSize(4000, 3000);
        const auto byte = [&digest](int index) { return static_cast<unsigned char>(digest.at(index)); };
        photo.colour = QColor::fromHsv((hueOffset + byte(0) * 256 + byte(1)) % 360, 120 + byte(2) % 100,
                                       170 + byte(3) % 70);
        testsupport::writeFile(path, fixtures::cameraPhotoBytes(photo));
    }
}

// The content pane of the item in a window of its own.
template <class Pane>
struct TransferPaneWindow
{
    TransferPaneWindow(const std::shared_ptr<VLListItem>& item, int width = 1000, int height = 700)
        : window(width, height)
        , pane(std::make_shared<Pane>(window.windowController))
    {
        window.show(pane, item);
        contentpanetest::pump();
    }
    QString selectedTab() const { return pane->selectedTabItem() ? pane->selectedTabItem()->identifier() : QString(); }
    template <class Tab>
    std::shared_ptr<Tab> current() const
    {
        return std::dynamic_pointer_cast<Tab>(pane->currentViewController());
    }
    // The alert dialogs on screen now.
    static int visibleAlerts()
    {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets())
            count += widget->isWindow() && widget->isVisible()
                    && dynamic_cast<platform::ModalDescribing*>(widget) != nullptr;
        return count;
    }

    contentpanetest::PaneWindow window;
    std::shared_ptr<Pane> pane;
};

} // namespace transferpanestest
