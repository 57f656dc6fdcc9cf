// The folder reader over folders laid down by the fixture builder, as a user
// drops them for import: one tree per kind of drop (as one table), a second
// load of the same snapshot, files that are no good images and odd names, a
// folder that cannot be listed, links, the progress of a read without costs,
// and generated trees. Every read leaves the dropped folders as they were.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLFolderLoadOperation.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>

using namespace readertest;
using namespace fixtures;

namespace folderreadertest {

LooseFile jpeg(const QString& path, platform::Date date = utcDate(2012, 8, 1, 10), int seed = 0)
{
    return {.relativePath = path, .content = {.kind = ContentKind::Jpeg, .exifDate = date, .seed = seed}};
}

LooseFile text(const QString& path, const QString& contents = QStringLiteral("Packing list\n"))
{
    return {.relativePath = path, .content = {.kind = ContentKind::Text, .text = contents}};
}

LibraryDescription tree(const QString& name, std::vector<LooseFile> files, QStringList folders = {})
{
    LibraryDescription description;
    description.kind = LibraryKind::Files;
    description.name = name;
    description.looseFiles = std::move(files);
    description.folders = std::move(folders);
    return description;
}

// An AlbumData.xml library, as the builder writes one inside a folder.
std::shared_ptr<LibraryDescription> innerLibrary(const QString& name)
{
    auto inner = std::make_shared<LibraryDescription>();
    inner->kind = LibraryKind::AlbumData;
    inner->name = name;
    inner->extension = QStringLiteral("photolibrary");
    inner->version = QStringLiteral("7.1.5");
    inner->events = {{.id = 1, .name = QStringLiteral("Roll 1"), .date = utcDate(2008, 1, 1)}};
    inner->photos = {{.id = 1, .date = utcDate(2008, 1, 1, 12), .event = 1,
                      .files = {ImageFile::original(QStringLiteral("Originals/2008/Roll 1/IMG_0100.jpg"))}}};
    return inner;
}

void makeLink(const QString& target, const QString& linkPath)
{
    std::error_code error;
    std::filesystem::create_symlink(target.toStdString(), linkPath.toStdString(), error);
    ASSERT_FALSE(error) << linkPath.toStdString() << ": " << error.message();
}

// The photos of an id list by name, in order.
QStringList photoNames(VLArchive& archive, const std::shared_ptr<VLIDList>& ids)
{
    QStringList names;
    if (!ids)
        return names;
    for (const std::int64_t id : ids->ids()) {
        VLPhoto* photo = archive.photoWithID(id);
        names << (photo ? photo->name() : QStringLiteral("<missing %1>").arg(id));
    }
    return names;
}

// The snapshot as text: the albums of group 4 as a tree (a folder album's
// photos are its children's, so only plain albums list theirs), then the
// events in their display order.
QString outline(VLArchive& archive)
{
    QStringList lines;
    std::function<void(VLContainer*, int)> addAlbum = [&](VLContainer* container, int depth) {
        auto* album = dynamic_cast<VLAlbum*>(container);
        if (!album)
            return;
        QString line = QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("album ") + album->name()
                       + QLatin1Char(' ') + album->containerType().toString();
        if (album->containerType() != platform::fourCC("fldr")) {
            const QStringList names = photoNames(archive, album->photoIDList());
            if (!names.isEmpty())
                line += QStringLiteral(": ") + names.join(QLatin1Char(' '));
        }
        lines << line;
        for (VLAlbum* child : album->orderedChildAlbums())
            addAlbum(child, depth + 1);
    };
    if (const auto groups = archive.albumGroups()) {
        for (VLAlbumGroup* group : *groups) {
            if (group->idValue() != 4)
                continue;
            for (VLContainer* member : group->orderedAlbums())
                addAlbum(member, 0);
        }
    }
    if (const auto events = archive.orderedEvents()) {
        for (VLContainer* container : *events) {
            auto* event = dynamic_cast<VLEvent*>(container);
            if (!event)
                continue;
            lines << QStringLiteral("event ") + event->name() + QStringLiteral(": ")
                         + photoNames(archive, event->photoIDList()).join(QLatin1Char(' '));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Lets a test act when a folder is listed: refuse the listing, as a folder
// without read permission does (the tests may run with rights that read
// every folder), or cancel the read on its way.
class ListingHookFileManager : public platform::FileManager
{
public:
    // Answers the listing's error, or null to list the folder.
    using Hook = std::function<platform::ErrorPtr(const QString& path)>;
    explicit ListingHookFileManager(Hook hook) : m_hook(std::move(hook)) {}

    std::optional<QStringList> contentsOfDirectoryAtPath(const QString& path, platform::ErrorPtr* error) const override
    {
        if (platform::ErrorPtr refusal = m_hook(path)) {
            if (error)
                *error = refusal;
            return std::nullopt;
        }
        return platform::FileManager::contentsOfDirectoryAtPath(path, error);
    }

private:
    Hook m_hook;
};

// Puts the hook in place of the thread's disk questions for its lifetime.
class ScopedListingHook
{
public:
    explicit ScopedListingHook(ListingHookFileManager::Hook hook)
    {
        VLFileManager::currentThreadFileManager().setFileManager(std::make_shared<ListingHookFileManager>(std::move(hook)));
    }
    ~ScopedListingHook()
    {
        VLFileManager::currentThreadFileManager().setFileManager(std::make_shared<platform::FileManager>());
    }
};

class VLFolderLoadOperationTest : public ReaderTest
{
protected:
    struct Scan {
        std::shared_ptr<VLArchive> archive;
        std::shared_ptr<VLFolderLoadOperation> reader;
        platform::ErrorPtr error;
    };

    // Builds the tree in a folder of its own below the test's folder.
    BuiltLibrary buildTree(const LibraryDescription& description, const QString& folderName = QStringLiteral("drop"))
    {
        const QString folder = m_folder.filePath(QStringLiteral("drops/") + folderName);
        QDir().mkpath(folder);
        return LibraryBuilder::build(description, folder);
    }

    // Reads the roots into a new import-scan snapshot; nothing below
    // `watched` may change.
    Scan scan(const QList<QUrl>& roots, const QString& watched)
    {
        Scan result;
        result.archive = makeArchive(nullptr, VLArchiveTypeImportScan);
        result.reader = std::make_shared<VLFolderLoadOperation>(roots);
        result.reader->setLogger(recordingLogger(m_log));
        const LibraryFingerprint before = LibraryFingerprint::of(watched);
        result.archive->loadWithOperation(result.reader, nullptr, 0.0f, false, false, true);
        result.error = result.reader->operationError();
        const LibraryFingerprint after = LibraryFingerprint::of(watched);
        EXPECT_TRUE(after == before) << "the read wrote into the dropped folders:\n"
                                     << after.differencesFrom(before).toStdString();
        return result;
    }

    static QList<QUrl> urls(const QString& base, const QStringList& relativePaths)
    {
        QList<QUrl> result;
        for (const QString& relative : relativePaths)
            result << QUrl::fromLocalFile(QDir::cleanPath(base + QLatin1Char('/') + relative));
        return result;
    }

    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
};

} // namespace folderreadertest

using namespace folderreadertest;

// ---- one tree per kind of drop

TEST_F(VLFolderLoadOperationTest, EachKindOfDropGivesItsAlbumsPhotosAndEvents)
{
    struct Case {
        const char* what;
        LibraryDescription description;
        QStringList roots;  // relative to the built folder; "" the folder itself
        std::function<void(const QString& folder)> prepare;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"one image file: one photo, no album, an event named after its folder",
         tree("Drop", {jpeg("a.jpg"), jpeg("b.jpg", utcDate(2012, 8, 2), 1)}), {"a.jpg"}, {},
         "event Drop: a"},
        {"two image files of one folder share one event",
         tree("Drop", {jpeg("a.jpg"), jpeg("b.jpg", utcDate(2012, 8, 2), 1)}), {"b.jpg", "a.jpg"}, {},
         "event Drop: b a"},
        {"a folder of images: an album and an event of its name, in listing order",
         tree("Beach", {jpeg("IMG_2.jpg", utcDate(2012, 8, 2), 2), jpeg("IMG_1.jpg")}), {""}, {},
         "album Beach albm: IMG_1 IMG_2\n"
         "event Beach: IMG_1 IMG_2"},
        {"sub-folders and images: a folder album whose last child is Other; sub-folders only: no Other",
         dropFolder(), {""}, {},
         "album Trip fldr\n"
         "  album Day 1 albm: IMG_0002 IMG_0003\n"
         "  album Day 2 fldr\n"
         "    album Morning albm: IMG_0004\n"
         "  album Empty albm\n"
         "  album Other albm: .hidden IMG_0001 clip\n"
         "event Trip: .hidden IMG_0001 clip\n"
         "event Day 1: IMG_0002 IMG_0003\n"
         "event Morning: IMG_0004"},
        {"sub-folders only",
         tree("Years", {jpeg("2011/a.jpg"), jpeg("2012/b.jpg", utcDate(2012, 1, 1), 1)}), {""}, {},
         "album Years fldr\n"
         "  album 2011 albm: a\n"
         "  album 2012 albm: b\n"
         "event 2011: a\n"
         "event 2012: b"},
        {"an empty folder: an empty album", tree("Nothing", {}, {"Inside"}), {"Inside"}, {},
         "album Inside albm"},
        {"hidden files and folders are scanned like any other",
         tree("Secret", {jpeg(".a.jpg"), jpeg(".inner/b.jpg", utcDate(2012, 1, 1), 1), jpeg("c.jpg", utcDate(2012, 1, 2), 2)}),
         {""}, {},
         "album Secret fldr\n"
         "  album .inner albm: b\n"
         "  album Other albm: .a c\n"
         "event Secret: .a c\n"
         "event .inner: b"},
        {"a text file gives nothing and no error", tree("Notes", {text("readme.txt")}), {"readme.txt"}, {}, ""},
        {"a folder of text files is an empty album", tree("Notes", {text("readme.txt")}), {""}, {},
         "album Notes albm"},
        {"links below a root: a folder link is not entered, a file link is imported, a broken one skipped",
         tree("Loop", {jpeg("a.jpg"), jpeg("sub/b.jpg", utcDate(2012, 1, 1), 1)}), {""},
         [](const QString& folder) {
             makeLink(QStringLiteral(".."), folder + QStringLiteral("/sub/up"));
             makeLink(folder, folder + QStringLiteral("/sub/absolute up"));
             makeLink(QStringLiteral("../a.jpg"), folder + QStringLiteral("/sub/a-link.jpg"));
             makeLink(QStringLiteral("itself.jpg"), folder + QStringLiteral("/sub/itself.jpg"));
             makeLink(QStringLiteral("nowhere.jpg"), folder + QStringLiteral("/sub/broken.jpg"));
         },
         "album Loop fldr\n"
         "  album sub albm: a-link b\n"
         "  album Other albm: a\n"
         "event Loop: a\n"
         "event sub: a-link b"},
        {"a root that is a link is followed once and keeps its name",
         tree("Real", {jpeg("x.jpg")}), {"../Alias"},
         [](const QString& folder) { makeLink(folder, folder + QStringLiteral("/../Alias")); },
         "album Alias albm: x\n"
         "event Alias: x"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BuiltLibrary built = buildTree(c.description, QString::number(index++));
        if (c.prepare)
            c.prepare(built.path);
        const Scan result = scan(urls(built.path, c.roots), QFileInfo(built.path).path());
        ASSERT_FALSE(result.error) << result.error->localizedDescription().toStdString();
        EXPECT_EQ(outline(*result.archive).toStdString(), c.expected.toStdString());
    }
}

// ---- libraries among the dropped folders

TEST_F(VLFolderLoadOperationTest, ALibraryBelowARootEndsTheReadWithError1600NamingIt)
{
    const BuiltLibrary built = buildTree(dropFolder(true));
    const QString libraryPath = built.path + QStringLiteral("/Day 2/Old.photolibrary");
    struct Case {
        const char* what;
        QStringList roots;
        QString named;
        std::size_t eventsBefore;  // event records made from the photos scanned before
    };
    const std::vector<Case> cases = {
        {"a library two levels below the dropped folder", {""}, libraryPath, 3},
        {"a dropped library; the roots after it are not scanned", {"Day 1", "Day 2/Old.photolibrary", "IMG_0001.jpg"},
         libraryPath, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scan result = scan(urls(built.path, c.roots), built.path);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain(), QStringLiteral("com.quillfen.Varnel"));
        EXPECT_EQ(result.error->code(), 1600);
        EXPECT_EQ(result.error->localizedDescription(), QStringLiteral("Cannot import iPhoto library"));
        EXPECT_EQ(result.error->localizedRecoverySuggestion(),
                  QStringLiteral("An iPhoto library was located inside one of the folders being imported, at the "
                                 "path %1.\n\nIf you wish to combine the contents of this library with another "
                                 "iPhoto library, please use the “Merge Libraries” command in the “Library” menu "
                                 "instead.")
                      .arg(c.named));
        // The photos scanned before the library still got their events.
        EXPECT_EQ(result.reader->eventInfoDicts().size(), c.eventsBefore);
        EXPECT_FALSE(result.reader->eventInfoDicts().count(built.path + QStringLiteral("/Day 2/Old.photolibrary")))
            << "nothing was read from inside the library";
    }
}

// ---- loads of one snapshot

TEST_F(VLFolderLoadOperationTest, ASecondLoadCarriesNothingOverFromTheFirst)
{
    const BuiltLibrary built = buildTree(dropFolder());
    auto snapshot = makeArchive(nullptr, VLArchiveTypeImportScan);
    auto prototype = std::make_shared<VLFolderLoadOperation>(QList<QUrl>{QUrl::fromLocalFile(built.path)});
    snapshot->setLoaderPrototype(prototype);

    snapshot->loadWithDefaultOperationInBackground(false, false, true, {});
    ASSERT_TRUE(snapshot->isLoaded());
    ASSERT_FALSE(snapshot->loadError());
    const QString first = outline(*snapshot);
    snapshot->loadWithDefaultOperationInBackground(false, false, true, {});
    ASSERT_TRUE(snapshot->isLoaded());
    ASSERT_FALSE(snapshot->loadError());

    EXPECT_EQ(outline(*snapshot).toStdString(), first.toStdString()) << "no event holds photos of the first load";
    EXPECT_EQ(snapshot->photos()->size(), 6u);
    EXPECT_EQ(snapshot->events()->size(), 3u);
    EXPECT_TRUE(prototype->eventInfoDicts().empty()) << "the prototype itself never reads";
    EXPECT_EQ(prototype->siblingIndex(), 0u);
    // Every load's copy has the roots and starts from nothing.
    auto copy = std::dynamic_pointer_cast<VLFolderLoadOperation>(prototype->copyWithZone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->rootURLs(), prototype->rootURLs());
    EXPECT_TRUE(copy->eventInfoDicts().empty());
    EXPECT_EQ(copy->siblingIndex(), 0u);
}

TEST_F(VLFolderLoadOperationTest, TheReadAlwaysRunsAndMovesNoPercentage)
{
    const BuiltLibrary built = buildTree(dropFolder());
    auto reader = std::make_shared<VLFolderLoadOperation>(QList<QUrl>{QUrl::fromLocalFile(built.path)});
    auto snapshot = makeArchive(nullptr, VLArchiveTypeImportScan);
    reader->setArchive(snapshot);
    reader->setLoadOnlyIfModified(true);
    snapshot->setArchiveModificationDate(platform::Date::now());
    EXPECT_TRUE(reader->shouldLoad()) << "the source's date is always now";

    // As the member of a chain, whose progress takes the member's share.
    auto chain = std::make_shared<VLMultiLoadOperation>();
    chain->setLoadMode(0);
    chain->setArchive(snapshot);
    chain->addLoadOperation(reader);
    chain->start();
    ASSERT_FALSE(chain->operationError()) << chain->operationError()->localizedDescription().toStdString();
    EXPECT_EQ(reader->totalSegmentCost(), 0u);
    EXPECT_TRUE(std::isfinite(reader->percentComplete())) << reader->percentComplete();
    EXPECT_TRUE(std::isfinite(chain->percentComplete())) << chain->percentComplete();
    EXPECT_LE(chain->percentComplete(), 1.0f);
    EXPECT_TRUE(chain->didLoadNewData());
}

// ---- files that are no good images, odd names

namespace folderreadertest {

// Overwrites the bytes after the EXIF header of a JPEG with a pattern that
// no EXIF reader can take for an IFD.
void breakExif(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype header = bytes.indexOf(QByteArray("Exif\0\0", 6));
    ASSERT_GE(header, 0) << "the fixture JPEG has EXIF data";
    for (qsizetype i = header + 6; i < std::min<qsizetype>(bytes.size(), header + 6 + 64); ++i)
        bytes[i] = char(0xA5);
    file.seek(0);
    file.write(bytes);
}

void truncateToHalf(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() / 2));
}

} // namespace folderreadertest

TEST_F(VLFolderLoadOperationTest, BadImageFilesArePhotosWithoutDateAndOddNamesAreLikeAnyOther)
{
    platform::TimeZone::ScopedSystemOverride utc(platform::TimeZone::gmt());
    const platform::Date taken = utcDate(2013, 4, 5, 6, 7, 8);
    LibraryDescription description = tree(
        "Odd", {jpeg("good.jpg", taken), text("fake.jpg", "not an image at all"), jpeg("cut.jpg", taken, 1),
                jpeg("broken exif.jpg", taken, 2),
                {.relativePath = "empty.jpg", .content = {.kind = ContentKind::Placeholder, .size = 0}},
                jpeg("with space and 'quotes' \"too\".jpg", taken, 3), jpeg(QStringLiteral("Ünïcode 東京.jpg"), taken, 4),
                {.relativePath = QStringLiteral("Café.jpg"), .content = {.kind = ContentKind::Jpeg, .exifDate = taken, .seed = 5},
                 .nameOnDisk = NameOnDisk::Decomposed}});
    const BuiltLibrary built = buildTree(description);
    truncateToHalf(built.path + QStringLiteral("/cut.jpg"));
    breakExif(built.path + QStringLiteral("/broken exif.jpg"));
    const QString decomposed = QStringLiteral("Café").normalized(QString::NormalizationForm_D);

    const Scan result = scan(urls(built.path, {""}), built.path);
    ASSERT_FALSE(result.error) << result.error->localizedDescription().toStdString();

    struct Expected {
        QString name;
        bool dated;
    };
    const std::vector<Expected> expected = {
        {"good", true},
        {"fake", false},
        {"cut", false},
        {"broken exif", false},
        {"empty", false},
        {"with space and 'quotes' \"too\"", true},
        {QStringLiteral("Ünïcode 東京"), true},
        {decomposed, true},
    };
    std::map<QString, VLPhoto*> byName;
    const auto photos = result.archive->photos();
    ASSERT_TRUE(photos);
    for (VLPhoto* photo : *photos)
        byName[photo->name()] = photo;
    EXPECT_EQ(byName.size(), expected.size());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        const auto found = byName.find(e.name);
        ASSERT_NE(found, byName.end());
        VLPhoto* photo = found->second;
        ASSERT_TRUE(photo->image());
        EXPECT_TRUE(QFileInfo::exists(photo->image()->path())) << "the path names the file as it is on disk";
        EXPECT_EQ(photo->filename(), QFileInfo(photo->image()->path()).fileName());
        EXPECT_EQ(photo->image()->imageTypeValue(), VLImageFileKindCurrent);
        EXPECT_EQ(photo->image()->fileSize(), QFileInfo(photo->image()->path()).size());
        EXPECT_TRUE(photo->visibleValue());
        EXPECT_FALSE(photo->hiddenValue());
        if (e.dated) {
            EXPECT_EQ(photo->date(), taken);
        } else {
            EXPECT_FALSE(photo->date());
        }
    }
    // The task log's debug lines give each capture date as text.
    EXPECT_EQ(m_log->linesContaining(QStringLiteral(", taken 2013-04-05T06:07:08+00:00")).size(), 4);
    EXPECT_EQ(m_log->linesContaining(QStringLiteral(", taken no capture date")).size(), 4);
    const auto events = result.archive->events();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(events->front()->photoIDList()->count(), expected.size());
}

