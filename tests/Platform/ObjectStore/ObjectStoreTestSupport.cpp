#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "TestLibraryEntityClasses.h"
#include "tests/Platform/ObjectStore/TestModel/TestValueTransformers.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

namespace ostest {

std::shared_ptr<const platform::ManagedObjectModel> testModel()
{
    static const std::shared_ptr<const platform::ManagedObjectModel> model = [] {
        registerTestLibraryEntityClasses();
        registerTestValueTransformers();
        platform::ErrorPtr error;
        auto loaded = platform::ManagedObjectModel::modelWithContentsOfFile(buildpaths::string("OBJECT_STORE_TEST_MODEL"),
                                                                            &error);
        if (!loaded)
            ADD_FAILURE() << "test model: " << (error ? error->localizedDescription().toStdString() : "");
        return std::shared_ptr<const platform::ManagedObjectModel>(std::move(loaded));
    }();
    return model;
}

std::shared_ptr<platform::ManagedObjectContext> makeContext()
{
    return platform::ManagedObjectContext::create(testModel());
}

StoreStack openStore(const QString& path, std::shared_ptr<const platform::ManagedObjectModel> model)
{
    StoreStack stack;
    stack.coordinator = platform::PersistentStoreCoordinator::create(model ? model : testModel());
    platform::ErrorPtr error;
    stack.store = stack.coordinator->addPersistentStore(path, &error);
    EXPECT_TRUE(stack.store) << describe(error);
    stack.context = platform::ManagedObjectContext::create(stack.coordinator);
    return stack;
}

bool saveOrFail(platform::ManagedObjectContext& context)
{
    platform::ErrorPtr error;
    const bool saved = context.save(&error);
    EXPECT_TRUE(saved) << describe(error);
    return saved;
}

std::vector<platform::ManagedObject*> fetchAll(platform::ManagedObjectContext& context, const QString& entityName)
{
    platform::ErrorPtr error;
    auto objects = context.executeFetchRequest(platform::FetchRequest(entityName), &error);
    EXPECT_TRUE(objects) << describe(error);
    return objects ? *objects : std::vector<platform::ManagedObject*>{};
}

std::string describe(const platform::ErrorPtr& error)
{
    return error ? error->description().toStdString() : std::string("(no error)");
}

QSet<const platform::Object*> objectsIn(const platform::Value& value)
{
    QSet<const platform::Object*> result;
    const platform::ValueArray& elements = value.isSet() ? value.set().values() : value.array();
    for (const platform::Value& element : elements)
        result.insert(element.object().get());
    return result;
}

NotificationRecorder::NotificationRecorder(const QString& name, const platform::ManagedObjectContext* context)
{
    m_token = platform::NotificationCenter::defaultCenter()->addObserver(
        name, context, nullptr, [this](const platform::Notification& notification) {
            m_notifications.push_back(notification);
        });
}

NotificationRecorder::~NotificationRecorder()
{
    m_token->remove();
}

QSet<const platform::Object*> NotificationRecorder::last(const QString& key) const
{
    if (m_notifications.empty())
        return {};
    const auto& info = m_notifications.back().userInfo();
    const auto it = info.find(key);
    return it == info.end() ? QSet<const platform::Object*>() : objectsIn(it->second);
}

} // namespace ostest
