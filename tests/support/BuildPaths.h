#pragma once

// Paths of this build that test programs and benchmarks need: programs and
// bundles made beside them (stand-ins, the loader, the plug-in, drivers), the
// build and source folders, the Python interpreter. CMake writes them by name
// into BuildPaths.txt at the top of the build folder (varnel_build_paths() in
// cmake/Varnel.cmake); a program finds that file in the nearest folder above
// its own executable.
//
// They are read at run time rather than compiled in, so that an object is
// the same in every clone of the repository and a compiler cache that one
// clone filled serves another at a different path.
//
// Any thread. An unknown name, or no BuildPaths.txt above the program, ends
// the program with a message naming what is missing.

#include <QtCore/QString>

namespace buildpaths {

// The path named `name` (for example "VARNEL_SKELETON_EXECUTABLE"). The
// text stays valid for the life of the program.
const char* path(const char* name);

// The same as a QString.
QString string(const char* name);

} // namespace buildpaths
