#pragma once

#include <QtCore/QStringList>

namespace skeleton {

// The events that let tests drive the skeleton as an application process:
//   'aevt'/'quit'               quits after answering; with --refuse-quit it
//                               answers -128 and stays
//   'Test'/'dnot' ----: text    posts the distributed notification of that
//                               name, with the bundle identifier as its object
//                               and {"pid": <own pid>} as user info
//   'misc'/'actv', 'misc'/'hide'  recorded
//   'Test'/'shwn' ----: type    how many 'actv' or 'hide' requests came
void installProcessHandlers(const QStringList& arguments);

} // namespace skeleton
