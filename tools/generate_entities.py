#!/usr/bin/env python3
"""Generates the typed base classes of a model's entities.

For every entity with a class of its own (its "class" differs from its
superentity's), writes <Class>Base.h and <Class>Base.cpp: the <Class>ID
object-ID class and the <Class>Base class with typed storage, the class
object (property table, key-path dependencies, storage slots for the store)
and the accessors. Also writes <Model>EntityClasses.h/.cpp with a function
that registers every entity class of the model (static libraries keep only
the object files something refers to).

The hand-written class <Class> derives from <Class>Base and is found through
--class-header-pattern ("{class}" stands for its name). The layout of
properties must be the one the store computes at run time: the superentity's
properties, then the entity's own attributes by name, then its own
relationships by name.

    generate_entities.py --model M.json --output-dir DIR --class-header-pattern 'Src/{class}.h' [--list]

Python standard library only; writes a file only when its contents change.
"""

import argparse
import base64
import json
import os
import re
import sys

SCALAR_TYPES = {
    "integer16": "std::int16_t",
    "integer32": "std::int32_t",
    "integer64": "std::int64_t",
    "float": "float",
    "double": "double",
    "boolean": "bool",
}
ATTRIBUTE_TYPE_ENUM = {
    "integer16": "Integer16",
    "integer32": "Integer32",
    "integer64": "Integer64",
    "float": "Float",
    "double": "Double",
    "boolean": "Boolean",
    "string": "String",
    "date": "Date",
    "binary": "Binary",
    "transformable": "Transformable",
}

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
default delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline
int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch template
this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t
while xor xor_eq signals slots emit foreach forever
""".split())

# Members of platform::Object and platform::ManagedObject that generated
# accessors must not hide.
RESERVED_MEMBERS = set("""
staticClass objectClass isKindOfClass isMemberOfClass respondsToSelector performSelector className
shortDescription description descriptionWithLocale describesItselfWithIndent isEqual hash valueForKey
setValue valueForKeyPath setValueForKeyPath mutableArrayValueForKey mutableSetValueForKey
valueForUndefinedKey setValueForUndefinedKey setNilValueForKey hasObservationInfo willChangeValueForKey
didChangeValueForKey willChange didChange assignObserved endObservations shared_from_this weak_from_this
entity managedObjectContext objectID isInserted isUpdated isDeleted isFault hasChanges changedValues
committedValuesForKeys committedValues primitiveValueForKey setPrimitiveValue willAccessValueForKey
didAccessValueForKey awakeFromInsert awakeFromFetch willSave didSave prepareForDeletion willTurnIntoFault
didTurnIntoFault makePlainObject willRead willReadToMany willWrite setToOneRelationship
setToManyRelationship addToManyRelationshipObject removeToManyRelationshipObject toManyRelationshipDidChange
insertInManagedObjectContext entityName entityInManagedObjectContext Super
""".split())

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class GeneratorError(Exception):
    pass


def upper_first(name):
    return name[:1].upper() + name[1:]


def cpp_string(text):
    """A C++ narrow string literal holding `text` as UTF-8."""
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif 32 <= byte < 127:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def qstring(text):
    if all(32 <= ord(c) < 127 for c in text):
        return "QStringLiteral(%s)" % cpp_string(text)
    return "QString::fromUtf8(%s)" % cpp_string(text)


class Model:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            try:
                self.data = json.load(f)
            except ValueError as e:
                raise GeneratorError("%s: %s" % (path, e))
        self.path = path
        self.name = self.data.get("name") or os.path.splitext(os.path.basename(path))[0]
        if not IDENTIFIER.match(self.name):
            raise GeneratorError("model name %r is no C++ identifier" % self.name)
        self.entities = {}
        self.order = []
        for e in self.data.get("entities", []):
            name = e.get("name")
            if not name or name in self.entities:
                raise GeneratorError("entity name %r is empty or used twice" % name)
            self.entities[name] = e
            self.order.append(name)
        for name in self.order:
            self.layout(name)

    def superentity(self, name):
        return self.entities[name].get("superentity")

    def own_attributes(self, name):
        return sorted(self.entities[name].get("attributes", []), key=lambda a: a["name"])

    def own_relationships(self, name):
        return sorted(self.entities[name].get("relationships", []), key=lambda r: r["name"])

    def layout(self, name, seen=()):
        """All properties of the entity in layout order: (kind, description)."""
        if name in seen:
            raise GeneratorError("entity %s is its own superentity" % name)
        entity = self.entities.get(name)
        if entity is None:
            raise GeneratorError("unknown entity %s" % name)
        result = []
        sup = self.superentity(name)
        if sup:
            if sup not in self.entities:
                raise GeneratorError("entity %s: unknown superentity %s" % (name, sup))
            result = list(self.layout(sup, seen + (name,)))
        names = {p["name"] for _, p in result}
        for a in self.own_attributes(name):
            if a["name"] in names:
                raise GeneratorError("entity %s: property %s used twice" % (name, a["name"]))
            if a.get("type") not in ATTRIBUTE_TYPE_ENUM:
                raise GeneratorError("attribute %s.%s: unknown type %r" % (name, a["name"], a.get("type")))
            names.add(a["name"])
            result.append(("attribute", a))
        for r in self.own_relationships(name):
            if r["name"] in names:
                raise GeneratorError("entity %s: property %s used twice" % (name, r["name"]))
            if r.get("destination") not in self.entities:
                raise GeneratorError("relationship %s.%s: unknown destination" % (name, r["name"]))
            names.add(r["name"])
            result.append(("relationship", r))
        return result

    def class_name(self, name):
        """The class of the entity's objects, or None for plain managed objects."""
        while name:
            cls = self.entities[name].get("class")
            if cls:
                return None if cls == "ManagedObject" else cls
            name = self.superentity(name)
        return None

    def has_own_class(self, name):
        cls = self.entities[name].get("class")
        if not cls or cls == "ManagedObject":
            return False
        sup = self.superentity(name)
        return not sup or self.class_name(sup) != cls

    def generated(self):
        return [n for n in self.order if self.has_own_class(n)]


