#include "Platform/Files/BillOfMaterials.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>

using platform::BomEntry;
using platform::BomEntryType;
using platform::ErrorPtr;

namespace billofmaterialstest {

// A file laid out by hand from the format's description: explicit blocks, a
// header, the block table and the variables, without the writer's code.
QByteArray assembleBom(const QList<QByteArray>& hexBlocks, const QList<QPair<QByteArray, quint32>>& variables)
{
    const auto be32 = [](quint32 value) {
        QByteArray out(4, '\0');
        out[0] = char(value >> 24);
        out[1] = char(value >> 16);
        out[2] = char(value >> 8);
        out[3] = char(value);
        return out;
    };
    QByteArray body;
    QByteArray table = be32(quint32(hexBlocks.size() + 1)) + be32(0) + be32(0);
    for (const QByteArray& hex : hexBlocks) {
        const QByteArray block = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
        table += be32(quint32(512 + body.size())) + be32(quint32(block.size()));
        body += block;
    }
    table += be32(0);
    QByteArray vars = be32(quint32(variables.size()));
    for (const auto& [name, index] : variables)
        vars += be32(index) + char(name.size()) + name;
    QByteArray header = QByteArray("BOMStore") + be32(1) + be32(quint32(hexBlocks.size()))
        + be32(quint32(512 + body.size())) + be32(quint32(table.size()))
        + be32(quint32(512 + body.size() + table.size())) + be32(quint32(vars.size()));
    header.append(QByteArray(512 - header.size(), '\0'));
    return header + body + table + vars;
}

QByteArray goldenBom()
{
    return assembleBom(
        {
            // 1-3: "." directory 040707 501/501
            "02 01 0000 41c7 000001f5 000001f5 00000000 00000000 01 00000000 00000000",
            "00000001 00000001",
            "00000000 2e00",
            // 4-6: "Masters" directory below "."
            "02 01 0000 41c7 000001f5 000001f5 00000000 00000000 01 00000000 00000000",
            "00000002 00000004",
            "00000001 4d61737465727300",
            // 7-9: "a.jpg" empty file below "Masters", checksum -645128748
            "01 01 0000 81a4 000001f5 000001f5 00000000 00000000 01 d98c1dd4 00000000",
            "00000003 00000007",
            "00000002 612e6a706700",
            // 10-12: "l" link to "/" below "."
            "03 01 0000 a1b6 000001f5 000001f5 00000000 00000001 01 00000000 00000002 2f00",
            "00000004 0000000a",
            "00000001 6c00",
            // 13-16: "big" file of 5,000,000,000 bytes, its 64-bit size in block 16
            "01 01 0000 81a4 000001f5 000001f5 00000000 2a05f200 01 00000007 00000000",
            "00000005 0000000d",
            "00000001 62696700",
            "00000001 2a05f200",
            // 17: BomInfo
            "00000001 00000005 00000000",
            // 18-19: Paths, one leaf
            "0001 0005 00000000 00000000 00000002 00000003 00000005 00000006 00000008 00000009 0000000b 0000000c "
            "0000000e 0000000f",
            "74726565 00000001 00000012 00001000 00000005 00",
            // 20-21: HLIndex, empty
            "0001 0000 00000000 00000000",
            "74726565 00000001 00000014 00001000 00000000 00",
            // 22-24: VIndex and its empty tree
            "0001 0000 00000000 00000000",
            "74726565 00000001 00000016 00001000 00000000 00",
            "00000001 00000017 00000000 00",
            // 25-26: Size64, path 5's size in block 16
            "0001 0001 00000000 00000000 00000010 00000005",
            "74726565 00000001 00000019 00001000 00000001 00",
        },
        {{"BomInfo", 17}, {"Paths", 19}, {"HLIndex", 21}, {"VIndex", 24}, {"Size64", 26}});
}

QStringList lines(const std::vector<BomEntry>& entries)
{
    QStringList result;
    for (const BomEntry& entry : entries)
        result << platform::bomEntryLine(entry);
    return result;
}

BomEntry entry(const QString& path, BomEntryType type, std::uint16_t mode, std::int64_t size = 0,
               std::int32_t checksum = 0, const QString& link = QString())
{
    BomEntry result;
    result.path = path;
    result.type = type;
    result.mode = mode;
    result.user = 501;
    result.group = 501;
    result.size = size;
    result.checksum = checksum;
    result.linkTarget = link;
    return result;
}

class BillOfMaterialsTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
};

