// The iPhoto stand-in's scripting, in process and through the program over
// the bus, against libraries of both formats: every specifier form, get, set (also 'pALL'), count, iPhoto's
// own commands, the import with its duplicate check and day split, and the
// errors a peer can provoke. Changes are read back with Varnel's readers.

#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"
#include "tests/StandIns/IPhoto/IPhotoStandInProcess.h"

#include "tests/fixtures/LibraryDescription.h"

#include "StandIns/iPhoto/ScriptError.h"

#include "Platform/AppleEvents/AETypes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

using namespace iphototest;
namespace aetype = platform::aetype;

namespace {

const std::int64_t Offset = std::int64_t(1) << 32;

class IPhotoScripting : public IPhotoScriptingTest
{
};

INSTANTIATE_TEST_SUITE_P(Formats, IPhotoScripting,
                         scriptingSetups(true), setupName);

// Suites are registered in the process that answers.
class IPhotoSuiteRegistration : public IPhotoScriptingTest
{
};

INSTANTIATE_TEST_SUITE_P(Formats, IPhotoSuiteRegistration, scriptingSetups(false), setupName);

// The stand-in program as Varnel launches it, with and without the plug-in.
class IPhotoProgramScripting : public IPhotoScriptingTest
{
};

INSTANTIATE_TEST_SUITE_P(Formats, IPhotoProgramScripting,
                         ::testing::Values(ScriptingSetup{{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")}, true},
                                           ScriptingSetup{{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}, true}),
                         setupName);

} // namespace

// Each specifier form reaches the objects Varnel names with it.
TEST_P(IPhotoScripting, specifierFormsNameTheirObjects)
{
    const AEDescriptor best = element(code::Album, fourCC("name"), text(QStringLiteral("Best")));
    const AEDescriptor trip = element(code::Event, fourCC("ID  "), integer(m_event));
    struct Case {
        const char* what;
        AEDescriptor specifier;
        QStringList expected;
    };
    const Case cases[] = {
        {"photo by unique ID", property(code::Name, photoNamed(QStringLiteral("dunes"))), {QStringLiteral("dunes")}},
        {"title by unique ID", property(fourCC("titl"), photoNamed(QStringLiteral("dunes"))), {QStringLiteral("dunes")}},
        {"album by name", property(code::Name, best), {QStringLiteral("Best")}},
        {"album by unique ID", property(code::Name, element(code::Album, fourCC("ID  "), integer(m_album + Offset))), {QStringLiteral("Best")}},
        {"album photo by index", property(code::Name, element(code::Photo, fourCC("indx"), integer(1), best)), {QStringLiteral("harbour")}},
        {"album photo by negative index", property(code::Name, element(code::Photo, fourCC("indx"), integer(-1), best)), {QStringLiteral("beach")}},
        {"last album photo", property(code::Name, element(code::Photo, fourCC("indx"), ordinal(fourCC("last")), best)), {QStringLiteral("beach")}},
        {"every album photo", property(code::Name, element(code::Photo, fourCC("indx"), ordinal(fourCC("all ")), best)),
         {QStringLiteral("harbour"), QStringLiteral("beach")}},
        {"event by unique ID (its key)", property(code::Name, trip), {QStringLiteral("Trip")}},
        {"event photo by name", property(code::Name, element(code::Photo, fourCC("name"), text(QStringLiteral("harbour")), trip)),
         {QStringLiteral("harbour")}},
        {"keyword by name", property(code::Name, element(code::Keyword, fourCC("name"), text(QStringLiteral("Sea")))), {QStringLiteral("Sea")}},
        {"application name", property(code::Name), {QStringLiteral("iPhoto")}},
    };
    for (const Case& c : cases) {
        const Reply reply = get(c.specifier);
        EXPECT_EQ(reply.errorNumber, 0) << c.what << ": " << reply.errorText.toStdString();
        EXPECT_EQ(reply.resultTexts(), c.expected) << c.what;
    }
}

// "photos.path" of an event comes in one event as one list of existing
// files; ids and dates come as Varnel reads them.
TEST_P(IPhotoScripting, valuesComeInTheTypesVarnelReads)
{
    const AEDescriptor trip = element(code::Event, fourCC("ID  "), integer(m_event));
    const Reply paths = get(property(code::Path, element(code::Photo, fourCC("indx"), ordinal(fourCC("all ")), trip)));
    ASSERT_EQ(paths.errorNumber, 0) << paths.errorText.toStdString();
    const QStringList files = paths.resultTexts();
    ASSERT_EQ(files.size(), 3);
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();

    const Reply id = get(property(code::UniqueID, photoNamed(QStringLiteral("beach"))));
    EXPECT_EQ(id.resultInteger(), photoKey(QStringLiteral("beach")) + Offset);
    EXPECT_EQ(id.result.type(), aetype::SInt64);
    const Reply eventID = get(property(code::UniqueID, trip));
    EXPECT_EQ(eventID.resultInteger(), m_event);

    const Reply date = get(property(fourCC("pdat"), photoNamed(QStringLiteral("harbour"))));
    EXPECT_EQ(date.result.type(), aetype::LongDateTime);
    std::int64_t seconds = 0;
    date.result.getData(&seconds, sizeof seconds);
    // 2012-07-03 18:00 UTC, counted from 1904 (the tests run in UTC).
    EXPECT_EQ(seconds, std::int64_t(3424183200));

    const Reply all = get(property(fourCC("pALL"), photoNamed(QStringLiteral("beach"))));
    ASSERT_TRUE(all.result.isRecord()) << all.result.print().toStdString();
    EXPECT_EQ(platform::aeTextValue(*all.result.itemForKey(code::Name)).value_or(QString()), QStringLiteral("beach"));
    EXPECT_NE(all.result.itemForKey(code::UniqueID), nullptr);
    EXPECT_NE(all.result.itemForKey(code::Path), nullptr);

    // 'rtyp' coerces the answer.
    AEDescriptor event = appleEvent(fourCC("core"), fourCC("getd"));
    event.putKeyedItem(aetype::KeyDirectObject, property(code::Rating, photoNamed(QStringLiteral("beach"))));
    event.putKeyedItem(fourCC("rtyp"), typeCode(aetype::Float64));
    const Reply coerced = send(event);
    EXPECT_EQ(coerced.result.type(), aetype::Float64);
}

TEST_P(IPhotoScripting, countsElements)
{
    struct Case {
        const char* what;
        AEDescriptor container;
        FourCharCode element;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"photos", AEDescriptor(), code::Photo, 3},
        {"events", AEDescriptor(), code::Event, 1},
        {"keywords", AEDescriptor(), code::Keyword, 1},
        {"photos of an album", element(code::Album, fourCC("name"), text(QStringLiteral("Best"))), code::Photo, 2},
        {"photos of an event", element(code::Event, fourCC("ID  "), integer(m_event)), code::Photo, 3},
    };
    for (const Case& c : cases) {
        const Reply reply = count(c.container, c.element);
        EXPECT_EQ(reply.errorNumber, 0) << c.what << ": " << reply.errorText.toStdString();
        EXPECT_EQ(reply.resultInteger(), c.expected) << c.what;
    }
}

// What a peer gets wrong is answered with the error it names, never a crash
// and never a silent success.
TEST_P(IPhotoScripting, errorsCarryNumberAndText)
{
    const AEDescriptor best = element(code::Album, fourCC("name"), text(QStringLiteral("Best")));
    struct Case {
        const char* what;
        AEDescriptor event;
        std::int64_t expected;
    };
    const auto getEvent = [](const AEDescriptor& specifier) {
        AEDescriptor event = appleEvent(fourCC("core"), fourCC("getd"));
        event.putKeyedItem(aetype::KeyDirectObject, specifier);
        return event;
    };
    const auto setEvent = [](const AEDescriptor& specifier, const AEDescriptor& value) {
        AEDescriptor event = appleEvent(fourCC("core"), fourCC("setd"));
        event.putKeyedItem(aetype::KeyDirectObject, specifier);
        event.putKeyedItem(fourCC("data"), value);
        return event;
    };
    AEDescriptor wrongRecord = AEDescriptor::createRecord();
    wrongRecord.putKeyedItem(code::Path, text(QStringLiteral("/elsewhere")));
    const Case cases[] = {
        {"missing photo ID", getEvent(property(code::Name, element(code::Photo, fourCC("ID  "), integer(Offset + 99999)))), -1728},
        {"index past the end", getEvent(property(code::Name, element(code::Photo, fourCC("indx"), integer(9), best))), -1728},
        {"missing album name", getEvent(element(code::Album, fourCC("name"), text(QStringLiteral("Nowhere")))), -1728},
        {"unknown property", getEvent(property(fourCC("zzzz"), best)), -1728},
        {"text as index", getEvent(element(code::Photo, fourCC("indx"), text(QStringLiteral("one")), best)), -1700},
        {"text as rating", setEvent(property(code::Rating, photoNamed(QStringLiteral("beach"))), text(QStringLiteral("five"))), -1700},
        {"read-only path", setEvent(property(code::Path, photoNamed(QStringLiteral("beach"))), text(QStringLiteral("/x"))), -10006},
        {"read-only key in 'pALL'", setEvent(property(fourCC("pALL"), photoNamed(QStringLiteral("beach"))), wrongRecord), -10006},
        // The program runs iPhoto 9 with the plug-in, which answers that an album needs a name.
        {"plug-in event, no album name", appleEvent(fourCC("Varn"), fourCC("NEWA")),
         GetParam().overTheBus && GetParam().version.format == standin::LibraryFormat::IPhoto9 ? 6 : -1708},
        {"import without paths", appleEvent(fourCC("core"), fourCC("cimp")), -1715},
    };
    for (const Case& c : cases) {
        const Reply reply = send(c.event);
        EXPECT_EQ(reply.errorNumber, c.expected) << c.what;
        // The event server itself answers events nothing handles, with the number alone.
        if (!m_process || c.expected != -1708) {
            EXPECT_FALSE(reply.errorText.isEmpty()) << c.what;
        }
    }
    // Nothing was changed on the way.
    EXPECT_EQ(get(property(code::Rating, photoNamed(QStringLiteral("beach")))).resultInteger(), 0);
}

// No command makes an album or a keyword: assigning an unknown keyword fails
// and the library keeps its one keyword.
TEST_P(IPhotoScripting, noCommandCreatesAlbumsOrKeywords)
{
    AEDescriptor select = appleEvent(fourCC("iPho"), fourCC("isal"));
    select.putKeyedItem(aetype::KeyDirectObject, photoNamed(QStringLiteral("beach")));
    ASSERT_EQ(send(select).errorNumber, 0);
    AEDescriptor assign = appleEvent(fourCC("iPho"), fourCC("akwd"));
    assign.putKeyedItem(fourCC("strg"), text(QStringLiteral("Mountains")));
    EXPECT_EQ(send(assign).errorNumber, -1728);
    AEDescriptor add = appleEvent(fourCC("iPho"), fourCC("iadd"));
    add.putKeyedItem(aetype::KeyDirectObject, photoNamed(QStringLiteral("dunes")));
    add.putKeyedItem(fourCC("insh"), element(code::Album, fourCC("name"), text(QStringLiteral("New album"))));
    EXPECT_EQ(send(add).errorNumber, -1728);
    EXPECT_EQ(count(AEDescriptor(), code::Keyword).resultInteger(), 1);
    const auto albums = count(AEDescriptor(), code::Album).resultInteger();
    EXPECT_EQ(get(element(code::Album, fourCC("name"), text(QStringLiteral("New album")))).errorNumber, -1728);
    EXPECT_EQ(count(AEDescriptor(), code::Album).resultInteger(), albums);
}

// A suite registered while running brings its commands; without one (the
// plug-in's), its events get -1708.
TEST_P(IPhotoSuiteRegistration, suitesRegisteredAtRunTimeAnswerTheirEvents)
{
    AEDescriptor event = appleEvent(fourCC("Varn"), fourCC("ADDK"));
    event.putKeyedItem(aetype::KeyDirectObject, text(QStringLiteral("Beach")));
    EXPECT_EQ(send(event).errorNumber, -1708);

    platform::ValueDictionary argument{{QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("----"))},
                                       {QStringLiteral("Type"), platform::Value(QStringLiteral("NSString"))}};
    platform::ValueDictionary command{{QStringLiteral("CommandClass"), platform::Value(QStringLiteral("TestNewKeyword"))},
                                      {QStringLiteral("AppleEventClassCode"), platform::Value(QStringLiteral("Varn"))},
                                      {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("ADDK"))}};
    const platform::Value suite(platform::ValueDictionary{
        {QStringLiteral("Name"), platform::Value(QStringLiteral("TestAdditions"))},
        {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("Varn"))},
        {QStringLiteral("Commands"), platform::Value(platform::ValueDictionary{{QStringLiteral("NewKeyword"), platform::Value(command)}})}});
    platform::ErrorPtr error;
    ASSERT_TRUE(m_scripting->engine().registerSuite(suite, &error)) << error;
    // Declared but performed by nothing yet.
    EXPECT_EQ(send(event).errorNumber, -1708);
    QString seen;
    m_scripting->engine().registerCommandClass(QStringLiteral("TestNewKeyword"), [&seen](iphotostandin::ScriptEngine&, const iphotostandin::ScriptCall& call) {
        seen = platform::aeTextValue(call.direct()).value_or(QString());
        return AEDescriptor();
    });
    EXPECT_EQ(send(event).errorNumber, 0);
    EXPECT_EQ(seen, QStringLiteral("Beach"));
    // A second suite of the same name is refused.
    EXPECT_FALSE(m_scripting->engine().registerSuite(suite, &error));
}

