// The welcome window and the application delegate's part in it:
//  - with a fake movie of a given natural size: showing the video twice
//    loads once; the movie's address with and without the previous major
//    version installed; the movie fitted in its root view (a table); an
//    unknown view mode raised as an internal inconsistency and reported;
//  - the real download against a closed loopback port, a local https server
//    answering an error status, and one serving a file that is no movie:
//    the error as a sheet, the window in mode 1 without a movie, nothing
//    left in the cache under the movie's name; a window closed while its
//    movie loads: the transfer ends, nothing is left, no sheet comes;
//  - the application delegate: one controller while the window is open,
//    dropped when it closes (the movie stopped), a new one after; "Find
//    Libraries…" closes it and starts the main window's search; the manual
//    opens the help book's start page; "splashWindowShown2" set;
//  - the screenshots "splash-tasks" and "splash-movie".
//
// Everything is in this file's namespace: the suite is built in batches.

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Application/VLSplashMovieDownload.h"
#include "Varnel/Source/Application/VLSplashMovieView.h"
#include "Varnel/Source/Application/VLSplashWindowController.h"
#include "Varnel/Source/Catalogue/Panes/VLFindLibrariesHelper.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "ZRAppKit/Update/ZRUpdater.h"
#include "ZRAppKit/ZRImageBackgroundView.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRURLHandler.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/ZRAppKit/Update/UpdateTestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace vlsplashwindowtest {

using namespace std::chrono_literals;
using platform::ModalRecord;
using platform::ModalTestHook;
using platform::Value;
using platform::ValueDictionary;

constexpr auto Patience = 30s;

// A picture with the look of a photograph: sky, hills, a sun and a lake.
QImage landscape(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(38, 84, 158));
    sky.setColorAt(0.6, QColor(246, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 226, 140));
    painter.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.38), size.height() * 0.09, size.height() * 0.09);
    const auto hill = [&](double top, const QColor& colour, double phase) {
        QPainterPath path(QPointF(0, size.height()));
        for (int x = 0; x <= size.width(); x += 8)
            path.lineTo(x, size.height() * top + std::sin(x / double(size.width()) * 6.0 + phase) * size.height() * 0.06);
        path.lineTo(size.width(), size.height());
        painter.setBrush(colour);
        painter.drawPath(path);
    };
    hill(0.55, QColor(70, 96, 70), 0.0);
    hill(0.68, QColor(44, 72, 46), 2.0);
    QLinearGradient lake(0, size.height() * 0.82, 0, size.height());
    lake.setColorAt(0.0, QColor(90, 130, 170));
    lake.setColorAt(1.0, QColor(30, 60, 100));
    painter.fillRect(QRectF(0, size.height() * 0.82, size.width(), size.height() * 0.18), lake);
    return image;
}

// A movie that loads when the test says so.
class FakeMovie final : public VLSplashMovie
{
public:
    explicit FakeMovie(QSizeF naturalSize)
        : m_naturalSize(naturalSize)
    {
    }

    void start(Callbacks callbacks) override
    {
        ++starts;
        m_callbacks = std::move(callbacks);
    }
    long loadState() const override { return m_loadState; }
    QSizeF naturalSize() const override { return m_loaded ? m_naturalSize : QSizeF(); }
    double frameRate() const override { return 10.0; }
    Frame nextFrame() override
    {
        if (m_stopped || m_loadState != Playable)
            return {};
        ++framesGiven;
        return Frame{landscape(m_naturalSize.toSize()), framesGiven / 10.0};
    }
    void stop() override { m_stopped = true; }
    bool isStopped() const override { return m_stopped; }

    void becomePlayable()
    {
        m_loaded = true;
        if (m_callbacks.naturalSizeDidChange)
            m_callbacks.naturalSizeDidChange();
        m_loadState = Playable;
        if (m_callbacks.loadStateDidChange)
            m_callbacks.loadStateDidChange();
    }

    int starts = 0;
    int framesGiven = 0;

private:
    QSizeF m_naturalSize;
    Callbacks m_callbacks;
    long m_loadState = Loading;
    bool m_loaded = false;
    bool m_stopped = false;
};