// Pipes, sockets and devices named like images are no photos, as a root or
// inside a folder: reading a pipe's date would block the read for ever.
TEST_F(VLFolderLoadOperationTest, OnlyRegularFilesArePhotos)
{
    const BuiltLibrary built = buildTree(tree("Specials", {jpeg("good.jpg")}));
    const QStringList special = readertest::makeSpecialFiles(built.path);
    ASSERT_TRUE(special.contains(QStringLiteral("pipe.jpg")));
    ASSERT_TRUE(special.contains(QStringLiteral("socket.jpg")));
    ASSERT_TRUE(special.contains(QStringLiteral("device.jpg")));

    const Scan folder = scan(urls(built.path, {""}), built.path);
    ASSERT_FALSE(folder.error) << folder.error->localizedDescription().toStdString();
    const auto photos = folder.archive->photos();
    ASSERT_TRUE(photos);
    ASSERT_EQ(photos->size(), 1u);
    EXPECT_EQ(photos->front()->name(), QStringLiteral("good"));

    const Scan roots = scan(urls(built.path, special), built.path);
    ASSERT_FALSE(roots.error) << roots.error->localizedDescription().toStdString();
    EXPECT_TRUE(roots.archive->photos().value_or(std::vector<VLPhoto*>{}).empty());
}

