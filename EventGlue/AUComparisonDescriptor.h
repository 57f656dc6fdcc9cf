#pragma once

// AUComparisonDescriptor: a comparison record ('cmpd': operator 'relo', operands
// 'obj1' and 'obj2') for the test clauses of whose-specifiers; the left operand
// usually refers to the object under test ('exmn').

#include "EventGlue/AUDescriptor.h"

class AUComparisonDescriptor : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUComparisonDescriptor, AUDescriptor, AUDescriptorClass)
public:
    // Operator '=   '.
    static std::shared_ptr<AUComparisonDescriptor> equalsDescriptorWithOperand(const AUDescriptorPtr& left,
                                                                               const AUDescriptorPtr& right);

    AUComparisonDescriptor(platform::FourCharCode comparisonOperator, const AUDescriptorPtr& leftOperand,
                           const AUDescriptorPtr& rightOperand);
    explicit AUComparisonDescriptor(platform::AEDescriptor descriptor);
};
