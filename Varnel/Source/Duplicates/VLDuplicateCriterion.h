#pragma once

// A criterion narrows a set of duplicate photos to those a rule acts on (the
// largest file, the photos of one library, any one photo). A rule applies
// its criteria in order, each to what the previous one left.
//
// Criteria are made from prototypes, read once per process from the bundle
// resource "DuplicateCriteriaPrototypes.plist" (an array of info dictionaries,
// in the order the rule editor offers them). A rule stores each criterion as
// its stored form {"identifier", "userValue", "operator"} and rebuilds it
// from the prototype of that identifier (criterionWithSpecDictionary()), so
// stored rules pick up the prototype's current name, operators, sort and
// predicate. Every criterion a rule holds is a copy of a prototype; a
// prototype itself is never changed.
//
// Kinds: VLSortCriterion (the photos sharing the first value of a sort),
// VLPredicateCriterion (the photos a predicate over VLPhoto accepts, or
// rejects), VLLibraryCriterion (a predicate criterion whose user value is a
// library GUID) and VLRandomCriterion (one photo).
//
// Operators: each entry of operatorDicts() is {"name": display text, "value":
// n}, the entry at position n having value n. A criterion without operators
// has none (operatorNumber() is None). Only numbers are taken as operators.
//
// Threads: prototypes are read on first use from any thread (once); criteria
// are made and edited on the main thread and applied on the rule-evaluation
// task's thread while nobody edits them. Choosing photos changes nothing and
// never throws: a sort or predicate that cannot be evaluated chooses none.

#include "Varnel/Source/Duplicates/VLPhotoSet.h"

#include "ZRFoundation/ZRInfoDictionaryCoding.h"

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

class VLLibrary;
class VLLibraryManager;

class VLDuplicateCriterion : public ZRObject, public ZRInfoDictionaryCoding
{
    PLATFORM_OBJECT(VLDuplicateCriterion, ZRObject)

public:
    VLDuplicateCriterion();
    ~VLDuplicateCriterion() override;

    // ---- prototypes

    // The prototypes of the bundle resource, read on first use and kept;
    // empty when the resource is missing or unreadable.
    static const std::vector<std::shared_ptr<VLDuplicateCriterion>>& criterionPrototypes();
    // The prototypes described by the property-list file at `path` (an array
    // of info dictionaries); entries that make no criterion, or only a plain
    // VLDuplicateCriterion, are left out.
    static std::vector<std::shared_ptr<VLDuplicateCriterion>> prototypesFromFile(const QString& path);
    // The first prototype with that identifier; copy it before changing it.
    static std::shared_ptr<VLDuplicateCriterion> criterionPrototypeWithIdentifier(const QString& identifier);
    static std::shared_ptr<VLDuplicateCriterion> criterionPrototypeWithIdentifier(
        const QString& identifier, const std::vector<std::shared_ptr<VLDuplicateCriterion>>& prototypes);
    // A copy of the prototype named by stored["identifier"], with the stored
    // user value and operator set (None where the rule keeps none); null
    // when no prototype has that identifier.
    static std::shared_ptr<VLDuplicateCriterion> criterionWithSpecDictionary(const platform::ValueDictionary& stored);
    static std::shared_ptr<VLDuplicateCriterion> criterionWithSpecDictionary(
        const platform::ValueDictionary& stored, const std::vector<std::shared_ptr<VLDuplicateCriterion>>& prototypes);

    // ---- the criterion

    // The stored form: {"identifier", "userValue" when set, "operator" when set}.
    platform::ValueDictionary specDictionary() const;
    // The photos chosen; the base class raises (every kind overrides it).
    virtual VLPhotoSet choosePhotosFromSet(const VLPhotoSet& photos) const;
    // A new criterion of the receiver's class with its name, libraries,
    // identifier, user value, operator, operator entries and allowed values,
    // set in that order through the setters.
    virtual std::shared_ptr<VLDuplicateCriterion> copyWithZone() const;
    // Replaces placeholder user values; nothing here (see VLLibraryCriterion).
    virtual void replacePlaceholdersWithLibraryManager(VLLibraryManager& manager);
    // The values the editor offers for those libraries: allowableValues().
    virtual platform::ValueArray allowableValuesForLibraries(
        const std::vector<std::shared_ptr<VLLibrary>>& libraries) const;
    // From a rule editor row: the operator is the "value" of item 1, the user
    // value that of item 2 (None when the row is shorter).
    void setValuesFromCriteria(const platform::ValueArray& items);

    // The name of the operator entry at the operator's position; null when
    // there is no operator or no such entry.
    QString localizedOperatorName() const;
    // The name of the first allowed value equal to the user value; null when
    // there is no user value or none matches.
    virtual QString localizedUserValue() const;

    // Equal: the other is of the receiver's class or below it, with an equal
    // identifier (user value and operator are not compared).
    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;
    // "<name> <operator name> <user value name>", leaving out the names that
    // are missing; what rule descriptions in logs are built from.
    QString descriptionWithLocale(const QLocale* locale, unsigned indent) const override;
    bool describesItselfWithIndent() const override { return false; }
    // The base entries plus "name", "identifier", "userValue", "operator", "operatorDicts".
    platform::ValueDictionary debugDictionary() const override;

    // The info-dictionary form: the persisted fields under "properties".
    platform::ValueDictionary infoDictionary() const override;

    // ---- fields

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    std::vector<std::shared_ptr<VLLibrary>> libraries() const { return m_libraries; }
    void setLibraries(const std::vector<std::shared_ptr<VLLibrary>>& libraries) { m_libraries = libraries; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    platform::Value userValue() const { return m_userValue; }
    void setUserValue(const platform::Value& userValue) { m_userValue = userValue; }
    platform::ValueArray operatorDicts() const { return m_operatorDicts; }
    void setOperatorDicts(const platform::ValueArray& operatorDicts) { m_operatorDicts = operatorDicts; }
    platform::ValueArray allowableValues() const { return m_allowableValues; }
    void setAllowableValues(const platform::ValueArray& allowableValues) { m_allowableValues = allowableValues; }
    // The operator number; None when there is none.
    platform::Value operatorNumber() const { return m_operator; }
    // Anything but a number sets none.
    virtual void setOperator(const platform::Value& operatorNumber);

private:
    QString m_name;
    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
    QString m_identifier;
    platform::Value m_userValue;
    platform::ValueArray m_operatorDicts;
    platform::ValueArray m_allowableValues;
    platform::Value m_operator;
};

// References the criterion classes, so that prototypes naming them find them
// by name; criterionPrototypes() calls it first.
void registerDuplicateCriterionClasses();
