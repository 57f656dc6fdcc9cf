#include "Varnel/Source/Shell/VLInspector.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include <QtCore/QHash>

#include <mutex>

namespace vlinspector {

const QString SelectedItemsKey = QStringLiteral("selectedItems");
const QString LocalizedDataTypeNameKey = QStringLiteral("localizedDataTypeName");

// Item class name -> inspector class name. Filled at start-up on the main
// thread; guarded all the same.
struct Registry
{
    std::mutex mutex;
    QHash<QString, QString> inspectorClassNames;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

} // namespace vlinspector

std::shared_ptr<VLInspector> VLInspectorClass::makeWithWindowController(
    const std::shared_ptr<ZRWindowController>& windowController) const
{
    return std::make_shared<VLInspector>(windowController);
}

const VLInspectorClass& VLInspector::staticClass()
{
    using namespace vlinspector;
    static const VLInspectorClass cls(
        platform::ClassBuilder<VLInspector>(QStringLiteral("VLInspector"))
            .attribute<&VLInspector::selectedItems>(SelectedItemsKey)
            .attribute<&VLInspector::selectedItem>(QStringLiteral("selectedItem"))
            .attribute<&VLInspector::localizedDataTypeName>(LocalizedDataTypeNameKey)
            .attribute<&VLInspector::localizedInfoPanelTitle>(QStringLiteral("localizedInfoPanelTitle"))
            .manualNotification(SelectedItemsKey)
            .dependentKey(QStringLiteral("selectedItem"), {SelectedItemsKey})
            // The type name of some inspectors follows the items.
            .dependentKey(QStringLiteral("localizedInfoPanelTitle"), {LocalizedDataTypeNameKey, SelectedItemsKey}));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLInspector);

VLInspector::VLInspector(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLInspector::~VLInspector() = default;

// ---- registry

void VLInspector::registerInspectorClass(const QString& inspectorClassName, const QString& itemClassName)
{
    auto& shared = vlinspector::registry();
    std::lock_guard lock(shared.mutex);
    shared.inspectorClassNames.insert(itemClassName, inspectorClassName);
}

void VLInspector::registerInspectorClass(const VLInspectorClass& inspectorClass, const platform::Class& itemClass)
{
    registerInspectorClass(inspectorClass.name(), itemClass.name());
}

const VLInspectorClass* VLInspector::inspectorClassForItems(const platform::ValueArray& items)
{
    if (items.empty())
        return platform::Class::namedAs<VLInspectorClass>(QStringLiteral("VLNoSelectionInspector"));
    if (items.size() > 1)
        return platform::Class::namedAs<VLInspectorClass>(QStringLiteral("VLMultipleInspector"));
    const std::shared_ptr<platform::Object> item = items.front().isObject() ? items.front().object() : nullptr;
    if (!item)
        return nullptr;
    auto& shared = vlinspector::registry();
    std::lock_guard lock(shared.mutex);
    for (const platform::Class* cls = &item->objectClass(); cls; cls = cls->superclass()) {
        const auto entry = shared.inspectorClassNames.constFind(cls->name());
        if (entry == shared.inspectorClassNames.constEnd())
            continue;
        if (const auto* found = platform::Class::namedAs<VLInspectorClass>(entry.value()))
            return found;
    }
    return nullptr;
}

// ---- the items

void VLInspector::setSelectedItems(const platform::ValueArray& items)
{
    willChangeValueForKey(vlinspector::SelectedItemsKey);
    m_selectedItems = items;
    didChangeValueForKey(vlinspector::SelectedItemsKey);
    refreshContentView();
}

platform::Value VLInspector::selectedItem() const
{
    return m_selectedItems.size() == 1 ? m_selectedItems.back() : platform::Value();
}

void VLInspector::refreshContentView() {}

// ---- title

QString VLInspector::localizedDataTypeName() const
{
    return {};
}

QString VLInspector::localizedInfoPanelTitle() const
{
    const QString typeName = localizedDataTypeName();
    if (typeName.isNull())
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLInspector.infoPaneTitle.noType"),
                                                 QStringLiteral("Information"));
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLInspector.infoPaneTitle.dataType"),
                                             QStringLiteral("%@ Information"), typeName);
}
