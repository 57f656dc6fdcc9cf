#pragma once

// A controller that arranges an array of objects for a table or list: its
// content (an array of its own, or the array at a key path of another
// object), filtered by a predicate and sorted by sort descriptors into
// arrangedObjects, with a selection kept by object.
//
// - Content. setContent() gives the controller an array of its own.
//   bindContentArray() follows the array at a key path of an owner instead:
//   the controller observes it, and adds and removes through the owner's
//   mutable-array proxy, so the owner's indexed accessors run and its
//   observers hear every change. When an object on the key path is replaced,
//   the content follows the new one.
// - Arrangement. Every change of content, filter or sort rearranges through
//   arrangeObjects() (filter, then a stable sort), which subclasses override.
//   A predicate that cannot be evaluated on an object (a key it lacks) does
//   not match it. Observers of "arrangedObjects" hear an insertion or
//   removal with its indexes when that is all that happened, else a setting.
// - Selection. Kept by object: rearranging moves the selection indexes with
//   the objects; objects no longer arranged (removed, filtered out) leave the
//   selection. With avoidsEmptySelection (the default) a selection that would
//   become empty while objects remain selects the object nearest the first
//   index it had. Inserted objects are selected (selectsInsertedObjects).
// - Observable keys: "content", "arrangedObjects", "selectionIndexes",
//   "selectionIndex", "selectedObjects", "filterPredicate" (its format
//   string), "sortDescriptors" (dictionaries with "key", "ascending",
//   "selector"). Each is told once per change, arrangement first.
//
// Main thread only: a change from another thread is an assertion.

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class MutableArrayProxy;

class ArrayController : public Object
{
    PLATFORM_OBJECT(ArrayController, Object)

public:
    ArrayController();
    ~ArrayController() override;

    // ---- content

    ValueArray content() const { return m_content; }
    // An array of the controller's own; ends a content binding.
    void setContent(const ValueArray& content);
    // Follows the array at `keyPath` of `owner` (the "contentArray" binding).
    // The owner is held weakly when it is shared; a plain owner must outlive
    // the binding. An invalid key path throws.
    void bindContentArray(Object& owner, const QString& keyPath);
    void unbindContentArray();
    bool hasContentBinding() const { return m_binding != nullptr; }

    // ---- arrangement

    PredicatePtr filterPredicate() const { return m_filterPredicate; }
    void setFilterPredicate(PredicatePtr predicate);
    const SortDescriptors& sortDescriptors() const { return m_sortDescriptors; }
    virtual void setSortDescriptors(const SortDescriptors& descriptors);

    const ValueArray& arrangedObjects() const { return m_arranged; }
    // Arranges the content again (after objects changed in place).
    void rearrangeObjects();
    // The arrangement step: the objects that pass the filter, sorted (stably).
    virtual ValueArray arrangeObjects(const ValueArray& objects) const;
    // Throws when the descriptors cannot sort the arranged objects; by
    // sorting a copy. A subclass whose arrangement never throws skips it.
    virtual void checkSortDescriptors(const SortDescriptors& descriptors) const;

    // ---- selection

    IndexSet selectionIndexes() const;
    // Indexes beyond the arranged objects are dropped. Answers whether the
    // selection changed.
    bool setSelectionIndexes(const IndexSet& indexes);
    // The first selection index; IndexSet::NotFound when nothing is selected.
    std::size_t selectionIndex() const;
    bool setSelectionIndex(std::size_t index);
    // In arranged order.
    ValueArray selectedObjects() const;
    // Selects those of `objects` that are arranged.
    bool setSelectedObjects(const ValueArray& objects);

    bool avoidsEmptySelection() const { return m_avoidsEmptySelection; }
    void setAvoidsEmptySelection(bool avoids) { m_avoidsEmptySelection = avoids; }
    bool selectsInsertedObjects() const { return m_selectsInsertedObjects; }
    void setSelectsInsertedObjects(bool selects) { m_selectsInsertedObjects = selects; }

    // ---- editing (through the owner's proxy when the content is bound)

    void addObject(const Value& object);
    void addObjects(const ValueArray& objects);
    // Inserts into the content before the object now arranged at `index`
    // (at the end for the arranged count); the arrangement then places it.
    void insertObjectAtArrangedObjectIndex(const Value& object, std::size_t index);
    void insertObjectsAtArrangedObjectIndexes(const ValueArray& objects, std::size_t index);
    // Removes every occurrence of the object from the content.
    void removeObject(const Value& object);
    void removeObjects(const ValueArray& objects);
    void removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes);
    // Removes the selected objects.
    void remove();

    // Key-value coding forms (see the top of the file).
    Value contentValue() const { return Value(m_content); }
    void setContentValue(const Value& content);
    Value arrangedObjectsValue() const { return Value(m_arranged); }
    Value selectionIndexesValue() const;
    void setSelectionIndexesValue(const Value& indexes);
    Value selectionIndexValue() const;
    void setSelectionIndexValue(const Value& index);
    Value selectedObjectsValue() const { return Value(selectedObjects()); }
    void setSelectedObjectsValue(const Value& objects);
    Value filterPredicateValue() const;
    void setFilterPredicateValue(const Value& format);
    Value sortDescriptorsValue() const;
    void setSortDescriptorsValue(const Value& descriptors);

private:
    class ContentBinding;

    void checkThread() const;
    // Sets the content, rearranges and tells observers.
    void contentDidChange(const ValueArray& content, const ValueArray& insertedObjects);
    void arrange(const ValueArray& selectAlso);
    void applySelection(std::vector<std::size_t> indexes, std::size_t previousFirst);
    void editContent(const std::function<void(MutableArrayProxy&)>& edit, const std::function<void(ValueArray&)>& local,
                     const ValueArray& inserted);
    std::size_t contentIndexForArrangedIndex(std::size_t index) const;

    ValueArray m_content;
    ValueArray m_arranged;
    // Selection: arranged indexes, ascending, and their objects.
    std::vector<std::size_t> m_selection;
    ValueArray m_selectedObjects;
    PredicatePtr m_filterPredicate;
    SortDescriptors m_sortDescriptors;
    std::unique_ptr<ContentBinding> m_binding;
    bool m_avoidsEmptySelection = true;
    bool m_selectsInsertedObjects = true;
    // Objects this controller is inserting, to select once arranged.
    ValueArray m_pendingInserted;
    bool m_editing = false;
};

} // namespace platform
