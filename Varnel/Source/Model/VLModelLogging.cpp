#include "Varnel/Source/Model/VLModelLogging.h"

Q_LOGGING_CATEGORY(lcVLArchive, "varnel.model.archive")
Q_LOGGING_CATEGORY(lcVLContainer, "varnel.model.containers")
Q_LOGGING_CATEGORY(lcVLFilters, "varnel.model.filters")
Q_LOGGING_CATEGORY(lcVLPasteboardReference, "varnel.model.pasteboard")
Q_LOGGING_CATEGORY(lcVLSmartAlbum, "varnel.model.smartalbums")
Q_LOGGING_CATEGORY(lcVLTransformers, "varnel.model.transformers")
