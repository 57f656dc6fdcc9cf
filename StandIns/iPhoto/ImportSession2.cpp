#include "StandIns/iPhoto/ImportSession2.h"

#include "StandIns/iPhoto/IPhotoLogging.h"

#include "StandIns/Host/HostRuntime.h"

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

namespace iphotostandin {

bool ImportSession2::importsDuplicate(const QString& sessionClass, const platform::Value& candidate, const platform::Value& existing)
{
    const platform::Class* session = platform::Class::named(sessionClass);
    if (!session || !session->canCreateInstance())
        return false;
    try {
        const platform::Value answer = standinhost::HostRuntime::send(platform::Value(session->createInstance()),
                                                                      QStringLiteral("shouldImportDuplicateOfPhoto:existingPhoto:"),
                                                                      {candidate, existing});
        return answer.kind() == platform::Value::Kind::Boolean ? answer.toBool() : answer.toInt64() != 0;
    } catch (const std::exception& exception) {
        qCWarning(lcPhotoImport) << "The duplicate check failed:" << exception.what();
        return false;
    }
}

} // namespace iphotostandin
