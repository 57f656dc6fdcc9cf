#include "ZRFoundation/ZRObject.h"

namespace {

// Beyond this nesting level nested objects show only their short form.
constexpr unsigned deepestFullIndent = 2;

} // namespace

ZRObject::~ZRObject() = default;

QString describeDebugDictionary(const platform::Object& object, const platform::ValueDictionary& dictionary,
                                const QLocale* locale, unsigned indent)
{
    if (indent > deepestFullIndent)
        return object.shortDescription();
    QString text = platform::Value(dictionary).description(indent, locale);
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

platform::ValueDictionary baseDebugDictionary(const platform::Object& object)
{
    return {{QStringLiteral("__self__"), platform::Value(object.shortDescription())}};
}

platform::ValueDictionary ZRObject::debugDictionary() const
{
    return baseDebugDictionary(*this);
}

QString ZRObject::descriptionWithLocale(const QLocale* locale, unsigned indent) const
{
    // The dictionary is built only when it will be shown.
    if (indent > deepestFullIndent)
        return shortDescription();
    return describeDebugDictionary(*this, debugDictionary(), locale, indent);
}

QString ZRObject::description() const
{
    return descriptionWithLocale(nullptr, 0);
}
