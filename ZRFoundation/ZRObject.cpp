#include "ZRFoundation/ZRObject.h"

namespace {

// Beyond this nesting level nested objects show only their short form.
constexpr unsigned deepestFullIndent = 2;

} // namespace

ZRObject::~ZRObject() = default;

platform::ValueDictionary ZRObject::debugDictionary() const
{
    return {{QStringLiteral("__self__"), platform::Value(shortDescription())}};
}

QString ZRObject::descriptionWithLocale(const QLocale* locale, unsigned indent) const
{
    if (indent > deepestFullIndent)
        return shortDescription();
    QString text = platform::Value(debugDictionary()).description(indent, locale);
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

QString ZRObject::description() const
{
    return descriptionWithLocale(nullptr, 0);
}
