#include "StandIns/iPhoto/ScriptObjectReference.h"

#include <cstring>

#include "StandIns/iPhoto/ScriptEngine.h"
#include "StandIns/iPhoto/ScriptError.h"

#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/AppleEvents/AETypes.h"

namespace iphotostandin {

const platform::Class& ScriptObjectReference::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ScriptObjectReference>(QStringLiteral("NSScriptObjectSpecifier"))
            .method<&ScriptObjectReference::objectsByEvaluatingSpecifier>(QStringLiteral("objectsByEvaluatingSpecifier"))
            .method<&ScriptObjectReference::uniqueID>(QStringLiteral("uniqueID")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ScriptObjectReference);

platform::ValueArray ScriptObjectReference::objectsByEvaluatingSpecifier() const
{
    platform::ValueArray objects;
    if (!m_engine)
        return objects;
    try {
        for (auto& object : m_engine->objects(m_descriptor))
            objects.push_back(platform::Value(std::move(object)));
    } catch (const ScriptError&) {
        objects.clear();
    }
    return objects;
}

platform::Value ScriptObjectReference::uniqueID() const
{
    const platform::AEDescriptor* form = m_descriptor.itemForKey(platform::aetype::KeyForm);
    const platform::AEDescriptor* data = m_descriptor.itemForKey(platform::aetype::KeyData);
    if (!form || !data || form->data().size() != 4)
        return platform::Value();
    std::uint32_t code = 0;
    std::memcpy(&code, form->data().constData(), sizeof code);
    if (platform::FourCharCode(code) != platform::fourCC("ID  "))
        return platform::Value();
    if (const auto number = platform::aeIntegerValue(*data))
        return platform::Value::integer(*number);
    if (const auto text = platform::aeTextValue(*data))
        return platform::Value(*text);
    return platform::Value();
}

} // namespace iphotostandin
