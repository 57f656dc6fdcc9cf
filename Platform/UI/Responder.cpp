#include "Platform/UI/Responder.h"

#include "Platform/Foundation/Class.h"

namespace platform {

const Class& Responder::staticClass()
{
    static const Class cls(ClassBuilder<Responder>(QStringLiteral("Responder")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Responder);

Responder::Responder() = default;
Responder::~Responder() = default;

} // namespace platform
