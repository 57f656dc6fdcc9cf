#pragma once

// A small snapshot for the tests of keywords, faces, places and the album
// kinds: a context on the program's own model, in memory or on a store file.

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "VarnEntityClasses.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kwsnapshot {

inline std::shared_ptr<const platform::ManagedObjectModel> model()
{
    static const bool ready = [] {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        return true;
    }();
    (void)ready;
    return VLManagedObject::transferManagedObjectModel();
}

class Snapshot
{
public:
    // In memory.
    Snapshot() : m_context(platform::ManagedObjectContext::create(model())) {}
    // On the store file at `path`, made when missing.
    explicit Snapshot(const QString& path)
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(model());
        platform::ErrorPtr error;
        EXPECT_TRUE(coordinator->addPersistentStore(path, &error))
            << (error ? error->localizedDescription().toStdString() : std::string());
        m_context = platform::ManagedObjectContext::create(coordinator);
    }

    platform::ManagedObjectContext* context() const { return m_context.get(); }

    void save()
    {
        platform::ErrorPtr error;
        EXPECT_TRUE(m_context->save(&error))
            << (error ? error->localizedDescription().toStdString() : std::string());
    }

private:
    std::shared_ptr<platform::ManagedObjectContext> m_context;
};

} // namespace kwsnapshot
