#include "StandIns/iPhoto/ScriptObjectSpecifier.h"

#include "StandIns/iPhoto/ScriptEngine.h"
#include "StandIns/iPhoto/ScriptError.h"

namespace iphotostandin {

const platform::Class& ScriptObjectSpecifier::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ScriptObjectSpecifier>(QStringLiteral("NSScriptObjectSpecifier"))
            .method<&ScriptObjectSpecifier::objectsByEvaluatingSpecifier>(QStringLiteral("objectsByEvaluatingSpecifier")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ScriptObjectSpecifier);

platform::ValueArray ScriptObjectSpecifier::objectsByEvaluatingSpecifier() const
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
