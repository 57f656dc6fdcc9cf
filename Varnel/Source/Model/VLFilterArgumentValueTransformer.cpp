#include "Varnel/Source/Model/VLFilterArgumentValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Varnel/Source/Model/VLKeyMgr.h"
#include "Varnel/Source/Model/VLModelLogging.h"
#include "Varnel/Source/Model/VLRidList.h"

const VLFixedNameTransformerClass<VLFilterArgumentValueTransformer>& VLFilterArgumentValueTransformer::staticClass()
{
    static const VLFixedNameTransformerClass<VLFilterArgumentValueTransformer> cls(
        platform::ClassBuilder<VLFilterArgumentValueTransformer>(QStringLiteral("VLFilterArgumentValueTransformer"))
            .factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFilterArgumentValueTransformer);

const QString& VLFilterArgumentValueTransformer::transformerName()
{
    static const QString name = QStringLiteral("VLFilterArgumentValueTransformer");
    return name;
}

void VLFilterArgumentValueTransformer::initialize()
{
    vl_registerSharedTransformerOnce<VLFilterArgumentValueTransformer>(transformerName());
}

platform::Value VLFilterArgumentValueTransformer::transformedValue(const platform::Value& value) const
{
    if (value.isNone())
        return platform::Value();
    platform::ErrorPtr error;
    const QByteArray data = platform::KeyedArchiver::archivedData(value, &error);
    if (data.isEmpty()) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Could not archive the condition operand %@: %@"),
                                                    value, error ? error->localizedDescription() : QString()));
    }
    return platform::Value(data);
}

platform::Value VLFilterArgumentValueTransformer::reverseTransformedValue(const platform::Value& value) const
{
    if (!value.isData())
        return platform::Value();
    platform::KeyedUnarchiver unarchiver(value.toData());
    unarchiver.setAllowedClasses({&VLKeyMgr::staticClass(), &VLRidList::staticClass()});
    platform::ErrorPtr error;
    platform::Value decoded = unarchiver.decodeRootObject(&error);
    if (error) {
        qCWarning(lcVLTransformers,
                  "A smart-album condition operand in the store cannot be read: %s",
                  qPrintable(error->localizedDescription()));
        return platform::Value();
    }
    return decoded;
}
