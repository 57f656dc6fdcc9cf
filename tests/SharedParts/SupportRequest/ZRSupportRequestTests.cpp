// What is checked: the support request's own rules, apart from any program's
// file types.
//   - the sender read from the account's full name (a table of entries);
//   - the form's validation order over all sixteen empty/filled combinations;
//   - the split of task logs between form and archive (a table of log
//     folders written into the test's own log folder), and the crash report
//     chosen from a folder of reports, links into and out of it included;
//   - the order of the attached and compressed paths;
//   - the submission: it works on a copy taken at submitRequest(), refuses a
//     second one while in flight, tells the delegate once, and after
//     cancelSubmission() tells nothing; the window's progress keys follow
//     the operation;
//   - the file list's de-duplication and notices, the file types' names, and
//     the bill of materials of a listing (paths only).

#include "SharedParts/SupportRequest/ZRBillOfMaterialsOperation.h"
#include "SharedParts/SupportRequest/ZRSupportRequest.h"
#include "SharedParts/SupportRequest/ZRSupportSubmitOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLogManager.h"

#include "Platform/Files/BillOfMaterials.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/StandardPaths.h"

#include "tests/fixtures/PreferencesWriter.h"

#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace zrsupportrequesttests {

using namespace std::chrono_literals;

// Sets a file's modification time to `secondsAgo` before a fixed instant.
void setAge(const QString& path, int secondsAgo)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ASSERT_TRUE(file.setFileTime(base.addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// A file of `size` bytes (sparse), `secondsAgo` old.
void writeLog(const QString& path, qint64 size, int secondsAgo)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(file.resize(size));
    file.close();
    setAge(path, secondsAgo);
}

// Points the shared log manager at a folder of the test's, and back.
class ScopedLogFolder
{
public:
    explicit ScopedLogFolder(const QString& folder)
        : m_saved(ZRLogManager::defaultManager()->logFolderPath())
    {
        ZRLogManager::defaultManager()->setLogFolderPath(folder);
    }
    ~ScopedLogFolder() { ZRLogManager::defaultManager()->setLogFolderPath(m_saved); }

private:
    QString m_saved;
};

class ScopedAccountName
{
public:
    explicit ScopedAccountName(const QString& fullName)
    {
        ZRSupportRequest::setAccountFullNameLookup([fullName] { return fullName; });
    }
    ~ScopedAccountName() { ZRSupportRequest::setAccountFullNameLookup({}); }
};

class SupportRequestTest : public ::testing::Test
{
protected:
    QString logFolder() const { return platform::StandardPaths::logsFolder(); }
    QString crashFolder() const { return platform::StandardPaths::crashReportsFolder(); }

    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};
    ScopedLogFolder logs{logFolder()};
};

// ---- the sender

TEST_F(SupportRequestTest, TheSenderComesFromTheAccountsFullNameWhenItHoldsAFirstAndALastName)
{
    struct Row {
        const char* fullName;
        const char* expected;  // null: left empty
        const char* why;
    } rows[] = {
        {"Ada Lovelace", "Ada Lovelace", "first and last name"},
        {"Ada", nullptr, "a first name without a last name"},
        {"", nullptr, "no full name at all"},
        {"Ada Lovelace,Room 12,555-0100,", "Ada Lovelace", "office and telephone after the first comma"},
        {",Room 12", nullptr, "a name field that is empty before the comma"},
        {"  Mary   Ann  Smith ", "Mary Ann Smith", "a middle name stays with the first name"},
    };
    for (const Row& row : rows) {
        ScopedAccountName account(QString::fromUtf8(row.fullName));
        const auto request = ZRSupportRequest::create();
        if (row.expected)
            EXPECT_EQ(request->customerName(), QString::fromUtf8(row.expected)) << row.why;
        else
            EXPECT_TRUE(request->customerName().isEmpty()) << row.why;
        EXPECT_TRUE(request->emailAddress().isEmpty()) << row.why << ": no address book, the user fills it";
    }
}

// ---- validation