TEST_F(BillOfMaterialsTest, AHandAssembledFileReadsAsItsEntries)
{
    ErrorPtr error;
    const auto entries = platform::readBillOfMaterials(goldenBom(), &error);
    ASSERT_TRUE(entries) << error->description().toStdString();
    EXPECT_EQ(lines(*entries), (QStringList{
                                   QStringLiteral(".\t40707\t501/501"),
                                   QStringLiteral("./Masters\t40707\t501/501"),
                                   QStringLiteral("./Masters/a.jpg\t100644\t501/501\t0\t-645128748"),
                                   QStringLiteral("./l\t120666\t501/501\t1\t0\t/"),
                                   QStringLiteral("./big\t100644\t501/501\t5000000000\t7"),
                               }));
    // What the writer makes of the same entries reads back the same.
    const auto again = platform::readBillOfMaterials(platform::billOfMaterialsData(*entries, &error), &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *entries);
}

TEST_F(BillOfMaterialsTest, WrittenEntriesReadBackUnchanged)
{
    std::vector<BomEntry> many{entry(QStringLiteral("."), BomEntryType::Directory, 040707)};
    for (int folderIndex = 0; folderIndex < 30; ++folderIndex) {
        const QString folderPath = QStringLiteral("./Masters/%1").arg(folderIndex);
        many.push_back(entry(folderPath, BomEntryType::Directory, 040707));
        for (int file = 0; file < 40; ++file)
            many.push_back(entry(folderPath + QStringLiteral("/IMG_%1.JPG").arg(file), BomEntryType::File, 0100644,
                                 file * 1000, -file));
    }
    const struct {
        const char* what;
        std::vector<BomEntry> entries;
    } rows[] = {
        {"nothing", {}},
        {"the root alone", {entry(QStringLiteral("."), BomEntryType::Directory, 040707)}},
        {"over a thousand entries, several levels of nodes", many},
        {"odd names and missing folders",
         {entry(QStringLiteral("."), BomEntryType::Directory, 040707),
          entry(QStringLiteral("./a\tb\nc"), BomEntryType::File, 0100644, 3, 4),
          entry(QStringLiteral("./Masters/2012/x.jpg"), BomEntryType::File, 0100644),
          entry(QStringLiteral(".//Users/me/outside.jpg"), BomEntryType::File, 0100644, 1, 1),
          entry(QStringLiteral("./Fotos/Überraschung ☃.jpg"), BomEntryType::File, 0100644, 1, 1),
          entry(QStringLiteral("./dev"), BomEntryType::Device, 0100644),
          entry(QStringLiteral("./link"), BomEntryType::Link, 0120666, 12, -1, QStringLiteral("/"))}},
        {"sizes beyond 32 bits",
         {entry(QStringLiteral("./huge"), BomEntryType::File, 0100644, 1LL << 40, 2),
          entry(QStringLiteral("./negative"), BomEntryType::File, 0100644, -5, 2),
          entry(QStringLiteral("./edge"), BomEntryType::File, 0100644, 0xFFFFFFFFLL, 2)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = folder.filePath(QStringLiteral("out.bom"));
        ErrorPtr error;
        ASSERT_TRUE(platform::writeBillOfMaterials(path, row.entries, &error));
        const auto read = platform::readBillOfMaterialsFile(path, &error);
        ASSERT_TRUE(read) << error->description().toStdString();
        EXPECT_EQ(*read, row.entries);
    }
}

TEST_F(BillOfMaterialsTest, EntriesThatCannotBeWrittenLeaveNoFile)
{
    const struct {
        const char* what;
        std::vector<BomEntry> entries;
    } rows[] = {
        {"an empty path", {entry(QString(), BomEntryType::File, 0100644)}},
        {"a NUL in a path", {entry(QStringLiteral("./a") + QChar(0) + QStringLiteral("b"), BomEntryType::File, 0100644)}},
        {"a path twice",
         {entry(QStringLiteral("./a"), BomEntryType::File, 0100644), entry(QStringLiteral("./a"), BomEntryType::File, 0100644)}},
    };
    const QString path = folder.filePath(QStringLiteral("refused.bom"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ErrorPtr error;
        EXPECT_FALSE(platform::writeBillOfMaterials(path, row.entries, &error));
        EXPECT_TRUE(error);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(BillOfMaterialsTest, AFullDiskGivesAnErrorAndNoPartialFile)
{
    const QString path = folder.filePath(QStringLiteral("full.bom"));
    const QString existing = folder.filePath(QStringLiteral("existing.bom"));
    testsupport::writeFile(existing, "before");
    for (const QString& target : {path, existing}) {
        platform::plistdetail::setAtomicWriteFaultForTesting(
            platform::plistdetail::AtomicWriteFault{platform::plistdetail::AtomicWriteStep::Write, ENOSPC});
        ErrorPtr error;
        EXPECT_FALSE(platform::writeBillOfMaterials(target, {entry(QStringLiteral("."), BomEntryType::Directory, 040707)}, &error));
        platform::plistdetail::setAtomicWriteFaultForTesting(std::nullopt);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), platform::CocoaError::FileWriteOutOfSpace);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(testsupport::readFile(existing), "before");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("existing.bom")});
}

TEST_F(BillOfMaterialsTest, DamagedFilesGiveErrors)
{
    const QByteArray golden = goldenBom();
    QByteArray loop = golden;
    // The Paths leaf (block 18) made an inner node whose only child is itself.
    const qsizetype leaf = golden.indexOf(QByteArray::fromHex("0001000500000000000000000000000200000003"));
    ASSERT_GT(leaf, 0);
    loop.replace(leaf, 20, QByteArray::fromHex("0000000100000000000000000000001200000003"));
    const struct {
        const char* what;
        QByteArray data;
    } rows[] = {
        {"empty", QByteArray()},
        {"another magic", QByteArray("BOMStorx") + golden.mid(8)},
        {"cut short", golden.left(golden.size() - 30)},
        {"a node that contains itself", loop},
        {"text", QByteArray("./a\t100644\t501/501\n").repeated(40)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ErrorPtr error;
        EXPECT_FALSE(platform::readBillOfMaterials(row.data, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 259);
    }
    ErrorPtr error;
    EXPECT_FALSE(platform::readBillOfMaterialsFile(folder.filePath(QStringLiteral("missing.bom")), &error));
    EXPECT_TRUE(error);
}

// Mutated files must end in errors or odd entries, never in a crash.
TEST_F(BillOfMaterialsTest, MutatedFilesNeverCrashTheReader)
{
    std::vector<BomEntry> entries{entry(QStringLiteral("."), BomEntryType::Directory, 040707)};
    for (int i = 0; i < 40; ++i)
        entries.push_back(entry(QStringLiteral("./d%1").arg(i / 8) + (i % 8 ? QStringLiteral("/f%1").arg(i) : QString()),
                                i % 8 ? BomEntryType::File : BomEntryType::Directory, i % 8 ? 0100644 : 040707,
                                i == 5 ? (1LL << 33) : i, i));
    entries.push_back(entry(QStringLiteral("./l"), BomEntryType::Link, 0120666, 1, 0, QStringLiteral("/")));
    const QList<QByteArray> seeds{platform::billOfMaterialsData(entries, nullptr), goldenBom()};
    QRandomGenerator random(1214);
    const int runs = qEnvironmentVariableIntValue("VARNEL_FUZZ_RUNS") > 0 ? qEnvironmentVariableIntValue("VARNEL_FUZZ_RUNS") : 400;
    int refused = 0;
    for (int run = 0; run < runs; ++run) {
        QByteArray data = seeds[run % 2];
        const int edits = 1 + int(random.bounded(6));
        for (int e = 0; e < edits && !data.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random.bounded(quint32(data.size())));
            switch (random.bounded(4)) {
            case 0: data[at] = char(random.bounded(256)); break;
            case 1: data[at] = char(data[at] ^ (1 << random.bounded(8))); break;
            case 2: data[at] = char(random.bounded(2) ? 0xFF : 0x00); break;
            default: data.truncate(at); break;
            }
        }
        ErrorPtr error;
        if (!platform::readBillOfMaterials(data, &error)) {
            ++refused;
            EXPECT_TRUE(error);
        }
    }
    std::printf("%d of %d mutated files refused\n", refused, runs);
}

} // namespace billofmaterialstest
