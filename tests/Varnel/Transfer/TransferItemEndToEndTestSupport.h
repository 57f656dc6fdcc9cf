#pragma once

// What the transfer and merge task items' end-to-end tests share: fixture
// libraries of one event whose photos show numbered pictures (equal numbers,
// equal bytes across libraries), catalogued beside the destination "Alpha"
// (iPhoto's current library, in the format of the installed stand-in), the
// main window's library list answering the items' messages, the items run to
// their end, and libraries read back by the registry's readers.

#include "Varnel/Commit/CommitEndToEndTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Transfer/PhotoTransferTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Transfer/VLPhotoTransferItemFactory.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"

#include "tests/fixtures/FixtureFiles.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Desktop/DesktopNotifier.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>

#include <chrono>
#include <map>
#include <mutex>

namespace transferitemendtoend {

using namespace endtoendtest;
using platform::ErrorPtr;
namespace Stage = phototransfertest::TransferStage;

inline constexpr auto LongPatience = std::chrono::minutes(4);

inline std::string describe(const ErrorPtr& error)
{
    return error ? QStringLiteral("%1: %2 (%3)")
                       .arg(error->code())
                       .arg(error->localizedDescription(), error->localizedRecoverySuggestion())
                       .toStdString()
                 : std::string("no error");
}

// A library of one event "Shore" whose photo i (1-based) shows pictures[i - 1]
// (a JPEG padded to 8 KB; see sharePictures() for equal bytes), the library
// album, and, when `folder`, a folder "Trips" holding the album "Coast" with
// photos 1 and 3.
inline fixtures::LibraryDescription libraryOf(const QString& name, const QString& version, const std::vector<int>& pictures,
                                       bool folder = false)
{
    const bool eight = isIPhoto8(version);
    fixtures::LibraryDescription description;
    description.kind = eight ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = version;
    description.events = {{.id = 1, .name = name + QStringLiteral(" Shore"), .date = fixtures::utcDate(2013, 6, 1),
                           .keyPhoto = 1}};
    const QString where = eight ? QStringLiteral("Originals/2013/Shore") : QStringLiteral("Masters/2013/06/01/20130601-100000");
    std::vector<fixtures::Id> all;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const int id = int(index) + 1;
        fixtures::ImageFile original = fixtures::ImageFile::original(
            QStringLiteral("%1/%2_%3.JPG").arg(where, name).arg(id, 4, 10, QLatin1Char('0')));
        original.content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2013, 6, 1, 9),
                            .size = 8192, .seed = pictures[index]};
        // Identifiers of the library's own, as two real libraries have.
        const QString guid = eight ? fixtures::uuidString(name + QStringLiteral(" photo"), id)
                                   : fixtures::uniqueIdString(name + QStringLiteral(" version"), id);
        description.photos.push_back({.id = id, .name = QStringLiteral("%1 %2").arg(name).arg(id),
                                      .date = fixtures::utcDate(2013, 6, 1, 10, id), .guid = guid, .event = 1,
                                      .files = {original}});
        all.push_back(id);
    }
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"),
         .photos = all},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
    };
    if (folder) {
        description.albums.push_back(
            {.id = 100, .className = QStringLiteral("FolderAlbum"), .name = QStringLiteral("Trips"), .siblingOrder = 1});
        description.albums.push_back({.id = 101, .name = QStringLiteral("Coast"), .siblingOrder = 1, .parent = 100,
                                      .photos = {1, 3}});
    }
    return description;
}

// The picture each photo of the library shows, by photo id.
inline std::map<std::int64_t, int> picturesOf(const fixtures::LibraryDescription& description)
{
    std::map<std::int64_t, int> pictures;
    for (const fixtures::Photo& photo : description.photos)
        pictures[photo.id] = photo.files.front().content.seed;
    return pictures;
}

