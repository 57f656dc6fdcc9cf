// The application menu's help side on the application delegate, with the
// iPhoto stand-in's bundle installed at 9.4.3 and a catalogue of fixture
// libraries:
//  - the edge cases as one table: support after adding libraries, the
//    update offered from a feed whose first item needs a newer system
//    (unless the application is already there), an empty minimum system
//    version, the anonymous identifier stored by the first feed request and
//    sent again by the next (against the update framework's local feed
//    server);
//  - the log and crash-report folders: made when missing, opened; a log
//    folder that cannot be made;
//  - the printable help: opened only for an https address;
//  - the preferences window: made once, every setting bound both ways;
//  - the about panel: one at a time, the credits followed by iPhoto's
//    version and path, centred, 11 points;
//  - the screenshots "about-panel" and "preferences".
//
// Everything is in this file's namespace: the suite is built in batches.

#include "support/StandIns/StandInHarness.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "../../ZRAppKit/Update/UpdateTestSupport.h"

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "SharedParts/SupportRequestPanes/ZRSupportRequestController.h"
#include "ZRAppKit/Update/ZRAppcast.h"
#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRUpdater.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRUserDefaultsAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QTextBrowser>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vlappcontrollermenutest {

using platform::ModalTestHook;
using platform::Value;
using updatetest::FeedItem;

constexpr auto Patience = std::chrono::seconds(30);

// The settings the window shows, as the main window, the transfer and the
// commit read them.
const QStringList PreferencesKeys{
    QStringLiteral("useSmallIcons"),         QStringLiteral("removeLibraryWarning"),
    QStringLiteral("quitOnMainWindowClose"), QStringLiteral("showMissingPhotoBadges"),
    QStringLiteral("photoTransferEliminateDuplicates"), QStringLiteral("copyHiddenPhotos"),
    QStringLiteral("preservePhotoName"),     QStringLiteral("preservePhotoComment"),
    QStringLiteral("preservePhotoRating"),   QStringLiteral("preservePhotoDate"),
    QStringLiteral("preservePhotoKeywords"), QStringLiteral("preservePhotoFaces"),
    QStringLiteral("preservePhotoPlaces"),   QStringLiteral("debugLoggingEnabled"),
};
const QString AnonymousIdentifierKey = QStringLiteral("VLAnonymousIdentifier");
const QString PrintableHelpKey = QStringLiteral("VLPrintableHelpURL");

// A release as the maker's feed lists it.
FeedItem release(const QString& version, const QString& displayVersion,
                 const std::optional<QString>& minimumSystem = std::nullopt)
{
    FeedItem item{QStringLiteral("Varnel %1").arg(displayVersion), {}};
    item.attributes.push_back({QStringLiteral("url"), QStringLiteral("https://127.0.0.1:1/Varnel-%1.deb").arg(version)});
    item.attributes.push_back({QStringLiteral("length"), QStringLiteral("1000")});
    item.attributes.push_back({QStringLiteral("varn:version"), version});
    item.attributes.push_back({QStringLiteral("varn:shortVersionString"), displayVersion});
    if (minimumSystem)
        item.attributes.push_back({QStringLiteral("varn:minimumSystemVersion"), *minimumSystem});
    return item;
}

// A system version above the running one.
QString newerSystem()
{
    return QString::number(ZRSystemVersionNumber()->majorVersionNumber() + 1);
}

class AppControllerMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString busProblem = standinharness::sessionBusProblem();
        if (!busProblem.isEmpty())
            GTEST_SKIP() << busProblem.toStdString();
        m_user = std::make_unique<standinharness::PrivateUserFolders>();
        m_applications = std::make_unique<standinharness::ApplicationFolder>();
        m_iPhotoPath = m_applications->install(
            standinharness::builtBundleContents(QStringLiteral("iPhoto"), QStringLiteral("9.4.3")));
        ASSERT_FALSE(m_iPhotoPath.isEmpty());
        platform::Application::shared().setTerminatorForTesting([this] { ++m_quits; });
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
        m_controller = VLAppController::createForTesting(m_manager);
        m_controller->setDesktopOpenerForTesting([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
        m_networkAccessManager.setProxy(QNetworkProxy::NoProxy);
    }

    void TearDown() override
    {
        if (!m_controller)
            return;
        {
            ModalTestHook answering;
            platform::runMainLoopUntil([&] { return !m_controller->updater()->updateInProgress(); }, Patience);
            platform::Application::shared().setDelegate(nullptr);
            m_controller.reset();
            QCoreApplication::processEvents();
        }
        m_manager.reset();
        platform::Application::shared().setTerminatorForTesting(nullptr);
        platform::Bundle::setMainBundlePath(QString());
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString& key : PreferencesKeys)
            defaults->removeObjectForKey(key);
        defaults->removeObjectForKey(AnonymousIdentifierKey);
        m_applications.reset();
        m_user.reset();
    }

    // A main bundle of the test's own: the program's credits and, when
    // given, the printable help's address.
    void useBundle(const std::optional<QString>& printableHelp = std::nullopt)
    {
        const QString contents = m_folder.filePath(QStringLiteral("Varnel-%1.app/Contents").arg(++m_bundles));
        ASSERT_TRUE(QDir().mkpath(contents + QStringLiteral("/Resources")));
        QString info = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                      "<key>CFBundleIdentifier</key><string>com.quillfen.Varnel</string>"
                                      "<key>CFBundleName</key><string>Varnel</string>"
                                      "<key>CFBundleVersion</key><string>4.0.0</string>"
                                      "<key>CFBundleShortVersionString</key><string>4.0.0</string>");
        if (printableHelp) {
            info += QStringLiteral("<key>%1</key><string>%2</string>")
                        .arg(PrintableHelpKey, printableHelp->toHtmlEscaped());
        }
        info += QStringLiteral("</dict></plist>\n");
        testsupport::writeFile(contents + QStringLiteral("/Info.plist"), info.toUtf8());
        ASSERT_TRUE(QFile::copy(testsupport::sourcePath(QStringLiteral("Varnel/Resources/Credits.html")),
                                contents + QStringLiteral("/Resources/Credits.html")));
        ASSERT_TRUE(QFile::copy(testsupport::sourcePath(QStringLiteral("Varnel/Resources/library.png")),
                                contents + QStringLiteral("/Resources/library.png")));
        platform::Bundle::setMainBundlePath(QFileInfo(contents).absolutePath());
    }

    std::shared_ptr<VLLibrary> catalogue(const QString& name)
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        description.version = QStringLiteral("9.4.3");
        const QString where = m_folder.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(where);
        const auto library = VLLibrary::create(fixtures::LibraryBuilder::build(description, where).path);
        EXPECT_TRUE(library);
        if (library)
            m_manager->addLibrary(library);
        return library;
    }

    // The version the delegate's updater offers from a feed of these items,
    // the application's display version being `own`; null for none.
    QString offered(const std::vector<FeedItem>& items, const QString& own)
    {
        const updatetest::UpdateTestBundle bundle(QUrl(QStringLiteral("https://127.0.0.1:9/feed.xml")),
                                                  QStringLiteral("400"), own);
        platform::ErrorPtr error;
        const auto appcast = ZRAppcast::appcastWithData(updatetest::feed(items), &error);
        EXPECT_TRUE(appcast);
        if (!appcast)
            return QStringLiteral("no feed");
        const auto item = m_controller->updater()->bestValidUpdateInAppcast(*appcast);
        return item ? item->displayVersionString() : QString();
    }

    static QStringList topLevelWidgetsNamed(const QString& name)
    {
        QStringList found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible())
                found << name;
        return found;
    }

    testsupport::TemporaryFolder m_folder;
    std::unique_ptr<standinharness::PrivateUserFolders> m_user;
    std::unique_ptr<standinharness::ApplicationFolder> m_applications;
    QString m_iPhotoPath;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<VLAppController> m_controller;
    QNetworkAccessManager m_networkAccessManager;
    QList<QUrl> m_opened;
    int m_quits = 0;
    int m_bundles = 0;
};

