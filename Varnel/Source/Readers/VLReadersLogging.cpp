#include "Varnel/Source/Readers/VLReadersLogging.h"

Q_LOGGING_CATEGORY(lcVLChecksumDatabase, "varnel.readers.checksums")
Q_LOGGING_CATEGORY(lcVLChecksumRecordEnumerator, "varnel.readers.checksums.enumerator")
Q_LOGGING_CATEGORY(lcVLRedRockAlbums, "varnel.readers.redrock")
Q_LOGGING_CATEGORY(lcVLReaderToolkit, "varnel.readers.toolkit")
