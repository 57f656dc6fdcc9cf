#include "ZRFoundation/ZRLogFormatter.h"

ZRLogFormatter::~ZRLogFormatter() = default;
