#pragma once

// Turns what a caller logs (a Cocoa-style format, its arguments, the level)
// into the text of one line, or into no line at all. A logger's formatter may
// be shared by many loggers and is called from any thread.

#include "ZRFoundation/ZRLogLevel.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace platform {
class FormatArgument;
}

class ZRLogFormatter
{
public:
    virtual ~ZRLogFormatter();

    // The line, or nullopt when nothing is to be written.
    virtual std::optional<QString> formatLine(const QString& format,
                                              const std::vector<platform::FormatArgument>& arguments,
                                              ZRLogLevel level) const = 0;
};
