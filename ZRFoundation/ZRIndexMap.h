#pragma once

// An index map describes a reordering or a selection of the elements of an
// array as a list of source indexes: entry i names the index, in the source
// array, of the element that goes to position i. Applying map M to array A
// gives R with M.count() elements and R[i] = A[M[i]] (ZRIndexMapAdditions.h).
// A map is computed once (by sorting one array, or to move some elements) and
// applied to several parallel arrays; maps compose and invert to translate
// positions between orderings.
//
// Maps that reorder n elements (identity, move and sort maps) are
// permutations of 0..n-1; maps made from index sets or arrays may list any
// indexes, repeats included.
//
// Immutable once made; any thread.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform {
class IndexSet;
}

class ZRIndexMap : public platform::Object
{
public:
    ZRIndexMap() = default;
    // Takes the entries over without copying them.
    explicit ZRIndexMap(std::vector<std::uint64_t>&& indices);
    ZRIndexMap(const std::uint64_t* indices, std::uint64_t count);
    // One entry per number: its unsigned value.
    explicit ZRIndexMap(const platform::ValueArray& numbers);
    // The set's indexes, ascending.
    explicit ZRIndexMap(const platform::IndexSet& indexes);

    static std::shared_ptr<ZRIndexMap> mapWithIndices(const std::uint64_t* indices, std::uint64_t count);
    static std::shared_ptr<ZRIndexMap> mapWithIndices(std::vector<std::uint64_t> indices);
    static std::shared_ptr<ZRIndexMap> mapWithIndexArray(const platform::ValueArray& numbers);
    static std::shared_ptr<ZRIndexMap> mapWithIndexSet(const platform::IndexSet& indexes);
    // 0, 1, ..., count - 1.
    static std::shared_ptr<ZRIndexMap> identityMapWithCount(std::uint64_t count);
    // The map that moves the elements at `indexes` of an array of `count`
    // elements so that they end up, in their order, just before the first
    // element that is not moved and was at or after `toIndex` (at the end
    // when there is none): the unmoved indexes below toIndex, then the moved
    // ones, then the unmoved ones from toIndex on. Indexes of `count` or more,
    // or a toIndex above count, are an assertion failure.
    static std::shared_ptr<ZRIndexMap> mapToMoveIndexes(const platform::IndexSet& indexes, std::uint64_t toIndex,
                                                        std::uint64_t count);
    // The same with the indexes as numbers (each read as a 32-bit integer).
    static std::shared_ptr<ZRIndexMap> mapToMoveIndices(const platform::ValueArray& indexes, std::uint64_t toIndex,
                                                        std::uint64_t count);

    // The short description followed by each entry and a blank:
    // "<ZRIndexMap: 0x...>0 1 2 ".
    QString description() const override;
    // Another index map (of any subclass) with the same entries in order.
    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;

    std::uint64_t count() const { return m_indices.size(); }
    // Valid while the map exists.
    std::span<const std::uint64_t> indices() const { return m_indices; }
    // Copies every entry into `buffer`, which holds at least count().
    void getIndices(std::uint64_t* buffer) const;
    // Entry `index`; an index of count() or more is an assertion failure
    // ("ZRIndexMap tried to retrieve value at index %ld, beyond count %ld").
    std::uint64_t indexForIndex(std::uint64_t index) const;

    // R with R[M[i]] = i: applying M and then R restores the order an array
    // had. A map that is not a permutation of 0..count-1 has no inverse: an
    // invalid-argument exception.
    std::shared_ptr<ZRIndexMap> inverseMap() const;
    // The entries in reverse order.
    std::shared_ptr<ZRIndexMap> reverseMap() const;
    // For each number n (read as unsigned 32-bit) below count(), in order, the
    // number M[n] (unsigned 32-bit); numbers of count() or more are left out.
    platform::ValueArray translateIndices(const platform::ValueArray& numbers) const;
    // R with other.count() entries and R[i] = M[other[i]]: applying this map
    // and then `other` equals applying R once. An entry of `other` that is not
    // an index of this map is a range exception.
    std::shared_ptr<ZRIndexMap> mapByApplyingMap(const ZRIndexMap& other) const;

private:
    std::vector<std::uint64_t> m_indices;
};
