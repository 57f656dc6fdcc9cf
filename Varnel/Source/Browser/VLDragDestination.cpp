#include "Varnel/Source/Browser/VLDragDestination.h"

VLDragDestination::~VLDragDestination() = default;
