#pragma once

// Base of the proxies of the photo application's scripting objects (its
// application, albums, events, keywords and photos), which the snapshot's
// entities reach through VLManagedObject::scriptObject().
//
// The class side says how a snapshot identifier becomes the photo
// application's scripting identifier: a proxy class whose objects are
// numbered differently in scripting gives its class object a
// VLScriptObjectClass subclass that overrides
// scriptIdentifierForManagedIdentifier().

#include "EventGlue/CUScriptObject.h"

class VLScriptObjectClass : public platform::Class
{
public:
    using Class::Class;

    // The identifier the photo application's scripting uses for an object
    // whose snapshot identifier is `identifier`. By default the same.
    virtual platform::Value scriptIdentifierForManagedIdentifier(const platform::Value& identifier) const;
};

class VLScriptObject : public CUScriptObject
{
    PLATFORM_OBJECT_WITH_CLASS(VLScriptObject, CUScriptObject, VLScriptObjectClass)

public:
    VLScriptObject() = default;
    using CUScriptObject::CUScriptObject;
};
