#pragma once

// A cell that shows text, optionally over its own background
// ("drawsBackground", off by default). Main thread.

#include "Platform/UI/Cell.h"

namespace platform {

class TextFieldCell : public Cell
{
    PLATFORM_OBJECT(TextFieldCell, Cell)

public:
    TextFieldCell();
    ~TextFieldCell() override;

    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);

private:
    bool m_drawsBackground = false;
};

} // namespace platform
