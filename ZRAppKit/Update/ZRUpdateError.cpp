#include "ZRAppKit/Update/ZRUpdateError.h"

#include "ZRFoundation/ZRError.h"

const QString ZRUpdateErrorDomain = QStringLiteral("ZRUpdateErrorDomain");

platform::ErrorPtr ZRUpdateError(ZRUpdateErrorCode code, const QString& description)
{
    return ZRError::errorWithDomain(ZRUpdateErrorDomain, static_cast<std::int32_t>(code), description);
}
