#include "Varnel/Shared/VarnTestSnapshot.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

struct VarnTestSnapshot::Private {
    testsupport::TemporaryFolder folder;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::ManagedObjectContext> context;
};

std::shared_ptr<const platform::ManagedObjectModel> VarnTestSnapshot::prepareModel()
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

VarnTestSnapshot::VarnTestSnapshot() : d(std::make_unique<Private>())
{
    d->coordinator = platform::PersistentStoreCoordinator::create(prepareModel());
    platform::ErrorPtr error;
    EXPECT_TRUE(d->coordinator->addPersistentStore(storePath(), &error))
        << (error ? error->localizedDescription().toStdString() : std::string());
    d->context = platform::ManagedObjectContext::create(d->coordinator);
}

VarnTestSnapshot::~VarnTestSnapshot()
{
    // Objects go before the store file's folder.
    d->context.reset();
    d->coordinator.reset();
}

platform::ManagedObjectContext* VarnTestSnapshot::context() const
{
    return d->context.get();
}

const std::shared_ptr<platform::ManagedObjectContext>& VarnTestSnapshot::sharedContext() const
{
    return d->context;
}

const std::shared_ptr<platform::PersistentStoreCoordinator>& VarnTestSnapshot::coordinator() const
{
    return d->coordinator;
}

QString VarnTestSnapshot::storePath() const
{
    return d->folder.filePath(QStringLiteral("snapshot.varndb"));
}

std::shared_ptr<platform::ManagedObjectContext> VarnTestSnapshot::makeContext() const
{
    return platform::ManagedObjectContext::create(d->coordinator);
}

VLPhoto* VarnTestSnapshot::insertPhoto(std::int64_t id, bool visible)
{
    VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context());
    photo->setIdValue(id);
    photo->setVisibleValue(visible);
    return photo;
}

VLContainer* VarnTestSnapshot::insertContainer(std::int64_t id, platform::FourCharCode type, const QString& name)
{
    auto* container = dynamic_cast<VLContainer*>(platform::EntityDescription::insertNewObjectForEntityForName(
        VLContainer::entityNameForAlbumType(type), context()));
    EXPECT_TRUE(container) << type.toString().toStdString();
    if (!container)
        return nullptr;
    container->setIdValue(id);
    container->setTypeValue(static_cast<std::int32_t>(type.value()));
    if (!name.isNull())
        container->setValue(platform::Value(name), QStringLiteral("name"));
    return container;
}

VLAlbum* VarnTestSnapshot::insertAlbum(std::int64_t id, platform::FourCharCode type, const QString& name)
{
    auto* album = dynamic_cast<VLAlbum*>(insertContainer(id, type, name));
    EXPECT_TRUE(album) << type.toString().toStdString() << " is not an album type";
    return album;
}

VLEvent* VarnTestSnapshot::insertEvent(std::int64_t id, const QString& name)
{
    return dynamic_cast<VLEvent*>(insertContainer(id, platform::fourCC("roll"), name));
}

VLAlbumGroup* VarnTestSnapshot::insertGroup(std::int64_t id, const QString& name)
{
    VLAlbumGroup* group = VLAlbumGroup::insertInManagedObjectContext(context());
    group->setIdValue(id);
    if (!name.isNull())
        group->setName(name);
    return group;
}

bool VarnTestSnapshot::save()
{
    platform::ErrorPtr error;
    const bool saved = d->context->save(&error);
    EXPECT_TRUE(saved) << (error ? error->localizedDescription().toStdString() : std::string());
    return saved;
}
