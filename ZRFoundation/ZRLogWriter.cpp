#include "ZRFoundation/ZRLogWriter.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <typeinfo>

ZRLogWriter::~ZRLogWriter() = default;

platform::Value debugValueForWriter(const std::shared_ptr<ZRLogWriter>& writer)
{
    if (!writer)
        return platform::Value::null();
    if (auto object = std::dynamic_pointer_cast<platform::Object>(writer))
        return platform::Value(std::move(object));
    const ZRLogWriter& plain = *writer;
    return platform::Value(QStringLiteral("<%1: %2>")
                               .arg(platform::demangledClassName(typeid(plain)), platform::addressString(writer.get())));
}
