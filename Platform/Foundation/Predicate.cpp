#include "Platform/Foundation/Predicate.h"

namespace platform {

Predicate::~Predicate() = default;

} // namespace platform
