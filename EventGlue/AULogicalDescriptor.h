#pragma once

// AULogicalDescriptor: a logical record ('logi': operator 'logc', a list of
// terms 'term') joining test clauses; terms that are no list throw naming
// "CreateLogicalDescriptor".

#include "EventGlue/AUDescriptor.h"

class AUList;

class AULogicalDescriptor : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AULogicalDescriptor, AUDescriptor, AUDescriptorClass)
public:
    // Operator 'OR  '.
    static std::shared_ptr<AULogicalDescriptor> orDescriptorWithTerms(const AUDescriptorPtr& terms);

    AULogicalDescriptor(platform::FourCharCode logicalOperator, const AUDescriptorPtr& terms);
    explicit AULogicalDescriptor(platform::AEDescriptor descriptor);
};
