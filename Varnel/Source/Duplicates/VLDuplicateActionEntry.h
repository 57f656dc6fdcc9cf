#pragma once

// VLActionSpec, one action entry: the "then" half of a duplicate rule, an
// action class and a scope saying which photos of a group receive an action
// of that class, relative to the photos the rule's criteria chose.
//
// Scopes: 0 the chosen photo; 1 the group's photos that the rule did not
// choose; 2 every photo of the group. With one chosen photo, scope 1 is
// "every other photo"; with several it never reaches a chosen one, so a rule
// "keep the largest, trash the others" that finds byte-identical copies tied
// on every criterion trashes none of them rather than all.
//
// An action class is assigned at most once per photo and group, however many
// rules, entries or chosen photos name it.
//
// Stored form: {"class": "VLActionSpec", "properties": {"actionScope": n},
// "actionClass": "<action class name>"}. A stored entry whose class is not an
// action class, or whose scope is not 0, 1 or 2, is not made (logged): no
// rule applies an entry without class or scope. The prototypes the action
// editor offers are read once from the bundle resource
// "DuplicateActionPrototypes.plist". Scope names come from the strings table
// "ActionScopes" under "0", "1" and "2".
//
// Threads: made and edited on the main thread; applied on the
// rule-evaluation task's thread while nobody edits them. Prototypes are read
// once, from any thread.

#include "Varnel/Source/Duplicates/VLPhotoSet.h"

#include "ZRFoundation/ZRInfoDictionaryCoding.h"

#include "ZRFoundation/ZRObject.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class Class;
} // namespace platform

class VLDuplicateGroup;
class VLPhoto;

class VLActionSpec : public ZRObject, public ZRInfoDictionaryCoding
{
    PLATFORM_OBJECT(VLActionSpec, ZRObject)

public:
    VLActionSpec();
    ~VLActionSpec() override;

    // A new entry with those values.
    static std::shared_ptr<VLActionSpec> specWithClass(const platform::Class* actionClass, std::int32_t scope);
    // The entries of the bundle resource, read once and kept; empty when the
    // resource is missing or unreadable.
    static const std::vector<std::shared_ptr<VLActionSpec>>& actionSpecPrototypes();
    // The entries described by the property-list file at `path` (an array of
    // stored entries); entries that make no entry are left out.
    static std::vector<std::shared_ptr<VLActionSpec>> prototypesFromFile(const QString& path);
    // The scope's name from the table "ActionScopes"; its number when the
    // table has none.
    static QString localizedNameForActionScope(std::int32_t scope);

    // ---- stored form

    // The properties, then the class named by "actionClass"; false (logged)
    // when that names no action class or the scope is not 0, 1 or 2.
    bool initWithInfoDictionary(const platform::ValueDictionary& info) override;
    platform::ValueDictionary infoDictionary() const override;

    // A new entry with the same class and scope.
    std::shared_ptr<VLActionSpec> copyWithZone() const;

    // "<action name> <scope name with a lower-case first letter>".
    QString descriptionWithLocale(const QLocale* locale, unsigned indent) const override;
    bool describesItselfWithIndent() const override { return false; }
    // The base entries plus "actionClass" and "actionScope".
    platform::ValueDictionary debugDictionary() const override;

    // Gives each target photo of the scope an action of the class, unless
    // it has one of that class (or below) already; `chosenPhotos` are all
    // photos the rule chose (the chosen photo counts as chosen in any case).
    // A chosen photo outside the group, an entry without class and a scope
    // other than 0, 1 and 2 are programming errors: they raise.
    void applyToDuplicateGroupChosenPhoto(VLDuplicateGroup& group, VLPhoto* chosenPhoto,
                                          const VLPhotoSet& chosenPhotos) const;
    // The same with the chosen photo as the only chosen one.
    void applyToDuplicateGroupChosenPhoto(VLDuplicateGroup& group, VLPhoto* chosenPhoto) const;

    // ---- fields

    // An action class (below VLDuplicateAction), not owned; null for none.
    const platform::Class* actionClass() const { return m_actionClass; }
    void setActionClass(const platform::Class* actionClass) { m_actionClass = actionClass; }
    std::int32_t actionScope() const { return m_actionScope; }
    void setActionScope(std::int32_t actionScope) { m_actionScope = actionScope; }

private:
    const platform::Class* m_actionClass = nullptr;
    std::int32_t m_actionScope = 0;
};