TEST_F(SupportRequestTest, ValidationReportsTheFirstMissingFieldInFormOrder)
{
    ScopedAccountName account{QString()};
    const char* missing[] = {"Please enter your name.", "Please enter an e-mail address.",
                             "Please enter a subject for your message.",
                             "Please enter a message describing your problem."};
    for (int filled = 0; filled < 16; ++filled) {
        const auto request = ZRSupportRequest::create();
        if (filled & 1)
            request->setCustomerName(QStringLiteral("Ada Lovelace"));
        if (filled & 2)
            request->setEmailAddress(QStringLiteral("x"));  // any non-empty address passes
        if (filled & 4)
            request->setSubject(QStringLiteral("Crash"));
        if (filled & 8)
            request->setMessage(QStringLiteral("It crashed."));
        const platform::ErrorPtr error = request->submitRequest();
        int firstMissing = -1;
        for (int field = 0; field < 4 && firstMissing < 0; ++field) {
            if (!(filled & (1 << field)))
                firstMissing = field;
        }
        if (firstMissing < 0) {
            EXPECT_FALSE(error) << "a complete form starts";
            EXPECT_TRUE(request->submitOperation());
            request->cancelSubmission();
            continue;
        }
        ASSERT_TRUE(error) << "fields filled: " << filled;
        EXPECT_EQ(error->code(), -1);
        EXPECT_EQ(error->localizedDescription(), QString::fromLatin1(missing[firstMissing])) << "fields filled: " << filled;
        EXPECT_FALSE(request->submitOperation()) << "nothing starts";
    }
}

// ---- task logs

