#include "Varnel/Source/Model/VLValueClassName.h"

#include "Platform/Foundation/Object.h"

QString vl_valueClassName(const platform::Value& value)
{
    if (const auto object = value.object())
        return object->className();
    return QString::fromLatin1(value.kindName());
}
