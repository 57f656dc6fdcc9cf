#pragma once

// Sends a selector without argument to the value: "ZRSelector-uppercaseString".
// Values that do not answer the selector give no value.

#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include <QtCore/QStringList>

#include <memory>

class ZRSelectorValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(ZRSelectorValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    ZRSelectorValueTransformer() = default;
    explicit ZRSelectorValueTransformer(QString selector);

    // Component 1 is the selector; null without components. Further components are ignored.
    static std::shared_ptr<ZRSelectorValueTransformer> zr_valueTransformerWithComponents(const QStringList& components);

    const QString& selector() const { return m_selector; }

    platform::Value transformedValue(const platform::Value& value) const override;

private:
    QString m_selector;
};
