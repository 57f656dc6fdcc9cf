#include "ZRAppKit/ZRToolbarItemAdditions.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "Platform/Foundation/Bundle.h"

#include <QtGui/QIcon>

namespace {

QString toolbarItemLocalizedText(const platform::Value& value)
{
    return ZRLocalizedStringFromTable(value.toString(), QStringLiteral("Toolbar"), QString());
}

} // namespace

platform::ToolbarItem* makeToolbarItem(const QString& itemIdentifier, const platform::ValueDictionary& dictionary,
                                       QObject* parent)
{
    auto* item = new platform::ToolbarItem(itemIdentifier, parent);
    for (const auto& [key, value] : dictionary) {
        if (key == QLatin1String("action")) {
            if (value.isString())
                platform::UserInterfaceItem::of(item).setAction(value.toString());
        } else if (key == QLatin1String("label")) {
            if (value.isString())
                item->setLabel(toolbarItemLocalizedText(value));
        } else if (key == QLatin1String("paletteLabel")) {
            if (value.isString())
                item->setPaletteLabel(toolbarItemLocalizedText(value));
        } else if (key == QLatin1String("toolTip")) {
            if (value.isString())
                item->setToolTip(toolbarItemLocalizedText(value));
        } else if (key == QLatin1String("imageName")) {
            const QString path = value.isString()
                ? platform::Bundle::main()->pathForResource(value.toString(), QStringLiteral("png"))
                : QString();
            if (!path.isEmpty())
                item->setIcon(QIcon(path));
        } else if (key == QLatin1String("tag")) {
            if (value.isNumber() || value.isString())
                platform::UserInterfaceItem::of(item).setTag(value.toInt64());
        }
    }
    return item;
}
