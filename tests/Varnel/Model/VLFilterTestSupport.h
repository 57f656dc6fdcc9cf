#pragma once

// Helpers of the smart-album tests: a context over the program's model
// without a store (VarnTestSnapshot's model), photos, keywords, and the
// photos a predicate matches.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace vlfiltertest {

inline std::shared_ptr<const platform::ManagedObjectModel> model()
{
    return VarnTestSnapshot::prepareModel();
}

inline std::shared_ptr<platform::ManagedObjectContext> makeContext()
{
    return platform::ManagedObjectContext::create(model());
}

// A photo shown in the library, visible, with the given id.
inline VLPhoto* insertPhoto(platform::ManagedObjectContext* context, std::int64_t id)
{
    VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
    photo->setIdValue(id);
    photo->setShowInLibraryValue(true);
    photo->setVisibleValue(true);
    return photo;
}

inline VLKeyword* keywordNamed(platform::ManagedObjectContext* context, const QString& name)
{
    VLKeyword* keyword = VLKeyword::insertInManagedObjectContext(context);
    keyword->setName(name);
    return keyword;
}

// The ids of the photos that match `predicate`, in the order given.
inline std::vector<std::int64_t> matchingIDs(const platform::PredicatePtr& predicate,
                                             const std::vector<VLPhoto*>& photos)
{
    std::vector<std::int64_t> ids;
    for (VLPhoto* photo : photos) {
        if (predicate->evaluateWithObject(platform::Value::fromObject(photo)))
            ids.push_back(photo->idValue());
    }
    return ids;
}

inline bool matches(const platform::PredicatePtr& predicate, const platform::ValueDictionary& photo)
{
    return predicate->evaluateWithObject(platform::Value(photo));
}

} // namespace vlfiltertest
