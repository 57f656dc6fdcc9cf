#include "Varnel/Source/Browser/Panes/VLImageViewModeController.h"

#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDelegate.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ZRResponderAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/UI/MagnifyGesture.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Processes/FileViewer.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtWidgets/QMenu>

namespace vlimageviewmodecontroller {

const QString PhotosKey = QStringLiteral("photos");
const QString SelectedPhotosKey = QStringLiteral("selectedPhotos");
const QString FilteredPhotosKey = QStringLiteral("filteredPhotos");
const QString StatusMessageKey = QStringLiteral("statusMessage");

} // namespace vlimageviewmodecontroller

const platform::Class& VLImageViewModeController::staticClass()
{
    // Literals, not the keys above: a subclass registered earlier in the
    // same object file builds this class before those are initialised.
    using C = VLImageViewModeController;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLImageViewModeController"))
            .attribute<&C::photos>(QStringLiteral("photos"))
            .attribute<&C::selectedPhotos>(QStringLiteral("selectedPhotos"))
            .attribute<&C::filteredPhotos>(QStringLiteral("filteredPhotos"))
            .attribute<&C::statusMessage>(QStringLiteral("statusMessage"))
            .attribute<&C::zoomValue, &C::setZoomValue>(QStringLiteral("zoomValue"))
            .attribute<&C::multiLibraryMode, &C::setMultiLibraryMode>(QStringLiteral("multiLibraryMode"))
            .attribute<&C::allowDragging, &C::setAllowDragging>(QStringLiteral("allowDragging"))
            .attribute<&C::canDisplayEventGroups, &C::setCanDisplayEventGroups>(QStringLiteral("canDisplayEventGroups"))
            .manualNotification(QStringLiteral("zoomValue"))
            .manualNotification(QStringLiteral("multiLibraryMode"))
            .manualNotification(QStringLiteral("allowDragging"))
            .manualNotification(QStringLiteral("canDisplayEventGroups"))
            .dependentKey(QStringLiteral("statusMessage"), {QStringLiteral("photos"), QStringLiteral("selectedPhotos"), QStringLiteral("filteredPhotos")})
            .method<&C::validateMenuItem>(QStringLiteral("validateMenuItem:"))
            .method<&C::validate_revealSelectedFile>(QStringLiteral("validate_revealSelectedFile:"))
            .method<&C::revealSelectedFile>(QStringLiteral("revealSelectedFile:"))
            .method<&C::validate_revealSelectedOriginalFile>(QStringLiteral("validate_revealSelectedOriginalFile:"))
            .method<&C::revealSelectedOriginalFile>(QStringLiteral("revealSelectedOriginalFile:"))
            .method<&C::validate_showEvent>(QStringLiteral("validate_showEvent:"))
            .method<&C::showEvent>(QStringLiteral("showEvent:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLImageViewModeController);

VLImageViewModeController::VLImageViewModeController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLImageViewModeController::VLImageViewModeController(const QString& nibName,
                                                     const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(nibName, windowController)
{
}

VLImageViewModeController::~VLImageViewModeController() = default;

// ---- sorting and menus

QString VLImageViewModeController::localizedTitleForKey(const QString& key) const
{
    return uppercaseFirst(key);
}

QStringList VLImageViewModeController::availableSortKeys() const
{
    return {};
}

bool VLImageViewModeController::buildShowMenu(QMenu&)
{
    return false;
}

// ---- data

void VLImageViewModeController::reloadData()
{
    const auto source = dataSource();
    setPhotos(source ? source->browserPhotos() : std::vector<VLPhoto*>());
    setEventGroups(source ? source->browserGroups() : std::nullopt);
}

void VLImageViewModeController::setDataSource(const std::shared_ptr<VLImageViewModeDataSource>& dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void VLImageViewModeController::setPhotos(const std::vector<VLPhoto*>& photos)
{
    willChangeValueForKey(vlimageviewmodecontroller::PhotosKey);
    m_photos = photos;
    didChangeValueForKey(vlimageviewmodecontroller::PhotosKey);
}

void VLImageViewModeController::setEventGroups(const std::optional<GroupList>& groups)
{
    willChangeValueForKey(QStringLiteral("eventGroups"));
    m_eventGroups = groups;
    didChangeValueForKey(QStringLiteral("eventGroups"));
}

std::vector<VLPhoto*> VLImageViewModeController::selectedPhotos() const
{
    return {};
}

void VLImageViewModeController::setSelectedPhotos(const std::vector<VLPhoto*>&)
{
}

std::vector<VLPhoto*> VLImageViewModeController::filteredPhotos() const
{
    return {};
}

std::vector<VLPhoto*> VLImageViewModeController::clickedPhotos() const
{
    return {};
}

bool VLImageViewModeController::isSortedManually() const
{
    return false;
}

platform::PredicatePtr VLImageViewModeController::filterPredicate() const
{
    std::lock_guard lock(m_mutex);
    return m_filterPredicate;
}

void VLImageViewModeController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    willChangeValueForKey(QStringLiteral("filterPredicate"));
    {
        std::lock_guard lock(m_mutex);
        m_filterPredicate = predicate;
    }
    didChangeValueForKey(QStringLiteral("filterPredicate"));
}

std::optional<platform::SortDescriptor> VLImageViewModeController::photoSortDescriptor() const
{
    std::lock_guard lock(m_mutex);
    return m_photoSortDescriptor;
}

void VLImageViewModeController::setPhotoSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor)
{
    willChangeValueForKey(QStringLiteral("photoSortDescriptor"));
    {
        std::lock_guard lock(m_mutex);
        m_photoSortDescriptor = descriptor;
    }
    didChangeValueForKey(QStringLiteral("photoSortDescriptor"));
}

std::optional<platform::SortDescriptor> VLImageViewModeController::eventSortDescriptor() const
{
    std::lock_guard lock(m_mutex);
    return m_eventSortDescriptor;
}

void VLImageViewModeController::setEventSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor)
{
    willChangeValueForKey(QStringLiteral("eventSortDescriptor"));
    {
        std::lock_guard lock(m_mutex);
        m_eventSortDescriptor = descriptor;
    }
    didChangeValueForKey(QStringLiteral("eventSortDescriptor"));
}

void VLImageViewModeController::setMultiLibraryMode(bool on)
{
    willChangeValueForKey(QStringLiteral("multiLibraryMode"));
    m_multiLibraryMode = on;
    didChangeValueForKey(QStringLiteral("multiLibraryMode"));
}

void VLImageViewModeController::setAllowDragging(bool on)
{
    willChangeValueForKey(QStringLiteral("allowDragging"));
    m_allowDragging = on;
    didChangeValueForKey(QStringLiteral("allowDragging"));
}

void VLImageViewModeController::setCanDisplayEventGroups(bool on)
{
    willChangeValueForKey(QStringLiteral("canDisplayEventGroups"));
    m_canDisplayEventGroups = on;
    didChangeValueForKey(QStringLiteral("canDisplayEventGroups"));
}

QMenu* VLImageViewModeController::imageViewContextualMenu() const
{
    return m_imageViewContextualMenu.data();
}

void VLImageViewModeController::setImageViewContextualMenu(QMenu* menu)
{
    m_imageViewContextualMenu = menu;
}

// ---- focus

bool VLImageViewModeController::imageViewIsFirstResponder() const
{
    return false;
}

void VLImageViewModeController::makeImageViewFirstResponder()
{
}

// ---- contextual actions

bool VLImageViewModeController::validateMenuItem(platform::UserInterfaceItem* item)
{
    if (!item)
        return false;
    // Undo and redo follow the pane's undo manager.
    if (item->action() == QLatin1String("undo:") || item->action() == QLatin1String("redo:"))
        return ZRViewController::validateMenuItem(item);
    return zr_validateUserInterfaceItem(*this, *item);
}

VLPhoto* VLImageViewModeController::singleClickedPhoto() const
{
    const std::vector<VLPhoto*> clicked = clickedPhotos();
    return clicked.size() == 1 ? clicked.front() : nullptr;
}

QString VLImageViewModeController::existingPath(VLImageFile* file)
{
    // The image file's own check resolves a file kept through an alias to its
    // target first, so the target is what must exist and what is revealed.
    if (!file || file->path().isEmpty() || !file->fileExists())
        return QString();
    return file->path();
}

bool VLImageViewModeController::validate_revealSelectedFile(platform::UserInterfaceItem*)
{
    const VLPhoto* photo = singleClickedPhoto();
    return photo && !existingPath(photo->image()).isEmpty();
}

void VLImageViewModeController::revealSelectedFile(const platform::Value&)
{
    const std::vector<VLPhoto*> clicked = clickedPhotos();
    const QString path = existingPath(clicked.empty() || !clicked.front() ? nullptr : clicked.front()->image());
    if (!path.isEmpty())
        revealFileInFileViewer(path);
}

bool VLImageViewModeController::validate_revealSelectedOriginalFile(platform::UserInterfaceItem*)
{
    const VLPhoto* photo = singleClickedPhoto();
    return photo && !existingPath(photo->originalImage()).isEmpty();
}

void VLImageViewModeController::revealSelectedOriginalFile(const platform::Value&)
{
    const std::vector<VLPhoto*> clicked = clickedPhotos();
    const QString path =
        existingPath(clicked.empty() || !clicked.front() ? nullptr : clicked.front()->originalImage());
    if (!path.isEmpty())
        revealFileInFileViewer(path);
}

bool VLImageViewModeController::validate_showEvent(platform::UserInterfaceItem*)
{
    const auto target = delegate();
    return target && target->respondsToRevealEventForPhoto() && singleClickedPhoto();
}

void VLImageViewModeController::showEvent(const platform::Value&)
{
    const auto target = delegate();
    const std::vector<VLPhoto*> clicked = clickedPhotos();
    if (target && target->respondsToRevealEventForPhoto() && !clicked.empty())
        target->imageViewModeControllerRevealEventForPhoto(*this, clicked.front());
}

void VLImageViewModeController::revealFileInFileViewer(const QString& path)
{
    platform::selectFileInFileViewer(path, nullptr);
}

// ---- zoom

void VLImageViewModeController::setZoomValue(float zoomValue)
{
    willChangeValueForKey(QStringLiteral("zoomValue"));
    m_zoomValue = zoomValue;
    didChangeValueForKey(QStringLiteral("zoomValue"));
}

void VLImageViewModeController::beginGestureWithEvent()
{
    m_magnifyAccumulatedChange = 0.0f;
    m_magnifyStartZoom = m_zoomValue;
}

void VLImageViewModeController::magnifyWithEvent(double magnification)
{
    m_magnifyAccumulatedChange = static_cast<float>(double(m_magnifyAccumulatedChange) + magnification);
    float zoom = m_magnifyStartZoom + m_magnifyAccumulatedChange;
    if (zoom < 0.0f)
        zoom = 0.0f;
    else if (zoom > 1.0f)
        zoom = 1.0f;
    setZoomValue(zoom);
}

void VLImageViewModeController::endGestureWithEvent()
{
}

bool VLImageViewModeController::handleNativeGesture(const QNativeGestureEvent& event)
{
    return platform::dispatchMagnifyGesture(*this, event);
}

// ---- status

QString VLImageViewModeController::statusMessage() const
{
    const long photoCount = long(m_photos.size());
    QString text;
    if (!filterPredicate()) {
        text = photoCount == 1
                   ? ZRLocalizedStringWithDefaultValue(
                         QStringLiteral("VLImageViewModeController.statusMessage.photosSingular"),
                         QStringLiteral("%ld photo"), photoCount)
                   : ZRLocalizedStringWithDefaultValue(
                         QStringLiteral("VLImageViewModeController.statusMessage.photosPlural"),
                         QStringLiteral("%ld photos"), photoCount);
    } else {
        const long matchCount = long(filteredPhotos().size());
        if (matchCount == 1 && photoCount == 1)
            text = ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLImageViewModeController.statusMessage.photosSingularMatchSingular"),
                QStringLiteral("Found %ld match in %ld photo"), matchCount, photoCount);
        else if (matchCount == 1)
            text = ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLImageViewModeController.statusMessage.photosPluralMatchSingular"),
                QStringLiteral("Found %ld match in %ld photos"), matchCount, photoCount);
        else
            text = ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLImageViewModeController.statusMessage.photosPluralMatchPlural"),
                QStringLiteral("Found %ld matches in %ld photos"), matchCount, photoCount);
    }
    const long selectedCount = long(selectedPhotos().size());
    if (selectedCount > 0)
        text += ZRLocalizedStringWithDefaultValue(QStringLiteral("VLImageViewModeController.statusMessage.selectedPhotos"),
                                                  QStringLiteral(", %ld selected"), selectedCount);
    return text;
}
