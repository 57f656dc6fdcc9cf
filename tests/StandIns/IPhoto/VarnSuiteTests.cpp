// The plug-in's suite Varn8 as built into its bundle: the host's registry
// takes it next to iPhoto's own, and it binds every event ID and parameter
// code Varnel sends under 'Varn' to a command class and argument, and the
// scripting keys the plug-in adds to iPhoto's classes.

#include "StandIns/Host/HostRuntime.h"
#include "StandIns/iPhoto/ScriptSuite.h"

#include "Platform/Foundation/PropertyList.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::fourCC;

const QString VarnSuitePath = buildpaths::string("VARNEL_VARN_BUNDLE") + QStringLiteral("/Contents/Resources/Varn8.ss");

struct VarnSentParameter
{
    const char* code;
    const char* argument; // null: read raw from the event, no argument name
};

struct VarnSentEvent
{
    const char* eventID;
    const char* commandClass;
    std::vector<VarnSentParameter> parameters;
};

// What Varnel's senders put into the events of class 'Varn'.
const std::vector<VarnSentEvent>& varnSentEvents()
{
    static const std::vector<VarnSentEvent> events = {
        {"NEWA", "VARNNewAlbumScriptCommand", {{"alTy", "AlbumType"}, {"ALDT", nullptr}}},
        {"ADDK", "VARNNewKeywordScriptCommand", {{"DBUG", nullptr}}},
        {"ASSK", "VARNAssignKeywordScriptCommand", {{"PHOT", "PhotoList"}, {"DBUG", nullptr}}},
        {"ADD ", "VARNAddScriptCommand", {{"to  ", "ToContainer"}}},
        {"TRSH", "VARNMoveToTrashScriptCommand", {}},
        {"EDIT", "VARNEditScriptCommand", {{"PATH", "photoPath"}, {"ESTA", nullptr}, {"ELST", nullptr}}},
        {"RGFC", "VARNRegenerateFacesScriptCommand", {{"TTYP", "thumbType"}}},
        {"RVRT", "VARNRevertScriptCommand", {}},
    };
    return events;
}

class VarnSuite : public ::testing::Test
{
protected:
    void SetUp() override { standinhost::HostRuntime::resetForTesting(); }
    void TearDown() override { standinhost::HostRuntime::resetForTesting(); }
};

} // namespace

TEST_F(VarnSuite, bindsEveryEventAndParameterVarnelSends)
{
    iphotostandin::ScriptSuiteRegistry registry;
    platform::ErrorPtr error;
    ASSERT_TRUE(registry.loadSuiteFile(buildpaths::string("VARNEL_IPHOTO_SUITE"), &error)) << error;
    ASSERT_TRUE(registry.loadSuiteFile(VarnSuitePath, &error)) << error;

    for (const VarnSentEvent& sent : varnSentEvents()) {
        SCOPED_TRACE(sent.eventID);
        const iphotostandin::SuiteCommand* command = registry.command(fourCC("Varn"), *platform::FourCharCode::fromString(QString::fromLatin1(sent.eventID)));
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->commandClass, QString::fromLatin1(sent.commandClass));
        EXPECT_EQ(command->suite, QStringLiteral("Varn8"));
        for (const VarnSentParameter& parameter : sent.parameters) {
            SCOPED_TRACE(parameter.code);
            const auto code = platform::FourCharCode::fromString(QString::fromLatin1(parameter.code));
            ASSERT_TRUE(code);
            const iphotostandin::SuiteArgument* found = nullptr;
            for (const iphotostandin::SuiteArgument& argument : command->arguments) {
                if (argument.code == *code)
                    found = &argument;
            }
            if (!parameter.argument) {
                EXPECT_EQ(found, nullptr) << "read from the event itself, bound to no argument";
                continue;
            }
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->name, QString::fromLatin1(parameter.argument));
            EXPECT_TRUE(found->optional) << "Varnel leaves it out when it has no value";
        }
    }
    // iPhoto's own commands are untouched by the suite.
    const iphotostandin::SuiteCommand* select = registry.command(fourCC("iPho"), fourCC("isal"));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->suite, QStringLiteral("iPhoto"));
}