// Gives every photo of the library at `toPath` the original bytes of the
// photo at `fromPath` that shows the same picture, as a photo copied from
// one library to another has (the builder draws each file after its path).
// The padded files keep their size.
inline void sharePictures(const QString& fromPath, const fixtures::LibraryDescription& from, const QString& toPath,
                   const fixtures::LibraryDescription& to)
{
    const auto fromPictures = picturesOf(from);
    for (const fixtures::Photo& photo : to.photos) {
        for (const fixtures::Photo& other : from.photos) {
            if (fromPictures.at(other.id) != photo.files.front().content.seed)
                continue;
            const QByteArray bytes = testsupport::readFile(fromPath + QLatin1Char('/') + other.files.front().relativePath);
            ASSERT_EQ(bytes.size(), 8192);
            testsupport::writeFile(toPath + QLatin1Char('/') + photo.files.front().relativePath, bytes);
        }
    }
}

// Every file below the folder with the digest of its bytes, AlbumData.xml
// as its property list with the folder's path taken out (a copy names its
// own folder there), the checksum database left out (a copy records its
// AlbumData.xml's new date).
inline QStringList contentsOf(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (relative == QStringLiteral("com.quillfen.varn.checksums.db") || relative == QStringLiteral("iPhotoLock.data"))
            continue;
        QByteArray bytes = testsupport::readFile(path);
        if (relative == QStringLiteral("AlbumData.xml")) {
            const platform::Value list = platform::propertyListFromData(bytes, nullptr, nullptr);
            bytes = list.description().replace(folder, QStringLiteral("<library>")).toUtf8();
        }
        lines << relative + QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    }
    lines.sort();
    return lines;
}

class RecordedNotices : public platform::DesktopNotifier
{
public:
    void post(const platform::DesktopNotice& notice) override
    {
        std::lock_guard lock(m_mutex);
        m_titles << notice.title + QStringLiteral(": ") + notice.text;
    }
    QStringList titles() const
    {
        std::lock_guard lock(m_mutex);
        return m_titles;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_titles;
};

// The library list: keeps what it is shown and answers with the option the
// test names for the error's code ("OK" when none is named).
class Answers : public VLListItemDelegate
{
public:
    std::map<std::int64_t, QString> options;
    std::vector<ErrorPtr> shown;

