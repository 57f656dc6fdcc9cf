#include "Platform/UI/PopUpButton.h"

#include <QtCore/QVariant>

#include <memory>

namespace platform {

namespace popupbutton {

constexpr int tagRole = Qt::UserRole + 1;
constexpr int representedObjectRole = Qt::UserRole + 2;

// The represented object travels in the item's data as a shared Value.
using StoredValue = std::shared_ptr<const Value>;

} // namespace popupbutton

} // namespace platform

Q_DECLARE_METATYPE(platform::popupbutton::StoredValue)

namespace platform {

PopUpButton::PopUpButton(QWidget* parent)
    : QComboBox(parent)
{
}

PopUpButton::~PopUpButton() = default;

int PopUpButton::addItemWithTitle(const QString& title, int tag, const Value& representedObject)
{
    const int index = count();
    addItem(title);
    setTagOfItem(index, tag);
    setRepresentedObjectOfItem(index, representedObject);
    return index;
}

void PopUpButton::addSeparator()
{
    insertSeparator(count());
}

bool PopUpButton::isSeparatorItem(int index) const
{
    // QComboBox marks its separators this way.
    return index >= 0 && index < count()
           && itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

int PopUpButton::tagOfItem(int index) const
{
    if (index < 0 || index >= count())
        return 0;
    return itemData(index, popupbutton::tagRole).toInt();
}

void PopUpButton::setTagOfItem(int index, int tag)
{
    if (index >= 0 && index < count())
        setItemData(index, tag, popupbutton::tagRole);
}

Value PopUpButton::representedObjectOfItem(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const QVariant data = itemData(index, popupbutton::representedObjectRole);
    if (!data.canConvert<popupbutton::StoredValue>())
        return {};
    const auto stored = data.value<popupbutton::StoredValue>();
    return stored ? *stored : Value();
}

void PopUpButton::setRepresentedObjectOfItem(int index, const Value& object)
{
    if (index < 0 || index >= count())
        return;
    setItemData(index, QVariant::fromValue(std::make_shared<const Value>(object)), popupbutton::representedObjectRole);
}

void PopUpButton::selectItemAtIndex(int index)
{
    if (index < -1 || index >= count() || isSeparatorItem(index))
        return;
    setCurrentIndex(index);
}

} // namespace platform
