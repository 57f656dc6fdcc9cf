#include "Platform/Files/FinderInfo.h"

#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Files/FileOperations_p.h"
#include "Platform/Files/AttributeSupport.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <cerrno>

using platform::ErrorPtr;
using platform::filesdetail::FileStep;
using platform::filesdetail::FileStepFault;

namespace {

QByteArray finderInfoTestBytes(const char* type, const char* creator, std::uint16_t flags)
{
    QByteArray info(type, 4);
    info.append(creator, 4);
    info.append(char(flags >> 8)).append(char(flags & 0xFF));
    return info.leftJustified(platform::FinderInfoSize, '\0');
}

void finderInfoTestAppend32(QByteArray& bytes, std::uint32_t value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

class FinderInfoTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::filesdetail::setFileStepFaultsForTesting({}); }

    QString path(const QString& relative) const { return folder.filePath(relative); }

    bool userAttributesSupported() const { return testsupport::folderKeepsUserAttributes(folder.path()); }

    // Makes every attribute write refuse as a disk without user attributes does.
    static void refuseAttributes()
    {
        platform::filesdetail::setFileStepFaultsForTesting({{FileStep::SetAttribute, ENOTSUP, 0}});
    }

    bool hasAttribute(const QString& item, const char* name)
    {
        return platform::extendedAttribute(item, QString::fromLatin1(name), nullptr).has_value();
    }

    testsupport::TemporaryFolder folder;
};

} // namespace

// Both values round-trip through whichever store takes them, and attributes,
// the type and creator codes and the fork size read through the same reader.
TEST_F(FinderInfoTest, ValuesRoundTripThroughEitherStore)
{
    const bool attributes = userAttributesSupported();
    for (const bool refused : {false, true}) {
        if (!refused && !attributes)
            continue;
        SCOPED_TRACE(refused ? "companion file" : "extended attributes");
        const QString item = path(refused ? QStringLiteral("refused.jpg") : QStringLiteral("kept.jpg"));
        testsupport::writeFile(item, "data");
        if (refused)
            refuseAttributes();
        const QByteArray info = finderInfoTestBytes("JPEG", "8BIM", platform::FinderFlagHasCustomIcon);
        const QByteArray fork = QByteArray(3000, 'r');
        ErrorPtr error;
        ASSERT_TRUE(platform::setFinderInfo(item, info, &error)) << error->localizedDescription().toStdString();
        ASSERT_TRUE(platform::setResourceFork(item, fork, &error)) << error->localizedDescription().toStdString();
        platform::filesdetail::setFileStepFaultsForTesting({});

        EXPECT_EQ(QFile::exists(platform::appleDoublePath(item)), refused);
        EXPECT_EQ(hasAttribute(item, platform::FinderInfoAttributeName), !refused);
        EXPECT_EQ(platform::finderInfo(item, nullptr).value_or(QByteArray()), info);
        EXPECT_EQ(platform::resourceFork(item, nullptr).value_or(QByteArray()), fork);
        EXPECT_EQ(platform::resourceForkSize(item, nullptr).value_or(0), 3000u);
        EXPECT_EQ(platform::finderFlags(info), platform::FinderFlagHasCustomIcon);

        const auto attributesOfItem = platform::FileManager().attributesOfItemAtPath(item, nullptr);
        ASSERT_TRUE(attributesOfItem && attributesOfItem->count(platform::FileHFSTypeCodeKey));
        EXPECT_EQ(attributesOfItem->at(platform::FileHFSTypeCodeKey).toUInt64(), 0x4A504547u);  // 'JPEG'
        EXPECT_EQ(attributesOfItem->at(platform::FileHFSCreatorCodeKey).toUInt64(), 0x3842494Du);  // '8BIM'

        // Removing both leaves no companion behind.
        ASSERT_TRUE(platform::setFinderInfo(item, QByteArray(), &error));
        ASSERT_TRUE(platform::setResourceFork(item, QByteArray(), &error));
        EXPECT_FALSE(QFile::exists(platform::appleDoublePath(item)));
        platform::finderInfo(item, &error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ENODATA);
    }
}