// The keys the plug-in adds, each on the class of iPhoto's that it extends
// (or on the event proxy class of its own), with a code no key of iPhoto's
// class already uses.
TEST_F(VarnSuite, addsItsScriptingKeysToIPhotosClasses)
{
    platform::ErrorPtr error;
    const platform::Value varn = platform::readPropertyListFile(VarnSuitePath, nullptr, &error);
    ASSERT_TRUE(varn.isDictionary()) << error;
    const platform::Value iPhoto = platform::readPropertyListFile(buildpaths::string("VARNEL_IPHOTO_SUITE"), nullptr, &error);
    ASSERT_TRUE(iPhoto.isDictionary()) << error;

    const struct
    {
        const char* className;
        const char* extends; // iPhoto's class, or null for a class of the plug-in's own
        const char* group;
        const char* key;
        const char* type;
    } keys[] = {
        {"IPPhotoObjCProxy", "IPPhotoObjCProxy", "Attributes", "varnHidden", "NSNumber<Bool>"},
        {"IPPhotoObjCProxy", "IPPhotoObjCProxy", "Attributes", "varnFlagged", "NSNumber<Bool>"},
        {"Album", "Album", "Attributes", "varnAlbumAnnotation", "NSString"},
        {"Album", "Album", "Attributes", "varnSortOrder", "NSNumber<Int>"},
        {"IPEventObjCProxy", "IPEventObjCProxy", "Attributes", "varnKeyPhotoID", "NSNumber<Long>"},
        {"NSApplication", "PhotoApplication", "ToManyRelationships", "varnRollAlbums", "VARNRollProxy"},
        {"VARNRollProxy", nullptr, "Attributes", "name", "NSString"},
        {"VARNRollProxy", nullptr, "Attributes", "annotation", "NSString"},
        {"VARNRollProxy", nullptr, "Attributes", "keyPhotoKey", "NSNumber<Long>"},
        {"VARNRollProxy", nullptr, "Attributes", "eventID", "NSNumber<Long>"},
        {"VARNRollProxy", nullptr, "ToManyRelationships", "aeVisibleImageRecs", "IPPhotoObjCProxy"},
    };
    const platform::Value varnClasses = varn.dictionary().at(QStringLiteral("Classes"));
    const platform::Value iPhotoClasses = iPhoto.dictionary().at(QStringLiteral("Classes"));
    for (const auto& row : keys) {
        SCOPED_TRACE(std::string(row.className) + "." + row.key);
        const platform::Value cls = varnClasses.value(QString::fromLatin1(row.className));
        ASSERT_TRUE(cls.isDictionary());
        const platform::Value entry = cls.value(QString::fromLatin1(row.group)).value(QString::fromLatin1(row.key));
        ASSERT_TRUE(entry.isDictionary());
        EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QString::fromLatin1(row.type));
        const QString code = entry.value(QStringLiteral("AppleEventCode")).toString();
        EXPECT_TRUE(platform::FourCharCode::fromString(code).has_value()) << code.toStdString();
        if (!row.extends) {
            EXPECT_FALSE(iPhotoClasses.value(QString::fromLatin1(row.className)).isDictionary());
            continue;
        }
        const platform::Value extended = iPhotoClasses.value(QString::fromLatin1(row.extends));
        ASSERT_TRUE(extended.isDictionary());
        EXPECT_EQ(cls.value(QStringLiteral("Superclass")).toString(), QStringLiteral("iPhoto.") + QString::fromLatin1(row.extends));
        EXPECT_EQ(cls.value(QStringLiteral("AppleEventCode")).toString(), extended.value(QStringLiteral("AppleEventCode")).toString())
            << "an extension keeps the class's code";
        for (const char* group : {"Attributes", "ToOneRelationships", "ToManyRelationships"}) {
            const platform::Value theirs = extended.value(QString::fromLatin1(group));
            if (!theirs.isDictionary())
                continue;
            for (const auto& [key, property] : theirs.dictionary()) {
                EXPECT_NE(property.value(QStringLiteral("AppleEventCode")).toString(), code) << "taken by iPhoto's " << key.toStdString();
            }
        }
    }
}

// Registered after iPhoto's suite, the plug-in's class extensions add their
// keys to iPhoto's classes, so that the objects iPhoto's scripting makes
// answer them; iPhoto's own keys and classes stay as they were.
TEST_F(VarnSuite, registeredExtensionsReachIPhotosClasses)
{
    iphotostandin::ScriptSuiteRegistry registry;
    platform::ErrorPtr error;
    ASSERT_TRUE(registry.loadSuiteFile(buildpaths::string("VARNEL_IPHOTO_SUITE"), &error)) << error;
    const iphotostandin::SuiteClass* photo = registry.classNamed(QStringLiteral("IPPhotoObjCProxy"));
    ASSERT_NE(photo, nullptr);
    const std::size_t ownKeys = photo->properties.size();
    ASSERT_TRUE(registry.loadSuiteFile(VarnSuitePath, &error)) << error;

    const struct
    {
        const char* className;
        const char* code;
        const char* key; // null: iPhoto's own key, which stays
    } keys[] = {
        {"IPPhotoObjCProxy", "Vhid", "varnHidden"},
        {"IPPhotoObjCProxy", "Vflg", "varnFlagged"},
        {"Album", "Vaan", "varnAlbumAnnotation"},
        {"Album", "Vsrt", "varnSortOrder"},
        {"IPEventObjCProxy", "Vkid", "varnKeyPhotoID"},
        {"PhotoApplication", "Vrol", "varnRollAlbums"},
        {"IPPhotoObjCProxy", "pnam", nullptr},
    };
    for (const auto& row : keys) {
        SCOPED_TRACE(std::string(row.className) + " " + row.code);
        const iphotostandin::SuiteClass* cls = registry.classNamed(QString::fromLatin1(row.className));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->suite, QStringLiteral("iPhoto")) << "iPhoto's class, not a second one";
        const iphotostandin::SuiteProperty* property =
            registry.propertyWithCode(*cls, *platform::FourCharCode::fromString(QString::fromLatin1(row.code)));
        ASSERT_NE(property, nullptr);
        if (row.key) {
            EXPECT_EQ(property->key, QString::fromLatin1(row.key));
        } else {
            EXPECT_FALSE(property->key.startsWith(QLatin1String("varn")));
        }
    }
    EXPECT_EQ(registry.classNamed(QStringLiteral("IPPhotoObjCProxy"))->properties.size(), ownKeys + 2);
    // The plug-in's own class is a class of its suite.
    const iphotostandin::SuiteClass* roll = registry.classNamed(QStringLiteral("VARNRollProxy"));
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->suite, QStringLiteral("Varn8"));
    EXPECT_EQ(registry.classWithCode(fourCC("ipmr"))->suite, QStringLiteral("iPhoto"));
}
