// Archiving a library's data files over fixture libraries, each archive read
// back with "tar -tjf". What is checked:
//  - the archive's members as one table: relative to the library; the
//    default set of an iPhoto 8 and of an iPhoto 9 library (each lacking the
//    other's databases); a data file gone beforehand; one file given relative
//    and absolute; the AlbumData.xml narrowing on a library without checksum
//    database (the listing makes it first); no listing (none made); entries
//    outside the library left out with a log line, "-rf" passed as "./-rf";
//  - never overwriting: "My Photos.tar.bz2" exists, the task writes
//    "My Photos 2.tar.bz2", then "My Photos 3.tar.bz2", and reveals those;
//  - failures as a table: tar's exit status as the error's code with the
//    library path and status in its text, nothing revealed, nothing left;
//  - a cancellation while tar packs a 200 MB file (tar held at a checkpoint
//    by the test, not by timing): tar stopped, the cancellation error, no
//    partial file; the progress showing only its two messages, no percentage;
//  - the archive names made from crafted library names stay plain files of
//    the folder, and the numbered names;
//  - the listing run first digests only files below the image folders;
//  - the row's confirmed cancellation while tar runs: the task waits for the
//    answer, then writes its archive or leaves nothing.

#include "Varnel/Source/Support/VLArchiveFileNames.h"
#include "Varnel/Source/Support/VLArchiveFilesListItem.h"
#include "Varnel/Source/Support/VLArchiveFilesOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"

#include "Varnel/Catalogue/VLOperationTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/StandardPaths.h"

#include "support/TestSupport.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>

namespace vlarchivefilesoperationtest {

using namespace std::chrono_literals;

const QString ChecksumDatabaseName = QStringLiteral("com.quillfen.varn.checksums.db");

// The members "tar -tjf" lists, sorted; "<unreadable: ...>" when tar cannot read it.
QStringList membersOf(const QString& archive)
{
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-tjf"), archive});
    if (!tar.waitForFinished(60000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return {QStringLiteral("<unreadable: %1>").arg(QString::fromLocal8Bit(tar.readAllStandardError()))};
    QStringList members = QString::fromUtf8(tar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    members.sort();
    return members;
}

// Everything in the folder, hidden names included.
QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A tar that halts at its first checkpoint (after 1000 records, 10 MB in)
// until the test releases it, so that "tar is running" is an event the test
// waits for; every later checkpoint passes. Released when it goes.
class HeldTar
{
public:
    explicit HeldTar(const QString& folder)
        : m_script(folder + QStringLiteral("/held-tar"))
        , m_held(folder + QStringLiteral("/tar-held"))
        , m_release(folder + QStringLiteral("/tar-release"))
    {
        testsupport::writeFile(
            m_script, QStringLiteral("#!/bin/sh\nexec /usr/bin/tar --checkpoint=1000 "
                                     "'--checkpoint-action=exec=touch \"%1\"; "
                                     "while [ -d \"%3\" ] && [ ! -e \"%2\" ]; do sleep 0.05; done; rm -f \"%1\"' "
                                     "\"$@\"\n")
                          .arg(m_held, m_release, folder)
                          .toUtf8());
        QFile::setPermissions(m_script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        VLArchiveFilesOperation::setTarPathForTesting(m_script);
    }
    // Waits for a held checkpoint to leave: it keeps tar's pipe to bzip2 open.
    ~HeldTar()
    {
        release();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !QFileInfo::exists(m_held); }, vloperationtest::Patience));
        VLArchiveFilesOperation::setTarPathForTesting(QString());
    }
    HeldTar(const HeldTar&) = delete;
    HeldTar& operator=(const HeldTar&) = delete;

    bool waitUntilHeld() const
    {
        return platform::runMainLoopUntil([&] { return QFileInfo::exists(m_held); }, vloperationtest::Patience);
    }
    void release() { testsupport::writeFile(m_release, QByteArray()); }

private:
    QString m_script;
    QString m_held;
    QString m_release;
};

class ArchiveFilesTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        VLArchiveFilesOperation::setRevealerForTesting([this](const QString& path) {
            std::lock_guard lock(m_mutex);
            m_revealed << path;
        });
        QDir().mkpath(desktop());
    }
    void TearDown() override
    {
        VLArchiveFilesOperation::setRevealerForTesting(nullptr);
        VLArchiveFilesOperation::setTarPathForTesting(QString());
        ReaderTest::TearDown();
    }

