// The host's patchable methods through the plug-in's table: classes and
// selectors found by name, objects and classes sent to, replacements that
// take effect where the stand-in itself asks while the previous
// implementation stays callable, methods added, faults of the plug-in's
// bodies stopped at the table; and the real plug-in loaded into this
// process as into iPhoto 9, patching it.

#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"

#include "StandIns/Host/HostInterface.h"
#include "StandIns/Host/HostRuntime.h"
#include "StandIns/iPhoto/ArchiveWinController.h"
#include "StandIns/Host/HostScripting.h"
#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/IPhotoHostScripting.h"
#include "StandIns/iPhoto/IPhotoHostSurface.h"
#include "StandIns/iPhoto/IPhotoScripting.h"
#include "StandIns/iPhoto/ImportSession2.h"
#include "StandIns/iPhoto/PhotoDocument.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/ScriptEngine.h"
#include "StandIns/iPhoto/ScriptSuite.h"

#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/StandIns/StandInHarness.h"
#include "support/TestSupport.h"
#include "tests/support/BuildPaths.h"

#include <dlfcn.h>

#include <stdexcept>

using namespace iphototest;
using standinhost::HostMethodSide;
using standinhost::HostRuntime;

namespace {

const VarnHostInterface& methodsHost()
{
    return *standinhost::hostInterface();
}

struct HeldHostValue
{
    explicit HeldHostValue(VarnHostValue* v) : value(v) {}
    ~HeldHostValue() { methodsHost().release(value); }
    HeldHostValue(const HeldHostValue&) = delete;
    HeldHostValue& operator=(const HeldHostValue&) = delete;
    VarnHostValue* value;
};

VarnHostValue* answerYes(void*, const VarnHostValue*, const VarnHostValue* const*, size_t)
{
    return methodsHost().makeBoolean(1);
}

// "<context>:<first argument>".
VarnHostValue* answerTagged(void* context, const VarnHostValue*, const VarnHostValue* const* arguments, size_t count)
{
    const char* first = count > 0 ? methodsHost().stringValue(arguments[0]) : nullptr;
    return methodsHost().makeString((std::string(static_cast<const char*>(context)) + ":" + (first ? first : "")).c_str());
}

VarnHostValue* throwsRuntimeError(void*, const VarnHostValue*, const VarnHostValue* const*, size_t)
{
    throw std::runtime_error("the plug-in failed");
}

VarnHostValue* throwsSomethingElse(void*, const VarnHostValue*, const VarnHostValue* const*, size_t)
{
    throw 42;
}

const char* const DuplicateSelector = "shouldImportDuplicateOfPhoto:existingPhoto:";

bool sessionImportsDuplicate()
{
    return iphotostandin::ImportSession2::importsDuplicate(QStringLiteral("ImportSession2"), platform::Value(QStringLiteral("new.jpg")),
                                                           platform::Value());
}

class HostMethods : public ::testing::Test
{
protected:
    void SetUp() override { HostRuntime::resetForTesting(); }
    void TearDown() override { HostRuntime::resetForTesting(); }
};

} // namespace

TEST_F(HostMethods, classesAndSelectorsAreFoundByNameOnBothSides)
{
    iphotostandin::IPhotoHostSurface::declare(QStringLiteral("9.4.3"));
    const struct
    {
        const char* className;
        VarnHostMethodSide side;
        const char* selector;
        int exists;
        int responds;
    } cases[] = {
        {"ImportSession2", VarnHostInstanceMethod, DuplicateSelector, 1, 1},
        {"ArchiveWinController", VarnHostInstanceMethod, "windowTitleForDocumentDisplayName:", 1, 1},
        {"NSScriptClassDescription", VarnHostInstanceMethod, "initWithSuiteName:className:dictionary:", 1, 1},
        {"IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLatitude:longitude:", 1, 1},
        {"IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLatitude:", 1, 0},
        // The root class's class operations reach every class.
        {"NSObject", VarnHostClassMethod, "isLogEnabled", 1, 1},
        {"ImportSession2", VarnHostClassMethod, "isLogEnabled", 1, 1},
        {"ImportSession2", VarnHostClassMethod, DuplicateSelector, 1, 0},
        {"NSApplication", VarnHostClassMethod, "sharedApplication", 1, 1},
        {"Keyword", VarnHostInstanceMethod, "name", 0, 0},
        {"IPKeyword", VarnHostInstanceMethod, "name", 1, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.className) + " " + row.selector);
        EXPECT_EQ(methodsHost().classExists(row.className), row.exists);
        EXPECT_EQ(methodsHost().classRespondsToSelector(row.className, row.side, row.selector), row.responds);
    }

    // iPhoto 8's photo has no such accessors.
    HostRuntime::resetForTesting();
    iphotostandin::IPhotoHostSurface::declare(QStringLiteral("8.1.2"));
    EXPECT_EQ(methodsHost().classRespondsToSelector("IPPhotoObjCProxy", VarnHostInstanceMethod, "gpsLatitude"), 0);
    EXPECT_EQ(methodsHost().classRespondsToSelector("NSObject", VarnHostClassMethod, "isLogEnabled"), 1);

    // Class names as receivers.
    HeldHostValue className(methodsHost().makeString("NSObject"));
    HeldHostValue answer(methodsHost().sendSelector(className.value, "isLogEnabled", nullptr, 0));
    EXPECT_EQ(methodsHost().kind(answer.value), VarnHostValueBoolean);
    EXPECT_EQ(methodsHost().respondsToSelector(className.value, "isLogEnabled"), 1);
    EXPECT_EQ(methodsHost().sendSelector(className.value, "noSuchSelector", nullptr, 0), nullptr) << "an unknown selector answers nothing";
    EXPECT_EQ(methodsHost().sendSelector(nullptr, "isLogEnabled", nullptr, 0), nullptr);
}

