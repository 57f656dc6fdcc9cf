#include "Varnel/Source/Model/VLNumberAdditions.h"

#include "Platform/Foundation/Comparator.h"
#include "Varnel/Source/Model/VLDateAdditions.h"
#include "Varnel/Source/Model/VLStringAdditions.h"

platform::ComparisonResult varnStandardCompare(const platform::Value& a, const platform::Value& b)
{
    if (a.isString() && b.isString())
        return varnStandardCompare(a.string(), b.string());
    if (a.isDate() && b.isDate())
        return varnStandardCompare(a.toDate(), b.toDate());
    return platform::compareValues(a, b);
}

QString proxyForJson(const platform::Value& value)
{
    if (value.isDate())
        return proxyForJson(value.toDate());
    return value.description();
}

void vl_registerStandardCompare()
{
    platform::registerComparator(QStringLiteral("varnStandardCompare:"),
                                 [](const platform::Value& a, const platform::Value& b) {
                                     return varnStandardCompare(a, b);
                                 });
}
