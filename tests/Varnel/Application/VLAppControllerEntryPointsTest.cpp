// The application delegate's entry points from outside, with a real catalogue
// of fixture libraries, the scripting server on the session bus and a
// scripting client sending over AESend from a thread of its own:
//  - the edge cases as one table: help URLs with and without an anchor
//    (through the help opener, over a help book of the test's own), URLs
//    that do nothing, "update" starting the check the user asks for, a make
//    with the URL of a catalogued library, an insertion that moves a library
//    down, a file that is no shortcut;
//  - the failures as one table: make without a location, in a trash, in a
//    read-only folder, with a URL that is no file; shortcuts that lead
//    nowhere (1202 as a sheet), the opening task's error after the answer
//    true; URLs that are too long or do not decode;
//  - the screenshot "shortcut-error".
//
// Everything is in this file's namespace: the suite is built in batches.

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLShortcutHelper.h"
#include "Varnel/Source/ShellServices/VLScriptingServer.h"
#include "Varnel/Source/ShellServices/VLScriptingTerminology.h"

#include "ZRAppKit/Update/ZRUpdater.h"
#include "ZRAppKit/Update/ZRUserInitiatedUpdateDriver.h"
#include "ZRFoundation/ZRURLHandler.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace vlappcontrollerentrypointstest {

using platform::AEDescriptor;
using platform::FourCharCode;
using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;
using platform::Value;
using platform::ValueDictionary;
namespace aestatus = platform::aestatus;
namespace aetype = platform::aetype;
using namespace vlscripting;

constexpr auto EntryPatience = std::chrono::seconds(60);

// This test process serves the scripting events under an identifier of its own.
QString serverIdentifier()
{
    static const QString identifier = [] {
        const QString id = QStringLiteral("org.varnel.test.EntryPoints-%1").arg(::getpid());
        if (!platform::AEEventServer::isServing()) {
            EXPECT_TRUE(platform::AEEventServer::start(id));
        }
        return id;
    }();
    return identifier;
}

// What a script gets back.
struct ScriptAnswer {
    std::int32_t errorNumber = 0;
    QString errorText;
    AEDescriptor value;
};

// Sends from a thread of its own, as another process would, while the main loop runs.
ScriptAnswer sendScript(const AEDescriptor& event)
{
    AEDescriptor reply;
    platform::AEStatus status = aestatus::NoError;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        status = platform::AESendMessage(event, &reply, platform::kAEWaitReply, 60 * 60);
        done.store(true);
    });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return done.load(); }, EntryPatience)) << "no answer";
    sender.join();
    EXPECT_EQ(status, aestatus::NoError);
    ScriptAnswer answer;
    AEDescriptor item;
    if (reply.keyedItem(platform::fourCC("errn"), aetype::SInt32, item) == aestatus::NoError)
        item.getData(&answer.errorNumber, sizeof answer.errorNumber);
    if (reply.keyedItem(platform::fourCC("errs"), aetype::Wildcard, item) == aestatus::NoError)
        answer.errorText = platform::aeTextValue(item).value_or(QString());
    reply.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, answer.value);
    return answer;
}

AEDescriptor typeCode(FourCharCode code, FourCharCode type = aetype::Type)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(type, &value, sizeof value);
}

// "make new library with properties {file URL: url, name: name} at place".
AEDescriptor makeLibraryEvent(const std::optional<QUrl>& url, const QString& name = QString(),
                              const std::optional<AEDescriptor>& place = std::nullopt)
{
    static std::int16_t returnID = 1;
    AEDescriptor event = AEDescriptor::createAppleEvent(
        CoreSuite, CreateEvent, AEDescriptor::create(aetype::BundleID, serverIdentifier().toUtf8()), returnID++, 0);
    event.putKeyedItem(ClassParameter, typeCode(LibraryClass));
    AEDescriptor properties = AEDescriptor::createRecord();
    if (url)
        properties.putKeyedItem(URLProperty, AEDescriptor::create(FileURLType, url->toEncoded()));
    if (!name.isEmpty())
        properties.putKeyedItem(NameProperty, platform::aeTextDescriptor(name));
    event.putKeyedItem(PropertiesParameter, properties);
    if (place)
        event.putKeyedItem(InsertHereParameter, *place);
    return event;
}