// ---- failures of the file system

TEST_F(VLFolderLoadOperationTest, AFolderThatCannotBeListedEndsTheReadWithItsError)
{
    const BuiltLibrary built =
        buildTree(tree("Mixed", {jpeg("a.jpg"), jpeg("m-locked/b.jpg", utcDate(2012, 1, 1), 1),
                                 jpeg("z.jpg", utcDate(2012, 1, 2), 2)}));
    const QString locked = built.path + QStringLiteral("/m-locked");
    const ScopedListingHook hook([&locked](const QString& path) {
        return path == locked ? POSIXError(EACCES, QStringLiteral("Permission denied: %1").arg(path)) : nullptr;
    });

    const Scan result = scan(urls(built.path, {""}), built.path);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), EACCES);
    // The photo before the folder has its event; the file after it was not scanned.
    const auto& records = result.reader->eventInfoDicts();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.begin()->second.name, QStringLiteral("Mixed"));
    EXPECT_EQ(records.begin()->second.photoIDs.size(), 1u);

    const Scan missing = scan({QUrl::fromLocalFile(built.path + QStringLiteral("/gone.jpg"))}, built.path);
    EXPECT_TRUE(missing.error) << "a root whose kind cannot be read";
}

// ---- generated trees

namespace folderreadertest {

struct GeneratedTree {
    LibraryDescription description;
    bool libraryInside = false;
    std::vector<QString> truncated;                  // JPEGs cut to half after the build
    std::vector<std::pair<QString, QString>> links;  // link path -> target as stored, relative to the tree
};

GeneratedTree generateTree(std::mt19937_64& random, int number)
{
    const auto below = [&random](std::uint64_t bound) { return bound ? random() % bound : 0; };
    static const QStringList names = {
        QStringLiteral("a"),       QStringLiteral("b c"),  QStringLiteral("it's"),
        QStringLiteral("\"q\""),   QStringLiteral("Ünï"),  QStringLiteral("Café").normalized(QString::NormalizationForm_D),
        QStringLiteral(".hidden"), QStringLiteral("東京"), QStringLiteral("x.y"),
        QStringLiteral("Roll 1"),  QStringLiteral("#%&"),  QStringLiteral("  spaced  ")};
    GeneratedTree generated;
    LibraryDescription& description = generated.description;
    description.kind = LibraryKind::Files;
    description.name = QStringLiteral("Tree %1").arg(number);

    QStringList folders{QString()};
    std::map<QString, int> depth{{QString(), 0}};
    const int folderCount = int(below(7));
    for (int i = 0; i < folderCount; ++i) {
        const QString parent = folders.at(int(below(folders.size())));
        if (depth[parent] >= 4)
            continue;
        const QString folder = (parent.isEmpty() ? QString() : parent + QLatin1Char('/'))
                               + names.at(int(below(names.size()))) + QString::number(i);
        folders << folder;
        depth[folder] = depth[parent] + 1;
    }
    const auto inFolder = [](const QString& folder, const QString& name) {
        return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    };
    const int fileCount = int(below(13));
    for (int i = 0; i < fileCount; ++i) {
        const QString folder = folders.at(int(below(folders.size())));
        const QString stem = names.at(int(below(names.size()))) + QStringLiteral("-f%1").arg(i);
        switch (below(8)) {
        case 0:
        case 1:
        case 2:
            description.looseFiles.push_back(jpeg(inFolder(folder, stem + QStringLiteral(".jpg")),
                                                  utcDate(2010 + int(below(5)), 1 + int(below(12)), 1), i));
            break;
        case 3:
            description.looseFiles.push_back(
                {.relativePath = inFolder(folder, stem + QStringLiteral(".JPG")),
                 .content = {.kind = ContentKind::Placeholder, .size = 0}});
            break;
        case 4: {
            const QString path = inFolder(folder, stem + QStringLiteral(".jpeg"));
            description.looseFiles.push_back(jpeg(path, utcDate(2011, 1, 1), i));
            generated.truncated.push_back(path);
            break;
        }
        case 5:
            description.looseFiles.push_back(text(inFolder(folder, stem + QStringLiteral(".txt"))));
            break;
        case 6:
            description.looseFiles.push_back(text(inFolder(folder, stem + QStringLiteral(".png")), QStringLiteral("no")));
            break;
        default:
            description.looseFiles.push_back({.relativePath = inFolder(folder, stem + QStringLiteral(".mov")),
                                              .content = {.kind = ContentKind::Movie, .size = 512}});
            break;
        }
    }
    for (const QString& folder : folders) {
        if (!folder.isEmpty())
            description.folders << folder;
    }
    const int linkCount = int(below(4));
    for (int i = 0; i < linkCount; ++i) {
        const QString folder = folders.at(int(below(folders.size())));
        const QString link = inFolder(folder, QStringLiteral("link%1").arg(i));
        switch (below(3)) {
        case 0:
            generated.links.emplace_back(link, QStringLiteral(".."));
            break;
        case 1:
            if (!description.looseFiles.empty()) {
                const QString target = description.looseFiles.at(below(description.looseFiles.size())).relativePath;
                const QString relativeTarget = QDir(QStringLiteral("/t/") + folder).relativeFilePath(QStringLiteral("/t/") + target);
                generated.links.emplace_back(link + QStringLiteral(".jpg"), relativeTarget);
            }
            break;
        default:
            generated.links.emplace_back(link + QStringLiteral(".jpg"), QStringLiteral("missing.jpg"));
            break;
        }
    }
    if (below(10) == 0) {
        generated.libraryInside = true;
        const QString folder = folders.at(int(below(folders.size())));
        description.nestedLibraries.push_back(
            {folder.isEmpty() ? QStringLiteral("holder") : folder, innerLibrary(QStringLiteral("Inner"))});
    }
    return generated;
}

// The files a scan of the folder must import: every importable file, or link
// to one, reached without entering a link to a folder.
std::multiset<QString> importableFiles(const QString& root)
{
    std::multiset<QString> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.toStdString())) {
        std::error_code error;
        if (std::filesystem::is_directory(entry.path(), error))
            continue;
        const QString path = QString::fromStdString(entry.path().string());
        if (VLPhoto::isURLValidForImport(QUrl::fromLocalFile(path)))
            files.insert(path);
    }
    return files;
}

} // namespace folderreadertest

