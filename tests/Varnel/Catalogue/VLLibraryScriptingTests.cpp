// Scripts reaching the catalogue's libraries over the session bus: their
// albums, photos and events, the forms of specifiers, the errors a script
// gets back, and the background load of a snapshot that is not loaded.

#include "Varnel/Archive/ArchiveTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/ShellServices/VLScriptingServer.h"
#include "Varnel/Source/ShellServices/VLScriptingTerminology.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

using platform::AEDescriptor;
using platform::FourCharCode;
using platform::fourCC;
namespace aestatus = platform::aestatus;
namespace aetype = platform::aetype;
using namespace vlscripting;

namespace vllibraryscriptingtests {

// This test process serves Varnel's scripting under an identifier of its own.
QString ownIdentifier()
{
    static const QString identifier = [] {
        const QString id = QStringLiteral("org.varnel.test.ScriptingTests-%1").arg(::getpid());
        EXPECT_TRUE(platform::AEEventServer::start(id));
        return id;
    }();
    return identifier;
}

AEDescriptor event(FourCharCode eventClass, FourCharCode eventID, const AEDescriptor& direct)
{
    static std::atomic<std::int16_t> returnID{1};
    const QByteArray address = ownIdentifier().toUtf8();
    AEDescriptor result = AEDescriptor::createAppleEvent(
        eventClass, eventID, AEDescriptor::create(aetype::BundleID, address), returnID++, 0);
    result.putKeyedItem(aetype::KeyDirectObject, direct);
    return result;
}

AEDescriptor typeCode(FourCharCode code)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(aetype::Type, &value, sizeof value);
}

AEDescriptor ordinal(FourCharCode code)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(aetype::AbsoluteOrdinal, &value, sizeof value);
}

AEDescriptor element(FourCharCode elementClass, const AEDescriptor& container, FourCharCode form,
                     const AEDescriptor& key)
{
    return AEDescriptor::createObjectSpecifier(elementClass, container, form, key);
}

AEDescriptor every(FourCharCode elementClass, const AEDescriptor& container)
{
    return element(elementClass, container, IndexForm, ordinal(AllOrdinal));
}

AEDescriptor property(FourCharCode code, const AEDescriptor& owner)
{
    return AEDescriptor::createObjectSpecifier(PropertyClass, owner, PropertyForm, typeCode(code));
}

AEDescriptor text(const QString& value)
{
    return platform::aeTextDescriptor(value);
}

AEDescriptor number(std::int64_t value)
{
    return platform::aeIntegerDescriptor(value);
}

// What a script sees of a reply: the value as text ("a, b" for lists,
// specifiers as "class id"), or the error.
struct Answer {
    std::int32_t errorNumber = 0;
    QString errorText;
    AEDescriptor value;
};

QString describe(const AEDescriptor& value)
{
    if (value.isList()) {
        QStringList items;
        std::int32_t count = 0;
        value.count(count);
        for (std::int32_t index = 1; index <= count; ++index)
            items << describe(*value.itemAt(index));
        return items.join(QStringLiteral(", "));
    }
    if (value.type() == aetype::ObjectSpecifier) {
        const AEDescriptor* want = value.itemForKey(aetype::KeyDesiredClass);
        std::uint32_t code = 0;
        want->getData(&code, sizeof code);
        return FourCharCode(code).toString().trimmed() + u' '
               + platform::aeTextValue(*value.itemForKey(aetype::KeyData)).value_or(QStringLiteral("?"));
    }
    return platform::aeTextValue(value).value_or(QStringLiteral("<%1>").arg(value.print()));
}

Answer answerOf(const AEDescriptor& reply)
{
    Answer answer;
    AEDescriptor item;
    if (reply.keyedItem(fourCC("errn"), aetype::SInt32, item) == aestatus::NoError)
        item.getData(&answer.errorNumber, sizeof answer.errorNumber);
    if (reply.keyedItem(fourCC("errs"), aetype::Wildcard, item) == aestatus::NoError)
        answer.errorText = platform::aeTextValue(item).value_or(QString());
    reply.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, answer.value);
    return answer;
}

