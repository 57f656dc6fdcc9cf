#pragma once

// A bit per signed identifier: the readers keep one for the visible and one
// for the hidden photos of a library and ask it by photo identifier.
//
// Two growable vectors hold the bits: index i >= 0 is bit i of the positive
// vector, index i < 0 is bit -i of the negative one (whose bit 0 is unused).
// A vector only grows, to (largest magnitude ever set) + 1 bits, so memory
// follows the largest identifier, not how many are set; bits beyond the end
// read 0. Walking from lowestIndex() to highestIndex() visits every index
// that can hold a set bit (an empty vector walks 0 to -1: nothing).
//
// The vectors are std::vector<bool>: packed bits, 64-bit sizes, and amortised
// growth when identifiers are set in rising order, as readers do (a resize of
// a QBitArray copies the whole array each time).
//
// One thread at a time.

#include <cstdint>
#include <vector>

class VLBitVector
{
public:
    VLBitVector() = default;

    // 0 when nothing negative was ever set, else the most negative index set.
    std::int64_t lowestIndex() const;
    // -1 when nothing non-negative was ever set, else the largest index set.
    std::int64_t highestIndex() const;

    // 0 or 1.
    int bitAtIndex(std::int64_t index) const;
    // Grows the vector to reach the index (also when storing 0), then stores
    // the bit (any non-zero value stores 1). INT64_MIN is an
    // internal-inconsistency exception: its magnitude has no index.
    void setBit(int bit, std::int64_t index);

private:
    std::vector<bool> m_positiveVector;
    std::vector<bool> m_negativeVector;
};
