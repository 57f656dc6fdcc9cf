// Duplicating libraries end to end: the copy reads back as the original, its
// AlbumData.xml and checksum records describe its own files, and whatever
// fails or is cancelled leaves nothing and registers nothing.

#include "DuplicateLibraryTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLFileListing.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRDisk.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRMD5Operation.h"
#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include "Platform/Foundation/PropertyList.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>

using duplicatetest::DuplicateLibraryTest;
using duplicatetest::ScriptedDuplicate;
using platform::ErrorPtr;
using vloperationtest::FakeListItemDelegate;

namespace duplicatelibrarytest {

// What a reading of the library shows of each photo, by id: its name, date,
// GUID and its current image below the library folder.
QStringList snapshotSummary(const std::shared_ptr<VLArchive>& archive, const QString& libraryPath)
{
    QStringList lines;
    for (VLPhoto* photo : archive->photos().value_or(std::vector<VLPhoto*>())) {
        const QString image = photo->image() ? photo->image()->path() : QString();
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(photo->idValue())
                     .arg(photo->name(), photo->guid())
                     .arg(photo->date() ? photo->date()->timeIntervalSinceReferenceDate() : -1.0, 0, 'f', 3)
                     .arg(image.startsWith(libraryPath + u'/') ? image.mid(libraryPath.size()) : image);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The entries that differ between two fingerprints, by relative path.
QStringList changedPaths(const readertest::LibraryFingerprint& copy, const readertest::LibraryFingerprint& original)
{
    QStringList paths;
    for (const QString& line : copy.differencesFrom(original).split(u'\n', Qt::SkipEmptyParts))
        paths << line;
    return paths;
}

std::optional<platform::Date> listedDate(const struct stat& status)
{
    return platform::Date(double(std::int64_t(status.st_mtim.tv_sec) - 978307200) + double(status.st_mtim.tv_nsec) / 1e9);
}

platform::ValueDictionary albumData(const QString& libraryPath)
{
    ErrorPtr error;
    const platform::Value plist =
        platform::readPropertyListFile(libraryPath + QStringLiteral("/AlbumData.xml"), nullptr, &error);
    EXPECT_EQ(error, nullptr);
    return plist.isDictionary() ? plist.dictionary() : platform::ValueDictionary();
}

// What the regular files at and below the folder hold, links not followed.
std::uint64_t bytesOfFilesBelow(const QString& folder)
{
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.toStdString()))
        if (entry.is_regular_file() && !entry.is_symlink())
            total += entry.file_size();
    return total;
}

// Every entry of the folder, hidden ones included.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace duplicatelibrarytest

using namespace duplicatelibrarytest;

// The copy of an iPhoto 8 and an iPhoto 9 library, with a checksum database
// the program's own file listing wrote: it is catalogued, reads back as the
// original, keeps every file's modification time, names its own files in
// AlbumData.xml, and every checksum record is true for its file, the
// rewritten AlbumData.xml included. The notice comes after the success.
TEST_F(DuplicateLibraryTest, theCopyReadsBackAsTheOriginalAndDescribesItsOwnFiles)
{
    const struct
    {
        const char* label;
        fixtures::LibraryDescription description;
    } cases[] = {
        {"iPhoto 8", fixtures::sampleIPhoto8Library()},
        {"iPhoto 9", fixtures::sampleVersion9Library()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        auto description = row.description;
        description.name = QLatin1String(row.label);
        const auto source = catalogued(description);
        ASSERT_TRUE(source);
        VLFileListing listing(source->path());
        listing.setShouldCalculateChecksumBlock([](const QUrl&) { return true; });
        ASSERT_EQ(listing.run(), nullptr);
        const QString destination = copyPath(QStringLiteral("Copy of ") + QLatin1String(row.label));
        const std::size_t noticesBefore = m_notifier->notices().size();

        const auto list = std::make_shared<FakeListItemDelegate>();
        const auto item = runItem(source, destination, list);
        ASSERT_EQ(item->operation()->operationError(), nullptr);
        const auto copy = std::dynamic_pointer_cast<VLLibrary>(item->resultItem());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->path(), VLLibraryIdentity::canonicalPath(destination));
        EXPECT_EQ(cataloguedAt(destination), copy);
        EXPECT_FALSE(source->isBeingUsedByListItem(item));

        // Only AlbumData.xml (rewritten) and the checksum database (its record) differ.
        const auto original = readertest::LibraryFingerprint::of(source->path());
        const auto duplicate = readertest::LibraryFingerprint::of(copy->path());
        EXPECT_EQ(changedPaths(duplicate, original),
                  (QStringList{QStringLiteral("changed: AlbumData.xml"),
                               QStringLiteral("changed: com.quillfen.varn.checksums.db")}))
            << duplicate.differencesFrom(original).toStdString();

        const platform::ValueDictionary rewritten = albumData(copy->path());
        EXPECT_EQ(rewritten.at(QStringLiteral("Archive Path")).toString(), copy->path());
        for (const auto& [key, record] : rewritten.at(QStringLiteral("Master Image List")).dictionary()) {
            for (const QString& pathKey : {QStringLiteral("ImagePath"), QStringLiteral("OriginalPath"), QStringLiteral("ThumbPath")}) {
                const auto found = record.dictionary().find(pathKey);
                if (found != record.dictionary().end()) {
                    EXPECT_TRUE(found->second.toString().startsWith(copy->path() + u'/'))
                        << key.toStdString() << " " << found->second.toString().toStdString();
                }
            }
        }

        // Both read back alike through the library's own reader.
        const auto readOriginal = makeArchive(makeLibrary(source->path(), QStringLiteral("Original")));
        readOriginal->loadWithOperation(VLArchiveLoadOperation::defaultLoadOperationForArchive(readOriginal), nullptr,
                                        0.0f, false, false, true);
        const auto readCopy = makeArchive(makeLibrary(copy->path(), QStringLiteral("Copy")));
        readCopy->loadWithOperation(VLArchiveLoadOperation::defaultLoadOperationForArchive(readCopy), nullptr, 0.0f,
                                    false, false, true);
        const QStringList originalPhotos = snapshotSummary(readOriginal, source->path());
        EXPECT_FALSE(originalPhotos.isEmpty());
        EXPECT_EQ(snapshotSummary(readCopy, copy->path()), originalPhotos);

        // Every record of the copy's checksum database is up to date for its file.
        const auto database = VLChecksumDatabase::create(copy->path());
        ASSERT_EQ(database->openDatabaseForReading(), nullptr);
        ErrorPtr error;
        const auto recorded = database->allRecordedFilePathsWithError(&error);
        ASSERT_TRUE(recorded);
        EXPECT_TRUE(recorded->contains(copy->path() + QStringLiteral("/AlbumData.xml")));
        for (const QString& path : *recorded) {
            struct stat status;
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
            const auto record = database->checksumRecordForFilePath(path, &error);
            ASSERT_TRUE(record) << path.toStdString();
            const std::optional<std::int64_t> size = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)
                ? std::optional<std::int64_t>(status.st_size)
                : std::nullopt;
            EXPECT_TRUE(record->isUpToDateForFileModDate(listedDate(status), size)) << path.toStdString();
            if (S_ISREG(status.st_mode) && !record->checksum().isEmpty()) {
                EXPECT_EQ(record->checksum(), ZRMD5Operation::calculateMD5ForPath(path)) << path.toStdString();
            }
        }
        database->closeDatabase();

        const auto notices = m_notifier->notices();
        ASSERT_EQ(notices.size(), noticesBefore + 1);
        EXPECT_EQ(notices.back().title, QStringLiteral("Library duplication complete"));
        EXPECT_EQ(notices.back().text,
                  QStringLiteral("The library “%1” has been successfully duplicated.").arg(source->name()));
        EXPECT_EQ(notices.back().name, QStringLiteral("Duplicating Library Complete"));
        EXPECT_FALSE(notices.back().sticky);
        // The completion message shown last.
        ASSERT_FALSE(list->shown().empty());
        EXPECT_EQ(list->shown().back().error->code(), 0);
        EXPECT_EQ(list->shown().back().error->localizedRecoverySuggestion(),
                  QStringLiteral("The library “%1” has been sucessfully duplicated").arg(source->name()));
    }
}

