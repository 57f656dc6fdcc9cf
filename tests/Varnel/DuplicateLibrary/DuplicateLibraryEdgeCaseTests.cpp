// The duplicating task's edge cases: the rewrite of AlbumData.xml, names
// with ":", the progress lines, a copy that cannot be renamed, cancelling
// with confirmation, and a library that another program holds.

#include "DuplicateLibraryTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/PropertyList.h"

#include "support/StandIns/StandInHarness.h"
#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <csignal>
#include <thread>

using duplicatetest::DuplicateLibraryTest;
using duplicatetest::ScriptedDuplicate;
using platform::ErrorPtr;
using vloperationtest::FakeListItemDelegate;

namespace duplicateedgetest {

// The image records of AlbumData.xml by caption.
std::map<QString, platform::ValueDictionary> imageRecords(const QString& libraryPath)
{
    ErrorPtr error;
    const platform::Value plist =
        platform::readPropertyListFile(libraryPath + QStringLiteral("/AlbumData.xml"), nullptr, &error);
    std::map<QString, platform::ValueDictionary> records;
    if (!plist.isDictionary())
        return records;
    for (const auto& [key, record] : plist.dictionary().at(QStringLiteral("Master Image List")).dictionary())
        records[record.dictionary().at(QStringLiteral("Caption")).toString()] = record.dictionary();
    return records;
}

QString stringAt(const platform::ValueDictionary& record, const QString& key)
{
    const auto found = record.find(key);
    return found == record.end() ? QString() : found->second.toString();
}

// A photo whose files are the ones given.
fixtures::Photo photoWithFiles(const fixtures::Photo& like, fixtures::Id id, const QString& caption,
                               std::vector<fixtures::ImageFile> files)
{
    fixtures::Photo photo = like;
    photo.id = id;
    photo.name = caption;
    photo.guid.clear();
    photo.filename.clear();
    photo.keywords.clear();
    photo.faces.clear();
    photo.files = std::move(files);
    return photo;
}

} // namespace duplicateedgetest

using namespace duplicateedgetest;