// Sends an event from a thread of its own, as another process would, while
// the test runs the main loop.
class ScriptSender
{
public:
    explicit ScriptSender(const AEDescriptor& sent)
        : m_thread([this, sent] {
            m_status = platform::AESendMessage(sent, &m_reply, platform::kAEWaitReply, 30 * 60);
            m_done.store(true);
        })
    {
    }
    ~ScriptSender() { m_thread.join(); }

    bool done() const { return m_done.load(); }
    Answer answer()
    {
        EXPECT_TRUE(platform::runMainLoopUntil([this] { return done(); }, std::chrono::seconds(40)))
            << "no answer";
        EXPECT_EQ(m_status, aestatus::NoError);
        return answerOf(m_reply);
    }

private:
    AEDescriptor m_reply;
    platform::AEStatus m_status = aestatus::NoError;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

Answer send(const AEDescriptor& sent)
{
    return ScriptSender(sent).answer();
}

Answer get(const AEDescriptor& specifier)
{
    return send(event(CoreSuite, GetDataEvent, specifier));
}

class LibraryScripting : public archivetest::ArchiveTest
{
protected:
    std::shared_ptr<VLLibraryManager> manager;
    std::shared_ptr<VLLibrary> home;
    std::shared_ptr<VLLibrary> away;

    void SetUp() override
    {
        ArchiveTest::SetUp();
        ownIdentifier();
        home = loadedDisplayArchive(QStringLiteral("Home"), archivetest::sampleLibrary())->library();
        // Read and unchanged since: its reader reads nothing again.
        home->displayArchive()->setLoaderPrototype(archivetest::ArchiveTestReader::make(archivetest::sampleLibrary()));
        away = makeLibrary(QStringLiteral("Away"));
        away->createDisplayArchive();
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        manager->addLibrary(home);
        manager->addLibrary(away);
        VLScriptingServer::installHandlers(manager);
    }

    void TearDown() override
    {
        VLScriptingServer::removeHandlers();
        manager.reset();
        home.reset();
        away.reset();
        ArchiveTest::TearDown();
    }

    static AEDescriptor library(const std::shared_ptr<VLLibrary>& library)
    {
        return library->objectSpecifier();
    }
};

} // namespace vllibraryscriptingtests

using namespace vllibraryscriptingtests;

// The album list of a library whose snapshot is not loaded: the event waits
// while the snapshot loads in the background, the main loop going on, and is
// answered once the load has ended. A second question needs no load.
TEST_F(LibraryScripting, albumsOfAnUnloadedLibraryAreAnsweredAfterABackgroundLoad)
{
    const auto gate = std::make_shared<archivetest::Gate>();
    away->displayArchive()->setLoaderPrototype(archivetest::ArchiveTestReader::make(archivetest::sampleLibrary(), gate));
    ASSERT_FALSE(away->displayArchive()->isLoaded());

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);

    ScriptSender sender(event(CoreSuite, GetDataEvent, property(NameProperty, every(AlbumClass, library(away)))));
    // The reader runs, held at the gate, while the main loop keeps turning.
    pumpUntil([&] { return gate->entered() && ticks > 5; });
    EXPECT_FALSE(sender.done()) << "answered before the snapshot was read";
    EXPECT_TRUE(away->displayArchive()->isLoading());
    gate->open();
    const Answer answer = sender.answer();
    EXPECT_EQ(answer.errorNumber, 0) << answer.errorText.toStdString();
    EXPECT_EQ(describe(answer.value), QStringLiteral("Photos, Trash, Flagged, Trips, Rome, Best, Pets"));
    EXPECT_TRUE(away->displayArchive()->isLoaded());

    // Read and unchanged: answered at once.
    const Answer counted = send(event(CoreSuite, CountEvent, every(PhotoClass, library(away))));
    EXPECT_EQ(describe(counted.value), QStringLiteral("3"));
}

