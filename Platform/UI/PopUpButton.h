#pragma once

// A pop-up button over QComboBox whose items carry a tag and a represented
// object, with separators between groups. Items are addressed by index, as
// the combo box does; -1 stands for "no item". Main thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtWidgets/QComboBox>

namespace platform {

class PopUpButton : public QComboBox
{
public:
    explicit PopUpButton(QWidget* parent = nullptr);
    ~PopUpButton() override;

    // Appends an item and answers its index.
    int addItemWithTitle(const QString& title, int tag = 0, const Value& representedObject = Value());
    void addSeparator();

    int numberOfItems() const { return count(); }
    bool isSeparatorItem(int index) const;
    int tagOfItem(int index) const;
    void setTagOfItem(int index, int tag);
    Value representedObjectOfItem(int index) const;
    void setRepresentedObjectOfItem(int index, const Value& object);

    // The selected item's index (-1 for none), tag and represented object.
    int indexOfSelectedItem() const { return currentIndex(); }
    int selectedTag() const { return tagOfItem(currentIndex()); }
    Value selectedRepresentedObject() const { return representedObjectOfItem(currentIndex()); }
    // Selects the item; -1 selects none. Separators cannot be selected.
    void selectItemAtIndex(int index);
};

} // namespace platform