// A fork bigger than ext4 keeps in one attribute value still gets stored,
// and the same file's Finder info may stay in its attribute.
TEST_F(FinderInfoTest, ForkAboveTheAttributeLimitIsStored)
{
    const QString item = path(QStringLiteral("icon"));
    testsupport::writeFile(item, QByteArray());
    QByteArray fork(70000, Qt::Uninitialized);
    for (qsizetype i = 0; i < fork.size(); ++i)
        fork[i] = char(i * 7);
    ErrorPtr error;
    ASSERT_TRUE(platform::setResourceFork(item, fork, &error)) << error->localizedDescription().toStdString();
    EXPECT_EQ(platform::resourceFork(item, nullptr).value_or(QByteArray()), fork);
    EXPECT_TRUE(QFile::exists(platform::appleDoublePath(item)));  // no file system takes 70,000 bytes in one value
}

// Moving a value from one store to the other takes it out of the first, so a
// reader never sees an older value in the store it asks first.
TEST_F(FinderInfoTest, WritersNeverLeaveTheStoresDisagreeing)
{
    if (!userAttributesSupported())
        GTEST_SKIP() << "the build disk's file system keeps no user extended attributes";
    const QString item = path(QStringLiteral("file"));
    testsupport::writeFile(item, "x");
    const QByteArray first = finderInfoTestBytes("TEXT", "ttxt", 0);
    const QByteArray second = finderInfoTestBytes("PICT", "ogle", platform::FinderFlagIsAlias);

    ASSERT_TRUE(platform::setFinderInfo(item, first, nullptr));
    ASSERT_TRUE(platform::setResourceFork(item, "small", nullptr));
    // Now into the companion: the attributes go.
    refuseAttributes();
    ASSERT_TRUE(platform::setFinderInfo(item, second, nullptr));
    ASSERT_TRUE(platform::setResourceFork(item, QByteArray(5000, 'b'), nullptr));
    platform::filesdetail::setFileStepFaultsForTesting({});
    EXPECT_FALSE(hasAttribute(item, platform::FinderInfoAttributeName));
    EXPECT_FALSE(hasAttribute(item, platform::ResourceForkAttributeName));
    EXPECT_EQ(platform::finderInfo(item, nullptr).value_or(QByteArray()), second);
    EXPECT_EQ(platform::resourceFork(item, nullptr).value_or(QByteArray()), QByteArray(5000, 'b'));

    // And back: the companion loses the entries and, empty, goes.
    ASSERT_TRUE(platform::setFinderInfo(item, first, nullptr));
    ASSERT_TRUE(platform::setResourceFork(item, "small", nullptr));
    EXPECT_FALSE(QFile::exists(platform::appleDoublePath(item)));
    EXPECT_EQ(platform::finderInfo(item, nullptr).value_or(QByteArray()), first);
    EXPECT_EQ(platform::resourceFork(item, nullptr).value_or(QByteArray()), QByteArray("small"));
}

