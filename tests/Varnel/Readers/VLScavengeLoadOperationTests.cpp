// The damaged-library reader on bare image trees written by the fixture
// builder: pairing of modified files with originals, events from folders,
// the albums it makes, progress texts, cancellation, bad input and a fuzz
// run over generated trees. Its use after a library's own reader (load mode
// 2) is in VLRebuildChainTests.cpp.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Readers/ScavengerTestSupport.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLScavengeLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/ImageFileWriter.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLogLevelFilter.h"
#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

using namespace readertest;
namespace scavengertests {

using scavengertest::eventOutline;
using scavengertest::jpeg;

const platform::Date d1 = fixtures::utcDate(2011, 5, 12, 12, 34, 56);
const platform::Date d2 = fixtures::utcDate(2011, 5, 13, 8);
const QString E = QStringLiteral("2011/05/12/20110512-123456");

struct Read
{
    std::shared_ptr<VLScavengeLoadOperation> reader;
    std::shared_ptr<VLArchive> archive;
    platform::ErrorPtr error;
    QString path;
};

class ScavengerTest : public ReaderTest
{
protected:
    fixtures::BuiltLibrary build(std::vector<fixtures::LooseFile> files)
    {
        fixtures::LibraryDescription library;
        library.kind = fixtures::LibraryKind::Files;
        library.name = QStringLiteral("Damaged %1").arg(++m_count);
        library.extension = QStringLiteral("photolibrary");
        library.looseFiles = std::move(files);
        return buildLibrary(library);
    }

