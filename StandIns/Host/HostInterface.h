#pragma once

// The program's side of the plug-in's host interface
// (plugin/HostInterface/VarnHostInterface.h): the one table of C functions
// the plug-in finds with dlsym, answered from the stand-in's own values,
// bundle, defaults, notifications and main loop. Every entry catches what
// goes wrong inside it, logs it and answers with a null value or 0.

#include "plugin/HostInterface/VarnHostInterface.h"

#include "Platform/Foundation/Value.h"

namespace standinhost {

// The table; the same one for the life of the process. The program also
// exports it as VARN_HOST_INTERFACE_SYMBOL.
const VarnHostInterface* hostInterface();

// A value of the table holding `value`, with one reference for the caller:
// how the program (and tests) hand its objects to a plug-in's bodies.
VarnHostValue* hostValueForTesting(const platform::Value& value);

// The volatile defaults domain plug-ins set through the table: read above
// the persistent domain, never saved.
inline constexpr char HostVolatileDomainName[] = "HostVolatileDefaults";
// A key's value as the program reads it (the argument, volatile, persistent
// and registration domains, in that order); None when there is none.
platform::Value defaultsObject(const QString& key);
// Sets (None: removes) the key in the volatile domain; what it held there before.
platform::Value setVolatileDefault(const QString& key, const platform::Value& value);

// Called by the program once its main loop exists: callbacks scheduled
// before then (a plug-in's load hook runs first thing in main()) run from it.
void hostMainLoopStarted();

// Called once the program has finished launching (ready for events): the
// did-finish-launching observers run from the main loop, once.
void hostDidFinishLaunching();

} // namespace standinhost