// Each row acts through the delegate and checks what it left.
TEST_F(AppControllerMenu, edgeCases)
{
    struct Row {
        const char* what;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"support after adding libraries lists the catalogue of the moment, in one support window",
         [&] {
             catalogue(QStringLiteral("Family"));
             m_controller->contactSupport({});
             const auto first = m_controller->supportRequestController();
             ASSERT_TRUE(first);
             ASSERT_TRUE(first->request());
             EXPECT_TRUE(first->window()->isVisible());
             catalogue(QStringLiteral("Holidays"));
             m_controller->contactSupport({});
             EXPECT_EQ(m_controller->supportRequestController(), first);
             QStringList names;
             for (const auto& library : first->request()->libraries())
                 names << library->name();
             EXPECT_EQ(names, (QStringList{QStringLiteral("Family"), QStringLiteral("Holidays")}));
             first->window()->close();
         }},
        {"the first item needs a newer system: the second is offered",
         [&] {
             EXPECT_EQ(offered({release(QStringLiteral("420"), QStringLiteral("4.2"), newerSystem()),
                                release(QStringLiteral("410"), QStringLiteral("4.1"), QStringLiteral("10"))},
                               QStringLiteral("4.0")),
                       QStringLiteral("4.1"));
         }},
        {"... unless the application is already at that item's display version",
         [&] {
             EXPECT_EQ(offered({release(QStringLiteral("420"), QStringLiteral("4.2"), newerSystem()),
                                release(QStringLiteral("410"), QStringLiteral("4.1"))},
                               QStringLiteral("4.1")),
                       QString());
         }},
        {"... or newer",
         [&] {
             EXPECT_EQ(offered({release(QStringLiteral("420"), QStringLiteral("4.2"), newerSystem()),
                                release(QStringLiteral("410"), QStringLiteral("4.1"))},
                               QStringLiteral("4.1.5")),
                       QString());
         }},
        {"an empty minimum system version runs on every system",
         [&] {
             EXPECT_EQ(offered({release(QStringLiteral("410"), QStringLiteral("4.1"), QString())}, QStringLiteral("4.0")),
                       QStringLiteral("4.1"));
         }},
        {"the first acceptable item in feed order is the offer, not the highest",
         [&] {
             EXPECT_EQ(offered({release(QStringLiteral("410"), QStringLiteral("4.1")),
                                release(QStringLiteral("430"), QStringLiteral("4.3"))},
                               QStringLiteral("4.0")),
                       QStringLiteral("4.1"));
         }},
        {"no item runs here: nothing is offered",
         [&] {
             EXPECT_EQ(offered({release(QStringLiteral("420"), QStringLiteral("4.2"), newerSystem())}, QStringLiteral("4.0")),
                       QString());
         }},
        {"the first feed request stores a new anonymous identifier; the next sends the same",
         [&] {
             updatetest::FeedServer server;
             server.setAnswer(QStringLiteral("/feed.xml"),
                              updatetest::Answer{200, updatetest::feed({release(QStringLiteral("400"), QStringLiteral("4.0"))})});
             const updatetest::UpdateTestBundle bundle(server.url(QStringLiteral("/feed.xml")));
             ZRUpdater* updater = m_controller->updater();
             updater->setFeedURL(server.url(QStringLiteral("/feed.xml")));
             updater->setNetworkAccessManager(&m_networkAccessManager);
             updater->setSslConfiguration(updatetest::TestKeys::shared().clientConfiguration());
             const auto defaults = platform::UserDefaults::standardUserDefaults();
             defaults->removeObjectForKey(AnonymousIdentifierKey);
             ModalTestHook hook;
             updater->checkForUpdates();
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !updater->updateInProgress(); }, Patience));
             const QString identifier = defaults->stringForKey(AnonymousIdentifierKey);
             EXPECT_FALSE(QUuid::fromString(identifier).isNull()) << identifier.toStdString();
             updater->checkForUpdates();
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !updater->updateInProgress(); }, Patience));
             EXPECT_EQ(defaults->stringForKey(AnonymousIdentifierKey), identifier);
             const QString expected = QStringLiteral("/feed.xml?iPhotoVersion=9.4.3&uuid=") + identifier;
             EXPECT_EQ(server.requests(), (QStringList{expected, expected}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
    }
}

