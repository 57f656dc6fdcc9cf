#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

const platform::EntityClass& TestPhoto::staticClass()
{
    static const platform::EntityClass cls(platform::ClassBuilder<TestPhoto>(QStringLiteral("TestPhoto"))
                                               .attribute<&TestPhoto::isGeotagged>(QStringLiteral("isGeotagged"))
                                               .dependentKey(QStringLiteral("isGeotagged"),
                                                             {QStringLiteral("latitude"), QStringLiteral("longitude")}),
                                           &platform::makeManagedObject<TestPhoto>);
    return cls;
}
PLATFORM_REGISTER_CLASS(TestPhoto);

bool TestPhoto::isGeotagged() const
{
    return latitude().has_value() && longitude().has_value();
}

void TestPhoto::awakeFromInsert()
{
    ++m_hooks.awakeFromInsert;
}

void TestPhoto::willSave()
{
    ++m_hooks.willSave;
}

void TestPhoto::didSave()
{
    ++m_hooks.didSave;
}

void TestPhoto::prepareForDeletion()
{
    ++m_hooks.prepareForDeletion;
}

void TestPhoto::willTurnIntoFault()
{
    ++m_hooks.willTurnIntoFault;
}

void TestPhoto::didTurnIntoFault()
{
    ++m_hooks.didTurnIntoFault;
}
