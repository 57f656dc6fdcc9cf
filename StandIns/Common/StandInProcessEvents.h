#pragma once

// The events that let tests drive a stand-in as an application process (the
// 'Test' ones only while test controls are on: 'dnot' posts notifications
// under the stand-in's process id, which receivers trust):
//   'Test'/'lnch'               answers a record of what it was started with:
//                               'argv' (list of text), 'envr' (list of
//                               "NAME=value" texts), 'flgs' (long), 'adom'
//                               (list of "key=value" texts: the argument
//                               domain of its defaults)
//   'Test'/'dnot' ----: text    posts the distributed notification of that
//                               name, with the bundle identifier as its object
//                               and {"pid": <own pid>} as user info; 'objt'
//                               (text) gives another object, 'errs' (text)
//                               adds it to the user info as "errorString"
//   'misc'/'actv', 'misc'/'hide'  recorded
//   'Test'/'shwn' ----: type    how many 'actv', 'hide' or 'quit' requests came

#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QStringList>

#include <cstdint>

namespace standin {

// What the process was started with, taken before anything could change it.
struct LaunchReceived
{
    QStringList arguments;       // argv, the program's own path first
    QStringList environment;     // "NAME=value"
    std::uint32_t flags = 0;     // the launch flags; 0 when not launched through the registry
    QStringList argumentDomain;  // "key=value"
};

void installProcessEventHandlers(const LaunchReceived& received, bool withTestEvents);
// Counts a request 'Test'/'shwn' reports ('quit' is counted by the quit handling).
void noteProcessRequest(platform::FourCharCode eventID);

} // namespace standin
