#pragma once

// FFmpeg's libraries, loaded on first use instead of with the program: with
// what they link they are over a hundred shared objects, which every process
// would otherwise map and relocate as it starts, though few ever touch a
// movie. Only the movie reader and writer call FFmpeg, through these
// functions.
//
// Any thread.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <QtCore/QString>

// Every FFmpeg function the program calls, with the library that has it.
#define PLATFORM_FFMPEG_FUNCTIONS(function)                                                                           \
    function(avutil, av_dict_free) function(avutil, av_dict_set) function(avutil, av_dict_set_int)                    \
    function(avutil, av_display_rotation_get) function(avutil, av_frame_alloc) function(avutil, av_frame_free)        \
    function(avutil, av_frame_get_buffer) function(avutil, av_frame_make_writable)                                \
    function(avutil, av_log_set_level) function(avutil, av_max_alloc)                                                 \
    function(avutil, av_strerror)                                                                                     \
    function(avcodec, av_packet_alloc) function(avcodec, av_packet_free) function(avcodec, av_packet_rescale_ts)      \
    function(avcodec, av_packet_unref) function(avcodec, avcodec_alloc_context3) function(avcodec, avcodec_find_encoder) \
    function(avcodec, avcodec_free_context) function(avcodec, avcodec_open2)                                          \
    function(avcodec, avcodec_parameters_from_context) function(avcodec, avcodec_parameters_to_context)               \
    function(avcodec, avcodec_receive_frame) function(avcodec, avcodec_receive_packet)                                \
    function(avcodec, avcodec_send_frame) function(avcodec, avcodec_send_packet)                                      \
    function(avformat, av_find_best_stream) function(avformat, av_interleaved_write_frame)                            \
    function(avformat, av_read_frame) function(avformat, av_seek_frame) function(avformat, av_stream_get_side_data)   \
    function(avformat, av_write_trailer) function(avformat, avformat_alloc_context)                                   \
    function(avformat, avformat_alloc_output_context2) function(avformat, avformat_close_input)                       \
    function(avformat, avformat_find_stream_info) function(avformat, avformat_free_context)                           \
    function(avformat, avformat_new_stream) function(avformat, avformat_open_input)                                   \
    function(avformat, avformat_write_header) function(avformat, avio_closep) function(avformat, avio_open)           \
    function(swscale, sws_freeContext) function(swscale, sws_getContext) function(swscale, sws_scale)

namespace platform::ffmpeg {

struct Functions
{
#define PLATFORM_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    PLATFORM_FFMPEG_FUNCTIONS(PLATFORM_FFMPEG_POINTER)
#undef PLATFORM_FFMPEG_POINTER
};

// The functions, the libraries loaded by the first call; null when a library
// or one of its functions cannot be loaded (`why`, when given, says which).
const Functions* load(QString* why = nullptr);

// The loaded functions; only after load() has answered non-null.
inline const Functions& api()
{
    return *load();
}

} // namespace platform::ffmpeg