TEST_F(SupportRequestTest, TaskLogsSplitBetweenTheFormAndTheArchive)
{
    struct Log {
        const char* name;
        qint64 size;
        int secondsAgo;
    };
    struct Row {
        std::vector<Log> logs;
        QStringList attach;
        QStringList compress;
        const char* why;
    };
    const qint64 mb = 1'000'000;
    const std::vector<Row> rows = {
        {{{"older.log", 3 * mb, 20}, {"newer.log", 3 * mb, 10}},
         {QStringLiteral("newer.log")},
         {QStringLiteral("older.log")},
         "two 3 MB logs: the running total has passed 5 MiB at the second"},
        {{{"1.log", 10'000, 50}, {"2.log", 10'000, 40}, {"3.log", 10'000, 30}, {"4.log", 10'000, 20}, {"5.log", 10'000, 10}},
         {QStringLiteral("5.log"), QStringLiteral("4.log"), QStringLiteral("3.log")},
         {QStringLiteral("2.log"), QStringLiteral("1.log")},
         "five small logs: the newest three are attached"},
        {{{"big.log", 6 * mb, 1}, {"a.log", 100, 5}, {"b.log", 100, 6}},
         {},
         {QStringLiteral("big.log"), QStringLiteral("a.log"), QStringLiteral("b.log")},
         "a newest log of 6 MB: the total never falls back, everything is archived"},
        {{{"empty.log", 0, 3}, {".hidden.log", 10, 2}},
         {QStringLiteral(".hidden.log"), QStringLiteral("empty.log")},
         {},
         "hidden entries and a log of 0 bytes count as logs"},
        {{{"exact.log", 5'242'880, 1}, {"small.log", 1, 2}},
         {},
         {QStringLiteral("exact.log"), QStringLiteral("small.log")},
         "exactly 5 MiB is not below the limit"},
    };
    for (const Row& row : rows) {
        QDir(logFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(logFolder()));
        for (const Log& log : row.logs)
            writeLog(QDir(logFolder()).filePath(QString::fromLatin1(log.name)), log.size, log.secondsAgo);
        const auto request = std::make_shared<ZRSupportRequest>();
        QStringList attach;
        QStringList compress;
        request->getOperationLogsToAttach(&attach, &compress);
        auto names = [](const QStringList& paths) {
            QStringList result;
            for (const QString& path : paths)
                result << QFileInfo(path).fileName();
            return result;
        };
        EXPECT_EQ(names(attach), row.attach) << row.why;
        EXPECT_EQ(names(compress), row.compress) << row.why;
        for (const QString& path : attach + compress)
            EXPECT_EQ(QFileInfo(path).absolutePath(), logFolder()) << row.why;
    }
}

TEST_F(SupportRequestTest, AThousandTaskLogsAttachTheNewestThreeAndArchiveTheRestNewestFirst)
{
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    for (int i = 0; i < 1000; ++i)
        writeLog(QDir(logFolder()).filePath(QStringLiteral("task-%1.log").arg(i, 4, 10, QLatin1Char('0'))), 100, i);
    QStringList attach;
    QStringList compress;
    std::make_shared<ZRSupportRequest>()->getOperationLogsToAttach(&attach, &compress);
    ASSERT_EQ(attach.size(), 3);
    ASSERT_EQ(compress.size(), 997);
    EXPECT_TRUE(attach.first().endsWith(QStringLiteral("task-0000.log")));
    EXPECT_TRUE(compress.first().endsWith(QStringLiteral("task-0003.log")));
    EXPECT_TRUE(compress.last().endsWith(QStringLiteral("task-0999.log")));
}

TEST_F(SupportRequestTest, AMissingOrUnreadableLogFolderGivesNoTaskLogs)
{
    const auto request = std::make_shared<ZRSupportRequest>();
    QStringList attach;
    QStringList compress;
    request->getOperationLogsToAttach(&attach, &compress);
    EXPECT_TRUE(attach.isEmpty() && compress.isEmpty()) << "no log folder";

    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a folder of mode 000";
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    writeLog(QDir(logFolder()).filePath(QStringLiteral("a.log")), 10, 1);
    ASSERT_TRUE(QFile::setPermissions(logFolder(), {}));
    request->getOperationLogsToAttach(&attach, &compress);
    QFile::setPermissions(logFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(attach.isEmpty() && compress.isEmpty()) << "an unreadable log folder";
}

// ---- crash reports

TEST_F(SupportRequestTest, TheCrashReportIsTheLastDatedOneInsideTheFolder)
{
    struct Row {
        QStringList files;                               // written in the crash-report folder
        // name -> target: relative to the test folder, or to the crash-report folder after "@/"
        std::vector<std::pair<QString, QString>> links;
        const char* appName;
        const char* expected;                            // a name in the folder, "outside:..." or null
        const char* why;
    };
    const std::vector<Row> rows = {
        {{QStringLiteral("Varnel_2011-05-01-101010_Mac.crash"), QStringLiteral("Varnel_2011-06-01-090000_Mac.crash"),
          QStringLiteral("Varnel.crash.log")},
         {},
         "Varnel",
         "Varnel_2011-06-01-090000_Mac.crash",
         "dated reports win over the .crash.log file, the last in name order"},
        {{QStringLiteral("Varnel.crash.log"), QStringLiteral("VarnelHelper_2011-06-01.crash"),
          QStringLiteral("Varnel2011-06-01.crash")},
         {},
         "Varnel",
         "Varnel.crash.log",
         "names that begin with the name but no underscore are not its reports"},
        {{QStringLiteral("iPhoto_2011-05-01.crash"), QStringLiteral("Varnel_2011-01-01.crash")},
         {},
         "iPhoto",
         "iPhoto_2011-05-01.crash",
         "the photo application's reports by its own name"},
        {{QStringLiteral("Other_2011.crash")}, {}, "Varnel", nullptr, "no report of the application"},
        {{QStringLiteral("Varnel_2011-01-01.crash")},
         {{QStringLiteral("Varnel_2012-01-01.crash"), QStringLiteral("outside/secret.txt")}},
         "Varnel",
         "Varnel_2011-01-01.crash",
         "a link to a file outside the folder is skipped"},
        {{},
         {{QStringLiteral("Varnel.crash.log"), QStringLiteral("outside/secret.txt")}},
         "Varnel",
         nullptr,
         "a .crash.log link pointing outside gives nothing"},
        {{QStringLiteral("real.crash")},
         {{QStringLiteral("Varnel_2012-01-01.crash"), QStringLiteral("@/real.crash")}},
         "Varnel",
         "real.crash",
         "a link inside the folder is resolved to its target"},
        {{}, {{QStringLiteral("Varnel_2012-01-01.crash"), QStringLiteral("nowhere")}}, "Varnel", nullptr,
         "a dangling link"},
    };
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("outside"))));
    testsupport::writeFile(folder.filePath(QStringLiteral("outside/secret.txt")), "secret");
    for (const Row& row : rows) {
        QDir(crashFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(crashFolder()));
        for (const QString& name : row.files)
            testsupport::writeFile(QDir(crashFolder()).filePath(name), "report");
        for (const auto& [name, target] : row.links) {
            const QString absolute = target.startsWith(QStringLiteral("@/"))
                                         ? QDir(crashFolder()).filePath(target.mid(2))
                                         : folder.filePath(target);
            ASSERT_TRUE(QFile::link(absolute, QDir(crashFolder()).filePath(name)));
        }
        const QString found = std::make_shared<ZRSupportRequest>()->crashLogPathForAppName(QString::fromLatin1(row.appName));
        if (row.expected)
            EXPECT_EQ(found, QDir(QFileInfo(crashFolder()).canonicalFilePath()).filePath(QString::fromLatin1(row.expected)))
                << row.why;
        else
            EXPECT_TRUE(found.isNull()) << row.why << ": " << found.toStdString();
    }
    QDir(crashFolder()).removeRecursively();
    EXPECT_TRUE(std::make_shared<ZRSupportRequest>()->crashLogPathForAppName(QStringLiteral("Varnel")).isNull())
        << "no crash-report folder";
}

