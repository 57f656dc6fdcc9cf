#pragma once

// The formatter of events' dates (VLEvent's eventDateFormatter): medium date
// style, no time, time zone GMT, current locale; the calling thread's own
// (VLDateFormatterAdditions.h). Events named after their date and the
// event-name transformer show dates with it.

#include "Platform/Foundation/DateFormatter.h"

#include <memory>

std::shared_ptr<platform::DateFormatter> vl_eventDateFormatter();
