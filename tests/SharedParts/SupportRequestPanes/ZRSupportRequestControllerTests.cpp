// What is checked: the support window over a request, offscreen, its sheets
// and alerts answered through the modal test hook; submissions go to the
// servers of the test's own on 127.0.0.1 (LocalHttpsServer.h).
//   - the window's edge cases as one table: an empty name, a field still
//     being edited, files dropped twice and folders, the advanced sheet without
//     libraries, quitting with and without a submission, the form after a
//     failure, and removing files by the clicked row (none, past the list);
//   - success against the server, the advanced sheet adding a library's files,
//     the screenshot panel, the window's frame kept under "Support";
//   - the screenshots support-window, support-sending, support-success,
//     support-quit-warning and support-advanced.

#include "SharedParts/SupportRequestPanes/ZRSupportRequestController.h"

#include "SharedParts/SupportRequest/ZRSupportRequest.h"
#include "SharedParts/SupportRequest/ZRSupportSubmitOperation.h"
#include "SharedParts/SupportRequest/ZRSupportTransferSettings.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/ConditionLock.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/PopUpButton.h"
#include "Platform/UI/TableRowDragging.h"
#include "Platform/UI/TableView.h"

#include "tests/SharedParts/SupportRequest/LocalHttpsServer.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "support/TestSupport.h"

#include <QtCore/QMimeData>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace zrsupportrequestcontrollertests {

using namespace std::chrono_literals;
using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;

const QString LibraryDataType = QStringLiteral("libraryDataFileType");
const QString XmlType = QStringLiteral("xmlFileType");

// A library the request offers: a name and a folder of data files.
class TestLibrary : public platform::Object, public ZRSupportLibraryObject
{
    PLATFORM_OBJECT(TestLibrary, platform::Object)

public:
    TestLibrary(QString name, QString folder) : m_name(std::move(name)), m_folder(std::move(folder)) {}
    QString name() const override { return m_name; }
    QString folder() const { return m_folder; }

private:
    QString m_name;
    QString m_folder;
};

const platform::Class& TestLibrary::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<TestLibrary>(QStringLiteral("ZRSupportTestLibrary")));
    return cls;
}

// A request whose file types name a library's two data files, or its folder.
class TestRequest : public ZRSupportRequest
{
public:
    TestRequest() { setSupportedFileTypes({LibraryDataType, XmlType}); }
    QStringList pathsForFileOfType(const QString& fileType, const std::shared_ptr<ZRSupportLibraryObject>& library) override
    {
        const auto test = std::dynamic_pointer_cast<TestLibrary>(library);
        if (!test)
            return {};
        if (fileType == XmlType)
            return {test->folder() + QStringLiteral("/AlbumData.xml")};
        return {test->folder() + QStringLiteral("/AlbumData.xml"), test->folder() + QStringLiteral("/iPhoto.db")};
    }

protected:
    std::shared_ptr<ZRSupportRequest> newRequestOfSameClass() const override { return std::make_shared<TestRequest>(); }
};

// A submission that waits until released, so the window can be looked at
// while it sends.
class HeldSubmission : public ZRSupportSubmitOperation
{
public:
    using ZRSupportSubmitOperation::ZRSupportSubmitOperation;
    void main() override
    {
        while (!isCancelled() && !released)
            std::this_thread::sleep_for(5ms);
    }
    std::atomic<bool> released{false};
};

