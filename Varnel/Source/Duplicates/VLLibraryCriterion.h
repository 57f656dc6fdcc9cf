#pragma once

// A predicate criterion whose user value is a library GUID (the prototype
// "belongsToLibrary" chooses the photos of that library). The user value
// "defaultLibrary" stands for iPhoto's default library until
// replacePlaceholdersWithLibraryManager() replaces it. A copy without user
// value names the catalogue's active library and offers every catalogued
// library (the shared catalogue: main thread).

#include "Varnel/Source/Duplicates/VLPredicateCriterion.h"

class VLLibraryCriterion : public VLPredicateCriterion
{
    PLATFORM_OBJECT(VLLibraryCriterion, VLPredicateCriterion)

public:
    VLLibraryCriterion();
    ~VLLibraryCriterion() override;

    std::shared_ptr<VLDuplicateCriterion> copyWithZone() const override;
    // "defaultLibrary" becomes the GUID of the catalogued library at iPhoto's
    // default library path, else of the manager's active library; nothing
    // changes when neither exists or the user value is another.
    void replacePlaceholdersWithLibraryManager(VLLibraryManager& manager) override;
    // {"value": GUID, "name": name} for each library, in order.
    platform::ValueArray allowableValuesForLibraries(
        const std::vector<std::shared_ptr<VLLibrary>>& libraries) const override;
};
