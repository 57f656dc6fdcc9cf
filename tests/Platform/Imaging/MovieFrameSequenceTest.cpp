// Frames of a movie decoded in order (MovieFrameReader::Sequence), over
// movies the project's own writer makes: each frame a colour of its own, so
// that order is seen in the pictures, not only in the timestamps; and the
// files the reader must refuse (no movie, not a regular file).

#include "Platform/Imaging/MovieFrameReader.h"
#include "Platform/Imaging/MovieWriter.h"

#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace moviesequencetest {

using platform::MovieFrameReader;

const std::vector<QColor> FrameColours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};

QImage colourFrame(const QColor& colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The colour of the frame's middle, which a Motion-JPEG round trip keeps
// within a few steps.
bool sameColour(const QImage& image, const QColor& expected)
{
    const QColor found = image.pixelColor(image.width() / 2, image.height() / 2);
    return std::abs(found.red() - expected.red()) < 24 && std::abs(found.green() - expected.green()) < 24
           && std::abs(found.blue() - expected.blue()) < 24;
}

TEST(MovieFrameSequence, givesEveryFrameInOrderAtItsRate)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("Colours.m4v"));
    std::vector<QImage> frames;
    for (const QColor& colour : FrameColours)
        frames.push_back(colourFrame(colour));
    QString why;
    ASSERT_TRUE(platform::MovieWriter::writeMovie(path, frames, 5, &why)) << why.toStdString();

    MovieFrameReader::Sequence sequence(path);
    ASSERT_TRUE(sequence.isOpen());
    EXPECT_EQ(sequence.naturalSize(), QSize(64, 48));
    EXPECT_DOUBLE_EQ(sequence.frameRate(), 5.0);
    for (std::size_t index = 0; index < FrameColours.size(); ++index) {
        SCOPED_TRACE(index);
        const MovieFrameReader::Frame frame = sequence.nextFrame();
        ASSERT_FALSE(frame.image.isNull());
        EXPECT_EQ(frame.image.size(), QSize(64, 48));
        EXPECT_NEAR(frame.time, index * 0.2, 1e-6);
        EXPECT_TRUE(sameColour(frame.image, FrameColours[index])) << frame.image.pixelColor(32, 24).name().toStdString();
    }
    EXPECT_TRUE(sequence.nextFrame().image.isNull()) << "the movie has ended";
    EXPECT_TRUE(sequence.nextFrame().image.isNull()) << "and stays ended";
    // The poster is still the first frame that is not near-black.
    EXPECT_TRUE(sameColour(MovieFrameReader::posterFrame(path), FrameColours.front()));
}

TEST(MovieFrameSequence, opensOnlyRegularFilesThatHoldAMovie)
{
    testsupport::TemporaryFolder folder;
    const QString movie = folder.filePath(QStringLiteral("Still.mov"));
    ASSERT_TRUE(platform::MovieWriter::writeStillMovie(movie, colourFrame(Qt::red), 1, nullptr));
    const QString text = folder.filePath(QStringLiteral("Intro.m4v"));
    testsupport::writeFile(text, "<html>Not here</html>\n");
    const QString link = folder.filePath(QStringLiteral("Link.mov"));
    ASSERT_TRUE(QFile::link(movie, link));
    const QString pipe = folder.filePath(QStringLiteral("Pipe.mov"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    struct Row {
        const char* what;
        QString path;
        bool opens;
    };
    const std::vector<Row> rows = {
        {"a movie of one still frame", movie, true},
        {"a page saved under a movie's name", text, false},
        {"a symbolic link to a movie (followed, as every reader does)", link, true},
        {"a named pipe", pipe, false},
        {"no file at all", folder.filePath(QStringLiteral("Missing.mov")), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MovieFrameReader::Sequence sequence(row.path);
        EXPECT_EQ(sequence.isOpen(), row.opens);
        const MovieFrameReader::Frame first = sequence.nextFrame();
        EXPECT_EQ(first.image.isNull(), !row.opens);
        if (row.opens) {
            EXPECT_EQ(first.time, 0.0);
            EXPECT_TRUE(sequence.nextFrame().image.isNull()) << "one frame only";
        }
    }
}

} // namespace moviesequencetest