    // Reads the folder with a new reader and checks that nothing in it changed.
    Read read(const QString& path, const std::function<void(VLScavengeLoadOperation&)>& configure = {})
    {
        Read result;
        result.path = path;
        const LibraryFingerprint before = LibraryFingerprint::of(path);
        result.archive = makeArchive(makeLibrary(path));
        result.reader = std::make_shared<VLScavengeLoadOperation>();
        result.reader->setLogger(recordingLogger(m_log));
        if (configure)
            configure(*result.reader);
        result.archive->loadWithOperation(result.reader, nullptr, 0.0f, false, false, true);
        result.error = result.reader->operationError();
        const LibraryFingerprint after = LibraryFingerprint::of(path);
        EXPECT_TRUE(after == before) << "the read changed the library:\n" << after.differencesFrom(before).toStdString();
        return result;
    }

    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
    int m_count = 0;
};

QString U(int n)
{
    // Identifier-named folders, in ascending order of n.
    QStringList names;
    for (int i = 1; i <= 4; ++i)
        names.append(fixtures::uniqueIdString(QStringLiteral("version"), i));
    names.sort();
    return names.at(n - 1);
}

// ---- pairing and events

TEST_F(ScavengerTest, PairsModifiedFilesWithOriginalsAndMakesEventsFromFolders)
{
    const platform::Date far = fixtures::utcDate(2011, 6, 1);
    const platform::Date d1Later = d1.addingTimeInterval(3600);
    const struct {
        const char* name;
        std::vector<fixtures::LooseFile> files;
        QStringList outline;
    } cases[] = {
        {"names that differ in the extension's case pair by base name; a dated folder dates the event",
         {jpeg("Previews/" + E + "/IMG_0001.jpg", d1), jpeg("Masters/" + E + "/IMG_0001.JPG", d1)},
         {"@2011-05-12 00:00: Previews/" + E + "/IMG_0001.jpg < Masters/" + E + "/IMG_0001.JPG"}},
        {"an identifier-named folder counts as its parent",
         {jpeg("Previews/" + E + "/" + U(1) + "/IMG_0002.jpg", d1), jpeg("Masters/" + E + "/IMG_0002.jpg", d1)},
         {"@2011-05-12 00:00: Previews/" + E + "/" + U(1) + "/IMG_0002.jpg < Masters/" + E + "/IMG_0002.jpg"}},
        {"two and two of one key pair in path order",
         {jpeg("Previews/" + E + "/" + U(2) + "/IMG.jpg", d1, 1), jpeg("Previews/" + E + "/" + U(1) + "/IMG.jpg", d1, 2),
          jpeg("Masters/" + E + "/" + U(4) + "/IMG.jpg", d1, 3), jpeg("Masters/" + E + "/" + U(3) + "/IMG.jpg", d1, 4)},
         {"@2011-05-12 00:00: Previews/" + E + "/" + U(1) + "/IMG.jpg < Masters/" + E + "/" + U(3) + "/IMG.jpg | Previews/"
          + E + "/" + U(2) + "/IMG.jpg < Masters/" + E + "/" + U(4) + "/IMG.jpg"}},
        {"two and one of one key stay apart",
         {jpeg("Previews/" + E + "/" + U(1) + "/IMG.jpg", d1, 1), jpeg("Previews/" + E + "/" + U(2) + "/IMG.jpg", d1, 2),
          jpeg("Masters/" + E + "/IMG.JPG", d1, 3)},
         {"@2011-05-12 00:00: Masters/" + E + "/IMG.JPG",
          "@2011-05-12 00:00: Previews/" + E + "/" + U(1) + "/IMG.jpg | Previews/" + E + "/" + U(2) + "/IMG.jpg"}},
        {"a RAW original pairs with its JPEG",
         {jpeg("Masters/" + E + "/IMG_0005.CR2", d1), jpeg("Previews/" + E + "/IMG_0005.jpg", d1)},
         {"@2011-05-12 00:00: Previews/" + E + "/IMG_0005.jpg < Masters/" + E + "/IMG_0005.CR2"}},
        {"other folders pair by lower-case name and date; a leftover original joins the shortest event",
         {jpeg("Masters/Import/A.JPG", d1, 1), jpeg("Masters/Import/B.JPG", d1, 2), jpeg("Masters/Import/C.JPG", d1, 3),
          jpeg("Previews/Long/a.jpg", d1, 1), jpeg("Previews/Long/X.jpg", far, 4),
          jpeg("Previews/Short/b.jpg", d1, 2), jpeg("Previews/Short/Y.jpg", d1Later, 5)},
         {"Long: Previews/Long/a.jpg < Masters/Import/A.JPG | Previews/Long/X.jpg",
          "Short: Previews/Short/b.jpg < Masters/Import/B.JPG | Previews/Short/Y.jpg | Masters/Import/C.JPG"}},
        {"the same name on another date does not pair",
         {jpeg("Masters/Import/A.JPG", d1, 1), jpeg("Previews/Other/A.jpg", d2, 2)},
         {"Import: Masters/Import/A.JPG", "Other: Previews/Other/A.jpg"}},
        {"a date inside a longer folder name; other names name the event",
         {jpeg("Masters/2011/20110513-080000 Party/IMG_0007.JPG", d2), jpeg("Originals/2011/Roll 12/IMG_0001.JPG", d1)},
         {"@2011-05-13 00:00: Masters/2011/20110513-080000 Party/IMG_0007.JPG"}},
        {"Roll 12 in an Originals/Modified tree",
         {jpeg("Originals/2011/Roll 12/IMG_0001.JPG", d1), jpeg("Modified/2011/Roll 12/IMG_0001.jpg", d1)},
         {"Roll 12: Modified/2011/Roll 12/IMG_0001.jpg < Originals/2011/Roll 12/IMG_0001.JPG"}},
        {"the fixture's Masters/Previews tree",
         fixtures::damagedLibrary(fixtures::ImageTreeLayout::MastersPreviews).looseFiles,
         {"@2011-05-12 00:00: Previews/" + E + "/IMG_0001.jpg < Masters/" + E + "/IMG_0001.JPG | Previews/" + E + "/"
              + fixtures::uuidString(QStringLiteral("version"), 1) + "/IMG_0002.jpg < Masters/" + E + "/IMG_0002.JPG",
          "@2011-05-13 00:00: Masters/2011/05/13/20110513-080000/IMG_0003.JPG",
          "@2011-05-13 00:00: Previews/2011/05/13/20110513-080000/"
              + fixtures::uniqueIdString(QStringLiteral("version"), 2) + "/IMG_0004.jpg"}},
        {"the fixture's Originals/Modified tree",
         fixtures::damagedLibrary(fixtures::ImageTreeLayout::OriginalsModified).looseFiles,
         {"Roll 1: Modified/2011/Roll 1/IMG_0001.jpg < Originals/2011/Roll 1/IMG_0001.JPG | Originals/2011/Roll "
          "1/IMG_0002.JPG",
          "Roll 2: Modified/2011/Roll 2/IMG_0004.jpg", "Roll 2: Originals/2011/Roll 2/IMG_0003.JPG"}},
        {"no files", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(build(c.files).path);
        ASSERT_FALSE(r.error) << r.error->localizedDescription().toStdString();
        EXPECT_EQ(eventOutline(*r.archive, r.path), c.outline);

        // Every photo made is in the library album and in "Scavenged Photos",
        // which exists only when there is one.
        const std::vector<VLPhoto*> photos = r.archive->photos().value_or(std::vector<VLPhoto*>{});
        std::vector<std::int64_t> ids;
        for (VLPhoto* photo : photos) {
            EXPECT_TRUE(photo->isScavengedValue());
            EXPECT_TRUE(photo->visibleValue());
            ids.push_back(photo->idValue());
        }
        std::sort(ids.begin(), ids.end());
        VLAlbum* library = r.archive->libraryAlbum();
        ASSERT_TRUE(library);
        EXPECT_EQ(scavengertest::groupNames(*r.archive, 0), QStringList{QStringLiteral("Library")});
        std::vector<std::int64_t> inLibrary = library->photoIDList() ? library->photoIDList()->ids() : std::vector<std::int64_t>{};
        std::sort(inLibrary.begin(), inLibrary.end());
        EXPECT_EQ(inLibrary, ids);
        const QStringList group4 = scavengertest::groupNames(*r.archive, 4);
        if (ids.empty()) {
            EXPECT_TRUE(group4.isEmpty());
        } else {
            ASSERT_EQ(group4, QStringList{QStringLiteral("Scavenged Photos")});
            VLAlbum* scavenged = nullptr;
            for (VLAlbum* album : r.archive->albums().value_or(std::vector<VLAlbum*>{})) {
                if (album->name() == QLatin1String("Scavenged Photos"))
                    scavenged = album;
            }
            ASSERT_TRUE(scavenged);
            EXPECT_LT(scavenged->idValue(), 0) << "a temporary id";
            EXPECT_EQ(scavenged->photoIDList()->count(), ids.size());
        }
    }
}

// The EXIF time is wall-clock time without a zone: it is read as GMT and then
// moved by the system zone's offset, so New York's four hours come off it.
TEST_F(ScavengerTest, PhotosTakeNameAndCaptureDateOfTheirCurrentFile)
{
    const platform::TimeZone::ScopedSystemOverride zone(*platform::TimeZone::named(QStringLiteral("America/New_York")));
    fixtures::LooseFile undated = jpeg("Previews/Trip/Beach.jpg", std::nullopt, 2);
    undated.content.kind = fixtures::ContentKind::Text;
    undated.content.text = QStringLiteral("no image");
    const Read r = read(build({jpeg("Masters/Trip/Dunes.JPG", d2), jpeg("Previews/Trip/Dunes.jpg", d1), undated}).path);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(eventOutline(*r.archive, r.path, true),
              QStringList{"Trip: Previews/Trip/Dunes.jpg < Masters/Trip/Dunes.JPG{2011-05-12 08:34:56} | "
                          "Previews/Trip/Beach.jpg{}"});
    QStringList names;
    for (VLPhoto* photo : r.archive->photos().value_or(std::vector<VLPhoto*>{}))
        names.append(photo->name());
    names.sort();
    EXPECT_EQ(names, (QStringList{"Beach", "Dunes"}));
}

TEST_F(ScavengerTest, EventDatesAreLocalMidnightOfTheFolderNamesDay)
{
    const platform::TimeZone::ScopedSystemOverride zone(*platform::TimeZone::named(QStringLiteral("America/New_York")));
    const struct {
        const char* name;
        std::optional<platform::Date> date;
    } cases[] = {
        {"20110512-123456", fixtures::utcDate(2011, 5, 12, 4)},
        {"Trip 20110105-000000 and 20120101-000000", fixtures::utcDate(2011, 1, 5, 5)},
        {"20111399-000000", std::nullopt},
        {"2011051-1234567", std::nullopt},
        {"Roll 12", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VLScavengeLoadOperation::eventDateForFolderName(QString::fromUtf8(c.name)), c.date);
    }
}

// ---- progress, cancellation, segments

TEST_F(ScavengerTest, ProgressTextsNameTheFileAndEveryTwentiethPhoto)
{
    std::vector<fixtures::LooseFile> files;
    for (int i = 0; i < 45; ++i)
        files.push_back(jpeg(QStringLiteral("Masters/Roll/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), d1, i));
    const Read r = read(build(files).path);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.archive->photos()->size(), 45u);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("photos…)")),
              (QStringList{QStringLiteral("Scavenged 20 photos…)"), QStringLiteral("Scavenged 40 photos…)")}));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Scavenging photos… (examining IMG_0007.JPG)")).size(), 1);
    const QStringList lines = m_log->lines();
    const auto first = [&](const QString& text) { return lines.indexOf(text); };
    EXPECT_LT(first(QStringLiteral("Scavenging photos…")), first(QStringLiteral("Matching originals with modified photos…")));
    EXPECT_LT(first(QStringLiteral("Matching originals with modified photos…")), first(QStringLiteral("Scavenged 20 photos…)")));
    EXPECT_EQ(m_log->linesContaining(QStringLiteral("Scavenged photo at ")).size(), 45);
    EXPECT_TRUE(std::dynamic_pointer_cast<VLScavengeLoadOperation>(r.reader->copyWithZone())) << "a snapshot's prototype";
    EXPECT_EQ(r.reader->costForSegment(QStringLiteral("loadPhotos")), 0u);
    EXPECT_EQ(r.reader->totalSegmentCost(), 251u - 100u + 120u);
}

// Cancels its reader when the first file is examined.
class CancellingWriter : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel) override
    {
        if (line.contains(QStringLiteral("(examining")))
            ++examined;
        if (examined == 1 && reader)
            reader->cancel();
    }
    VLScavengeLoadOperation* reader = nullptr;
    int examined = 0;
};

