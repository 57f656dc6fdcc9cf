// iPhoto's events through the plug-in's VARNRollProxy objects, with the real
// plug-in loaded into this process as into each iPhoto version: the
// application's element varnRollAlbums, each event's ID, name, annotation,
// key photo and shown photos, its specifier, and what setting them leaves in
// the library as Varnel's reader of the version reads it back.

#include "tests/StandIns/IPhoto/VarnPluginTestSupport.h"

#include "StandIns/iPhoto/IPhotoEventSurface.h"

#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/Exception.h"
#include "tests/fixtures/LibraryDescription.h"

using namespace iphototest;
using standinhost::HostRuntime;

namespace {

const standin::LibraryVersion rollTestIPhoto812{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
const standin::LibraryVersion rollTestIPhoto910{standin::LibraryFormat::IPhoto9, QStringLiteral("9.1.0")};
const standin::LibraryVersion rollTestIPhoto911{standin::LibraryFormat::IPhoto9, QStringLiteral("9.1.1")};
const standin::LibraryVersion rollTestIPhoto92{standin::LibraryFormat::IPhoto9, QStringLiteral("9.2")};
const standin::LibraryVersion rollTestIPhoto932{standin::LibraryFormat::IPhoto9, QStringLiteral("9.3.2")};
const standin::LibraryVersion rollTestIPhoto943{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};

constexpr FourCharCode RollCode = fourCC("Vrol");
constexpr FourCharCode RollAnnotation = fourCC("Vann");
constexpr FourCharCode RollKeyPhoto = fourCC("Vkpk");

std::vector<std::int64_t> rollTestIntegers(const AEDescriptor& result)
{
    std::vector<std::int64_t> numbers;
    if (!result.isList()) {
        if (const auto number = platform::aeIntegerValue(result))
            numbers.push_back(*number);
        return numbers;
    }
    std::int32_t count = 0;
    result.count(count);
    for (std::int32_t i = 1; i <= count; ++i) {
        if (const auto number = platform::aeIntegerValue(*result.itemAt(i)))
            numbers.push_back(*number);
    }
    return numbers;
}

} // namespace

class VarnRollProxies : public VarnPluginTest
{
protected:
    bool isIPhoto9() const { return GetParam().version.format == standin::LibraryFormat::IPhoto9; }

    AEDescriptor roll(std::int64_t eventID) const { return element(RollCode, code::UniqueID, integer(eventID)); }
    AEDescriptor allRolls() const { return element(RollCode, fourCC("indx"), ordinal(fourCC("all "))); }

