#pragma once

// The application's delegate: it starts Varnel, opens the main window, warns
// about an unsupported iPhoto or a running previous version, and answers
// whether the application may quit.
//
// Start (create()): iPhoto is looked for in the application registry
// ("com.apple.iPhoto"); without it the "iPhoto required" alert offers only
// "Quit" and create() answers null. Then the "Defaults" resource is
// registered, the previous major version's settings are carried over once
// (migrateVARN3Preferences()), the catalogue loads, iPhoto's scripting model
// is registered, old task logs are cleared, debug logging follows
// "debugLoggingEnabled", the 'GURL' handler is installed and the plug-in
// watcher starts.
//
// Migration: a setting is carried over only when the old domain has a value
// for it and the application's own domain has none (registration defaults do
// not count), so a profile whose migration flag was lost keeps its choices;
// the old "Libraries" become "libraries" only when the old domain lists some
// and there is no catalogue yet. The old "preserve<Attribute>" choices go
// under "preservePhoto<Attribute>", the keys the commit and the transfer read.
// The update framework's automatic-check setting keeps its key; its profile
// choice comes from the framework's earlier key (ZRAppcastUpdater).
//
// The delegate owns the application's one updater, made with the start
// sequence. At launch it checks, through the update feed, that this release
// supports the installed iPhoto ("iPhoto") and then the running system
// ("system"); an "error" incompatibility asks the application to terminate.
// The feed is the bundle's "ZRUpdateFeedURL", unless the environment
// variable VARNEL_UPDATE_FEED_URL names another (test runs point it at the
// loopback interface so that no start reads the internet).
//
// Launch finished (applicationDidFinishLaunching()): the main window opens
// (full screen again when it was at the last quit), then the installed iPhoto
// is checked against the oldest version a transfer supports (the sheet
// "iPhoto version unsupported", unless "warniPhotoVersion" is off) and, when
// "splashWindowShown2" is on, the previous version is looked for among the
// running programs ("Varnel 3 running", unless "warnVarn3Running" is off).
//
// The crash reporter starts at launch when the bundle names its application
// identifier ("VLCrashReporterApplicationIdentifier"); a report of an earlier
// run gets Varnel's console log, gathered for at most 2 seconds.
//
// Quitting: the main window decides first (tasks to cancel); only when it
// answers "now" is the support window asked (a submission being sent). At
// will-terminate the catalogue is saved, the full-screen state kept, and
// every worker stopped before Qt is torn down.
//
// Entry points from outside (VLAppController_EntryPoints.cpp):
//  - URLs of the scheme "varn4" ('GURL' events, and those given to a start):
//    "varn4://help" shows the help book, and with the query key "anchor"
//    the book's page declaring that anchor; "varn4://update" starts the
//    check for updates the user would start from the menu; any other verb,
//    any other scheme (letter case included) and a URL without "//" do
//    nothing. An error the handling returns is shown as a sheet on the main
//    window, or application-modally before the window exists.
//  - Scripting: the application's "libraries" element is the catalogue's
//    list (VLScriptingServer serves it and makes new libraries);
//    insertInLibraries() puts a library at an index of it.
//  - Files: applicationOpenFile() opens ".vlshortcut" files only: the
//    library the shortcut leads to joins the catalogue when needed, opens
//    in iPhoto in the background and is selected in the main window. A
//    shortcut that leads to no library shows 1202 "Couldn't open shortcut"
//    with the reason as a sheet and answers false; the opening task's error
//    comes as a sheet later, after the answer true. Library folders handed
//    over by a second start join the catalogue without being opened
//    (VLScriptingServer::openFiles()).
//  - A start's own arguments: once launching has finished, its URLs and
//    files are handled as those handed over by a later start
//    (handleLaunchRequest()).
//
// Main thread only.

#include "Varnel/Source/Application/VLSplashWindowDelegate.h"

#include "ZRAppKit/Update/ZRUpdaterDelegate.h"
#include "ZRFoundation/ZRURLHandler.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Processes/CrashReporter.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Binding.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QWidget;
class VLLibrary;
class VLListItem;
class VLLibraryManager;
class VLMainWindowController;
class VLSplashWindowController;
class ZRGatherConsoleLogOperation;
class ZRSupportLibraryObject;
class ZRSupportRequestController;
class ZRUpdater;

namespace platform {
class AEDescriptor;
template <class T>
class ClassBuilder;
class Notification;
class NotificationObserverToken;
class UserInterfaceItem;
}

