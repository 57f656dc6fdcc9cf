#pragma once

// Applies several transformers in order, each to the previous one's result:
// what a chained name ("ZRKeyPath-name->ZRSelector-uppercaseString") builds.

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <memory>
#include <vector>

class ZRCompoundValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(ZRCompoundValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    using Transformers = std::vector<std::shared_ptr<const platform::ValueTransformer>>;

    ZRCompoundValueTransformer() = default;
    explicit ZRCompoundValueTransformer(Transformers subTransformers);

    const Transformers& subTransformers() const { return m_subTransformers; }
    void setSubTransformers(Transformers subTransformers) { m_subTransformers = std::move(subTransformers); }

    platform::Value transformedValue(const platform::Value& value) const override;

private:
    // The "subTransformers" key: an array of transformer objects.
    platform::ValueArray subTransformersArray() const;
    void setSubTransformersArray(const platform::ValueArray& transformers);

    Transformers m_subTransformers;
};