    QString desktop() const { return m_folder.filePath(QStringLiteral("Desktop")); }

    QStringList revealed()
    {
        std::lock_guard lock(m_mutex);
        return m_revealed;
    }

    // The description built in its own folder below the test's, renamed.
    QString build(fixtures::LibraryDescription description, const QString& name)
    {
        description.name = name;
        const QString folder = m_folder.filePath(QStringLiteral("Libraries"));
        QDir().mkpath(folder);
        return fixtures::LibraryBuilder::build(description, folder).path;
    }

    std::shared_ptr<VLArchiveFilesOperation> task(const QString& libraryPath, const QString& fileName)
    {
        return std::make_shared<VLArchiveFilesOperation>(makeLibrary(libraryPath, QFileInfo(libraryPath).baseName()),
                                                         QDir(desktop()).filePath(fileName));
    }

    std::mutex m_mutex;
    QStringList m_revealed;
};

} // namespace vlarchivefilesoperationtest

using namespace vlarchivefilesoperationtest;

// What each archive holds, one row per case; every row's task succeeds,
// writes its destination and reveals it.
TEST_F(ArchiveFilesTest, membersAreTheExistingEntriesRelativeToTheLibrary)
{
    struct Row {
        const char* why;
        std::function<QString()> library;
        // Changes the task before it runs; answers the members expected.
        std::function<QStringList(VLArchiveFilesOperation& task, const QString& library)> prepare;
        // Further checks once it has run.
        std::function<void(const QString& library, const std::shared_ptr<vloperationtest::LineCapture>& log)> after;
    };
    int built = 0;
    const auto iPhoto8 = [&] { return build(fixtures::sampleIPhoto8Library(), QStringLiteral("Eight %1").arg(++built)); };
    const auto iPhoto9 = [&] { return build(fixtures::sampleVersion9Library(), QStringLiteral("Nine %1").arg(++built)); };
    const QStringList iPhoto8DataFiles{QStringLiteral("AlbumData.xml"), QStringLiteral("Info.plist"),
                                       QStringLiteral("com.apple.iPhoto.plist"), QStringLiteral("face.db"),
                                       QStringLiteral("face_blob.db"), QStringLiteral("iPhotoAux.db"),
                                       QStringLiteral("iPhotoMain.db")};
    const std::vector<Row> rows{
        {"the default set of an iPhoto 8 library: its data files and the listing's checksum database, no image "
         "folders, no iPhoto 9 or Aperture databases",
         iPhoto8,
         [&](VLArchiveFilesOperation&, const QString&) { return iPhoto8DataFiles + QStringList{ChecksumDatabaseName}; },
         nullptr},
        {"the default set of an iPhoto 9 library, which lacks iPhoto 8's databases",
         iPhoto9,
         [](VLArchiveFilesOperation&, const QString&) {
             return QStringList{QStringLiteral("AlbumData.xml"),
                                QStringLiteral("Database/apdb/Faces.db"),
                                QStringLiteral("Database/apdb/History.apdb"),
                                QStringLiteral("Database/apdb/ImageProxies.apdb"),
                                QStringLiteral("Database/apdb/Library.apdb"),
                                QStringLiteral("Database/apdb/Properties.apdb"),
                                QStringLiteral("Info.plist"),
                                QStringLiteral("ProjectDBVersion.plist"),
                                ChecksumDatabaseName};
         },
         nullptr},
        {"a data file gone before the task: left out, the others packed",
         iPhoto8,
         [&](VLArchiveFilesOperation&, const QString& library) {
             EXPECT_TRUE(QFile::remove(library + QStringLiteral("/AlbumData.xml")));
             EXPECT_TRUE(QFile::remove(library + QStringLiteral("/face_blob.db")));
             QStringList expected = iPhoto8DataFiles + QStringList{ChecksumDatabaseName};
             expected.removeAll(QStringLiteral("AlbumData.xml"));
             expected.removeAll(QStringLiteral("face_blob.db"));
             return expected;
         },
         nullptr},
        {"one file given relative, absolute and with a doubled slash: one member",
         iPhoto8,
         [](VLArchiveFilesOperation& task, const QString& library) {
             task.setIncludeFileListing(false);
             task.setFilenames({QStringLiteral("AlbumData.xml"), library + QStringLiteral("/AlbumData.xml"),
                                library + QStringLiteral("//AlbumData.xml")});
             return QStringList{QStringLiteral("AlbumData.xml")};
         },
         nullptr},
        {"narrowed to AlbumData.xml and the checksum database of a library that had none: the listing makes it "
         "before tar packs it",
         iPhoto9,
         [](VLArchiveFilesOperation& task, const QString& library) {
             EXPECT_FALSE(QFileInfo::exists(library + u'/' + ChecksumDatabaseName));
             task.setFilenames({task.libraryToArchive()->albumXMLPath(), task.libraryToArchive()->checksumDatabasePath()});
             return QStringList{QStringLiteral("AlbumData.xml"), ChecksumDatabaseName};
         },
         nullptr},
        {"without the listing: straight to tar, no checksum database made or packed",
         iPhoto8,
         [&](VLArchiveFilesOperation& task, const QString& library) {
             EXPECT_TRUE(QFile::remove(library + u'/' + ChecksumDatabaseName));
             task.setIncludeFileListing(false);
             return iPhoto8DataFiles;
         },
         [](const QString& library, const std::shared_ptr<vloperationtest::LineCapture>&) {
             EXPECT_FALSE(QFileInfo::exists(library + u'/' + ChecksumDatabaseName));
         }},
        {"entries outside the library (absolute, climbing out with \"..\") left out with a log line each; a "
         "member beginning with \"-\" passed as \"./-rf\", so tar packs it instead of reading an option",
         iPhoto8,
         [&](VLArchiveFilesOperation& task, const QString& library) {
             task.setIncludeFileListing(false);
             const QString outside = m_folder.filePath(QStringLiteral("Libraries/outside.txt"));
             testsupport::writeFile(outside, "not the library's");
             testsupport::writeFile(library + QStringLiteral("/-rf"), "a file named like an option");
             task.setFilenames({outside, QStringLiteral("../outside.txt"), QStringLiteral("Originals/../../outside.txt"),
                                library + QStringLiteral("/../outside.txt"), QStringLiteral("-rf"),
                                library + QStringLiteral("/-rf")});
             return QStringList{QStringLiteral("./-rf")};
         },
         [](const QString&, const std::shared_ptr<vloperationtest::LineCapture>& log) {
             EXPECT_EQ(log->count(QStringLiteral("Skipping entry outside the library")), 4) << log->lines().join(u'\n').toStdString();
         }},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const QString library = row.library();
        const QString name = QStringLiteral("Row %1.tar.bz2").arg(++index);
        const auto operation = task(library, name);
        auto log = std::make_shared<vloperationtest::LineCapture>();
        operation->setLogger(vloperationtest::capturingLogger(log));
        QStringList expected = row.prepare(*operation, library);
        expected.sort();
        ASSERT_TRUE(vloperationtest::runToEnd(operation));
        ASSERT_EQ(operation->operationError(), nullptr) << operation->operationError()->localizedDescription().toStdString();
        const QString archive = QDir(desktop()).filePath(name);
        EXPECT_EQ(operation->archivePath(), archive);
        EXPECT_EQ(membersOf(archive), expected);
        EXPECT_EQ(revealed().last(), archive);
        if (row.after)
            row.after(library, log);
        // Image folders never go in.
        for (const QString& member : membersOf(archive))
            EXPECT_FALSE(member.startsWith(QStringLiteral("Originals")) || member.startsWith(QStringLiteral("Masters")))
                << member.toStdString();
    }
    // Nothing but the archives was left on the desktop.
    QStringList written;
    for (int i = 1; i <= index; ++i)
        written << QStringLiteral("Row %1.tar.bz2").arg(i);
    written.sort();
    EXPECT_EQ(entriesOf(desktop()), written);
}