// Specifier forms and what each names, and the errors a script gets back.
TEST_F(LibraryScripting, specifiersNameTheCataloguesObjects)
{
    const AEDescriptor homeLibrary = library(home);
    const AEDescriptor none;
    struct Case {
        const char* what;
        AEDescriptor specifier;
        QString value;
        std::int32_t errorNumber;
    };
    const Case cases[] = {
        {"every library", every(LibraryClass, none), QStringLiteral("libr GUID-Home, libr GUID-Away"), 0},
        {"names of libraries", property(NameProperty, every(LibraryClass, none)), QStringLiteral("Home, Away"), 0},
        {"library 2", element(LibraryClass, none, IndexForm, number(2)), QStringLiteral("libr GUID-Away"), 0},
        {"library -1", element(LibraryClass, none, IndexForm, number(-1)), QStringLiteral("libr GUID-Away"), 0},
        {"first library", element(LibraryClass, none, IndexForm, ordinal(FirstOrdinal)), QStringLiteral("libr GUID-Home"), 0},
        {"library \"Away\"", element(LibraryClass, none, NameForm, text(QStringLiteral("Away"))), QStringLiteral("libr GUID-Away"), 0},
        {"id of library id", property(IDProperty, homeLibrary), QStringLiteral("GUID-Home"), 0},
        {"class of library", property(ClassProperty, homeLibrary), QStringLiteral("<'type'('libr')>"), 0},
        {"album \"Rome\"", element(AlbumClass, homeLibrary, NameForm, text(QStringLiteral("Rome"))), QStringLiteral("albm 6"), 0},
        {"name of album id 8", property(NameProperty, element(AlbumClass, homeLibrary, UniqueIDForm, number(8))), QStringLiteral("Pets"), 0},
        {"last event", property(NameProperty, element(EventClass, homeLibrary, IndexForm, ordinal(LastOrdinal))), QStringLiteral("Winter"), 0},
        {"events in id order", property(IDProperty, every(EventClass, homeLibrary)), QStringLiteral("30, 31"), 0},
        {"photo id 11 (as text)", element(PhotoClass, homeLibrary, UniqueIDForm, text(QStringLiteral("11"))), QStringLiteral("phot 11"), 0},
        {"photos of every library", property(IDProperty, every(PhotoClass, every(LibraryClass, none))), QString(), 0},
        // Errors.
        {"library 3", element(LibraryClass, none, IndexForm, number(3)), QString(), -1719},
        {"library 0", element(LibraryClass, none, IndexForm, number(0)), QString(), -1719},
        {"library id unknown", element(LibraryClass, none, UniqueIDForm, text(QStringLiteral("GUID-Nowhere"))), QString(), aestatus::NoSuchObject},
        {"album \"Nope\"", element(AlbumClass, homeLibrary, NameForm, text(QStringLiteral("Nope"))), QString(), aestatus::NoSuchObject},
        {"photo id 99", element(PhotoClass, homeLibrary, UniqueIDForm, number(99)), QString(), aestatus::NoSuchObject},
        {"albums of an album", every(AlbumClass, element(AlbumClass, homeLibrary, UniqueIDForm, number(6))), QString(), aestatus::NoSuchObject},
        {"whose clause", element(AlbumClass, homeLibrary, fourCC("test"), number(1)), QString(), BadKeyFormError},
        {"unknown property", property(fourCC("zzzz"), homeLibrary), QString(), aestatus::NoSuchObject},
        {"not a specifier", number(4), QString(), aestatus::WrongDataType},
    };
    // Away has no reader of its own here: loading it reads nothing.
    away->displayArchive()->setLoaderPrototype(archivetest::ArchiveTestReader::make(archivetest::sampleLibrary()));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const Answer answer = get(test.specifier);
        EXPECT_EQ(answer.errorNumber, test.errorNumber) << answer.errorText.toStdString();
        if (test.errorNumber != 0) {
            EXPECT_FALSE(answer.errorText.isEmpty());
        } else if (!test.value.isNull()) {
            EXPECT_EQ(describe(answer.value), test.value);
        }
    }
    // Both libraries' photos, once the second was read for the question that needed it.
    EXPECT_EQ(describe(get(property(IDProperty, every(PhotoClass, every(LibraryClass, none)))).value),
              QStringLiteral("10, 11, 12, 10, 11, 12"));
}

