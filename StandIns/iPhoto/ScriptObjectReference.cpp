#include "StandIns/iPhoto/ScriptObjectReference.h"

#include "StandIns/iPhoto/ScriptEngine.h"
#include "StandIns/iPhoto/ScriptError.h"

namespace iphotostandin {

const platform::Class& ScriptObjectReference::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ScriptObjectReference>(QStringLiteral("NSScriptObjectSpecifier"))
            .method<&ScriptObjectReference::objectsByEvaluatingSpecifier>(QStringLiteral("objectsByEvaluatingSpecifier")));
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

} // namespace iphotostandin
