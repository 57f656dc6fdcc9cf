#pragma once

// The proxy of iPhoto's application object ('capp'), from which a task
// caches albums, events, keywords and photos (operationToCacheKeyPath()).
//
// Photo table: an application made by the bridge from a specifier (or by
// makeWithSpecifier()) keeps its photos by database key, so that an album's
// photos become the same proxies as the application's (VLScriptAlbum::
// setPhotos()). One made with the plain constructor, as the commit and the
// thumbnail regeneration make theirs, has no table: a look-up finds nothing
// and registering only sets the photo's application.
//
// Elements point back weakly (`application`); replacing albums, events or
// keywords clears it on the dropped elements first. Null placeholders (counted,
// not yet fetched) are skipped.

#include "VLScriptApplicationBase.h"

#include <unordered_map>

class VLScriptPhoto;

class VLScriptApplication : public VLScriptApplicationBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLScriptApplication, VLScriptApplicationBase, VLScriptObjectClass)

public:
    // iPhoto's application object, without photo table.
    VLScriptApplication();
    // With an empty photo table; a null specifier means iPhoto's application
    // object. The bridge's way (a specifier of class 'capp').
    static std::shared_ptr<VLScriptApplication> makeWithSpecifier(const AUObjectSpecifierPtr& specifier);

    void setSpecifier(const AUObjectSpecifierPtr& specifier) override;

    bool hasPhotoTable() const { return m_hasPhotoTable; }
    std::shared_ptr<VLScriptPhoto> photoForID(std::uint64_t id) const;
    // Registers `photo` under `id` (null: unregisters); a photo registered
    // there before loses its application; `photo`'s becomes this one.
    void setPhoto(const std::shared_ptr<VLScriptPhoto>& photo, std::uint64_t id);

    void setPhotos(const platform::Value& value) override;
    void setAlbums(const platform::Value& value) override;
    void setEvents(const platform::Value& value) override;
    void setKeywords(const platform::Value& value) override;

private:
    // Clears the back-reference of the current elements of `key`, stores
    // `value`, and points the new elements here.
    void replaceElements(const platform::Value& value, const QString& key);
    std::shared_ptr<VLScriptApplication> sharedApplication();

    bool m_hasPhotoTable = false;
    std::unordered_map<std::uint64_t, std::shared_ptr<VLScriptPhoto>> m_photosByID;
};
