#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUBoolean.h"
#include "EventGlue/AUData.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUString.h"
#include "EventGlue/AUType.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"

#include <algorithm>

namespace vlpluginevents {

constexpr platform::FourCharCode DirectObject = platform::fourCC("----");

std::shared_ptr<AUAppleEvent> event(platform::FourCharCode eventID, const std::shared_ptr<AUAddress>& address)
{
    return std::make_shared<AUAppleEvent>(VLPluginEvents::EventClass, eventID, address);
}

AUObjectSpecifierPtr checked(const AUObjectSpecifierPtr& specifier, platform::FourCharCode eventID)
{
    if (!specifier)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format("Tried to send an object without specifier in '%@'",
                                                    eventID.toString()));
    return specifier;
}

std::shared_ptr<AUList> list(VLPluginEvents::Specifiers::const_iterator begin,
                             VLPluginEvents::Specifiers::const_iterator end, platform::FourCharCode eventID)
{
    std::vector<AUDescriptorPtr> descriptors;
    descriptors.reserve(std::size_t(end - begin));
    for (auto it = begin; it != end; ++it)
        descriptors.push_back(checked(*it, eventID));
    return AUList::listWithDescriptors(descriptors);
}

std::shared_ptr<AUList> list(const VLPluginEvents::Specifiers& specifiers, platform::FourCharCode eventID)
{
    return list(specifiers.begin(), specifiers.end(), eventID);
}

} // namespace vlpluginevents

std::shared_ptr<AUAppleEvent> VLPluginEvents::newAlbumEvent(const std::shared_ptr<AUAddress>& address,
                                                            const QString& name, platform::FourCharCode albumType,
                                                            const QByteArray& data)
{
    auto made = vlpluginevents::event(NewAlbum, address);
    made->setParameter(AUString::stringDescWithString(name), vlpluginevents::DirectObject);
    made->setParameter(AUType::typeWithType(albumType), AlbumTypeParameter);
    if (!data.isNull())
        made->setParameter(std::make_shared<AUData>(data), AlbumDataParameter);
    return made;
}

std::shared_ptr<AUAppleEvent> VLPluginEvents::newKeywordEvent(const std::shared_ptr<AUAddress>& address,
                                                              const QString& name)
{
    auto made = vlpluginevents::event(NewKeyword, address);
    made->setParameter(AUString::stringDescWithString(name), vlpluginevents::DirectObject);
    return made;
}

std::shared_ptr<AUAppleEvent> VLPluginEvents::assignKeywordsEvent(const std::shared_ptr<AUAddress>& address,
                                                                  const Specifiers& keywords,
                                                                  const AUObjectSpecifierPtr& photo)
{
    auto made = vlpluginevents::event(AssignKeywords, address);
    made->setParameter(vlpluginevents::list(keywords, AssignKeywords), vlpluginevents::DirectObject);
    made->setParameter(vlpluginevents::checked(photo, AssignKeywords), PhotoParameter);
    return made;
}

std::shared_ptr<AUAppleEvent> VLPluginEvents::addEvent(const std::shared_ptr<AUAddress>& address, const Specifiers& items,
                                                       const AUObjectSpecifierPtr& container)
{
    auto made = vlpluginevents::event(Add, address);
    made->setParameter(vlpluginevents::list(items, Add), vlpluginevents::DirectObject);
    made->setParameter(vlpluginevents::checked(container, Add), ContainerParameter);
    return made;
}

std::vector<std::shared_ptr<AUAppleEvent>> VLPluginEvents::moveToTrashEvents(const std::shared_ptr<AUAddress>& address,
                                                                             const Specifiers& photos)
{
    std::vector<std::shared_ptr<AUAppleEvent>> events;
    for (std::size_t first = 0; first < photos.size(); first += MaxPhotosPerTrashEvent) {
        const std::size_t last = std::min(photos.size(), first + MaxPhotosPerTrashEvent);
        auto made = vlpluginevents::event(MoveToTrash, address);
        made->setParameter(vlpluginevents::list(photos.begin() + std::ptrdiff_t(first),
                                                photos.begin() + std::ptrdiff_t(last), MoveToTrash),
                           vlpluginevents::DirectObject);
        events.push_back(std::move(made));
    }
    return events;
}

std::shared_ptr<AUAppleEvent> VLPluginEvents::editEvent(const std::shared_ptr<AUAddress>& address,
                                                        const AUObjectSpecifierPtr& photo, const QString& path,
                                                        std::optional<std::int32_t> editState,
                                                        const QByteArray& editList)
{
    auto made = vlpluginevents::event(Edit, address);
    made->setParameter(vlpluginevents::list({photo}, Edit), vlpluginevents::DirectObject);
    if (!path.isNull())
        made->setParameter(AUString::stringDescWithString(path), PathParameter);
    if (editState) {
        made->setParameter(AUNumber::numberDescWithInt(*editState), EditStateParameter);
        if (!editList.isNull())
            made->setParameter(std::make_shared<AUData>(editList), EditListParameter);
    }
    return made;
}

std::shared_ptr<AUAppleEvent> VLPluginEvents::regenerateEvent(const std::shared_ptr<AUAddress>& address,
                                                              const Specifiers& photos, bool thumbnails)
{
    auto made = vlpluginevents::event(Regenerate, address);
    made->setParameter(vlpluginevents::list(photos, Regenerate), vlpluginevents::DirectObject);
    made->setParameter(thumbnails ? AUBoolean::trueBoolean() : AUBoolean::falseBoolean(), ThumbnailTypeParameter);
    return made;
}

std::shared_ptr<AUAppleEvent> VLPluginEvents::revertEvent(const std::shared_ptr<AUAddress>& address,
                                                          const AUObjectSpecifierPtr& photo)
{
    auto made = vlpluginevents::event(Revert, address);
    made->setParameter(vlpluginevents::list({photo}, Revert), vlpluginevents::DirectObject);
    return made;
}

std::shared_ptr<VLScriptAlbum> VLPluginEvents::albumFromNewAlbumReply(const std::shared_ptr<AUAppleEvent>& reply,
                                                                      platform::ErrorPtr* error)
{
    platform::ErrorPtr failure;
    AUObjectSpecifierPtr specifier;
    if (!reply) {
        failure = platform::Error::create(platform::OSStatusErrorDomain, -1700);
    } else if (!(failure = reply->replyError())) {
        const AUDescriptorPtr direct = reply->reply();
        const AUDescriptorPtr coerced = direct ? direct->coerceToObjectSpecifier() : nullptr;
        specifier = std::dynamic_pointer_cast<AUObjectSpecifier>(coerced);
        if (!specifier)
            failure = platform::Error::create(
                platform::OSStatusErrorDomain, -1700,
                {{platform::LocalizedDescriptionKey,
                  platform::Value(platform::format("The new album's reply names no album: %@",
                                                   direct ? direct->description() : QString()))}});
    }
    if (failure) {
        platform::setError(error, failure);
        return nullptr;
    }
    auto album = std::make_shared<VLScriptAlbum>();
    album->setSpecifier(specifier);
    return album;
}