// An insertion location: `position` ('befo', 'afte', 'bgng', 'end ') of `object`.
AEDescriptor insertionLocation(const AEDescriptor& object, FourCharCode position)
{
    AEDescriptor location = AEDescriptor::createRecord(InsertionLocationType);
    location.putKeyedItem(InsertionObjectKey, object);
    location.putKeyedItem(InsertionPositionKey, typeCode(position, aetype::Enumerated));
    return location;
}

QString guidOf(const AEDescriptor& specifier)
{
    const AEDescriptor* key = specifier.itemForKey(aetype::KeyData);
    return key ? platform::aeTextValue(*key).value_or(QString()) : QString();
}

class EntryPoints : public ::testing::Test
{
public:
    static void SetUpTestSuite() { VLApplicationStartUp(); }

protected:
    void SetUp() override
    {
        const QString busProblem = busUnavailable();
        if (!busProblem.isEmpty())
            GTEST_SKIP() << busProblem.toStdString();
        m_user = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        // No start-up sheet comes between the test and its own.
        defaults->setBool(false, VLAppController::warniPhotoVersionKey());
        defaults->setBool(false, VLAppController::splashWindowShownKey());
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
        m_controller = VLAppController::createForTesting(m_manager);
        // Checks for updates fail at once: nothing listens there.
        m_controller->updater()->setFeedURL(QUrl(QStringLiteral("https://127.0.0.1:9/appcast.xml")));
        serverIdentifier();
        VLScriptingServer::installHandlers(m_manager);
        m_previousOpener = ZRURLHandler::setHelpOpener([this](const QUrl& page) {
            m_helpPages << QDir(m_helpBook).relativeFilePath(page.toLocalFile())
                               + (page.hasFragment() ? QLatin1Char('#') + page.fragment() : QString());
            return true;
        });
    }

    void TearDown() override
    {
        if (!m_controller)
            return;
        ZRURLHandler::setHelpOpener(m_previousOpener);
        platform::Bundle::setMainBundlePath(QString());
        VLScriptingServer::removeHandlers();
        VLScriptingServer::setShortcutOpener({});
        {
            ModalTestHook answering;
            // Opening tasks and update checks end before the window goes.
            platform::runMainLoopUntil([&] { return !m_manager->openLibraryOperation(); }, EntryPatience);
            platform::runMainLoopUntil([&] { return !m_controller->updater()->updateInProgress(); }, EntryPatience);
            if (m_controller->mainWindowController()) {
                QWidget* window = m_controller->mainWindowController()->window();
                platform::runMainLoopUntil([&] { return !platform::Application::shared().attachedSheet(window); },
                                           std::chrono::milliseconds(300));
            }
            m_controller.reset();
            QCoreApplication::processEvents();
        }
        m_manager.reset();
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(VLAppController::warniPhotoVersionKey());
        defaults->removeObjectForKey(VLAppController::splashWindowShownKey());
        m_user.reset();
    }

    static QString busUnavailable()
    {
        return qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                   ? QStringLiteral("no session bus (run under dbus-run-session)")
                   : QString();
    }

    // Launching finished: the main window is there.
    void launch()
    {
        m_controller->applicationDidFinishLaunching();
        ASSERT_TRUE(m_controller->mainWindowController());
        window()->resize(900, 560);
        QCoreApplication::processEvents();
    }

    QWidget* window() const { return m_controller->mainWindowController()->window(); }

