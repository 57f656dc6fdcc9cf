#include "EventGlue/AUBookmark.h"

const AUDescriptorClass& AUBookmark::staticClass()
{
    static const AUDescriptorClassFor<AUBookmark> cls(platform::ClassBuilder<AUBookmark>(QStringLiteral("AUBookmark")));
    return cls;
}

AUBookmark::AUBookmark(const QByteArray& bookmarkData) : AUDescriptor(platform::aetype::Data, bookmarkData) {}

AUBookmark::AUBookmark(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}
