#include "Varnel/Source/Compare/TestHarness/VLTest.h"

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLTest::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLTest>(QStringLiteral("VLTest"))
                                         .factory()
                                         .attribute<&VLTest::name, &VLTest::setName>(QStringLiteral("name"))
                                         .attribute<&VLTest::moduleName, &VLTest::setModuleName>(
                                             QStringLiteral("moduleName"))
                                         .attribute<&VLTest::testSelector, &VLTest::setTestSelector>(
                                             QStringLiteral("testSelector"))
                                         .attribute<&VLTest::verifySelector, &VLTest::setVerifySelector>(
                                             QStringLiteral("verifySelector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLTest);

VLTest::VLTest() = default;

VLTest::~VLTest() = default;

bool VLTest::initWithInfoDictionary(const platform::ValueDictionary& info)
{
    const auto text = [&info](const char* key) {
        const auto entry = info.find(QString::fromLatin1(key));
        return entry != info.end() && entry->second.isString() ? entry->second.toString() : QString();
    };
    m_name = text("name");
    m_moduleName = text("moduleName");
    m_testSelector = text("testSelector");
    m_verifySelector = text("verifySelector");
    return true;
}

std::shared_ptr<VLOperation> VLTest::createTestOperation()
{
    return nullptr;
}

std::shared_ptr<VLOperation> VLTest::createVerifyOperation()
{
    return nullptr;
}