    // A main bundle whose help book "VarnelHelp" has a start page and a page
    // declaring the anchor "x".
    void useHelpBook()
    {
        const QString contents = m_folder.filePath(QStringLiteral("Varnel.app/Contents"));
        m_helpBook = contents + QStringLiteral("/Resources/VarnelHelp");
        ASSERT_TRUE(QDir().mkpath(m_helpBook + QStringLiteral("/pages")));
        ASSERT_TRUE(platform::writePropertyListFile(
            Value(ValueDictionary{{QStringLiteral("CFBundleIdentifier"), Value(QStringLiteral("com.quillfen.Varnel"))},
                                  {QStringLiteral("CFBundleHelpBookName"), Value(QStringLiteral("VarnelHelp"))}}),
            contents + QStringLiteral("/Info.plist"), platform::PropertyListFormat::Xml, nullptr));
        testsupport::writeFile(m_helpBook + QStringLiteral("/index.html"), "<html><body><h1>Varnel Help</h1></body></html>");
        testsupport::writeFile(m_helpBook + QStringLiteral("/pages/x.html"),
                               "<html><body><a name=\"x\"></a><h1>Ex</h1></body></html>");
        platform::Bundle::setMainBundlePath(m_folder.filePath(QStringLiteral("Varnel.app")));
    }

    // Each in a folder of its own: rows may use one name twice.
    QString makeLibraryFolder(const QString& name)
    {
        const QString parent = QStringLiteral("Pictures/%1").arg(++m_libraryFolders);
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        description.version = QStringLiteral("9.4.3");
        const QString where = platform::StandardPaths::homeFolder() + u'/' + parent;
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    std::shared_ptr<VLLibrary> cataloguedLibrary(const QString& name)
    {
        const auto library = VLLibrary::create(makeLibraryFolder(name));
        EXPECT_TRUE(library);
        m_manager->addLibrary(library);
        return library;
    }

    // The catalogue's library names in order.
    QStringList catalogue() const
    {
        QStringList names;
        for (const auto& library : m_manager->libraries())
            names << library->name();
        return names;
    }

    QString shortcutFor(const std::shared_ptr<VLLibrary>& library, const QString& name)
    {
        const QString path = m_folder.filePath(name + QStringLiteral(".vlshortcut"));
        EXPECT_EQ(VLShortcutHelper::sharedHelper()->createShortcutForLibrary(*library, QUrl::fromLocalFile(path)),
                  nullptr);
        return path;
    }

    // Empties a library folder and renames it rather than deleting it: its
    // inode stays taken, so no library made later can take the number over
    // and be found by the bookmark in its place.
    static void removeLibraryFolder(const QString& path)
    {
        for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.isDir() && !entry.isSymLink())
                ASSERT_TRUE(QDir(entry.filePath()).removeRecursively());
            else
                ASSERT_TRUE(QFile::remove(entry.filePath()));
        }
        ASSERT_TRUE(QDir().rename(path, path + QStringLiteral(" emptied")));
    }

    testsupport::TemporaryFolder m_folder;
    std::unique_ptr<fixtures::ScopedUserFolders> m_user;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<VLAppController> m_controller;
    ZRURLHandler::HelpOpener m_previousOpener;
    QString m_helpBook;
    QStringList m_helpPages;
    int m_libraryFolders = 0;
};