TEST_F(AppControllerMenu, logFoldersAreMadeWhenMissingThenOpened)
{
    const auto manager = ZRLogManager::defaultManager();
    const QString previousLogFolder = manager->logFolderPath();
    struct Row {
        const char* what;
        std::function<QString()> prepare;  // the folder expected
        void (VLAppController::*action)(const platform::Value&);
        bool made;
    };
    const std::vector<Row> rows = {
        {"a missing log folder is made with its parents",
         [&] {
             const QString folder = m_folder.filePath(QStringLiteral("state/Varnel/Logs"));
             manager->setLogFolderPath(folder);
             return folder;
         },
         &VLAppController::showLogs, true},
        {"a log folder that cannot be made (a file where its parent should be) is left; nothing is said",
         [&] {
             testsupport::writeFile(m_folder.filePath(QStringLiteral("blocked")), "a file");
             const QString folder = m_folder.filePath(QStringLiteral("blocked/Logs"));
             manager->setLogFolderPath(folder);
             return folder;
         },
         &VLAppController::showLogs, false},
        {"the crash-report folder", [] { return platform::StandardPaths::crashReportsFolder(); },
         &VLAppController::showCrashLogs, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = row.prepare();
        m_opened.clear();
        ModalTestHook hook;
        (m_controller.get()->*row.action)(Value());
        EXPECT_EQ(QFileInfo(folder).isDir(), row.made);
        EXPECT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        EXPECT_TRUE(hook.records().empty());
    }
    manager->setLogFolderPath(previousLogFolder);
}

TEST_F(AppControllerMenu, printableHelpOpensOnlyAnHttpsAddress)
{
    const QString manual = QStringLiteral("https://www.quillfen.com/varnel/help/Varnel-Manual.pdf");
    struct Row {
        std::optional<QString> setting;
        bool opened;
    };
    const std::vector<Row> rows = {
        {manual, true},
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("http://www.quillfen.com/varnel/help/Varnel-Manual.pdf"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("https://"), false},
        {QStringLiteral("https://www.quillfen.com/a b<>"), false},
        {QStringLiteral("/home/user/manual.pdf"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting.value_or(QStringLiteral("(none)")).toStdString());
        useBundle(row.setting);
        m_opened.clear();
        m_controller->openPrintableHelp({});
        EXPECT_EQ(m_opened, row.opened ? QList<QUrl>{QUrl(*row.setting)} : QList<QUrl>{});
    }
}

TEST_F(AppControllerMenu, preferencesShowEverySettingBoundBothWays)
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    ASSERT_TRUE(zr_loadDefaultsFromFile(*defaults, testsupport::sourcePath(QStringLiteral("Varnel/Resources/Defaults.plist"))));
    // Not all alike, so that the picture shows each box following its own key.
    defaults->setBool(true, QStringLiteral("useSmallIcons"));
    defaults->setBool(false, QStringLiteral("preservePhotoDate"));
    testsupport::ScreenshotLook look;
    m_controller->showPreferences({});
    QWidget* window = m_controller->preferencesWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences"));
    for (const QString& key : PreferencesKeys) {
        SCOPED_TRACE(key.toStdString());
        auto* box = window->findChild<QCheckBox*>(key);
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->text().isEmpty());
        EXPECT_EQ(box->isChecked(), defaults->boolForKey(key));
    }
    QCoreApplication::processEvents();
    testsupport::writeScreenshot(window, QStringLiteral("preferences"));

    for (const QString& key : PreferencesKeys) {
        SCOPED_TRACE(key.toStdString());
        auto* box = window->findChild<QCheckBox*>(key);
        ASSERT_TRUE(box);
        const bool before = defaults->boolForKey(key);
        box->click();
        EXPECT_EQ(defaults->objectForKey(key), Value(!before)) << "a click writes the default";
        defaults->setBool(before, key);
        EXPECT_EQ(box->isChecked(), before) << "a default changed elsewhere shows";
    }

    // Made once: the menu's action brings the same window forward.
    platform::Application::shared().setDelegate(m_controller);
    EXPECT_TRUE(platform::Application::shared().sendAction(QStringLiteral("showPreferences:"), nullptr, Value(), nullptr));
    EXPECT_EQ(m_controller->preferencesWindow(), window);
    EXPECT_EQ(topLevelWidgetsNamed(QStringLiteral("Preferences")).size(), 1);
}

