#include "Varnel/Source/Compare/TestHarness/VLRunTestsOperation.h"

#include "Varnel/Source/Compare/TestHarness/VLTest.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLRunTestsOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLRunTestsOperation>(QStringLiteral("VLRunTestsOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRunTestsOperation);

VLRunTestsOperation::VLRunTestsOperation(const TestList& tests)
    : m_tests(tests)
{
}

VLRunTestsOperation::~VLRunTestsOperation() = default;

platform::Value VLRunTestsOperation::performOperationWithError(platform::ErrorPtr* error)
{
    platform::ErrorPtr last;
    for (const auto& test : m_tests) {
        const std::shared_ptr<VLOperation> operation = test ? test->createTestOperation() : nullptr;
        if (!operation)
            continue;
        last = nullptr;
        (void)performSubOperation(operation, 0.0f, &last);
    }
    platform::setError(error, last);
    return platform::Value();
}