class SplashWindow : public ::testing::Test
{
public:
    static void SetUpTestSuite() { VLApplicationStartUp(); }

protected:
    void SetUp() override
    {
        m_user = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        m_applications = m_folder.filePath(QStringLiteral("Applications"));
        ASSERT_TRUE(QDir().mkpath(m_applications));
        m_previousApplicationPath = qgetenv("VARNEL_APPLICATION_PATH");
        qputenv("VARNEL_APPLICATION_PATH", QFile::encodeName(m_applications));
        useBundle(QStringLiteral("https://movies.example.com/"));
        m_previousFactory = VLSplashWindowController::setMovieFactory([this](const QUrl& url, platform::ErrorPtr*) {
            m_movieURLs << url;
            m_movies.push_back(std::make_shared<FakeMovie>(m_naturalSize));
            return m_movies.back();
        });
        m_previousOpener = ZRURLHandler::setHelpOpener([this](const QUrl& page) {
            m_helpPages << QDir(m_helpBook).relativeFilePath(page.toLocalFile());
            return true;
        });
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    void TearDown() override
    {
        {
            ModalTestHook answering;
            m_appController.reset();
            m_splash.reset();
            platform::runMainLoopUntil([] { return false; }, 50ms);
        }
        VLSplashWindowController::setMovieFactory(m_previousFactory);
        ZRURLHandler::setHelpOpener(m_previousOpener);
        platform::Bundle::setMainBundlePath(QString());
        qputenv("VARNEL_APPLICATION_PATH", m_previousApplicationPath);
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString& key : {VLAppController::warniPhotoVersionKey(), QStringLiteral("splashWindowShown2")})
            defaults->removeObjectForKey(key);
        m_user.reset();
    }

    // A main bundle naming the movie server and a help book with a start page.
    void useBundle(const QString& movieBase)
    {
        // A bundle of its own each time: bundles keep the information they read.
        const QString contents = m_folder.filePath(QStringLiteral("%1/Varnel.app/Contents").arg(++m_bundles));
        m_helpBook = contents + QStringLiteral("/Resources/Varnel Help");
        ASSERT_TRUE(QDir().mkpath(m_helpBook));
        testsupport::writeFile(m_helpBook + QStringLiteral("/index.html"), "<html><body><h1>Varnel Help</h1></body></html>");
        ASSERT_TRUE(platform::writePropertyListFile(
            Value(ValueDictionary{{QStringLiteral("CFBundleIdentifier"), Value(QStringLiteral("com.quillfen.Varnel"))},
                                  {QStringLiteral("CFBundleName"), Value(QStringLiteral("Varnel"))},
                                  {QStringLiteral("CFBundleHelpBookName"), Value(QStringLiteral("Varnel Help"))},
                                  {QStringLiteral("VLSplashMovieBaseURL"), Value(movieBase)}}),
            contents + QStringLiteral("/Info.plist"), platform::PropertyListFormat::Xml, nullptr));
        platform::Bundle::setMainBundlePath(m_folder.filePath(QStringLiteral("%1/Varnel.app").arg(m_bundles)));
    }

