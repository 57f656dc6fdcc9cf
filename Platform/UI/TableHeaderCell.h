#pragma once

// The cell of a column's header: its title, font and alignment. Main thread.

#include "Platform/UI/TextFieldCell.h"

namespace platform {

class TableHeaderCell : public TextFieldCell
{
    PLATFORM_OBJECT(TableHeaderCell, TextFieldCell)

public:
    TableHeaderCell();
    ~TableHeaderCell() override;
};

} // namespace platform
