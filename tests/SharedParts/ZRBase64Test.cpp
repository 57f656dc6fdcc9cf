#include "SharedParts/HexUtils/ZRBase64.h"

#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

TEST(ZRBase64Test, EncodesWithStandardAlphabet)
{
    const struct Row {
        QByteArray data;
        QString text;
    } rows[] = {
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {"", ""},
        {QByteArray("\xFF\xEF\xBE", 3), "/+++"},
        {"foobar", "Zm9vYmFy"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(base64EncodedString(row.data), row.text) << row.data.toStdString();
}

TEST(ZRBase64Test, BreaksLinesAfterEvery48Bytes)
{
    QByteArray data;
    for (int i = 0; i < 200; ++i)
        data += static_cast<char>(i * 7);

    const QString full = base64EncodedString(data.left(48));
    EXPECT_EQ(full.size(), 64);
    EXPECT_FALSE(full.contains(u'\r'));
    EXPECT_EQ(full, QString::fromLatin1(data.left(48).toBase64()));

    const QString oneMore = base64EncodedString(data.left(49));
    EXPECT_EQ(oneMore.size(), 64 + 2 + 4);
    EXPECT_EQ(oneMore.mid(64, 2), "\r\n");
    EXPECT_TRUE(oneMore.endsWith("=="));

    // Two full lines: one break between them, none at the end.
    EXPECT_EQ(base64EncodedString(data.left(96)).count("\r\n"), 1);
    EXPECT_FALSE(base64EncodedString(data.left(96)).endsWith("\n"));

    // Without the line breaks, the same text as Qt's own encoder.
    const QString text = base64EncodedString(data);
    EXPECT_EQ(QString(text).remove("\r\n"), QString::fromLatin1(data.toBase64()));
    EXPECT_EQ(ZRBase64Encode(data, false, standardBase64LookupString()), data.toBase64());
    for (const QString& line : text.split("\r\n").mid(0, text.split("\r\n").size() - 1))
        EXPECT_EQ(line.size(), 64);
}

TEST(ZRBase64Test, DecodesLeniently)
{
    const struct Row {
        const char* text;
        QByteArray data;
    } rows[] = {
        {"YWJj", "abc"},
        {"YWJj\n", "abc"},
        {"YWI", "ab"},
        {"YWI=", "ab"},
        {"YQ", "a"},
        {"YQ==", "a"},
        {"Y", ""},          // a lone last digit carries no whole byte
        {"YWJjY", "abc"},
        {"", ""},
        {"=Y W\r\nJ*j", "abc"},
        {"Zm9v\r\nYmFy", "foobar"},
        {"YW\xC3\xA9Jj", "abc"},  // characters outside ASCII are skipped
    };
    for (const Row& row : rows)
        EXPECT_EQ(dataFromBase64String(QString::fromUtf8(row.text)), row.data) << row.text;

    QByteArray data;
    for (int i = 0; i < 256; ++i)
        data += static_cast<char>(255 - i);
    EXPECT_EQ(dataFromBase64String(base64EncodedString(data)), data);
}

TEST(ZRBase64Test, DecodingTables)
{
    const ZRBase64DecodingTable& standard = standardBase64DecodingTable();
    EXPECT_EQ(standard['A'], 0);
    EXPECT_EQ(standard['Z'], 25);
    EXPECT_EQ(standard['a'], 26);
    EXPECT_EQ(standard['z'], 51);
    EXPECT_EQ(standard['0'], 52);
    EXPECT_EQ(standard['9'], 61);
    EXPECT_EQ(standard['+'], 62);
    EXPECT_EQ(standard['/'], 63);
    int digits = 0;
    for (std::uint8_t entry : standard) {
        if (entry != ZRBase64NotADigit)
            ++digits;
    }
    EXPECT_EQ(digits, 64);
    EXPECT_EQ(standard['%'], ZRBase64NotADigit);
    EXPECT_EQ(standard['='], ZRBase64NotADigit);
    EXPECT_EQ(identifierBase64DecodingTable()['%'], 63);
    EXPECT_EQ(identifierBase64DecodingTable()['/'], ZRBase64NotADigit);

    // Entries outside 0...63 are not digits, whatever their value.
    ZRBase64DecodingTable odd = standard;
    odd['*'] = 200;
    odd['-'] = 64;
    EXPECT_EQ(ZRBase64Decode("YW*-Jj", odd), "abc");
}

TEST(ZRBase64Test, RejectsAlphabetOfWrongLength)
{
    try {
        ZRBase64Encode("abc", true, "ABC");
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgument);
    }
}

TEST(ZRBase64Test, UniqueIdentifiersUseIdentifierAlphabetAndDecodeBack)
{
    EXPECT_STREQ(identifierBase64LookupString(),
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%");
    const QString alphabet = QString::fromLatin1(identifierBase64LookupString());

    // Sixteen bytes whose encoding uses "+" and "%".
    const QByteArray fixed = QByteArray::fromHex("fbffbf00102030405060708090a0b0c0");
    EXPECT_EQ(uniqueIdentifier22(fixed), "+%+%ABAgMEBQYHCAkKCwwA");

    const QByteArray uuid = UUIDData();
    ASSERT_EQ(uuid.size(), 16);
    EXPECT_EQ(QUuid::fromRfc4122(uuid).version(), QUuid::Random);
    EXPECT_NE(UUIDData(), uuid);

    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QByteArray bytes = i == 0 ? uuid : UUIDData();
        const QString identifier = i == 0 ? uniqueIdentifier22(bytes) : uniqueIdentifier22();
        ASSERT_EQ(identifier.size(), 22) << identifier.toStdString();
        for (QChar c : identifier)
            EXPECT_TRUE(alphabet.contains(c)) << identifier.toStdString();
        seen.insert(identifier);
        if (i == 0)
            EXPECT_EQ(dataFromBase64String(identifier, identifierBase64DecodingTable()), uuid);
        else
            EXPECT_EQ(dataFromBase64String(identifier, identifierBase64DecodingTable()).size(), 16);
    }
    EXPECT_EQ(seen.size(), 50);

    try {
        uniqueIdentifier22(QByteArray(15, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgument);
    }
}