// ---- collected paths

class RequiringRequest : public ZRSupportRequest
{
public:
    QStringList required;
    QStringList requiredFilePaths() override { return required; }
};

TEST_F(SupportRequestTest, AttachedAndCompressedPathsComeInTheirOrder)
{
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    ASSERT_TRUE(QDir().mkpath(crashFolder()));
    for (int i = 0; i < 4; ++i)
        writeLog(QDir(logFolder()).filePath(QStringLiteral("%1.log").arg(i)), 10, i);
    testsupport::writeFile(QDir(crashFolder()).filePath(QStringLiteral("Varnel_1.crash")), "r");
    testsupport::writeFile(QDir(crashFolder()).filePath(QStringLiteral("iPhoto_1.crash")), "r");
    const QString crashes = QFileInfo(crashFolder()).canonicalFilePath();

    auto request = std::make_shared<RequiringRequest>();
    request->required = {QStringLiteral("/prefs/a.plist"), QStringLiteral("/prefs/b.plist")};
    request->setAppName(QStringLiteral("Varnel"));
    request->setiAppName(QStringLiteral("iPhoto"));
    request->setIncludeOperationLogs(true);
    request->setIncludeCrashLog(true);
    request->setIncludeiAppCrashLog(true);
    request->setScreenshotPath(QStringLiteral("/shots/screen.png"));
    request->addFile(QStringLiteral("/data/one"));
    request->addFile(QStringLiteral("/data/two"));
    const QDir logs(logFolder());
    EXPECT_EQ(request->collectFilesToAttach(),
              (QStringList{QStringLiteral("/prefs/a.plist"), QStringLiteral("/prefs/b.plist"),
                           crashes + QStringLiteral("/Varnel_1.crash"), crashes + QStringLiteral("/iPhoto_1.crash"),
                           logs.filePath(QStringLiteral("0.log")), logs.filePath(QStringLiteral("1.log")),
                           logs.filePath(QStringLiteral("2.log")), QStringLiteral("/shots/screen.png")}));
    EXPECT_EQ(request->collectFilesToCompress(),
              (QStringList{logs.filePath(QStringLiteral("3.log")), QStringLiteral("/data/one"), QStringLiteral("/data/two")}));

    request->setIncludeOperationLogs(false);
    request->setIncludeCrashLog(false);
    request->setIncludeiAppCrashLog(false);
    request->setScreenshotPath(QString());
    EXPECT_EQ(request->collectFilesToAttach(), request->required) << "switches off: the required files alone";
    EXPECT_EQ(request->collectFilesToCompress(), (QStringList{QStringLiteral("/data/one"), QStringLiteral("/data/two")}));
    EXPECT_TRUE(request->generateSystemInfoFile().isNull()) << "no system profile items, no file";
}

