#include "Varnel/Source/Duplicates/VLLibraryCriterion.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "Platform/Foundation/Class.h"

namespace vllibrarycriterion {

const QString DefaultLibraryPlaceholder = QStringLiteral("defaultLibrary");

} // namespace vllibrarycriterion

const platform::Class& VLLibraryCriterion::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLLibraryCriterion>(QStringLiteral("VLLibraryCriterion")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryCriterion);

VLLibraryCriterion::VLLibraryCriterion() = default;

VLLibraryCriterion::~VLLibraryCriterion() = default;

std::shared_ptr<VLDuplicateCriterion> VLLibraryCriterion::copyWithZone() const
{
    auto copy = VLPredicateCriterion::copyWithZone();
    if (!copy->userValue().hasValue()) {
        const auto manager = VLLibraryManager::sharedManager();
        if (const auto active = manager->activeLibrary())
            copy->setUserValue(platform::Value(active->GUID()));
        copy->setAllowableValues(copy->allowableValuesForLibraries(manager->libraries()));
    }
    return copy;
}

void VLLibraryCriterion::replacePlaceholdersWithLibraryManager(VLLibraryManager& manager)
{
    const platform::Value value = userValue();
    if (!value.isString() || value.string() != vllibrarycriterion::DefaultLibraryPlaceholder)
        return;
    const QString defaultPath = VLDefaultLibraryPath();
    std::shared_ptr<VLLibrary> found;
    for (const auto& library : manager.libraries()) {
        if (VLLibraryIdentity::isSameLibrary(library->path(), defaultPath)) {
            found = library;
            break;
        }
    }
    if (!found)
        found = manager.activeLibrary();
    if (found)
        setUserValue(platform::Value(found->GUID()));
}

platform::ValueArray VLLibraryCriterion::allowableValuesForLibraries(
    const std::vector<std::shared_ptr<VLLibrary>>& libraries) const
{
    platform::ValueArray values;
    values.reserve(libraries.size());
    for (const auto& library : libraries) {
        if (!library)
            continue;
        values.push_back(platform::Value(platform::ValueDictionary{{QStringLiteral("value"), platform::Value(library->GUID())},
                                                                   {QStringLiteral("name"), platform::Value(library->name())}}));
    }
    return values;
}