// The rewrite of AlbumData.xml: with "Archive Path" /A/Lib, a record inside
// gets the copy's folder in each of its paths and a record whose image lies
// elsewhere keeps its paths; an "Archive Path" that is already the copy's is
// not written; a library without AlbumData.xml has nothing to rewrite; one
// that does not parse is an error.
TEST_F(DuplicateLibraryTest, theRewriteMovesOnlyThePathsInsideTheOldLibrary)
{
    auto description = fixtures::sampleIPhoto8Library();
    description.albumData.archivePath = QStringLiteral("/A/Lib");
    const fixtures::Photo& like = description.photos.front();
    fixtures::ImageFile outside = fixtures::ImageFile::current(QStringLiteral("/Other/x.jpg"));
    outside.aliasPath = QStringLiteral("Originals/2011/Other/x.jpg.alias");
    outside.present = false;
    description.photos.push_back(photoWithFiles(
        like, 901, QStringLiteral("Inside"),
        {fixtures::ImageFile::current(QStringLiteral("Masters/x.jpg")),
         fixtures::ImageFile::thumbnail(QStringLiteral("Data/x.jpg"))}));
    description.photos.push_back(photoWithFiles(like, 902, QStringLiteral("Outside"), {outside}));
    const QString library = buildLibrary(description).path;
    ASSERT_EQ(stringAt(imageRecords(library)[QStringLiteral("Inside")], QStringLiteral("ImagePath")),
              QStringLiteral("/A/Lib/Masters/x.jpg"));

    bool changed = false;
    ErrorPtr error;
    ASSERT_TRUE(VLDuplicateLibraryOperation::updateAlbumDataFileInLibrary(library, &changed, &error));
    EXPECT_TRUE(changed);
    auto records = imageRecords(library);
    EXPECT_EQ(stringAt(records[QStringLiteral("Inside")], QStringLiteral("ImagePath")), library + QStringLiteral("/Masters/x.jpg"));
    EXPECT_EQ(stringAt(records[QStringLiteral("Inside")], QStringLiteral("ThumbPath")), library + QStringLiteral("/Data/x.jpg"));
    EXPECT_FALSE(records[QStringLiteral("Inside")].contains(QStringLiteral("OriginalPath")));
    EXPECT_EQ(stringAt(records[QStringLiteral("Outside")], QStringLiteral("ImagePath")), QStringLiteral("/Other/x.jpg"));
    for (const auto& [caption, record] : records)
        EXPECT_FALSE(stringAt(record, QStringLiteral("ImagePath")).startsWith(QStringLiteral("/A/Lib"))) << caption.toStdString();

    // Already right: nothing is written.
    const QByteArray written = testsupport::readFile(library + QStringLiteral("/AlbumData.xml"));
    const QDateTime writtenAt = QFileInfo(library + QStringLiteral("/AlbumData.xml")).lastModified();
    ASSERT_TRUE(VLDuplicateLibraryOperation::updateAlbumDataFileInLibrary(library, &changed, &error));
    EXPECT_FALSE(changed);
    EXPECT_EQ(testsupport::readFile(library + QStringLiteral("/AlbumData.xml")), written);
    EXPECT_EQ(QFileInfo(library + QStringLiteral("/AlbumData.xml")).lastModified(), writtenAt);

    // A file that does not parse is an error; no file is nothing to do.
    testsupport::writeFile(library + QStringLiteral("/AlbumData.xml"), fixtures::notAPlistBytes());
    EXPECT_FALSE(VLDuplicateLibraryOperation::updateAlbumDataFileInLibrary(library, &changed, &error));
    EXPECT_NE(error, nullptr);
    EXPECT_FALSE(changed);
    QFile::remove(library + QStringLiteral("/AlbumData.xml"));
    EXPECT_TRUE(VLDuplicateLibraryOperation::updateAlbumDataFileInLibrary(library, &changed, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(changed);
}

// A name with ":" is copied under the name with "-" (the first free one in
// the folder) and then given the chosen name; what had the "-" name stays.
TEST_F(DuplicateLibraryTest, aNameWithAColonIsCopiedUnderADashAndRenamed)
{
    const auto source = catalogued(fixtures::sampleIPhoto8Library());
    ASSERT_TRUE(source);
    const struct
    {
        const char* chosen;
        bool dashNameTaken;
        const char* copiedAs;
    } cases[] = {
        {"Trip: 2012", false, "Trip- 2012"},
        {"Trip: 2013", true, "Trip- 2013 2"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.chosen);
        const QString destination = copyPath(QString::fromUtf8(row.chosen));
        QString taken = QString::fromUtf8(row.chosen).replace(u':', u'-');
        if (row.dashNameTaken)
            QDir().mkpath(copyPath(taken));
        const auto task = std::make_shared<ScriptedDuplicate>(source, destination);
        ASSERT_TRUE(run(task));
        ASSERT_EQ(task->operationError(), nullptr);
        EXPECT_EQ(task->copiedTo, QStringList{copyPath(QString::fromUtf8(row.copiedAs))});
        EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/AlbumData.xml")).isFile());
        EXPECT_FALSE(QFileInfo::exists(copyPath(QString::fromUtf8(row.copiedAs))));
        EXPECT_EQ(task->finalLibraryPath(), destination);
        EXPECT_EQ(task->duplicatedLibrary()->path(), VLLibraryIdentity::canonicalPath(destination));
        if (row.dashNameTaken) {
            EXPECT_TRUE(QDir(copyPath(taken)).isEmpty());
        }
        EXPECT_EQ(imageRecords(destination).begin()->second.at(QStringLiteral("ImagePath")).toString().left(destination.size()),
                  task->duplicatedLibrary()->path());
    }
}

// A copy that cannot be given its chosen name stays, registered, under the
// name it was made with; the log and the completion message say where.
TEST_F(DuplicateLibraryTest, aCopyThatCannotBeRenamedIsReportedWhereItIs)
{
    const auto source = catalogued(fixtures::sampleIPhoto8Library());
    ASSERT_TRUE(source);
    const QString destination = copyPath(QStringLiteral("Trip: 2012"));
    const QString madeAs = copyPath(QStringLiteral("Trip- 2012"));
    const auto task = std::make_shared<ScriptedDuplicate>(source, destination);
    // Something takes the chosen name while the copy is made.
    task->onProgress = [destination](ScriptedDuplicate&, CUFileCopyOperation&) {
        if (!QFileInfo::exists(destination))
            testsupport::writeFile(destination, "in the way");
    };
    ASSERT_TRUE(run(task));
    ASSERT_EQ(task->operationError(), nullptr);
    EXPECT_EQ(task->finalLibraryPath(), madeAs);
    EXPECT_EQ(task->duplicatedLibrary()->path(), VLLibraryIdentity::canonicalPath(madeAs));
    EXPECT_EQ(cataloguedAt(madeAs), task->duplicatedLibrary());
    EXPECT_TRUE(QFileInfo(madeAs + QStringLiteral("/AlbumData.xml")).isFile());
    EXPECT_EQ(testsupport::readFile(destination), QByteArray("in the way"));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("stays at ") + madeAs).size(), 1) << m_log->lines().join(u'\n').toStdString();

    const auto item = VLDuplicateLibraryListItem::create(source, destination);
    item->setDuplicateLibraryOperation(task);
    EXPECT_TRUE(item->localizedCompletionMessage().contains(madeAs)) << item->localizedCompletionMessage().toStdString();
}