// ---- the file list and file types

TEST_F(SupportRequestTest, TheFileListHoldsEachPathOnceAndAnnouncesEveryChange)
{
    auto request = std::make_shared<ZRSupportRequest>();
    std::vector<platform::KeyValueChangeKind> kinds;
    auto token = platform::observe(*request, QStringLiteral("fileSpecs"), {},
                                   [&](platform::Object&, const platform::KeyValueChange& change) { kinds.push_back(change.kind); });
    request->addFile(QStringLiteral("/a"));
    request->addFile(QStringLiteral("/a"));
    request->addFile(QStringLiteral("/b"));
    ASSERT_EQ(request->fileSpecs().size(), 2u);
    EXPECT_TRUE(request->fileSpecs()[0]->fileType().isNull());
    EXPECT_FALSE(request->fileSpecs()[0]->library());
    request->mutableArrayValueForKey(QStringLiteral("fileSpecs")).removeObjectAtIndex(0);
    ASSERT_EQ(request->fileSpecs().size(), 1u);
    EXPECT_EQ(request->fileSpecs()[0]->path(), QStringLiteral("/b"));
    EXPECT_EQ(kinds, (std::vector<platform::KeyValueChangeKind>{platform::KeyValueChangeKind::Insertion,
                                                                platform::KeyValueChangeKind::Insertion,
                                                                platform::KeyValueChangeKind::Removal}));
    EXPECT_TRUE(request->fileSpecs()[0]->description().contains(QStringLiteral("/b")));
}

TEST_F(SupportRequestTest, FileTypesShowTheirNamesFromTheStringsTableOrTheirIdentifier)
{
    auto request = std::make_shared<ZRSupportRequest>();
    request->setSupportedFileTypes({QStringLiteral("xmlFileType"), QStringLiteral("unknownFileType")});
    const platform::ValueArray info = request->fileTypeInfo();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].value(QStringLiteral("fileType")).toString(), QStringLiteral("xmlFileType"));
    EXPECT_EQ(info[0].value(QStringLiteral("localizedName")).toString(), QStringLiteral("Album Data (AlbumData.xml)"));
    EXPECT_EQ(info[1].value(QStringLiteral("localizedName")).toString(), QStringLiteral("unknownFileType"));
    EXPECT_TRUE(QFileInfo(request->supportRequestDescriptionPath()).isFile());
}

TEST_F(SupportRequestTest, TheBillOfMaterialsTaskMakesItsFileAtOnceAndListsPathsOnly)
{
    const QString listing = folder.filePath(QStringLiteral("Listing"));
    ASSERT_TRUE(QDir().mkpath(listing + QStringLiteral("/sub")));
    testsupport::writeFile(listing + QStringLiteral("/a.txt"), "aaaa");
    testsupport::writeFile(listing + QStringLiteral("/sub/b.txt"), "b");

    auto request = std::make_shared<ZRSupportRequest>();
    const QString given = folder.filePath(QStringLiteral("given.bom"));
    auto task = std::dynamic_pointer_cast<ZRBillOfMaterialsOperation>(request->bomTaskForListingPath(listing, given));
    ASSERT_TRUE(task);
    EXPECT_TRUE(QFileInfo(given).isFile()) << "the empty file is made before the task runs";
    EXPECT_EQ(QFileInfo(given).size(), 0);
    EXPECT_FALSE(task->isExecuting() || task->isFinished()) << "not started";
    task->start();
    EXPECT_FALSE(task->bomError());
    platform::ErrorPtr error;
    const auto entries = platform::readBillOfMaterialsFile(given, &error);
    ASSERT_TRUE(entries) << (error ? error->localizedDescription().toStdString() : "");
    QStringList paths;
    for (const auto& entry : *entries) {
        paths << entry.path;
        EXPECT_EQ(entry.size, 0) << "paths only";
        EXPECT_EQ(entry.checksum, 0) << "paths only";
    }
    EXPECT_EQ(paths, (QStringList{QStringLiteral("."), QStringLiteral("./a.txt"), QStringLiteral("./sub"),
                                  QStringLiteral("./sub/b.txt")}));

    // Without a path: a free "<listing>.bom" in the temporary folder each time.
    qputenv("TMPDIR", folder.filePath(QStringLiteral("tmp")).toUtf8());
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("tmp"))));
    auto first = std::dynamic_pointer_cast<ZRBillOfMaterialsOperation>(request->bomTaskForListingPath(listing, QString()));
    auto second = std::dynamic_pointer_cast<ZRBillOfMaterialsOperation>(request->bomTaskForListingPath(listing, QString()));
    qunsetenv("TMPDIR");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(first->bomPath()).fileName(), QStringLiteral("Listing.bom"));
    EXPECT_EQ(QFileInfo(second->bomPath()).fileName(), QStringLiteral("Listing 2.bom"));
}

