#pragma once

// The duplicates stage of a photo copy or merge (form
// "PhotoTransferDuplicatesChooser"): the duplicate browser over the
// transfer's analysis, where the user marks the photo of each group that the
// transfer keeps (Return marks the selected photo). Only the mark may be
// given by hand, never taken off the marked photo, and never moved off a
// photo the destination library already holds onto another library's copy
// (error 1504). The back button "Preview" hands the choices back to the
// item, which rebuilds its preview when they changed.
//
// Required represented object: a VLPhotoTransferListItem. Main thread only.

#include "Varnel/Source/Duplicates/Panes/VLDuplicateChooserViewController.h"

#include <cstdint>

class VLPhotoTransferListItem;

// A photo of the destination library cannot be replaced by another library's copy.
inline constexpr std::int64_t VLCannotChooseDuplicateError = 1504;

class VLPhotoTransferDuplicatesChooserController : public VLDuplicateChooserViewController,
                                                   public VLHeaderInfo,
                                                   public VLHeaderBackButton
{
    PLATFORM_OBJECT(VLPhotoTransferDuplicatesChooserController, VLDuplicateChooserViewController)

public:
    explicit VLPhotoTransferDuplicatesChooserController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLPhotoTransferDuplicatesChooserController() override;

    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    std::shared_ptr<VLPhotoTransferListItem> photoTransferListItem() const;

    // "<Verb> — Duplicates" and "Preview".
    QString headerTitle() const override;
    QString backButtonTitle() const override;
    // The item applies the choices; what it answers is not shown.
    void handleHeaderBackButtonClick() override;

    // Only the mark, never on the marked photo again, and only on a photo of
    // the destination when the group holds one (else error 1504).
    bool duplicateBrowserViewController(VLDuplicateBrowserViewController& browser,
                                        const platform::Class& actionClass, VLPhoto* photo,
                                        const std::shared_ptr<VLDuplicateGroup>& group,
                                        platform::ErrorPtr* error) override;

protected:
    void zr_viewDidLoad() override;
};
