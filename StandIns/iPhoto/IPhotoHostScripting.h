#pragma once

// The stand-in's scripting as a plug-in sees it through the host interface:
// suites registered into its registry, command classes performed by the
// plug-in, and its own commands run with parameters given as plain values
// (strings, numbers, booleans, host objects, lists of them).
//
// Threads: the main thread.

#include "StandIns/Host/HostScripting.h"

namespace iphotostandin {

class ScriptEngine;

class IPhotoHostScripting : public standinhost::HostScripting
{
public:
    explicit IPhotoHostScripting(ScriptEngine& engine) : m_engine(engine) {}

    bool registerSuite(const platform::Value& suite, const QString& bundlePath, QString* problem) override;
    void registerCommandClass(const QString& commandClass, CommandPerformer perform) override;
    platform::Value performCommand(platform::FourCharCode eventClass, platform::FourCharCode eventID,
                                   const platform::ValueDictionary& parameters, QString* problem, int* errorNumber = nullptr) override;

private:
    ScriptEngine& m_engine;
};

} // namespace iphotostandin
