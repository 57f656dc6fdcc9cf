#include "Platform/Imaging/MovieFrameReader.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Imaging/FFmpegLibraries_p.h"

#include <QtGui/QTransform>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <mutex>

#include <unistd.h>

namespace platform {

namespace {

// Containers that hold the movies photo libraries keep. Playlists and
// concatenation lists, which name further files, are left out.
constexpr char MovieFrameReaderFormats[] = "mov,mp4,m4a,3gp,3g2,mj2,avi,mpeg,mpegts,matroska,webm,dv,asf,flv,ogg";
// Frames above this many pixels are refused (8K is 33 megapixels).
constexpr std::int64_t MovieFrameReaderMaxPixels = std::int64_t(1) << 28;
// Packets read before giving up on finding a frame.
constexpr int MovieFrameReaderMaxPackets = 2000;

// False when FFmpeg's libraries cannot be loaded.
bool movieFrameReaderSetUp()
{
    if (!ffmpeg::load())
        return false;
    static std::once_flag once;
    std::call_once(once, [] {
        ffmpeg::api().av_log_set_level(AV_LOG_QUIET);
        // No single allocation of a hostile file may exceed this.
        ffmpeg::api().av_max_alloc(std::size_t(512) * 1024 * 1024);
    });
    return true;
}

struct MovieFrameReaderDeadline
{
    std::chrono::steady_clock::time_point end;
    bool passed() const { return std::chrono::steady_clock::now() >= end; }
};

int movieFrameReaderInterrupt(void* opaque)
{
    return static_cast<const MovieFrameReaderDeadline*>(opaque)->passed() ? 1 : 0;
}

struct MovieFrameReaderInputCloser
{
    void operator()(AVFormatContext* context) const { ffmpeg::api().avformat_close_input(&context); }
};
struct MovieFrameReaderCodecCloser
{
    void operator()(AVCodecContext* context) const { ffmpeg::api().avcodec_free_context(&context); }
};
struct MovieFrameReaderPacketFree
{
    void operator()(AVPacket* packet) const { ffmpeg::api().av_packet_free(&packet); }
};
struct MovieFrameReaderFrameFree
{
    void operator()(AVFrame* frame) const { ffmpeg::api().av_frame_free(&frame); }
};
struct MovieFrameReaderScalerFree
{
    void operator()(SwsContext* context) const { ffmpeg::api().sws_freeContext(context); }
};
struct MovieFrameReaderDictionary
{
    AVDictionary* entries = nullptr;
    ~MovieFrameReaderDictionary() { ffmpeg::api().av_dict_free(&entries); }
};

// Degrees clockwise that turn the decoded frame upright, from the stream's
// display matrix (0, 90, 180 or 270).
int movieFrameReaderRotation(const AVStream* stream)
{
    const std::uint8_t* matrix = ffmpeg::api().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double counterClockwise = ffmpeg::api().av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    int degrees = int(std::lround(-counterClockwise)) % 360;
    if (degrees < 0)
        degrees += 360;
    // Only quarter turns are meaningful for a poster.
    return ((degrees + 45) / 90 % 4) * 90;
}

QImage movieFrameReaderConvert(const AVFrame* frame, int maxPixelSize)
{
    if (frame->width <= 0 || frame->height <= 0
        || std::int64_t(frame->width) * frame->height > MovieFrameReaderMaxPixels)
        return {};
    QSize size(frame->width, frame->height);
    if (maxPixelSize > 0 && std::max(size.width(), size.height()) > maxPixelSize)
        size = size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    std::unique_ptr<SwsContext, MovieFrameReaderScalerFree> scaler(
        ffmpeg::api().sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(), size.height(),
                       AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (ffmpeg::api().sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
        return {};
    return image;
}

// A frame is near-black when its mean brightness, sampled on a 32-pixel
// copy, is below this (of 255): fades from black and the dark frames some
// cameras write first, not a dim scene.
constexpr int MovieFrameReaderBlackLevel = 16;

bool movieFrameReaderIsNearBlack(const AVFrame* frame)
{
    const QImage sample = movieFrameReaderConvert(frame, 32);
    if (sample.isNull())
        return false;
    std::int64_t sum = 0;
    for (int y = 0; y < sample.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(sample.constScanLine(y));
        for (int x = 0; x < sample.width(); ++x)
            sum += qGray(line[x]);
    }
    return sum < std::int64_t(MovieFrameReaderBlackLevel) * sample.width() * sample.height();
}

// An opened movie's video stream with its decoder, read in order. The
// descriptor of the regular file is held open while FFmpeg reads it through
// the descriptor's name, so that nothing put in its place meanwhile is read.
struct MovieFrameReaderStream
{
    MovieFrameReaderDeadline deadline;
    int descriptor = -1;
    std::unique_ptr<AVFormatContext, MovieFrameReaderInputCloser> input;
    std::unique_ptr<AVCodecContext, MovieFrameReaderCodecCloser> decoder;
    std::unique_ptr<AVPacket, MovieFrameReaderPacketFree> packet;
    std::unique_ptr<AVFrame, MovieFrameReaderFrameFree> frame;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    int rotation = 0;
    bool draining = false;
    bool receiveAgain = false;  // the decoder may hold more frames of the last packet
    bool ended = false;

    MovieFrameReaderStream() = default;
    MovieFrameReaderStream(const MovieFrameReaderStream&) = delete;
    MovieFrameReaderStream& operator=(const MovieFrameReaderStream&) = delete;
    ~MovieFrameReaderStream()
    {
        frame.reset();
        packet.reset();
        decoder.reset();
        input.reset();
        if (descriptor >= 0)
            ::close(descriptor);
    }

    void startDeadline(std::chrono::milliseconds budget) { deadline.end = std::chrono::steady_clock::now() + budget; }

    // The next decoded frame into `frame`, each packet read (and each extra
    // frame of one packet asked for) counted off `packetsLeft`; false at the
    // end, when the deadline passes or the count runs out.
    bool decodeNext(int& packetsLeft)
    {
        if (ended)
            return false;
        for (; packetsLeft > 0 && !deadline.passed(); --packetsLeft) {
            if (!draining && !std::exchange(receiveAgain, false)) {
                const int read = ffmpeg::api().av_read_frame(input.get(), packet.get());
                if (read < 0) {
                    draining = true;
                    ffmpeg::api().avcodec_send_packet(decoder.get(), nullptr);
                } else {
                    const bool ours = packet->stream_index == streamIndex;
                    if (ours)
                        ffmpeg::api().avcodec_send_packet(decoder.get(), packet.get());   // a damaged packet is skipped
                    ffmpeg::api().av_packet_unref(packet.get());
                    if (!ours)
                        continue;
                }
            }
            const int received = ffmpeg::api().avcodec_receive_frame(decoder.get(), frame.get());
            if (received == 0) {
                receiveAgain = true;
                --packetsLeft;
                return true;
            }
            if (received == AVERROR_EOF || draining) {
                ended = true;
                return false;
            }
        }
        return false;
    }

    QImage upright(const QImage& image) const
    {
        return rotation == 0 || image.isNull() ? image : image.transformed(QTransform().rotate(rotation));
    }
};

// The movie's video stream ready to decode from its start; null when the
// file is not a regular local file or holds no decodable video stream.
std::unique_ptr<MovieFrameReaderStream> movieFrameReaderOpen(const QString& path, std::chrono::milliseconds budget)
{
    auto opened = std::make_unique<MovieFrameReaderStream>();
    opened->descriptor = openRegularFileForReading(path);
    if (opened->descriptor < 0 || !movieFrameReaderSetUp())
        return nullptr;
    opened->startDeadline(budget);

    AVFormatContext* opening = ffmpeg::api().avformat_alloc_context();
    if (!opening)
        return nullptr;
    opening->interrupt_callback.callback = movieFrameReaderInterrupt;
    opening->interrupt_callback.opaque = &opened->deadline;
    MovieFrameReaderDictionary options;
    ffmpeg::api().av_dict_set(&options.entries, "protocol_whitelist", "file", 0);
    ffmpeg::api().av_dict_set(&options.entries, "format_whitelist", MovieFrameReaderFormats, 0);
    // "file:" keeps the name from being read as another protocol.
    const QByteArray url = "file:/proc/self/fd/" + QByteArray::number(opened->descriptor);
    if (ffmpeg::api().avformat_open_input(&opening, url.constData(), nullptr, &options.entries) < 0)
        return nullptr;   // the context is freed on failure
    opened->input.reset(opening);
    if (ffmpeg::api().avformat_find_stream_info(opened->input.get(), nullptr) < 0 || opened->deadline.passed())
        return nullptr;

    const AVCodec* codec = nullptr;
    opened->streamIndex = ffmpeg::api().av_find_best_stream(opened->input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (opened->streamIndex < 0 || !codec)
        return nullptr;
    opened->stream = opened->input->streams[opened->streamIndex];
    const AVCodecParameters* parameters = opened->stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0
        || std::int64_t(parameters->width) * parameters->height > MovieFrameReaderMaxPixels)
        return nullptr;

    opened->decoder.reset(ffmpeg::api().avcodec_alloc_context3(codec));
    if (!opened->decoder || ffmpeg::api().avcodec_parameters_to_context(opened->decoder.get(), parameters) < 0)
        return nullptr;
    opened->decoder->thread_count = 1;
    MovieFrameReaderDictionary codecOptions;
    ffmpeg::api().av_dict_set_int(&codecOptions.entries, "max_pixels", MovieFrameReaderMaxPixels, 0);
    if (ffmpeg::api().avcodec_open2(opened->decoder.get(), codec, &codecOptions.entries) < 0)
        return nullptr;

    // The stream was just opened at its start; a container that cannot seek
    // is read from where it is.
    ffmpeg::api().av_seek_frame(opened->input.get(), opened->streamIndex, 0, AVSEEK_FLAG_BACKWARD);

    opened->packet.reset(ffmpeg::api().av_packet_alloc());
    opened->frame.reset(ffmpeg::api().av_frame_alloc());
    if (!opened->packet || !opened->frame)
        return nullptr;
    opened->rotation = movieFrameReaderRotation(opened->stream);
    return opened;
}

} // namespace

double MovieFrameReader::duration(const QString& path, std::chrono::milliseconds budget)
{
    const int descriptor = openRegularFileForReading(path);
    if (descriptor < 0)
        return -1.0;
    const struct MovieFrameReaderDescriptorCloser {
        int descriptor;
        ~MovieFrameReaderDescriptorCloser() { ::close(descriptor); }
    } closer{descriptor};
    if (!movieFrameReaderSetUp())
        return -1.0;
    MovieFrameReaderDeadline deadline{std::chrono::steady_clock::now() + budget};
    AVFormatContext* opening = ffmpeg::api().avformat_alloc_context();
    if (!opening)
        return -1.0;
    opening->interrupt_callback.callback = movieFrameReaderInterrupt;
    opening->interrupt_callback.opaque = &deadline;
    MovieFrameReaderDictionary options;
    ffmpeg::api().av_dict_set(&options.entries, "protocol_whitelist", "file", 0);
    ffmpeg::api().av_dict_set(&options.entries, "format_whitelist", MovieFrameReaderFormats, 0);
    const QByteArray url = "file:/proc/self/fd/" + QByteArray::number(descriptor);
    if (ffmpeg::api().avformat_open_input(&opening, url.constData(), nullptr, &options.entries) < 0)
        return -1.0;
    std::unique_ptr<AVFormatContext, MovieFrameReaderInputCloser> input(opening);
    if (ffmpeg::api().avformat_find_stream_info(input.get(), nullptr) < 0 || deadline.passed())
        return -1.0;
    if (input->duration == AV_NOPTS_VALUE || input->duration < 0)
        return -1.0;
    return double(input->duration) / AV_TIME_BASE;
}

QImage MovieFrameReader::posterFrame(const QString& path, int maxPixelSize, std::chrono::milliseconds budget)
{
    const std::unique_ptr<MovieFrameReaderStream> movie = movieFrameReaderOpen(path, budget);
    if (!movie)
        return {};
    // The first frame stands in when every frame decoded within the bounds
    // is near-black.
    QImage firstFrame;
    int packetsLeft = MovieFrameReaderMaxPackets;
    while (movie->decodeNext(packetsLeft)) {
        if (!movieFrameReaderIsNearBlack(movie->frame.get()))
            return movie->upright(movieFrameReaderConvert(movie->frame.get(), maxPixelSize));
        if (firstFrame.isNull()) {
            firstFrame = movieFrameReaderConvert(movie->frame.get(), maxPixelSize);
            if (firstFrame.isNull())
                return {};
        }
    }
    return movie->upright(firstFrame);
}

// ---- frames in order

class MovieFrameReader::Sequence::Private
{
public:
    std::unique_ptr<MovieFrameReaderStream> movie;
};

MovieFrameReader::Sequence::Sequence(const QString& path, std::chrono::milliseconds budget)
    : d(std::make_unique<Private>())
{
    d->movie = movieFrameReaderOpen(path, budget);
}

MovieFrameReader::Sequence::~Sequence() = default;

bool MovieFrameReader::Sequence::isOpen() const
{
    return d->movie != nullptr;
}

QSize MovieFrameReader::Sequence::naturalSize() const
{
    if (!d->movie)
        return {};
    const AVCodecParameters* parameters = d->movie->stream->codecpar;
    const QSize decoded(parameters->width, parameters->height);
    return d->movie->rotation % 180 == 0 ? decoded : decoded.transposed();
}

double MovieFrameReader::Sequence::frameRate() const
{
    if (!d->movie)
        return 0.0;
    for (const AVRational rate : {d->movie->stream->avg_frame_rate, d->movie->stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(rate);
    }
    return 0.0;
}

MovieFrameReader::Frame MovieFrameReader::Sequence::nextFrame(int maxPixelSize, std::chrono::milliseconds budget)
{
    if (!d->movie)
        return {};
    MovieFrameReaderStream& movie = *d->movie;
    movie.startDeadline(budget);
    int packetsLeft = MovieFrameReaderMaxPackets;
    if (!movie.decodeNext(packetsLeft))
        return {};
    Frame frame;
    frame.image = movie.upright(movieFrameReaderConvert(movie.frame.get(), maxPixelSize));
    if (frame.image.isNull())
        return {};
    const std::int64_t timestamp = movie.frame->best_effort_timestamp;
    if (timestamp != AV_NOPTS_VALUE) {
        const std::int64_t start = movie.stream->start_time == AV_NOPTS_VALUE ? 0 : movie.stream->start_time;
        frame.time = double(timestamp - start) * av_q2d(movie.stream->time_base);
    }
    return frame;
}

} // namespace platform
