#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"

#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

const VLScriptObjectClass& VLScriptApplication::staticClass()
{
    static const VLScriptObjectClass cls(
        platform::ClassBuilder<VLScriptApplication>(QStringLiteral("VLScriptApplication")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLScriptApplication);

VLScriptApplication::VLScriptApplication() = default;

std::shared_ptr<VLScriptApplication> VLScriptApplication::makeWithSpecifier(const AUObjectSpecifierPtr& specifier)
{
    auto application = std::make_shared<VLScriptApplication>();
    application->setSpecifier(specifier);
    return application;
}

void VLScriptApplication::setSpecifier(const AUObjectSpecifierPtr& specifier)
{
    VLScriptApplicationBase::setSpecifier(specifier);
    m_hasPhotoTable = true;
}

std::shared_ptr<VLScriptApplication> VLScriptApplication::sharedApplication()
{
    return std::static_pointer_cast<VLScriptApplication>(shared_from_this());
}

std::shared_ptr<VLScriptPhoto> VLScriptApplication::photoForID(std::uint64_t id) const
{
    const auto found = m_photosByID.find(id);
    return found == m_photosByID.end() ? nullptr : found->second;
}

void VLScriptApplication::setPhoto(const std::shared_ptr<VLScriptPhoto>& photo, std::uint64_t id)
{
    if (m_hasPhotoTable) {
        const auto found = m_photosByID.find(id);
        if (found != m_photosByID.end()) {
            found->second->setApplication(std::shared_ptr<VLScriptApplication>());
            m_photosByID.erase(found);
        }
        if (photo)
            m_photosByID.emplace(id, photo);
    }
    if (photo)
        photo->setApplication(sharedApplication());
}

void VLScriptApplication::setPhotos(const platform::Value& value)
{
    m_photosByID.clear();
    VLScriptApplicationBase::setPhotos(value);
    for (const platform::Value& element : value.array()) {
        const auto photo = element.objectAs<VLScriptPhoto>();
        // Placeholders have no proxy yet; a photo named otherwise than by
        // unique ID has no key to be found under.
        if (!photo || photo->id().isNone())
            continue;
        setPhoto(photo, std::uint64_t(photo->idValue()));
    }
}

void VLScriptApplication::replaceElements(const platform::Value& value, const QString& key)
{
    for (const platform::Value& element : cachedValueForKey(key).array())
        if (const auto object = element.objectAs<VLScriptObject>())
            object->setApplication(std::shared_ptr<VLScriptApplication>());
    setCachedValueForKey(value, key);
    const auto self = sharedApplication();
    for (const platform::Value& element : value.array())
        if (const auto object = element.objectAs<VLScriptObject>())
            object->setApplication(self);
}

void VLScriptApplication::setAlbums(const platform::Value& value)
{
    replaceElements(value, QStringLiteral("albums"));
}

void VLScriptApplication::setEvents(const platform::Value& value)
{
    replaceElements(value, QStringLiteral("events"));
}

void VLScriptApplication::setKeywords(const platform::Value& value)
{
    replaceElements(value, QStringLiteral("keywords"));
}