// ---- submission

// A submit operation that records what it would send, after waiting for the
// test to let it go; it reports `outcome`.
class RecordingSubmitOperation : public ZRSupportSubmitOperation
{
public:
    using ZRSupportSubmitOperation::ZRSupportSubmitOperation;

    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        condition.notify_all();
    }

    platform::ErrorPtr outcome;
    QString progressText;
    std::mutex mutex;
    std::condition_variable condition;
    bool released = false;
    // What the submission saw.
    QString customerName;
    QString subject;
    bool includeCrashLog = false;
    QStringList fileSpecPaths;
    QStringList toCompress;
    std::size_t libraryCount = 0;

protected:
    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        if (!progressText.isEmpty())
            setProgressOnMainThread(progressText, true, 0.5f, false);
        {
            std::unique_lock lock(mutex);
            condition.wait(lock, [this] { return released; });
        }
        const auto& request = supportRequest();
        customerName = request->customerName();
        subject = request->subject();
        includeCrashLog = request->includeCrashLog();
        for (const auto& spec : request->fileSpecs())
            fileSpecPaths << spec->path();
        toCompress = request->collectFilesToCompress();
        libraryCount = request->libraries().size();
        platform::setError(error, outcome);
        return {};
    }
};

class RecordingDelegate : public ZRSupportRequestDelegate
{
public:
    void requestDidSucceed(ZRSupportRequest&) override { ++successes; }
    void requestDidFail(ZRSupportRequest&, const platform::ErrorPtr& error) override { failures.push_back(error); }
    int successes = 0;
    std::vector<platform::ErrorPtr> failures;
};

class LibraryStub : public platform::Object, public ZRSupportLibraryObject
{
public:
    QString name() const override { return QStringLiteral("Stub"); }
};

class SubmissionTest : public SupportRequestTest
{
protected:
    void SetUp() override
    {
        request = std::make_shared<ZRSupportRequest>();
        request->setCustomerName(QStringLiteral("Ada Lovelace"));
        request->setEmailAddress(QStringLiteral("ada@example.org"));
        request->setSubject(QStringLiteral("Crash"));
        request->setMessage(QStringLiteral("It crashed."));
        request->setDelegate(&delegate);
        request->setSubmitOperationFactory([this](const std::shared_ptr<ZRSupportRequest>& copy) {
            auto operation = std::make_shared<RecordingSubmitOperation>(copy);
            operation->outcome = nextOutcome;
            operation->progressText = nextProgressText;
            operations.push_back(operation);
            return operation;
        });
    }

    // Lets the operation finish and runs what it put on the main queue.
    void finish(const std::shared_ptr<RecordingSubmitOperation>& operation)
    {
        operation->release();
        operation->waitUntilFinished();
        bool drained = false;
        platform::MainQueue::async([&] { drained = true; });
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return drained; }, 10s));
    }

    std::shared_ptr<ZRSupportRequest> request;
    RecordingDelegate delegate;
    std::vector<std::shared_ptr<RecordingSubmitOperation>> operations;
    platform::ErrorPtr nextOutcome;
    QString nextProgressText;
};