// A companion as a Mac writes it: Finder info at offset 50 followed by the
// Mac's own attribute block, then the resource fork.
TEST_F(FinderInfoTest, MacWrittenCompanionIsReadAndItsAttributesSurviveAWrite)
{
    const QByteArray info = finderInfoTestBytes("slct", "iPho", 0x0010);
    const QByteArray macAttributes = QByteArray(2, '\0') + QByteArray("ATTR") + QByteArray(60, '\x5a');
    const QByteArray fork = QByteArray::fromHex("00000100000001220000002200000032") + QByteArray(274, '\0');
    QByteArray companion;
    finderInfoTestAppend32(companion, 0x00051607);
    finderInfoTestAppend32(companion, 0x00020000);
    companion.append("Mac OS X        ");
    companion.append('\0').append('\x02');
    finderInfoTestAppend32(companion, 9);
    finderInfoTestAppend32(companion, 50);
    finderInfoTestAppend32(companion, std::uint32_t(info.size() + macAttributes.size()));
    finderInfoTestAppend32(companion, 2);
    finderInfoTestAppend32(companion, std::uint32_t(50 + info.size() + macAttributes.size()));
    finderInfoTestAppend32(companion, std::uint32_t(fork.size()));
    ASSERT_EQ(companion.size(), 50);
    companion += info + macAttributes + fork;

    const QString item = path(QStringLiteral("Photo.jpg"));
    testsupport::writeFile(item, "jpeg");
    testsupport::writeFile(path(QStringLiteral("._Photo.jpg")), companion);
    EXPECT_EQ(platform::finderInfo(item, nullptr).value_or(QByteArray()), info);
    EXPECT_EQ(platform::resourceFork(item, nullptr).value_or(QByteArray()), fork);
    EXPECT_EQ(platform::resourceForkSize(item, nullptr).value_or(0), std::uint64_t(fork.size()));

    // Changing the flags in the companion rewrites only the 32 bytes.
    refuseAttributes();
    QByteArray changed = info;
    platform::setFinderFlagsInInfo(&changed, platform::FinderFlagIsInvisible);
    ASSERT_TRUE(platform::setFinderInfo(item, changed, nullptr));
    QByteArray expected = companion;
    expected.replace(50, 32, changed);
    expected.replace(8, 16, "Mac OS X        ");
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("._Photo.jpg"))), expected);
}

// Companions that are not AppleDouble, or whose entries run past their end,
// are errors, never read out of bounds.
TEST_F(FinderInfoTest, MalformedCompanionsAreRejected)
{
    QByteArray valid;
    finderInfoTestAppend32(valid, 0x00051607);
    finderInfoTestAppend32(valid, 0x00020000);
    valid.append(QByteArray(16, ' '));
    valid.append('\0').append('\x01');
    finderInfoTestAppend32(valid, 2);
    finderInfoTestAppend32(valid, 38);
    finderInfoTestAppend32(valid, 4);
    valid.append("fork");
    ASSERT_TRUE(platform::appledouble::parse(valid));

    const auto patched = [&](qsizetype offset, std::uint32_t value) {
        QByteArray bytes = valid;
        qToBigEndian(value, bytes.data() + offset);
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"shorter than a header", valid.left(20)},
        {"AppleSingle magic", patched(0, 0x00051600)},
        {"unknown version", patched(4, 0x00030000)},
        {"entry past the end", patched(34, 0xFFFFFFF0)},
        {"length past the end", patched(34, 5)},
        {"more entries than the file holds", [&] {
             QByteArray bytes = valid;
             bytes[25] = char(0x40);
             return bytes;
         }()},
        {"entry inside the descriptor table", patched(30, 26)},
        // Hostile companions from another disk: every entry over the same bytes,
        // or more entries than any writer makes.
        {"two entries over the same bytes", [&] {
             QByteArray bytes = valid.left(26);
             bytes[25] = char(2);
             for (const std::uint32_t id : {2u, 9u}) {
                 finderInfoTestAppend32(bytes, id);
                 finderInfoTestAppend32(bytes, 50);
                 finderInfoTestAppend32(bytes, 32);
             }
             return bytes + QByteArray(32, 'x');
         }()},
        {"entries overlapping in part", [&] {
             QByteArray bytes = valid.left(26);
             bytes[25] = char(2);
             finderInfoTestAppend32(bytes, 9);
             finderInfoTestAppend32(bytes, 50);
             finderInfoTestAppend32(bytes, 32);
             finderInfoTestAppend32(bytes, 2);
             finderInfoTestAppend32(bytes, 81);
             finderInfoTestAppend32(bytes, 4);
             return bytes + QByteArray(36, 'x');
         }()},
        {"one ID twice", [&] {
             QByteArray bytes = valid.left(26);
             bytes[25] = char(2);
             finderInfoTestAppend32(bytes, 2);
             finderInfoTestAppend32(bytes, 50);
             finderInfoTestAppend32(bytes, 1);
             finderInfoTestAppend32(bytes, 2);
             finderInfoTestAppend32(bytes, 51);
             finderInfoTestAppend32(bytes, 1);
             return bytes + QByteArray(2, 'x');
         }()},
        {"more entries than allowed", [&] {
             const int count = platform::appledouble::MaximumEntryCount + 1;
             QByteArray bytes = valid.left(24);
             bytes.append(char(0)).append(char(count));
             const std::uint32_t dataAt = 26 + 12 * count;
             for (int i = 0; i < count; ++i) {
                 finderInfoTestAppend32(bytes, std::uint32_t(100 + i));
                 finderInfoTestAppend32(bytes, dataAt + std::uint32_t(i));
                 finderInfoTestAppend32(bytes, 1);
             }
             return bytes + QByteArray(count, 'x');
         }()},
    };
    const QString item = path(QStringLiteral("item"));
    testsupport::writeFile(item, "x");
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_FALSE(platform::appledouble::parse(entry.bytes));
        testsupport::writeFile(platform::appleDoublePath(item), entry.bytes);
        ErrorPtr error;
        EXPECT_FALSE(platform::resourceFork(item, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), EBADMSG);
    }
}

