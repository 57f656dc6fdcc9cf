#pragma once

// The proxy of an iPhoto event, reached through the plug-in's roll proxies
// (the application's element varnRollAlbums, class 'Vrol'), which iPhoto 8
// and 9 both serve: name, annotation, key photo and shown photos. iPhoto
// names events by their database key.

#include "VLScriptEventBase.h"

class VLScriptEvent : public VLScriptEventBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLScriptEvent, VLScriptEventBase, VLIPhotoUniqueIDClass)

public:
    VLScriptEvent() = default;

    void setSpecifier(const AUObjectSpecifierPtr& specifier) override;
};
