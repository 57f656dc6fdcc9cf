#include "Varnel/Source/Duplicates/VLDuplicatesLogging.h"

Q_LOGGING_CATEGORY(lcVLDuplicateRules, "varnel.duplicates.rules")
