#pragma once

// Frames of movie files, through FFmpeg's libraries. Every FFmpeg call of the
// program is made here.
//
// Movie files are outside input: the reader opens only regular local files
// (no other protocol, whatever the name looks like), lets only the common
// movie containers read them (no playlists that name other files), decodes on
// one thread, refuses frames claiming more than a few hundred megapixels,
// caps FFmpeg's single allocations, and stops after `budget` of work or a
// bounded number of packets. What cannot be opened or decoded within those
// bounds gives a null image.
//
// Sequence decodes one movie's frames in order, for playing it: each call of
// nextFrame() answers the next frame with its time from the start, under the
// same bounds per frame.
//
// Any thread; one Sequence on one thread at a time.

#include <QtCore/QString>
#include <QtGui/QImage>

#include <QtCore/QSize>

#include <chrono>
#include <memory>

namespace platform {

class MovieFrameReader final
{
public:
    MovieFrameReader() = delete;

    // The first decodable video frame from the start of the movie that is not
    // near-black (fades from black, a camera's dark first frames), else the
    // first decodable one when all within the budget are; turned by
    // the stream's display rotation and scaled to at most `maxPixelSize` on
    // its longer side (0: as decoded).
    static QImage posterFrame(const QString& path, int maxPixelSize = 0,
                              std::chrono::milliseconds budget = std::chrono::seconds(2));
    // The movie's length in seconds as its container states it; a negative
    // number when the file cannot be opened or states none.
    static double duration(const QString& path, std::chrono::milliseconds budget = std::chrono::seconds(2));

    struct Frame
    {
        QImage image;        // null at the end, or when nothing more can be decoded
        double time = -1.0;  // seconds from the start of the stream; negative when the file states none
    };

    class Sequence
    {
    public:
        // Opens the movie within `budget`; isOpen() says whether it could.
        explicit Sequence(const QString& path, std::chrono::milliseconds budget = std::chrono::seconds(2));
        ~Sequence();
        Sequence(const Sequence&) = delete;
        Sequence& operator=(const Sequence&) = delete;

        bool isOpen() const;
        // The upright size of the frames as decoded; empty when not open.
        QSize naturalSize() const;
        // Frames per second as the stream states it; 0 when it states none.
        double frameRate() const;
        // The next frame, turned upright and scaled to at most `maxPixelSize`
        // on its longer side (0: as decoded).
        Frame nextFrame(int maxPixelSize = 0, std::chrono::milliseconds budget = std::chrono::seconds(2));

    private:
        class Private;
        std::unique_ptr<Private> d;
    };
};

} // namespace platform
