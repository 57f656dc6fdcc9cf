#pragma once

// The scripting suites the stand-in answers, read from property lists in the
// .scriptSuite form:
//
//   Name, AppleEventCode                      the suite
//   Classes/<run-time class name>:
//     AppleEventCode, Superclass ("Suite.Class" or "Class")
//     Attributes/<key>: AppleEventCode, Type, ReadOnly ("YES")
//     ToOneRelationships/<key>, ToManyRelationships/<key>:
//       AppleEventCode, Type (the element's class name), ReadOnly
//   Commands/<name>:
//     CommandClass, AppleEventClassCode, AppleEventCode, ResultAppleEventCode
//     Arguments/<name>: AppleEventCode, Type, Optional ("YES")
//
// Attribute types: "NSString", "NSNumber<Bool>", "NSNumber<Int>",
// "NSNumber<Long>", "NSNumber<Double>", "NSDate", "NSArray", "NSObject";
// anything else names a class of the suites. Keys and properties are found
// through the superclasses too. Suites can be added while the program runs.
// Each class is made by asking a fresh NSScriptClassDescription to
// initWithSuiteName:className:dictionary: through the host runtime, and
// takes the name and dictionary it ends with.
//
// Threads: the main thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <vector>

namespace iphotostandin {

struct SuiteProperty
{
    enum class Kind { Attribute, ToOne, ToMany };
    Kind kind = Kind::Attribute;
    QString key;
    platform::FourCharCode code;
    QString type;
    bool readOnly = false;
};

struct SuiteClass
{
    QString name;
    QString suite;
    platform::FourCharCode code;
    QString superclass;  // the class name, without its suite
    std::vector<SuiteProperty> properties;
    // Presentable texts by key path ("_moreVars.presentableNameOrNames", ...).
    std::map<QString, QString> presentableTexts;
};

struct SuiteArgument
{
    QString name;
    platform::FourCharCode code;
    QString type;
    bool optional = false;
};

struct SuiteCommand
{
    QString name;
    QString suite;
    QString commandClass;
    platform::FourCharCode eventClass;
    platform::FourCharCode eventID;
    std::vector<SuiteArgument> arguments;
};

class ScriptSuiteRegistry
{
public:
    // Adds a suite; false (with *error) when the dictionary is not one.
    bool loadSuite(const platform::Value& suite, platform::ErrorPtr* error);
    bool loadSuiteFile(const QString& path, platform::ErrorPtr* error);

    const SuiteClass* classNamed(const QString& name) const;
    // The class with that code; with several, the one first registered.
    const SuiteClass* classWithCode(platform::FourCharCode code) const;
    // The nearest suite class of a run-time class name and its superclasses.
    const SuiteClass* classForRuntimeClasses(const QStringList& names) const;

    // Found through the superclasses.
    const SuiteProperty* propertyWithCode(const SuiteClass& cls, platform::FourCharCode code) const;
    const SuiteProperty* propertyWithKey(const SuiteClass& cls, const QString& key) const;
    // The to-many relationship whose elements are of that class code (or a subclass of it).
    const SuiteProperty* toManyForElementCode(const SuiteClass& cls, platform::FourCharCode code) const;
    // Every attribute, superclasses first.
    std::vector<const SuiteProperty*> attributes(const SuiteClass& cls) const;
    bool isKindOf(const SuiteClass& cls, platform::FourCharCode code) const;

    const SuiteCommand* command(platform::FourCharCode eventClass, platform::FourCharCode eventID) const;
    std::vector<const SuiteCommand*> commands() const;
    QStringList suiteNames() const;

private:
    std::vector<std::unique_ptr<SuiteClass>> m_classes;
    std::vector<std::unique_ptr<SuiteCommand>> m_commands;
    QStringList m_suites;
};

} // namespace iphotostandin
