#pragma once

// How to order values: by their value at a key path, ascending or descending,
// with a comparison named by selector ("compare:" unless told otherwise).
// A plain value type: copy it freely; any thread.
//
// Comparing two values takes each one's value at the key path (key-value
// coding, KeyValueCoding.h; an empty key path compares the values
// themselves) and then:
//   - None and null sort before every other value, whatever the selector;
//   - an object whose class's method table has the selector is sent it with
//     the other value, and its integer answer is the result;
//   - otherwise the comparator registered for the selector (Comparator.h)
//     compares the two; an unknown selector throws an invalid-argument
//     exception.
// A descending descriptor reverses the result.
//
// sortValues() sorts by descriptors or a comparator. It takes each element's
// values at the key paths once, keeps elements that compare the same in
// their order, and stays within bounds (and leaves the array as it was when a
// comparison throws) whatever the comparator answers.

#include "Platform/Foundation/Comparator.h"
#include "Platform/Foundation/ComparisonResult.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <vector>

namespace platform {

class SortDescriptor
{
public:
    explicit SortDescriptor(QString keyPath, bool ascending = true, QString selector = QStringLiteral("compare:"));

    const QString& key() const { return m_key; }
    bool ascending() const { return m_ascending; }
    const QString& selector() const { return m_selector; }

    // The same key and selector in the other direction.
    SortDescriptor reversedSortDescriptor() const;

    // Compares two values by their values at the key path.
    ComparisonResult compareObject(const Value& a, const Value& b) const;
    // The same for values already taken at the key path.
    ComparisonResult compareKeyPathValues(const Value& a, const Value& b) const;

    // "(name, ascending, compare:)".
    QString description() const;

    bool operator==(const SortDescriptor& other) const;
    bool operator!=(const SortDescriptor& other) const { return !(*this == other); }

private:
    QString m_key;
    QString m_selector;
    Comparator m_comparator;  // looked up once; empty when the registry has none
    bool m_ascending;
};

using SortDescriptors = std::vector<SortDescriptor>;

// The first result of the descriptors, in order, that is not OrderedSame.
ComparisonResult compareWithSortDescriptors(const Value& a, const Value& b, const SortDescriptors& descriptors);

// Stable sorts; see the top of this file.
void sortValues(ValueArray& values, const SortDescriptors& descriptors);
void sortValues(ValueArray& values, const Comparator& comparator);

} // namespace platform