// Progress: every report becomes the progress message; the first goes to the
// task log, a second within the interval does not, one after it does.
TEST_F(DuplicateLibraryTest, progressLinesReachTheLogAtMostOncePerInterval)
{
    auto description = fixtures::sampleIPhoto8Library();
    description.name = QStringLiteral("Holidays");
    const auto source = catalogued(description);
    ASSERT_TRUE(source);
    const auto task = std::make_shared<VLDuplicateLibraryOperation>(source, copyPath(QStringLiteral("Backup")));
    task->setLogger(readertest::recordingLogger(m_log, false));
    EXPECT_EQ(task->logProgressInterval(), 5.0);
    EXPECT_EQ(task->lastLogTimeInterval(), 0.0);
    CUFileCopyOperation copy(source->path(), copyPath(QStringLiteral("Backup")), 0);
    copy.setTotalBytesToCopy(4096);

    const struct
    {
        std::int64_t bytes;
        double secondsSinceLastLine;  // negative: leave the last line's time as it is
        bool logged;
    } reports[] = {
        {0, -1, true},
        {1024, -1, false},
        {2048, 6.0, true},
        {4096, 1.0, false},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.bytes);
        if (report.secondsSinceLastLine >= 0)
            task->setLastLogTimeInterval(platform::Date::now().timeIntervalSinceReferenceDate() - report.secondsSinceLastLine);
        copy.setLastKnownBytesCopied(report.bytes);
        const QString message = QStringLiteral("Copying “Holidays” to “Backup”: %1 of %2")
                                    .arg(ZRStorageSizeFormatter::storageSizeStringForBytes(std::uint64_t(report.bytes)),
                                         ZRStorageSizeFormatter::storageSizeStringForBytes(4096));
        task->fileCopyOperationDidUpdate(copy);
        EXPECT_EQ(m_log->linesContaining(message).size(), report.logged ? 1 : 0) << m_log->lines().join(u'\n').toStdString();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return task->progressMessage() == message; }, vloperationtest::Patience));
    }
    // No interval, no lines.
    task->setLogProgressInterval(0);
    task->setLastLogTimeInterval(0);
    m_log->clear();
    task->fileCopyOperationDidUpdate(copy);
    EXPECT_TRUE(m_log->linesContaining(QStringLiteral("Copying")).isEmpty());
}

// Cancelling the task asks first (1603); "Cancel" ends it with the user's
// cancellation, leaving no copy and posting no notice. The task is held at
// the library's lock, which another program has, until then.
TEST_F(DuplicateLibraryTest, cancellingAsksForConfirmationFirst)
{
    const auto source = catalogued(fixtures::sampleIPhoto8Library());
    ASSERT_TRUE(source);
    duplicatetest::ForeignLibraryLock held(source->libraryLockPath());
    const auto list = std::make_shared<FakeListItemDelegate>([](const ErrorPtr& error) -> QString {
        return error->code() == VLCancelConfirmationError ? QStringLiteral("Cancel Library Duplication") : QString();
    });
    const QString destination = copyPath(QStringLiteral("Copy"));
    const auto item = VLDuplicateLibraryListItem::create(source, destination);
    EXPECT_TRUE(item->canCancel());
    EXPECT_EQ(item->name(), QStringLiteral("Duplicating “%1”").arg(source->name()));
    EXPECT_EQ(item->groupIdentifier(), QStringLiteral("Operations"));
    EXPECT_TRUE(item->logIPhotoOpenQuit());
    EXPECT_FALSE(item->icon().isNull()) << "the bundle's image \"duplicate_library\"";
    item->setDelegate(list);
    item->startDuplicatingLibrary();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return list->pendingCount() == 1; }, vloperationtest::Patience));
    EXPECT_EQ(list->shown().back().error->code(), VLDuplicateLibraryOpenError);

    bool cancelled = false;
    item->cancelWithUserConfirmation(true, [&](bool done) { cancelled = done; });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return cancelled; }, vloperationtest::Patience));
    const auto shown = list->shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1].error->code(), VLCancelConfirmationError);
    // The open question about the lock ends the way the user chose.
    list->answer(QStringLiteral("Cancel"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, vloperationtest::Patience));
    pump();
    EXPECT_TRUE(isUserCancelledError(item->operation()->operationError()));
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_EQ(item->resultItem(), nullptr);
    EXPECT_EQ(m_manager->countOfLibraries(), 1u);
    EXPECT_TRUE(m_notifier->notices().empty());
}

