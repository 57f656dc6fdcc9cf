#include "Varnel/Source/Duplicates/Panes/VLPhotoTransferDuplicatesChooserController.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "ui_PhotoTransferDuplicatesChooser.h"

ZR_REGISTER_FORM("PhotoTransferDuplicatesChooser", Ui::PhotoTransferDuplicatesChooser);

namespace vlphototransferduplicateschoosercontroller {

// The photo belongs to the destination: its snapshot's library is the
// destination's, or, for a destination without a library yet, its snapshot
// is the destination snapshot.
bool isInDestination(VLPhoto* photo, const std::shared_ptr<VLArchive>& destination)
{
    if (!photo || !destination)
        return false;
    const auto archive = photo->archive();
    if (!archive)
        return false;
    const auto library = destination->library();
    return library ? archive->library() == library : archive == destination;
}

} // namespace vlphototransferduplicateschoosercontroller

const platform::Class& VLPhotoTransferDuplicatesChooserController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLPhotoTransferDuplicatesChooserController>(
            QStringLiteral("VLPhotoTransferDuplicatesChooserController"))
            .attribute<&VLPhotoTransferDuplicatesChooserController::headerTitle>(QStringLiteral("headerTitle"))
            .attribute<&VLPhotoTransferDuplicatesChooserController::backButtonTitle>(QStringLiteral("backButtonTitle")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPhotoTransferDuplicatesChooserController);

VLPhotoTransferDuplicatesChooserController::VLPhotoTransferDuplicatesChooserController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : VLDuplicateChooserViewController(windowController)
{
}

VLPhotoTransferDuplicatesChooserController::~VLPhotoTransferDuplicatesChooserController() = default;

QString VLPhotoTransferDuplicatesChooserController::viewNibName() const
{
    return QStringLiteral("PhotoTransferDuplicatesChooser");
}

const platform::Class* VLPhotoTransferDuplicatesChooserController::representedObjectRequiredClass() const
{
    return &VLPhotoTransferListItem::staticClass();
}

std::shared_ptr<VLPhotoTransferListItem> VLPhotoTransferDuplicatesChooserController::photoTransferListItem() const
{
    return std::dynamic_pointer_cast<VLPhotoTransferListItem>(representedObject().object());
}

void VLPhotoTransferDuplicatesChooserController::zr_viewDidLoad()
{
    VLDuplicateChooserViewController::zr_viewDidLoad();
}

QString VLPhotoTransferDuplicatesChooserController::headerTitle() const
{
    const auto item = photoTransferListItem();
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferDuplicatesChooserController.headerTitle"),
                                             QStringLiteral("%@ \u2014 Duplicates"),
                                             platform::Value(uppercaseFirst(item ? item->localizedActionVerb() : QString())));
}

QString VLPhotoTransferDuplicatesChooserController::backButtonTitle() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferDuplicatesChooserController.backButtonTitle"),
                                             QStringLiteral("Preview"));
}

void VLPhotoTransferDuplicatesChooserController::handleHeaderBackButtonClick()
{
    if (const auto item = photoTransferListItem())
        (void)item->applyDuplicateChoices();
}

bool VLPhotoTransferDuplicatesChooserController::duplicateBrowserViewController(
    VLDuplicateBrowserViewController&, const platform::Class& actionClass, VLPhoto* photo,
    const std::shared_ptr<VLDuplicateGroup>& group, platform::ErrorPtr* error)
{
    const platform::Class& mark = VLMarkPhotoDuplicateAction::staticClass();
    if (&actionClass != &mark || !group)
        return false;
    for (const auto& action : group->duplicateActions()) {
        if (action->isKindOfClass(mark)) {
            if (action->photo() == photo)
                return false;
            break;
        }
    }
    const auto item = photoTransferListItem();
    const auto destination = item ? item->destinationArchive() : nullptr;
    bool groupHoldsDestinationPhoto = false;
    for (VLPhoto* member : group->orderedPhotos()) {
        if (!vlphototransferduplicateschoosercontroller::isInDestination(member, destination))
            continue;
        if (member == photo)
            return true;
        groupHoldsDestinationPhoto = true;
    }
    if (!groupHoldsDestinationPhoto)
        return true;
    if (error) {
        const auto library = destination ? destination->library() : nullptr;
        auto builder = ZRErrorBuilder::errorBuilder();
        builder->setDomain(VLErrorDomain);
        builder->setCode(VLCannotChooseDuplicateError);
        builder->setLocalizedDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLPhotoTransferDuplicatesChooserController.cantReplaceError.description"),
            QStringLiteral("Cannot choose duplicate")));
        builder->setLocalizedRecoverySuggestion(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLPhotoTransferDuplicatesChooserController.cantReplaceError.recoverySuggestion"),
            QStringLiteral("You cannot replace the existing photo in the library \u201c%@\u201d with a duplicate from "
                           "another library."),
            platform::Value(library ? library->name() : QString())));
        *error = builder->generateError();
    }
    return false;
}