// Random nesting and names, links up the tree, to files and to nothing,
// empty and truncated image files, now and then a library inside: every read
// ends in error 1600 (exactly when a library is inside) or in a snapshot
// where every importable file is in exactly one photo and every photo in
// exactly one event of its folder.
TEST_F(VLFolderLoadOperationTest, GeneratedTreesEndInError1600OrInEveryFileOnceInOneEvent)
{
    const int count = fuzzInputCount(200);
    std::mt19937_64 random(20261214);
    int errors = 0;
    int read = 0;
    for (int number = 0; number < count; ++number, ++read) {
        GeneratedTree generated = generateTree(random, number);
        SCOPED_TRACE(generated.description.name.toStdString());
        const BuiltLibrary built = buildTree(generated.description, QStringLiteral("fuzz"));
        for (const QString& path : generated.truncated)
            truncateToHalf(built.filePath(path));
        for (const auto& [link, target] : generated.links)
            makeLink(target, built.filePath(link));

        const Scan result = scan(urls(built.path, {""}), built.path);
        if (generated.libraryInside) {
            ++errors;
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code(), 1600);
            EXPECT_TRUE(result.error->localizedRecoverySuggestion().contains(QStringLiteral("Inner.photolibrary")));
        } else {
            ASSERT_FALSE(result.error) << result.error->localizedDescription().toStdString();
            VLArchive& archive = *result.archive;
            std::multiset<QString> photoFiles;
            std::map<std::int64_t, int> eventsOfPhoto;
            const auto photos = archive.photos();
            const auto events = archive.events();
            ASSERT_TRUE(photos && events);
            for (VLPhoto* photo : *photos) {
                ASSERT_TRUE(photo->image());
                photoFiles.insert(photo->image()->path());
                eventsOfPhoto[photo->idValue()] = 0;
            }
            EXPECT_EQ(photoFiles, importableFiles(built.path));
            for (VLEvent* event : *events) {
                QString folder;
                for (const std::int64_t id : event->photoIDList()->ids()) {
                    ++eventsOfPhoto[id];
                    const QString photoFolder = QFileInfo(archive.photoWithID(id)->image()->path()).path();
                    if (folder.isNull())
                        folder = photoFolder;
                    EXPECT_EQ(photoFolder, folder) << "an event holds the photos of one folder";
                }
                EXPECT_EQ(event->name(), QFileInfo(folder).fileName());
            }
            for (const auto& [id, events] : eventsOfPhoto)
                EXPECT_EQ(events, 1) << "photo " << id;
        }
        QDir(QFileInfo(built.path).path()).removeRecursively();
        if (HasFatalFailure() || HasNonfatalFailure())
            break;
    }
    std::cout << "[ generated trees ] " << read << " read, " << errors << " with a library inside\n";
}