// An archive of that name exists: it is left as it was and the task takes the
// first free numbered name, the number before ".tar.bz2", and reveals that.
TEST_F(ArchiveFilesTest, anExistingArchiveIsNeverOverwritten)
{
    const QString library = build(fixtures::sampleIPhoto8Library(), QStringLiteral("My Photos"));
    const QString existing = QDir(desktop()).filePath(QStringLiteral("My Photos.tar.bz2"));
    testsupport::writeFile(existing, "an archive the user keeps");
    for (const QString& expected : {QStringLiteral("My Photos 2.tar.bz2"), QStringLiteral("My Photos 3.tar.bz2")}) {
        SCOPED_TRACE(expected.toStdString());
        const auto operation = task(library, QStringLiteral("My Photos.tar.bz2"));
        operation->setIncludeFileListing(false);
        ASSERT_TRUE(vloperationtest::runToEnd(operation));
        ASSERT_EQ(operation->operationError(), nullptr);
        const QString written = QDir(desktop()).filePath(expected);
        EXPECT_EQ(operation->archivePath(), written);
        EXPECT_EQ(revealed().last(), written);
        EXPECT_TRUE(membersOf(written).contains(QStringLiteral("AlbumData.xml")));
    }
    EXPECT_EQ(testsupport::readFile(existing), QByteArray("an archive the user keeps"));
    EXPECT_EQ(entriesOf(desktop()), (QStringList{QStringLiteral("My Photos 2.tar.bz2"), QStringLiteral("My Photos 3.tar.bz2"),
                                                 QStringLiteral("My Photos.tar.bz2")}));
}