// Sets, one property at a time and as a record on 'pALL', land in the
// library as Varnel's readers read it.
TEST_P(IPhotoScripting, setsReadBackThroughVarnelsReaders)
{
    ASSERT_EQ(set(property(code::Name, photoNamed(QStringLiteral("dunes"))), text(QStringLiteral("Dunes at noon"))).errorNumber, 0);
    AEDescriptor record = AEDescriptor::createRecord();
    record.putKeyedItem(code::Comment, text(QStringLiteral("Sunset")));
    record.putKeyedItem(code::Rating, integer(4));
    record.putKeyedItem(fourCC("pflg"), AEDescriptor::create(aetype::True, nullptr, 0));
    // 2012-07-02 12:00 UTC counted from 1904 (the tests run in UTC).
    const std::int64_t noon = 3424075200;
    record.putKeyedItem(fourCC("pdat"), AEDescriptor::create(aetype::LongDateTime, &noon, sizeof noon));
    const Reply all = set(property(fourCC("pALL"), photoNamed(QStringLiteral("beach"))), record);
    ASSERT_EQ(all.errorNumber, 0) << all.errorText.toStdString();
    ASSERT_EQ(set(property(fourCC("plat"), photoNamed(QStringLiteral("harbour"))), AEDescriptor::create(aetype::Float64, "\0\0\0\0\0\xC0\x45\x40", 8)).errorNumber, 0);
    ASSERT_EQ(set(property(code::Name, element(code::Event, fourCC("ID  "), integer(m_event))), text(QStringLiteral("Summer trip"))).errorNumber, 0);
    // Read at once through scripting.
    EXPECT_EQ(get(property(code::Rating, photoNamed(QStringLiteral("beach")))).resultInteger(), 4);

    const standintest::ReadBack read = closeAndReadBack();
    ASSERT_EQ(read.error, nullptr) << read.error;
    const QString all_ = read.text();
    EXPECT_TRUE(all_.contains(QStringLiteral("photo Dunes at noon:"))) << all_.toStdString();
    EXPECT_TRUE(all_.contains(QRegularExpression(
        QStringLiteral("photo beach: date=2012-07-02 12:00:00 \\+0000 rating=4 .*flagged=1 .*comment=Sunset"))))
        << all_.toStdString();
    EXPECT_TRUE(all_.contains(QRegularExpression(QStringLiteral("photo harbour: .*latitude=43.5 ")))) << all_.toStdString();
    EXPECT_TRUE(all_.contains(QStringLiteral("event Summer trip:"))) << all_.toStdString();
}