// Everything that stops a duplication leaves nothing beside the user's
// libraries, registers nothing and posts no notice: a copy that fails on the
// way (the engine's fault), a full disk, a cancellation during the copy and
// one just after it, an AlbumData.xml that cannot be read, and a destination
// inside the library or the library itself (refused before anything is copied).
TEST_F(DuplicateLibraryTest, aFailedOrCancelledDuplicationLeavesNothing)
{
    using platform::filesdetail::FileStep;
    enum class Expect { PosixIO, NoRoom, Cancelled, BrokenAlbumData, Inside };
    const struct
    {
        const char* label;
        std::vector<platform::filesdetail::FileStepFault> faults;
        bool cancelDuringCopy;
        bool cancelAtLastReport;
        bool breakAlbumData;
        const char* destination;  // relative to the library when it starts with "@"
        Expect expect;
    } cases[] = {
        {"a write fails mid-copy", {{FileStep::CopyData, EIO, 2}}, false, false, false, "Copy", Expect::PosixIO},
        {"the disk is full", {{FileStep::Preflight, ENOSPC}}, false, false, false, "Copy", Expect::NoRoom},
        {"cancelled while copying", {}, true, false, false, "Copy", Expect::Cancelled},
        {"cancelled once copied", {}, false, true, false, "Copy", Expect::Cancelled},
        {"AlbumData.xml does not parse", {}, false, false, true, "Copy", Expect::BrokenAlbumData},
        {"inside the library", {}, false, false, false, "@Backups/Copy", Expect::Inside},
        {"the library itself", {}, false, false, false, "@", Expect::Inside},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        auto description = fixtures::sampleIPhoto8Library();
        description.name = QString::fromLatin1(row.label);
        const auto source = catalogued(description);
        ASSERT_TRUE(source);
        if (row.breakAlbumData)
            testsupport::writeFile(source->albumXMLPath(), fixtures::notAPlistBytes());
        // The lock file iPhoto makes, as the task's lock makes it.
        if (!QFileInfo::exists(source->libraryLockPath()))
            testsupport::writeFile(source->libraryLockPath(), QByteArray());
        const readertest::LibraryFingerprint before = readertest::LibraryFingerprint::of(source->path());
        const QString target = QString::fromLatin1(row.destination);
        const QString destination = target.startsWith(u'@') ? QDir::cleanPath(source->path() + u'/' + target.mid(1))
                                                            : copyPath(target);
        const QStringList copiesBefore = entriesOf(m_folder.filePath(QStringLiteral("Copies")));
        const std::uint32_t cataloguedBefore = m_manager->countOfLibraries();

        const auto task = std::make_shared<ScriptedDuplicate>(source, destination);
        task->faults = row.faults;
        task->onProgress = [&row](ScriptedDuplicate& running, CUFileCopyOperation& copy) {
            const bool copied = copy.totalBytesToCopy() > 0 && copy.lastKnownBytesCopied() == copy.totalBytesToCopy();
            if ((row.cancelDuringCopy && !copied) || (row.cancelAtLastReport && copied))
                running.cancel();
        };
        ASSERT_TRUE(run(task));
        const ErrorPtr error = task->operationError();
        ASSERT_NE(error, nullptr);
        switch (row.expect) {
        case Expect::PosixIO:
            EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
            EXPECT_EQ(error->code(), -36);
            break;
        case Expect::NoRoom: {
            EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
            EXPECT_EQ(error->code(), -1429);
            const auto disk = ZRDisk::diskForFilePath(destination);
            ASSERT_TRUE(disk);
            EXPECT_EQ(error->localizedDescription(),
                      QStringLiteral("The library “%1” could not be duplicated because there is not enough free space "
                                     "on the disk “%2”.")
                          .arg(source->name(), disk->volumeName()));
            const QRegularExpression suggestion(
                QStringLiteral("^(.+) is required but only (.+) is available\\. Please free up additional space on "
                               "the destination drive and try again\\.$"));
            const auto match = suggestion.match(error->localizedRecoverySuggestion());
            ASSERT_TRUE(match.hasMatch()) << error->localizedRecoverySuggestion().toStdString();
            EXPECT_EQ(match.captured(1), ZRStorageSizeFormatter::storageSizeStringForBytes(bytesOfFilesBelow(source->path())));
            break;
        }
        case Expect::Cancelled:
            EXPECT_TRUE(isUserCancelledError(error)) << error->localizedDescription().toStdString();
            break;
        case Expect::BrokenAlbumData:
            EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
            break;
        case Expect::Inside:
            EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
            EXPECT_EQ(error->code(), EINVAL);
            EXPECT_TRUE(error->localizedRecoverySuggestion().contains(destination));
            EXPECT_TRUE(error->localizedRecoverySuggestion().contains(source->path()));
            EXPECT_TRUE(task->copiedTo.isEmpty());
            break;
        }
        EXPECT_EQ(entriesOf(m_folder.filePath(QStringLiteral("Copies"))), copiesBefore);
        EXPECT_EQ(task->duplicatedLibrary(), nullptr);
        EXPECT_EQ(m_manager->countOfLibraries(), cataloguedBefore);
        const readertest::LibraryFingerprint after = readertest::LibraryFingerprint::of(source->path());
        EXPECT_TRUE(after == before) << after.differencesFrom(before).toStdString();
    }
    EXPECT_TRUE(m_notifier->notices().empty());
}