// The previous major version's bundle identifier and preference domain.
inline const QString VLVarn3BundleIdentifier = QStringLiteral("com.mac.kpellam.Varnel");

// Whether the previous major version is installed (found in the application
// registry by its bundle identifier).
bool VLVarn3Installed();
// Whether the previous major version runs.
bool VLVarn3Running();

class VLAppController : public platform::Object,
                        public platform::ApplicationTerminationDelegate,
                        public platform::CrashReporterDelegate,
                        public ZRURLHandlerDelegate,
                        public ZRUpdaterDelegate,
                        public VLSplashWindowDelegate
{
    PLATFORM_OBJECT(VLAppController, platform::Object)

public:
    // The start sequence. Null when the application cannot run (no iPhoto):
    // it has then been asked to quit.
    static std::shared_ptr<VLAppController> create();
    ~VLAppController() override;

    // The user-default keys this class reads and writes.
    static QString debugLoggingEnabledKey() { return QStringLiteral("debugLoggingEnabled"); }
    static QString mainWindowFullScreenKey() { return QStringLiteral("mainWindowFullScreen"); }
    static QString warniPhotoVersionKey() { return QStringLiteral("warniPhotoVersion"); }
    static QString splashWindowShownKey() { return QStringLiteral("splashWindowShown2"); }
    static QString warnVarn3RunningKey() { return QStringLiteral("warnVarn3Running"); }
    // The Info.plist entry holding the previous version's download page.
    static QString varn3DownloadURLKey() { return QStringLiteral("VLVarn3DownloadURL"); }
    // The environment variable whose address replaces the bundle's update
    // feed when set.
    static const char* updateFeedURLVariable() { return "VARNEL_UPDATE_FEED_URL"; }

    // Steps of the start sequence, also called alone by tests.
    // Whether iPhoto is installed; when not, shows "iPhoto required" and asks
    // the application to quit.
    static bool checkiPhotoInstallation();
    static void migrateVARN3Preferences();

    void applicationDidFinishLaunching();
    bool checkVersionCompatibility();
    platform::ErrorPtr ensureMinimumiPhotoVersion();
    void checkForVarn3();

    platform::TerminateReply applicationShouldTerminate(platform::Application& application) override;
    void applicationWillTerminate();
    void applicationWillBecomeActive();

    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager; }
    std::shared_ptr<VLMainWindowController> mainWindowController() const { return m_mainWindowController; }
    // The application's one updater; its terminator asks the application to
    // terminate through applicationShouldTerminate().
    ZRUpdater* updater() const { return m_updater.get(); }
    std::shared_ptr<ZRSupportRequestController> supportRequestController() const { return m_supportRequestController; }
    // The support window answers a deferred quit through the application.
    void setSupportRequestController(const std::shared_ptr<ZRSupportRequestController>& controller);
    QAction* sortMenuItem() const { return m_sortMenuItem; }
    void setSortMenuItem(QAction* item) { m_sortMenuItem = item; }
    QAction* showMenuItem() const { return m_showMenuItem; }
    void setShowMenuItem(QAction* item) { m_showMenuItem = item; }

    // The crash reporter's request: the console log of Varnel, gathered on a
    // worker; the empty string when gathering takes longer than `limit`
    // (it is then cancelled).
    QString applicationLogForCrashReporter(platform::CrashReporter& reporter) override;
    QString applicationLog(std::chrono::milliseconds limit = std::chrono::seconds(2));
    using ConsoleLogOperationFactory = std::function<std::shared_ptr<ZRGatherConsoleLogOperation>()>;
    void setConsoleLogOperationFactoryForTesting(ConsoleLogOperationFactory factory)
    {
        m_consoleLogOperationFactory = std::move(factory);
    }

    // ---- entry points (see the class comment)

    // The scheme of the application's URLs: "varn4".
    static QString urlScheme() { return QStringLiteral("varn4"); }
    // The 'GURL' event's handler: one ZRURLHandler for the event, this
    // controller its delegate. The handling's answer (an error is shown).
    platform::Value handleURLEvent(const platform::AEDescriptor& event, platform::AEDescriptor* replyEvent);
    // handleURLEvent() for a URL's text.
    platform::Value handleURL(const QString& url);
    std::optional<platform::Value> urlHandlerReceivedUpdateURL(ZRURLHandler& handler) override;

    // Whether the scripting key is this delegate's: "libraries" only.
    static bool applicationDelegateHandlesKey(const QString& key);
    std::vector<std::shared_ptr<VLLibrary>> libraries() const;
    std::shared_ptr<VLLibrary> valueInLibrariesWithUniqueID(const QString& identifier) const;
    void insertInLibraries(const std::shared_ptr<VLLibrary>& library, std::uint32_t index);

    // Opens a ".vlshortcut" file; false for any other file and for a
    // shortcut that leads to no library.
    bool applicationOpenFile(const QString& path);
    // A start's own URLs and files, handled as a later start's would be.
    void handleLaunchRequest(const QStringList& urls, const QStringList& paths);

    // What a start sequence made for a test with a catalogue of its own
    // (no registry check, no migration): the catalogue given is used as is.
    static std::shared_ptr<VLAppController> createForTesting(const std::shared_ptr<VLLibraryManager>& manager);

    // ---- the application menu's help side and the update questions
    // (VLAppController_Menu.cpp, VLAppController_Updates.cpp)
    //
    // About: a panel of the program's own, one at a time and modeless: the
    // icon, name and version, then the "Credits" resource (HTML) followed by
    // the installed iPhoto's version and bundle path, centred, 11 points.
    // Preferences: the form "Preferences", made once, each check box bound to
    // the user default its object name names (preferencesKeys()). Logs and
    // crash reports: the folder is made when missing (a failure is ignored),
    // then opened in the file manager. Support: the support window, its
    // request offering the catalogue's libraries of the moment. Printable
    // help: the bundle's "VLPrintableHelpURL", opened only when it is an
    // https address. Folders and pages open through the desktop opener.
    //
    // Updates: the updater's delegate. An item runs here when it names no
    // minimum system version or one not above the running system's; the
    // offer is the first such item in feed order, unless the application's
    // display version is already that item's or newer. Each feed request
    // sends "iPhotoVersion" and "uuid" (the anonymous identifier, made once
    // and kept under anonymousIdentifierKey()).

    void showAboutPanel(const platform::Value& sender);
    void showPreferences(const platform::Value& sender);
    void terminate(const platform::Value& sender);
    void showLogs(const platform::Value& sender);
    void showCrashLogs(const platform::Value& sender);
    void contactSupport(const platform::Value& sender);
    void prepareSupportRequestController();
    void openPrintableHelp(const platform::Value& sender);

    // Null until first shown.
    QWidget* aboutPanel() const { return m_aboutPanel.get(); }
    QWidget* preferencesWindow() const { return m_preferencesWindow.get(); }
    // The user defaults the preferences window shows, in its order.
    static QStringList preferencesKeys();
    // The Info.plist entry holding the printable help's address.
    static QString printableHelpURLKey() { return QStringLiteral("VLPrintableHelpURL"); }
    static QString anonymousIdentifierKey() { return QStringLiteral("VLAnonymousIdentifier"); }

    // Opens a folder (a file URL) or a web page on the desktop; the desktop
    // services unless replaced (tests). Answers whether it was handed over.
    using DesktopOpener = std::function<bool(const QUrl&)>;
    void setDesktopOpenerForTesting(DesktopOpener opener) { m_desktopOpener = std::move(opener); }

    std::optional<platform::ValueArray> feedParametersForUpdater(ZRAppcastUpdater& updater,
                                                                 bool sendingSystemProfile) override;
    std::optional<bool> hostSupportsItem(const ZRAppcastItem& item) override;
    std::optional<std::shared_ptr<const ZRAppcastItem>> bestValidUpdateInAppcast(const ZRAppcast& appcast,
                                                                                 ZRAppcastUpdater& updater) override;

    // The menu's actions in the class's method table.
    friend platform::ClassBuilder<VLAppController>& addMenuActionMethods(platform::ClassBuilder<VLAppController>& builder);

    // ---- the welcome window (VLAppController_Splash.cpp)

    // Shows the welcome window, made the first time from the form
    // "SplashScreen" with this controller as its delegate, and sets
    // "splashWindowShown2". Closing the window lets the controller go, so
    // that the next showing builds a new one.
    void showSplashWindow(const platform::Value& sender);
    // The welcome window's request: it closes, then the main window looks
    // for libraries.
    void startFindLibrariesForSplashController(VLSplashWindowController& controller) override;
    // The welcome window is closing: stop observing it and let it go.
    void splashWindowDidClose(const platform::Notification& notification);
    std::shared_ptr<VLSplashWindowController> splashWindowController() const { return m_splashWindowController; }
    // Adds showSplashWindow: to the class's method table.
    friend platform::ClassBuilder<VLAppController>& addSplashActionMethods(platform::ClassBuilder<VLAppController>& builder);

    // ---- the library and debugging actions (VLAppController_Debug.cpp)
    //
    // The library actions act on the main window's selected row and only
    // when it is a library (archives and face thumbnails: one whose folder is
    // there); with a task or header row selected, or before the window
    // exists, they do nothing. The task rows they make go to the group
    // "Operations" with the image "options", are selected, and show their
    // completion message once. Archives go to the desktop under the
    // library's name made safe as a file name, never replacing a file.
    //
    // The hidden debug keys Ctrl+Alt+L, I, A, R and G (addDebugButtons())
    // are shortcuts of the main window that send toggleDebug:,
    // sendArchiveToSupport:, writeAlbumData:, reloadWithoutCache: and
    // regenerateFaceThumbnails: through its responder chain, so the window's
    // own actions (reloadWithoutCache:) come first.

    // The user default naming a folder of test libraries (no default).
    static QString testRepositoryPathKey() { return QStringLiteral("testRepositoryPath"); }
    // The debug keys, in order: the key after Ctrl+Alt and the action sent.
    static const std::vector<std::pair<QString, QString>>& debugKeys();

    // Hands the row to the main window's list (selected when asked).
    void addListItem(const std::shared_ptr<VLListItem>& item, bool select);
    // Off unless the selected row is a library.
    bool validate_populateLibrary(platform::UserInterfaceItem* item);
    // A "Populating library <name>" row for the selected library.
    void populateLibrary(const platform::Value& sender);
    // Once per main window; called when launching has finished, before the
    // window is shown.
    void addDebugButtons();
    // Switches the desktop debug log on or off, with a sheet saying which;
    // "debugLoggingEnabled" stays as it is.
    void toggleDebug(const platform::Value& sender);
    // Every data file of the library, into "<name>.tar.bz2" on the desktop.
    void archiveLibraryDataFiles(const platform::Value& sender);
    // Only AlbumData.xml and the checksum database, the same way.
    void writeAlbumData(const platform::Value& sender);
    // Asks iPhoto to rebuild the face tiles of every photo of the library.
    void regenerateFaceThumbnails(const platform::Value& sender);
    // The support window with the library's data files attached.
    void sendArchiveToSupport(const platform::Value& sender);
    // Replaces the list with the test repository's libraries (never saved);
    // an alert when "testRepositoryPath" is unset, names no folder, or the
    // folder lists no libraries.
    void loadTestLibraries(const platform::Value& sender);
    // Adds the actions above to the class's method table.
    friend platform::ClassBuilder<VLAppController>& addDebugActionMethods(platform::ClassBuilder<VLAppController>& builder);