// iPhoto's commands: select, assign keyword to the selection, add to an
// album, remove from it, remove to the trash, reverse geocode.
TEST_P(IPhotoScripting, iPhotosCommandsChangeTheLibrary)
{
    const AEDescriptor best = element(code::Album, fourCC("name"), text(QStringLiteral("Best")));
    AEDescriptor select = appleEvent(fourCC("iPho"), fourCC("isal"));
    select.putKeyedItem(aetype::KeyDirectObject, list({photoNamed(QStringLiteral("beach")), photoNamed(QStringLiteral("dunes"))}));
    ASSERT_EQ(send(select).errorNumber, 0);
    AEDescriptor assign = appleEvent(fourCC("iPho"), fourCC("akwd"));
    assign.putKeyedItem(fourCC("strg"), text(QStringLiteral("Sea")));
    ASSERT_EQ(send(assign).errorNumber, 0);
    EXPECT_EQ(get(property(code::Name, element(code::Keyword, fourCC("indx"), ordinal(fourCC("all ")), photoNamed(QStringLiteral("dunes")))))
                  .resultTexts(),
              QStringList{QStringLiteral("Sea")});
    // Keywords come back named by their names, as Varnel's model names them.
    const Reply keywords = get(property(code::Keyword, photoNamed(QStringLiteral("dunes"))));
    ASSERT_TRUE(keywords.result.isList()) << keywords.result.print().toStdString();
    const AEDescriptor* keyword = keywords.result.itemAt(1);
    ASSERT_NE(keyword, nullptr);
    ASSERT_EQ(keyword->type(), aetype::ObjectSpecifier) << keyword->print().toStdString();
    std::uint32_t form = 0, wanted = 0;
    keyword->itemForKey(aetype::KeyForm)->getData(&form, sizeof form);
    keyword->itemForKey(aetype::KeyDesiredClass)->getData(&wanted, sizeof wanted);
    EXPECT_EQ(FourCharCode(form), fourCC("name"));
    EXPECT_EQ(FourCharCode(wanted), code::Keyword);
    EXPECT_EQ(platform::aeTextValue(*keyword->itemForKey(aetype::KeyData)).value_or(QString()), QStringLiteral("Sea"));

    AEDescriptor add = appleEvent(fourCC("iPho"), fourCC("iadd"));
    add.putKeyedItem(aetype::KeyDirectObject, list({photoNamed(QStringLiteral("dunes"))}));
    add.putKeyedItem(fourCC("insh"), best);
    ASSERT_EQ(send(add).errorNumber, 0);
    AEDescriptor removeFromAlbum = appleEvent(fourCC("iPho"), fourCC("remv"));
    removeFromAlbum.putKeyedItem(aetype::KeyDirectObject, photoNamed(QStringLiteral("harbour")));
    removeFromAlbum.putKeyedItem(fourCC("from"), best);
    ASSERT_EQ(send(removeFromAlbum).errorNumber, 0);
    EXPECT_EQ(get(property(code::Name, element(code::Photo, fourCC("indx"), ordinal(fourCC("all ")), best))).resultTexts(),
              (QStringList{QStringLiteral("beach"), QStringLiteral("dunes")}));

    AEDescriptor geocode = appleEvent(fourCC("iPho"), fourCC("geoc"));
    geocode.putKeyedItem(aetype::KeyDirectObject, photoNamed(QStringLiteral("harbour")));
    ASSERT_EQ(send(geocode).errorNumber, 0);
    if (!m_process) {
        EXPECT_EQ(m_database->library().placeLookupRequests(), std::vector<standin::Id>{photoKey(QStringLiteral("harbour"))});
    }

    AEDescriptor trash = appleEvent(fourCC("iPho"), fourCC("remv"));
    trash.putKeyedItem(aetype::KeyDirectObject, photoNamed(QStringLiteral("harbour")));
    ASSERT_EQ(send(trash).errorNumber, 0);
    EXPECT_EQ(count(AEDescriptor(), code::Photo).resultInteger(), 2);
    // A trashed photo is still named by its unique ID.
    EXPECT_EQ(get(property(code::Name, photoNamed(QStringLiteral("harbour")))).resultText(), QStringLiteral("harbour"));

    const standintest::ReadBack read = closeAndReadBack();
    ASSERT_EQ(read.error, nullptr) << read.error;
    const QString lines = read.text();
    EXPECT_TRUE(lines.contains(QStringLiteral("album Best #0 (albm): [beach, dunes]"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QRegularExpression(QStringLiteral("photo dunes: .*keywords=\\[Sea\\]")))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("trash: [harbour]"))) << lines.toStdString();
}

