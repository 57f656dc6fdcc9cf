#pragma once

// The stand-in's scripting engine: answers Apple events from the suites of a
// ScriptSuiteRegistry over host objects reached by key-value coding, from
// the application object down.
//
//   'core'/'getd'  '----' a specifier; 'rtyp' a type to coerce the result to
//   'core'/'setd'  '----' a property specifier ('pALL': a record), 'data'
//   'core'/'cnte'  '----' a container (none: the application), 'kocl' a class
//   other events   the suite command of that class and ID, performed by the
//                  function registered for its command class; -1708 when no
//                  suite declares it or nothing performs its class
//
// Specifiers: property ('prop', 'pALL' for all attributes as a record),
// index ('indx': 1-based, negative from the end, or 'firs', 'last', 'midd',
// 'any ', 'all '), name ('name'), unique ID ('ID  '), each over one
// container or over many (a property of many objects answers a list).
// Containers answer "valueIn<Key>WithUniqueID:" and "valueIn<Key>WithName:"
// for quick look-ups when their class has them, or a plug-in gave their
// class one through the host runtime (that one first).
//
// Errors answer 'errn' and 'errs': -1728 for a specifier that names nothing,
// -1700 for a value of the wrong type, -10006 for a property that cannot be
// set, -1708 for an event nobody answers, and a ScriptError's own number.
//
// Threads: the main thread.

#include "StandIns/iPhoto/ScriptSuite.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/Foundation/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace iphotostandin {

class ScriptEngine;

// One incoming command with its suite definition.
struct ScriptCall
{
    std::shared_ptr<platform::AEScriptCommand> command;
    const SuiteCommand* definition = nullptr;

    platform::AEDescriptor direct() const { return command->directParameter(); }
    // The argument of that name in the suite; the null descriptor when absent.
    platform::AEDescriptor argument(const QString& name) const;
};

class ScriptEngine
{
public:
    using Performer = std::function<platform::AEDescriptor(ScriptEngine& engine, const ScriptCall& call)>;

    ScriptEngine(ScriptSuiteRegistry& suites, std::shared_ptr<platform::Object> application);

    ScriptSuiteRegistry& suites() { return m_suites; }
    const std::shared_ptr<platform::Object>& application() const { return m_application; }

    void registerCommandClass(const QString& commandClass, Performer performer);
    // Adds a suite while running; its commands are served from now on.
    bool registerSuite(const platform::Value& suite, platform::ErrorPtr* error);

    // Serves every command of the suites on the event server.
    void installHandlers();
    // Answers one event here (tests and benchmarks): the reply's parameters.
    platform::AEDescriptor handleEvent(const platform::AEDescriptor& event);
    // Performs a command; its result, or a script error set on it.
    platform::AEDescriptor perform(const std::shared_ptr<platform::AEScriptCommand>& command);
    // Told when an outermost command begins and ends (the commands it
    // performs while it runs are inside it). A ScriptError thrown by `end`
    // is the command's error, unless it has one already.
    void setCommandBoundary(std::function<void()> begin, std::function<void()> end);

    // ---- for commands

    struct Reference
    {
        std::shared_ptr<platform::Object> object;
        const SuiteProperty* property = nullptr;  // none: the object itself
        bool allProperties = false;
    };
    // Throws ScriptError.
    std::vector<Reference> resolve(const platform::AEDescriptor& specifier, bool* many = nullptr);
    // The objects a specifier or a list of specifiers names (properties that
    // are relationships stand for their objects).
    std::vector<std::shared_ptr<platform::Object>> objects(const platform::AEDescriptor& specifiers);
    platform::AEDescriptor specifierFor(const platform::Object& object) const;
    platform::AEDescriptor descriptorFor(const platform::Value& value, const QString& type) const;
    platform::Value valueFor(const platform::AEDescriptor& descriptor, const QString& type) const;
    const SuiteClass* suiteClassOf(const platform::Object& object) const;

private:
    platform::AEDescriptor performOne(const std::shared_ptr<platform::AEScriptCommand>& command);
    platform::AEDescriptor getData(const ScriptCall& call);
    platform::AEDescriptor setData(const ScriptCall& call);
    platform::AEDescriptor count(const ScriptCall& call);
    platform::AEDescriptor valueOf(const Reference& reference) const;
    void setValueOf(const Reference& reference, const platform::AEDescriptor& data);
    std::vector<std::shared_ptr<platform::Object>> containerObjects(const std::vector<Reference>& references) const;
    platform::ValueArray elementsOf(platform::Object& container, const SuiteProperty& relationship) const;
    void installHandler(platform::FourCharCode eventClass, platform::FourCharCode eventID);

    ScriptSuiteRegistry& m_suites;
    std::shared_ptr<platform::Object> m_application;
    std::map<QString, Performer> m_performers;
    std::set<std::pair<std::uint32_t, std::uint32_t>> m_installed;
    bool m_serving = false;
    int m_depth = 0;
    std::function<void()> m_commandBegins, m_commandEnds;
};

} // namespace iphotostandin
