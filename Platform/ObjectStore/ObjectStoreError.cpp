#include "Platform/ObjectStore/ObjectStoreError.h"

#include "Platform/Foundation/Exception.h"

namespace platform {

Q_LOGGING_CATEGORY(lcObjectStore, "varnel.platform.objectstore")

const QString ValidationObjectErrorKey = QStringLiteral("NSValidationErrorObject");
const QString ValidationKeyErrorKey = QStringLiteral("NSValidationErrorKey");
const QString AffectedObjectsErrorKey = QStringLiteral("NSAffectedObjectsErrorKey");
const QString MergeConflictListErrorKey = QStringLiteral("conflictList");

const QString ObjectInaccessibleException = QStringLiteral("NSObjectInaccessibleException");

void raiseInvalidParameter(const char* condition, const char* file, int line)
{
    throw Exception(Exception::InternalInconsistency,
                    QStringLiteral("Invalid parameter not satisfying: %1").arg(QString::fromUtf8(condition)),
                    {{QStringLiteral("file"), QString::fromUtf8(file)}, {QStringLiteral("line"), QString::number(line)}});
}

} // namespace platform
