#pragma once

// The common base of every snapshot entity class: albums, events, photos,
// image files, keywords, faces, places and the rest. It answers what all of
// them share:
//
// - the two object models of snapshots, made once per process from the
//   main bundle's "Varn.mom": the transfer model (transfer, preview and
//   import-scan snapshots) and the display model, a separate copy of it
//   (display snapshots);
// - display names and formatters of each class's keys (VLEntityKeyInfo);
// - the model's annotations (identifier key, the photo application's table,
//   column and transformer names, type name, archive relationship) and what
//   a photo transfer copies (VLEntityDescriptionAdditions.h);
// - the snapshot the object belongs to, its identifier and whether that is
//   still temporary (negative: made by the program, not yet in the library);
// - its proxy in the photo application's scripting, a reference built on
//   first use (nothing is sent to the application).
//
// Failures are internal-inconsistency exceptions: a model resource that
// cannot be loaded (asked again, the load is tried again), and an object
// model and scripting model that disagree (scriptClass(), scriptObject()).
//
// Threads: the models may be asked for from any thread; an object is used on
// its context's thread, and its proxy is made there.

#include "SharedParts/CoreData/ZROrderedManagedObject.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>

namespace platform {
class Formatter;
class ManagedObjectModel;
} // namespace platform

class VLArchive;
class VLScriptObject;

// The models made from one model file.
struct VLManagedObjectModels {
    std::shared_ptr<const platform::ManagedObjectModel> transfer;
    std::shared_ptr<const platform::ManagedObjectModel> display;
};

class VLManagedObject : public ZROrderedManagedObject
{
    PLATFORM_ENTITY(VLManagedObject, ZROrderedManagedObject)
public:
    // ---- object models

    // Loaded once from the main bundle's resource "Varn" of type "mom".
    static std::shared_ptr<const platform::ManagedObjectModel> transferManagedObjectModel();
    static std::shared_ptr<const platform::ManagedObjectModel> displayManagedObjectModel();
    // The transfer model in the model file at `path` and its copy; both null
    // and *error set when the file cannot be read or is no model.
    static VLManagedObjectModels loadManagedObjectModels(const QString& path, platform::ErrorPtr* error = nullptr);

    // ---- entity key information of a class (VLEntityKeyInfo::shared())

    static platform::Value entityKeyInfo(const platform::Class& cls);
    static QString localizedNameForKey(const platform::Class& cls, const QString& key);
    static std::shared_ptr<platform::Formatter> formatterForKey(const platform::Class& cls, const QString& key);

    // ---- copying into another snapshot: the entity's photo-transfer keys

    QSet<QString> attributeKeysToBeCopied() const override;
    QSet<QString> relationshipKeysToBeCopied() const override;

    // ---- identity and annotations

    // The entity's "identifierKey" (inherited); null when it has none.
    QString identifierKey() const;
    // The snapshot that owns the store coordinator of the object's context;
    // null without context, coordinator or snapshot.
    std::shared_ptr<VLArchive> archive() const;
    // The entity's "archiveRelationship" (inherited).
    QString archiveRelationship() const;
    // The value of the attribute named by identifierKey(); an entity without
    // one throws.
    platform::Value identifier() const;
    // The "id" attribute in decimal; null when it holds no value.
    QString idString() const;
    // True when "id" is below 0 (0 is not temporary).
    bool hasTemporaryID() const;
    QString sqlTableName() const;
    QString sqlColumnNameForKey(const QString& key) const;
    QString sqlValueTransformerNameForKey(const QString& key) const;
    // The main bundle's Localizable text for the entity's
    // "localizedObjectType" (the key itself when there is no text); empty
    // when the entity has no such key.
    virtual QString localizedObjectType() const;
    // True when both objects' values of `key` are absent, or equal: what
    // isAttributeValue() judges of the two values read by key.
    bool isAttribute(const QString& key, const platform::Object& other) const;
    // The same judgement of values already read: `mine` this object's value
    // of `key`, `theirs` the other object's. The comparison of libraries,
    // which reads each attribute of many objects of one class, calls it
    // directly; places override it.
    virtual bool isAttributeValue(const QString& key, const platform::Value& mine, const platform::Value& theirs) const;

    // ---- the proxy in the photo application's scripting

    // The proxy class for objects of this entity: the class registered for
    // the destination of the scripting application's ('capp') relationship
    // named archiveRelationship(); null when that class is not registered.
    const platform::Class* scriptClass() const;
    // Builds the proxy (a unique-ID or name specifier of the application's
    // object, as the identifier property's code says) and stores it.
    void createScriptObject();
    // The stored proxy, built first when there is none.
    std::shared_ptr<VLScriptObject> scriptObject();
    // Stores a proxy, which must be an instance of scriptClass().
    void setScriptObject(std::shared_ptr<VLScriptObject> scriptObject);

private:
    // Kept in memory only, never in the store.
    std::shared_ptr<VLScriptObject> m_scriptObject;
};