class SupportWindow : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_FALSE(supportservers::testCertificate().certificate.isNull()) << "openssl made no certificate";
        ASSERT_TRUE(server.listening);
        // Archives are made in a temporary folder of this test's own, so that
        // suites running beside it find none of them in the shared one.
        m_previousTemporaryFolder = qgetenv("TMPDIR");
        QDir().mkpath(folder.filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(folder.filePath(QStringLiteral("tmp"))));
        settings.connectTimeout = 10s;
        settings.stallTimeout = 10s;
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates({supportservers::testCertificate().certificate});
        settings.sslConfiguration = trust;
        platform::UserDefaults::standardUserDefaults()->setString(server.url(QStringLiteral("/support")).toString(),
                                                                  QStringLiteral("ZRSupportRequestURL"));
        platform::UserDefaults::standardUserDefaults()->setString(QStringLiteral("help@support.example"),
                                                                  QStringLiteral("ZRSupportEmailAddress"));
        libraryFolder = folder.filePath(QStringLiteral("Family.photolibrary"));
        QDir().mkpath(libraryFolder);
        testsupport::writeFile(libraryFolder + QStringLiteral("/AlbumData.xml"), "<plist/>");
        testsupport::writeFile(libraryFolder + QStringLiteral("/iPhoto.db"), "db");
        prepare();
    }

    void TearDown() override
    {
        if (request)
            request->cancelSubmission();
        controller.reset();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("ZRSupportRequestURL"));
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("ZRSupportEmailAddress"));
        if (m_previousTemporaryFolder.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previousTemporaryFolder);
    }

    // A fresh window over a filled-in request.
    void prepare(bool withLibraries = true)
    {
        if (request)
            request->cancelSubmission();
        controller.reset();
        request = std::make_shared<TestRequest>();
        request->setCustomerName(QStringLiteral("Ada Lovelace"));
        request->setEmailAddress(QStringLiteral("ada@example.org"));
        request->setSubject(QStringLiteral("The library does not open"));
        request->setMessage(QStringLiteral("Since this morning the library shows no photos."));
        if (withLibraries) {
            family = std::make_shared<TestLibrary>(QStringLiteral("Family"), libraryFolder);
            travel = std::make_shared<TestLibrary>(QStringLiteral("Travel"), folder.filePath(QStringLiteral("Travel")));
            request->setLibraries({family, travel});
        }
        request->setSubmitOperationFactory([this](const std::shared_ptr<ZRSupportRequest>& copy) {
            submitted = copy;
            std::shared_ptr<ZRSupportSubmitOperation> operation;
            if (holdSubmissions) {
                held = std::make_shared<HeldSubmission>(copy);
                operation = held;
            } else {
                operation = std::make_shared<ZRSupportSubmitOperation>(copy);
            }
            operation->setTransferSettings(settings);
            return operation;
        });
        controller = ZRSupportRequestController::create();
        controller->setRequest(request);
        controller->setTerminationReply([this](bool terminate) { terminationReplies.push_back(terminate); });
        controller->window()->resize(560, 760);
        controller->showWindow();
        terminationReplies.clear();
        submitted.reset();
        held.reset();
    }

    // Drops the paths on the file table as the file manager would.
    bool dropFiles(const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        platform::TableRowDragging* dragging = controller->filesTableView()->rowDragging();
        return dragging && dragging->acceptDrop(data, QPoint(10, 10));
    }

    QStringList listedPaths() const
    {
        QStringList paths;
        for (const auto& entry : request->fileSpecs())
            paths << entry->path();
        return paths;
    }

    // Presses on the file table's row (or below the rows for -1).
    void clickRow(int row)
    {
        QAbstractItemView* view = controller->filesTableView()->view();
        QPoint at(10, view->viewport()->height() - 3);
        if (row >= 0)
            at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    }

    // Clicks the button of the sheet on the window whose title is `title`.
    bool clickSheetButton(const QString& title)
    {
        QWidget* sheet = platform::Application::shared().attachedSheet(controller->window());
        if (!sheet)
            return false;
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            if (button->text() == title) {
                button->click();
                return true;
            }
        }
        return false;
    }

    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};
    supportservers::LocalHttpsServer server;
    ZRSupportTransferSettings settings;
    QString libraryFolder;
    std::shared_ptr<TestLibrary> family;
    std::shared_ptr<TestLibrary> travel;
    std::shared_ptr<TestRequest> request;
    std::shared_ptr<ZRSupportRequestController> controller;
    std::shared_ptr<ZRSupportRequest> submitted;
    std::shared_ptr<HeldSubmission> held;
    bool holdSubmissions = false;
    std::vector<bool> terminationReplies;
    QByteArray m_previousTemporaryFolder;
};