TEST_F(AppControllerMenu, aboutPanelShowsTheCreditsAndIPhotoOnce)
{
    useBundle();
    testsupport::ScreenshotLook look;
    m_controller->showAboutPanel({});
    auto* panel = qobject_cast<QDialog*>(m_controller->aboutPanel());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    auto* credits = panel->findChild<QTextBrowser*>(QStringLiteral("creditsView"));
    ASSERT_TRUE(credits);
    const QString text = credits->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Quillfen"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SQLite"))) << text.toStdString();
    ASSERT_EQ(QFileInfo(VLIPhotoAppURL().toLocalFile()).canonicalFilePath(), QFileInfo(m_iPhotoPath).canonicalFilePath());
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\niPhoto version 9.4.3\n") + VLIPhotoAppURL().toLocalFile()))
        << text.toStdString();
    const QTextDocument* document = credits->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << block.text().toStdString();
    const QTextBlock last = document->lastBlock();
    ASSERT_FALSE(last.text().isEmpty());
    EXPECT_EQ(last.begin().fragment().charFormat().font().pointSizeF(), 11.0);
    QCoreApplication::processEvents();
    testsupport::writeScreenshot(panel, QStringLiteral("about-panel"));

    // One at a time, also when asked through the menu.
    platform::Application::shared().setDelegate(m_controller);
    EXPECT_TRUE(platform::Application::shared().sendAction(QStringLiteral("showAboutPanel:"), nullptr, Value(), nullptr));
    EXPECT_EQ(m_controller->aboutPanel(), panel);
    EXPECT_EQ(topLevelWidgetsNamed(QStringLiteral("aboutPanel")).size(), 1);
    EXPECT_TRUE(credits->toPlainText().endsWith(QStringLiteral("iPhoto version 9.4.3\n") + VLIPhotoAppURL().toLocalFile()));
}

// Every item of the menu's help side reaches the delegate; quitting asks the
// application to terminate.
TEST_F(AppControllerMenu, menuActionsReachTheDelegate)
{
    for (const char* action : {"showAboutPanel:", "showPreferences:", "terminate:", "showLogs:", "showCrashLogs:",
                               "contactSupport:", "openPrintableHelp:"})
        EXPECT_TRUE(m_controller->respondsToSelector(QString::fromLatin1(action))) << action;
    platform::Application::shared().setDelegate(m_controller);
    m_quits = 0;
    EXPECT_TRUE(platform::Application::shared().sendAction(QStringLiteral("terminate:"), nullptr, Value(), nullptr));
    EXPECT_EQ(m_quits, 1);
}

} // namespace vlappcontrollermenutest
