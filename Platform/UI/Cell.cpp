#include "Platform/UI/Cell.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Formatter.h"

namespace platform {

const Class& Cell::staticClass()
{
    using C = Cell;
    static const Class cls(ClassBuilder<C>(QStringLiteral("Cell"))
                               .factory()
                               .attribute<&C::title, &C::setTitle>(QStringLiteral("title"))
                               .attribute<&C::controlSize, &C::setControlSize>(QStringLiteral("controlSize"))
                               .attribute<&C::alignment, &C::setAlignment>(QStringLiteral("alignment"))
                               .attribute<&C::lineBreakMode, &C::setLineBreakMode>(QStringLiteral("lineBreakMode"))
                               .attribute<&C::isEnabled, &C::setEnabled>(QStringLiteral("enabled"))
                               .attribute<&C::isEditable, &C::setEditable>(QStringLiteral("editable")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Cell);

Cell::Cell() = default;
Cell::~Cell() = default;

double Cell::systemFontSizeForControlSize(int controlSize)
{
    switch (controlSize) {
    case SmallControlSize:
        return 11.0;
    case MiniControlSize:
        return 9.0;
    default:
        return 13.0;
    }
}

void Cell::setTitle(const QString& title)
{
    assignObserved(m_title, title, QStringLiteral("title"));
}

void Cell::setControlSize(int size)
{
    assignObserved(m_controlSize, size, QStringLiteral("controlSize"));
}

void Cell::setAlignment(int alignment)
{
    assignObserved(m_alignment, alignment, QStringLiteral("alignment"));
}

void Cell::setLineBreakMode(int mode)
{
    assignObserved(m_lineBreakMode, mode, QStringLiteral("lineBreakMode"));
}

void Cell::setEnabled(bool enabled)
{
    assignObserved(m_enabled, enabled, QStringLiteral("enabled"));
}

void Cell::setEditable(bool editable)
{
    assignObserved(m_editable, editable, QStringLiteral("editable"));
}

void Cell::setFont(const QFont& font)
{
    m_font = font;
}

void Cell::setFormatter(std::shared_ptr<Formatter> formatter)
{
    m_formatter = std::move(formatter);
}

Qt::Alignment Cell::qtAlignment() const
{
    switch (m_alignment) {
    case RightTextAlignment:
        return Qt::AlignRight | Qt::AlignVCenter;
    case CenterTextAlignment:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

Qt::TextElideMode Cell::elideMode() const
{
    switch (m_lineBreakMode) {
    case LineBreakByTruncatingHead:
        return Qt::ElideLeft;
    case LineBreakByTruncatingTail:
        return Qt::ElideRight;
    case LineBreakByTruncatingMiddle:
        return Qt::ElideMiddle;
    default:
        return Qt::ElideNone;
    }
}

} // namespace platform
