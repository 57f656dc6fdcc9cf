// The codes Varnel uses against the two suites that declare them: iPhoto's
// own (the stand-in's iPhoto.scriptSuite) and the plug-in's (Varn8.ss). The
// scripting model's classes, properties, value types and element codes, the
// plug-in's events with every parameter Varnel's builders put in them, and
// iPhoto's commands the proxies send. Nothing is generated from one side for
// the other: a code that one side changes alone fails here.

#include "ScriptObjectTestSupport.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUScriptObject.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Varnel/Source/VLScriptObject/VLPluginEvents.h"
#include "Varnel/Source/VLScriptObject/VLScriptAlbum.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using platform::FourCharCode;
using platform::fourCC;
using platform::Value;
using platform::ValueDictionary;

namespace vlscriptcodescrosscheck {

// What a class of a suite declares, by code: attributes and to-one
// relationships with their types, to-many elements with their class names.
struct SuiteClass {
    QString suite;
    QString name;
    QString superclass;  // "Suite.Class"
    FourCharCode code;
    std::map<FourCharCode, QString> properties;
    std::map<FourCharCode, QString> elements;
};

struct Suites {
    std::vector<SuiteClass> classes;
    // Commands by class and ID: their argument codes.
    std::map<std::pair<FourCharCode, FourCharCode>, std::set<FourCharCode>> commands;
};

FourCharCode code(const Value& value)
{
    return FourCharCode::fromString(value.toString()).value_or(FourCharCode());
}

void readSuite(const char* path, Suites& suites)
{
    platform::ErrorPtr error;
    const Value suite = platform::readPropertyListFile(QString::fromUtf8(path), nullptr, &error);
    ASSERT_TRUE(suite.isDictionary()) << path << ": " << error;
    const ValueDictionary& root = suite.dictionary();
    const QString suiteName = root.at(QStringLiteral("Name")).toString();
    for (const auto& [name, value] : root.at(QStringLiteral("Classes")).dictionary()) {
        const ValueDictionary& entry = value.dictionary();
        SuiteClass cls{suiteName, name, entry.count(QStringLiteral("Superclass")) ? entry.at(QStringLiteral("Superclass")).toString() : QString(),
                       code(entry.at(QStringLiteral("AppleEventCode"))), {}, {}};
        for (const char* group : {"Attributes", "ToOneRelationships"})
            if (const auto found = entry.find(QString::fromLatin1(group)); found != entry.end())
                for (const auto& [key, property] : found->second.dictionary())
                    cls.properties[code(property.dictionary().at(QStringLiteral("AppleEventCode")))] =
                        property.dictionary().at(QStringLiteral("Type")).toString();
        if (const auto found = entry.find(QStringLiteral("ToManyRelationships")); found != entry.end())
            for (const auto& [key, element] : found->second.dictionary())
                cls.elements[code(element.dictionary().at(QStringLiteral("AppleEventCode")))] =
                    element.dictionary().at(QStringLiteral("Type")).toString();
        suites.classes.push_back(std::move(cls));
    }
    for (const auto& [name, value] : root.at(QStringLiteral("Commands")).dictionary()) {
        const ValueDictionary& entry = value.dictionary();
        auto& arguments = suites.commands[{code(entry.at(QStringLiteral("AppleEventClassCode"))),
                                           code(entry.at(QStringLiteral("AppleEventCode")))}];
        if (const auto found = entry.find(QStringLiteral("Arguments")); found != entry.end())
            for (const auto& [key, argument] : found->second.dictionary())
                arguments.insert(code(argument.dictionary().at(QStringLiteral("AppleEventCode"))));
    }
}

const Suites& suites()
{
    static const Suites read = [] {
        Suites both;
        readSuite(buildpaths::path("VARNEL_IPHOTO_SUITE"), both);
        readSuite(buildpaths::path("VARNEL_VARN_SUITE"), both);
        return both;
    }();
    return read;
}

// The classes of either suite with that code and all their superclasses.
std::vector<const SuiteClass*> classesWithCode(FourCharCode objectClass)
{
    std::vector<const SuiteClass*> found;
    const auto named = [](const QString& qualified) -> const SuiteClass* {
        for (const SuiteClass& cls : suites().classes)
            if (cls.suite + QLatin1Char('.') + cls.name == qualified)
                return &cls;
        return nullptr;
    };
    for (const SuiteClass& cls : suites().classes) {
        if (cls.code != objectClass)
            continue;
        std::set<const SuiteClass*> seen;
        for (const SuiteClass* up = &cls; up && seen.insert(up).second; up = named(up->superclass))
            found.push_back(up);
    }
    return found;
}

// The scripting convention for a declared value type: the descriptor it travels as.
FourCharCode descriptorTypeOfSuiteType(const QString& type)
{
    static const std::map<QString, FourCharCode> types{
        {QStringLiteral("NSString"), fourCC("utxt")},       {QStringLiteral("NSNumber<Bool>"), fourCC("bool")},
        {QStringLiteral("NSNumber<Int>"), fourCC("long")},  {QStringLiteral("NSNumber<Long>"), fourCC("long")},
        {QStringLiteral("NSNumber<Double>"), fourCC("doub")}, {QStringLiteral("NSDate"), fourCC("ldt ")},
    };
    const auto found = types.find(type);
    return found == types.end() ? FourCharCode() : found->second;
}

// Every class derives from the core suite's AbstractObject, which answers
// the record of all its properties.
const std::set<FourCharCode> abstractObjectProperties{fourCC("pALL"), fourCC("pcls")};

// Properties that Varnel's model names and neither suite serves on that
// class, each with the consequence; the test also fails once one is served,
// so that this list cannot go stale.
const std::map<std::pair<QString, QString>, const char*> knownGaps{
    {{QStringLiteral("VLScriptEvent"), QStringLiteral("date")},
     "the roll proxies carry no date: fetching or setting an event's date is answered with an error"},
};

std::shared_ptr<const platform::ManagedObjectModel> scriptModel()
{
    platform::ErrorPtr error;
    std::shared_ptr<const platform::ManagedObjectModel> model =
        platform::ManagedObjectModel::modelWithContentsOfFile(buildpaths::string("VARNEL_SCRIPT_MODEL"), &error);
    EXPECT_TRUE(model) << error;
    return model;
}

// Each concrete entity's class code, each property code and value type, and
// each element code is declared for that class by one of the suites.
TEST(VLScriptCodesCrossCheck, theModelUsesOnlyDeclaredCodes)
{
    const auto model = scriptModel();
    ASSERT_TRUE(model);
    std::set<QString> concrete;
    for (const platform::EntityDescription* entity : model->entities()) {
        if (entity->isAbstract())
            continue;
        concrete.insert(entity->name());
        const FourCharCode objectClass = scriptObjectClass(*entity);
        const auto classes = classesWithCode(objectClass);
        ASSERT_FALSE(classes.empty()) << entity->name().toStdString() << ": no suite declares class "
                                      << objectClass.toString().toStdString();
        const auto declaredProperty = [&](FourCharCode property) -> std::optional<QString> {
            if (abstractObjectProperties.count(property))
                return QString();
            for (const SuiteClass* cls : classes)
                if (const auto found = cls->properties.find(property); found != cls->properties.end())
                    return found->second;
            return std::nullopt;
        };
        const auto declaredElement = [&](FourCharCode element) {
            for (const SuiteClass* cls : classes)
                if (cls->elements.count(element))
                    return true;
            return false;
        };
        for (const auto& [name, property] : entity->propertiesByName()) {
            const FourCharCode propertyCode = appleEventCode(*property);
            const bool inherited = entity->superentity() && entity->superentity()->propertiesByName().count(name);
            // The unique ID is a property of the three classes iPhoto numbers.
            if (inherited && propertyCode == fourCC("ID  ") && objectClass != fourCC("ipal") && objectClass != fourCC("Vrol") &&
                objectClass != fourCC("ipmr"))
                continue;
            const std::string where = (entity->name() + QLatin1Char('.') + name).toStdString();
            if (const auto* relationship = property->asRelationship(); relationship && relationship->isToMany()) {
                EXPECT_EQ(propertyCode, scriptObjectClass(*relationship->destinationEntity()))
                    << where << ": the element code is the class the bridge asks for";
                EXPECT_TRUE(declaredElement(propertyCode)) << where << ": element " << propertyCode.toString().toStdString();
                continue;
            }
            if (propertyCode == CUNoCode)
                continue;  // kept by the proxies alone, never sent
            const auto declared = declaredProperty(propertyCode);
            const bool gap = knownGaps.count({entity->name(), name});
            EXPECT_EQ(declared.has_value(), !gap) << where << ": property " << propertyCode.toString().toStdString()
                                                  << (gap ? " (a known gap is served now)" : " is declared by neither suite");
            const FourCharCode type = descriptorType(*property);
            if (declared && !declared->isEmpty() && type != CUNoCode) {
                EXPECT_EQ(type, descriptorTypeOfSuiteType(*declared)) << where << ": declared " << declared->toStdString();
            }
        }
    }
    EXPECT_EQ(concrete, (std::set<QString>{QStringLiteral("VLScriptAlbum"), QStringLiteral("VLScriptApplication"),
                                           QStringLiteral("VLScriptEvent"), QStringLiteral("VLScriptKeyword"),
                                           QStringLiteral("VLScriptPhoto")}));
}

// The plug-in's events and iPhoto's commands as Varnel's builders make them,
// with every optional parameter given: each is a command of one of the
// suites, and each parameter one of its arguments, or one of those the
// plug-in reads straight from the incoming event.
TEST(VLScriptCodesCrossCheck, eventsAndTheirParametersAreDeclared)
{
    scriptobjecttest::registerScriptModel();
    const std::set<FourCharCode> readFromTheEvent{fourCC("ALDT"), fourCC("ESTA"), fourCC("ELST")};
    const auto address = AUAddress::addressWithBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
    const auto photoSpecifier = AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipmr"), Value(std::int64_t(1) << 32));
    const auto albumSpecifier = AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, fourCC("ipal"), Value(std::int64_t(1) << 32));
    const auto photo = std::dynamic_pointer_cast<VLScriptPhoto>(CUScriptObject::scriptObjectWithSpecifier(photoSpecifier));
    const auto album = std::dynamic_pointer_cast<VLScriptAlbum>(CUScriptObject::scriptObjectWithSpecifier(albumSpecifier));
    ASSERT_TRUE(photo && album);
    const std::vector<std::shared_ptr<AUAppleEvent>> events{
        VLPluginEvents::newAlbumEvent(address, QStringLiteral("A"), VLPluginEvents::SmartAlbumType, QByteArray("data")),
        VLPluginEvents::newKeywordEvent(address, QStringLiteral("K")),
        VLPluginEvents::assignKeywordsEvent(address, {photoSpecifier}, photoSpecifier),
        album->operationToAddPhotos({photo})->appleEvent(),
        album->operationToAddChildAlbum(album)->appleEvent(),
        VLPluginEvents::moveToTrashEvents(address, {photoSpecifier}).front(),
        photo->operationToEditWithModifiedPhotoPath(QStringLiteral("/a.jpg"), 2, QByteArray("list"))->appleEvent(),
        VLPluginEvents::regenerateEvent(address, {photoSpecifier}, true),
        photo->operationToRevertPhoto()->appleEvent(),
        album->operationToSelectInIPhoto()->appleEvent(),
        album->operationToRemoveAllPhotos()->appleEvent(),
        photo->operationToReverseGeocode()->appleEvent(),
    };
    for (const auto& event : events) {
        const auto codeOf = [&](FourCharCode key) {
            const auto type = std::dynamic_pointer_cast<AUType>(event->attributeForKeyword(key));
            return type ? type->type() : FourCharCode();
        };
        const FourCharCode eventClass = codeOf(platform::aetype::KeyEventClass);
        const FourCharCode eventID = codeOf(platform::aetype::KeyEventID);
        const std::string name = (eventClass.toString() + QLatin1Char('/') + eventID.toString()).toStdString();
        const auto command = suites().commands.find({eventClass, eventID});
        ASSERT_NE(command, suites().commands.end()) << name << " is a command of neither suite";
        // Every parameter the event carries.
        std::int32_t count = 0;
        ASSERT_EQ(event->descriptor().count(count), platform::aestatus::NoError);
        ASSERT_GT(count, 0) << name;
        for (std::int32_t i = 1; i <= count; ++i) {
            FourCharCode parameter;
            ASSERT_TRUE(event->descriptor().itemAt(i, &parameter)) << name;
            if (parameter == fourCC("----"))
                continue;
            EXPECT_TRUE(command->second.count(parameter) || readFromTheEvent.count(parameter))
                << name << ": parameter " << parameter.toString().toStdString();
        }
    }
}

} // namespace vlscriptcodescrosscheck
