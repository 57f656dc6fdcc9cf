#include "Platform/Foundation/OvalPath.h"

#include "Platform/Foundation/Decoder.h"
#include "Platform/Foundation/Encoder.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <cmath>

namespace platform {

namespace ovalpath {

const QString XKey = QStringLiteral("x");
const QString YKey = QStringLiteral("y");
const QString WidthKey = QStringLiteral("width");
const QString HeightKey = QStringLiteral("height");

ErrorPtr malformed(const QString& reason)
{
    return Error::create(CocoaErrorDomain, CoderError::ReadCorrupt,
                         {{LocalizedDescriptionKey, Value(QStringLiteral("The boundary data is not an oval: ") + reason)}});
}

} // namespace ovalpath

const CodedClass<OvalPath>& OvalPath::staticClass()
{
    static const CodedClass<OvalPath> cls(ClassBuilder<OvalPath>(QStringLiteral("OvalPath")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(OvalPath);

std::shared_ptr<OvalPath> OvalPath::makeWithCoder(Decoder& decoder)
{
    using namespace ovalpath;
    for (const QString& key : {XKey, YKey, WidthKey, HeightKey}) {
        if (!decoder.containsValue(key)) {
            decoder.failWithReason(QStringLiteral("an oval without \"%1\"").arg(key));
            return nullptr;
        }
    }
    auto oval = std::make_shared<OvalPath>(decoder.decodeDouble(XKey), decoder.decodeDouble(YKey),
                                           decoder.decodeDouble(WidthKey), decoder.decodeDouble(HeightKey));
    if (!std::isfinite(oval->m_x) || !std::isfinite(oval->m_y) || !std::isfinite(oval->m_width)
        || !std::isfinite(oval->m_height) || oval->m_width < 0 || oval->m_height < 0) {
        decoder.failWithReason(QStringLiteral("an oval with a rectangle that is not finite and positive"));
        return nullptr;
    }
    return oval;
}

void OvalPath::encodeWithCoder(Encoder& encoder) const
{
    using namespace ovalpath;
    encoder.encodeDouble(m_x, XKey);
    encoder.encodeDouble(m_y, YKey);
    encoder.encodeDouble(m_width, WidthKey);
    encoder.encodeDouble(m_height, HeightKey);
}

QString OvalPath::description() const
{
    return format("<OvalPath in {{%g, %g}, {%g, %g}}>", m_x, m_y, m_width, m_height);
}

QByteArray OvalPath::boundaryData(const OvalPath& oval, ErrorPtr* error)
{
    auto copy = std::make_shared<OvalPath>(oval.m_x, oval.m_y, oval.m_width, oval.m_height);
    return KeyedArchiver::archivedData(Value(ValueArray{Value(std::move(copy))}), error);
}

std::shared_ptr<OvalPath> OvalPath::fromBoundaryData(const QByteArray& data, ErrorPtr* error)
{
    KeyedUnarchiver unarchiver(data);
    unarchiver.setClass(QStringLiteral("OvalPath"), staticClass());
    unarchiver.setAllowedClasses({&staticClass()});
    ErrorPtr decodeError;
    const Value root = unarchiver.decodeRootObject(&decodeError);
    ErrorPtr failure = decodeError;
    std::shared_ptr<OvalPath> oval;
    if (!failure) {
        if (!root.isArray() || root.array().size() != 1)
            failure = ovalpath::malformed(QStringLiteral("the root is not an array of one shape"));
        else if (!(oval = root.array().front().objectAs<OvalPath>()))
            failure = ovalpath::malformed(QStringLiteral("the shape is not an oval"));
    }
    if (failure) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return oval;
}

} // namespace platform