// A suite whose classes name each other as superclasses is taken, and
// looking its classes up ends.
TEST_P(IPhotoSuiteRegistration, superclassCyclesEnd)
{
    const auto cls = [](const char* code, const char* superclass) {
        return platform::Value(platform::ValueDictionary{{QStringLiteral("AppleEventCode"), platform::Value(QString::fromLatin1(code))},
                                                         {QStringLiteral("Superclass"), platform::Value(QString::fromLatin1(superclass))}});
    };
    const platform::Value suite(platform::ValueDictionary{
        {QStringLiteral("Name"), platform::Value(QStringLiteral("Cycles"))},
        {QStringLiteral("Classes"), platform::Value(platform::ValueDictionary{{QStringLiteral("CycleA"), cls("cyca", "Cycles.CycleB")},
                                                                              {QStringLiteral("CycleB"), cls("cycb", "CycleA")}})}});
    platform::ErrorPtr error;
    ASSERT_TRUE(m_scripting->engine().registerSuite(suite, &error)) << error;
    EXPECT_EQ(count(AEDescriptor(), fourCC("cyca")).errorNumber, -1728);
    EXPECT_EQ(get(element(fourCC("cycb"), fourCC("indx"), integer(1))).errorNumber, -1728);
}

// iPhoto 9's own suite names the keyword class "Keyword" while the class is
// IPKeyword: without the plug-in, no keyword of the library can be named,
// while iPhoto 8's keywords need nothing.
TEST_P(IPhotoProgramScripting, iPhoto9KeywordsAreScriptableOnlyWithThePlugin)
{
    const AEDescriptor seaName = property(code::Name, element(code::Keyword, fourCC("name"), text(QStringLiteral("Sea"))));
    ASSERT_EQ(get(seaName).resultTexts(), QStringList{QStringLiteral("Sea")});
    ASSERT_EQ(m_process->quit(), 0);
    IPhotoStandInProcess bare(GetParam().version.version, {QStringLiteral("-RootDirectory"), m_libraryPath});
    ASSERT_EQ(bare.start(), QString());
    const Reply reply = bare.get(seaName);
    if (GetParam().version.format == standin::LibraryFormat::IPhoto8) {
        EXPECT_EQ(reply.resultTexts(), QStringList{QStringLiteral("Sea")});
    } else {
        EXPECT_NE(reply.errorNumber, 0) << reply.resultText().toStdString();
        EXPECT_EQ(bare.get(property(code::Name, photoNamed(QStringLiteral("dunes")))).resultTexts(), QStringList{QStringLiteral("dunes")})
            << "the rest of scripting works";
    }
    EXPECT_EQ(bare.quit(), 0);
}
