#include "Varnel/Source/Readers/VLChecksumBOMExport.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"

#include "Platform/Files/BillOfMaterials.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"
#include "support/TestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>

using platform::ErrorPtr;

namespace vlchecksumbomexporttests {

struct RecordRow
{
    QString key;
    std::uint32_t type;
    std::optional<std::int64_t> size;
    QByteArray checksum;
};

class VLChecksumBOMExportTest : public ::testing::Test
{
protected:
    QString library() const { return folder.filePath(QStringLiteral("Photo Library")); }
    QString bomPath() const { return library() + QStringLiteral("/checksum.bom"); }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(library())); }

    void store(const QList<RecordRow>& rows)
    {
        auto database = VLChecksumDatabase::create(library());
        ASSERT_FALSE(database->openDatabase());
        for (const RecordRow& row : rows) {
            VLChecksumRecord record;
            record.setFilePath(row.key.startsWith(QLatin1Char('/')) ? row.key : library() + QLatin1Char('/') + row.key);
            record.setFileType(row.type);
            record.setFileSize(row.size);
            record.setChecksum(row.checksum);
            ErrorPtr error;
            ASSERT_TRUE(database->updateWithChecksumRecord(record, &error));
        }
    }

    QStringList exportedLines(ErrorPtr* error = nullptr)
    {
        VLChecksumBOMExport exporter(library(), bomPath());
        const ErrorPtr exportError = exporter.run();
        if (error)
            *error = exportError;
        EXPECT_FALSE(exportError) << exportError->description().toStdString();
        ErrorPtr readError;
        const auto entries = platform::readBillOfMaterialsFile(bomPath(), &readError);
        EXPECT_TRUE(entries);
        QStringList lines;
        for (const platform::BomEntry& entry : entries.value_or(std::vector<platform::BomEntry>{}))
            lines << platform::bomEntryLine(entry);
        return lines;
    }

    testsupport::TemporaryFolder folder;
};

TEST_F(VLChecksumBOMExportTest, AnEmptyDatabaseGivesTheRootLineAlone)
{
    EXPECT_EQ(exportedLines(), QStringList{QStringLiteral(".\t40707\t501/501")});
}

TEST_F(VLChecksumBOMExportTest, EachRecordPrintsAsItsFileListLine)
{
    const QByteArray emptyDigest = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5);
    const struct {
        const char* what;
        RecordRow record;
        QString line;
    } rows[] = {
        {"a folder", {"Masters", 2, std::nullopt, {}}, "./Masters\t40707\t501/501"},
        {"an empty file with its digest", {"Masters/empty.jpg", 1, 0, emptyDigest}, "./Masters/empty.jpg\t100644\t501/501\t0\t-645128748"},
        {"a file without digest", {"Masters/a.jpg", 1, 1234, {}}, "./Masters/a.jpg\t100644\t501/501\t1234\t0"},
        {"a file beyond 4 GiB", {"Masters/big.mov", 1, 5'000'000'000LL, QByteArray::fromHex("01000000000000000000000000000000")},
         "./Masters/big.mov\t100644\t501/501\t5000000000\t1"},
        {"a link", {"Masters/link", 5, 7, {}}, "./Masters/link\t120666\t501/501\t7\t0\t/"},
        {"an unknown type", {"odd", 0, std::nullopt, {}}, "./odd\t100644\t501/501\t0\t0"},
        {"a block device", {"t3", 3, 9, {}}, "./t3\t100644\t501/501"},
        {"a character device", {"t4", 4, std::nullopt, {}}, "./t4\t100644\t501/501"},
        {"a socket", {"t6", 6, std::nullopt, {}}, "./t6\t100644\t501/501"},
        {"a pipe", {"t7", 7, std::nullopt, {}}, "./t7\t100644\t501/501"},
        {"an absolute key", {"/Volumes/Disk/a.jpg", 1, 2, {}}, ".//Volumes/Disk/a.jpg\t100644\t501/501\t2\t0"},
        {"a TAB and a line feed", {"a\tb\nc.jpg", 1, 3, {}}, "./a\tb\nc.jpg\t100644\t501/501\t3\t0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(VLChecksumDatabasePathForLibrary(library()));
        store({row.record});
        EXPECT_EQ(exportedLines(), (QStringList{QStringLiteral(".\t40707\t501/501"), row.line}));
    }
}

TEST_F(VLChecksumBOMExportTest, RecordsComeInKeyOrderWithProgressForEach)
{
    store({{"Masters/2012/a.jpg", 1, 1, {}}, {"Masters", 2, std::nullopt, {}}, {"Masters/2012", 2, std::nullopt, {}},
           {"AlbumData.xml", 1, 5, {}}});
    QStringList progress;
    VLChecksumBOMExport exporter(library(), folder.filePath(QStringLiteral("new/folders/out.bom")));
    exporter.setProgressFunction([&](const QString& key, std::uint64_t index, std::uint64_t count) {
        progress << QStringLiteral("%1 %2/%3").arg(key).arg(index).arg(count);
    });
    ASSERT_FALSE(exporter.run());
    EXPECT_EQ(progress, (QStringList{QStringLiteral("AlbumData.xml 0/4"), QStringLiteral("Masters 1/4"),
                                     QStringLiteral("Masters/2012 2/4"), QStringLiteral("Masters/2012/a.jpg 3/4")}));
    ErrorPtr error;
    const auto entries = platform::readBillOfMaterialsFile(folder.filePath(QStringLiteral("new/folders/out.bom")), &error);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 5u);
}

TEST_F(VLChecksumBOMExportTest, FailuresAreReportedAndLeaveNoFile)
{
    store({{"a.jpg", 1, 1, {}}});
    testsupport::writeFile(folder.filePath(QStringLiteral("plain file")), "x");
    const struct {
        const char* what;
        QString bomPath;
        std::optional<platform::plistdetail::AtomicWriteFault> fault;
        QString libraryPath;
    } rows[] = {
        {"a full disk", bomPath(), platform::plistdetail::AtomicWriteFault{platform::plistdetail::AtomicWriteStep::Write, ENOSPC}, library()},
        {"no place for the folder", folder.filePath(QStringLiteral("plain file/sub/out.bom")), std::nullopt, library()},
        {"a damaged database", bomPath(), std::nullopt, folder.filePath(QStringLiteral("Damaged"))},
    };
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Damaged"))));
    testsupport::writeFile(VLChecksumDatabasePathForLibrary(folder.filePath(QStringLiteral("Damaged"))), QByteArray(4096, 'x'));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        platform::plistdetail::setAtomicWriteFaultForTesting(row.fault);
        VLChecksumBOMExport exporter(row.libraryPath, row.bomPath);
        const ErrorPtr error = exporter.run();
        platform::plistdetail::setAtomicWriteFaultForTesting(std::nullopt);
        EXPECT_TRUE(error);
        EXPECT_FALSE(QFile::exists(row.bomPath));
    }
    EXPECT_EQ(QDir(library()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("com.quillfen.varn.checksums.db")});
}

} // namespace vlchecksumbomexporttests