    void displayError(const ErrorPtr& error, const std::shared_ptr<VLListItem>&,
                      const VLErrorCompletionHandler& completionHandler) override
    {
        shown.push_back(error);
        const auto named = options.find(error->code());
        const QString title = named == options.end() ? QStringLiteral("OK") : named->second;
        const auto index = error->localizedRecoveryOptions().indexOf(title);
        ErrorPtr answer = error;
        if (index >= 0) {
            (void)error->recoveryAttempter()->attemptRecoveryFromError(error, std::size_t(index));
            answer = findRecoveryError(error);
        }
        if (completionHandler)
            completionHandler(answer);
    }
    std::vector<std::int64_t> codes() const
    {
        std::vector<std::int64_t> list;
        for (const auto& error : shown)
            list.push_back(error->code());
        return list;
    }
};

class TransferItemEndToEnd : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        static const bool registered = [] {
            registerDuplicateClasses();
            return true;
        }();
        (void)registered;
        ErrorPtr error;
        ASSERT_TRUE(defaults()->registerDefaultsFromBundle(*platform::Bundle::main(), &error)) << describe(error);
        setCommitDefaults(AllPreservedKeys);
        platform::DesktopNotifier::setShared(notices);
        VLPhotoTransferStartUp();
    }

    void TearDown() override
    {
        for (const auto& item : m_items) {
            // An item left at its preview ends at once; a running one when its task has.
            if (item->listItemState() != 2)
                item->cancelWithUserConfirmation(false);
            platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, LongPatience);
        }
        m_items.clear();
        m_sources.clear();
        VLTransferItemFactory::registerFactory(nullptr);
        platform::DesktopNotifier::setShared(nullptr);
        EndToEndTest::TearDown();
    }

    // Built beside Alpha, catalogued, and its display snapshot read.
    std::shared_ptr<VLLibrary> source(const fixtures::LibraryDescription& description)
    {
        const QString where = scratchFolder(QStringLiteral("Sources"));
        QDir().mkpath(where);
        const QString path = fixtures::LibraryBuilder::build(description, where).path;
        sharePictures(alphaPath, m_alphaDescription, path, description);
        ErrorPtr error;
        const auto library = manager->libraryWithPath(path, true, false, &error);
        EXPECT_TRUE(library) << describe(error);
        if (!library)
            return nullptr;
        library->displayArchive()->loadWithDefaultOperationInBackground(false, false, true, {});
        EXPECT_TRUE(library->displayArchive()->isLoaded());
        m_sources.push_back(library);
        return library;
    }

    // Alpha as described, iPhoto's current library in a new catalogue.
    void prepareAlpha(const fixtures::LibraryDescription& description)
    {
        m_alphaDescription = description;
        prepare(description);
    }

    // A new folder below HOME for one use.
    QString scratchFolder(const QString& name)
    {
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/%1/%2").arg(name).arg(++m_scratch);
        QDir().mkpath(where);
        return where;
    }

    template <class Item>
    std::shared_ptr<Item> track(const std::shared_ptr<Item>& item)
    {
        item->setDelegate(answers);
        m_items.push_back(item);
        return item;
    }

    // A copy of every photo of the library's display snapshot into Alpha,
    // with the duplicate step and preview as asked.
    std::shared_ptr<VLPhotoTransferListItem> copyAllPhotos(const std::shared_ptr<VLLibrary>& library, bool eliminate,
                                                           bool preview)
    {
        const auto item = track(VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(
            library->displayArchive()->photos().value_or(std::vector<VLPhoto*>{}), alpha));
        item->setEliminateDuplicates(eliminate);
        item->setShowPreview(preview);
        return item;
    }

    static bool waitForStage(const std::shared_ptr<VLPhotoTransferListItem>& item, std::int32_t stage)
    {
        return platform::runMainLoopUntil([&] { return item->currentStage() == stage; }, LongPatience);
    }

    // Begins the item and takes it to its end: through the preview when it
    // shows one.
    void runToEnd(const std::shared_ptr<VLPhotoTransferListItem>& item)
    {
        ASSERT_EQ(item->beginTransfer(), nullptr);
        if (item->showPreview()) {
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return item->currentStage() == Stage::PreviewStage || item->listItemState() == 2; }, LongPatience));
            ASSERT_EQ(item->currentStage(), Stage::PreviewStage)
                << testing::PrintToString(answers->codes()) << " " << lastMessage().toStdString();
            item->commitChanges();
        }
        ASSERT_TRUE(waitForStage(item, Stage::FinishedStage)) << item->currentStage();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !item->operation(); }, LongPatience));
    }

    // The library read by the registry's reader for it, with iPhoto ended
    // first; also kept as the last read.
    std::shared_ptr<VLArchive> readByRegistry(const std::shared_ptr<VLLibrary>& library)
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        auto archive = std::make_shared<VLArchive>(library);
        archive->setUseSQLiteStore(true);
        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
        EXPECT_TRUE(reader);
        if (!reader)
            return archive;
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_EQ(reader->operationError(), nullptr) << describe(reader->operationError());
        m_lastRead = archive;
        return archive;
    }

    // The library's photos' names as the registry's reader reads them, sorted.
    QStringList photoNamesRead(const std::shared_ptr<VLLibrary>& library)
    {
        QStringList names;
        for (VLPhoto* photo : readByRegistry(library)->photos().value_or(std::vector<VLPhoto*>{}))
            names << photo->name();
        names.sort();
        return names;
    }

    QStringList photoNamesRead() { return photoNamesRead(alpha); }

    // What the last message the item showed says.
    QString lastMessage() const
    {
        return answers->shown.empty() ? QString()
                                      : answers->shown.back()->localizedDescription() + QStringLiteral(" | ")
                + answers->shown.back()->localizedRecoverySuggestion();
    }

    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::shared_ptr<RecordedNotices> notices = std::make_shared<RecordedNotices>();
    std::shared_ptr<VLArchive> m_lastRead;

private:
    std::vector<std::shared_ptr<VLPhotoTransferListItem>> m_items;
    std::vector<std::shared_ptr<VLLibrary>> m_sources;
    int m_scratch = 0;
    fixtures::LibraryDescription m_alphaDescription;
};

} // namespace transferitemendtoend
