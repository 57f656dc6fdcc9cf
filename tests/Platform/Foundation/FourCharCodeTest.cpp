#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/FourCharCode.h"
#include "support/TestSupport.h"

#include <QtCore/QHash>

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

using platform::FourCharCode;
using platform::fourCC;

static_assert(FourCharCode("Varn") == 0x5661726Eu);
static_assert(fourCC("ADD ").value() == 0x41444420u);
static_assert(FourCharCode() == 0u);

TEST(FourCharCodeTest, TextForms)
{
    struct Row {
        FourCharCode code;
        std::uint32_t value;
        QString text;
        QString description;
    } rows[] = {
        {FourCharCode("Varn"), 0x5661726E, "Varn", "Varn"},
        {fourCC("NEWA"), 0x4E455741, "NEWA", "NEWA"},
        {fourCC("ADD "), 0x41444420, "ADD ", "ADD "},
        {fourCC("????"), 0x3F3F3F3F, "????", "????"},
        {fourCC("    "), 0x20202020, "    ", "    "},
        // Bytes above 0x9F are Latin-1 characters.
        {FourCharCode(0xE9616263), 0xE9616263, QStringLiteral("\u00e9abc"), QStringLiteral("\u00e9abc")},
        // NUL and control bytes: the text keeps them, the description is hexadecimal.
        {FourCharCode(0), 0, QString(4, QChar(0)), "0x00000000"},
        {FourCharCode(0x00616263), 0x00616263, QString::fromLatin1("\0abc", 4), "0x00616263"},
        {FourCharCode(0x6162630A), 0x6162630A, "abc\n", "0x6162630a"},
        {FourCharCode(0x7F414243), 0x7F414243, QStringLiteral("\u007fABC"), "0x7f414243"},
        {FourCharCode(0x80414243), 0x80414243, QStringLiteral("\u0080ABC"), "0x80414243"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.code.value(), row.value) << row.description.toStdString();
        EXPECT_EQ(row.code.toString(), row.text);
        EXPECT_EQ(row.code.toString().size(), 4);
        EXPECT_EQ(row.code.description(), row.description);
        EXPECT_EQ(platform::format("%@", row.code), row.description);
        // toString() is lossless.
        EXPECT_EQ(FourCharCode::fromString(row.code.toString()), std::optional(row.code));
    }
}

TEST(FourCharCodeTest, FromStringTakesExactlyFourLatin1Characters)
{
    EXPECT_EQ(FourCharCode::fromString(u"albm"), std::optional(FourCharCode(0x616C626D)));
    EXPECT_EQ(FourCharCode::fromString(u"ID  "), std::optional(FourCharCode(0x49442020)));
    EXPECT_EQ(FourCharCode::fromString(QStringLiteral("\u00ff\u00ff\u00ff\u00ff")),
              std::optional(FourCharCode(0xFFFFFFFF)));
    for (const QString& bad : {QString(), QStringLiteral("abc"), QStringLiteral("abcde"),
                               QStringLiteral("\u20acabc"), QStringLiteral("ab\U0001F600")}) {
        EXPECT_EQ(FourCharCode::fromString(bad), std::nullopt) << bad.toStdString();
    }
}

TEST(FourCharCodeTest, ComparesOrdersAndHashesAsItsNumber)
{
    const FourCharCode add = fourCC("ADD ");
    const FourCharCode newa = fourCC("NEWA");
    const FourCharCode varn = fourCC("Varn");
    EXPECT_EQ(newa, FourCharCode(0x4E455741));
    EXPECT_TRUE(newa == 0x4E455741u);
    EXPECT_NE(add, newa);
    EXPECT_LT(add, newa);
    EXPECT_LT(newa, varn);

    std::map<FourCharCode, int> ordered{{varn, 3}, {add, 1}, {newa, 2}};
    EXPECT_EQ(ordered.begin()->first, add);

    std::unordered_set<FourCharCode> set{add, newa, fourCC("ADD ")};
    EXPECT_EQ(set.size(), 2u);

    QHash<FourCharCode, int> hash;
    hash.insert(add, 1);
    hash.insert(FourCharCode(0x41444420), 2);
    EXPECT_EQ(hash.size(), 1);
    EXPECT_EQ(hash.value(add), 2);
}

TEST(FourCharCodeTest, FormatsAsTextAndAsNumber)
{
    const FourCharCode code = fourCC("albm");
    EXPECT_EQ(platform::format("'%@' %08X %u %.2@", code, code, code, code), "'albm' 616C626D 1634493037 al");
    const std::uint32_t stored = code;
    EXPECT_EQ(stored, 0x616C626Du);
}