TEST_F(SubmissionTest, TheSubmissionSendsTheFormAsItWasWhenSubmitted)
{
    request->addFile(QStringLiteral("/data/one"));
    request->setLibraries({std::make_shared<LibraryStub>()});
    ASSERT_FALSE(request->submitRequest());
    ASSERT_EQ(operations.size(), 1u);

    // The user edits the form while the submission runs.
    request->setCustomerName(QStringLiteral("Someone Else"));
    request->setSubject(QStringLiteral("Changed"));
    request->setIncludeCrashLog(true);
    request->addFile(QStringLiteral("/data/two"));
    request->fileSpecs()[0]->setPath(QStringLiteral("/data/edited"));
    request->setLibraries({});

    const platform::ErrorPtr second = request->submitRequest();
    ASSERT_TRUE(second) << "a second submission while one is in flight";
    EXPECT_EQ(second->localizedDescription(), QStringLiteral("A support request is already being sent."));
    EXPECT_EQ(operations.size(), 1u) << "no second operation was made";

    finish(operations[0]);
    const auto& sent = *operations[0];
    EXPECT_EQ(sent.customerName, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(sent.subject, QStringLiteral("Crash"));
    EXPECT_FALSE(sent.includeCrashLog);
    EXPECT_EQ(sent.fileSpecPaths, QStringList{QStringLiteral("/data/one")});
    EXPECT_EQ(sent.toCompress, QStringList{QStringLiteral("/data/one")});
    EXPECT_EQ(sent.libraryCount, 1u);
    EXPECT_EQ(delegate.successes, 1) << "the first submission is the one reported";
    EXPECT_TRUE(delegate.failures.empty());
    EXPECT_FALSE(request->submitOperation());
    EXPECT_EQ(request->customerName(), QStringLiteral("Someone Else")) << "the form keeps its values";
}

TEST_F(SubmissionTest, AFailureReachesTheDelegateAndProgressFollowsTheOperation)
{
    nextOutcome = errorWithDescription(QStringLiteral("The server refused"));
    nextProgressText = QStringLiteral("Sending request…");
    QStringList heard;
    auto token = platform::observe(*request, QStringLiteral("submissionProgressMessage"), platform::ObservingOption::New,
                                   [&](platform::Object&, const platform::KeyValueChange& change) {
                                       EXPECT_TRUE(platform::MainQueue::isMainThread());
                                       heard << change.newValue.toString();
                                   });
    ASSERT_FALSE(request->submitRequest());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return request->submissionProgressMessage() == nextProgressText; }, 10s));
    EXPECT_TRUE(request->submissionKnowsPercentComplete());
    EXPECT_FLOAT_EQ(request->submissionPercentComplete(), 0.5f);
    finish(operations[0]);
    ASSERT_EQ(delegate.failures.size(), 1u);
    EXPECT_EQ(delegate.failures[0], nextOutcome);
    EXPECT_EQ(delegate.successes, 0);
    EXPECT_TRUE(heard.contains(nextProgressText));
    EXPECT_TRUE(request->submissionProgressMessage().isNull()) << "no operation: no progress";
    EXPECT_FALSE(request->submissionKnowsPercentComplete());

    // Idle again: the next submission starts.
    nextOutcome = nullptr;
    nextProgressText.clear();
    ASSERT_FALSE(request->submitRequest());
    finish(operations[1]);
    EXPECT_EQ(delegate.successes, 1);
}

TEST_F(SubmissionTest, ACancelledSubmissionReportsNothingWhenItEnds)
{
    ASSERT_FALSE(request->submitRequest());
    auto operation = operations[0];
    request->cancelSubmission();
    EXPECT_FALSE(request->submitOperation());
    EXPECT_TRUE(operation->isCancelled());
    finish(operation);
    EXPECT_EQ(delegate.successes, 0);
    EXPECT_TRUE(delegate.failures.empty());
}

} // namespace zrsupportrequesttests
