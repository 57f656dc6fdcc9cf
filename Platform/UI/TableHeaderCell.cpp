#include "Platform/UI/TableHeaderCell.h"

#include "Platform/Foundation/Class.h"

namespace platform {

const Class& TableHeaderCell::staticClass()
{
    static const Class cls(ClassBuilder<TableHeaderCell>(QStringLiteral("TableHeaderCell")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(TableHeaderCell);

TableHeaderCell::TableHeaderCell() = default;
TableHeaderCell::~TableHeaderCell() = default;

} // namespace platform
