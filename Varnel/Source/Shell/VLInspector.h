#pragma once

// The base of the info pane's inspectors, and the registry that says which
// inspector describes which kind of item.
//
// Registry. One process-wide table from an item class name to an inspector
// class name, filled from the shell's start-up (VLInterfaceStartUp(), each
// inspector's load()) and read afterwards; a later entry for the same item
// class replaces the earlier one. Names, not classes, so that an inspector
// can serve items of a library the shell does not link (the tasks of the
// duplicate finder and the merge). The lookup of one item walks from its
// class up its superclasses and answers the first entry whose inspector
// class is known by name; no item answers VLNoSelectionInspector, two or
// more VLMultipleInspector, whatever they are.
//
//     const VLInspectorClass* cls = VLInspector::inspectorClassForItems(items);
//     auto inspector = cls->makeWithWindowController(windowController);
//
// Instances. selectedItems() is what the inspector describes; selectedItem()
// the one item when there is exactly one. Observable keys: "selectedItems",
// "selectedItem", "localizedDataTypeName" and "localizedInfoPanelTitle"
// (which follow "selectedItems"). Main thread only.

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>

class VLInspector;

// The class object of an inspector: makes inspectors of its class.
class VLInspectorClass : public platform::Class
{
public:
    using Class::Class;
    // A new inspector of this class for the window controller; its view is not loaded.
    virtual std::shared_ptr<VLInspector> makeWithWindowController(
        const std::shared_ptr<ZRWindowController>& windowController) const;
};

// The class object of the inspector class T, made with T(windowController).
template <class T>
class VLInspectorClassOf : public VLInspectorClass
{
public:
    using VLInspectorClass::VLInspectorClass;
    std::shared_ptr<VLInspector> makeWithWindowController(
        const std::shared_ptr<ZRWindowController>& windowController) const override
    {
        return std::make_shared<T>(windowController);
    }
};

class VLInspector : public ZRViewController
{
    PLATFORM_OBJECT_WITH_CLASS(VLInspector, ZRViewController, VLInspectorClass)

public:
    explicit VLInspector(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLInspector() override;

    // ---- registry

    static void registerInspectorClass(const QString& inspectorClassName, const QString& itemClassName);
    static void registerInspectorClass(const VLInspectorClass& inspectorClass, const platform::Class& itemClass);
    // Null when a single item's class chain has no entry.
    static const VLInspectorClass* inspectorClassForItems(const platform::ValueArray& items);

    // ---- the items

    platform::ValueArray selectedItems() const { return m_selectedItems; }
    // Stores the items, then refreshContentView(). Overrides call the base.
    virtual void setSelectedItems(const platform::ValueArray& items);
    // The only item; None unless there is exactly one.
    platform::Value selectedItem() const;

    // Nothing here; the key/value inspector rebuilds its table.
    virtual void refreshContentView();

    // ---- title

    // What is inspected ("Album", "Photo"); null here.
    virtual QString localizedDataTypeName() const;
    // "Information" without a type name, else "<type> Information".
    virtual QString localizedInfoPanelTitle() const;

private:
    platform::ValueArray m_selectedItems;
};
