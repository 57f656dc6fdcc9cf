#pragma once

// An object specifier of an incoming event kept unevaluated, as the host
// hands it to a plug-in's command: it goes into another command's event as
// it came, and evaluates to the objects it names while the command that
// carried it is being performed.

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/Foundation/Class.h"

namespace iphotostandin {

class ScriptEngine;

class ScriptObjectReference : public platform::Object
{
    PLATFORM_OBJECT(ScriptObjectReference, platform::Object)
public:
    ScriptObjectReference() = default;
    ScriptObjectReference(ScriptEngine* engine, platform::AEDescriptor descriptor)
        : m_engine(engine), m_descriptor(std::move(descriptor))
    {
    }

    const platform::AEDescriptor& descriptor() const { return m_descriptor; }
    // The objects it names; empty when it names nothing.
    platform::ValueArray objectsByEvaluatingSpecifier() const;
    // The key of a unique-ID specifier (form 'ID  '); None for other forms.
    platform::Value uniqueID() const;

private:
    ScriptEngine* m_engine = nullptr;
    platform::AEDescriptor m_descriptor;
};

} // namespace iphotostandin
