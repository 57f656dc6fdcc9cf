#include "tests/Platform/ObjectStore/TestModel/TestValueTransformers.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "tests/Platform/ObjectStore/TestModel/TestIDList.h"

#include <QtCore/QtEndian>

#include <memory>

namespace {

class TestIDListTransformer final : public platform::ValueTransformer
{
public:
    platform::Value transformedValue(const platform::Value& value) const override
    {
        const auto list = value.objectAs<TestIDList>();
        if (!list)
            return platform::Value();
        QByteArray data;
        for (std::int64_t id : list->ids()) {
            char bytes[8];
            qToLittleEndian(id, bytes);
            data.append(bytes, 8);
        }
        return platform::Value(data);
    }
    bool allowsReverseTransformation() const override { return true; }
    platform::Value reverseTransformedValue(const platform::Value& value) const override
    {
        const QByteArray data = value.toData();
        std::vector<std::int64_t> ids;
        for (qsizetype at = 0; at + 8 <= data.size(); at += 8)
            ids.push_back(qFromLittleEndian<std::int64_t>(data.constData() + at));
        return platform::Value(std::make_shared<TestIDList>(std::move(ids)));
    }
};

class TestOrderingTransformer final : public platform::ValueTransformer
{
public:
    platform::Value transformedValue(const platform::Value& value) const override
    {
        return platform::Value(platform::dataFromPropertyList(value, platform::PropertyListFormat::Xml, nullptr));
    }
    bool allowsReverseTransformation() const override { return true; }
    platform::Value reverseTransformedValue(const platform::Value& value) const override
    {
        return platform::propertyListFromData(value.toData(), nullptr, nullptr);
    }
};

} // namespace

void registerTestValueTransformers()
{
    platform::ValueTransformer::setValueTransformer(std::make_shared<TestIDListTransformer>(),
                                                    QStringLiteral("TestIDListTransformer"));
    platform::ValueTransformer::setValueTransformer(std::make_shared<TestOrderingTransformer>(),
                                                    QStringLiteral("TestOrderingTransformer"));
}
