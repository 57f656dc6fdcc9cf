#pragma once

// What the object store's tests share: the test model (loaded once, its
// entity classes registered), fresh contexts, and a recorder of the
// notifications a context posts.

#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationObserverToken.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <string>
#include <vector>

namespace ostest {

// tests/Platform/ObjectStore/TestModel/TestLibrary.json
std::shared_ptr<const platform::ManagedObjectModel> testModel();
std::shared_ptr<platform::ManagedObjectContext> makeContext();

// A coordinator with the store at `path` (made when missing) and a context on
// it; the test fails when the store cannot be added.
struct StoreStack {
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::PersistentStore> store;
    std::shared_ptr<platform::ManagedObjectContext> context;
};
StoreStack openStore(const QString& path,
                     std::shared_ptr<const platform::ManagedObjectModel> model = nullptr);
// Saves, failing the test (and answering false) when the save fails.
bool saveOrFail(platform::ManagedObjectContext& context);
// Every object of the entity (and its subentities) the context fetches.
std::vector<platform::ManagedObject*> fetchAll(platform::ManagedObjectContext& context, const QString& entityName);
// The text of an error for test messages.
std::string describe(const platform::ErrorPtr& error);

// The objects of a value holding a set (or array) of object references.
QSet<const platform::Object*> objectsIn(const platform::Value& value);
template <class... T>
QSet<const platform::Object*> objects(const T*... members)
{
    return QSet<const platform::Object*>{static_cast<const platform::Object*>(members)...};
}
template <class Container>
QSet<const platform::Object*> objectsOf(const Container& container)
{
    QSet<const platform::Object*> result;
    for (const auto* object : container)
        result.insert(object);
    return result;
}

// Every notification of `name` that `context` posts while it lives.
class NotificationRecorder
{
public:
    NotificationRecorder(const QString& name, const platform::ManagedObjectContext* context);
    ~NotificationRecorder();

    const std::vector<platform::Notification>& notifications() const { return m_notifications; }
    std::size_t count() const { return m_notifications.size(); }
    const platform::ValueDictionary& lastUserInfo() const { return m_notifications.back().userInfo(); }
    // The objects under `key` of the last notification (empty when the key is absent).
    QSet<const platform::Object*> last(const QString& key) const;
    void clear() { m_notifications.clear(); }

private:
    std::vector<platform::Notification> m_notifications;
    std::shared_ptr<platform::NotificationObserverToken> m_token;
};

} // namespace ostest
