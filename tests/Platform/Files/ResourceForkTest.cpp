#include "Platform/Files/ResourceFork.h"

#include "support/TestSupport.h"

#include <QtCore/QtEndian>

#include <gtest/gtest.h>

namespace resourcefork = platform::resourcefork;

namespace {

// A fork laid out by hand: an 'icns' -16455 holding "ABCD" and an 'alis' 0
// named "a" holding "hi".
QByteArray handMadeResourceFork()
{
    QByteArray bytes = QByteArray::fromHex("00000100" "0000010E" "0000000E" "00000048");
    bytes.append(QByteArray(240, '\0'));
    bytes.append(QByteArray::fromHex("00000004") + "ABCD" + QByteArray::fromHex("00000002") + "hi");
    // Map: header copy, next map, file reference, attributes, type list at 28, names at 70.
    bytes.append(QByteArray::fromHex("00000100" "0000010E" "0000000E" "00000048" "00000000" "0000" "0000" "001C" "0046"));
    // Type list: two types.
    bytes.append(QByteArray::fromHex("0001") + "icns" + QByteArray::fromHex("0000" "0012") + "alis" +
                 QByteArray::fromHex("0000" "001E"));
    // References: ID, name offset, attributes, 3-byte data offset, handle.
    bytes.append(QByteArray::fromHex("BFB9" "FFFF" "00" "000000" "00000000"));
    bytes.append(QByteArray::fromHex("0000" "0000" "00" "000008" "00000000"));
    bytes.append(QByteArray::fromHex("01") + "a");
    return bytes;
}

// A fork of `count` empty 'test' resources, each with data of its own: one
// type, its references one after the other, no names.
QByteArray resourceForkWithManyResources(std::uint32_t count)
{
    const auto append32 = [](QByteArray& bytes, std::uint32_t value) {
        char buffer[4];
        qToBigEndian(value, buffer);
        bytes.append(buffer, 4);
    };
    const auto append16 = [](QByteArray& bytes, std::uint16_t value) {
        char buffer[2];
        qToBigEndian(value, buffer);
        bytes.append(buffer, 2);
    };
    const std::uint32_t dataLength = 4 * count;
    const std::uint32_t mapLength = 28 + 2 + 8 + 12 * count;
    QByteArray header;
    append32(header, 16);
    append32(header, 16 + dataLength);
    append32(header, dataLength);
    append32(header, mapLength);
    QByteArray bytes = header + QByteArray(int(dataLength), '\0') + header;
    append32(bytes, 0);
    append16(bytes, 0);
    append16(bytes, 0);
    append16(bytes, 28);
    append16(bytes, 0);
    append16(bytes, 0);  // one type
    bytes.append("test");
    append16(bytes, std::uint16_t(count - 1));
    append16(bytes, 10);
    for (std::uint32_t i = 0; i < count; ++i) {
        append16(bytes, std::uint16_t(i));
        append16(bytes, 0xFFFF);
        const std::uint32_t offset = 4 * i;
        bytes.append(char(0)).append(char(offset >> 16)).append(char(offset >> 8)).append(char(offset));
        append32(bytes, 0);
    }
    return bytes;
}

constexpr std::uint32_t resourceForkTestIcns = 0x69636E73;
constexpr std::uint32_t resourceForkTestAlis = 0x616C6973;

} // namespace

TEST(ResourceForkTest, HandMadeForkIsReadAndWrittenByteExact)
{
    const QByteArray bytes = handMadeResourceFork();
    QString reason;
    const auto fork = resourcefork::parse(bytes, &reason);
    ASSERT_TRUE(fork) << reason.toStdString();
    ASSERT_EQ(fork->resources.size(), 2u);
    const auto* icon = fork->find(resourceForkTestIcns, -16455);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->data, QByteArray("ABCD"));
    EXPECT_FALSE(icon->name);
    const auto* alias = fork->find(resourceForkTestAlis, 0);
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->data, QByteArray("hi"));
    EXPECT_EQ(alias->name, std::optional<QByteArray>("a"));
    EXPECT_EQ(fork->types(), (std::vector<std::uint32_t>{resourceForkTestIcns, resourceForkTestAlis}));

    EXPECT_EQ(resourcefork::serialize(*fork), std::optional<QByteArray>(bytes));

    // The empty fork a Mac writes: 256 bytes of header area and a 30-byte map.
    const QByteArray empty = resourcefork::serialize(resourcefork::Fork()).value_or(QByteArray());
    EXPECT_EQ(empty.size(), 286);
    EXPECT_EQ(empty.right(2), QByteArray::fromHex("FFFF"));
    const auto reread = resourcefork::parse(empty);
    ASSERT_TRUE(reread);
    EXPECT_TRUE(reread->resources.empty());
}

TEST(ResourceForkTest, MalformedForksAreRefused)
{
    const QByteArray valid = handMadeResourceFork();
    const auto patched = [&](qsizetype offset, const QByteArray& with) {
        QByteArray bytes = valid;
        bytes.replace(offset, with.size(), with);
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"shorter than the header", valid.left(10)},
        {"cut inside the map", valid.left(300)},
        {"data area past the end", patched(8, QByteArray::fromHex("0000FFFF"))},
        {"map too short", patched(12, QByteArray::fromHex("0000000A"))},
        {"type list past the map", patched(298, QByteArray::fromHex("0005"))},
        {"type list offset past the map", patched(294, QByteArray::fromHex("00FF"))},
        {"reference list past the map", patched(306, QByteArray::fromHex("00FF"))},
        {"reference count past the map", patched(304, QByteArray::fromHex("0040"))},
        {"data offset outside the data", patched(321, QByteArray::fromHex("000100"))},
        {"data length past the data", patched(264, QByteArray::fromHex("00000100"))},
        {"name outside the map", patched(330, QByteArray::fromHex("0040"))},
        {"name length past the map", patched(340, QByteArray::fromHex("09"))},
        {"same type and ID twice", patched(308, "icns").replace(328, 2, QByteArray::fromHex("BFB9"))},
        // Hostile forks: every type pointing at one reference list gives
        // resources that all share one piece of data, and many of them.
        {"two types sharing one reference list", patched(314, QByteArray::fromHex("0012"))},
        {"two resources sharing data", patched(333, QByteArray::fromHex("000000"))},
        {"more resources than allowed",
         resourceForkWithManyResources(std::uint32_t(resourcefork::MaximumResourceCount) + 1)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        QString reason;
        EXPECT_FALSE(resourcefork::parse(entry.bytes, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
}

TEST(ResourceForkTest, ForkWithTheMostResourcesAllowedIsRead)
{
    const auto fork = resourcefork::parse(resourceForkWithManyResources(std::uint32_t(resourcefork::MaximumResourceCount)));
    ASSERT_TRUE(fork);
    EXPECT_EQ(fork->resources.size(), resourcefork::MaximumResourceCount);
}

TEST(ResourceForkTest, WhatTheFormatCannotHoldIsNotWritten)
{
    resourcefork::Fork fork;
    fork.resources.push_back({resourceForkTestIcns, 1, QByteArray(256, 'n'), 0, "x"});
    EXPECT_FALSE(resourcefork::serialize(fork));
    fork.resources.front().name = QByteArray(255, 'n');
    const auto bytes = resourcefork::serialize(fork);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(resourcefork::parse(*bytes)->resources.front().name->size(), 255);
}
