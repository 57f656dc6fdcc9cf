#include "Platform/Files/FileCopy.h"

#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FileOperations_p.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/AttributeSupport.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>

using platform::CopyOptions;
using platform::CopyProgress;
using platform::ErrorPtr;
using platform::filesdetail::FileStep;

namespace {

class FileCopyProgressTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::filesdetail::setFileStepFaultsForTesting({}); }

    QString path(const QString& relative) const { return folder.filePath(relative); }

    QStringList entries(const QString& relative = QString()) const
    {
        QStringList list = QDir(relative.isEmpty() ? folder.path() : path(relative))
                               .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        list.sort();
        return list;
    }

    bool userAttributesSupported() const { return testsupport::folderKeepsUserAttributes(folder.path()); }

    // A library-like folder: a big file (several slices), small ones, a subfolder.
    void makeSourceFolder()
    {
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("source/Originals"))));
        testsupport::writeFile(path(QStringLiteral("source/Originals/big.jpg")), QByteArray(20 << 20, 'b'));
        testsupport::writeFile(path(QStringLiteral("source/Originals/small.jpg")), QByteArray(1000, 's'));
        testsupport::writeFile(path(QStringLiteral("source/AlbumData.xml")), QByteArray(5000, 'x'));
    }

    testsupport::TemporaryFolder folder;
};

} // namespace

TEST_F(FileCopyProgressTest, FolderCopyReportsProgressUpToTheTotal)
{
    makeSourceFolder();
    std::vector<CopyProgress> reports;
    CopyOptions options;
    options.progress = [&](const CopyProgress& progress) { reports.push_back(progress); };
    ErrorPtr error;
    ASSERT_TRUE(platform::copyItem(path(QStringLiteral("source")), path(QStringLiteral("copy")), options, &error))
        << error->localizedDescription().toStdString();
    const std::uint64_t total = (20 << 20) + 1000 + 5000;
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().bytesCopied, 0u);  // the preflight's report
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].bytesCopied, reports[i - 1].bytesCopied);
        EXPECT_EQ(reports[i].totalBytes, std::optional<std::uint64_t>(total));
    }
    EXPECT_EQ(reports.back().bytesCopied, total);
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("copy/Originals/big.jpg"))), QByteArray(20 << 20, 'b'));

    // Without a preflight the progress carries no total.
    reports.clear();
    options.preflight = false;
    ASSERT_TRUE(platform::copyItem(path(QStringLiteral("source")), path(QStringLiteral("copy2")), options, &error));
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().totalBytes);
    EXPECT_EQ(reports.back().bytesCopied, total);
}

TEST_F(FileCopyProgressTest, CancelledCopyLeavesNoDestination)
{
    makeSourceFolder();
    // Cancelled at the first slice, and (for a single file) in the middle of its data.
    for (const QString& source : {QStringLiteral("source"), QStringLiteral("source/Originals/big.jpg")}) {
        SCOPED_TRACE(source.toStdString());
        const QStringList before = entries();
        int asked = 0;
        CopyOptions options;
        options.isCancelled = [&] { return ++asked > 1; };
        ErrorPtr error;
        EXPECT_FALSE(platform::copyItem(path(source), path(QStringLiteral("copy")), options, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ECANCELED);
        EXPECT_EQ(entries(), before);  // no destination, no hidden leftovers
    }
}

// The statuses that duplicating reads: no room (from the preflight or while
// writing), a missing source, an existing destination.
TEST_F(FileCopyProgressTest, FailuresGiveCarbonStatuses)
{
    makeSourceFolder();
    testsupport::writeFile(path(QStringLiteral("taken")), "x");
    const struct {
        const char* what;
        QString source;
        QString destination;
        std::vector<platform::filesdetail::FileStepFault> faults;
        bool preflight;
        std::int64_t status;
        std::int64_t underlying;
    } cases[] = {
        {"no room in the preflight", QStringLiteral("source"), QStringLiteral("copy"), {{FileStep::Preflight, 0, 0}},
         true, platform::CopyStatusNoRoom, ENOSPC},
        {"no room while writing", QStringLiteral("source"), QStringLiteral("copy"), {{FileStep::CopyData, ENOSPC, 1}},
         false, platform::CopyStatusNoRoom, ENOSPC},
        {"quota while writing", QStringLiteral("source"), QStringLiteral("copy"), {{FileStep::CopyData, EDQUOT, 0}},
         true, platform::CopyStatusNoRoom, EDQUOT},
        {"missing source", QStringLiteral("nothing"), QStringLiteral("copy"), {}, true,
         platform::CopyStatusSourceMissing, ENOENT},
        {"existing destination", QStringLiteral("source"), QStringLiteral("taken"), {}, true,
         platform::CopyStatusDestinationExists, EEXIST},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const QStringList before = entries();
        platform::filesdetail::setFileStepFaultsForTesting(entry.faults);
        CopyOptions options;
        options.preflight = entry.preflight;
        ErrorPtr error;
        EXPECT_FALSE(platform::copyItem(path(entry.source), path(entry.destination), options, &error));
        platform::filesdetail::setFileStepFaultsForTesting({});
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
        EXPECT_EQ(error->code(), entry.status);
        ASSERT_TRUE(error->underlyingError());
        EXPECT_EQ(error->underlyingError()->code(), entry.underlying);
        EXPECT_EQ(entries(), before);
    }
    // Other failures keep their POSIX error.
    platform::filesdetail::setFileStepFaultsForTesting({{FileStep::CopyData, EIO, 0}});
    ErrorPtr error;
    EXPECT_FALSE(platform::copyItem(path(QStringLiteral("source")), path(QStringLiteral("copy")), CopyOptions(),
                                    &error));
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), EIO);
}

