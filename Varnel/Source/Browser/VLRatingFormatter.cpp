#include "Varnel/Source/Browser/VLRatingFormatter.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLRatingFormatter::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLRatingFormatter>(QStringLiteral("VLRatingFormatter")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRatingFormatter);

VLRatingFormatter::VLRatingFormatter() = default;
VLRatingFormatter::~VLRatingFormatter() = default;

const std::array<QString, 6>& VLRatingFormatter::ratingStrings()
{
    // Position j of rating r: a star before the last point, the last star with
    // a blank, else a dot with a blank (none after the fifth). U+0387 is the
    // dot the rows were designed with; it is kept as it is, never normalised.
    static const std::array<QString, 6> strings = [] {
        const QChar star(0x2605);
        const QChar dot(0x0387);
        std::array<QString, 6> made;
        for (int rating = 0; rating <= 5; ++rating) {
            QString row;
            for (int j = 0; j < 5; ++j) {
                if (j < rating - 1) {
                    row += star;
                } else if (j == rating - 1) {
                    row += star;
                    row += QLatin1Char(' ');
                } else {
                    row += dot;
                    if (j < 4)
                        row += QLatin1Char(' ');
                }
            }
            made[std::size_t(rating)] = row;
        }
        return made;
    }();
    return strings;
}

QString VLRatingFormatter::stringForObjectValue(const platform::Value& value) const
{
    const std::int64_t rating = value.toInt64(0);
    if (rating < 0 || rating > 5)
        return QString();
    return ratingStrings()[std::size_t(rating)];
}

bool VLRatingFormatter::getObjectValue(platform::Value* /*object*/, const QString& /*string*/,
                                       QString* errorDescription) const
{
    if (errorDescription)
        *errorDescription = QStringLiteral("Ratings cannot be typed");
    return false;
}