// A replacement answers wherever the stand-in asks (its import's duplicate
// check, its windows' titles), the implementation it replaced still answers
// as the host did, and a missing class or method gets nothing installed.
TEST_F(HostMethods, replacementsTakeEffectWhereTheHostAsksAndThePreviousOneStaysCallable)
{
    EXPECT_FALSE(sessionImportsDuplicate());
    const VarnHostImplementation* hostCheck =
        methodsHost().replaceMethod("ImportSession2", VarnHostInstanceMethod, DuplicateSelector, &answerYes, nullptr);
    ASSERT_NE(hostCheck, nullptr);
    EXPECT_TRUE(sessionImportsDuplicate());

    auto document = std::make_shared<iphotostandin::PhotoDocument>();
    document->setDisplayName(QStringLiteral("Holidays"));
    auto window = std::make_shared<iphotostandin::ArchiveWinController>(document);
    window->synchronizeWindowTitleWithDocumentName();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Holidays"));
    static const char tag[] = "patched";
    const VarnHostImplementation* hostTitle = methodsHost().replaceMethod(
        "ArchiveWinController", VarnHostInstanceMethod, "windowTitleForDocumentDisplayName:", &answerTagged, const_cast<char*>(tag));
    ASSERT_NE(hostTitle, nullptr);
    window->synchronizeWindowTitleWithDocumentName();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("patched:Holidays"));

    // The replaced bodies, called through the table, answer as the host did.
    const auto session = platform::Class::named(QStringLiteral("ImportSession2"))->createInstance();
    HeldHostValue sessionValue(standinhost::hostValueForTesting(platform::Value(session)));
    HeldHostValue windowValue(standinhost::hostValueForTesting(platform::Value(std::static_pointer_cast<platform::Object>(window))));
    HeldHostValue other(methodsHost().makeString("Other"));
    HeldHostValue none(methodsHost().makeBoolean(0));
    const VarnHostValue* titleArguments[] = {other.value};
    const VarnHostValue* checkArguments[] = {none.value, none.value};
    HeldHostValue title(methodsHost().callImplementation(hostTitle, windowValue.value, titleArguments, 1));
    EXPECT_STREQ(methodsHost().stringValue(title.value), "Other");
    HeldHostValue check(methodsHost().callImplementation(hostCheck, sessionValue.value, checkArguments, 2));
    EXPECT_EQ(methodsHost().kind(check.value), VarnHostValueBoolean);
    EXPECT_EQ(methodsHost().booleanValue(check.value), 0);
    // The objects answer through the table too, with the replacement.
    HeldHostValue sent(methodsHost().sendSelector(sessionValue.value, DuplicateSelector, checkArguments, 2));
    EXPECT_EQ(methodsHost().booleanValue(sent.value), 1);
    EXPECT_EQ(methodsHost().respondsToSelector(windowValue.value, "windowTitleForDocumentDisplayName:"), 1);
    EXPECT_EQ(methodsHost().respondsToSelector(windowValue.value, "setGpsLatitude:"), 0);

    const struct
    {
        const char* className;
        VarnHostMethodSide side;
        const char* selector;
    } missing[] = {
        {"NoSuchClass", VarnHostInstanceMethod, DuplicateSelector},
        {"ImportSession2", VarnHostInstanceMethod, "noSuchSelector:"},
        {"ImportSession2", VarnHostClassMethod, DuplicateSelector},
        {"NSObject", VarnHostClassMethod, "isLogEnabled"}, // the surface was not declared in this test
    };
    for (const auto& row : missing) {
        SCOPED_TRACE(std::string(row.className) + " " + row.selector);
        EXPECT_EQ(methodsHost().replaceMethod(row.className, row.side, row.selector, &answerYes, nullptr), nullptr);
        EXPECT_EQ(methodsHost().classRespondsToSelector(row.className, row.side, row.selector), 0) << "nothing was installed";
    }
    // A receiver of the wrong kind fails inside the host's body: nothing.
    HeldHostValue text(methodsHost().makeString("not a session"));
    EXPECT_EQ(methodsHost().callImplementation(hostTitle, text.value, titleArguments, 1), nullptr);
    EXPECT_EQ(methodsHost().callImplementation(nullptr, text.value, titleArguments, 1), nullptr);
}

