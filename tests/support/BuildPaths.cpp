#include "BuildPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace buildpaths {
namespace {

constexpr const char* kFileName = "BuildPaths.txt";

// Lines "NAME=path", as CMake writes them.
std::map<std::string, std::string> readPaths()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    while (!error && !folder.empty()) {
        std::ifstream file(folder / kFileName);
        if (file) {
            std::map<std::string, std::string> paths;
            std::string line;
            while (std::getline(file, line)) {
                const auto equals = line.find('=');
                if (equals != std::string::npos)
                    paths.emplace(line.substr(0, equals), line.substr(equals + 1));
            }
            return paths;
        }
        if (folder == folder.root_path())
            break;
        folder = folder.parent_path();
    }
    std::fprintf(stderr, "buildpaths: no %s in a folder above this program\n", kFileName);
    std::abort();
}

const std::map<std::string, std::string>& paths()
{
    static const std::map<std::string, std::string> all = readPaths();
    return all;
}

} // namespace

const char* path(const char* name)
{
    const auto found = paths().find(name);
    if (found == paths().end()) {
        std::fprintf(stderr, "buildpaths: %s names no path %s\n", kFileName, name);
        std::abort();
    }
    return found->second.c_str();
}

QString string(const char* name)
{
    return QString::fromUtf8(path(name));
}

} // namespace buildpaths
