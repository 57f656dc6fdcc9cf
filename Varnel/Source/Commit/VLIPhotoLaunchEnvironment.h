#pragma once

// The environment iPhoto is launched with so that it loads the program's
// plug-in: the program's own environment, iPhoto's "LSEnvironment" entries
// (from the installed iPhoto's Info.plist) laid over it, then
//   - LD_PRELOAD and DYLD_INSERT_LIBRARIES: the loader library
//     ("iPhoto/VarnLoader.so" among the program's resources) first, then,
//     after ":", the value iPhoto's "LSEnvironment" gives the same variable.
//     The program's own value is replaced, never joined. On Linux LD_PRELOAD
//     is what injects the loader; DYLD_INSERT_LIBRARIES carries the same
//     value so the environment keeps the names the plug-in side knows;
//   - VARN_BUNDLE_PATH: the plug-in bundle ("Varn.bundle" among the
//     resources), which the loader loads;
//   - LIBRARY_NAME: the name of the catalogue's active library, which the
//     plug-in shows in iPhoto's window titles; absent without one.
//
// ":" separates the entries of the preload lists, and the dynamic linker
// also splits LD_PRELOAD at blanks, so a loader whose path holds ":" (a
// folder name typed with "/" in the desktop's file browser) or any white
// space is first copied as "VarnLoader.so" into a folder of its own under the
// temporary folder (mkdtemp, private to the user), and that copy is named.
// A failed copy (also a temporary folder whose own path holds ":" or white
// space) raises a generic exception whose reason tells the user to rename the
// folder.
//
// A bundle without the loader or the plug-in launches iPhoto without them
// (logged as a warning): the variables then carry only iPhoto's own values.
//
// Everything but LIBRARY_NAME is worked out on the first call and kept for
// the run of the program; LIBRARY_NAME follows the active library on every
// call. Called by the launch task, under the operation lock; any thread (the
// catalogue is asked on the main thread, so never call it while the main
// thread waits for the caller).

#include <QtCore/QString>

#include <map>

std::map<QString, QString> VLIPhotoLaunchEnvironment();

// Forgets the kept part, so the next call works it out again. For tests.
void VLResetIPhotoLaunchEnvironmentForTesting();