TEST_F(ScavengerTest, ACancellationEndsTheScanAtTheNextFolder)
{
    const QString path = build({jpeg("Masters/A/1.JPG", d1), jpeg("Masters/A/2.JPG", d1), jpeg("Masters/B/3.JPG", d1),
                                jpeg("Previews/A/1.jpg", d1)})
                             .path;
    auto writer = std::make_shared<CancellingWriter>();
    const Read r = read(path, [&](VLScavengeLoadOperation& reader) {
        writer->reader = &reader;
        auto filter = std::make_shared<ZRLogLevelFilter>();
        filter->setDebugLoggingEnabled(true);
        reader.setLogger(std::make_shared<ZRLogger>(writer, nullptr, filter));
    });
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(isUserCancelledError(r.error));
    EXPECT_EQ(writer->examined, 2) << "the rest of the first folder, then nothing";
}

// ---- bad input

// Fails to list one folder.
class RefusingFileManager : public platform::FileManager
{
public:
    explicit RefusingFileManager(QString refused) : m_refused(std::move(refused)) {}
    std::optional<QStringList> contentsOfDirectoryAtPath(const QString& path, platform::ErrorPtr* error) const override
    {
        if (path == m_refused) {
            if (error)
                *error = POSIXError(EACCES, QStringLiteral("refused"));
            return std::nullopt;
        }
        return platform::FileManager::contentsOfDirectoryAtPath(path, error);
    }

private:
    QString m_refused;
};