class EntityWriter:
    def __init__(self, model, name, args):
        self.model = model
        self.name = name
        self.args = args
        self.cls = model.class_name(name)
        self.base = self.cls + "Base"
        self.id_class = self.cls + "ID"
        sup = model.superentity(name)
        self.parent_class = model.class_name(sup) if sup else None
        if self.parent_class:
            self.parent = self.parent_class
            self.parent_header = self.header_of(self.parent_class)
        else:
            self.parent = args.base_class
            self.parent_header = args.base_header
        layout = model.layout(name)
        self.first_own = len(model.layout(sup)) if sup else 0
        self.own = [(i, kind, p) for i, (kind, p) in enumerate(layout) if i >= self.first_own]
        self.check_names()

    def header_of(self, cls):
        return self.args.class_header_pattern.replace("{class}", cls)

    def check_names(self):
        for _, kind, p in self.own:
            name = p["name"]
            where = "%s.%s" % (self.name, name)
            if not IDENTIFIER.match(name) or name in CPP_KEYWORDS:
                raise GeneratorError("%s: the name is no usable C++ identifier" % where)
            for accessor in self.accessor_names(kind, p):
                if accessor in RESERVED_MEMBERS or accessor in CPP_KEYWORDS:
                    raise GeneratorError("%s: the accessor %s would hide a member of the managed-object "
                                         "classes; rename the property" % (where, accessor))

    def accessor_names(self, kind, p):
        n = p["name"]
        u = upper_first(n)
        names = [n, "set" + u]
        if kind == "attribute":
            names += ["primitive" + u, "setPrimitive" + u]
            if p["type"] in SCALAR_TYPES:
                names += [n + "Value", "set" + u + "Value", "primitive" + u + "Value", "setPrimitive" + u + "Value"]
        elif p.get("toMany"):
            names += [n + "Set", "add" + u + "Object", "remove" + u + "Object"]
        return names

    def destination_class(self, r):
        return self.model.class_name(r["destination"]) or "platform::ManagedObject"

    # ---- types

    def attribute_type(self, a):
        t = a["type"]
        if t in SCALAR_TYPES:
            return "std::optional<%s>" % SCALAR_TYPES[t]
        if t == "string":
            return "QString"
        if t == "binary":
            return "QByteArray"
        if t == "date":
            return "std::optional<platform::Date>"
        if a.get("valueClass"):
            return "std::shared_ptr<%s>" % a["valueClass"]
        return "platform::Value"

    def parameter(self, a):
        t = self.attribute_type(a)
        if t in ("QString", "QByteArray", "platform::Value") or t.startswith("std::shared_ptr"):
            return "const %s& value" % t
        return "%s value" % t

    def storage_type(self, a):
        t = a["type"]
        if t in SCALAR_TYPES:
            return SCALAR_TYPES[t]
        return {"string": "QString", "binary": "QByteArray", "date": "platform::Date"}.get(t, "platform::Value")

    def has_presence_bit(self, a):
        return a["type"] in SCALAR_TYPES or a["type"] == "date"

    def default_expression(self, a):
        """C++ for the default as stored in the member, or None."""
        d = a.get("default")
        if d is None:
            return None
        t = a["type"]
        where = "%s.%s" % (self.name, a["name"])
        if t == "boolean":
            if not isinstance(d, bool):
                raise GeneratorError("%s: the default is not a boolean" % where)
            return "true" if d else "false"
        if t in ("integer16", "integer32", "integer64"):
            if isinstance(d, bool) or not isinstance(d, (int, float)):
                raise GeneratorError("%s: the default is not a number" % where)
            value = int(d)
            if t == "integer64" and value == -2 ** 63:
                return "std::numeric_limits<std::int64_t>::min()"
            return "%s(%d%s)" % (SCALAR_TYPES[t], value, "LL" if t == "integer64" else "")
        if t in ("float", "double"):
            if isinstance(d, bool) or not isinstance(d, (int, float)):
                raise GeneratorError("%s: the default is not a number" % where)
            text = repr(float(d))
            return "static_cast<float>(%s)" % text if t == "float" else text
        if t == "string":
            return qstring(d)
        if t == "date":
            return "platform::Date(%r)" % float(d)
        if t == "binary":
            base64.b64decode(d)
            return "QByteArray::fromBase64(%s)" % cpp_string(d)
        raise GeneratorError("%s: a transformable attribute has no default" % where)

    def default_value(self, a):
        """C++ for the default as a platform::Value (what the model loader makes)."""
        expr = self.default_expression(a)
        if expr is None:
            return "platform::Value()"
        return "platform::Value(%s)" % expr

    # ---- members

    def members(self):
        """(declaration order) list of (type, name) of storage members."""
        wide, four, two, one = [], [], [], []
        for _, kind, p in self.own:
            member = "m_" + p["name"]
            if kind == "relationship":
                wide.append(("platform::ManagedObjectSet" if p.get("toMany") else "platform::ManagedObject*", member))
                continue
            t = self.storage_type(p)
            size = {"std::int32_t": four, "float": four, "std::int16_t": two, "bool": one}.get(t, wide)
            size.append((t, member))
        return wide + four + two + one

    def presence(self):
        """Attribute name -> (word, bit) for attributes with a presence bit."""
        bits = {}
        n = 0
        for _, kind, p in self.own:
            if kind == "attribute" and self.has_presence_bit(p):
                bits[p["name"]] = (n // 64, n % 64)
                n += 1
        return bits, (n + 63) // 64

    # ---- header

    def header(self):
        own_classes = sorted({self.destination_class(p) for _, kind, p in self.own
                              if kind == "relationship" and self.destination_class(p) != "platform::ManagedObject"}
                             | {self.cls})
        value_headers = sorted({p["valueClassHeader"] for _, kind, p in self.own
                                if kind == "attribute" and p.get("valueClass") and p.get("valueClassHeader")})
        for _, kind, p in self.own:
            if kind == "attribute" and p.get("valueClass") and not p.get("valueClassHeader"):
                raise GeneratorError("%s.%s: a valueClass needs its valueClassHeader" % (self.name, p["name"]))
        bits, words = self.presence()
        out = []
        w = out.append
        w("// Generated from %s by tools/generate_entities.py; do not edit." % os.path.basename(self.model.path))
        w("#pragma once")
        w("")
        includes = [self.parent_header]
        for h in ["Platform/Foundation/Date.h", "Platform/Foundation/MutableSetProxy.h", "Platform/Foundation/Value.h",
                  "Platform/ObjectStore/ManagedObject.h", "Platform/ObjectStore/ManagedObjectID.h",
                  "Platform/ObjectStore/ManagedObjectSet.h"] + value_headers:
            if h not in includes:
                includes.append(h)
        for h in includes:
            w('#include "%s"' % h)
        w("")
        w("#include <QtCore/QByteArray>")
        w("#include <QtCore/QString>")
        w("")
        w("#include <cstdint>")
        w("#include <memory>")
        w("#include <optional>")
        w("#include <vector>")
        w("")
        w("namespace platform {")
        w("class EntityDescription;")
        w("class ManagedObjectContext;")
        w("} // namespace platform")
        w("")
        for c in own_classes:
            w("class %s;" % c)
        w("")
        w("// The object ID of %s objects." % self.name)
        w("class %s : public platform::ManagedObjectID" % self.id_class)
        w("{")
        w("public:")
        w("    %s() = default;" % self.id_class)
        w("    explicit %s(const platform::ManagedObjectID& id) : platform::ManagedObjectID(id) {}" % self.id_class)
        w("};")
        w("")
        w("// The generated base of %s: storage and accessors of the entity %s." % (self.cls, self.name))
        w("class %s : public %s" % (self.base, self.parent))
        w("{")
        w("    PLATFORM_ENTITY(%s, %s)" % (self.base, self.parent))
        w("public:")
        w("    %s();" % self.base)
        w("    ~%s() override;" % self.base)
        w("")
        w("    // A new %s inserted into the context (its awakeFromInsert() has run)." % self.name)
        w("    static %s* insertInManagedObjectContext(platform::ManagedObjectContext* moc_);" % self.cls)
        w("    static QString entityName();")
        w("    static const platform::EntityDescription* entityInManagedObjectContext("
          "platform::ManagedObjectContext* moc_);")
        w("    %s objectID() const;" % self.id_class)
        for _, kind, p in self.own:
            n = p["name"]
            u = upper_first(n)
            w("")
            if kind == "attribute":
                t = self.attribute_type(p)
                w("    // %s (%s)" % (n, p["type"]))
                w("    virtual %s %s() const;" % (t, n))
                w("    virtual void set%s(%s);" % (u, self.parameter(p)))
                w("    %s primitive%s() const;" % (t, u))
                w("    void setPrimitive%s(%s);" % (u, self.parameter(p)))
                if p["type"] in SCALAR_TYPES:
                    s = SCALAR_TYPES[p["type"]]
                    w("    %s %sValue() const;" % (s, n))
                    w("    void set%sValue(%s value);" % (u, s))
                    w("    %s primitive%sValue() const;" % (s, u))
                    w("    void setPrimitive%sValue(%s value);" % (u, s))
            elif p.get("toMany"):
                d = self.destination_class(p)
                w("    // %s (to-many %s)" % (n, p["destination"]))
                w("    virtual platform::ManagedObjectSetView<%s> %s() const;" % (d, n))
                w("    virtual void set%s(const std::vector<%s*>& value);" % (u, d))
                w("    void add%sObject(%s* value);" % (u, d))
                w("    void remove%sObject(%s* value);" % (u, d))
                w("    platform::MutableSetProxy %sSet();" % n)
            else:
                d = self.destination_class(p)
                w("    // %s (to-one %s)" % (n, p["destination"]))
                w("    virtual %s* %s() const;" % (d, n))
                w("    virtual void set%s(%s* value);" % (u, d))
        w("")
        w("private:")
        if words:
            initial = [0] * words
            for _, kind, p in self.own:
                if kind == "attribute" and p["name"] in bits and p.get("default") is not None:
                    word, bit = bits[p["name"]]
                    initial[word] |= 1 << bit
            w("    std::uint64_t m_present[%d] = {%s};" % (words, ", ".join("0x%xULL" % v for v in initial)))
        for t, m in self.members():
            if t == "platform::ManagedObject*":
                w("    %s %s = nullptr;" % (t, m))
            elif t in ("QString", "QByteArray", "platform::Value", "platform::ManagedObjectSet"):
                w("    %s %s;" % (t, m))
            else:
                w("    %s %s{};" % (t, m))
        w("};")
        w("")
        return "\n".join(out)

    # ---- source

    def source(self):
        bits, _ = self.presence()
        classes = sorted({self.destination_class(p) for _, kind, p in self.own
                          if kind == "relationship" and self.destination_class(p) != "platform::ManagedObject"}
                         | {self.cls})
        out = []
        w = out.append
        w("// Generated from %s by tools/generate_entities.py; do not edit." % os.path.basename(self.model.path))
        w('#include "%sBase.h"' % self.cls)
        w("")
        for c in classes:
            w('#include "%s"' % self.header_of(c))
        w('#include "Platform/Foundation/Class.h"')
        w('#include "Platform/Foundation/ValueConversion.h"')
        w('#include "Platform/ObjectStore/EntityClass.h"')
        w('#include "Platform/ObjectStore/EntityDescription.h"')
        w('#include "Platform/ObjectStore/ObjectStoreError.h"')
        w("")
        w("#include <limits>")
        w("")
        b = self.base
        w("namespace {")
        w("")
        # Named after the class: a unity build compiles several bases in one
        # translation unit.
        w("// Places in the entity's property layout.")
        for i, kind, p in self.own:
            w("constexpr std::uint32_t %sIndex_%s = %d;" % (b, p["name"], i))
        w("")
        w("} // namespace")
        w("")
        # class object
        w("const platform::EntityClass& %s::staticClass()" % b)
        w("{")
        w("    static const platform::EntityClass cls(")
        w("        platform::ClassBuilder<%s>(QStringLiteral(\"%s\"))" % (b, b))
        for _, kind, p in self.own:
            n = p["name"]
            u = upper_first(n)
            if kind == "attribute":
                w("            .attribute<&%s::%s, &%s::set%s>(QStringLiteral(\"%s\"))" % (b, n, b, u, n))
                if p["type"] in SCALAR_TYPES:
                    w("            .attribute<&%s::%sValue, &%s::set%sValue>(QStringLiteral(\"%sValue\"))"
                      % (b, n, b, u, n))
                    w("            .dependentKey(QStringLiteral(\"%sValue\"), {QStringLiteral(\"%s\")})" % (n, n))
                    w("            .manualNotification(QStringLiteral(\"%sValue\"))" % n)
            elif p.get("toMany"):
                d = self.destination_class(p)
                w("            .property(platform::makeToManyProperty<%s, %s, &%s::%s, &%s::set%s, &%s::add%sObject, "
                  "&%s::remove%sObject>(QStringLiteral(\"%s\")))" % (b, d, b, n, b, u, b, u, b, u, n))
            else:
                w("            .toOne<&%s::%s, &%s::set%s>(QStringLiteral(\"%s\"))" % (b, n, b, u, n))
        w("        ,")
        w("        nullptr,")
        w("        {")
        for _, kind, p in self.own:
            n = p["name"]
            u = upper_first(n)
            if kind == "attribute":
                if p["type"] == "transformable":
                    w("            platform::makeValueSlot<%s, &%s::m_%s>(QStringLiteral(\"%s\"), %sIndex_%s, "
                      "platform::AttributeType::Transformable),"
                      % (b, b, n, n, b, n))
                else:
                    w("            platform::makeAttributeSlot<%s, &%s::primitive%s, &%s::setPrimitive%s>("
                      "QStringLiteral(\"%s\"), %sIndex_%s, platform::AttributeType::%s, %s),"
                      % (b, b, u, b, u, n, b, n, ATTRIBUTE_TYPE_ENUM[p["type"]], self.default_value(p)))
            elif p.get("toMany"):
                w("            platform::makeToManySlot<%s, &%s::m_%s>(QStringLiteral(\"%s\"), %sIndex_%s, "
                  "QStringLiteral(\"%s\")),"
                  % (b, b, n, n, b, n, p["destination"]))
            else:
                w("            platform::makeToOneSlot<%s, &%s::m_%s>(QStringLiteral(\"%s\"), %sIndex_%s, "
                  "QStringLiteral(\"%s\")),"
                  % (b, b, n, n, b, n, p["destination"]))
        w("        });")
        w("    return cls;")
        w("}")
        w("PLATFORM_REGISTER_CLASS(%s);" % b)
        w("")
        # constructor
        w("%s::%s()" % (b, b))
        w("{")
        for _, kind, p in self.own:
            if kind == "attribute":
                expr = self.default_expression(p)
                if expr is not None:
                    w("    m_%s = %s;" % (p["name"], expr))
        w("}")
        w("")
        w("%s::~%s() = default;" % (b, b))
        w("")
        # class operations
        w("%s* %s::insertInManagedObjectContext(platform::ManagedObjectContext* moc_)" % (self.cls, b))
        w("{")
        w("    if (!moc_)")
        w("        platform::raiseInvalidParameter(\"moc_\", __FILE__, __LINE__);")
        w("    platform::ManagedObject* object = platform::EntityDescription::insertNewObjectForEntityForName("
          "entityName(), moc_);")
        w("    if (!object->isKindOfClass(%s::staticClass()))" % self.cls)
        w("        platform::raiseInvalidParameter(\"the entity's class is %s\", __FILE__, __LINE__);" % self.cls)
        w("    return static_cast<%s*>(object);" % self.cls)
        w("}")
        w("")
        w("QString %s::entityName()" % b)
        w("{")
        w("    return %s;" % qstring(self.name))
        w("}")
        w("")
        w("const platform::EntityDescription* %s::entityInManagedObjectContext(platform::ManagedObjectContext* moc_)"
          % b)
        w("{")
        w("    if (!moc_)")
        w("        platform::raiseInvalidParameter(\"moc_\", __FILE__, __LINE__);")
        w("    return platform::EntityDescription::entityForName(entityName(), moc_);")
        w("}")
        w("")
        w("%s %s::objectID() const" % (self.id_class, b))
        w("{")
        w("    return %s(platform::ManagedObject::objectID());" % self.id_class)
        w("}")
        for _, kind, p in self.own:
            n = p["name"]
            u = upper_first(n)
            key = "QStringLiteral(\"%s\")" % n
            w("")
            if kind == "attribute":
                t = self.attribute_type(p)
                param = self.parameter(p)
                w("%s %s::%s() const" % (t, b, n))
                w("{")
                w("    willRead();")
                w("    return primitive%s();" % u)
                w("}")
                w("")
                w("void %s::set%s(%s)" % (b, u, param))
                w("{")
                w("    willWrite();")
                if n in bits:
                    w("    platform::KeyValueChangeScope change(*this, %s);" % key)
                    w("    setPrimitive%s(value);" % u)
                elif p.get("valueClass"):
                    w("    assignObserved(m_%s, platform::Value(value), %s);" % (n, key))
                else:
                    w("    assignObserved(m_%s, value, %s);" % (n, key))
                w("}")
                w("")
                w("%s %s::primitive%s() const" % (t, b, u))
                w("{")
                if n in bits:
                    word, bit = bits[n]
                    w("    if (!(m_present[%d] & (std::uint64_t(1) << %d)))" % (word, bit))
                    w("        return std::nullopt;")
                    w("    return m_%s;" % n)
                elif p.get("valueClass"):
                    w("    return m_%s.objectAs<%s>();" % (n, p["valueClass"]))
                else:
                    w("    return m_%s;" % n)
                w("}")
                w("")
                w("void %s::setPrimitive%s(%s)" % (b, u, param))
                w("{")
                if n in bits:
                    word, bit = bits[n]
                    w("    if (value) {")
                    w("        m_%s = *value;" % n)
                    w("        m_present[%d] |= std::uint64_t(1) << %d;" % (word, bit))
                    w("    } else {")
                    w("        m_%s = {};" % n)
                    w("        m_present[%d] &= ~(std::uint64_t(1) << %d);" % (word, bit))
                    w("    }")
                elif p.get("valueClass"):
                    w("    m_%s = platform::Value(value);" % n)
                else:
                    w("    m_%s = value;" % n)
                w("}")
                if p["type"] in SCALAR_TYPES:
                    s = SCALAR_TYPES[p["type"]]
                    w("")
                    w("%s %s::%sValue() const" % (s, b, n))
                    w("{")
                    w("    return %s().value_or(%s());" % (n, s))
                    w("}")
                    w("")
                    w("void %s::set%sValue(%s value)" % (b, u, s))
                    w("{")
                    w("    set%s(value);" % u)
                    w("}")
                    w("")
                    w("%s %s::primitive%sValue() const" % (s, b, u))
                    w("{")
                    w("    return primitive%s().value_or(%s());" % (u, s))
                    w("}")
                    w("")
                    w("void %s::setPrimitive%sValue(%s value)" % (b, u, s))
                    w("{")
                    w("    setPrimitive%s(value);" % u)
                    w("}")
            elif p.get("toMany"):
                d = self.destination_class(p)
                w("platform::ManagedObjectSetView<%s> %s::%s() const" % (d, b, n))
                w("{")
                w("    willReadToMany(%sIndex_%s);" % (b, n))
                w("    return platform::ManagedObjectSetView<%s>(m_%s);" % (d, n))
                w("}")
                w("")
                w("void %s::set%s(const std::vector<%s*>& value)" % (b, u, d))
                w("{")
                w("    setToManyRelationship(%sIndex_%s, std::vector<platform::ManagedObject*>(value.begin(), "
                  "value.end()));" % (b, n))
                w("}")
                w("")
                w("void %s::add%sObject(%s* value)" % (b, u, d))
                w("{")
                w("    addToManyRelationshipObject(%sIndex_%s, value);" % (b, n))
                w("}")
                w("")
                w("void %s::remove%sObject(%s* value)" % (b, u, d))
                w("{")
                w("    removeToManyRelationshipObject(%sIndex_%s, value);" % (b, n))
                w("}")
                w("")
                w("platform::MutableSetProxy %s::%sSet()" % (b, n))
                w("{")
                w("    willReadToMany(%sIndex_%s);" % (b, n))
                w("    return mutableSetValueForKey(%s);" % key)
                w("}")
            else:
                d = self.destination_class(p)
                w("%s* %s::%s() const" % (d, b, n))
                w("{")
                w("    willRead();")
                if d == "platform::ManagedObject":
                    w("    return m_%s;" % n)
                else:
                    w("    return static_cast<%s*>(m_%s);" % (d, n))
                w("}")
                w("")
                w("void %s::set%s(%s* value)" % (b, u, d))
                w("{")
                w("    setToOneRelationship(%sIndex_%s, value);" % (b, n))
                w("}")
        w("")
        return "\n".join(out)


def registration(model, args):
    classes = []
    for name in model.generated():
        classes.append(model.class_name(name))
    function = "register%sEntityClasses" % model.name
    header = [
        "// Generated from %s by tools/generate_entities.py; do not edit." % os.path.basename(model.path),
        "#pragma once",
        "",
        "// Builds and registers the class objects of the %s model's entity classes, so" % model.name,
        "// that contexts find them by name; call it before the first insertion.",
        "void %s();" % function,
        "",
    ]
    source = [
        "// Generated from %s by tools/generate_entities.py; do not edit." % os.path.basename(model.path),
        '#include "%sEntityClasses.h"' % model.name,
        "",
    ]
    for c in classes:
        source.append('#include "%s"' % args.class_header_pattern.replace("{class}", c))
    source += ["", "void %s()" % function, "{"]
    for c in classes:
        source.append("    %s::staticClass();" % c)
    source += ["}", ""]
    return "\n".join(header), "\n".join(source)


# Scalar views of a proxy's number attributes: C++ type and the Value
# conversion that reads it (an absent number gives 0, false or 0.0).
PROXY_SCALARS = {
    "integer16": ("std::int16_t", "std::int16_t(%s.toInt64())"),
    "integer32": ("std::int32_t", "std::int32_t(%s.toInt64())"),
    "integer64": ("std::int64_t", "%s.toInt64()"),
    "boolean": ("bool", "%s.toBool()"),
    "float": ("float", "float(%s.toDouble())"),
    "double": ("double", "%s.toDouble()"),
}


class ProxyWriter:
    """The proxy mode: for a scripting model, whose entities name script-object
    proxy classes, <Entity>Base with an accessor pair per property over the
    proxy's value cache (none meaning not cached), scalar views of number
    attributes (<name>Value/set<Name>Value) and array views of to-many
    relationships (<name>Array). Setters are virtual, and values fetched by
    the bridge's cache operations reach them through storeCachedValue(), so
    that a hand-written class that overrides a setter sees every value. The
    hand-written <Entity> derives from it and defines its class object with a
    factory."""

    def __init__(self, model, name, args):
        self.model = model
        self.name = name
        self.args = args
        self.base = name + "Base"
        sup = model.superentity(name)
        self.parent = sup if sup else args.base_class
        self.parent_header = args.class_header_pattern.replace("{class}", sup) if sup else args.base_header

    def own_properties(self):
        return self.model.own_attributes(self.name) + self.model.own_relationships(self.name)

    def header(self):
        out = [
            "// Generated from %s by tools/generate_entities.py; do not edit." % os.path.basename(self.model.path),
            "#pragma once",
            "",
            '#include "%s"' % self.parent_header,
            "",
            "#include <cstdint>",
            "",
            "class %s : public %s" % (self.base, self.parent),
            "{",
            "public:",
            "    using %s::%s;" % (self.parent, self.parent.split("::")[-1]),
            "",
        ]
        for p in self.own_properties():
            getter = p["name"]
            if getter in CPP_KEYWORDS or not IDENTIFIER.match(getter):
                raise GeneratorError("property %s.%s is no C++ identifier" % (self.name, getter))
            key = qstring(p["name"])
            setter = "set" + upper_first(getter)
            out.append("    platform::Value %s() const { return cachedValueForKey(%s); }" % (getter, key))
            out.append("    virtual void %s(const platform::Value& value) { setCachedValueForKey(value, %s); }"
                       % (setter, key))
            scalar = PROXY_SCALARS.get(p.get("type", ""))
            if scalar and "destination" not in p:
                cpp, convert = scalar
                out.append("    %s %sValue() const { return %s; }" % (cpp, getter, convert % ("%s()" % getter)))
                out.append("    void %sValue(%s value) { %s(platform::Value(value)); }" % (setter, cpp, setter))
            if p.get("toMany"):
                out.append("    platform::ValueArray %sArray() const { return %s().array(); }" % (getter, getter))
        out += [
            "",
            "    // A value fetched for one of the entity's own properties goes through its setter.",
            "    void storeCachedValue(const platform::Value& value, const QString& key) override",
            "    {",
        ]
        for p in self.own_properties():
            out.append("        if (key == %s) {" % qstring(p["name"]))
            out.append("            set%s(value);" % upper_first(p["name"]))
            out.append("            return;")
            out.append("        }")
        out += [
            "        %s::storeCachedValue(value, key);" % self.parent,
            "    }",
            "",
            "    // The entity's own property keys: attributes, then relationships, by name.",
            "    static QStringList ownPropertyKeys()",
            "    {",
            "        return {%s};" % ", ".join(qstring(p["name"]) for p in self.own_properties()),
            "    }",
            "};",
            "",
        ]
        return "\n".join(out)


def proxy_registration(model, args):
    function = "register%sScriptObjectClasses" % model.name
    header = [
        "// Generated from %s by tools/generate_entities.py; do not edit." % os.path.basename(model.path),
        "#pragma once",
        "",
        "// Builds and registers the class objects of the %s model's proxy classes, so" % model.name,
        "// that registering the model finds them by name; call it before that.",
        "void %s();" % function,
        "",
    ]
    source = [
        "// Generated from %s by tools/generate_entities.py; do not edit." % os.path.basename(model.path),
        '#include "%sScriptObjectClasses.h"' % model.name,
        "",
    ]
    for name in sorted({args.class_header_pattern.replace("{class}", n) for n in model.order}):
        source.append('#include "%s"' % name)
    source += ["", "void %s()" % function, "{"]
    for name in model.order:
        source.append("    %s::staticClass();" % name)
    source += ["}", ""]
    return "\n".join(header), "\n".join(source)


def proxy_outputs(model, args):
    files = {}
    for name in model.order:
        files[name + "Base.h"] = ProxyWriter(model, name, args).header
    files[model.name + "ScriptObjectClasses.h"] = lambda: proxy_registration(model, args)[0]
    files[model.name + "ScriptObjectClasses.cpp"] = lambda: proxy_registration(model, args)[1]
    return files


def outputs(model, args):
    files = {}
    for name in model.generated():
        writer = EntityWriter(model, name, args)
        files[writer.base + ".h"] = writer.header
        files[writer.base + ".cpp"] = writer.source
    files[model.name + "EntityClasses.h"] = lambda: registration(model, args)[0]
    files[model.name + "EntityClasses.cpp"] = lambda: registration(model, args)[1]
    return files


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description="Generate typed entity base classes from a model.")
    parser.add_argument("--model", required=True)
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--class-header-pattern", required=True,
                        help="include path of a hand-written entity class, {class} standing for its name")
    parser.add_argument("--base-class", default=None)
    parser.add_argument("--base-header", default=None)
    parser.add_argument("--mode", choices=("entities", "proxies"), default="entities",
                        help="entity bases, or the script-object proxy bases of a scripting model")
    parser.add_argument("--list", action="store_true", help="print the files it would write, one a line")
    args = parser.parse_args(argv)
    proxies = args.mode == "proxies"
    if args.base_class is None:
        args.base_class = "CUScriptObject" if proxies else "platform::ManagedObject"
    if args.base_header is None:
        args.base_header = "EventGlue/CUScriptObject.h" if proxies else "Platform/ObjectStore/ManagedObject.h"
    try:
        model = Model(args.model)
        files = proxy_outputs(model, args) if proxies else outputs(model, args)
        if args.list:
            for name in sorted(files):
                print(os.path.join(args.output_dir, name))
            return 0
        os.makedirs(args.output_dir, exist_ok=True)
        for name, make in sorted(files.items()):
            write_if_changed(os.path.join(args.output_dir, name), make())
    except GeneratorError as e:
        print("generate_entities.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
