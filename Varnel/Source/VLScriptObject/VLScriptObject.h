#pragma once

// Base of the proxies of iPhoto's scripting objects (its application,
// albums, events, keywords and photos), which the snapshot's entities reach
// through VLManagedObject::scriptObject() and the commit and import build
// their events from. The properties come from the scripting model
// "VLScriptObject.mom" (generated bases VL…Base); registering that model
// for iPhoto is VLRegisterScriptModel() (VLScriptModelRegistration.h).
//
// Identifiers: a proxy's `id` is iPhoto's database key, kept 64-bit. iPhoto's
// scripting numbers albums and photos from 2^32 on (key + 2^32) and events by
// their key. The class side converts both ways and is the only place that
// does: scriptIdentifierForManagedIdentifier() for the specifiers the snapshot
// builds, managedIdentifierForScriptIdentifier() for those iPhoto answers.
//
// Every event a proxy builds goes to address(): the running iPhoto by
// process id (so an iPhoto that quits ends the wait at once), else iPhoto by
// bundle identifier. Operations are built, never run, here: the caller runs
// each as a sub-operation with a progress share of 0.
//
// Back-reference: `application` is held weakly, so an element never keeps
// its application alive; the application's setters clear it on the elements
// they drop.
//
// Threads: no locking; one task thread (or the main thread for the browser's
// select) uses a proxy at a time.

#include "VLScriptObjectBase.h"

#include <cstdint>
#include <memory>

class CUAppleEventOperation;
class VLScriptApplication;

class VLScriptObjectClass : public platform::Class
{
public:
    using Class::Class;

    // The identifier a unique-ID specifier of iPhoto uses for a snapshot
    // object whose identifier is `identifier`. By default the same.
    virtual platform::Value scriptIdentifierForManagedIdentifier(const platform::Value& identifier) const;
    // The database key of a unique ID that iPhoto answered. By default the same.
    virtual std::int64_t managedIdentifierForScriptIdentifier(std::uint64_t scriptIdentifier) const;
};

// Albums, events and photos: iPhoto's unique IDs are their keys plus 2^32,
// for events only on the way back (iPhoto names events by key).
class VLIPhotoUniqueIDClass : public VLScriptObjectClass
{
public:
    static constexpr std::uint64_t UniqueIDOffset = std::uint64_t(1) << 32;

    // `offsetsKeys`: whether specifiers built from snapshot keys add the offset.
    VLIPhotoUniqueIDClass(const platform::ClassDescription& description, bool offsetsKeys)
        : VLScriptObjectClass(description), m_offsetsKeys(offsetsKeys)
    {
    }

    // Keys offset: a number below 2^32 (read unsigned) gains 2^32, a larger
    // one stays, anything but a number is an internal inconsistency. Else the
    // identifier as it is.
    platform::Value scriptIdentifierForManagedIdentifier(const platform::Value& identifier) const override;
    // 2^32 and above lose 2^32 (2^32 itself gives 0); below stays.
    std::int64_t managedIdentifierForScriptIdentifier(std::uint64_t scriptIdentifier) const override;

private:
    bool m_offsetsKeys;
};

class VLScriptObject : public VLScriptObjectBase
{
    PLATFORM_OBJECT_WITH_CLASS(VLScriptObject, VLScriptObjectBase, VLScriptObjectClass)

public:
    VLScriptObject() = default;
    using VLScriptObjectBase::VLScriptObjectBase;

    std::shared_ptr<AUAddress> address() const override;

    // Held weakly, beside the cache: null once the application is gone.
    std::shared_ptr<VLScriptApplication> application() const;
    void setApplication(const std::shared_ptr<VLScriptApplication>& application);
    // Model setter (values the bridge stores): an application proxy or nothing.
    void setApplication(const platform::Value& value) override;

    // iPhoto's select command 'iPho'/'isal' with this object as direct object.
    std::shared_ptr<CUAppleEventOperation> operationToSelectInIPhoto() const;

protected:
    // After a unique-ID specifier: `id` becomes the database key of its
    // unique ID. Other key forms leave `id` as it is; so does key data that
    // is no number.
    void takeIdentifierFromSpecifier();

private:
    std::weak_ptr<VLScriptApplication> m_application;
};