    // The previous major version's bundle in the application folder.
    void installPreviousVersion()
    {
        const QString contents = m_applications + QStringLiteral("/Varnel 3.app/Contents");
        ASSERT_TRUE(QDir().mkpath(contents + QStringLiteral("/MacOS")));
        testsupport::writeFile(contents + QStringLiteral("/MacOS/Varnel"), "#!/bin/sh\n");
        QFile::setPermissions(contents + QStringLiteral("/MacOS/Varnel"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(platform::writePropertyListFile(
            Value(ValueDictionary{{QStringLiteral("CFBundleIdentifier"), Value(VLVarn3BundleIdentifier)},
                                  {QStringLiteral("CFBundleName"), Value(QStringLiteral("Varnel"))},
                                  {QStringLiteral("CFBundleExecutable"), Value(QStringLiteral("Varnel"))}}),
            contents + QStringLiteral("/Info.plist"), platform::PropertyListFormat::Xml, nullptr));
    }

    std::shared_ptr<VLSplashWindowController> showSplash()
    {
        m_splash = VLSplashWindowController::create();
        m_splash->showWindow();
        QCoreApplication::processEvents();
        return m_splash;
    }

    // The real download into a cache folder of the test's own, trusting the
    // local server's certificate.
    void useDownloads()
    {
        m_cache = m_folder.filePath(QStringLiteral("Cache"));
        VLSplashWindowController::setMovieFactory([this](const QUrl& url, platform::ErrorPtr*) {
            m_movieURLs << url;
            VLSplashMovieDownload::Settings settings;
            settings.manager = &m_network;
            settings.sslConfiguration = updatetest::TestKeys::shared().clientConfiguration();
            settings.cacheFolder = m_cache;
            auto movie = VLSplashMovieDownload::create(url, settings);
            m_downloads.push_back(movie);
            return movie;
        });
    }

    QStringList cacheEntries() const { return QDir(m_cache).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    void launchAppController()
    {
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setBool(false, VLAppController::warniPhotoVersionKey());
        defaults->setBool(false, QStringLiteral("splashWindowShown2"));
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
        m_appController = VLAppController::createForTesting(m_manager);
        m_appController->updater()->setFeedURL(QUrl(QStringLiteral("https://127.0.0.1:9/appcast.xml")));
        m_appController->applicationDidFinishLaunching();
        ASSERT_TRUE(m_appController->mainWindowController());
    }

    testsupport::TemporaryFolder m_folder;
    std::unique_ptr<fixtures::ScopedUserFolders> m_user;
    QString m_applications;
    QByteArray m_previousApplicationPath;
    QString m_helpBook;
    int m_bundles = 0;
    QString m_cache;
    QSizeF m_naturalSize{640, 360};
    QList<QUrl> m_movieURLs;
    QStringList m_helpPages;
    std::vector<std::shared_ptr<FakeMovie>> m_movies;
    std::vector<std::weak_ptr<VLSplashMovieDownload>> m_downloads;
    VLSplashMovieFactory m_previousFactory;
    ZRURLHandler::HelpOpener m_previousOpener;
    QNetworkAccessManager m_network;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<VLAppController> m_appController;
    std::shared_ptr<VLSplashWindowController> m_splash;
};

TEST_F(SplashWindow, showsTheTasksThenLoadsTheMovieOnceAndPlaysItWhenPlayable)
{
    testsupport::ScreenshotLook look;
    const auto splash = showSplash();
    EXPECT_EQ(splash->viewMode(), 0);
    EXPECT_EQ(splash->window()->windowTitle(), QStringLiteral("Welcome to Varnel"));
    EXPECT_TRUE(splash->splashRootView()->isVisible());
    EXPECT_FALSE(splash->movieRootView()->isVisible());
    EXPECT_EQ(splash->splashRootView()->geometry(), splash->movieBackgroundView()->geometry());
    EXPECT_EQ(splash->tasksBackgroundView()->palette().color(QPalette::Window), QColor::fromRgbF(0.8, 0.8, 0.8));
    EXPECT_EQ(splash->movieBackgroundView()->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(m_movies.empty()) << "nothing loads before the video is asked for";
    testsupport::writeScreenshot(splash->window(), QStringLiteral("splash-tasks"));

    splash->performSelector(QStringLiteral("showVideo:"), {Value()});
    splash->performSelector(QStringLiteral("showVideo:"), {Value()});
    ASSERT_EQ(m_movies.size(), 1u) << "showing the video twice loads once";
    EXPECT_EQ(m_movies[0]->starts, 1);
    EXPECT_EQ(splash->introMovie(), m_movies[0]);
    EXPECT_EQ(splash->viewMode(), 1);
    EXPECT_TRUE(splash->movieRootView()->isVisible());
    EXPECT_FALSE(splash->splashRootView()->isVisible());
    EXPECT_EQ(splash->movieRootView()->geometry(), splash->movieBackgroundView()->geometry());
    EXPECT_FALSE(splash->movieView()->isPlaying()) << "not before it is playable";

    m_movies[0]->becomePlayable();
    EXPECT_TRUE(splash->movieView()->isPlaying());
    EXPECT_FALSE(splash->movieView()->currentFrame().isNull());
    const QRectF expected = ZRRectByFittingSizeInRect(640, 360, QRectF(splash->movieRootView()->rect()));
    EXPECT_EQ(splash->movieView()->geometry(), expected.toRect());
    testsupport::writeScreenshot(splash->window(), QStringLiteral("splash-movie"));

    splash->performSelector(QStringLiteral("startUsingVarn:"), {Value()});
    EXPECT_FALSE(splash->window()->isVisible());
    EXPECT_TRUE(m_movies[0]->isStopped()) << "closing stops the movie";
    EXPECT_FALSE(splash->movieView()->isPlaying());
}

TEST_F(SplashWindow, fitsTheMovieInItsRootView)
{
    struct Row {
        const char* what;
        QSizeF natural;
        QSize root;
        QRect shown;
    };
    const std::vector<Row> rows = {
        {"wide movie in a square: full width, centred vertically", {640, 360}, {480, 480}, {0, 105, 480, 270}},
        {"a larger movie of the same shape: the same frame", {1920, 1080}, {480, 480}, {0, 105, 480, 270}},
        {"tall movie in a square: full height, centred across", {360, 640}, {480, 480}, {105, 0, 270, 480}},
        {"square movie in a wide root: centred across", {480, 480}, {640, 360}, {140, 0, 360, 360}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_naturalSize = row.natural;
        const auto splash = showSplash();
        splash->showVideo(Value());
        ASSERT_FALSE(m_movies.empty());
        splash->movieRootView()->setGeometry(QRect(QPoint(0, 0), row.root));
        m_movies.back()->becomePlayable();
        EXPECT_EQ(splash->movieView()->geometry(), row.shown);
    }
}

TEST_F(SplashWindow, choosesTheMovieOfThePreviousVersionWhenItIsInstalled)
{
    struct Row {
        const char* what;
        bool previousInstalled;
        const char* path;
    };
    const std::vector<Row> rows = {
        {"no previous version", false, "/varn/Intro.m4v"},
        {"previous version in the application folder", true, "/varn/Intro_varn3.m4v"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.previousInstalled)
            installPreviousVersion();
        m_movieURLs.clear();
        const auto splash = showSplash();
        EXPECT_EQ(splash->isVarn3Installed(), row.previousInstalled);
        splash->showVideo(Value());
        ASSERT_EQ(m_movieURLs.size(), 1);
        EXPECT_EQ(m_movieURLs[0].scheme(), QStringLiteral("https"));
        EXPECT_EQ(m_movieURLs[0].host(), QStringLiteral("movies.example.com"));
        EXPECT_EQ(m_movieURLs[0].path(), QString::fromLatin1(row.path));
    }
}

TEST_F(SplashWindow, reportsAnUnknownViewModeAsAnInternalInconsistency)
{
    const auto splash = showSplash();
    try {
        splash->setViewMode(2);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistency);
        EXPECT_EQ(exception.reason(), QStringLiteral("Splash screen unknown view mode 2"));
    }
    // From an action, as the window's buttons send them: reported, and the
    // application goes on.
    testsupport::ExpectCaughtExceptions expected;
    EXPECT_FALSE(platform::invokeCatchingExceptions([&] { splash->setViewMode(-1); }, QStringLiteral("test")));
    EXPECT_EQ(expected.count(), 1);
    EXPECT_TRUE(m_movies.empty());
}

TEST_F(SplashWindow, showsWhyTheMovieFailedAndStaysInMovieModeWithoutOne)
{
    updatetest::FeedServer server;
    server.setAnswer(QStringLiteral("/error/varn/Intro.m4v"), updatetest::Answer{500, "server trouble"});
    server.setAnswer(QStringLiteral("/page/varn/Intro.m4v"), updatetest::Answer{200, "<html><body>Moved</body></html>"});
    updatetest::FeedServer closed;
    const QString closedBase = closed.url(QString()).toString();
    closed.close();
    useDownloads();

    struct Row {
        const char* what;
        QString base;
        bool fileKept;  // the whole download, which could not be played
    };
    const std::vector<Row> rows = {
        {"server unreachable", closedBase, false},
        {"an error status", server.url(QStringLiteral("/error")).toString(), false},
        {"a file that is no movie", server.url(QStringLiteral("/page")).toString(), true},
        {"an address that is not https", QStringLiteral("http://movies.example.com"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(m_cache).removeRecursively();
        useBundle(row.base);
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        const auto splash = showSplash();
        splash->showVideo(Value());
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, Patience)) << "no error shown";
        const ModalRecord record = hook.records().front();
        EXPECT_EQ(record.kind, ModalRecord::Kind::ErrorSheet);
        EXPECT_EQ(record.messageText, QStringLiteral("The introduction movie could not be loaded."));
        EXPECT_EQ(splash->viewMode(), 1);
        EXPECT_TRUE(splash->movieRootView()->isVisible());
        EXPECT_FALSE(splash->introMovie());
        EXPECT_FALSE(splash->movieView()->movie());
        EXPECT_EQ(cacheEntries(), row.fileKept ? QStringList{QStringLiteral("Intro.m4v")} : QStringList())
            << record.informativeText.toStdString();
        splash->window()->close();
        m_splash.reset();
    }
}

TEST_F(SplashWindow, aWindowClosedWhileItsMovieLoadsLeavesNothingBehind)
{
    updatetest::FeedServer server;
    QByteArray body(256 * 1024, 'm');
    server.setAnswer(QStringLiteral("/varn/Intro.m4v"), updatetest::Answer{200, body});
    useBundle(server.url(QString()).toString());
    useDownloads();
    launchAppController();
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    bool requested = false;
    server.setRequestHook([&](const QString&) {
        requested = true;
        // The user closes the window before the movie arrives.
        m_appController->splashWindowController()->window()->close();
    });
    m_appController->showSplashWindow(Value());
    m_appController->splashWindowController()->showVideo(Value());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return requested; }, Patience));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !m_appController->splashWindowController(); }, Patience));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return m_downloads.front().expired(); }, Patience))
        << "the movie goes with its window";
    // Whatever the server still sends reaches no one.
    platform::runMainLoopUntil([] { return false; }, 200ms);
    EXPECT_TRUE(hook.records().empty()) << "no error for a window that has gone";
    EXPECT_EQ(cacheEntries(), QStringList());
}

