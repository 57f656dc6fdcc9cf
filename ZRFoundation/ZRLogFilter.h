#pragma once

// Decides whether a line is written. Called from any thread.

#include "ZRFoundation/ZRLogLevel.h"

#include <QtCore/QString>

class ZRLogFilter
{
public:
    virtual ~ZRLogFilter();

    // `line` is a null string when the question is asked before any text is
    // made (a logger deciding whether to build an expensive debug text).
    virtual bool shouldWriteLine(const QString& line, ZRLogLevel level) const = 0;
};
