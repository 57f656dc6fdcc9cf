#pragma once

// A duplicate rule decides, for one duplicate group, which photos receive
// which actions: its criteria narrow the group's photos to the chosen ones,
// three options can stop it, and its action entries assign actions relative to
// the chosen photos (VLActionSpec: the chosen photos, the others, or all).
//
// Applying (applyToDuplicateGroup()):
//   1. the chosen set starts as all photos of the group;
//   2. each criterion in order narrows it. With chooseSinglePhoto, an empty
//      result is ignored and a result of one photo ends the criteria;
//      without it, the result is taken as it is and an empty one ends them;
//   3. dontApplyWithMultiplePhotos stops a rule that chose more than one
//      photo, dontApplyWithZeroPhotos one that chose none;
//   4. each spec in order is applied for each chosen photo, with the whole
//      chosen set (a photo gets an action class at most once).
//
// Stored form: {"class": "VLDuplicateRule", "properties": {"name",
// "enabled", "dontApplyWithMultiplePhotos", "dontApplyWithZeroPhotos",
// "chooseSinglePhoto"}, "duplicateCriteria": [criterion stored forms],
// "actionSpecs": [stored specs]}. A stored criterion that names no prototype
// makes no rule (logged): a rule without it would choose other photos than
// the user set up. A stored spec that makes nothing is left out.
//
// Change notification: VLDuplicateRuleDidChangeNotification, the rule as
// object, posted synchronously by setEnabled(), setName() and every change
// of the criteria or spec lists, also while a rule is made, read or copied;
// not by the three option setters, nor by changes inside a criterion or spec.
//
// Threads: edited on the main thread; applied on the rule-evaluation task's
// thread while nobody edits it. Notifications come on the changing thread.

#include "ZRFoundation/ZRInfoDictionaryCoding.h"

#include "ZRFoundation/ZRObject.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <memory>
#include <vector>

class VLActionSpec;
class VLDuplicateCriterion;
class VLDuplicateGroup;
class VLLibraryManager;
class ZRLogger;

inline const QString VLDuplicateRuleDidChangeNotification = QStringLiteral("VLDuplicateRuleDidChangeNotification");

class VLDuplicateRule : public ZRObject, public ZRInfoDictionaryCoding
{
    PLATFORM_OBJECT(VLDuplicateRule, ZRObject)

public:
    using CriterionList = std::vector<std::shared_ptr<VLDuplicateCriterion>>;
    using SpecList = std::vector<std::shared_ptr<VLActionSpec>>;

    // No criteria, no specs, no name, enabled, options off (posts).
    VLDuplicateRule();
    ~VLDuplicateRule() override;

    // A new rule for the user to edit: a copy of the first criterion
    // prototype, a spec of the first registered action class with scope 0,
    // the name "New Rule", enabled.
    static std::shared_ptr<VLDuplicateRule> makeWithDefaultSettings();

    // ---- stored form

    // "name", "enabled", "dontApplyWithMultiplePhotos",
    // "dontApplyWithZeroPhotos", "chooseSinglePhoto".
    static QStringList propertiesToSave();
    bool initWithInfoDictionary(const platform::ValueDictionary& info) override;
    platform::ValueDictionary infoDictionary() const override;

    // A new rule with copies of the criteria and specs and the same name,
    // enabled flag and options; it shares no criterion or spec.
    std::shared_ptr<VLDuplicateRule> copyWithZone() const;

    // "<name>: criteria (<criteria>), actions (<specs>)<options>".
    QString descriptionWithLocale(const QLocale* locale, unsigned indent) const override;
    bool describesItselfWithIndent() const override { return false; }
    // The base entries plus the five stored properties and the criteria's
    // and specs' debugging dictionaries.
    platform::ValueDictionary debugDictionary() const override;

    // Resolves the criteria's placeholders, in order.
    void replacePlaceholdersWithLibraryManager(VLLibraryManager& manager);

    // ---- applying

    // Assigns the rule's actions to the group's photos (see above); debug
    // lines of each criterion's choice go to the logger when one is given.
    void applyToDuplicateGroup(VLDuplicateGroup& group);
    void applyToDuplicateGroupLogger(VLDuplicateGroup& group, const std::shared_ptr<ZRLogger>& logger);

    // ---- criteria (observable: "duplicateCriteria")

    std::size_t countOfDuplicateCriteria() const { return m_duplicateCriteria.size(); }
    std::shared_ptr<VLDuplicateCriterion> objectInDuplicateCriteriaAtIndex(std::size_t index) const;
    // A copy of the list.
    CriterionList duplicateCriteria() const { return m_duplicateCriteria; }
    void setDuplicateCriteria(const CriterionList& criteria);
    void insertObjectInDuplicateCriteriaAtIndex(const std::shared_ptr<VLDuplicateCriterion>& criterion,
                                                std::size_t index);
    void removeObjectFromDuplicateCriteriaAtIndex(std::size_t index);

    // ---- action entries (observable: "actionSpecs")

    std::size_t countOfActionSpecs() const { return m_actionSpecs.size(); }
    std::shared_ptr<VLActionSpec> objectInActionSpecsAtIndex(std::size_t index) const;
    const SpecList& actionSpecs() const { return m_actionSpecs; }
    void setActionSpecs(const SpecList& specs);
    void insertObjectInActionSpecsAtIndex(const std::shared_ptr<VLActionSpec>& spec, std::size_t index);
    void removeObjectFromActionSpecsAtIndex(std::size_t index);

    // ---- properties

    QString name() const { return m_name; }
    void setName(const QString& name);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool dontApplyWithZeroPhotos() const { return m_dontApplyWithZeroPhotos; }
    void setDontApplyWithZeroPhotos(bool dontApply);
    bool dontApplyWithMultiplePhotos() const { return m_dontApplyWithMultiplePhotos; }
    void setDontApplyWithMultiplePhotos(bool dontApply);
    bool chooseSinglePhoto() const { return m_chooseSinglePhoto; }
    void setChooseSinglePhoto(bool chooseSingle);

private:
    void postDidChange();

    CriterionList m_duplicateCriteria;
    SpecList m_actionSpecs;
    QString m_name;
    bool m_enabled = true;
    bool m_dontApplyWithZeroPhotos = false;
    bool m_dontApplyWithMultiplePhotos = false;
    bool m_chooseSinglePhoto = false;
};
