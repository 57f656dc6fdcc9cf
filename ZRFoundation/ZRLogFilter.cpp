#include "ZRFoundation/ZRLogFilter.h"

ZRLogFilter::~ZRLogFilter() = default;
