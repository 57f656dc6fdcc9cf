#pragma once

// What a test reads from a running stand-in over the bus, served at the path
// "/org/varnel/StandInTest" (interface "org.varnel.StandInTest") on the
// connection that owns the stand-in's names. Only while test controls are on.
//   DefaultValue(s key) -> s        the effective default as an XML property
//                                   list; "" when no domain has it
//   LaunchArguments() -> as         argv, the program's own path first
//   Environment() -> as             "NAME=value" as received
//   ArgumentDomain() -> as          "key=value"
//   TestStateNames() -> as
//   TestState(s name) -> v          a state the program provides
//                                   (StandInApplication::setTestState); the
//                                   error "org.varnel.StandInTest.UnknownState"
//                                   for a name it does not provide
// Main thread.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

namespace standin {

inline constexpr const char* TestInterfacePath = "/org/varnel/StandInTest";
inline constexpr const char* TestInterfaceName = "org.varnel.StandInTest";

struct StandInTestSources
{
    std::function<QString(const QString& key)> defaultValue;
    std::function<QStringList()> launchArguments;
    std::function<QStringList()> environment;
    std::function<QStringList()> argumentDomain;
    std::function<QStringList()> stateNames;
    // Invalid when there is no state of that name.
    std::function<QVariant(const QString& name)> state;
};

// False when the path cannot be registered.
bool registerTestInterface(StandInTestSources sources);

} // namespace standin
