#pragma once

// The plug-in's script commands, performed for the command classes its suite
// Varn8 binds to Varnel's events of class 'Varn'.

namespace varn {

// Gives the host the command classes; before the suite is registered.
void registerCommands();

} // namespace varn