// A library's file URL is read as a file URL and set from a URL or a path;
// other properties cannot be set.
TEST_F(LibraryScripting, aLibrarysFileURLCanBeSet)
{
    const Answer url = get(property(URLProperty, library(home)));
    EXPECT_EQ(url.value.type(), FileURLType);
    EXPECT_EQ(QUrl::fromEncoded(url.value.data()), QUrl::fromLocalFile(home->path()));

    const QString moved = m_folder.filePath(QStringLiteral("Moved.photolibrary"));
    QDir().mkpath(moved);
    AEDescriptor set = event(CoreSuite, SetDataEvent, property(URLProperty, library(home)));
    set.putKeyedItem(DataParameter, text(QUrl::fromLocalFile(moved).toString()));
    EXPECT_EQ(send(set).errorNumber, 0);
    EXPECT_EQ(home->path(), moved);

    AEDescriptor rename = event(CoreSuite, SetDataEvent, property(NameProperty, library(home)));
    rename.putKeyedItem(DataParameter, text(QStringLiteral("Other")));
    EXPECT_EQ(send(rename).errorNumber, NotModifiableError);
    AEDescriptor relative = event(CoreSuite, SetDataEvent, property(URLProperty, library(home)));
    relative.putKeyedItem(DataParameter, text(QStringLiteral("relative/path")));
    EXPECT_EQ(send(relative).errorNumber, aestatus::WrongDataType);
    EXPECT_EQ(home->path(), moved);
}

