#pragma once

// An attribute of an entity: a value of one type, optionally with a default.
// Numbers and booleans are kept with their width (an integer 16 attribute
// holds Int16 values), dates as platform::Date, binary data as QByteArray;
// a transformable attribute holds any value in memory and names the value
// transformer that turns it into data for a store.

#include "Platform/ObjectStore/PropertyDescription.h"

namespace platform {

enum class AttributeType : std::uint8_t {
    Undefined,
    Integer16,
    Integer32,
    Integer64,
    Float,
    Double,
    Boolean,
    String,
    Date,
    Binary,
    Transformable,
};

// The model file's names: "integer16", "integer32", "integer64", "float",
// "double", "boolean", "string", "date", "binary", "transformable".
QString attributeTypeName(AttributeType type);
// Undefined for an unknown name.
AttributeType attributeTypeForName(const QString& name);
// Numbers and booleans: the types with scalar accessors.
bool isScalarAttributeType(AttributeType type);

class AttributeDescription final : public PropertyDescription
{
    PLATFORM_OBJECT(AttributeDescription, PropertyDescription)
public:
    AttributeType attributeType() const { return m_type; }
    // The value a new object starts with; None when the model gives none.
    const Value& defaultValue() const { return m_defaultValue; }
    // Transformable attributes: the name under which the value transformer is
    // registered; empty for the store's default archiving.
    const QString& valueTransformerName() const { return m_valueTransformerName; }
    // Transformable attributes: the class of the values, when the model fixes
    // one (the generator types the accessors with it).
    const QString& attributeValueClassName() const { return m_valueClassName; }

    bool isAttribute() const override { return true; }
    QString versionHashText() const override;

    // `value` converted to what the attribute holds (an Int16 for an integer
    // 16 attribute, a double for a double, ...): numbers convert between
    // each other and from numeric strings, None and null give None. A value
    // that cannot become the attribute's type throws an invalid-argument
    // exception.
    Value coerceValue(const Value& value) const;

private:
    friend class ManagedObjectModel;

    AttributeType m_type = AttributeType::Undefined;
    Value m_defaultValue;
    QString m_valueTransformerName;
    QString m_valueClassName;
};

} // namespace platform