// tar failing, one row per cause: the error is in the POSIX domain with
// tar's exit status as its code and names the library's path and the
// status; nothing is revealed and nothing is left at the destination.
TEST_F(ArchiveFilesTest, tarFailingGivesItsStatusAndLeavesNothing)
{
    const QString library = build(fixtures::sampleIPhoto8Library(), QStringLiteral("Failing"));
    struct Row {
        const char* why;
        QString destinationFolder;
        // A stand-in for tar, or none for the real one.
        QByteArray tarScript;
        int status;
        bool needsUnprivilegedUser = false;
    };
    const QString readOnly = m_folder.filePath(QStringLiteral("ReadOnly"));
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const std::vector<Row> rows{
        {"a read-only destination folder: tar cannot create the archive", readOnly, {}, 2, true},
        {"a destination folder that does not exist", m_folder.filePath(QStringLiteral("Gone")), {}, 2},
        {"tar ends with status 3 after writing part of the archive: the partial file goes",
         desktop(), "#!/bin/sh\nprintf partial > \"$5\"\nexit 3\n", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        if (row.needsUnprivilegedUser && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] \"" << row.why << "\": root writes into a read-only folder" << std::endl;
            continue;
        }
        const QString script = m_folder.filePath(QStringLiteral("failing-tar"));
        if (!row.tarScript.isEmpty()) {
            testsupport::writeFile(script, row.tarScript);
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            VLArchiveFilesOperation::setTarPathForTesting(script);
        }
        const QStringList before = revealed();
        const auto operation = std::make_shared<VLArchiveFilesOperation>(makeLibrary(library, QStringLiteral("Failing")),
                                                                         row.destinationFolder + QStringLiteral("/Failing.tar.bz2"));
        operation->setIncludeFileListing(false);
        ASSERT_TRUE(vloperationtest::runToEnd(operation));
        VLArchiveFilesOperation::setTarPathForTesting(QString());
        const platform::ErrorPtr error = operation->operationError();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(error->code(), row.status);
        EXPECT_EQ(error->localizedDescription(),
                  QStringLiteral("An error occurred when creating the archive for %1 (%2)").arg(library).arg(row.status));
        EXPECT_TRUE(operation->archivePath().isNull());
        EXPECT_EQ(revealed(), before);
        EXPECT_EQ(entriesOf(row.destinationFolder), QStringList());
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A cancellation while tar packs a 200 MB file (sparse, made here): tar is
// held at its first checkpoint, 10 MB in, until the cancellation; it is
// stopped, the task ends with the cancellation error, no partial file stays
// and nothing is revealed. Meanwhile the progress showed only its two
// messages, the second while tar ran, and never a percentage.
TEST_F(ArchiveFilesTest, cancellingStopsTarAndLeavesNoPartialFile)
{
    const QString library = build(fixtures::sampleIPhoto8Library(), QStringLiteral("Large"));
    {
        QFile large(library + QStringLiteral("/Large.data"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(200LL * 1024 * 1024));
    }
    HeldTar tar(m_folder.path());
    const auto operation = task(library, QStringLiteral("Large.tar.bz2"));
    operation->addFilename(QStringLiteral("Large.data"));

    // Progress messages reach the main thread; the percentage flag may be
    // set on the worker.
    QStringList messages;
    std::atomic<bool> everKnewPercent{false};
    const auto messageToken = platform::observe(*operation, QStringLiteral("progressMessage"), {},
                                                [&](platform::Object&, const platform::KeyValueChange&) {
                                                    messages << operation->progressMessage();
                                                });
    const auto percentToken = platform::observe(*operation, QStringLiteral("knowsPercentComplete"), {},
                                                [&](platform::Object&, const platform::KeyValueChange&) {
                                                    everKnewPercent = everKnewPercent || operation->knowsPercentComplete();
                                                });
    operation->startInBackground();
    ASSERT_TRUE(tar.waitUntilHeld());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return operation->progressMessage() == QStringLiteral("Compressing library data files…"); },
        vloperationtest::Patience));
    // tar has begun writing under a hidden name; nothing carries the archive's.
    EXPECT_FALSE(QFileInfo::exists(QDir(desktop()).filePath(QStringLiteral("Large.tar.bz2"))));
    EXPECT_EQ(entriesOf(desktop()).size(), 1);

    operation->cancel();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return operation->isFinished(); }, vloperationtest::Patience));
    const platform::ErrorPtr error = operation->operationError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ZRErrorDomain);
    EXPECT_EQ(error->code(), ZRUserCancelledErrorCode);
    EXPECT_EQ(entriesOf(desktop()), QStringList());
    EXPECT_TRUE(revealed().isEmpty());
    for (const QString& message : messages)
        EXPECT_TRUE(message == QStringLiteral("Creating file listing…") || message == QStringLiteral("Compressing library data files…"))
            << message.toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("Compressing library data files…"));
    EXPECT_FALSE(everKnewPercent);
    EXPECT_FALSE(operation->knowsPercentComplete());
    EXPECT_EQ(operation->percentComplete(), 0.0f);
}

