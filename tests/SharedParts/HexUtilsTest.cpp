#include "SharedParts/HexUtils/HexUtils.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using platform::Value;

namespace {

QByteArray bytes(std::initializer_list<unsigned char> list)
{
    QByteArray data;
    for (unsigned char b : list)
        data += static_cast<char>(b);
    return data;
}

const QString evenMessage = QStringLiteral("Hexadecimal string must have an even number of hex characters");

QString illegalMessage(const QString& character)
{
    return QStringLiteral("Illegal character for hexadecimal string (%1)").arg(character);
}

} // namespace

TEST(HexUtilsTest, FormatsBytesWithGroupsAndPrefix)
{
    const QByteArray five = bytes({0xDE, 0xAD, 0xBE, 0xEF, 0x01});
    const struct Row {
        qsizetype length;
        int padInterval;
        bool prefix;
        const char* text;
    } rows[] = {
        {5, -1, false, "DEADBEEF01"},
        {5, 1, false, "DEAD BEEF 01"},
        {5, 2, true, "0xDEADBEEF 01"},
        {4, 2, false, "DEADBEEF "},
        {4, 1, false, "DEAD BEEF "},
        {3, 0, false, "DE AD BE "},
        {5, 3, false, "DEADBEEF01"},
        {5, 31, true, "0xDEADBEEF01"},
        {5, 1000, false, "DEADBEEF01"},
        {5, -7, false, "DEADBEEF01"},
        {0, 1, true, "0x"},
        {0, -1, false, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(hexStringWithBytes(five.constData(), std::uint32_t(row.length), row.padInterval, row.prefix),
                  QString::fromLatin1(row.text))
            << row.length << " bytes, pad interval " << row.padInterval;
    }
    EXPECT_EQ(hexStringWithBytes(five.constData(), 2), "DEAD");
}

TEST(HexUtilsTest, HexStringOfData)
{
    EXPECT_EQ(hexString(bytes({0x00, 0x0F, 0xA0})), "000FA0");
    EXPECT_EQ(hexString(QByteArray()), "");
}

TEST(HexUtilsTest, ParsesHexText)
{
    const struct Row {
        const char* text;
        bool padding;
        std::optional<QByteArray> data;
        QString message;
    } rows[] = {
        {"0x0A ff", false, bytes({0x0A, 0xFF}), {}},
        {"0a\tB c\r\nD\u00a0e", false, bytes({0x0A, 0xBC, 0xDE}), {}},
        {"", false, QByteArray(), {}},
        {"0x", false, QByteArray(), {}},
        {"0X0A", false, std::nullopt, illegalMessage("X")},
        {"ABC", false, std::nullopt, evenMessage},
        {"ABC", true, bytes({0x0A, 0xBC}), {}},
        {"0xABC", true, bytes({0x0A, 0xBC}), {}},
        {"0g", false, std::nullopt, illegalMessage("g")},
        {"g0", false, std::nullopt, illegalMessage("g")},
        {"0g1", false, std::nullopt, evenMessage},  // the count is checked before the digits
        {"0g1", true, std::nullopt, illegalMessage("g")},  // padded to 00g1
        {"00\xF0\x9F\x98\x80", false, std::nullopt, illegalMessage(QString::fromUtf8("\xF0\x9F\x98\x80"))},
        {" 0x12", false, std::nullopt, illegalMessage("x")},  // the prefix must come first
    };
    for (const Row& row : rows) {
        QString message = QStringLiteral("stale");
        const std::optional<QByteArray> data =
            hexStringDataWithPadding(QString::fromUtf8(row.text), row.padding, &message);
        EXPECT_EQ(data, row.data) << row.text;
        EXPECT_EQ(message, row.message) << row.text;
        EXPECT_EQ(hexStringDataWithPadding(QString::fromUtf8(row.text), row.padding), row.data) << row.text;
        if (!row.padding) {
            EXPECT_EQ(hexStringData(QString::fromUtf8(row.text)), row.data) << row.text;
        }
    }
}

TEST(HexUtilsTest, UnsignedLongLongNeedsExactlyEightBytes)
{
    EXPECT_EQ(hexStringUnsignedLongLong(QStringLiteral("00000000000000FF")), 255u);
    EXPECT_EQ(hexStringUnsignedLongLong(QStringLiteral("0x0102030405060708")), 0x0102030405060708u);
    EXPECT_EQ(hexStringUnsignedLongLong(QStringLiteral("FFFFFFFF FFFFFFFF")), 0xFFFFFFFFFFFFFFFFu);
    for (const char* text : {"FF", "", "000000000000000000", "00000000000000GG"}) {
        try {
            hexStringUnsignedLongLong(QString::fromLatin1(text));
            ADD_FAILURE() << "no exception for " << text;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
            EXPECT_EQ(e.reason(), "Improper hex data length for 64 bit value");
        }
    }
}

TEST(HexUtilsTest, HexStringOfNumberFollowsItsKind)
{
    const struct Row {
        Value number;
        QString text;
    } rows[] = {
        {Value(1), "00000001"},
        {Value(-1), "FFFFFFFF"},
        {Value(static_cast<unsigned int>(0xCAFEBABE)), "CAFEBABE"},
        {Value(static_cast<short>(-2)), "FFFE"},
        {Value(static_cast<unsigned short>(0x1234)), "1234"},
        {Value(static_cast<long long>(0x0102030405060708)), "0102030405060708"},
        {Value::unsignedInteger(1), "0000000000000001"},
        {Value(1.0), "000000000000F03F"},
        {Value(1.0f), "0000803F"},
        {Value(static_cast<signed char>(1)), QString()},
        {Value(static_cast<unsigned char>(1)), QString()},
        {Value(true), QString()},
        {Value(QStringLiteral("1")), QString()},
        {Value(), QString()},
    };
    for (const Row& row : rows) {
        const QString text = hexString(row.number);
        EXPECT_EQ(text, row.text) << row.number.description().toStdString();
        EXPECT_EQ(text.isNull(), row.text.isNull()) << row.number.description().toStdString();
    }
}

TEST(HexUtilsTest, DiffDescribesRunsOfDifferingBytes)
{
    const QByteArray a = bytes({0x01, 0x02, 0x03, 0x04});
    const struct Row {
        QByteArray b;
        const char* diff;
    } rows[] = {
        {bytes({0x01, 0x09, 0x09, 0x04}), "{0x1, 2}: 0x0203 -> 0x0909\n"},
        {bytes({0x01, 0x02, 0x03}), "Length of data differs: 4 != 3\n"},
        {bytes({0x01, 0x02, 0x03, 0x05}), "{0x3, 1}: 04 -> 05\n"},
        {a, ""},
        {bytes({0x09, 0x02, 0x09, 0x09, 0x07}),
         "Length of data differs: 4 != 5\n{0x0, 1}: 0x01 -> 0x09\n{0x2, 2}: 0304 -> 0909\n"},
        {QByteArray(), "Length of data differs: 4 != 0\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(diffWithData(a, row.b), QString::fromLatin1(row.diff)) << hexString(row.b).toStdString();

    // Offsets are hexadecimal, lengths decimal.
    QByteArray long1(40, 'a');
    QByteArray long2 = long1;
    for (int i = 20; i < 32; ++i)
        long2[i] = 'b';
    EXPECT_TRUE(diffWithData(long1, long2).startsWith("{0x14, 12}: 0x6161"));
}

TEST(HexUtilsTest, KeepsOrDeletesCharacterSetMembers)
{
    const QString text = QStringLiteral("0x12 ab-CD\u00e9gZ");
    EXPECT_EQ(stringByKeepingCharactersInSet(text, hexCharacterSet()), "012abCD");
    EXPECT_EQ(stringByDeletingCharactersInSet(text, hexCharacterSet()), QStringLiteral("x -\u00e9gZ"));
    EXPECT_EQ(stringByDeletingCharactersInSet(text, [](QChar c) { return c.isSpace(); }),
              QStringLiteral("0x12ab-CD\u00e9gZ"));
    EXPECT_EQ(&hexCharacterSet(), &hexCharacterSet());
}
