#include "Varnel/Source/Model/VLIDListValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelLogging.h"
#include "Varnel/Source/Model/VLValueClassName.h"

const VLFixedNameTransformerClass<VLIDListValueTransformer>& VLIDListValueTransformer::staticClass()
{
    static const VLFixedNameTransformerClass<VLIDListValueTransformer> cls(
        platform::ClassBuilder<VLIDListValueTransformer>(QStringLiteral("VLIDListValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLIDListValueTransformer);

const QString& VLIDListValueTransformer::transformerName()
{
    static const QString name = QStringLiteral("VLIDListValueTransformer");
    return name;
}

void VLIDListValueTransformer::initialize()
{
    vl_registerSharedTransformerOnce<VLIDListValueTransformer>(transformerName());
}

platform::Value VLIDListValueTransformer::transformedValue(const platform::Value& value) const
{
    if (value.isNone() || value.isNull())
        return platform::Value();
    const auto list = value.objectAs<VLIDList>();
    if (!list) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to apply VLIDListValueTransformer to object of class %@"),
                             vl_valueClassName(value)));
    }
    // From here on the store's snapshot shares the list.
    list->markStored();
    platform::ErrorPtr error;
    const QByteArray data = platform::KeyedArchiver::archivedData(value, &error);
    if (data.isEmpty()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Could not archive %@: %@"), list->shortDescription(),
                             error ? error->localizedDescription() : QString()));
    }
    return platform::Value(data);
}

platform::Value VLIDListValueTransformer::reverseTransformedValue(const platform::Value& value) const
{
    if (value.isNone() || value.isNull())
        return platform::Value();
    if (!value.isData()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to apply reverse VLIDListValueTransformer to object of class %@"),
                             vl_valueClassName(value)));
    }
    platform::KeyedUnarchiver unarchiver(value.toData());
    unarchiver.setAllowedClasses({&VLIDList::staticClass()});
    platform::ErrorPtr error;
    const platform::Value decoded = unarchiver.decodeRootObject(&error);
    const auto list = decoded.objectAs<VLIDList>();
    if (!list) {
        qCWarning(lcVLTransformers, "An identifier list in the store cannot be read: %s",
                  qPrintable(error ? error->localizedDescription() : decoded.description()));
        return platform::Value();
    }
    list->markStored();
    return decoded;
}
