#include "EventGlue/AULogicalDescriptor.h"

const AUDescriptorClass& AULogicalDescriptor::staticClass()
{
    static const AUDescriptorClassFor<AULogicalDescriptor> cls(
        platform::ClassBuilder<AULogicalDescriptor>(QStringLiteral("AULogicalDescriptor")));
    return cls;
}

std::shared_ptr<AULogicalDescriptor> AULogicalDescriptor::orDescriptorWithTerms(const AUDescriptorPtr& terms)
{
    return std::make_shared<AULogicalDescriptor>(platform::fourCC("OR  "), terms);
}

namespace {

platform::AEDescriptor auLogicalDescriptorMake(platform::FourCharCode logicalOperator, const AUDescriptorPtr& terms)
{
    platform::AEDescriptor result;
    const platform::AEStatus status = platform::AEDescriptor::createLogical(
        logicalOperator, terms ? terms->descriptor() : platform::AEDescriptor(), result);
    if (status != platform::aestatus::NoError)
        AURaiseStatusFailure("CreateLogicalDescriptor", status);
    return result;
}

} // namespace

AULogicalDescriptor::AULogicalDescriptor(platform::FourCharCode logicalOperator, const AUDescriptorPtr& terms)
    : AUDescriptor(auLogicalDescriptorMake(logicalOperator, terms))
{
}

AULogicalDescriptor::AULogicalDescriptor(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}
