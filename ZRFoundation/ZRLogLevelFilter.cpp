#include "ZRFoundation/ZRLogLevelFilter.h"

ZRLogLevelFilter::ZRLogLevelFilter() = default;

ZRLogLevelFilter::~ZRLogLevelFilter() = default;

bool ZRLogLevelFilter::shouldWriteLine(const QString&, ZRLogLevel level) const
{
    switch (level) {
    case ZRLogLevel::Info:
        return verboseLoggingEnabled();
    case ZRLogLevel::Debug:
        return debugLoggingEnabled();
    default:
        return true;
    }
}