TEST_F(HostMethods, methodsAreAddedOnlyWhereTheClassLacksThem)
{
    iphotostandin::IPhotoHostSurface::declare(QStringLiteral("9.4.3"));
    static const char tag[] = "added";
    EXPECT_EQ(methodsHost().addMethod("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLatitude:", &answerTagged, const_cast<char*>(tag)), 1);
    EXPECT_EQ(methodsHost().classRespondsToSelector("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLatitude:"), 1);
    EXPECT_EQ(methodsHost().addMethod("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLatitude:", &answerYes, nullptr), 0)
        << "a second add is refused";
    EXPECT_EQ(methodsHost().addMethod("IPPhotoObjCProxy", VarnHostInstanceMethod, "gpsLatitude", &answerYes, nullptr), 0)
        << "the host's own method stays";
    EXPECT_EQ(methodsHost().addMethod("NoSuchClass", VarnHostInstanceMethod, "setGpsLatitude:", &answerYes, nullptr), 0);
    EXPECT_EQ(methodsHost().addMethod("IPPhotoObjCProxy", VarnHostInstanceMethod, nullptr, &answerYes, nullptr), 0);
    EXPECT_EQ(methodsHost().addMethod("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLongitude:", nullptr, nullptr), 0);
    EXPECT_EQ(methodsHost().classRespondsToSelector("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLongitude:"), 0)
        << "refused adds install nothing";
}

// A plug-in body that throws stops at the table: the host's caller gets
// nothing (a declined duplicate, an empty title) and carries on.
TEST_F(HostMethods, aPluginFaultInsideAHostCallIsCaughtAndAnsweredWithNothing)
{
    for (VarnHostMethod body : {&throwsRuntimeError, &throwsSomethingElse}) {
        HostRuntime::resetForTesting();
        ASSERT_NE(methodsHost().replaceMethod("ImportSession2", VarnHostInstanceMethod, DuplicateSelector, body, nullptr), nullptr);
        EXPECT_FALSE(sessionImportsDuplicate());
        ASSERT_NE(methodsHost().replaceMethod("ArchiveWinController", VarnHostInstanceMethod, "windowTitleForDocumentDisplayName:", body,
                                              nullptr),
                  nullptr);
        auto document = std::make_shared<iphotostandin::PhotoDocument>();
        document->setDisplayName(QStringLiteral("Holidays"));
        auto window = std::make_shared<iphotostandin::ArchiveWinController>(document);
        window->synchronizeWindowTitleWithDocumentName();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Holidays")) << "no title from the plug-in: the display name";
    }
}

