#pragma once

// Chooses the photos that share the first value of a sort: every photo tied
// on the smallest (operator 0 or none) or largest (any other operator) value
// at the sort descriptor's key path. A missing value sorts before every
// present one ascending and after them descending. The prototype's info
// dictionary holds the descriptor under the top-level key "sortDescriptor".

#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"

#include "Platform/Foundation/SortDescriptor.h"

#include <optional>

class VLSortCriterion : public VLDuplicateCriterion
{
    PLATFORM_OBJECT(VLSortCriterion, VLDuplicateCriterion)

public:
    VLSortCriterion();
    ~VLSortCriterion() override;

    bool initWithInfoDictionary(const platform::ValueDictionary& info) override;
    platform::ValueDictionary infoDictionary() const override;
    std::shared_ptr<VLDuplicateCriterion> copyWithZone() const override;
    // Also needs an equal sort descriptor.
    bool isEqual(const platform::Object& other) const override;
    // The base entries plus "sortDescriptor".
    platform::ValueDictionary debugDictionary() const override;
    // Stores the operator and turns the descriptor: ascending when the
    // operator's boolean value is false (0 or none), else descending.
    void setOperator(const platform::Value& operatorNumber) override;
    VLPhotoSet choosePhotosFromSet(const VLPhotoSet& photos) const override;

    const std::optional<platform::SortDescriptor>& sortDescriptor() const { return m_sortDescriptor; }
    void setSortDescriptor(const std::optional<platform::SortDescriptor>& sortDescriptor)
    {
        m_sortDescriptor = sortDescriptor;
    }

private:
    std::optional<platform::SortDescriptor> m_sortDescriptor;
};
