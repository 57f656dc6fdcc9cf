#include "StandIns/Library/StandInLibraryLogging.h"

namespace standin {

Q_LOGGING_CATEGORY(lcAlbumData, "varnel.standin.albumdata")
Q_LOGGING_CATEGORY(lcRedRockAlbumData, "varnel.standin.albumdata9")
Q_LOGGING_CATEGORY(lcImport, "varnel.standin.import")
Q_LOGGING_CATEGORY(lcLibrary, "varnel.standin.library")

} // namespace standin
