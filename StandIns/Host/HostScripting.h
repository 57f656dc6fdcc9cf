#pragma once

// What the program's scripting offers a plug-in through the host interface:
// suites added at run time, command classes performed by the plug-in, and
// the program's own commands run on its behalf. The program sets one once
// its scripting exists; until then those entries answer with nothing.
//
// Threads: the main thread.

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace standinhost {

class HostScripting
{
public:
    // One command being performed for a plug-in's command class.
    class Command
    {
    public:
        virtual ~Command() = default;
        // The flattened descriptor of the event parameter; None when absent.
        virtual platform::Value rawParameter(platform::FourCharCode keyword) const = 0;
        // The descriptor's own bytes, as data; None when absent.
        virtual platform::Value rawParameterData(platform::FourCharCode keyword) const = 0;
        // The argument of that suite name, as a plain value.
        virtual platform::Value argument(const QString& name) const = 0;
        // The host objects the direct parameter names.
        virtual platform::ValueArray directObjects() const = 0;
        // The direct parameter as a plain value (texts, numbers, the objects
        // a specifier names, lists of them); None when absent.
        virtual platform::Value directParameter() const = 0;
        // The parameter's object specifiers, unevaluated, as host objects
        // that go back into events as they came; None when absent.
        virtual platform::Value specifiers(platform::FourCharCode keyword) const = 0;
        virtual void setError(int number, const QString& text) = 0;
    };
    using CommandPerformer = std::function<platform::Value(Command& command)>;

    virtual ~HostScripting() = default;
    // False, with the reason, when the registry refuses the suite.
    virtual bool registerSuite(const platform::Value& suite, const QString& bundlePath, QString* problem) = 0;
    virtual void registerCommandClass(const QString& commandClass, CommandPerformer perform) = 0;
    // The command's result; None with the reason when it failed.
    // With `errorNumber`, the script error number of a failure (0 on success)
    // and `problem` its text alone.
    virtual platform::Value performCommand(platform::FourCharCode eventClass, platform::FourCharCode eventID,
                                           const platform::ValueDictionary& parameters, QString* problem,
                                           int* errorNumber = nullptr) = 0;

    static void setShared(std::shared_ptr<HostScripting> scripting);
    static std::shared_ptr<HostScripting> shared();
};

} // namespace standinhost