// A companion over the size limit is refused before it is read: a sparse
// file claims gigabytes from a few bytes on disk.
TEST_F(FinderInfoTest, OversizedCompanionIsRefusedUnread)
{
    QByteArray header;
    finderInfoTestAppend32(header, 0x00051607);
    finderInfoTestAppend32(header, 0x00020000);
    header.append(QByteArray(16, ' '));
    header.append('\0').append('\x01');
    finderInfoTestAppend32(header, 2);
    finderInfoTestAppend32(header, 38);
    finderInfoTestAppend32(header, 4);
    header.append("fork");
    const QString item = path(QStringLiteral("item"));
    testsupport::writeFile(item, "x");
    const QString companion = platform::appleDoublePath(item);
    for (const std::int64_t size : {platform::appledouble::MaximumFileSize, platform::appledouble::MaximumFileSize + 1}) {
        SCOPED_TRACE(size);
        testsupport::writeFile(companion, header);
        ASSERT_TRUE(QFile::resize(companion, size));
        ErrorPtr error;
        const auto fork = platform::resourceFork(item, &error);
        if (size <= platform::appledouble::MaximumFileSize) {
            EXPECT_EQ(fork.value_or(QByteArray()), QByteArray("fork"));
            continue;
        }
        EXPECT_FALSE(fork);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), EFBIG);
        EXPECT_FALSE(platform::resourceForkSize(item, &error));
        EXPECT_EQ(error->code(), EFBIG);
    }
}

TEST_F(FinderInfoTest, MissingItemsAndCompanionFailuresAreReported)
{
    ErrorPtr error;
    EXPECT_FALSE(platform::finderInfo(path(QStringLiteral("missing")), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_FALSE(platform::setResourceFork(path(QStringLiteral("missing")), "x", &error));
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("._missing"))));

    // A companion that cannot be written leaves nothing half-made and reports it.
    const QString item = path(QStringLiteral("item"));
    testsupport::writeFile(item, "x");
    platform::filesdetail::setFileStepFaultsForTesting(
        {{FileStep::SetAttribute, ENOTSUP, 0}, {FileStep::WriteAppleDouble, ENOSPC, 0}});
    EXPECT_FALSE(platform::setResourceFork(item, "fork", &error));
    EXPECT_EQ(error->code(), ENOSPC);
    platform::filesdetail::setFileStepFaultsForTesting({});
    EXPECT_FALSE(QFile::exists(platform::appleDoublePath(item)));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("item")});
    EXPECT_EQ(platform::appleDoublePath(QStringLiteral("/a/b/")), QStringLiteral("/a/._b"));
}
