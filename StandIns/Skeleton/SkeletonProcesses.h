#pragma once

#include <QtCore/QStringList>

#include <cstdint>

namespace skeleton {

// What the skeleton was started with, taken before anything could change it.
struct LaunchReceived
{
    QStringList arguments;   // argv, the program's own path first
    QStringList environment; // "NAME=value"
    std::uint32_t flags = 0; // the launch flags; 0 when not launched through the registry
};

// The events that let tests drive the skeleton as an application process:
//   'aevt'/'quit'               quits after answering; with --refuse-quit it
//                               answers -128 and stays; with --hang-quit it
//                               never answers and stays
//   'Test'/'lnch'               answers a record of what it was started with:
//                               'argv' (list of text), 'envr' (list of
//                               "NAME=value" texts), 'flgs' (long)
//   'Test'/'dnot' ----: text    posts the distributed notification of that
//                               name, with the bundle identifier as its object
//                               and {"pid": <own pid>} as user info; 'objt'
//                               (text) gives another object, 'errs' (text)
//                               adds it to the user info as "errorString"
//   'misc'/'actv', 'misc'/'hide'  recorded
//   'Test'/'shwn' ----: type    how many 'actv', 'hide' or 'quit' requests came
void installProcessHandlers(const LaunchReceived& received);

} // namespace skeleton
