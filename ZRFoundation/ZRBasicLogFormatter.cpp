#include "ZRFoundation/ZRBasicLogFormatter.h"

#include "Platform/Foundation/Format.h"

std::optional<QString> ZRBasicLogFormatter::formatLine(const QString& format,
                                                       const std::vector<platform::FormatArgument>& arguments,
                                                       ZRLogLevel) const
{
    if (format.isNull())
        return std::nullopt;
    if (arguments.empty())
        return format;
    return platform::formatArguments(format, arguments);
}
