#include "StandIns/iPhoto/ImportSession2.h"

namespace iphotostandin {

const platform::Class& ImportSession2::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ImportSession2>(QStringLiteral("ImportSession2"))
            .factory()
            .method<&ImportSession2::shouldImportDuplicateOfPhoto>(QStringLiteral("shouldImportDuplicateOfPhoto:existingPhoto:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ImportSession2);

bool ImportSession2::shouldImportDuplicateOfPhoto(const platform::Value&, const platform::Value&)
{
    return false;
}

} // namespace iphotostandin
