#pragma once

// A model: the entities of an object graph, loaded at run time from a JSON
// resource (the program reads user-info keys of entities and properties, so
// the model travels with it, and the generator in tools/ makes the entities'
// typed base classes from the same file).
//
//     {
//       "name": "PhotoLibrary",                 // names the generated registration function
//       "versionIdentifiers": ["3"],            // optional
//       "entities": [
//         {
//           "name": "VLPhoto",
//           "class": "VLPhoto",                  // optional: else the superentity's, else ManagedObject
//           "abstract": false,                  // optional
//           "superentity": "VLItem",            // optional
//           "userInfo": {"identifierKey": "id"},  // optional, any JSON values
//           "versionHashModifier": "",          // optional
//           "attributes": [
//             {"name": "id", "type": "integer32", "optional": true, "transient": false,
//              "indexed": true, "default": 0, "userInfo": {}},
//             {"name": "photoIDList", "type": "transformable",
//              "valueTransformerName": "VLIDListTransformer",      // optional
//              "valueClass": "VLIDList", "valueClassHeader": "Varnel/Source/Model/VLIDList.h"}  // optional, for the generator
//           ],
//           "relationships": [
//             {"name": "imageFiles", "destination": "VLImageFile", "inverse": "photo",
//              "toMany": true, "deleteRule": "cascade", "optional": true, "userInfo": {}}
//           ]
//         }
//       ]
//     }
//
// Types: "integer16", "integer32", "integer64", "float", "double", "boolean",
// "string", "date" (defaults in seconds since 2001), "binary" (defaults in
// base64), "transformable". Delete rules: "noAction", "nullify" (the
// default), "cascade", "deny". An inverse must name the relationship back.
//
// A model is immutable once loaded and may be shared between threads and
// contexts (std::shared_ptr<const ManagedObjectModel>). Entity descriptions
// are valid while their model lives.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <memory>
#include <vector>

namespace platform {

class EntityDescription;

class ManagedObjectModel
{
    struct Passkey {
    };

public:
    // The model in a JSON file. Sets *error (CocoaErrorDomain, 260 for a file
    // that cannot be read, 259 for one that is no valid model) and returns
    // null on failure.
    static std::shared_ptr<ManagedObjectModel> modelWithContentsOfFile(const QString& path, ErrorPtr* error = nullptr);
    // The model in JSON text; `sourceName` names it in error messages.
    static std::shared_ptr<ManagedObjectModel> modelFromJson(const QByteArray& json, ErrorPtr* error = nullptr,
                                                             const QString& sourceName = QString());

    explicit ManagedObjectModel(Passkey);
    ~ManagedObjectModel();
    ManagedObjectModel(const ManagedObjectModel&) = delete;
    ManagedObjectModel& operator=(const ManagedObjectModel&) = delete;

    // A separate model with the same contents (entities of its own, bound to
    // classes separately).
    std::shared_ptr<ManagedObjectModel> copy() const;

    // The model's "name"; empty when it has none.
    const QString& name() const { return m_name; }
    const QStringList& versionIdentifiers() const { return m_versionIdentifiers; }

    // In the order of the model file.
    const std::vector<const EntityDescription*>& entities() const { return m_entityList; }
    const std::map<QString, const EntityDescription*>& entitiesByName() const { return m_entitiesByName; }
    // Null when there is none.
    const EntityDescription* entityForName(const QString& name) const { return m_entityIndex.value(name); }
    // Entity name to version hash.
    std::map<QString, QByteArray> entityVersionHashesByName() const;

private:
    bool load(const QByteArray& json, const QString& sourceName, ErrorPtr* error);

    QByteArray m_source;
    QString m_name;
    QStringList m_versionIdentifiers;
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    std::vector<const EntityDescription*> m_entityList;
    std::map<QString, const EntityDescription*> m_entitiesByName;
    QHash<QString, const EntityDescription*> m_entityIndex;
};

} // namespace platform
