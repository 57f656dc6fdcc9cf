#include "Varnel/Source/Shell/VLContentViewProtocols.h"

VLHeaderInfo::~VLHeaderInfo() = default;
VLHeaderRightButtons::~VLHeaderRightButtons() = default;
VLHeaderBackButton::~VLHeaderBackButton() = default;
VLMinimumSize::~VLMinimumSize() = default;
VLViewMode::~VLViewMode() = default;
VLZoomable::~VLZoomable() = default;
VLStatusMessage::~VLStatusMessage() = default;
VLSearchable::~VLSearchable() = default;
VLSortable::~VLSortable() = default;
VLSelection::~VLSelection() = default;
VLShowMenuBuilder::~VLShowMenuBuilder() = default;
VLContentViewDelegate::~VLContentViewDelegate() = default;
