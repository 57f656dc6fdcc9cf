#include "Varnel/Source/Model/VLEventDateFormatter.h"

#include "Varnel/Source/Model/VLDateFormatterAdditions.h"

std::shared_ptr<platform::DateFormatter> vl_eventDateFormatter()
{
    return vl_dateFormatterForDateStyle(platform::DateFormatter::Style::Medium, platform::DateFormatter::Style::None,
                                        QStringLiteral("GMT"));
}
