#include "Platform/AppleEvents/MacRoman.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(MacRomanTest, DecodesEveryByteAndEncodesBack)
{
    EXPECT_EQ(platform::decodeMacRoman(QByteArray("\x8E")), QStringLiteral("\u00E9"));
    EXPECT_EQ(platform::decodeMacRoman(QByteArray("\xA5\xD0\xD2")), QStringLiteral("\u2022\u2013\u201C"));
    EXPECT_TRUE(platform::decodeMacRoman(QByteArray()).isEmpty());
    EXPECT_FALSE(platform::decodeMacRoman(QByteArray()).isNull());

    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all += char(byte);
    const QString text = platform::decodeMacRoman(all);
    ASSERT_EQ(text.size(), 256);
    const auto back = platform::encodeMacRoman(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(MacRomanTest, TextWithoutAMacRomanFormGivesNothing)
{
    for (const QString& text : {QStringLiteral("\u4E2D"), QStringLiteral("ok \u0394"), QString(QChar(0xD800))}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(platform::encodeMacRoman(text).has_value());
    }
    EXPECT_EQ(platform::encodeMacRoman(QStringLiteral("caf\u00E9")), QByteArray("caf\x8E"));
    EXPECT_EQ(platform::encodeMacRoman(QString()), QByteArray(""));
}