TEST_F(HostMethods, copiesAreDeepAndDataKeepsItsBytes)
{
    HeldHostValue inner(methodsHost().makeDictionary());
    HeldHostValue type(methodsHost().makeString("Keyword"));
    ASSERT_EQ(methodsHost().dictionarySet(inner.value, "Type", type.value), 1);
    HeldHostValue outer(methodsHost().makeDictionary());
    ASSERT_EQ(methodsHost().dictionarySet(outer.value, "aeKeywords", inner.value), 1);

    HeldHostValue copy(methodsHost().copyValue(outer.value));
    HeldHostValue copiedInner(methodsHost().dictionaryItem(copy.value, "aeKeywords"));
    HeldHostValue renamed(methodsHost().makeString("IPKeyword"));
    ASSERT_EQ(methodsHost().dictionarySet(copiedInner.value, "Type", renamed.value), 1);
    ASSERT_EQ(methodsHost().dictionarySet(copy.value, "aeKeywords", copiedInner.value), 1);

    HeldHostValue originalInner(methodsHost().dictionaryItem(outer.value, "aeKeywords"));
    HeldHostValue originalType(methodsHost().dictionaryItem(originalInner.value, "Type"));
    EXPECT_STREQ(methodsHost().stringValue(originalType.value), "Keyword");
    HeldHostValue changedInner(methodsHost().dictionaryItem(copy.value, "aeKeywords"));
    HeldHostValue changedType(methodsHost().dictionaryItem(changedInner.value, "Type"));
    EXPECT_STREQ(methodsHost().stringValue(changedType.value), "IPKeyword");

    size_t length = 99;
    EXPECT_EQ(methodsHost().dataBytes(type.value, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(methodsHost().copyValue(nullptr), nullptr);
}


// The real plug-in loaded into this process as into iPhoto 9.4.3: it renames
// iPhoto 9's keyword class so that keyword scripting works, switches the
// duplicate check off and back on, titles windows with the library's name
// once, adds the photo's single-coordinate setters, keeps isLogEnabled's
// answer and asks for the non-localized suite alone.
class PluginInIPhoto9 : public IPhotoScriptingTest
{
protected:
    void SetUp() override
    {
        HostRuntime::resetForTesting();
        IPhotoScriptingTest::SetUp();
    }
    void TearDown() override
    {
        IPhotoScriptingTest::TearDown();
        HostRuntime::resetForTesting();
    }

    // The name of the keyword "Sea", asked through a suite registry.
    Reply keywordName(iphotostandin::ScriptSuiteRegistry& suites)
    {
        iphotostandin::ScriptEngine engine(suites, m_scripting->applicationObject());
        AEDescriptor event = appleEvent(fourCC("core"), fourCC("getd"));
        event.putKeyedItem(fourCC("----"), property(code::Name, element(code::Keyword, fourCC("name"), text(QStringLiteral("Sea")))));
        return readReply(engine.handleEvent(event));
    }
};

INSTANTIATE_TEST_SUITE_P(InProcess, PluginInIPhoto9,
                         ::testing::Values(ScriptingSetup{{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}, false}), setupName);

TEST_P(PluginInIPhoto9, patchesTheHostItLoadsInto)
{
    standinharness::ApplicationFolder applications;
    const QString iPhoto = applications.install(standinharness::builtBundleContents(QStringLiteral("iPhoto"), QStringLiteral("9.4.3")));
    ASSERT_FALSE(iPhoto.isEmpty());
    platform::Bundle::setMainBundlePath(iPhoto);
    qputenv("LIBRARY_NAME", "Family");
    iphotostandin::IPhotoHostSurface::declare(QStringLiteral("9.4.3"));

    // iPhoto 9's suite names the keyword class "Keyword"; the class is IPKeyword.
    platform::ErrorPtr error;
    QByteArray suiteText = testsupport::readFile(buildpaths::string("VARNEL_IPHOTO_SUITE"));
    suiteText.replace("IPKeyword", "Keyword");
    const platform::Value iPhoto9Suite = platform::propertyListFromData(suiteText, nullptr, &error);
    ASSERT_TRUE(iPhoto9Suite.isDictionary()) << error;
    {
        iphotostandin::ScriptSuiteRegistry without;
        ASSERT_TRUE(without.loadSuite(iPhoto9Suite, &error)) << error;
        EXPECT_EQ(without.classNamed(QStringLiteral("IPKeyword")), nullptr);
        const Reply name = keywordName(without);
        EXPECT_NE(name.errorNumber, 0) << "keywords are not scriptable without the plug-in: " << name.resultText().toStdString();
    }
    EXPECT_FALSE(sessionImportsDuplicate());

    void* plugin = dlopen(buildpaths::path("VARNEL_VARN_EXECUTABLE"), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    const auto load = reinterpret_cast<void (*)()>(dlsym(plugin, "VarnLoad"));
    const auto setSkipDupeCheck = reinterpret_cast<void (*)(int)>(dlsym(plugin, "VARNSetSkipDupeCheck"));
    ASSERT_TRUE(load && setSkipDupeCheck);
    load();

    iphotostandin::ScriptSuiteRegistry with;
    ASSERT_TRUE(with.loadSuite(iPhoto9Suite, &error)) << error;
    const iphotostandin::SuiteClass* keyword = with.classNamed(QStringLiteral("IPKeyword"));
    ASSERT_NE(keyword, nullptr);
    EXPECT_EQ(with.classNamed(QStringLiteral("Keyword")), nullptr);
    const std::map<QString, QString> texts{
        {QStringLiteral("_moreVars.presentableNameOrNames"), QStringLiteral("keyword")},
        {QStringLiteral("_moreVars.presentableDescription"), QStringLiteral("A keyword to associate with a photo.")},
        {QStringLiteral("_propertyDescriptionsByKey.name._presentableNameOrNames"), QStringLiteral("name")},
        {QStringLiteral("_propertyDescriptionsByKey.name._presentableDescription"), QStringLiteral("The string value of the keyword.")},
    };
    EXPECT_EQ(keyword->presentableTexts, texts);
    const Reply name = keywordName(with);
    EXPECT_EQ(name.errorNumber, 0) << name.errorText.toStdString();
    EXPECT_EQ(name.resultText(), QStringLiteral("Sea"));
    // A class whose aeKeywords are of the class "Keyword" gets them as IPKeyword.
    const platform::Value holderSuite(platform::ValueDictionary{
        {QStringLiteral("Name"), platform::Value(QStringLiteral("Holders"))},
        {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("hold"))},
        {QStringLiteral("Classes"),
         platform::Value(platform::ValueDictionary{
             {QStringLiteral("Holder"),
              platform::Value(platform::ValueDictionary{
                  {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("hold"))},
                  {QStringLiteral("ToManyRelationships"),
                   platform::Value(platform::ValueDictionary{
                       {QStringLiteral("aeKeywords"), platform::Value(platform::ValueDictionary{
                                                          {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("ikwd"))},
                                                          {QStringLiteral("Type"), platform::Value(QStringLiteral("Keyword"))}})}})}})}})}});
    ASSERT_TRUE(with.loadSuite(holderSuite, &error)) << error;
    const iphotostandin::SuiteClass* holder = with.classNamed(QStringLiteral("Holder"));
    ASSERT_NE(holder, nullptr);
    const iphotostandin::SuiteProperty* keywords = with.propertyWithKey(*holder, QStringLiteral("aeKeywords"));
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(keywords->type, QStringLiteral("IPKeyword"));
    EXPECT_TRUE(holder->presentableTexts.empty());
    EXPECT_TRUE(with.classNamed(QStringLiteral("PhotoApplication"))->presentableTexts.empty()) << "other classes keep theirs";

    // On, off, on again: the host's own check comes back in between.
    const std::pair<int, bool> switches[] = {{1, true}, {0, false}, {1, true}, {1, true}, {0, false}};
    for (const auto& [skip, imports] : switches) {
        setSkipDupeCheck(skip);
        EXPECT_EQ(sessionImportsDuplicate(), imports) << "after VARNSetSkipDupeCheck(" << skip << ")";
    }

    // The first title made is kept for every window.
    for (const QString& displayName : {QStringLiteral("iPhoto Library"), QStringLiteral("Other Library")}) {
        auto document = std::make_shared<iphotostandin::PhotoDocument>();
        document->setDisplayName(displayName);
        auto window = std::make_shared<iphotostandin::ArchiveWinController>(document);
        window->synchronizeWindowTitleWithDocumentName();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("iPhoto Library - Family")) << displayName.toStdString();
    }

    // The added setters keep the other coordinate.
    const platform::Value harbour = m_database->photoForKey(photoKey(QStringLiteral("harbour")));
    ASSERT_TRUE(harbour.isObject());
    HostRuntime::send(harbour, QStringLiteral("setGpsLatitude:longitude:"), {platform::Value(10.5), platform::Value(20.25)});
    HostRuntime::send(harbour, QStringLiteral("setGpsLatitude:"), {platform::Value(11.0)});
    EXPECT_EQ(HostRuntime::send(harbour, QStringLiteral("gpsLatitude")).toDouble(), 11.0);
    EXPECT_EQ(HostRuntime::send(harbour, QStringLiteral("gpsLongitude")).toDouble(), 20.25);
    HostRuntime::send(harbour, QStringLiteral("setGpsLongitude:"), {platform::Value(-3.5)});
    EXPECT_EQ(HostRuntime::send(harbour, QStringLiteral("gpsLatitude")).toDouble(), 11.0);
    EXPECT_EQ(HostRuntime::send(harbour, QStringLiteral("gpsLongitude")).toDouble(), -3.5);

    EXPECT_FALSE(HostRuntime::sendToClass(QStringLiteral("NSObject"), QStringLiteral("isLogEnabled")).toBool());
    EXPECT_TRUE(HostRuntime::usesOnlyNonLocalizedScriptSuites());

    // The plug-in's own localized texts: the key itself where iPhoto has none.
    const auto localized = reinterpret_cast<const char* (*)(const char*)>(dlsym(plugin, "ZRLocalizedString"));
    ASSERT_NE(localized, nullptr);
    EXPECT_STREQ(localized("Copying photos with iPhoto %d.%d.%d is not supported"), "Copying photos with iPhoto %d.%d.%d is not supported");

    qunsetenv("LIBRARY_NAME");
    platform::Bundle::setMainBundlePath(QString());
}