TEST_F(ScavengerTest, OddFilesAndNamesBecomePhotosWithoutFailing)
{
    fixtures::LooseFile text = jpeg("Masters/Odd/not an image.jpg", std::nullopt);
    text.content.kind = fixtures::ContentKind::Text;
    text.content.text = QStringLiteral("hello");
    fixtures::LooseFile empty = jpeg("Masters/Odd/empty.jpg", std::nullopt);
    empty.content.kind = fixtures::ContentKind::Placeholder;
    empty.content.size = 0;
    fixtures::LooseFile notes = jpeg("Masters/Odd/notes.txt", std::nullopt);
    notes.content.kind = fixtures::ContentKind::Text;
    fixtures::LooseFile decomposed = jpeg(QStringLiteral("Masters/Café/Crème brûlée.jpg"), d1, 3);
    decomposed.nameOnDisk = fixtures::NameOnDisk::Decomposed;
    const fixtures::BuiltLibrary built =
        build({text, empty, notes, decomposed, jpeg("Masters/Odd/truncated.jpg", d1, 1), jpeg("Masters/Odd/bad exif.jpg", d1, 2),
               jpeg(QStringLiteral("Masters/Quotes \"and\" 'more'/a \"b\" 'c'.jpg"), d1, 4),
               jpeg("Masters/Odd/.hidden.jpg", d1, 5), jpeg("Previews/Odd/linked.jpg", d1, 6)});
    // A truncated JPEG, broken EXIF, a link to a file and a link to a folder above.
    const QString odd = built.path + QStringLiteral("/Masters/Odd/");
    QFile::resize(odd + QStringLiteral("truncated.jpg"), QFileInfo(odd + QStringLiteral("truncated.jpg")).size() / 2);
    {
        QFile file(odd + QStringLiteral("bad exif.jpg"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        for (int i = 12; i < 60 && i < bytes.size(); ++i)
            bytes[i] = char(0xFF - i);
        file.seek(0);
        file.write(bytes);
    }
    ASSERT_TRUE(QFile::link(built.path + QStringLiteral("/Previews/Odd/linked.jpg"), odd + QStringLiteral("link.jpg")));
    ASSERT_TRUE(QFile::link(built.path + QStringLiteral("/Masters"), odd + QStringLiteral("loop")));

    const Read r = read(built.path);
    ASSERT_FALSE(r.error);
    QStringList expected;
    QDirIterator it(built.path + QStringLiteral("/Masters"), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".txt")))
            expected.append(path.mid(built.path.size() + 1));
    }
    expected.append(QStringLiteral("Previews/Odd/linked.jpg"));
    EXPECT_EQ(expected.size(), 9);
    EXPECT_EQ(scavengertest::recoveryProblems(*r.archive, r.path, expected), QString());
    EXPECT_EQ(r.archive->photos()->size(), 9u);
    std::size_t undated = 0;
    const std::vector<VLPhoto*> photos = r.archive->photos().value_or(std::vector<VLPhoto*>{});
    for (VLPhoto* photo : photos)
        undated += photo->date() ? 0 : 1;
    EXPECT_GE(undated, 2u) << "the text file and the empty file have no date";
}

