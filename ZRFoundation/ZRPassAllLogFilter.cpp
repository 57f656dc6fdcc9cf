#include "ZRFoundation/ZRPassAllLogFilter.h"

bool ZRPassAllLogFilter::shouldWriteLine(const QString&, ZRLogLevel) const
{
    return true;
}
