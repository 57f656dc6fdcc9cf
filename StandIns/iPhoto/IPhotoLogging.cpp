#include "StandIns/iPhoto/IPhotoLogging.h"

namespace iphotostandin {

Q_LOGGING_CATEGORY(lcPhotoLibraryDatabase, "varnel.standin.iphoto")
Q_LOGGING_CATEGORY(lcEditSurface, "varnel.standin.iphoto.edit")
Q_LOGGING_CATEGORY(lcPhotoImport, "varnel.standin.iphoto.import")
Q_LOGGING_CATEGORY(lcScriptEngine, "varnel.standin.iphoto.scripting")

} // namespace iphotostandin
