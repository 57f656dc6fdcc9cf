#pragma once

// One scripted test the harness offers: a name, the module that would hold it
// and the names of its test and verify methods, read from a test info
// dictionary ({"name", "moduleName", "testSelector", "verifySelector"}, with
// an optional "class" naming VLTest or a subclass). How a module's methods
// would become operations is not defined: a test provides none.
//
// Built only with the tests (see Compare/TestHarness in Varnel/CMakeLists.txt).

#include "ZRFoundation/ZRInfoDictionaryCoding.h"
#include "ZRFoundation/ZRObject.h"

#include <QtCore/QString>

#include <memory>

class VLOperation;

class VLTest : public ZRObject, public ZRInfoDictionaryCoding
{
    PLATFORM_OBJECT(VLTest, ZRObject)

public:
    VLTest();
    ~VLTest() override;

    // Reads the four keys (a missing one stays empty).
    bool initWithInfoDictionary(const platform::ValueDictionary& info) override;

    // None: no test provides an operation.
    virtual std::shared_ptr<VLOperation> createTestOperation();
    virtual std::shared_ptr<VLOperation> createVerifyOperation();

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString moduleName() const { return m_moduleName; }
    void setModuleName(const QString& moduleName) { m_moduleName = moduleName; }
    QString testSelector() const { return m_testSelector; }
    void setTestSelector(const QString& selector) { m_testSelector = selector; }
    QString verifySelector() const { return m_verifySelector; }
    void setVerifySelector(const QString& selector) { m_verifySelector = selector; }

private:
    QString m_name;
    QString m_moduleName;
    QString m_testSelector;
    QString m_verifySelector;
};