TEST_F(SupportWindow, EdgeCasesOfTheForm)
{
    const QString fileA = folder.filePath(QStringLiteral("a.log"));
    const QString fileB = folder.filePath(QStringLiteral("b.log"));
    const QString subfolder = folder.filePath(QStringLiteral("Reports"));
    testsupport::writeFile(fileA, "a");
    testsupport::writeFile(fileB, "b");
    QDir().mkpath(subfolder);

    struct Row
    {
        const char* why;
        std::function<void(SupportWindow&)> run;
    };
    const std::vector<Row> rows = {
        {"an empty name shows \"Please enter your name.\" and sends nothing",
         [](SupportWindow& t) {
             ModalTestHook hook;
             t.request->setCustomerName(QString());
             EXPECT_TRUE(t.controller->nameField()->text().isEmpty());
             t.controller->submitRequest(platform::Value());
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, 10s));
             EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Please enter your name."));
             EXPECT_TRUE(hook.records()[0].isSheet);
             EXPECT_FALSE(t.submitted);
             EXPECT_TRUE(t.server.requests.empty());
         }},
        {"text still being edited is submitted",
         [](SupportWindow& t) {
             t.holdSubmissions = true;
             t.prepare();
             QLineEdit* subject = t.controller->subjectField();
             subject->setFocus();
             subject->selectAll();
             QTest::keyClicks(subject, QStringLiteral("Typed, not yet ended"));
             t.controller->messageTextView()->setPlainText(QStringLiteral("The message as typed."));
             t.controller->submitRequest(platform::Value());
             ASSERT_TRUE(t.submitted);
             EXPECT_EQ(t.submitted->subject(), QStringLiteral("Typed, not yet ended"));
             EXPECT_EQ(t.submitted->message(), QStringLiteral("The message as typed."));
             t.request->cancelSubmission();
         }},
        {"the same file dropped twice is listed once; a folder is listed as a folder",
         [&](SupportWindow& t) {
             EXPECT_TRUE(t.dropFiles({fileA, subfolder}));
             EXPECT_TRUE(t.dropFiles({fileA, fileB}));
             EXPECT_EQ(t.listedPaths(), (QStringList{fileA, subfolder, fileB}));
             EXPECT_EQ(t.controller->filesTableView()->view()->model()->rowCount(), 3);
         }},
        {"the advanced sheet without libraries adds nothing",
         [](SupportWindow& t) {
             t.prepare(false);
             ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
             t.controller->showAdvanced(platform::Value());
             EXPECT_EQ(t.controller->selectedLibrary(), nullptr);
             EXPECT_EQ(t.controller->libraryPopUpButton()->numberOfItems(), 0);
             t.controller->addFile(platform::Value());
             EXPECT_TRUE(t.request->fileSpecs().empty());
             t.controller->dismissAdvanced(platform::Value());
             EXPECT_FALSE(platform::Application::shared().isSheet(t.controller->advancedSheet()));
         }},
        {"quitting without a submission asks nothing",
         [](SupportWindow& t) {
             ModalTestHook hook;
             EXPECT_EQ(t.controller->warnUserAboutQuitting(), ZRSupportRequestController::TerminateNow);
             platform::runMainLoopUntil([] { return false; }, 50ms);
             EXPECT_TRUE(hook.records().empty());
         }},
        {"quitting with a submission asks; \"Continue\" goes on",
         [](SupportWindow& t) {
             t.holdSubmissions = true;
             t.prepare();
             t.controller->submitRequest(platform::Value());
             ModalTestHook hook;
             hook.enqueue(ModalAnswer::button(QStringLiteral("Continue")));
             EXPECT_EQ(t.controller->warnUserAboutQuitting(), ZRSupportRequestController::TerminateLater);
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !t.terminationReplies.empty(); }, 10s));
             EXPECT_EQ(t.terminationReplies, std::vector<bool>{false});
             EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Submission in progress"));
             EXPECT_EQ(hook.records()[0].buttons, (QStringList{QStringLiteral("Continue"), QStringLiteral("Quit")}));
             EXPECT_TRUE(t.request->submitOperation()) << "the submission goes on";
             t.request->cancelSubmission();
         }},
        {"\"Quit\" cancels the submission and ends without an alert",
         [](SupportWindow& t) {
             t.holdSubmissions = true;
             t.prepare();
             t.controller->submitRequest(platform::Value());
             const auto operation = t.held;
             ModalTestHook hook;
             hook.enqueue(ModalAnswer::button(QStringLiteral("Quit")));
             EXPECT_EQ(t.controller->warnUserAboutQuitting(), ZRSupportRequestController::TerminateLater);
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !t.terminationReplies.empty(); }, 10s));
             EXPECT_EQ(t.terminationReplies, std::vector<bool>{true});
             EXPECT_FALSE(t.request->submitOperation());
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return operation->isFinished(); }, 10s));
             platform::runMainLoopUntil([] { return false; }, 100ms);
             EXPECT_EQ(hook.records().size(), 1u) << "no success or failure alert";
             EXPECT_EQ(t.controller->warnUserAboutQuitting(), ZRSupportRequestController::TerminateNow)
                 << "asked again, nothing is in flight";
         }},
        {"after a failure the form, the files and the screenshot are unchanged",
         [&](SupportWindow& t) {
             t.server.status = 500;
             t.request->addFile(fileA);
             t.request->setScreenshotPath(fileB);
             t.controller->messageTextView()->setPlainText(QStringLiteral("Still broken."));
             ModalTestHook hook;
             t.controller->submitRequest(platform::Value());
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, 120s));
             const ModalRecord failure = hook.records()[0];
             EXPECT_EQ(failure.kind, ModalRecord::Kind::ErrorSheet);
             EXPECT_TRUE(failure.messageText.startsWith(QStringLiteral("Request submission failed (")))
                 << failure.messageText.toStdString();
             EXPECT_GT(failure.messageText.size(), QStringLiteral("Request submission failed ()").size())
                 << "the submission's own error is part of it";
             EXPECT_EQ(failure.informativeText,
                       QStringLiteral("Try submitting the request again. If it still does not go through, please send "
                                      "an e-mail to help@support.example instead."));
             EXPECT_EQ(t.controller->nameField()->text(), QStringLiteral("Ada Lovelace"));
             EXPECT_EQ(t.controller->subjectField()->text(), QStringLiteral("The library does not open"));
             EXPECT_EQ(t.controller->messageTextView()->toPlainText(), QStringLiteral("Still broken."));
             EXPECT_EQ(t.listedPaths(), QStringList{fileA});
             EXPECT_EQ(t.request->screenshotPath(), fileB);
             EXPECT_TRUE(t.controller->window()->isVisible());
             t.server.status = 200;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        holdSubmissions = false;
        prepare();
        row.run(*this);
    }
}

