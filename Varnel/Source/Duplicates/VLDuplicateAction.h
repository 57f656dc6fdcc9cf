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
// The registry lists the action classes that rules and editors offer, in
// the order they offer them: trash, keyword, flag, hide, album. The classes
// enter it through registerDuplicateClasses() (VLDuplicateClasses.h), which
// the program and the test mains call at start-up; the mark action is not
// registered, only code that names it makes it.
//
// Texts: the strings table "DuplicateActions", under "<class name>.<key>";
// a missing entry shows the composed key. Badges: the application images
// "<imageName>_white" (for dark backgrounds) and "<imageName>_black".
//
// Threads: registered and asked for texts and images on the main thread;
// made and bound on the thread that owns the analysis; performed on the
// apply task's worker, where performAction() touches only its photo's
// snapshot, whose context belongs to that thread while it runs.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Class;
} // namespace platform

class VLDuplicateGroup;
class VLPhoto;

class VLDuplicateAction : public ZRObject
{
    PLATFORM_OBJECT(VLDuplicateAction, ZRObject)

public:
    VLDuplicateAction();
    ~VLDuplicateAction() override;

    // ---- the registry of action classes

    // The registered classes in order of registration, each once.
    static std::vector<const platform::Class*> registeredActionClasses();
    // Appends the class unless it is registered already. Only action classes
    // below this one may register.
    static void registerActionClass(const platform::Class& actionClass);

    // ---- texts and images of a class

    // The table's text under "<class name>.<key>"; the composed key when the
    // table lacks it. Returned as it stands: no placeholder is filled.
    static QString localizedStringForKey(const platform::Class& actionClass, const QString& key);
    // The same under "<class name>.<key>.singular" for a count of 1 and
    // "<class name>.<key>.plural" for every other count, 0 included.
    static QString localizedStringForKey(const platform::Class& actionClass, const QString& key, unsigned count);
    // The class's name as menus and editors show it.
    static QString localizedName(const platform::Class& actionClass);
    // A format with one unsigned placeholder ("%lu") for the number of
    // photos that will receive an action of the class.
    static QString localizedConfirmationMessageForCount(const platform::Class& actionClass, unsigned count);
    // The application image "<stem>_white" when isLight, else "<stem>_black";
    // a null image when there is none. Main thread only.
    static QImage actionImageWithName(const QString& stem, bool isLight);

    // ---- the action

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

    // The action's name as menus, editors and logs show it: that of its class.
    virtual QString localizedName() const;

    // The badge drawn over dark backgrounds and the one drawn over light
    // ones; loaded on first use and kept. Main thread only.
    QImage lightImage();
    QImage darkImage();

    // Performs the action in its photo's snapshot; the error of a change
    // that could not be made, the snapshot then unchanged by this action.
    // The base raises: every concrete class overrides it.
    virtual platform::ErrorPtr performAction();

private:
    VLPhoto* m_photo = nullptr;
    std::weak_ptr<VLDuplicateGroup> m_duplicateGroup;
    std::optional<QImage> m_lightImage;
    std::optional<QImage> m_darkImage;
    QString m_imageName;
};
