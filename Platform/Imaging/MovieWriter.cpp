#include "Platform/Imaging/MovieWriter.h"

#include "Platform/Imaging/FFmpegLibraries_p.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

struct MovieWriterCodecFree
{
    void operator()(AVCodecContext* context) const { ffmpeg::api().avcodec_free_context(&context); }
};
struct MovieWriterFrameFree
{
    void operator()(AVFrame* frame) const { ffmpeg::api().av_frame_free(&frame); }
};
struct MovieWriterPacketFree
{
    void operator()(AVPacket* packet) const { ffmpeg::api().av_packet_free(&packet); }
};
struct MovieWriterOutputFree
{
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            ffmpeg::api().avio_closep(&context->pb);
        ffmpeg::api().avformat_free_context(context);
    }
};
struct MovieWriterScalerFree
{
    void operator()(SwsContext* context) const { ffmpeg::api().sws_freeContext(context); }
};

const char* movieWriterMuxer(const QString& extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("mov") || lower == QLatin1String("m4v") || lower == QLatin1String("mp4"))
        return "mov";
    if (lower == QLatin1String("avi"))
        return "avi";
    return nullptr;
}

QString movieWriterErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg::api().av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// Writes `frames` one after another, each lasting one unit of `frameTime`
// (seconds as a fraction); every frame is drawn at the first one's size.
bool movieWriterWrite(int descriptor, const char* muxer, const std::vector<QImage>& frames, AVRational frameTime,
                      QString* errorMessage)
{
    const auto fail = [errorMessage](const QString& message) {
        if (errorMessage)
            *errorMessage = message;
        return false;
    };
    const int width = frames.front().width();
    const int height = frames.front().height();
    const AVCodec* codec = ffmpeg::api().avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return fail(QStringLiteral("no Motion-JPEG encoder"));

    AVFormatContext* allocated = nullptr;
    const QByteArray url = "file:/proc/self/fd/" + QByteArray::number(descriptor);
    int status = ffmpeg::api().avformat_alloc_output_context2(&allocated, nullptr, muxer, url.constData());
    if (status < 0 || !allocated)
        return fail(movieWriterErrorText(status));
    std::unique_ptr<AVFormatContext, MovieWriterOutputFree> output(allocated);

    std::unique_ptr<AVCodecContext, MovieWriterCodecFree> encoder(ffmpeg::api().avcodec_alloc_context3(codec));
    if (!encoder)
        return fail(QStringLiteral("out of memory"));
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = frameTime;
    encoder->framerate = AVRational{frameTime.den, frameTime.num};
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * 3;
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((status = ffmpeg::api().avcodec_open2(encoder.get(), codec, nullptr)) < 0)
        return fail(movieWriterErrorText(status));

    AVStream* stream = ffmpeg::api().avformat_new_stream(output.get(), nullptr);
    if (!stream)
        return fail(QStringLiteral("out of memory"));
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
    if ((status = ffmpeg::api().avcodec_parameters_from_context(stream->codecpar, encoder.get())) < 0)
        return fail(movieWriterErrorText(status));
    if ((status = ffmpeg::api().avio_open(&output->pb, url.constData(), AVIO_FLAG_WRITE)) < 0)
        return fail(movieWriterErrorText(status));
    if ((status = ffmpeg::api().avformat_write_header(output.get(), nullptr)) < 0)
        return fail(movieWriterErrorText(status));

    std::unique_ptr<AVFrame, MovieWriterFrameFree> frame(ffmpeg::api().av_frame_alloc());
    std::unique_ptr<AVPacket, MovieWriterPacketFree> packet(ffmpeg::api().av_packet_alloc());
    if (!frame || !packet)
        return fail(QStringLiteral("out of memory"));
    frame->format = encoder->pix_fmt;
    frame->width = width;
    frame->height = height;
    if ((status = ffmpeg::api().av_frame_get_buffer(frame.get(), 0)) < 0)
        return fail(movieWriterErrorText(status));
    std::unique_ptr<SwsContext, MovieWriterScalerFree> scaler(ffmpeg::api().sws_getContext(
        width, height, AV_PIX_FMT_RGB24, width, height, encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return fail(QStringLiteral("no colour conversion"));

    const auto drain = [&]() -> int {
        int result = 0;
        while ((result = ffmpeg::api().avcodec_receive_packet(encoder.get(), packet.get())) >= 0) {
            packet->duration = 1;
            ffmpeg::api().av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if ((result = ffmpeg::api().av_interleaved_write_frame(output.get(), packet.get())) < 0)
                return result;
        }
        return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? 0 : result;
    };
    for (std::size_t index = 0; index < frames.size(); ++index) {
        QImage rgb = frames[index].convertToFormat(QImage::Format_RGB888);
        if (rgb.size() != QSize(width, height))
            rgb = rgb.scaled(width, height);
        // The encoder may still hold the previous picture's buffer.
        if ((status = ffmpeg::api().av_frame_make_writable(frame.get())) < 0)
            return fail(movieWriterErrorText(status));
        const std::uint8_t* sourcePlanes[1] = {rgb.constBits()};
        const int sourceStrides[1] = {int(rgb.bytesPerLine())};
        ffmpeg::api().sws_scale(scaler.get(), sourcePlanes, sourceStrides, 0, height, frame->data, frame->linesize);
        frame->pts = std::int64_t(index);
        if ((status = ffmpeg::api().avcodec_send_frame(encoder.get(), frame.get())) < 0 || (status = drain()) < 0)
            return fail(movieWriterErrorText(status));
    }
    if ((status = ffmpeg::api().avcodec_send_frame(encoder.get(), nullptr)) < 0 || (status = drain()) < 0)
        return fail(movieWriterErrorText(status));
    if ((status = ffmpeg::api().av_write_trailer(output.get())) < 0)
        return fail(movieWriterErrorText(status));
    return true;
}

} // namespace

bool MovieWriter::canWriteExtension(const QString& extension)
{
    return movieWriterMuxer(extension) != nullptr;
}

namespace {

bool movieWriterWriteFile(const QString& path, const std::vector<QImage>& frames, AVRational frameTime,
                          QString* errorMessage)
{
    const char* muxer = movieWriterMuxer(path.section(QLatin1Char('.'), -1));
    if (!muxer || path.lastIndexOf(QLatin1Char('.')) < 0) {
        if (errorMessage)
            *errorMessage = QStringLiteral("no movie container for this extension");
        return false;
    }
    QString unavailable;
    if (!ffmpeg::load(&unavailable)) {
        if (errorMessage)
            *errorMessage = unavailable;
        return false;
    }
    // A new file only: whatever is at the path stays as it is.
    const QByteArray encoded = QFile::encodeName(path);
    const int descriptor = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) {
        if (errorMessage)
            *errorMessage = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    ffmpeg::api().av_log_set_level(AV_LOG_QUIET);
    const bool written = movieWriterWrite(descriptor, muxer, frames, frameTime, errorMessage);
    ::close(descriptor);
    if (!written)
        ::unlink(encoded.constData());
    return written;
}

} // namespace

bool MovieWriter::writeStillMovie(const QString& path, const QImage& image, int seconds, QString* errorMessage)
{
    if (image.isNull() || seconds <= 0) {
        if (errorMessage)
            *errorMessage = QStringLiteral("nothing to write");
        return false;
    }
    // One frame lasting the whole movie.
    return movieWriterWriteFile(path, {image}, AVRational{seconds, 1}, errorMessage);
}

bool MovieWriter::writeMovie(const QString& path, const std::vector<QImage>& frames, int framesPerSecond,
                             QString* errorMessage)
{
    const bool anyNull = std::any_of(frames.begin(), frames.end(), [](const QImage& frame) { return frame.isNull(); });
    if (frames.empty() || anyNull || framesPerSecond <= 0) {
        if (errorMessage)
            *errorMessage = QStringLiteral("nothing to write");
        return false;
    }
    return movieWriterWriteFile(path, frames, AVRational{1, framesPerSecond}, errorMessage);
}

} // namespace platform
