#pragma once

// Value transformers named by string. A name is one part, or parts joined by
// "->" (a chain, applied left to right). A part is a name in the registry of
// named transformers, or a kind followed by components, each after a "-":
// "ZRMath-multiply-100" asks the class ZRMathValueTransformer for a
// transformer from the components ("multiply", "100").
//
// The resource "ValueTransformerInfo.plist" of the main bundle lists the
// classes to initialise and the names to build at start-up
// ("transformerClasses", "dynamicValueTransformerNames"), and holds the tables
// of dictionary transformers ("ZRDictionaryValueTransformer").

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

// The class object of transformer classes that are made from names.
class ZRValueTransformerClass : public platform::Class
{
public:
    using Class::Class;

    // A transformer from the components after the kind; null when the
    // components make none. By default a new instance, components ignored.
    virtual std::shared_ptr<platform::ValueTransformer> zr_valueTransformerWithComponents(
        const QStringList& components) const;
    // Class initialisation asked for by the resource: registers the class's
    // fixed-name transformers. Runs on top of the class's own first-use set-up,
    // so it must be safe to run more than once. Nothing by default.
    virtual void zr_initialize() const {}
};

// The class object of T, whose static zr_valueTransformerWithComponents makes
// its transformers.
template <class T>
class ZRValueTransformerClassWithComponents : public ZRValueTransformerClass
{
public:
    using ZRValueTransformerClass::ZRValueTransformerClass;
    std::shared_ptr<platform::ValueTransformer> zr_valueTransformerWithComponents(
        const QStringList& components) const override
    {
        return T::zr_valueTransformerWithComponents(components);
    }
};

// Reads the resource, initialises the classes it lists and builds and
// registers the names it lists. Run once at start-up, before any transformer
// is looked up by name.
void zr_loadTransformers();

// The transformer for a name: the one registered under it, else one built
// from it and registered under it, so a name is built once even when several
// threads ask at the same time. Null (and nothing registered) when the name
// yields none. A chain leaves out the parts that yield none.
std::shared_ptr<const platform::ValueTransformer> zr_valueTransformerWithDynamicName(const QString& name);

// The transformer for one part of a name: a registered one, else a new one
// from the part's kind and components (not registered). Null when the kind
// names no transformer class.
std::shared_ptr<const platform::ValueTransformer> zr_valueTransformerWithComponentsString(const QString& part);

// The contents of "ValueTransformerInfo.plist" in the main bundle, read
// afresh; an empty dictionary when it is missing or unreadable.
platform::Value zr_valueTransformerInfo();