// Finder info and forks reach the copy from either store and land in
// whichever the destination takes; a fork the destination cannot fit as an
// attribute (ENOSPC, as ext4 answers above about 4 KB) goes to the companion
// instead of failing the copy.
TEST_F(FileCopyProgressTest, ForksAndFinderInfoTravelBetweenStores)
{
    const QByteArray info = QByteArray("JPEGGKON").leftJustified(platform::FinderInfoSize, '\0');
    const QByteArray fork(20000, 'f');
    const bool attributes = userAttributesSupported();
    const struct {
        const char* what;
        bool sourceInCompanion;
        int destinationRefusal;  // 0: the destination takes attributes
    } cases[] = {
        {"attributes to a disk where the fork does not fit", false, ENOSPC},
        {"attributes to a disk without attributes", false, ENOTSUP},
        {"companion to a disk with attributes", true, 0},
        {"companion to a disk without attributes", true, ENOTSUP},
    };
    int round = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        if (!attributes && !entry.sourceInCompanion)
            continue;
        const QString name = QStringLiteral("case%1").arg(++round);
        ASSERT_TRUE(QDir().mkpath(path(name + QStringLiteral("/library"))));
        const QString item = path(name + QStringLiteral("/library/photo.jpg"));
        testsupport::writeFile(item, "jpeg");
        if (entry.sourceInCompanion)
            platform::filesdetail::setFileStepFaultsForTesting({{FileStep::SetAttribute, ENOTSUP, 0}});
        ASSERT_TRUE(platform::setFinderInfo(item, info, nullptr));
        ASSERT_TRUE(platform::setResourceFork(item, entry.sourceInCompanion ? fork : QByteArray("tiny"), nullptr));
        platform::filesdetail::setFileStepFaultsForTesting({});
        if (!entry.sourceInCompanion) {
            // A fork this size only fits some file systems' attributes: put it there directly.
            (void)platform::setExtendedAttribute(item, QString::fromLatin1(platform::ResourceForkAttributeName), fork,
                                                 nullptr);
        }
        const QByteArray expectedFork = platform::resourceFork(item, nullptr).value_or(QByteArray());
        if (entry.destinationRefusal)
            platform::filesdetail::setFileStepFaultsForTesting({{FileStep::SetAttribute, entry.destinationRefusal, 0}});

        // A single file and the folder holding it.
        for (const QString& copy : {QStringLiteral("/photo copy.jpg"), QStringLiteral("/library copy")}) {
            const QString source =
                copy.startsWith(QStringLiteral("/photo")) ? item : path(name + QStringLiteral("/library"));
            ErrorPtr error;
            ASSERT_TRUE(platform::copyItem(source, path(name + copy), CopyOptions(), &error))
                << error->localizedDescription().toStdString();
            const QString copied = copy.startsWith(QStringLiteral("/photo"))
                ? path(name + copy)
                : path(name + copy + QStringLiteral("/photo.jpg"));
            EXPECT_EQ(platform::finderInfo(copied, nullptr).value_or(QByteArray()), info);
            EXPECT_EQ(platform::resourceFork(copied, nullptr).value_or(QByteArray()), expectedFork);
            EXPECT_EQ(QFile::exists(platform::appleDoublePath(copied)),
                      entry.sourceInCompanion || entry.destinationRefusal != 0);
        }
        platform::filesdetail::setFileStepFaultsForTesting({});
        // The folder copy holds the item and its one companion, nothing more.
        const QStringList copiedEntries = entries(name + QStringLiteral("/library copy"));
        EXPECT_EQ(copiedEntries.contains(QStringLiteral("._photo.jpg")),
                  entry.sourceInCompanion || entry.destinationRefusal != 0);
        EXPECT_TRUE(copiedEntries.contains(QStringLiteral("photo.jpg")));
        EXPECT_LE(copiedEntries.size(), 2);
    }
}

// A companion travels with any kind of item, a link's too, and is copied once.
TEST_F(FileCopyProgressTest, CompanionsOfLinksTravelToo)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere"), path(QStringLiteral("folder/link"))));
    testsupport::writeFile(path(QStringLiteral("folder/._link")), "companion bytes, not ours to read");
    testsupport::writeFile(path(QStringLiteral("folder/._orphan")), "no item of this name");
    ErrorPtr error;
    ASSERT_TRUE(platform::copyItem(path(QStringLiteral("folder")), path(QStringLiteral("copy")), CopyOptions(), &error));
    EXPECT_EQ(entries(QStringLiteral("copy")),
              (QStringList{QStringLiteral("._link"), QStringLiteral("._orphan"), QStringLiteral("link")}));
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("copy/._link"))), QByteArray("companion bytes, not ours to read"));
}
