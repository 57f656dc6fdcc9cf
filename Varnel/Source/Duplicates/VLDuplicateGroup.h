#pragma once

// One set of photos that the duplicate indexers judged to be copies of one
// another, with the actions that rules or the user assigned to single photos
// of the set. Groups live in a VLDuplicateAnalysis, which maps each photo to
// its group; the photo grid shows a group as one section (VLGridViewGroup).
//
// Invariants:
//   1. no photo is listed twice;
//   2. photos stand in ascending order of their library's path (the path of
//      the library whose snapshot holds the photo; none sorts first), so the
//      photos of one library stand together. Among equal paths a list given
//      whole keeps the given order; a photo added later goes in front of the
//      photos of its library;
//   3. every action listed has this group and one photo set; an action let
//      go has both cleared. Which photo an action names is the caller's
//      business: callers only assign actions to photos of the group.
//
// Held as std::shared_ptr (make_shared): actions refer back to it. Used by
// one thread at a time (see VLDuplicateAnalysis).

#include "Varnel/Source/Model/VLGridViewGroup.h"
#include "Varnel/Source/Duplicates/VLPhotoSet.h"

#include "ZRFoundation/ZRObject.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Class;
} // namespace platform

class VLDuplicateAction;
class VLPhoto;

class VLDuplicateGroup : public ZRObject, public VLGridViewGroup
{
    PLATFORM_OBJECT(VLDuplicateGroup, ZRObject)

public:
    using ActionList = std::vector<std::shared_ptr<VLDuplicateAction>>;

    // No photos, no actions, no name.
    VLDuplicateGroup();
    ~VLDuplicateGroup() override;

    // The base entries plus "duplicateActions" and "duplicatePhotos" (each
    // photo's debug description).
    platform::ValueDictionary debugDictionary() const override;
    // The group for the task log: one entry per photo in group order, the
    // path of its current image followed by " (<action names>)" when it
    // carries actions, in the platform's list form.
    QString descriptionWithLocale(const QLocale* locale, unsigned indent) const override;

    // Names the group after the first photo name that is not empty, else
    // the first file name that is not empty; a group that has a name keeps it.
    void recalculateName();

    // ---- photos

    // A copy of the photo list.
    std::vector<VLPhoto*> duplicatePhotos() const { return m_photos; }
    // The group's own list; its order is the display order everywhere.
    const std::vector<VLPhoto*>& orderedPhotos() const { return m_photos; }
    // Replaces the photos with the given ones (each once) in library-path
    // order, then names the group afresh.
    void setDuplicatePhotos(const std::vector<VLPhoto*>& photos);
    // Inserts each photo that is not in the group yet at its place: in front
    // of the photos whose library path is not below its own. A name already
    // set is kept.
    void addDuplicatePhotos(const std::vector<VLPhoto*>& photos);
    bool containsPhoto(VLPhoto* photo) const { return m_photoSet.contains(photo); }
    // A new group of the same photos in the same order, named afresh from
    // them, without actions: what setDuplicatePhotos() with this group's
    // photos makes, without working out their order again.
    std::shared_ptr<VLDuplicateGroup> copyOfPhotos() const;

    // ---- actions (observable: "duplicateActions")

    // A copy of the actions, in the order of assignment.
    ActionList duplicateActions() const { return m_actions; }
    // Replaces the list as it is, binding nothing.
    void setDuplicateActions(const ActionList& actions);
    // Binds the action to this group and the photo, then appends it;
    // observers of "duplicateActions" see an insertion.
    void addDuplicateAction(const std::shared_ptr<VLDuplicateAction>& action, VLPhoto* photo);
    // Clears the action's group and photo and removes it; observers see a
    // removal. An action that the group does not hold (by identity) is a
    // broken invariant: internal-inconsistency exception "Duplicate group %@
    // tried to remove action %@ that it doesn't contain".
    void removeDuplicateAction(const std::shared_ptr<VLDuplicateAction>& action);
    // The actions naming that very photo, in list order.
    ActionList duplicateActionsForPhoto(VLPhoto* photo) const;
    // The first action of the class or a subclass that names that very
    // photo; null when none.
    std::shared_ptr<VLDuplicateAction> duplicateActionOfClass(const platform::Class& actionClass,
                                                              VLPhoto* photo) const;
    // The photos named by actions, in the order of their first action.
    VLPhotoSet photosWithAction() const;
    // The same photos as the key "photosWithAction" (the choosers' group
    // filter counts them with "photosWithAction[SIZE]").
    std::vector<VLPhoto*> photosWithActionList() const { return photosWithAction().photos(); }
    // The group's photos named by no action, in group order.
    VLPhotoSet photosWithNoAction() const;
    // Some action is a mark action (VLMarkPhotoDuplicateAction or a
    // subclass).
    bool hasMarkedPhoto() const;

    // ---- VLGridViewGroup

    std::vector<VLPhoto*> visiblePhotos() const override { return m_photos; }
    QString displayName() const override { return m_name; }
    // The date of the first photo; none for an empty group.
    std::optional<platform::Date> date() const override;
    QString name() const override { return m_name; }
    // Groups have no identifier: always none.
    platform::Value id() const override;

    void setName(const QString& name);

private:
    std::vector<VLPhoto*> m_photos;
    VLPhotoSet m_photoSet;
    ActionList m_actions;
    QString m_name;
};