TEST_F(VLFolderLoadOperationTest, ACancelledReadStopsScanningAndMakingEvents)
{
    const BuiltLibrary built =
        buildTree(tree("Long", {jpeg("a.jpg"), jpeg("m-later/b.jpg", utcDate(2012, 1, 1), 1),
                                jpeg("z.jpg", utcDate(2012, 1, 2), 2)}));
    auto snapshot = makeArchive(nullptr, VLArchiveTypeImportScan);
    auto reader = std::make_shared<VLFolderLoadOperation>(QList<QUrl>{QUrl::fromLocalFile(built.path)});
    reader->setLogger(recordingLogger(m_log));
    const QString later = built.path + QStringLiteral("/m-later");
    const ScopedListingHook hook([&](const QString& path) -> platform::ErrorPtr {
        if (path == later)
            reader->cancel();
        return nullptr;
    });
    snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);

    ASSERT_TRUE(reader->operationError());
    EXPECT_TRUE(isUserCancelledError(reader->operationError()));
    const auto& records = reader->eventInfoDicts();
    ASSERT_EQ(records.size(), 1u) << "nothing after the cancellation was scanned";
    EXPECT_EQ(records.begin()->second.photoIDs.size(), 1u);
    EXPECT_TRUE(m_log->linesContaining(QStringLiteral("An error occurred")).isEmpty())
        << "the cancellation stops the events without being logged";
}
