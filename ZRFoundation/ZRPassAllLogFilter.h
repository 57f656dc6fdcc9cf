#pragma once

// The filter of a logger that was given none: every line passes.

#include "ZRFoundation/ZRLogFilter.h"

class ZRPassAllLogFilter : public ZRLogFilter
{
public:
    bool shouldWriteLine(const QString& line, ZRLogLevel level) const override;
};
