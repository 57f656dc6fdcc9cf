#include "StandIns/iPhoto/RKMultiItemQuery.h"

namespace iphotostandin {

const platform::Class& RKMultiItemQuery::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<RKMultiItemQuery>(QStringLiteral("RKMultiItemQuery")));
    return cls;
}
PLATFORM_REGISTER_CLASS(RKMultiItemQuery);

} // namespace iphotostandin
