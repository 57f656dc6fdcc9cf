#include "EventGlue/EventGlueLogging.h"

Q_LOGGING_CATEGORY(lcEventGlue, "varnel.eventglue")