// Pipes, sockets and devices in the image folders are no photos: reading a
// pipe's date would block the read for ever.
TEST_F(ScavengerTest, OnlyRegularFilesAreRecovered)
{
    const fixtures::BuiltLibrary built = build({jpeg("Masters/Odd/good.jpg", d1, 1)});
    const QStringList special = readertest::makeSpecialFiles(built.path + QStringLiteral("/Masters/Odd"));
    ASSERT_TRUE(special.contains(QStringLiteral("pipe.jpg")));
    ASSERT_TRUE(special.contains(QStringLiteral("socket.jpg")));
    ASSERT_TRUE(special.contains(QStringLiteral("device.jpg")));

    const Read r = read(built.path);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(scavengertest::recoveryProblems(*r.archive, r.path, {QStringLiteral("Masters/Odd/good.jpg")}), QString());
    EXPECT_EQ(r.archive->photos().value_or(std::vector<VLPhoto*>{}).size(), 1u);
}

TEST_F(ScavengerTest, AFolderThatCannotBeListedEndsItsScanWithALogLine)
{
    const fixtures::BuiltLibrary built =
        build({jpeg("Masters/A/1.JPG", d1, 1), jpeg("Masters/B/2.JPG", d1, 2), jpeg("Masters/C/3.JPG", d1, 3),
               jpeg("Previews/A/1.jpg", d1, 1)});
    VLFileManager& files = VLFileManager::currentThreadFileManager();
    files.setFileManager(std::make_shared<RefusingFileManager>(built.path + QStringLiteral("/Masters/B")));
    const Read r = read(built.path);
    files.setFileManager(nullptr);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(eventOutline(*r.archive, r.path), QStringList{"A: Previews/A/1.jpg < Masters/A/1.JPG"});
    const QStringList lines = m_log->linesContaining(QStringLiteral("could not be read"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(built.path + QStringLiteral("/Masters/B")));
}

TEST_F(ScavengerTest, GeneratedTreesRecoverEveryImportableFileOnce)
{
    const int inputs = fuzzInputCount(200);
    const QByteArray jpegBytes = fixtures::fileContentBytes(fixtures::FileContent{.exifDate = d1}, QStringLiteral("a"));
    const QByteArray otherBytes = fixtures::fileContentBytes(fixtures::FileContent{.exifDate = d2}, QStringLiteral("b"));
    const QStringList names = {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0001.JPG"), QStringLiteral("img 2.jpeg"),
                               QStringLiteral("Überfahrt.jpg"), QStringLiteral("a'b\"c.png"), QStringLiteral("raw.CR2"),
                               QStringLiteral(".hidden.jpg"), QStringLiteral("notes.txt"), QStringLiteral("clip.mov"),
                               QStringLiteral("noextension")};
    const QStringList folders = {QStringLiteral("2011"), QStringLiteral("20110512-123456"), QStringLiteral("Roll 12"),
                                 fixtures::uniqueIdString(QStringLiteral("version"), 7),
                                 fixtures::uuidString(QStringLiteral("master"), 3), QStringLiteral("Été"),
                                 QStringLiteral("Old.photolibrary")};
    int succeeded = 0;
    for (int input = 0; input < inputs; ++input) {
        SCOPED_TRACE(input);
        LibraryMutator mutator(static_cast<std::uint64_t>(input) * 7919u + 1u);
        std::mt19937_64& random = mutator.random();
        const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
        const fixtures::BuiltLibrary built = build({});
        const QStringList roots = below(2) ? QStringList{"Masters", "Previews"} : QStringList{"Originals", "Modified"};
        std::vector<QString> madeFolders;
        QStringList files;
        const int count = below(25);
        for (int i = 0; i < count; ++i) {
            QString folder = roots.at(below(2));
            for (int depth = below(4); depth > 0; --depth)
                folder += QLatin1Char('/') + folders.at(below(folders.size()));
            QDir().mkpath(built.path + QLatin1Char('/') + folder);
            madeFolders.push_back(folder);
            const QString relative = folder + QLatin1Char('/') + names.at(below(names.size()));
            const QString path = built.path + QLatin1Char('/') + relative;
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            switch (below(6)) {
            case 0: {
                // A link to a file or to a folder above.
                const QString target = below(2) || files.isEmpty() ? built.path + QLatin1Char('/') + roots.at(0)
                                                                    : built.path + QLatin1Char('/') + files.at(below(files.size()));
                QFile::link(target, path);
                break;
            }
            case 1: {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                break;
            }
            case 2: {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(jpegBytes.left(below(static_cast<int>(jpegBytes.size()))));
                break;
            }
            default: {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(below(2) ? jpegBytes : otherBytes);
                break;
            }
            }
            files.append(relative);
        }
        if (below(4) == 0) {
            // A library package inside the tree.
            QDir().mkpath(built.path + QLatin1Char('/') + roots.at(0) + QStringLiteral("/Inner.photolibrary/Masters"));
            QFile inner(built.path + QLatin1Char('/') + roots.at(0) + QStringLiteral("/Inner.photolibrary/AlbumData.xml"));
            inner.open(QIODevice::WriteOnly);
        }
        // What should be recovered: regular files (or links to them) that
        // the program imports, below the two scanned folders.
        QStringList importable;
        const QString originals = QFileInfo::exists(built.path + QStringLiteral("/Masters")) || roots.at(0) == "Masters"
                                      ? QStringLiteral("Masters")
                                      : QStringLiteral("Originals");
        for (const QString& relative : files) {
            const QString path = built.path + QLatin1Char('/') + relative;
            const QFileInfo info(path);
            if (!info.exists() || info.isDir())
                continue;
            if (!relative.startsWith(originals + QLatin1Char('/')) && !relative.startsWith(roots.at(1) + QLatin1Char('/')))
                continue;
            if (VLPhoto::isURLValidForImport(QUrl::fromLocalFile(path)))
                importable.append(relative);
        }
        const Read r = read(built.path);
        if (r.error)
            continue;
        ++succeeded;
        const QString problems = scavengertest::recoveryProblems(*r.archive, r.path, importable);
        EXPECT_EQ(problems, QString());
        if (!problems.isEmpty() || HasFailure())
            break;
    }
    EXPECT_EQ(succeeded, inputs) << "nothing in a tree of files is an error";
    std::cout << "generated trees read: " << inputs << ", succeeded: " << succeeded << std::endl;
}

} // namespace scavengertests
