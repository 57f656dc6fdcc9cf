// VarnLoader.so: preloaded into iPhoto by Varnel (LD_PRELOAD, and
// DYLD_INSERT_LIBRARIES for the same value), it brings the Varn bundle into
// that one process.
//
// Its constructor runs before the host's own initialisers, so it does only
// two things there: it takes its own entry out of both variables, so that
// iPhoto's children never inherit it while the entries after it (iPhoto's
// own) stay, and it remembers VARN_BUNDLE_PATH. The bundle is loaded only when
// the host's runtime calls the exported image load hook, first thing in its
// main(); no other program calls it, so anywhere else the loader does nothing.

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#define VARN_LOADER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Owned for the life of the process; null when the variable was unset.
const char* varnLoaderBundlePath = nullptr;

bool varnLoaderSameFile(const std::string& entry, const char* ownRealPath)
{
    char resolved[PATH_MAX];
    if (!ownRealPath || !realpath(entry.c_str(), resolved))
        return false;
    return std::strcmp(resolved, ownRealPath) == 0;
}

// The variable without the entries that name this library; unset when
// nothing else is left. Both ':' and blanks separate entries.
void varnLoaderRemoveOwnEntry(const char* variable, const char* ownName, const char* ownRealPath)
{
    const char* value = getenv(variable);
    if (!value)
        return;
    std::string kept;
    std::string entry;
    bool removed = false;
    auto finishEntry = [&] {
        if (entry.empty())
            return;
        if (entry == ownName || varnLoaderSameFile(entry, ownRealPath)) {
            removed = true;
        } else {
            if (!kept.empty())
                kept += ':';
            kept += entry;
        }
        entry.clear();
    };
    for (const char* c = value; *c; ++c) {
        if (*c == ':' || *c == ' ' || *c == '\t')
            finishEntry();
        else
            entry += *c;
    }
    finishEntry();
    if (!removed)
        return;
    if (kept.empty())
        unsetenv(variable);
    else
        setenv(variable, kept.c_str(), 1);
}

__attribute__((constructor)) void varnLoaderStart()
{
    Dl_info own{};
    if (dladdr(reinterpret_cast<void*>(&varnLoaderStart), &own) && own.dli_fname) {
        char resolved[PATH_MAX];
        const char* ownRealPath = realpath(own.dli_fname, resolved);
        varnLoaderRemoveOwnEntry("LD_PRELOAD", own.dli_fname, ownRealPath);
        varnLoaderRemoveOwnEntry("DYLD_INSERT_LIBRARIES", own.dli_fname, ownRealPath);
    }
    if (const char* path = getenv("VARN_BUNDLE_PATH"))
        varnLoaderBundlePath = strdup(path);
}

// CFBundleExecutable of an XML Info.plist; empty when absent or not a plain
// file name.
std::string varnLoaderExecutableName(const std::string& infoPlistPath)
{
    std::ifstream file(infoPlistPath);
    if (!file)
        return {};
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    const std::string key = "<key>CFBundleExecutable</key>";
    std::size_t at = text.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    while (at < text.size() && std::strchr(" \t\r\n", text[at]))
        ++at;
    const std::string open = "<string>";
    if (text.compare(at, open.size(), open) != 0)
        return {};
    at += open.size();
    const std::size_t end = text.find("</string>", at);
    if (end == std::string::npos)
        return {};
    const std::string name = text.substr(at, end - at);
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/&<\n") != std::string::npos)
        return {};
    return name;
}

bool varnLoaderIsRegularFile(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void varnLoaderLoadBundle()
{
    if (!varnLoaderBundlePath || varnLoaderBundlePath[0] != '/')
        return; // unset or relative: nothing to load
    const std::string bundle = varnLoaderBundlePath;
    const std::string name = varnLoaderExecutableName(bundle + "/Contents/Info.plist");
    if (name.empty())
        return; // not a bundle
    const std::string executable = bundle + "/Contents/MacOS/" + name;
    if (!varnLoaderIsRegularFile(executable))
        return;
    void* image = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!image) {
        const char* reason = dlerror();
        std::fprintf(stderr, "VarnLoader: cannot load %s: %s\n", executable.c_str(), reason ? reason : "unknown error");
        return;
    }
    using LoadHook = void (*)();
    auto hook = reinterpret_cast<LoadHook>(dlsym(image, "VarnLoad"));
    if (!hook) {
        std::fprintf(stderr, "VarnLoader: %s has no load hook\n", executable.c_str());
        return;
    }
    hook();
}

} // namespace

// Called by the host's runtime once its image is loaded; loads the bundle
// named by VARN_BUNDLE_PATH once and runs its load hook. Nothing escapes.
VARN_LOADER_EXPORT void HostImageLoadHook()
{
    static bool ran = false;
    if (ran)
        return;
    ran = true;
    try {
        varnLoaderLoadBundle();
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "VarnLoader: loading the bundle failed: %s\n", exception.what());
    } catch (...) {
        std::fprintf(stderr, "VarnLoader: loading the bundle failed\n");
    }
}