TEST_F(SplashWindow, theApplicationDelegateKeepsOneWindowAndLetsItGoWhenItCloses)
{
    launchAppController();
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("splashWindowShown2")));

    // The menu item's action reaches the delegate at the end of the chain.
    platform::Application::shared().setDelegate(m_appController);
    m_appController->performSelector(QStringLiteral("showSplashWindow:"), {Value()});
    auto first = m_appController->splashWindowController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_TRUE(first->delegate());
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("splashWindowShown2")));
    m_appController->showSplashWindow(Value());
    EXPECT_EQ(m_appController->splashWindowController(), first) << "one window at a time";

    {
        SCOPED_TRACE("the manual opens at the help book's start page");
        first->performSelector(QStringLiteral("openManual:"), {Value()});
        EXPECT_EQ(m_helpPages, QStringList{QStringLiteral("index.html")});
    }
    {
        SCOPED_TRACE("closing stops the movie and lets the controller go");
        first->showVideo(Value());
        ASSERT_EQ(m_movies.size(), 1u);
        m_movies[0]->becomePlayable();
        const std::weak_ptr<VLSplashWindowController> weakFirst = first;
        QWidget* window = first->window();
        first.reset();
        window->close();
        EXPECT_TRUE(m_movies[0]->isStopped());
        EXPECT_FALSE(m_appController->splashWindowController());
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return weakFirst.expired(); }, Patience));
    }
    {
        SCOPED_TRACE("a later showing builds a new window");
        m_appController->showSplashWindow(Value());
        const auto second = m_appController->splashWindowController();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->viewMode(), 0);
        EXPECT_FALSE(second->introMovie());
    }
    {
        SCOPED_TRACE("finding libraries closes the window and starts the main window's search");
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        const auto second = m_appController->splashWindowController();
        second->performSelector(QStringLiteral("findLibraries:"), {Value()});
        EXPECT_FALSE(second->window()->isVisible());
        EXPECT_FALSE(m_appController->splashWindowController());
        const auto helper = m_appController->mainWindowController()->findLibrariesHelper();
        ASSERT_TRUE(helper);
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return helper->window() && helper->window()->isVisible(); }, Patience));
        // The sheet stays open: the main window goes first at the end of the
        // test, and the search's sheet ends with it.
    }
    platform::Application::shared().setDelegate(nullptr);
}

} // namespace vlsplashwindowtest
