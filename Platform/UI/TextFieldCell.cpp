#include "Platform/UI/TextFieldCell.h"

#include "Platform/Foundation/Class.h"

namespace platform {

const Class& TextFieldCell::staticClass()
{
    using C = TextFieldCell;
    static const Class cls(ClassBuilder<C>(QStringLiteral("TextFieldCell"))
                               .factory()
                               .attribute<&C::drawsBackground, &C::setDrawsBackground>(QStringLiteral("drawsBackground")));
    return cls;
}
PLATFORM_REGISTER_CLASS(TextFieldCell);

TextFieldCell::TextFieldCell() = default;
TextFieldCell::~TextFieldCell() = default;

void TextFieldCell::setDrawsBackground(bool draws)
{
    assignObserved(m_drawsBackground, draws, QStringLiteral("drawsBackground"));
}

} // namespace platform