// A script may point a record only at a library folder that no other record
// holds; a refused URL changes nothing, and no preference file is written
// into (or renamed in) a folder that holds no library.
TEST_F(LibraryScripting, aLibrarysFileURLNamesOnlyAFreeLibraryFolder)
{
    const QString original = home->path();
    const QString plain = m_folder.filePath(QStringLiteral("Documents"));
    QDir().mkpath(plain);
    testsupport::writeFile(plain + QStringLiteral("/com.apple.iPhoto.plist"), "someone's own file");
    const QString awayLink = m_folder.filePath(QStringLiteral("Away Link.photolibrary"));
    ASSERT_EQ(::symlink(QFile::encodeName(away->path()).constData(), QFile::encodeName(awayLink).constData()), 0);
    const QString free = m_folder.filePath(QStringLiteral("Free.photolibrary"));
    QDir().mkpath(free);

    const struct
    {
        const char* what;
        QString path;
        std::int32_t errorNumber;
    } rows[] = {
        {"a folder that holds no library", plain, aestatus::WrongDataType},
        {"nothing at all", m_folder.filePath(QStringLiteral("Nowhere.photolibrary")), aestatus::WrongDataType},
        {"another record's folder", away->path(), NotModifiableError},
        {"another record's folder through a link", awayLink, NotModifiableError},
        {"a library folder no record holds", free, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString before = home->path();
        AEDescriptor set = event(CoreSuite, SetDataEvent, property(URLProperty, library(home)));
        set.putKeyedItem(DataParameter, text(QUrl::fromLocalFile(row.path).toString()));
        EXPECT_EQ(send(set).errorNumber, row.errorNumber);
        EXPECT_EQ(home->path(), row.errorNumber == 0 ? row.path : before);
    }
    EXPECT_NE(home->path(), original);
    EXPECT_EQ(testsupport::readFile(plain + QStringLiteral("/com.apple.iPhoto.plist")), QByteArray("someone's own file"));
    EXPECT_FALSE(QFileInfo::exists(plain + QStringLiteral("/com.apple.iPhoto.plist.damaged")));

    // Set directly, the path of a folder without a library gets no preference file.
    const QString bare = m_folder.filePath(QStringLiteral("Bare"));
    QDir().mkpath(bare);
    home->setPath(bare);
    EXPECT_FALSE(QFileInfo::exists(bare + QStringLiteral("/com.apple.iPhoto.plist")));
}

// What a second start hands over: file URLs to open. Library folders among
// them join the catalogue (once), other files are passed over; an empty
// request is answered without error.
TEST_F(LibraryScripting, filesHandedOverByASecondStartAddTheirLibraries)
{
    const QString added = m_folder.filePath(QStringLiteral("Handed.photolibrary"));
    QDir().mkpath(added);
    const QString note = m_folder.filePath(QStringLiteral("note.txt"));
    testsupport::writeFile(note, "not a library");
    const auto files = [](const QStringList& paths) {
        AEDescriptor list = AEDescriptor::createList();
        for (const QString& path : paths)
            list.putItem(0, AEDescriptor::create(FileURLType, QUrl::fromLocalFile(path).toEncoded()));
        return list;
    };
    EXPECT_EQ(send(event(RequiredSuite, OpenEvent, files({}))).errorNumber, 0);
    EXPECT_EQ(manager->countOfLibraries(), 2u);
    EXPECT_EQ(send(event(RequiredSuite, OpenEvent, files({added, note, home->path()}))).errorNumber, 0);
    ASSERT_EQ(manager->countOfLibraries(), 3u);
    EXPECT_EQ(manager->objectInLibrariesAtIndex(2)->path(), added);
}

// A snapshot that cannot be read answers the read's error, not an empty list.
TEST_F(LibraryScripting, aSnapshotThatCannotBeReadAnswersItsError)
{
    archivetest::LibraryDescription broken = archivetest::sampleLibrary();
    broken.readsNothing = true;
    broken.error = platform::Error::create(QStringLiteral("com.quillfen.Varnel"), 1105,
                                           {{platform::LocalizedDescriptionKey, platform::Value(QStringLiteral("Not a library"))}});
    away->displayArchive()->setLoaderPrototype(archivetest::ArchiveTestReader::make(broken));
    const Answer answer = get(every(AlbumClass, library(away)));
    EXPECT_EQ(answer.errorNumber, 1105);
    EXPECT_EQ(answer.errorText, QStringLiteral("Not a library"));
}

// A library that leaves the catalogue while its snapshot loads: the waiting
// script learns that it is gone.
TEST_F(LibraryScripting, aLibraryThatLeavesWhileLoadingIsGone)
{
    const auto gate = std::make_shared<archivetest::Gate>();
    away->displayArchive()->setLoaderPrototype(archivetest::ArchiveTestReader::make(archivetest::sampleLibrary(), gate));
    ScriptSender sender(event(CoreSuite, GetDataEvent, every(EventClass, library(away))));
    pumpUntil([&] { return gate->entered(); });
    manager->removeObjectFromLibrariesAtIndex(1);
    gate->open();
    const Answer answer = sender.answer();
    EXPECT_EQ(answer.errorNumber, aestatus::NoSuchObject);
}

// "open" of a library that cannot be opened: the script waits for the
// opening task (the main loop going on) and gets its error back, the
// library's own error told within it.
TEST_F(LibraryScripting, openingALibraryThatIsGoneHandsItsErrorToTheScript)
{
    ASSERT_TRUE(QDir(away->path()).removeRecursively());
    away->setBookmarkData(QByteArray());
    const Answer answer = send(event(RequiredSuite, OpenEvent, library(away)));
    EXPECT_EQ(answer.errorNumber, 1102);
    EXPECT_TRUE(answer.errorText.contains(QStringLiteral("Varnel was unable to open the library \u201cAway\u201d")))
        << answer.errorText.toStdString();
    EXPECT_TRUE(answer.errorText.contains(QStringLiteral("The library cannot be found at ") + away->path()))
        << answer.errorText.toStdString();
    EXPECT_EQ(manager->libraryBeingOpened(), nullptr) << "the opening's record has ended";

    // Only a library can be opened, and one at a time.
    EXPECT_EQ(send(event(RequiredSuite, OpenEvent, every(LibraryClass, AEDescriptor()))).errorNumber,
              aestatus::WrongDataType);
}

// A photo asked for by id in a library that was not read yet: found once the
// snapshot has been read, not reported missing.
TEST_F(LibraryScripting, aPhotoByIDIsFoundInALibraryNotYetRead)
{
    away->displayArchive()->setLoaderPrototype(archivetest::ArchiveTestReader::make(archivetest::sampleLibrary()));
    ASSERT_FALSE(away->displayArchive()->isLoaded());
    const Answer answer = get(element(PhotoClass, library(away), UniqueIDForm, number(12)));
    EXPECT_EQ(answer.errorNumber, 0) << answer.errorText.toStdString();
    EXPECT_EQ(describe(answer.value), QStringLiteral("phot 12"));
}

// The suite carries EventGlue's descriptor class registry itself (the
// scripting wraps descriptors through it), not by luck of another suite's
// build sharing its folder.
TEST(ScriptingResources, theDescriptorClassRegistryIsBesideTheSuite)
{
    const auto bundle = platform::Bundle::main();
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->pathForResource(QStringLiteral("AUClasses"), QStringLiteral("plist")).isEmpty());
}