// Archive names made from library names, crafted ones included: each is one
// plain, visible file name ("/" never leaves the folder, no leading dot),
// with the extension "tar.bz2"; and the numbered forms.
TEST(ArchiveFileNames, namesStayPlainFilesOfTheFolder)
{
    const struct {
        const char* libraryName;
        const char* fileName;
    } names[] = {
        {"My Photos", "My Photos.tar.bz2"},
        {"../Evil/x", ":Evil:x.tar.bz2"},            // no climbing out, no folder
        {".hidden", "hidden.tar.bz2"},               // visible on the desktop
        {"...", "Library.tar.bz2"},                  // nothing left but dots
        {"", "Library.tar.bz2"},
        {"-rf", "-rf.tar.bz2"},                      // harmless: tar gets the full path
        {"a/b/", "a:b:.tar.bz2"},
        {"Trip.2012", "Trip.2012.tar.bz2"},
    };
    for (const auto& row : names) {
        SCOPED_TRACE(row.libraryName);
        const QString fileName = VLArchiveFileNameForLibraryName(QString::fromUtf8(row.libraryName));
        EXPECT_EQ(fileName, QString::fromUtf8(row.fileName));
        EXPECT_FALSE(fileName.contains(u'/'));
    }
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders user(folder.path());
    EXPECT_EQ(VLDesktopArchivePathForLibraryName(QStringLiteral("../Evil/x")),
              platform::StandardPaths::desktopFolder() + QStringLiteral("/:Evil:x.tar.bz2"));

    const struct {
        const char* path;
        int number;
        const char* numbered;
    } numbered[] = {
        {"/d/My Photos.tar.bz2", 1, "/d/My Photos.tar.bz2"},
        {"/d/My Photos.tar.bz2", 2, "/d/My Photos 2.tar.bz2"},
        {"/d/Trip.2012.tar.bz2", 3, "/d/Trip.2012 3.tar.bz2"},
        {"/d/notes.txt", 2, "/d/notes 2.txt"},
        {"/d/README", 2, "/d/README 2"},
        {"/d/.tar.bz2", 2, "/d/.tar 2.bz2"},  // no name before the extension: only the last one counts
    };
    for (const auto& row : numbered) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(VLNumberedArchivePath(QString::fromUtf8(row.path), row.number), QString::fromUtf8(row.numbered));
    }
}

