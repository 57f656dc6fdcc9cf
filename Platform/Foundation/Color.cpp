#include "Platform/Foundation/Color.h"

#include "Platform/Foundation/TypedStreamArchiver.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"

#include <QtCore/QStringList>

#include <functional>

namespace platform {

const CodedClass<Color>& Color::staticClass()
{
    static const CodedClass<Color> cls(ClassBuilder<Color>(QStringLiteral("Color")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Color);

Color::Color(Space space, std::vector<double> components)
    : m_space(space)
    , m_components(std::move(components))
{
    const std::size_t count = componentCount(space);
    if (m_components.size() < count) {
        m_components.resize(count, 0.0);
        m_components.back() = 1.0;
    }
    m_components.resize(count);
}

std::shared_ptr<Color> Color::calibratedRGB(double red, double green, double blue, double alpha)
{
    return std::make_shared<Color>(Space::CalibratedRGB, std::vector<double>{red, green, blue, alpha});
}

std::size_t Color::componentCount(Space space)
{
    switch (space) {
    case Space::CalibratedWhite:
    case Space::DeviceWhite:
        return 2;
    case Space::DeviceCMYK:
        return 5;
    default:
        return 4;
    }
}

bool Color::isEqual(const Object& other) const
{
    const auto* color = dynamic_cast<const Color*>(&other);
    return color && color->m_space == m_space && color->m_components == m_components;
}

std::size_t Color::hash() const
{
    std::size_t h = static_cast<std::size_t>(m_space);
    for (double c : m_components)
        h = h * 31 + std::hash<double>()(c);
    return h;
}

QString Color::description() const
{
    static const char* const spaceNames[] = {"", "NSCalibratedRGBColorSpace", "NSDeviceRGBColorSpace",
                                             "NSCalibratedWhiteColorSpace", "NSDeviceWhiteColorSpace",
                                             "NSDeviceCMYKColorSpace"};
    QStringList parts;
    for (double c : m_components)
        parts += QString::number(c, 'g', 6);
    return QStringLiteral("%1 %2").arg(QLatin1String(spaceNames[static_cast<int>(m_space)]), parts.join(QLatin1Char(' ')));
}

namespace {

// Keyed archives keep the components as text, "0.4 0.4 0.4" (alpha only when not 1).
const QString ColorSpaceKey = QStringLiteral("NSColorSpace");

QString colorComponentsKey(Color::Space space)
{
    switch (space) {
    case Color::Space::CalibratedWhite:
    case Color::Space::DeviceWhite:
        return QStringLiteral("NSWhite");
    case Color::Space::DeviceCMYK:
        return QStringLiteral("NSCMYK");
    default:
        return QStringLiteral("NSRGB");
    }
}

bool colorSpaceFromNumber(std::int64_t number, Color::Space* space)
{
    if (number < 1 || number > 5)
        return false;
    *space = static_cast<Color::Space>(number);
    return true;
}

} // namespace

std::shared_ptr<Color> Color::makeWithCoder(Decoder& decoder)
{
    Space space = Space::CalibratedRGB;
    std::vector<double> components;
    if (decoder.allowsKeyedCoding()) {
        if (!colorSpaceFromNumber(decoder.decodeInt64(ColorSpaceKey), &space)) {
            decoder.failWithReason(QStringLiteral("unsupported colour space"));
            return nullptr;
        }
        QByteArray text = decoder.decodeBytes(colorComponentsKey(space));
        const qsizetype end = text.indexOf('\0');
        if (end >= 0)
            text.truncate(end);
        for (const QByteArray& part : text.simplified().split(' ')) {
            bool ok = false;
            const double value = part.toDouble(&ok);
            if (!ok || components.size() == componentCount(space)) {
                decoder.failWithReason(QStringLiteral("malformed colour components"));
                return nullptr;
            }
            components.push_back(value);
        }
        if (components.size() + 1 < componentCount(space)) {
            decoder.failWithReason(QStringLiteral("malformed colour components"));
            return nullptr;
        }
    } else {
        auto* stream = dynamic_cast<TypedStreamUnarchiver*>(&decoder);
        if (!stream) {
            decoder.failWithReason(QStringLiteral("colours are read from keyed archives and typed streams"));
            return nullptr;
        }
        if (!colorSpaceFromNumber(stream->decodeValueOfObjCType("c").toInt64(), &space)) {
            decoder.failWithReason(QStringLiteral("unsupported colour space"));
            return nullptr;
        }
        for (std::size_t i = 0; i < componentCount(space); ++i)
            components.push_back(stream->decodeValueOfObjCType("f").toDouble());
    }
    if (decoder.hasFailed())
        return nullptr;
    return std::make_shared<Color>(space, std::move(components));
}

void Color::encodeWithCoder(Encoder& encoder) const
{
    if (encoder.allowsKeyedCoding()) {
        encoder.encodeInt32(static_cast<std::int32_t>(m_space), ColorSpaceKey);
        QStringList parts;
        const std::size_t count = m_components.back() == 1.0 ? m_components.size() - 1 : m_components.size();
        for (std::size_t i = 0; i < count; ++i)
            parts += QString::number(m_components[i], 'g', 9);
        QByteArray text = parts.join(QLatin1Char(' ')).toLatin1();
        text.append('\0');
        encoder.encodeBytes(text, colorComponentsKey(m_space));
        return;
    }
    auto* stream = dynamic_cast<TypedStreamArchiver*>(&encoder);
    if (!stream) {
        encoder.failWithReason(QStringLiteral("colours are written to keyed archives and typed streams"));
        return;
    }
    stream->encodeValuesOfObjCTypes("c", {Value::integer(static_cast<std::int64_t>(m_space), IntegerKind::Int8)});
    ValueArray components;
    for (double c : m_components)
        components.push_back(Value(static_cast<float>(c)));
    stream->encodeValuesOfObjCTypes(QByteArray(static_cast<qsizetype>(components.size()), 'f'), components);
}

} // namespace platform
