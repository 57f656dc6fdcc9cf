#pragma once

// Writes short movies through FFmpeg's muxers and its Motion-JPEG encoder:
// a QuickTime-family file (.mov, .m4v, .mp4) or a RIFF one (.avi), chosen by
// the path's extension.
//
// Any thread.

#include <QtCore/QString>
#include <QtGui/QImage>

#include <vector>

namespace platform {

class MovieWriter final
{
public:
    MovieWriter() = delete;

    // Whether the extension (any case) names a container written here.
    static bool canWriteExtension(const QString& extension);
    // A movie at `path` that shows `image` as one frame for `seconds`
    // seconds. False and a reason in `errorMessage` when it cannot be made;
    // a partly written file is removed then.
    static bool writeStillMovie(const QString& path, const QImage& image, int seconds, QString* errorMessage);
    // A movie at `path` that shows `frames` in order at `framesPerSecond`,
    // each drawn at the first frame's size. Fails as writeStillMovie() does.
    static bool writeMovie(const QString& path, const std::vector<QImage>& frames, int framesPerSecond,
                           QString* errorMessage);
};

} // namespace platform
