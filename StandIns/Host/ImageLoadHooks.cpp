#include "StandIns/Host/ImageLoadHooks.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace standinhost {

namespace {

int collectImageLoadHookImage(dl_phdr_info* info, size_t, void* data)
{
    // The program itself has no name here; its images with one are the libraries.
    if (info->dlpi_name && info->dlpi_name[0])
        static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
    return 0;
}

} // namespace

void runImageLoadHooks()
{
    std::vector<std::string> images;
    dl_iterate_phdr(&collectImageLoadHookImage, &images);
    for (const std::string& name : images) {
        void* image = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!image)
            continue;
        using Hook = void (*)();
        void* symbol = dlsym(image, ImageLoadHookSymbol);
        Dl_info where{};
        // dlsym also searches the image's dependencies: only its own hook counts.
        const bool own = symbol && dladdr(symbol, &where) && where.dli_fname && name == where.dli_fname;
        if (own) {
            try {
                reinterpret_cast<Hook>(symbol)();
            } catch (const std::exception& exception) {
                std::fprintf(stderr, "image load hook of %s failed: %s\n", name.c_str(), exception.what());
            } catch (...) {
                std::fprintf(stderr, "image load hook of %s failed\n", name.c_str());
            }
        }
        dlclose(image);
    }
}

} // namespace standinhost
