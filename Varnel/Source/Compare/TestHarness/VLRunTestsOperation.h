#pragma once

// Runs tests one after another: each test's operation (createTestOperation())
// as a synchronous sub-operation with no share of the progress. A test
// without an operation contributes nothing; later tests run whatever earlier
// ones reported, and the error of the last test that ran is the task's.
// Answers nothing. Built only with the tests.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <memory>
#include <vector>

class VLTest;

class VLRunTestsOperation : public VLOperation
{
    PLATFORM_OBJECT(VLRunTestsOperation, VLOperation)

public:
    using TestList = std::vector<std::shared_ptr<VLTest>>;

    explicit VLRunTestsOperation(const TestList& tests);
    ~VLRunTestsOperation() override;

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    TestList tests() const { return m_tests; }
    void setTests(const TestList& tests) { m_tests = tests; }

private:
    TestList m_tests;
};