TEST_F(SupportWindow, RemoveFileTakesTheClickedRowAndNothingElse)
{
    const QStringList paths{folder.filePath(QStringLiteral("1")), folder.filePath(QStringLiteral("2")),
                            folder.filePath(QStringLiteral("3"))};
    const struct {
        int clicked;
        int removeBeforehand;  // entries taken away between the click and the removal
        QStringList expected;
        const char* why;
    } rows[] = {
        {-2, 0, paths, "no row was ever clicked"},
        {-1, 0, paths, "the press was below the rows"},
        {1, 0, {paths[0], paths[2]}, "the clicked row goes"},
        {2, 2, {paths[0]}, "the clicked row lies past the list by now"},
    };
    for (const auto& row : rows) {
        prepare();
        for (const QString& path : paths)
            request->addFile(path);
        if (row.clicked > -2)
            clickRow(row.clicked);
        for (int i = 0; i < row.removeBeforehand; ++i)
            request->removeObjectFromFileSpecsAtIndex(request->countOfFileSpecs() - 1);
        controller->removeFile(platform::Value());
        EXPECT_EQ(listedPaths(), row.expected) << row.why;
    }
}

TEST_F(SupportWindow, ASuccessfulRequestIsAnnouncedAndClosesTheWindow)
{
    testsupport::ScreenshotLook look;
    prepare();
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    controller->submitRequest(platform::Value());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, 120s));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].body.contains("Since this morning the library shows no photos."));
    const ModalRecord success = hook.records()[0];
    EXPECT_EQ(success.messageText, QStringLiteral("Request submission succeeded"));
    EXPECT_EQ(success.informativeText,
              QStringLiteral("Your message has been sent to Quillfen support. You will be contacted at ada@example.org "
                             "with a response to your inquiry."));
    EXPECT_EQ(success.buttons, QStringList{QStringLiteral("OK")});
    testsupport::writeScreenshot(controller->window(), QStringLiteral("support-success"));
    ASSERT_TRUE(clickSheetButton(QStringLiteral("OK")));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !controller->window()->isVisible(); }, 10s));
    EXPECT_EQ(request->subject(), QStringLiteral("The library does not open")) << "the request keeps its contents";
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()
                    ->objectForKey(QStringLiteral("NSWindow Frame Support"))
                    .isData())
        << "the frame is kept under \"Support\"";
}