// The listing the task runs first computes digests only for files whose
// library-relative path begins with Masters, Previews, Originals or
// Modified (a plain prefix, so "OriginalsOld" counts); other files are
// recorded without one. The refreshed records are what the archive carries.
TEST_F(ArchiveFilesTest, theListingDigestsOnlyTheImageFolders)
{
    const QString library = build(fixtures::sampleIPhoto8Library(), QStringLiteral("Digests"));
    QDir(library).mkpath(QStringLiteral("OriginalsOld"));
    QDir(library).mkpath(QStringLiteral("Data"));
    testsupport::writeFile(library + QStringLiteral("/OriginalsOld/note.txt"), "beside the image folders");
    testsupport::writeFile(library + QStringLiteral("/Data/note.txt"), "elsewhere");
    QString original;
    QDirIterator it(library + QStringLiteral("/Originals"), QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    original = it.next();

    const auto operation = task(library, QStringLiteral("Digests.tar.bz2"));
    ASSERT_TRUE(vloperationtest::runToEnd(operation));
    ASSERT_EQ(operation->operationError(), nullptr);

    const auto database = VLChecksumDatabase::create(library);
    ASSERT_EQ(database->openDatabaseForReading(), nullptr);
    const struct {
        QString path;
        bool digested;
    } rows[] = {
        {original, true},
        {library + QStringLiteral("/OriginalsOld/note.txt"), true},
        {library + QStringLiteral("/Data/note.txt"), false},
        {library + QStringLiteral("/AlbumData.xml"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        platform::ErrorPtr error;
        const auto record = database->checksumRecordForFilePath(row.path, &error);
        ASSERT_NE(record, nullptr) << (error ? error->localizedDescription().toStdString() : std::string());
        EXPECT_EQ(!record->checksum().isEmpty(), row.digested);
    }
}

// The row asks before cancelling while tar is held: the task waits for the
// answer even when tar has ended meanwhile. "Continue Archive" lets it write
// and reveal its archive; "Cancel Archive" ends it with the cancellation and
// leaves nothing. Either way the row reaches state 2 with one message, and
// can no longer be cancelled.
TEST_F(ArchiveFilesTest, theRowAsksBeforeCancellingAndTheTaskWaitsForTheAnswer)
{
    const struct {
        const char* answer;
        bool written;
    } rows[] = {{"Continue Archive", true}, {"Cancel Archive", false}};
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        const QString name = QStringLiteral("Asked %1").arg(++index);
        const QString library = build(fixtures::sampleIPhoto8Library(), name);
        QDir().mkpath(m_folder.filePath(name));
        auto tar = std::make_unique<HeldTar>(m_folder.filePath(name));
        {
            QFile large(library + QStringLiteral("/Large.data"));
            ASSERT_TRUE(large.open(QIODevice::WriteOnly));
            ASSERT_TRUE(large.resize(20LL * 1024 * 1024));
        }
        const auto operation = task(library, name + QStringLiteral(".tar.bz2"));
        operation->addFilename(QStringLiteral("Large.data"));
        auto delegate = std::make_shared<vloperationtest::FakeListItemDelegate>();
        auto item = std::make_shared<VLArchiveFilesListItem>();
        item->setName(name);
        item->setLocalizedActionNoun(QStringLiteral("archive"));
        item->setDelegate(delegate);
        item->startArchiving(operation);
        EXPECT_EQ(operation->localizedTitle(), name);
        ASSERT_TRUE(tar->waitUntilHeld());
        EXPECT_TRUE(item->canCancel());

        std::optional<bool> cancelled;
        item->cancelWithUserConfirmation(true, [&](bool answer) { cancelled = answer; });
        ASSERT_EQ(delegate->pendingCount(), 1u);
        tar.reset();  // tar goes on and ends; the task waits for the answer
        vloperationtest::letTheWorkersRun();
        EXPECT_FALSE(operation->isFinished());
        delegate->answer(QString::fromUtf8(row.answer));
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, vloperationtest::Patience));
        EXPECT_EQ(cancelled, std::optional<bool>(!row.written));
        EXPECT_FALSE(item->canCancel());
        const QString archive = QDir(desktop()).filePath(name + QStringLiteral(".tar.bz2"));
        EXPECT_EQ(QFileInfo::exists(archive), row.written);
        EXPECT_EQ(entriesOf(desktop()).filter(name).size(), row.written ? 1 : 0);
        if (row.written)
            EXPECT_EQ(membersOf(archive).filter(QStringLiteral("Large.data")).size(), 1);
        else
            EXPECT_EQ(operation->operationError()->code(), ZRUserCancelledErrorCode);
        // The question, then the completion message: shown once.
        ASSERT_EQ(delegate->shown().size(), 2u);
        EXPECT_EQ(delegate->shown().back().item, item);
    }
}
