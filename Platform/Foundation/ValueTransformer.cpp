#include "Platform/Foundation/ValueTransformer.h"

#include "Platform/Foundation/Exception.h"

namespace platform {

Value ValueTransformer::reverseTransformedValue(const Value&) const
{
    Exception::raise(Exception::InternalInconsistency,
                     QStringLiteral("%1 does not allow reverse transformation").arg(className()));
}

} // namespace platform