// Each row acts through one entry point and checks what it left.
TEST_F(EntryPoints, edgeCases)
{
    const auto updateChecks = [this] { return m_controller->updater()->driver() != nullptr; };
    struct Row {
        const char* what;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"varn4://help?anchor=x opens the help book's page declaring x, at x",
         [&] {
             useHelpBook();
             EXPECT_TRUE(m_controller->handleURL(QStringLiteral("varn4://help?anchor=x")).isNone());
             EXPECT_EQ(m_helpPages, QStringList{QStringLiteral("pages/x.html#x")});
         }},
        {"varn4://help shows the help book's start page",
         [&] {
             useHelpBook();
             m_controller->handleURL(QStringLiteral("varn4://help"));
             EXPECT_EQ(m_helpPages, QStringList{QStringLiteral("index.html")});
         }},
        {"the scheme in capitals does nothing",
         [&] {
             useHelpBook();
             m_controller->handleURL(QStringLiteral("VARN4://update"));
             m_controller->handleURL(QStringLiteral("VARN4://help"));
             EXPECT_TRUE(m_helpPages.isEmpty());
             EXPECT_FALSE(updateChecks());
         }},
        {"without \"//\" there is no verb: nothing happens",
         [&] {
             useHelpBook();
             m_controller->handleURL(QStringLiteral("varn4:update"));
             m_controller->handleURL(QStringLiteral("varn4:help"));
             m_controller->handleURL(QStringLiteral("varn4://open?path=%2Ftmp"));
             EXPECT_TRUE(m_helpPages.isEmpty());
             EXPECT_FALSE(updateChecks());
         }},
        {"varn4://update, sent as a 'GURL' event, starts the check the user asks for",
         [&] {
             ModalTestHook hook;
             AEDescriptor event = AEDescriptor::createAppleEvent(
                 platform::fourCC("GURL"), platform::fourCC("GURL"),
                 AEDescriptor::create(aetype::BundleID, serverIdentifier().toUtf8()), 7, 0);
             event.putKeyedItem(aetype::KeyDirectObject, platform::aeTextDescriptor(QStringLiteral("varn4://update")));
             const ScriptAnswer answer = sendScript(event);
             EXPECT_EQ(answer.errorNumber, 0);
             EXPECT_TRUE(std::dynamic_pointer_cast<ZRUserInitiatedUpdateDriver>(m_controller->updater()->driver()));
             // The feed cannot be read, and the user hears so.
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, EntryPatience));
             EXPECT_EQ(hook.records().front().messageText, QStringLiteral("Update check failed"));
         }},
        {"a make with the URL of a catalogued library answers that library and moves it",
         [&] {
             const auto first = cataloguedLibrary(QStringLiteral("First"));
             cataloguedLibrary(QStringLiteral("Second"));
             cataloguedLibrary(QStringLiteral("Third"));
             const AEDescriptor allLibraries = AEDescriptor::createObjectSpecifier(
                 LibraryClass, AEDescriptor(), IndexForm, typeCode(AllOrdinal, aetype::AbsoluteOrdinal));
             const ScriptAnswer answer = sendScript(
                 makeLibraryEvent(first->URL(), QString(), insertionLocation(allLibraries, EndPosition)));
             EXPECT_EQ(answer.errorNumber, 0) << answer.errorText.toStdString();
             EXPECT_EQ(guidOf(answer.value), first->GUID());
             EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("Second"), QStringLiteral("Third"),
                                                 QStringLiteral("First")}));
         }},
        {"a make of a new library before the first one makes its folder, names it and puts it first",
         [&] {
             const auto first = cataloguedLibrary(QStringLiteral("First"));
             const QString path = platform::StandardPaths::homeFolder() + QStringLiteral("/Made/New.photolibrary");
             QDir().mkpath(QFileInfo(path).path());
             const ScriptAnswer answer = sendScript(makeLibraryEvent(
                 QUrl::fromLocalFile(path), QStringLiteral("Scripted"),
                 insertionLocation(first->objectSpecifier(), BeforePosition)));
             EXPECT_EQ(answer.errorNumber, 0) << answer.errorText.toStdString();
             EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("Scripted"), QStringLiteral("First")}));
             EXPECT_TRUE(VLLibrary::isValidLibraryAtPath(path));
             EXPECT_EQ(guidOf(answer.value), m_manager->libraries().front()->GUID());
         }},
        {"the delegate answers the scripting key \"libraries\" only, and finds a library by its GUID",
         [&] {
             EXPECT_TRUE(VLAppController::applicationDelegateHandlesKey(QStringLiteral("libraries")));
             EXPECT_FALSE(VLAppController::applicationDelegateHandlesKey(QStringLiteral("Libraries")));
             EXPECT_FALSE(VLAppController::applicationDelegateHandlesKey(QStringLiteral("photos")));
             cataloguedLibrary(QStringLiteral("One"));
             const auto two = cataloguedLibrary(QStringLiteral("Two"));
             EXPECT_EQ(m_controller->libraries(), m_manager->libraries());
             EXPECT_EQ(m_controller->valueInLibrariesWithUniqueID(two->GUID()), two);
             EXPECT_FALSE(m_controller->valueInLibrariesWithUniqueID(QStringLiteral("no such GUID")));
         }},
        {"inserting at 3 a library at 1 leaves it at 2",
         [&] {
             for (const char* name : {"A", "B", "C", "D", "E"})
                 cataloguedLibrary(QString::fromLatin1(name));
             m_controller->insertInLibraries(m_manager->objectInLibrariesAtIndex(1), 3);
             EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B"),
                                                 QStringLiteral("D"), QStringLiteral("E")}));
             // Upwards nothing is counted out.
             m_controller->insertInLibraries(m_manager->objectInLibrariesAtIndex(3), 0);
             EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("C"),
                                                 QStringLiteral("B"), QStringLiteral("E")}));
         }},
        {"a file that is no shortcut answers false, a library folder too, and nothing is opened",
         [&] {
             ModalTestHook hook;
             const QString folder = makeLibraryFolder(QStringLiteral("Plain"));
             const QString text = m_folder.filePath(QStringLiteral("notes.txt"));
             testsupport::writeFile(text, "notes");
             EXPECT_FALSE(m_controller->applicationOpenFile(folder));
             EXPECT_FALSE(m_controller->applicationOpenFile(text));
             EXPECT_FALSE(m_controller->applicationOpenFile(folder + QStringLiteral("/x.VLSHORTCUT")));
             QCoreApplication::processEvents();
             EXPECT_TRUE(catalogue().isEmpty());
             EXPECT_FALSE(m_manager->openLibraryOperation());
             EXPECT_TRUE(hook.records().empty());
         }},
        {"handed-over files: a library folder joins the catalogue, a shortcut goes to the delegate",
         [&] {
             ModalTestHook hook;
             const auto shortcutLibrary = VLLibrary::create(makeLibraryFolder(QStringLiteral("Shortcut")));
             ASSERT_TRUE(shortcutLibrary);
             const QString shortcut = shortcutFor(shortcutLibrary, QStringLiteral("Shortcut"));
             m_controller->handleLaunchRequest({}, {makeLibraryFolder(QStringLiteral("Folder")), shortcut});
             EXPECT_EQ(catalogue(), (QStringList{QStringLiteral("Folder"), QStringLiteral("Shortcut")}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_helpPages.clear();
        while (m_manager->countOfLibraries() > 0)
            m_manager->removeObjectFromLibrariesAtIndex(0);
        platform::runMainLoopUntil([&] { return !m_manager->openLibraryOperation(); }, EntryPatience);
        row.check();
        platform::Bundle::setMainBundlePath(QString());
        // A check that was started has ended before the next row.
        platform::runMainLoopUntil([&] { return !m_controller->updater()->updateInProgress(); }, EntryPatience);
    }
}

// What goes wrong reaches the script or the user, and nothing is left half done.
TEST_F(EntryPoints, failures)
{
    launch();
    ASSERT_FALSE(HasFatalFailure());
    const auto kept = cataloguedLibrary(QStringLiteral("Kept"));

    struct ScriptRow {
        const char* what;
        std::optional<QUrl> url;
        std::int32_t errorNumber;  // 0: the catalogue's own code, whatever it is
        QString errorText;         // null: any text
    };
    const QString readOnly = m_folder.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const QString trash = platform::StandardPaths::trashFolder() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(trash));
    const QString occupied = m_folder.filePath(QStringLiteral("Occupied.photolibrary"));
    ASSERT_TRUE(QDir().mkpath(occupied));
    testsupport::writeFile(occupied + QStringLiteral("/notes.txt"), "someone else's");
    const QString file = m_folder.filePath(QStringLiteral("a file"));
    testsupport::writeFile(file, "a file");
    std::vector<ScriptRow> scriptRows = {
        {"no location", std::nullopt, 1104, QStringLiteral("No location was specified for the new library")},
        {"a folder in the trash", QUrl::fromLocalFile(trash + QStringLiteral("/Trashed.photolibrary")), 1106,
         QStringLiteral("Library in trash")},
        {"a folder holding other files: the catalogue's 1104", QUrl::fromLocalFile(occupied), 1104, QString()},
        {"below a file: the catalogue's error", QUrl::fromLocalFile(file + QStringLiteral("/New.photolibrary")), 0,
         QString()},
        {"a URL that is no file", QUrl(QStringLiteral("https://example.com/New.photolibrary")), -1703, QString()},
    };
    // The superuser writes into any folder.
    if (::geteuid() != 0)
        scriptRows.push_back({"a read-only folder: the catalogue's error",
                              QUrl::fromLocalFile(readOnly + QStringLiteral("/New.photolibrary")), 0, QString()});
    for (const ScriptRow& row : scriptRows) {
        SCOPED_TRACE(row.what);
        const bool existed = row.url && QFileInfo::exists(row.url->toLocalFile());
        const ScriptAnswer answer = sendScript(makeLibraryEvent(row.url, QStringLiteral("Never")));
        if (row.errorNumber != 0) {
            EXPECT_EQ(answer.errorNumber, row.errorNumber);
        } else {
            EXPECT_NE(answer.errorNumber, 0);
        }
        if (!row.errorText.isNull()) {
            EXPECT_EQ(answer.errorText, row.errorText);
        } else {
            EXPECT_FALSE(answer.errorText.isEmpty());
        }
        EXPECT_EQ(catalogue(), QStringList{QStringLiteral("Kept")});
        if (row.url && row.url->isLocalFile() && !existed) {
            EXPECT_FALSE(QFileInfo::exists(row.url->toLocalFile()));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(occupied + QStringLiteral("/notes.txt")));
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
    while (m_manager->countOfLibraries() > 1)
        m_manager->removeObjectFromLibrariesAtIndex(1);

    // Shortcuts that lead nowhere: false, and 1202 with the reason as a sheet.
    const auto gone = VLLibrary::create(makeLibraryFolder(QStringLiteral("Gone")));
    const QString goneShortcut = shortcutFor(gone, QStringLiteral("Gone"));
    removeLibraryFolder(gone->path());
    const QString empty = m_folder.filePath(QStringLiteral("Empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString noLibrary = m_folder.filePath(QStringLiteral("No library.vlshortcut"));
    fixtures::writePlistFile(noLibrary, fixtures::PlistForm::Xml, {{"ShortcutPath", Value(empty)}});
    const QString notAPlist = m_folder.filePath(QStringLiteral("Garbage.vlshortcut"));
    testsupport::writeFile(notAPlist, "not a property list");
    struct ShortcutRow {
        const char* what;
        QString path;
        QString reason;  // null: any text
    };
    for (const ShortcutRow& row :
         {ShortcutRow{"its library is gone", goneShortcut, QString()},
          ShortcutRow{"it leads to no library", noLibrary,
                      QStringLiteral("The item at the path %1 is not a valid iPhoto library").arg(empty)},
          ShortcutRow{"it is no property list", notAPlist, QString()}}) {
        SCOPED_TRACE(row.what);
        ModalTestHook hook;
        EXPECT_FALSE(m_controller->applicationOpenFile(row.path));
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, EntryPatience));
        const ModalRecord record = hook.records().front();
        EXPECT_TRUE(record.isSheet);
        EXPECT_EQ(record.messageText, QStringLiteral("Couldn't open shortcut"));
        if (row.reason.isNull()) {
            EXPECT_FALSE(record.informativeText.isEmpty());
        } else {
            EXPECT_EQ(record.informativeText, row.reason);
        }
        EXPECT_EQ(catalogue(), QStringList{QStringLiteral("Kept")});
        platform::runMainLoopUntil([&] { return !platform::Application::shared().attachedSheet(window()); }, EntryPatience);
    }

    // A shortcut whose library moved finds it; opening it in iPhoto fails
    // here (there is none), and that error comes as a sheet after the answer true.
    {
        const auto moved = VLLibrary::create(makeLibraryFolder(QStringLiteral("Moved")));
        ASSERT_TRUE(moved);
        const QString shortcut = shortcutFor(moved, QStringLiteral("Moved"));
        const QString newPlace = platform::StandardPaths::homeFolder() + QStringLiteral("/Elsewhere/Moved.photolibrary");
        QDir().mkpath(QFileInfo(newPlace).path());
        ASSERT_EQ(std::rename(QFile::encodeName(moved->path()).constData(), QFile::encodeName(newPlace).constData()), 0);
        ModalTestHook hook;
        EXPECT_TRUE(m_controller->applicationOpenFile(shortcut));
        ASSERT_EQ(m_manager->countOfLibraries(), 2u);
        const auto opened = m_manager->objectInLibrariesAtIndex(1);
        EXPECT_EQ(QFileInfo(opened->path()).canonicalFilePath(), QFileInfo(newPlace).canonicalFilePath());
        EXPECT_EQ(m_controller->mainWindowController()->selectedListItem(), opened);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, EntryPatience));
        const ModalRecord record = hook.records().front();
        EXPECT_TRUE(record.isSheet);
        EXPECT_NE(record.messageText, QStringLiteral("Couldn't open shortcut"));
        EXPECT_FALSE(record.messageText.isEmpty());
        platform::runMainLoopUntil([&] { return !platform::Application::shared().attachedSheet(window()); }, EntryPatience);
    }

    // URLs from outside that must do nothing: too long, not decodable, of another scheme.
    useHelpBook();
    ASSERT_FALSE(HasFatalFailure());
    {
        ModalTestHook hook;
        for (const QString& url : {QStringLiteral("varn4://") + QString(10000, u'u'),
                                   QStringLiteral("varn4://update?x=") + QString(10000, u'%'),
                                   QStringLiteral("varn4://update?x=%ZZ"), QStringLiteral("varn4://update?x=%C3%28"),
                                   QStringLiteral("varn4://help?anchor=%E0%A4"), QStringLiteral("http://update"),
                                   QStringLiteral("varn5://update"), QString()}) {
            SCOPED_TRACE(url.left(40).toStdString());
            EXPECT_TRUE(m_controller->handleURL(url).isNone());
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_helpPages.isEmpty());
        EXPECT_FALSE(m_controller->updater()->driver());
        EXPECT_TRUE(hook.records().empty());
        // A long anchor is only ever a fragment of the start page.
        m_controller->handleURL(QStringLiteral("varn4://help?anchor=") + QString(10000, u'a'));
        EXPECT_EQ(m_helpPages, QStringList{QStringLiteral("index.html#") + QString(10000, u'a')});
    }
}

// The main window with the sheet a broken shortcut brings up.
TEST_F(EntryPoints, screenshotOfTheShortcutError)
{
    launch();
    ASSERT_FALSE(HasFatalFailure());
    cataloguedLibrary(QStringLiteral("Family"));
    cataloguedLibrary(QStringLiteral("Travel"));
    const auto gone = VLLibrary::create(makeLibraryFolder(QStringLiteral("Holidays")));
    const QString shortcut = shortcutFor(gone, QStringLiteral("Holidays"));
    removeLibraryFolder(gone->path());
    testsupport::ScreenshotLook look;
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    EXPECT_FALSE(m_controller->applicationOpenFile(shortcut));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return platform::Application::shared().attachedSheet(window()) != nullptr; }, EntryPatience));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(testsupport::writeScreenshot(window(), QStringLiteral("shortcut-error")).isEmpty());
    QWidget* sheet = platform::Application::shared().attachedSheet(window());
    QPushButton* ok = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("OK"))
            ok = button;
    ASSERT_TRUE(ok);
    ok->click();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return !platform::Application::shared().attachedSheet(window()); },
                                           EntryPatience));
}

} // namespace vlappcontrollerentrypointstest