namespace {

// The probe command of a plug-in: answers "did <name>" with the count of
// objects named and the raw name parameter's size, or fails for "fail".
VarnHostValue* performProbe(void*, VarnHostCommand* command)
{
    const VarnHostInterface& host = methodsHost();
    HeldHostValue name(host.commandArgument(command, "name"));
    HeldHostValue raw(host.commandRawParameter(command, "pnam"));
    HeldHostValue objects(host.commandDirectObjects(command));
    const std::string text = host.stringValue(name.value) ? host.stringValue(name.value) : "";
    if (text == "fail") {
        host.setCommandError(command, -10000, "the probe failed");
        return nullptr;
    }
    size_t length = 0;
    host.dataBytes(raw.value, &length);
    const std::string answer = "did " + text + " on " + std::to_string(host.count(objects.value)) + (length > 0 ? " raw" : "");
    return host.makeString(answer.c_str());
}

VarnHostValue* performThrowing(void*, VarnHostCommand*)
{
    throw std::runtime_error("the plug-in's command failed");
}

} // namespace

class HostScriptingThroughTheTable : public PluginInIPhoto9
{
};

INSTANTIATE_TEST_SUITE_P(InProcess, HostScriptingThroughTheTable,
                         ::testing::Values(ScriptingSetup{{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")}, false}), setupName);

// A plug-in's suite and command classes through the table: the command gets
// its evaluated argument, the raw parameter and the objects named; its error
// or its fault becomes the reply's error; the host's commands run on its
// behalf with host objects as parameters. Without scripting the entries
// answer nothing.
TEST_P(HostScriptingThroughTheTable, suitesAndCommandsOfThePlugin)
{
    const VarnHostInterface& host = methodsHost();
    HeldHostValue suite(standinhost::hostValueForTesting(platform::Value(platform::ValueDictionary{
        {QStringLiteral("Name"), platform::Value(QStringLiteral("Probe"))},
        {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("Varn"))},
        {QStringLiteral("Commands"),
         platform::Value(platform::ValueDictionary{
             {QStringLiteral("Probe"),
              platform::Value(platform::ValueDictionary{
                  {QStringLiteral("CommandClass"), platform::Value(QStringLiteral("VarnProbeCommand"))},
                  {QStringLiteral("AppleEventClassCode"), platform::Value(QStringLiteral("Varn"))},
                  {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("PRBE"))},
                  {QStringLiteral("Arguments"),
                   platform::Value(platform::ValueDictionary{
                       {QStringLiteral("name"), platform::Value(platform::ValueDictionary{
                                                    {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("pnam"))},
                                                    {QStringLiteral("Type"), platform::Value(QStringLiteral("NSString"))}})}})}})},
             {QStringLiteral("Broken"),
              platform::Value(platform::ValueDictionary{
                  {QStringLiteral("CommandClass"), platform::Value(QStringLiteral("VarnBrokenCommand"))},
                  {QStringLiteral("AppleEventClassCode"), platform::Value(QStringLiteral("Varn"))},
                  {QStringLiteral("AppleEventCode"), platform::Value(QStringLiteral("BRKN"))}})}})}})));

    EXPECT_EQ(host.registerScriptSuite(suite.value, "/plug-in"), 0) << "no scripting yet";
    EXPECT_EQ(host.registerCommandClass("VarnProbeCommand", &performProbe, nullptr), 0);
    standinhost::HostScripting::setShared(std::make_shared<iphotostandin::IPhotoHostScripting>(m_scripting->engine()));
    ASSERT_EQ(host.registerScriptSuite(suite.value, "/plug-in"), 1);
    EXPECT_EQ(host.registerScriptSuite(suite.value, "/plug-in"), 0) << "a suite of the same name is refused";
    ASSERT_EQ(host.registerCommandClass("VarnProbeCommand", &performProbe, nullptr), 1);
    ASSERT_EQ(host.registerCommandClass("VarnBrokenCommand", &performThrowing, nullptr), 1);

    const struct
    {
        const char* what;
        QString name;
        bool withPhoto;
        FourCharCode id;
        std::int64_t error;
        QString result;
    } cases[] = {
        {"a command", QStringLiteral("it"), true, fourCC("PRBE"), 0, QStringLiteral("did it on 1 raw")},
        {"without objects", QStringLiteral("it"), false, fourCC("PRBE"), 0, QStringLiteral("did it on 0 raw")},
        {"an error it sets", QStringLiteral("fail"), false, fourCC("PRBE"), -10000, QString()},
        {"a fault of the plug-in", QStringLiteral("it"), false, fourCC("BRKN"), -10000, QString()},
        {"an event no suite declares", QStringLiteral("it"), false, fourCC("NONE"), -1708, QString()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        AEDescriptor event = appleEvent(fourCC("Varn"), row.id);
        event.putKeyedItem(fourCC("pnam"), text(row.name));
        if (row.withPhoto)
            event.putKeyedItem(fourCC("----"), photoNamed(QStringLiteral("dunes")));
        const Reply reply = readReply(m_scripting->engine().handleEvent(event));
        EXPECT_EQ(reply.errorNumber, row.error) << reply.errorText.toStdString();
        if (row.error == 0) {
            EXPECT_EQ(reply.resultText(), row.result);
        }
    }

    // The host's own command, with a host object as its direct parameter.
    HeldHostValue parameters(standinhost::hostValueForTesting(platform::Value(platform::ValueDictionary{
        {QStringLiteral("----"), m_database->photoForKey(photoKey(QStringLiteral("beach")))},
        {QStringLiteral("pnam"), platform::Value(QStringLiteral("again"))}})));
    HeldHostValue answer(host.performHostCommand("Varn", "PRBE", parameters.value));
    EXPECT_STREQ(host.stringValue(answer.value), "did again on 1 raw");
    EXPECT_EQ(host.performHostCommand("Varn", "BRKN", nullptr), nullptr);
    EXPECT_EQ(host.performHostCommand("Varn", "toolong", nullptr), nullptr);

    standinhost::HostScripting::setShared(nullptr);
}

// Loaded into a program that offers the table but is no iPhoto, the plug-in
// patches nothing.
TEST_F(HostMethods, thePluginPatchesNothingInAnotherProgram)
{
    iphotostandin::IPhotoHostSurface::declare(QStringLiteral("9.4.3"));
    qputenv("LIBRARY_NAME", "Family");
    void* plugin = dlopen(buildpaths::path("VARNEL_VARN_EXECUTABLE"), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    const auto load = reinterpret_cast<void (*)()>(dlsym(plugin, "VarnLoad"));
    ASSERT_NE(load, nullptr);
    load();

    auto document = std::make_shared<iphotostandin::PhotoDocument>();
    document->setDisplayName(QStringLiteral("iPhoto Library"));
    auto window = std::make_shared<iphotostandin::ArchiveWinController>(document);
    window->synchronizeWindowTitleWithDocumentName();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("iPhoto Library"));
    EXPECT_FALSE(sessionImportsDuplicate());
    EXPECT_FALSE(HostRuntime::respondsToSelector(QStringLiteral("IPPhotoObjCProxy"), HostMethodSide::Instance, QStringLiteral("setGpsLatitude:")));
    EXPECT_FALSE(HostRuntime::usesOnlyNonLocalizedScriptSuites());
    qunsetenv("LIBRARY_NAME");
}

// Fields of the host's records by name: a reader the host defined for the
// class (or a superclass) first, else the object's own key; nothing for an
// unknown field or a value that is no record.
TEST_F(HostMethods, recordFieldsAreReadByName)
{
    auto document = std::make_shared<iphotostandin::PhotoDocument>();
    document->setDisplayName(QStringLiteral("Holidays"));
    HostRuntime::defineRecordField(QStringLiteral("PhotoDocument"), QStringLiteral("version"),
                                   [](const platform::Value&) { return platform::Value(7); });
    HeldHostValue record(standinhost::hostValueForTesting(platform::Value(std::static_pointer_cast<platform::Object>(document))));
    HeldHostValue text(methodsHost().makeString("Holidays"));
    const struct
    {
        const VarnHostValue* record;
        const char* field;
        VarnHostValueKind kind;
    } cases[] = {
        {record.value, "version", VarnHostValueInteger},
        {record.value, "displayName", VarnHostValueString},
        {record.value, "noSuchField", VarnHostValueNone},
        {text.value, "displayName", VarnHostValueNone},
        {nullptr, "version", VarnHostValueNone},
        {record.value, nullptr, VarnHostValueNone},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.field ? row.field : "(no field)");
        HeldHostValue field(methodsHost().recordField(row.record, row.field));
        EXPECT_EQ(methodsHost().kind(field.value), row.kind);
    }
    HeldHostValue version(methodsHost().recordField(record.value, "version"));
    EXPECT_EQ(methodsHost().integerValue(version.value), 7);
    HeldHostValue name(methodsHost().recordField(record.value, "displayName"));
    EXPECT_STREQ(methodsHost().stringValue(name.value), "Holidays");
}

namespace {

// Counts the states handed back to the plug-in.
int pluginStatesDestroyed = 0;
void destroyPluginState(void* state)
{
    ++pluginStatesDestroyed;
    delete static_cast<int*>(state);
}

VarnHostValue* answerState(void*, const VarnHostValue* receiver, const VarnHostValue* const*, size_t)
{
    const auto* state = static_cast<const int*>(methodsHost().objectState(receiver, "TestPluginThing"));
    return state ? methodsHost().makeInteger(*state) : nullptr;
}

} // namespace

// Classes of the plug-in's own: declared once under a name no host class
// has, their objects carry the plug-in's state back to its methods (for
// subclasses too, never for another class), and the state goes back to the
// plug-in once, when the last reference goes, or at once when no object
// could be made.
TEST_F(HostMethods, pluginClassesCarryTheirStateAndHandItBack)
{
    const VarnHostInterface& host = methodsHost();
    const struct
    {
        const char* className;
        const char* superclass;
        int declared;
    } declarations[] = {
        {"TestPluginThing", nullptr, 1},
        {"TestPluginThing", nullptr, 1},  // again, as it is
        {"TestPluginThing", "TestPluginThing", 0},  // again, below another class
        {"TestPluginSubThing", "TestPluginThing", 1},
        {"PhotoDocument", nullptr, 0},  // the host's own
        {"TestPluginOrphan", "NoSuchClass", 0},
        {nullptr, nullptr, 0},
    };
    for (const auto& row : declarations) {
        SCOPED_TRACE(row.className ? row.className : "(no name)");
        EXPECT_EQ(host.declareClass(row.className, row.superclass), row.declared);
    }
    ASSERT_TRUE(host.addMethod("TestPluginThing", VarnHostInstanceMethod, "stateNumber", &answerState, nullptr));

    pluginStatesDestroyed = 0;
    {
        HeldHostValue thing(host.makeObject("TestPluginThing", new int(7), &destroyPluginState));
        HeldHostValue sub(host.makeObject("TestPluginSubThing", new int(8), &destroyPluginState));
        HeldHostValue text(host.makeString("TestPluginThing"));
        ASSERT_EQ(host.kind(thing.value), VarnHostValueObject);
        const auto number = [&](const VarnHostValue* receiver) {
            HeldHostValue answer(host.sendSelector(receiver, "stateNumber", nullptr, 0));
            return host.integerValue(answer.value);
        };
        EXPECT_EQ(number(thing.value), 7);
        EXPECT_EQ(number(sub.value), 8) << "a subclass's object carries its state to its superclass's methods";
        EXPECT_EQ(host.objectState(thing.value, "TestPluginSubThing"), nullptr);
        EXPECT_EQ(host.objectState(text.value, "TestPluginThing"), nullptr);
        EXPECT_EQ(host.objectState(thing.value, "NoSuchClass"), nullptr);
        HeldHostValue another(host.retain(thing.value));
        EXPECT_EQ(pluginStatesDestroyed, 0);
    }
    EXPECT_EQ(pluginStatesDestroyed, 2);
    EXPECT_EQ(host.makeObject("NoSuchClass", new int(9), &destroyPluginState), nullptr);
    EXPECT_EQ(pluginStatesDestroyed, 3) << "the state of an object never made goes back at once";
}

// Fields of the host's records at byte offsets: where the running version
// lays them, for the record named; written only where the host lets them be.
TEST_F(HostMethods, recordFieldsAreFoundAtTheirOffsets)
{
    auto document = std::make_shared<iphotostandin::PhotoDocument>();
    document->setDisplayName(QStringLiteral("Holidays"));
    HostRuntime::defineRecordLayout(QStringLiteral("PhotoDocument"), QStringLiteral("TestRecord"), 8, QStringLiteral("displayName"));
    HostRuntime::defineRecordLayout(QStringLiteral("PhotoDocument"), QStringLiteral("TestRecord"), 16, QStringLiteral("pages"));
    HostRuntime::defineRecordField(QStringLiteral("PhotoDocument"), QStringLiteral("pages"),
                                   [](const platform::Value&) { return platform::Value(platform::ValueArray{platform::Value(1)}); });
    HostRuntime::defineRecordFieldWriter(QStringLiteral("PhotoDocument"), QStringLiteral("displayName"),
                                         [](const platform::Value& record, const platform::Value& value) {
                                             record.objectAs<iphotostandin::PhotoDocument>()->setDisplayName(value.toString());
                                         });
    HeldHostValue record(standinhost::hostValueForTesting(platform::Value(std::static_pointer_cast<platform::Object>(document))));
    const struct
    {
        const char* recordName;
        int offset;
        VarnHostValueKind kind;
    } reads[] = {
        {"TestRecord", 8, VarnHostValueString},
        {"TestRecord", 16, VarnHostValueArray},
        {"TestRecord", 12, VarnHostValueNone},
        {"OtherRecord", 8, VarnHostValueNone},
        {nullptr, 8, VarnHostValueNone},
    };
    for (const auto& row : reads) {
        SCOPED_TRACE(testing::Message() << (row.recordName ? row.recordName : "(no record)") << " at " << row.offset);
        HeldHostValue field(methodsHost().recordFieldAt(record.value, row.recordName, row.offset));
        EXPECT_EQ(methodsHost().kind(field.value), row.kind);
    }
    HeldHostValue name(methodsHost().makeString("Travels"));
    EXPECT_EQ(methodsHost().setRecordFieldAt(record.value, "TestRecord", 16, name.value), 0) << "no writer there";
    EXPECT_EQ(methodsHost().setRecordFieldAt(record.value, "TestRecord", 12, name.value), 0) << "nothing there";
    EXPECT_EQ(methodsHost().setRecordFieldAt(nullptr, "TestRecord", 8, name.value), 0);
    EXPECT_EQ(document->displayName(), QStringLiteral("Holidays"));
    EXPECT_EQ(methodsHost().setRecordFieldAt(record.value, "TestRecord", 8, name.value), 1);
    EXPECT_EQ(document->displayName(), QStringLiteral("Travels"));
}