protected:
    VLAppController();

private:
    void startSequence(const std::shared_ptr<VLLibraryManager>& manager);
    void makeUpdater();
    void observeApplication();
    void installEntryPoints();
    void presentEntryPointError(const platform::ErrorPtr& error);

    std::shared_ptr<VLLibraryManager> m_libraryManager;
    std::shared_ptr<VLMainWindowController> m_mainWindowController;
    std::unique_ptr<ZRUpdater> m_updater;
    std::shared_ptr<ZRSupportRequestController> m_supportRequestController;
    QAction* m_sortMenuItem = nullptr;
    QAction* m_showMenuItem = nullptr;
    std::vector<std::shared_ptr<void>> m_observers;
    bool m_terminated = false;
    bool m_crashReporterStarted = false;
    ConsoleLogOperationFactory m_consoleLogOperationFactory;

    // ---- the application menu's help side
    bool openOnDesktop(const QUrl& url) const;
    // The catalogue's libraries as the support form offers them.
    std::vector<std::shared_ptr<ZRSupportLibraryObject>> supportLibraries() const;
    std::shared_ptr<QWidget> m_aboutPanel;
    std::shared_ptr<QWidget> m_preferencesWindow;
    // After the window: they end before its check boxes go.
    std::vector<platform::Binding> m_preferencesBindings;
    DesktopOpener m_desktopOpener;

    // ---- the welcome window
    std::shared_ptr<VLSplashWindowController> m_splashWindowController;
    std::shared_ptr<platform::NotificationObserverToken> m_splashWindowObserver;
};
