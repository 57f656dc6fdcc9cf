#include "EventGlue/AUComparisonDescriptor.h"

const AUDescriptorClass& AUComparisonDescriptor::staticClass()
{
    static const AUDescriptorClassFor<AUComparisonDescriptor> cls(
        platform::ClassBuilder<AUComparisonDescriptor>(QStringLiteral("AUComparisonDescriptor")));
    return cls;
}

std::shared_ptr<AUComparisonDescriptor> AUComparisonDescriptor::equalsDescriptorWithOperand(const AUDescriptorPtr& left,
                                                                                            const AUDescriptorPtr& right)
{
    return std::make_shared<AUComparisonDescriptor>(platform::fourCC("=   "), left, right);
}

AUComparisonDescriptor::AUComparisonDescriptor(platform::FourCharCode comparisonOperator,
                                               const AUDescriptorPtr& leftOperand, const AUDescriptorPtr& rightOperand)
    : AUDescriptor(platform::AEDescriptor::createComparison(
          comparisonOperator, leftOperand ? leftOperand->descriptor() : platform::AEDescriptor(),
          rightOperand ? rightOperand->descriptor() : platform::AEDescriptor()))
{
}

AUComparisonDescriptor::AUComparisonDescriptor(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor))
{
}
