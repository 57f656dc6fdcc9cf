#pragma once
// CUScriptObject: a local proxy for one scriptable object of another
// application. Which scripting classes exist, their properties, codes and value
// types come from an object model registered for that application's bundle
// identifier (entity user info "objectClass", property user info
// "appleEventCode" and "descriptorType", four-character codes as strings). A
// proxy holds the specifier that names the real object and a cache of values
// fetched from it; it never sends anything itself: the operations it hands out
// do, when the caller runs them.
//
// Cache: one value per model property, named as in the model; none means not
// cached. A to-many relationship holds an array of script objects, or of null
// placeholders for elements whose count is known but that were not fetched.
//
// Classes: each entity names a registered platform::Class derived from
// CUScriptObject with a factory; the generator's proxy mode writes their bases
// (cache accessors per property) from the model. Registration (main thread, at
// start, before any proxy is made) fills a process-wide registry that is never
// emptied; the entity's "address" (the application that holds the objects) is
// kept there, beside the entity, since a loaded model is immutable.
//
// Made from a specifier through scriptObjectWithSpecifier(), which goes
// through setSpecifier() so that a subclass's override runs. Values the
// cache operations fetch go through storeCachedValue(), which the generated
// bases send to the property's (virtual) setter, so a subclass that keeps
// more than the value (an index, a back-reference) sees every one; and every
// event goes to address(), which a subclass may point at a running process.
//
// Threads: a proxy has no locking; one task thread uses it at a time.

#include "EventGlue/AUDescriptor.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "ZRFoundation/ZRObject.h"

#include <map>
#include <memory>

namespace platform {
class EntityDescription;
class ManagedObjectModel;
class PropertyDescription;
} // namespace platform

class AUAddress;
class CUAppleEventOperation;
class CUCacheAtIndexOperation;
class CUCacheCountOperation;
class CUCacheKeyPathOperation;

// '????': no code given.
inline constexpr platform::FourCharCode CUNoCode = platform::fourCC("????");

// The codes in a property's or entity's user info ('????' when absent).
platform::FourCharCode appleEventCode(const platform::PropertyDescription& property);
platform::FourCharCode descriptorType(const platform::PropertyDescription& property);
platform::FourCharCode scriptObjectClass(const platform::EntityDescription& entity);
// The specifier of the objects at `keyPath` below `container` (null: the
// application).
AUObjectSpecifierPtr objectSpecifierForKeyPath(const platform::EntityDescription& entity, const QString& keyPath,
                                               const AUObjectSpecifierPtr& container);

class CUScriptObject : public ZRObject, public AUDescriptorConvertible
{
    PLATFORM_OBJECT(CUScriptObject, ZRObject)

public:
    // ---- registry

    // The model must outlive the process's use of the registry.
    static void registerScriptModel(const std::shared_ptr<const platform::ManagedObjectModel>& model,
                                    const QString& bundleIdentifier);
    // Null for an unregistered code.
    static const platform::Class* scriptObjectClassForObjectClass(platform::FourCharCode objectClass);
    static const platform::EntityDescription* entityDescriptionForClass(const platform::Class& cls);
    // A proxy of the class registered for the specifier's class, or a plain
    // CUScriptObject; made through setSpecifier().
    static std::shared_ptr<CUScriptObject> scriptObjectWithSpecifier(const AUObjectSpecifierPtr& specifier);

    CUScriptObject() = default;
    explicit CUScriptObject(const AUObjectSpecifierPtr& specifier);
    ~CUScriptObject() override;

    AUObjectSpecifierPtr specifier() const { return m_specifier; }
    // Subclasses that derive values from the specifier call this first.
    virtual void setSpecifier(const AUObjectSpecifierPtr& specifier);

    // Null for a class without entity.
    const platform::EntityDescription* entityDescription() const;
    const platform::PropertyDescription* propertyDescriptionForKey(const QString& key) const;
    // The application that holds the object: by default the one its model was
    // registered for; null without entity. Every operation of the proxy goes
    // there, so a subclass that knows better (a running process) overrides it.
    virtual std::shared_ptr<AUAddress> address() const;

    AUObjectSpecifierPtr objectSpecifierForKeyPath(const QString& keyPath) const;

    // ---- value cache

    // None when nothing is cached for that property.
    platform::Value cachedValueForKey(const QString& key) const;
    void setCachedValueForKey(const platform::Value& value, const QString& key);
    // Where a fetched value for one property goes: the proxy's setter for the
    // key (the generated bases dispatch to it), by default the cache. Every
    // value the cache operations fetch arrives here.
    virtual void storeCachedValue(const platform::Value& value, const QString& key);
    bool isValueCachedForKeyPath(const QString& keyPath) const;
    void cacheValue(const platform::Value& value, const QString& keyPath);

    // ---- operations (built, not run)

    std::shared_ptr<CUCacheKeyPathOperation> operationToCacheKeyPath(const QString& keyPath);
    std::shared_ptr<CUCacheCountOperation> operationToCacheCountForKey(const QString& key);
    std::shared_ptr<CUCacheAtIndexOperation> operationToCacheValueAtIndex(std::uint64_t index, const QString& key);
    std::shared_ptr<CUAppleEventOperation> operationToSetPropertyValue(const platform::Value& value,
                                                                       const QString& key);
    std::shared_ptr<CUAppleEventOperation> operationToSetPropertiesWithDictionary(
        const platform::ValueDictionary& properties);

    AUDescriptorPtr convertToDescriptor() const override;
    platform::ValueDictionary debugDictionary() const override;

private:
    std::shared_ptr<CUScriptObject> sharedScriptObject();

    AUObjectSpecifierPtr m_specifier;
    std::map<QString, platform::Value> m_cache;
};
