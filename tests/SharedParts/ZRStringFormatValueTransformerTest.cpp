#include "SharedParts/ValueTransformers/ZRStringFormatValueTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(StringFormatValueTransformerTest, FormatsWithTheFirstComponent)
{
    EXPECT_THROW(
        {
            try {
                ZRStringFormatValueTransformer::zr_valueTransformerWithComponents({});
            } catch (const platform::Exception& e) {
                EXPECT_EQ(e.reason(), "No format string specified for ZRStringFormatValueTransformer");
                throw;
            }
        },
        platform::Exception);

    const auto transformer = ZRStringFormatValueTransformer::zr_valueTransformerWithComponents({"%@ photos", "ignored"});
    EXPECT_EQ(transformer->formatString(), "%@ photos");
    EXPECT_EQ(transformer->transformedValue(platform::Value(12)), platform::Value("12 photos"));
    EXPECT_EQ(transformer->transformedValue(platform::Value()), platform::Value("(null) photos"));
    EXPECT_FALSE(transformer->allowsReverseTransformation());
}
