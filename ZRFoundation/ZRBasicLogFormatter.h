#pragma once

// The plain formatter: the format filled with its arguments. Without
// arguments the format is the text itself, so a finished string that holds a
// percent sign stays literal. A null format gives no line.

#include "ZRFoundation/ZRLogFormatter.h"

class ZRBasicLogFormatter : public ZRLogFormatter
{
public:
    std::optional<QString> formatLine(const QString& format, const std::vector<platform::FormatArgument>& arguments,
                                      ZRLogLevel level) const override;
};
