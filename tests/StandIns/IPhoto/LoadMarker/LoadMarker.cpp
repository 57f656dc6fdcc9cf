// A bundle executable for the loader's tests: its load hook appends one line
// ("<pid>") to the file named by VARNEL_TEST_LOAD_MARKER, so a test sees
// whether, and how often, a process loaded it. Also preloaded on its own as
// an ordinary library that must survive the loader's clean-up.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void VarnLoad()
{
    const char* path = std::getenv("VARNEL_TEST_LOAD_MARKER");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%d\n", static_cast<int>(getpid()));
        std::fclose(file);
    }
}