TEST_F(SupportWindow, TheAdvancedSheetAddsTheChosenLibrarysFiles)
{
    testsupport::ScreenshotLook look;
    prepare();
    EXPECT_EQ(controller->selectedLibrary(), family) << "the first library at opening";
    EXPECT_EQ(controller->selectedFileType(), LibraryDataType) << "the first file type at opening";
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    controller->showAdvanced(platform::Value());
    EXPECT_EQ(controller->libraryPopUpButton()->currentText(), QStringLiteral("Family"));
    EXPECT_EQ(controller->fileTypePopUpButton()->numberOfItems(), 2);
    testsupport::writeScreenshot(controller->window(), QStringLiteral("support-advanced"));

    controller->fileTypePopUpButton()->setCurrentIndex(1);
    EXPECT_EQ(controller->selectedFileType(), XmlType);
    controller->addFile(platform::Value());
    EXPECT_EQ(listedPaths(), QStringList{libraryFolder + QStringLiteral("/AlbumData.xml")});
    controller->fileTypePopUpButton()->setCurrentIndex(0);
    controller->addFile(platform::Value());
    EXPECT_EQ(listedPaths(), (QStringList{libraryFolder + QStringLiteral("/AlbumData.xml"),
                                          libraryFolder + QStringLiteral("/iPhoto.db")}))
        << "the sheet stays open for more; a file listed already is not listed again";
    EXPECT_TRUE(platform::Application::shared().isSheet(controller->advancedSheet()));
    controller->libraryPopUpButton()->setCurrentIndex(1);
    EXPECT_EQ(controller->selectedLibrary(), travel);
    controller->dismissAdvanced(platform::Value());
    EXPECT_FALSE(platform::Application::shared().isSheet(controller->advancedSheet()));
}

TEST_F(SupportWindow, TheScreenshotIsChosenInAnImagePanel)
{
    const QString picture = folder.filePath(QStringLiteral("Screen Shot.jpg"));
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 160));
    ASSERT_TRUE(image.save(picture, "JPEG"));
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    testsupport::writeFile(text, "not a picture");
    {
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::returnCode(platform::ModalResponseCancel));
        controller->attachScreenshot(platform::Value());
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return hook.records().size() == 1 && hook.records()[0].returnCode.has_value(); }, 10s))
            << hook.records().size();
        EXPECT_TRUE(request->screenshotPath().isEmpty()) << "a cancelled panel changes nothing";
    }
    {
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        hook.enqueue(ModalAnswer::choosePaths({text}));
        controller->attachScreenshot(platform::Value());
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() == 1; }, 10s));
        platform::runMainLoopUntil([] { return false; }, 50ms);
        QWidget* panel = platform::Application::shared().attachedSheet(controller->window());
        ASSERT_TRUE(panel) << "a file that is no image is refused; the panel stays open";
        platform::Application::shared().endSheet(panel, platform::ModalResponseCancel);
        EXPECT_TRUE(request->screenshotPath().isEmpty());
    }
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::choosePaths({picture}));
    controller->attachScreenshot(platform::Value());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return request->screenshotPath() == picture; }, 10s))
        << hook.records().size() << " " << (hook.records().empty() ? "" : hook.records()[0].messageText.toStdString())
        << platform::TypeIdentifier::imageReaderTypeIdentifiers().join(u',').toStdString();
    EXPECT_EQ(controller->screenshotLabel()->text(), QStringLiteral("Screen Shot.jpg"));
}

TEST_F(SupportWindow, Screenshots)
{
    testsupport::ScreenshotLook look;
    holdSubmissions = true;
    prepare();
    const QString logA = folder.filePath(QStringLiteral("Varnel Task Log.txt"));
    testsupport::writeFile(logA, "log");
    ASSERT_TRUE(dropFiles({logA, libraryFolder}));
    controller->includeOperationLogsCheckBox()->click();
    controller->messageTextView()->setPlainText(
        QStringLiteral("Since this morning the library “Family” shows no photos in the browser, although the "
                       "pictures are still in its Masters folder."));
    EXPECT_TRUE(request->includeOperationLogs());
    testsupport::writeScreenshot(controller->window(), QStringLiteral("support-window"));

    controller->submitRequest(platform::Value());
    ASSERT_TRUE(held);
    held->setProgressMessage(QStringLiteral("Sending attachments…"));
    held->setKnowsPercentComplete(true);
    held->setPercentComplete(0.4f);
    EXPECT_EQ(controller->progressLabel()->text(), QStringLiteral("Sending attachments…"));
    EXPECT_EQ(controller->progressBar()->value(), 400);
    EXPECT_EQ(controller->progressBar()->maximum(), 1000);
    EXPECT_FALSE(controller->submitButton()->isEnabled());
    testsupport::writeScreenshot(controller->window(), QStringLiteral("support-sending"));

    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    EXPECT_EQ(controller->warnUserAboutQuitting(), ZRSupportRequestController::TerminateLater);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, 10s));
    testsupport::writeScreenshot(controller->window(), QStringLiteral("support-quit-warning"));
    ASSERT_TRUE(clickSheetButton(QStringLiteral("Continue")));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !terminationReplies.empty(); }, 10s));
    request->cancelSubmission();
}

} // namespace zrsupportrequestcontrollertests