    // Imports one photo as an event of its own; its key.
    standin::Id importEvent(const QString& name, const platform::Date& date)
    {
        const QStringList files = dropFiles(name, {{name.toLower() + QStringLiteral(".jpg"), date}});
        platform::ErrorPtr error;
        const auto imported = m_database->library().importFiles({files, name}, {}, &error);
        EXPECT_TRUE(imported) << error;
        EXPECT_TRUE(m_database->reload(&error)) << error;
        return imported && imported->events.size() == 1 ? imported->events.front() : 0;
    }
};

INSTANTIATE_TEST_SUITE_P(InProcess, VarnRollProxies,
                         ::testing::Values(ScriptingSetup{rollTestIPhoto812, false}, ScriptingSetup{rollTestIPhoto910, false},
                                           ScriptingSetup{rollTestIPhoto911, false},
                                           ScriptingSetup{rollTestIPhoto92, false}, ScriptingSetup{rollTestIPhoto932, false},
                                           ScriptingSetup{rollTestIPhoto943, false}),
                         setupName);

// One proxy per roll on iPhoto 8, an event whose photos are all in the trash
// included; on iPhoto 9 only the events with photos shown. Each answers its
// event's ID and name and the photos shown, the trashed ones left out.
TEST_P(VarnRollProxies, eventsAreListedWithTheirIDsNamesAndShownPhotos)
{
    const standin::Id ferry = importEvent(QStringLiteral("Ferry"), fixtures::utcDate(2012, 8, 2, 10, 0));
    const standin::Id pier = importEvent(QStringLiteral("Pier"), fixtures::utcDate(2012, 8, 5, 10, 0));
    ASSERT_NE(ferry, 0);
    ASSERT_NE(pier, 0);
    const standin::Id ferryPhoto = m_database->eventRecord(ferry)->photos.front();
    m_database->movePhotosToTrash({ferryPhoto, photoKey(QStringLiteral("dunes"))});

    std::vector<std::int64_t> expectedIDs{std::int64_t(m_event), std::int64_t(ferry), std::int64_t(pier)};
    QStringList expectedNames{QStringLiteral("Trip"), QStringLiteral("Ferry"), QStringLiteral("Pier")};
    if (isIPhoto9()) {
        expectedIDs.erase(expectedIDs.begin() + 1);
        expectedNames.removeAt(1);
    }
    const Reply counted = count(AEDescriptor(), RollCode);
    ASSERT_EQ(counted.errorNumber, 0) << counted.errorText.toStdString();
    EXPECT_EQ(counted.resultInteger(), std::int64_t(expectedIDs.size()));
    const Reply ids = get(property(code::UniqueID, allRolls()));
    ASSERT_EQ(ids.errorNumber, 0) << ids.errorText.toStdString();
    EXPECT_EQ(rollTestIntegers(ids.result), expectedIDs);
    const Reply names = get(property(code::Name, allRolls()));
    ASSERT_EQ(names.errorNumber, 0) << names.errorText.toStdString();
    EXPECT_EQ(names.resultTexts(), expectedNames);

    const Reply shown = get(property(code::Name, element(code::Photo, fourCC("indx"), ordinal(fourCC("all ")), roll(m_event))));
    ASSERT_EQ(shown.errorNumber, 0) << shown.errorText.toStdString();
    EXPECT_EQ(shown.resultTexts(), (QStringList{QStringLiteral("beach"), QStringLiteral("harbour")}));
    if (!isIPhoto9()) {
        const Reply none = count(roll(ferry), code::Photo);
        ASSERT_EQ(none.errorNumber, 0) << none.errorText.toStdString();
        EXPECT_EQ(none.resultInteger(), 0) << "a roll of trashed photos shows none";
    }
}

// An event is addressed as the unique-ID specifier of its ID under the
// application's varnRollAlbums; an ID no event has names nothing, and
// setting through it changes nothing.
TEST_P(VarnRollProxies, anEventIsAddressedByItsID)
{
    const Reply first = get(element(RollCode, fourCC("indx"), integer(1)));
    ASSERT_EQ(first.errorNumber, 0) << first.errorText.toStdString();
    ASSERT_EQ(first.result.type(), platform::aetype::ObjectSpecifier);
    const auto field = [&](FourCharCode key) { return first.result.itemForKey(key); };
    ASSERT_TRUE(field(platform::aetype::KeyDesiredClass) && field(platform::aetype::KeyForm) && field(platform::aetype::KeyData)
                && field(platform::aetype::KeyContainer));
    std::uint32_t want = 0, form = 0;
    field(platform::aetype::KeyDesiredClass)->getData(&want, sizeof want);
    field(platform::aetype::KeyForm)->getData(&form, sizeof form);
    EXPECT_EQ(FourCharCode(want), RollCode);
    EXPECT_EQ(FourCharCode(form), fourCC("ID  "));
    EXPECT_EQ(platform::aeIntegerValue(*field(platform::aetype::KeyData)), std::optional<std::int64_t>(m_event));
    EXPECT_EQ(field(platform::aetype::KeyContainer)->type(), platform::aetype::Null) << "directly under the application";

    EXPECT_EQ(get(property(code::Name, roll(m_event))).resultText(), QStringLiteral("Trip"));
    const std::int64_t nowhere = std::int64_t(m_event) + 999;
    EXPECT_EQ(get(property(code::Name, roll(nowhere))).errorNumber, -1728);
    EXPECT_EQ(set(property(code::Name, roll(nowhere)), text(QStringLiteral("Lost"))).errorNumber, -1728);
    EXPECT_EQ(m_database->eventRecord(m_event)->name, QStringLiteral("Trip"));
}

// Names and annotations set through the proxy reach the library, read back
// by Varnel's reader of the version: iPhoto 8 takes a name through its
// window and has no annotation to set; iPhoto 9 renames the event's folder
// (changeName: before 9.1.2, setName: after, each at its version's offset)
// and keeps the annotation as the folder's note, made when missing.
TEST_P(VarnRollProxies, nameAndAnnotationAreSetAndReadBack)
{
    const bool iPhoto9 = isIPhoto9();
    const struct
    {
        const char* what;
        QString name;
        QString annotation;
    } steps[] = {
        {"a first annotation and a new name", QStringLiteral("Summer trip"), QStringLiteral("Hot days")},
        {"the annotation changed", QStringLiteral("Summer trip"), QStringLiteral("Windy days")},
        {"an empty name", QString(), QStringLiteral("Windy days")},
        {"a name again", QStringLiteral("Coast"), QStringLiteral("Windy days")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const Reply named = set(property(code::Name, roll(m_event)), text(step.name));
        ASSERT_EQ(named.errorNumber, 0) << named.errorText.toStdString();
        const Reply annotated = set(property(RollAnnotation, roll(m_event)), text(step.annotation));
        ASSERT_EQ(annotated.errorNumber, 0) << annotated.errorText.toStdString();
        EXPECT_EQ(m_database->eventRecord(m_event)->name, step.name);
        EXPECT_EQ(get(property(code::Name, roll(m_event))).resultText(), step.name);
        const QString annotation = iPhoto9 ? step.annotation : QString();
        EXPECT_EQ(m_database->library().eventComment(m_event), annotation);
        const Reply read = get(property(RollAnnotation, roll(m_event)));
        EXPECT_EQ(read.errorNumber, 0) << read.errorText.toStdString();
        if (iPhoto9) {
            EXPECT_EQ(read.resultText(), annotation);
        }
    }

    platform::Bundle::setMainBundlePath(QString());
    const standintest::ReadBack back = closeAndReadBack();
    ASSERT_FALSE(back.error) << back.error->localizedDescription().toStdString();
    EXPECT_TRUE(std::any_of(back.lines.begin(), back.lines.end(),
                            [](const QString& line) { return line.startsWith(QStringLiteral("event Coast: [beach, dunes, harbour]")); }))
        << back.text().toStdString();
    // Varnel's iPhoto 9 reader takes no event comments.
    if (!iPhoto9) {
        EXPECT_EQ(back.eventComments.at(QStringLiteral("Coast")), QStringLiteral("-"));
    }
}

// iPhoto 8 renames only through a window in the expected state: a window
// whose album list has no events album, whose events view selects nothing,
// whose info pane has no name field or that lacks one of its controllers
// leaves the name as it was; put back as it was, the window renames.
class VarnRollProxiesIPhoto8 : public VarnRollProxies
{
};

INSTANTIATE_TEST_SUITE_P(InProcess, VarnRollProxiesIPhoto8, ::testing::Values(ScriptingSetup{rollTestIPhoto812, false}), setupName);

TEST_P(VarnRollProxiesIPhoto8, aWindowNotInTheExpectedStateRenamesNothing)
{
    using standinhost::HostMethodSide;
    const auto nothing = [](const platform::Value&, const std::vector<platform::Value>&) { return platform::Value(); };
    const auto fails = [](const platform::Value&, const std::vector<platform::Value>&) -> platform::Value {
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("unrecognized selector sent to instance"));
    };
    const struct
    {
        const char* className;
        const char* selector;
        standinhost::HostImplementation replacement;
    } windows[] = {
        {"IPAlbumViewController", "albumWithName:", nothing},
        {"IPEventView", "selectEvents:selected:", nothing},
        {"IPSuperInfo", "valueForKey:", nothing},
        {"IPInfoTextField", "window", nothing},
        {"IPWindowController", "infoController", fails},
    };
    for (const auto& row : windows) {
        SCOPED_TRACE(std::string(row.className) + " " + row.selector);
        const QString className = QString::fromLatin1(row.className);
        const QString selector = QString::fromLatin1(row.selector);
        const standinhost::HostImplementationPtr own = HostRuntime::implementation(className, HostMethodSide::Instance, selector);
        ASSERT_TRUE(own);
        HostRuntime::define(className, HostMethodSide::Instance, selector, row.replacement);
        EXPECT_EQ(set(property(code::Name, roll(m_event)), text(QStringLiteral("Renamed"))).errorNumber, 0);
        EXPECT_EQ(m_database->eventRecord(m_event)->name, QStringLiteral("Trip"));
        HostRuntime::define(className, HostMethodSide::Instance, selector,
                            [own](const platform::Value& receiver, const std::vector<platform::Value>& arguments) {
                                return HostRuntime::call(own, receiver, arguments);
                            });
    }
    ASSERT_EQ(set(property(code::Name, roll(m_event)), text(QStringLiteral("Renamed"))).errorNumber, 0);
    EXPECT_EQ(m_database->eventRecord(m_event)->name, QStringLiteral("Renamed"));
}

// The key photo by database key: iPhoto 9 stores the version's UUID in the
// event record at its version's offset and changes the folder's poster
// inside a write transaction; a key the library does not know changes
// nothing; iPhoto 8 changes nothing and reads its event row.
TEST_P(VarnRollProxies, keyPhotoIsSetByDatabaseKeyOnIPhoto9)
{
    const bool iPhoto9 = isIPhoto9();
    const standin::Id before = m_database->eventRecord(m_event)->keyPhoto;
    const standin::Id harbour = photoKey(QStringLiteral("harbour"));
    ASSERT_NE(before, harbour);
    EXPECT_EQ(get(property(RollKeyPhoto, roll(m_event))).resultInteger(), std::int64_t(before));
    const struct
    {
        const char* what;
        std::int64_t key;
        standin::Id keyPhoto;
    } cases[] = {
        {"a photo of the event", harbour, iPhoto9 ? harbour : before},
        {"a key the library does not know", 999999, iPhoto9 ? harbour : before},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(set(property(RollKeyPhoto, roll(m_event)), integer(row.key)).errorNumber, 0);
        EXPECT_EQ(m_database->eventRecord(m_event)->keyPhoto, row.keyPhoto);
        EXPECT_EQ(get(property(RollKeyPhoto, roll(m_event))).resultInteger(), std::int64_t(row.keyPhoto));
        EXPECT_EQ(iphotostandin::IPhotoEventSurface::openWriteTransactions(*m_database), 0);
    }
    if (iPhoto9) {
        const QString version = GetParam().version.version;
        const int offset = version == QLatin1String("9.1.0") ? 120 : version == QLatin1String("9.1.1") ? 124 : 168;
        const platform::Value stored = HostRuntime::recordFieldAt(m_database->eventForKey(m_event), QStringLiteral("IPhoto9Event"), offset);
        EXPECT_EQ(stored.toString(), QStringLiteral("StandInVersion-%1").arg(harbour));
    }
}

// Before iPhoto has finished launching the application has no events to
// give; after it, the same request gives them.
class VarnRollProxiesBeforeLaunch : public VarnRollProxies
{
protected:
    bool launchesAtSetUp() const override { return false; }
};

INSTANTIATE_TEST_SUITE_P(InProcess, VarnRollProxiesBeforeLaunch,
                         ::testing::Values(ScriptingSetup{rollTestIPhoto812, false}, ScriptingSetup{rollTestIPhoto943, false}), setupName);

TEST_P(VarnRollProxiesBeforeLaunch, eventsOnlyOnceLaunched)
{
    const platform::Value application(std::static_pointer_cast<platform::Object>(m_scripting->applicationObject()));
    ASSERT_TRUE(HostRuntime::respondsToSelector(QStringLiteral("PhotoApplication"), standinhost::HostMethodSide::Instance,
                                                QStringLiteral("varnRollAlbums")));
    EXPECT_TRUE(HostRuntime::send(application, QStringLiteral("varnRollAlbums")).isNone());
    launch();
    const platform::Value rolls = HostRuntime::send(application, QStringLiteral("varnRollAlbums"));
    ASSERT_TRUE(rolls.isArray());
    EXPECT_EQ(rolls.array().size(), 1u);
}

// The stand-in program as Varnel launches it, the loader and the plug-in
// preloaded: its events reached over the bus, renamed and annotated, the
// photos found by database key, and the library read back after it quit.
class VarnRollProxiesOverTheBus : public IPhotoScriptingTest
{
};

INSTANTIATE_TEST_SUITE_P(Program, VarnRollProxiesOverTheBus, ::testing::Values(ScriptingSetup{rollTestIPhoto943, true}), setupName);

TEST_P(VarnRollProxiesOverTheBus, eventsAreReachedThroughThePreloadedPlugIn)
{
    const AEDescriptor trip = element(RollCode, code::UniqueID, integer(m_event));
    const Reply counted = count(AEDescriptor(), RollCode);
    ASSERT_EQ(counted.errorNumber, 0) << counted.errorText.toStdString();
    EXPECT_EQ(counted.resultInteger(), 1);
    ASSERT_EQ(set(property(code::Name, trip), text(QStringLiteral("Summer trip"))).errorNumber, 0);
    ASSERT_EQ(set(property(RollAnnotation, trip), text(QStringLiteral("Hot days"))).errorNumber, 0);
    EXPECT_EQ(get(property(RollAnnotation, trip)).resultText(), QStringLiteral("Hot days"));
    const Reply photo = get(property(code::Name, element(code::Photo, code::UniqueID, integer(photoKey(QStringLiteral("harbour"))))));
    ASSERT_EQ(photo.errorNumber, 0) << photo.errorText.toStdString();
    EXPECT_EQ(photo.resultText(), QStringLiteral("harbour"));

    const standintest::ReadBack back = closeAndReadBack();
    ASSERT_FALSE(back.error) << back.error->localizedDescription().toStdString();
    EXPECT_TRUE(back.text().contains(QStringLiteral("event Summer trip: [beach, dunes, harbour]"))) << back.text().toStdString();
}
