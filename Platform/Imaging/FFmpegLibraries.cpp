#include "Platform/Imaging/FFmpegLibraries_p.h"

#include <dlfcn.h>

#include <iterator>
#include <string_view>

namespace platform::ffmpeg {

namespace {

#define PLATFORM_FFMPEG_STRING(text) #text
#define PLATFORM_FFMPEG_SONAME(library, major) "lib" #library ".so." PLATFORM_FFMPEG_STRING(major)

// The libraries of the major versions whose headers this was built with; never unloaded.
struct FFmpegLoaded
{
    Functions functions;
    QString failure;
};

FFmpegLoaded ffmpegLoad()
{
    FFmpegLoaded loaded;
    const struct
    {
        const char* key;
        const char* soname;
    } names[] = {
        {"avutil", PLATFORM_FFMPEG_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR)},
        {"avcodec", PLATFORM_FFMPEG_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR)},
        {"avformat", PLATFORM_FFMPEG_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)},
        {"swscale", PLATFORM_FFMPEG_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR)},
    };
    void* handles[std::size(names)] = {};
    for (std::size_t index = 0; index < std::size(names); ++index) {
        handles[index] = ::dlopen(names[index].soname, RTLD_NOW | RTLD_LOCAL);
        if (!handles[index]) {
            const char* reason = ::dlerror();
            loaded.failure = QString::fromLocal8Bit(reason ? reason : names[index].soname);
            return loaded;
        }
    }
    const auto handle = [&](const char* key) -> void* {
        for (std::size_t index = 0; index < std::size(names); ++index)
            if (std::string_view(names[index].key) == key)
                return handles[index];
        return nullptr;
    };
#define PLATFORM_FFMPEG_RESOLVE(library, name)                                                                         \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle(#library), #name));                    \
    if (!loaded.functions.name && loaded.failure.isEmpty())                                                            \
        loaded.failure = QStringLiteral("lib" #library " has no function " #name);
    PLATFORM_FFMPEG_FUNCTIONS(PLATFORM_FFMPEG_RESOLVE)
#undef PLATFORM_FFMPEG_RESOLVE
    return loaded;
}

} // namespace

const Functions* load(QString* why)
{
    static const FFmpegLoaded loaded = ffmpegLoad();
    if (!loaded.failure.isEmpty()) {
        if (why)
            *why = loaded.failure;
        return nullptr;
    }
    return &loaded.functions;
}

#undef PLATFORM_FFMPEG_SONAME
#undef PLATFORM_FFMPEG_STRING

} // namespace platform::ffmpeg
