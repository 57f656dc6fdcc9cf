#pragma once

// One change assigned to one photo of one duplicate group (trash, keyword,
// flag, hide, add to album, mark). Assigning it changes nothing; the apply
// task performs it later in the photo's snapshot.
//
// The group binds an action when it takes it in (VLDuplicateGroup::
// addDuplicateAction() sets duplicateGroup() and photo()) and clears both
// when it lets it go. The group owns its actions; an action refers back to
// its group weakly. Concrete action classes set imageName() in their
// constructor and override performAction().
//
// Threads: made and bound on the thread that owns the analysis; performed on
// the apply task's worker.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <memory>

class VLDuplicateGroup;
class VLPhoto;

class VLDuplicateAction : public ZRObject
{
    PLATFORM_OBJECT(VLDuplicateAction, ZRObject)

public:
    VLDuplicateAction();
    ~VLDuplicateAction() override;

    // The base entries plus "photo".
    platform::ValueDictionary debugDictionary() const override;

    // The photo the action applies to; null while unbound.
    VLPhoto* photo() const { return m_photo; }
    void setPhoto(VLPhoto* photo) { m_photo = photo; }
    // The group that holds the action; null while unbound.
    std::shared_ptr<VLDuplicateGroup> duplicateGroup() const { return m_duplicateGroup.lock(); }
    virtual void setDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& duplicateGroup);

    // The stem of the action's badge image names.
    QString imageName() const { return m_imageName; }
    void setImageName(const QString& imageName) { m_imageName = imageName; }

    // The action's name as menus, editors and logs show it: the strings
    // table "DuplicateActions" under "<class name>.localizedName", the key
    // itself when the table lacks it.
    virtual QString localizedName() const;

    // Performs the action in its photo's snapshot; the error of a change
    // that could not be made. The base raises: every concrete class
    // overrides it.
    virtual platform::ErrorPtr performAction();

private:
    VLPhoto* m_photo = nullptr;
    std::weak_ptr<VLDuplicateGroup> m_duplicateGroup;
    QString m_imageName;
};
