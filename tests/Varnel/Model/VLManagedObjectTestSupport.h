#pragma once
// What the snapshot-model tests share: a small model with a superentity
// (TestItem > TestAlbum, TestKeyword, ...) whose objects are VLManagedObjects
// or the test subclass below, and contexts over it, with or without a store.

#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The class of the "TestAlbum" entity (defined in VLManagedObjectTests.cpp).
class VLManagedObjectTestAlbum : public VLManagedObject
{
    PLATFORM_ENTITY(VLManagedObjectTestAlbum, VLManagedObject)
};

namespace vlmodeltest {

inline QString modelPath()
{
    return testsupport::sourcePath(QStringLiteral("tests/Varnel/Model/VLManagedObjectTestModel.mom"));
}

inline std::shared_ptr<const platform::ManagedObjectModel> model()
{
    static const std::shared_ptr<const platform::ManagedObjectModel> loaded = [] {
        VLManagedObjectTestAlbum::staticClass();
        platform::ErrorPtr error;
        auto m = platform::ManagedObjectModel::modelWithContentsOfFile(modelPath(), &error);
        EXPECT_TRUE(m) << (error ? error->localizedDescription().toStdString() : std::string());
        return std::shared_ptr<const platform::ManagedObjectModel>(std::move(m));
    }();
    return loaded;
}

inline const platform::EntityDescription& entity(const QString& name)
{
    const platform::EntityDescription* found = model()->entityForName(name);
    if (!found)
        throw std::runtime_error("no entity " + name.toStdString());
    return *found;
}

// A context and, when given a folder, the store it saves to.
struct Stack {
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::ManagedObjectContext> context;
};

inline Stack makeStack(const QString& folder = QString())
{
    Stack stack;
    if (folder.isEmpty()) {
        stack.context = platform::ManagedObjectContext::create(model());
        return stack;
    }
    stack.coordinator = platform::PersistentStoreCoordinator::create(model());
    platform::ErrorPtr error;
    EXPECT_TRUE(stack.coordinator->addPersistentStore(folder + QStringLiteral("/test.varndb"), &error))
        << (error ? error->localizedDescription().toStdString() : std::string());
    stack.context = platform::ManagedObjectContext::create(stack.coordinator);
    return stack;
}

inline VLManagedObject* insert(platform::ManagedObjectContext& context, const QString& entityName,
                               const platform::Value& id = platform::Value(), const QString& name = QString())
{
    auto* object = dynamic_cast<VLManagedObject*>(
        platform::EntityDescription::insertNewObjectForEntityForName(entityName, &context));
    EXPECT_TRUE(object);
    if (id.hasValue())
        object->setValue(id, QStringLiteral("id"));
    if (!name.isNull())
        object->setValue(platform::Value(name), QStringLiteral("name"));
    return object;
}

} // namespace vlmodeltest