// iPhoto has the library open and holds its lock: the task asks (1102,
// "Quit iPhoto" / "Cancel"); "Quit iPhoto" quits it, and the copy is made
// once the lock is free.
TEST_F(DuplicateLibraryTest, aLibraryOpenInIPhotoIsCopiedOnceIPhotoHasQuit)
{
    if (const QString problem = standinharness::sessionBusProblem(); !problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    const auto source = catalogued(fixtures::sampleVersion9Library());
    ASSERT_TRUE(source);
    fixtures::writeUserPreferences(
        {{QStringLiteral("com.apple.iPhoto"), fixtures::PlistForm::Xml,
          {{QStringLiteral("RootDirectory"), platform::Value(source->path())}}}},
        m_folder.filePath(QStringLiteral("user")));
    standinharness::InstalledStandIn iPhoto(QStringLiteral("iPhoto"), QStringLiteral("9.4.3"));
    ASSERT_EQ(iPhoto.start(), QString());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return source->isInUse(); }, vloperationtest::Patience));

    std::vector<QStringList> offered;
    const auto list = std::make_shared<FakeListItemDelegate>([&](const ErrorPtr& error) -> QString {
        if (error->code() != VLDuplicateLibraryOpenError)
            return QString();
        offered.push_back(error->localizedRecoveryOptions());
        return QStringLiteral("Quit iPhoto");
    });
    const QString destination = copyPath(QStringLiteral("Copy"));
    const auto item = runItem(source, destination, list);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], (QStringList{QStringLiteral("Quit iPhoto"), QStringLiteral("Cancel")}));
    EXPECT_EQ(item->operation()->operationError(), nullptr)
        << item->operation()->operationError()->localizedDescription().toStdString();
    EXPECT_TRUE(iPhoto.run().waitForExit(20000));
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/AlbumData.xml")).isFile());
    EXPECT_TRUE(item->resultItem());
    EXPECT_EQ(m_notifier->notices().size(), 1u);
}

// A Varnel killed in the middle of a copy leaves the original as it was and
// nothing under the chosen name; the next duplication to that path succeeds.
// The copy is made by this program started again as a child, which stops at
// its first progress report until it is killed.
TEST_F(DuplicateLibraryTest, aDuplicationKilledMidCopyLeavesTheOriginalAndAllowsAnother)
{
    const QByteArray childSource = qgetenv("VARNEL_DUPLICATE_CHILD_SOURCE");
    if (!childSource.isEmpty()) {
        const QString marker = qEnvironmentVariable("VARNEL_DUPLICATE_CHILD_MARKER");
        const auto task = std::make_shared<ScriptedDuplicate>(VLLibrary::create(QString::fromUtf8(childSource)),
                                                              qEnvironmentVariable("VARNEL_DUPLICATE_CHILD_DESTINATION"));
        task->onProgress = [marker](ScriptedDuplicate&, CUFileCopyOperation&) {
            testsupport::writeFile(marker, "copying");
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        };
        (void)run(task);
        FAIL() << "the child was not killed";
        return;
    }

    const auto source = catalogued(fixtures::sampleVersion9Library());
    ASSERT_TRUE(source);
    if (!QFileInfo::exists(source->libraryLockPath()))
        testsupport::writeFile(source->libraryLockPath(), QByteArray());
    const readertest::LibraryFingerprint before = readertest::LibraryFingerprint::of(source->path());
    const QString destination = copyPath(QStringLiteral("Copy"));
    const QString marker = m_folder.filePath(QStringLiteral("copying"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNEL_DUPLICATE_CHILD_SOURCE"), source->path());
    environment.insert(QStringLiteral("VARNEL_DUPLICATE_CHILD_DESTINATION"), destination);
    environment.insert(QStringLiteral("VARNEL_DUPLICATE_CHILD_MARKER"), marker);
    // The child shares this bus: a bus of its own would outlive it.
    environment.insert(QStringLiteral("VARNEL_KEEP_SESSION_BUS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DuplicateLibraryTest.aDuplicationKilledMidCopyLeavesTheOriginalAndAllowsAnother")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return QFileInfo::exists(marker); }, vloperationtest::Patience))
        << child.readAllStandardOutput().toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(20000));

    const readertest::LibraryFingerprint after = readertest::LibraryFingerprint::of(source->path());
    EXPECT_TRUE(after == before) << after.differencesFrom(before).toStdString();
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_EQ(m_manager->countOfLibraries(), 1u);

    const auto again = std::make_shared<VLDuplicateLibraryOperation>(source, destination);
    ASSERT_TRUE(run(again));
    EXPECT_EQ(again->operationError(), nullptr);
    EXPECT_EQ(cataloguedAt(destination), again->duplicatedLibrary());
    const auto copy = readertest::LibraryFingerprint::of(destination);
    EXPECT_EQ(copy.entryCount(), after.entryCount());
}
