// Photos as the rest of the program asks them: the import path with missing
// and aliased files, importable types, kind strings, the file to index for
// duplicates, images taken over from another photo, copies and their library
// of origin, derived values for display and smart albums, badges, the
// pasteboard, and (in a snapshot) the trash, the album set and the event.

#include "EventGlue/CUAlias.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLEntityKeyInfo.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "VLContainerTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"
#include "support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

namespace photoentitytests {

VLImageFile* insertFile(platform::ManagedObjectContext* context, const QString& path, std::int64_t size = 100)
{
    VLImageFile* file = VLImageFile::insertInManagedObjectContext(context);
    file->setPath(path);
    file->setFileSizeValue(size);
    return file;
}

// A photo with a current image and, when `originalPath` is given, an original.
VLPhoto* photoWithFiles(VarnTestSnapshot& snapshot, std::int64_t id, const QString& currentPath,
                        const QString& originalPath = QString())
{
    VLPhoto* photo = snapshot.insertPhoto(id);
    photo->setName(QStringLiteral("Photo %1").arg(id));
    if (!currentPath.isNull())
        photo->setImage(insertFile(snapshot.context(), currentPath));
    if (!originalPath.isNull())
        photo->setOriginalImage(insertFile(snapshot.context(), originalPath));
    return photo;
}

// A photo with files at those paths (no original for null) in an edit state.
VLPhoto* photoInEditState(VarnTestSnapshot& snapshot, const char* current, const char* original,
                          std::int32_t editState)
{
    VLPhoto* photo = photoWithFiles(snapshot, 1, QString::fromLatin1(current),
                                    original ? QString::fromLatin1(original) : QString());
    photo->setEditStateValue(editState);
    return photo;
}

// How a file of a photo lies on disk for the import-path cases.
enum class OnDisk {
    None,         // the photo has no file of that kind
    Present,
    Missing,
    Alias,        // kept through an alias whose target exists
    BrokenAlias,  // kept through an alias whose target is gone
};

// Makes the file for `state` in the folder; answers the path the image file
// records and, through `target`, the path an alias resolves to.
QString makeFile(const testsupport::TemporaryFolder& folder, const QString& name, OnDisk state, QString* target)
{
    const QString path = folder.filePath(name);
    *target = path;
    switch (state) {
    case OnDisk::None:
        return QString();
    case OnDisk::Missing:
        return path;
    case OnDisk::Present:
        testsupport::writeFile(path, "image");
        return path;
    case OnDisk::Alias:
    case OnDisk::BrokenAlias: {
        *target = folder.filePath(name + QStringLiteral(" target"));
        testsupport::writeFile(*target, "image");
        const auto alias = CUAlias::aliasWithPath(*target);
        EXPECT_TRUE(alias && alias->writeToPath(path));
        if (state == OnDisk::BrokenAlias)
            QFile::remove(*target);
        return path;
    }
    }
    return path;
}

// Runs the main loop over the blocks queued so far (snapshots release their
// stacks there).
void pumpMainLoop()
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    platform::runMainLoopUntil([ran] { return ran->load(); }, std::chrono::seconds(20));
}

// A loaded snapshot with an empty store of its own, in a private caches folder.
class PhotoSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VarnTestSnapshot::prepareModel();
        m_savedCacheHome = qgetenv("XDG_CACHE_HOME");
        QDir(m_folder.path()).mkpath(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("cache"))));
    }
    void TearDown() override
    {
        m_archives.clear();
        pumpMainLoop();
        qputenv("XDG_CACHE_HOME", m_savedCacheHome);
    }

    // Of kind `type`; a display snapshot belongs to a library named "Home".
    std::shared_ptr<VLArchive> makeArchive(VLArchiveType type)
    {
        std::shared_ptr<VLArchive> archive;
        if (type == VLArchiveTypeDisplay) {
            m_library = std::make_shared<VLLibrary>();
            m_library->setName(QStringLiteral("Home"));
            m_library->setPath(m_folder.filePath(QStringLiteral("Home.photolibrary")));
            archive = std::make_shared<VLArchive>(m_library);
        } else {
            archive = std::make_shared<VLArchive>();
        }
        archive->setArchiveType(type);
        EXPECT_FALSE(archive->createNewCoreDataStack());
        archive->setIsLoaded(true);
        m_archives.push_back(archive);
        return archive;
    }

    static VLPhoto* insertPhoto(VLArchive& archive, std::int64_t id, bool visible = true)
    {
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(archive.managedObjectContext().get());
        photo->setIdValue(id);
        photo->setVisibleValue(visible);
        photo->setName(QStringLiteral("Photo %1").arg(id));
        return photo;
    }

    static VLAlbum* insertAlbum(VLArchive& archive, std::int64_t id, const char* type,
                                std::vector<std::int64_t> visibleIDs = {})
    {
        VLAlbum* album = VLAlbum::insertInManagedObjectContext(archive.managedObjectContext().get());
        album->setIdValue(id);
        const auto code = platform::FourCharCode::fromString(QString::fromLatin1(type));
        album->setTypeValue(static_cast<std::int32_t>(code->value()));
        auto all = std::make_shared<VLIDList>();
        auto visible = std::make_shared<VLIDList>();
        for (std::int64_t photoID : visibleIDs) {
            all->addId(photoID);
            visible->addId(photoID);
        }
        album->setPhotoIDList(all);
        album->setVisiblePhotoIDList(visible);
        return album;
    }

    testsupport::TemporaryFolder m_folder;
    std::shared_ptr<VLLibrary> m_library;
    std::vector<std::shared_ptr<VLArchive>> m_archives;

private:
    QByteArray m_savedCacheHome;
};

} // namespace photoentitytests

using namespace photoentitytests;

// ---- import path

TEST(VLPhotoEntity, theImportPathFallsBackOnlyWhereAUsableFileIsLeft)
{
    // Which file's path comes back; the error's form.
    enum class Gives { Nothing, Current, CurrentTarget, Original, OriginalTarget };
    enum class Says { Nothing, CurrentMissing, UsingModified, AliasError };
    struct Case {
        const char* scenario;
        OnDisk current;
        OnDisk original;
        bool movie;
        bool resolve;
        bool importOriginal;
        Gives gives;
        Says says;
    };
    const Case cases[] = {
        {"unmodified photo", OnDisk::Present, OnDisk::None, false, true, true, Gives::Current, Says::Nothing},
        {"unmodified photo, file missing", OnDisk::Missing, OnDisk::None, false, true, true, Gives::Nothing,
         Says::CurrentMissing},
        {"edited photo, current image wanted", OnDisk::Present, OnDisk::Present, false, true, false, Gives::Current,
         Says::Nothing},
        {"edited photo, original wanted", OnDisk::Present, OnDisk::Present, false, true, true, Gives::Original,
         Says::Nothing},
        {"original missing: the edit, with a warning", OnDisk::Present, OnDisk::Missing, false, true, true,
         Gives::Current, Says::UsingModified},
        {"both missing", OnDisk::Missing, OnDisk::Missing, false, true, true, Gives::Nothing, Says::CurrentMissing},
        {"movie whose original is missing: never its still", OnDisk::Present, OnDisk::Missing, true, true, true,
         Gives::Nothing, Says::CurrentMissing},
        {"aliased original, resolved", OnDisk::Present, OnDisk::Alias, false, true, true, Gives::OriginalTarget,
         Says::Nothing},
        {"aliased original, not resolved (the commit)", OnDisk::Present, OnDisk::Alias, false, false, true,
         Gives::Original, Says::Nothing},
        {"broken alias of the original: the edit, with a warning", OnDisk::Present, OnDisk::BrokenAlias, false, true,
         true, Gives::Current, Says::UsingModified},
        {"broken alias of the current image, resolved", OnDisk::BrokenAlias, OnDisk::None, false, true, true,
         Gives::Nothing, Says::AliasError},
        {"aliased current image, resolved", OnDisk::Alias, OnDisk::None, false, true, false, Gives::CurrentTarget,
         Says::Nothing},
        {"aliased current image, not resolved", OnDisk::Alias, OnDisk::None, false, false, false, Gives::Current,
         Says::Nothing},
    };
    std::int64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        testsupport::TemporaryFolder folder;
        VarnTestSnapshot snapshot;
        QString currentTarget;
        QString originalTarget;
        const QString extension = c.movie ? QStringLiteral(".mov") : QStringLiteral(".jpg");
        const QString currentPath = makeFile(folder, QStringLiteral("current.jpg"), c.current, &currentTarget);
        const QString originalPath = makeFile(folder, QStringLiteral("original") + extension, c.original,
                                              &originalTarget);
        VLPhoto* photo = photoWithFiles(snapshot, id++, currentPath, originalPath);
        for (VLImageFile* file : {photo->image(), photo->originalImage()}) {
            if (file && (file == photo->image() ? c.current : c.original) >= OnDisk::Alias) {
                file->setAliasPath(QStringLiteral("/Library/recorded alias"));
                file->setIsAliasValue(true);
            }
        }

        platform::ErrorPtr error = errorWithDescription(QStringLiteral("left over"));
        const QString path = photo->determineImportPathResolvingAliases(c.resolve, c.importOriginal, &error);

        switch (c.gives) {
        case Gives::Nothing:
            EXPECT_TRUE(path.isNull()) << path.toStdString();
            break;
        case Gives::Current: EXPECT_EQ(path, currentPath); break;
        case Gives::CurrentTarget: EXPECT_EQ(path, currentTarget); break;
        case Gives::Original: EXPECT_EQ(path, originalPath); break;
        case Gives::OriginalTarget: EXPECT_EQ(path, originalTarget); break;
        }
        const QString message = error ? error->localizedDescription() : QString();
        switch (c.says) {
        case Says::Nothing: EXPECT_FALSE(error) << message.toStdString(); break;
        case Says::CurrentMissing:
            EXPECT_EQ(message, QStringLiteral("The image file is missing from ") + currentPath);
            break;
        case Says::UsingModified:
            EXPECT_EQ(message, QStringLiteral("Using modified version of photo “%1” because the original is missing "
                                              "from %2")
                                   .arg(photo->name(), photo->originalImage()->path()));
            break;
        case Says::AliasError:
            ASSERT_TRUE(error);
            EXPECT_FALSE(message.startsWith(QStringLiteral("The image file is missing"))) << message.toStdString();
            break;
        }
        if (error && c.says != Says::AliasError) {
            EXPECT_EQ(error->code(), -1);
        }
    }
}

TEST(VLPhotoEntity, theImportPathCanBeAskedWithoutAnErrorOutParameter)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = photoWithFiles(snapshot, 1, QStringLiteral("/nonexistent/current.jpg"),
                                    QStringLiteral("/nonexistent/original.jpg"));
    EXPECT_TRUE(photo->determineImportPathResolvingAliases(false, true).isNull());
}

// ---- importable types

TEST(VLPhotoEntity, importableTypesAreTheImageReadersThenMovies)
{
    const QStringList& types = VLPhoto::typeIdentifiersValidForImport();
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.last(), QStringLiteral("public.movie"));
    EXPECT_EQ(types.mid(0, types.size() - 1), platform::TypeIdentifier::imageReaderTypeIdentifiers());

    struct Case {
        const char* type;
        bool valid;
    };
    const Case cases[] = {
        {"public.jpeg", true},
        {"com.apple.quicktime-movie", true},  // conforms to the generic movie type
        {"public.movie", true},
        {"com.canon.cr2-raw-image", true},
        {"public.plain-text", false},
        {"public.folder", false},
        {"dyn.ah62d4rv4ge80", false},
    };
    for (int round = 0; round < 2; ++round) {  // the second round answers from the verdicts kept
        for (const Case& c : cases)
            EXPECT_EQ(VLPhoto::isTypeIdentifierValidForImport(QString::fromLatin1(c.type)), c.valid) << c.type;
    }
}

TEST(VLPhotoEntity, importVerdictsAreTheSameWhicheverThreadAsksFirst)
{
    const QStringList types = {QStringLiteral("public.png"), QStringLiteral("public.mpeg-4"),
                               QStringLiteral("public.html"), QStringLiteral("com.microsoft.bmp"),
                               QStringLiteral("public.zip-archive"), QStringLiteral("public.tiff")};
    std::vector<std::vector<bool>> answers(8);
    std::vector<std::thread> threads;
    for (auto& answer : answers) {
        threads.emplace_back([&types, &answer] {
            for (const QString& type : types)
                answer.push_back(VLPhoto::isTypeIdentifierValidForImport(type));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& answer : answers)
        EXPECT_EQ(answer, answers.front());
    EXPECT_EQ(answers.front(), (std::vector<bool>{true, true, false, true, false, true}));
}

TEST(VLPhotoEntity, aURLIsImportableByTheTypeOfItsFile)
{
    testsupport::TemporaryFolder folder;
    for (const char* name : {"IMG_1.JPG", "clip.mov", "notes.txt", "no extension"})
        testsupport::writeFile(folder.filePath(QString::fromLatin1(name)), "bytes");
    QDir(folder.path()).mkdir(QStringLiteral("Photos.jpg"));
    struct Case {
        QUrl url;
        bool valid;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("IMG_1.JPG"))), true},
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("clip.mov"))), true},
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt"))), false},
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("no extension"))), false},
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("Photos.jpg"))), false},  // a folder
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.jpg"))), false},
        {QUrl(QStringLiteral("https://example.org/a.jpg")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VLPhoto::isURLValidForImport(c.url), c.valid) << c.url.toString().toStdString();
}

// ---- kinds, duplicates, images from another photo

TEST(VLPhotoEntity, kindStringsNameTheFileThePhotoIsShownFrom)
{
    const auto describe = [](const char* extension) {
        return platform::TypeIdentifier::localizedDescription(platform::TypeIdentifier::preferredIdentifierForTag(
            platform::TypeTagClass::FilenameExtension, QString::fromLatin1(extension)));
    };
    struct Case {
        const char* scenario;
        const char* current;
        const char* original;
        std::int32_t editState;
        QString kind;
    };
    const Case cases[] = {
        {"plain JPEG", "/p/a.jpg", nullptr, 0, QStringLiteral("JPEG image")},
        {"edited JPEG", "/p/a.jpg", "/p/a.png", 1, describe("jpg")},
        {"RAW, current image a cache", "/p/a.jpg", "/p/a.cr2", 0, describe("cr2")},
        {"RAW edited on its own", "/p/a.jpg", "/p/a.cr2", 2,
         QStringLiteral("%1 (from %2)").arg(describe("jpg"), describe("cr2"))},
        {"movie", "/p/a.jpg", "/p/a.mov", 0, describe("mov")},
        {"RAW edited on its own, current type unknown", "/p/a.zzz", "/p/a.cr2", 2, QString()},
    };
    ASSERT_FALSE(describe("cr2").isEmpty());
    ASSERT_FALSE(describe("mov").isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        VarnTestSnapshot snapshot;
        VLPhoto* photo = photoInEditState(snapshot, c.current, c.original, c.editState);
        EXPECT_EQ(photo->localizedKindString(), c.kind);
    }

    VarnTestSnapshot snapshot;
    VLPhoto* bare = snapshot.insertPhoto(2);
    EXPECT_TRUE(bare->localizedKindString().isNull());
    EXPECT_TRUE(bare->typeIdentifier().isNull());
    EXPECT_TRUE(bare->defaultName().isNull());
    EXPECT_FALSE(bare->isAlias());
    EXPECT_TRUE(bare->fullSizeImageFiles().empty());
}

TEST(VLPhotoEntity, theSourceImageGivesNameTypeAndAliasFlag)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = photoWithFiles(snapshot, 1, QStringLiteral("/p/Beach edit.jpg"), QStringLiteral("/p/Beach.CR2"));
    photo->originalImage()->setIsAliasValue(true);
    EXPECT_EQ(photo->defaultName(), QStringLiteral("Beach"));
    EXPECT_EQ(photo->typeIdentifier(), QStringLiteral("com.canon.cr2-raw-image"));
    EXPECT_TRUE(photo->isAlias());
    EXPECT_EQ(photo->fullSizeImageFiles(), (std::vector<VLImageFile*>{photo->image(), photo->originalImage()}));
}

TEST(VLPhotoEntity, duplicatesIndexTheRawOriginalOfAnUneditedRawPhoto)
{
    enum class Which { Current, Original, Nothing };
    struct Case {
        const char* scenario;
        const char* current;
        const char* original;
        std::int32_t editState;
        Which analyzingOriginals;
        Which analyzingCurrent;
    };
    const Case cases[] = {
        {"plain photo", "/p/a.jpg", nullptr, 0, Which::Current, Which::Current},
        {"edited photo", "/p/a.jpg", "/p/b.jpg", 1, Which::Original, Which::Current},
        {"unedited RAW", "/p/a.jpg", "/p/a.nef", 0, Which::Original, Which::Original},
        {"edited RAW", "/p/a.jpg", "/p/a.nef", 1, Which::Original, Which::Current},
        {"unedited RAW with only its RAW current image", "/p/a.nef", nullptr, 0, Which::Current, Which::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        VarnTestSnapshot snapshot;
        VLPhoto* photo = photoInEditState(snapshot, c.current, c.original, c.editState);
        const auto expected = [photo](Which which) -> VLImageFile* {
            if (which == Which::Nothing)
                return nullptr;
            return which == Which::Current ? photo->image() : photo->originalImage();
        };
        EXPECT_EQ(photo->imageToIndexForDuplicatesAnalyzingOriginals(true), expected(c.analyzingOriginals));
        EXPECT_EQ(photo->imageToIndexForDuplicatesAnalyzingOriginals(false), expected(c.analyzingCurrent));
    }
}

TEST(VLPhotoEntity, imagesTakenFromAnotherPhotoAreCopiesAndAKindItLacksIsDropped)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = photoWithFiles(snapshot, 1, QStringLiteral("/mine/a.jpg"), QStringLiteral("/mine/a.cr2"));
    photo->setThumbnailImage(insertFile(snapshot.context(), QStringLiteral("/mine/thumb.jpg")));
    VLImageFile* oldOriginal = photo->originalImage();

    VarnTestSnapshot other;
    VLPhoto* source = photoWithFiles(other, 9, QStringLiteral("/theirs/b.jpg"));
    source->image()->setFileSizeValue(777);
    source->setThumbnailImage(insertFile(other.context(), QStringLiteral("/theirs/thumb.jpg")));

    EXPECT_FALSE(photo->replaceImagesWithImagesFromPhoto(*source));
    ASSERT_TRUE(photo->image());
    ASSERT_TRUE(photo->thumbnailImage());
    EXPECT_FALSE(photo->originalImage());
    EXPECT_EQ(photo->image()->path(), QStringLiteral("/theirs/b.jpg"));
    EXPECT_EQ(photo->thumbnailImage()->path(), QStringLiteral("/theirs/thumb.jpg"));
    // Copies in this photo's context; the other photo keeps its own files.
    EXPECT_EQ(photo->image()->managedObjectContext(), snapshot.context());
    EXPECT_NE(photo->image(), source->image());
    EXPECT_EQ(source->image()->photo(), source);
    EXPECT_EQ(photo->imageFiles().size(), 2u);
    EXPECT_NE(oldOriginal->photo(), photo);
    EXPECT_EQ(photo->fileSizeValue(), 777);
}

// ---- copies and the library of origin

TEST(VLPhotoEntity, aCopyOfACopyStillNamesTheFirstLibrary)
{
    vlcontainertest::ScopedServices services;
    services->libraryPath = QStringLiteral("/Libraries/First.photolibrary");
    VarnTestSnapshot first;
    VLPhoto* photo = photoWithFiles(first, 1, QStringLiteral("/first/a.jpg"));
    photo->setName(QStringLiteral("Dune"));

    VarnTestSnapshot second;
    auto* copy = dynamic_cast<VLPhoto*>(photo->createCopyInManagedObjectContext(second.context()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), QStringLiteral("Dune"));
    EXPECT_EQ(copy->originalLibraryPath(), QStringLiteral("/Libraries/First.photolibrary"));
    // The photo keeps its own image file.
    EXPECT_EQ(photo->image()->photo(), photo);

    services->libraryPath = QStringLiteral("/Libraries/Second.photolibrary");
    VarnTestSnapshot third;
    auto* copyOfCopy = dynamic_cast<VLPhoto*>(copy->createCopyInManagedObjectContext(third.context()));
    ASSERT_TRUE(copyOfCopy);
    EXPECT_EQ(copyOfCopy->originalLibraryPath(), QStringLiteral("/Libraries/First.photolibrary"));
}

TEST_F(PhotoSnapshotTest, theLibraryNameIsTheOriginalLibrarysElseImportedInATransfer)
{
    vlcontainertest::ScopedServices services;
    auto origin = std::make_shared<VLLibrary>();
    origin->setName(QStringLiteral("Grandma's"));
    services->libraries[QStringLiteral("/Libraries/Grandma.photolibrary")] = origin;

    struct Case {
        const char* scenario;
        VLArchiveType snapshot;
        const char* originalLibraryPath;
        QString name;
    };
    const Case cases[] = {
        {"catalogued library of origin", VLArchiveTypeTransfer, "/Libraries/Grandma.photolibrary",
         QStringLiteral("Grandma's")},
        {"uncatalogued origin, transfer snapshot", VLArchiveTypeTransfer, "/Libraries/Gone.photolibrary",
         QStringLiteral("Imported")},
        {"import scan", VLArchiveTypeImportScan, nullptr, QStringLiteral("Imported")},
        {"display snapshot", VLArchiveTypeDisplay, nullptr, QStringLiteral("Home")},
        {"display snapshot, catalogued origin", VLArchiveTypeDisplay, "/Libraries/Grandma.photolibrary",
         QStringLiteral("Grandma's")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto archive = makeArchive(c.snapshot);
        VLPhoto* photo = insertPhoto(*archive, 1);
        if (c.originalLibraryPath)
            photo->setOriginalLibraryPath(QString::fromLatin1(c.originalLibraryPath));
        EXPECT_EQ(photo->libraryName(), c.name);
        EXPECT_EQ(photo->valueForKey(QStringLiteral("libraryName")).string(), c.name);
    }

    // A library catalogued after a failed lookup is found at the next request.
    auto archive = makeArchive(VLArchiveTypeTransfer);
    VLPhoto* photo = insertPhoto(*archive, 2);
    photo->setOriginalLibraryPath(QStringLiteral("/Libraries/Later.photolibrary"));
    EXPECT_FALSE(photo->originalLibrary());
    services->libraries[QStringLiteral("/Libraries/Later.photolibrary")] = origin;
    EXPECT_EQ(photo->originalLibrary(), origin);
}

// ---- derived values

TEST(VLPhotoEntity, keywordsAndFacesGiveTheirDisplayValues)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    EXPECT_TRUE(photo->keywordsString().isNull());
    EXPECT_EQ(photo->namedFaceCount(), 0u);

    for (const char* name : {"b", "a", "Beach"}) {
        VLKeyword* keyword = VLKeyword::insertInManagedObjectContext(snapshot.context());
        keyword->setName(QString::fromLatin1(name));
        photo->addKeywordsObject(keyword);
    }
    EXPECT_EQ(photo->keywordsString(), QStringLiteral("Beach, a, b"));

    const auto addFace = [&](const char* personName, bool named) {
        VLDetectedFace* face = VLDetectedFace::insertInManagedObjectContext(snapshot.context());
        if (named) {
            VLNamedFace* person = VLNamedFace::insertInManagedObjectContext(snapshot.context());
            if (personName)
                person->setName(QString::fromLatin1(personName));
            face->setNamedFace(person);
        }
        photo->addFacesObject(face);
    };
    addFace("Ada", true);
    addFace(nullptr, true);  // a person without a name does not count
    addFace("Ben", true);
    EXPECT_EQ(photo->namedFaceCount(), 2u);
}

TEST(VLPhotoEntity, geocodeDataNeedsBothCoordinatesButNotAReadLocation)
{
    struct Case {
        std::optional<float> latitude;
        std::optional<float> longitude;
        bool hasData;
    };
    const Case cases[] = {
        {48.5f, 2.25f, true},
        {VLPhotoNoLocation, 2.25f, true},  // the no-location mark is not tested here
        {48.5f, std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    VarnTestSnapshot snapshot;
    for (const Case& c : cases) {
        VLPhoto* photo = snapshot.insertPhoto(1);
        photo->setLatitude(c.latitude);
        photo->setLongitude(c.longitude);
        const std::optional<platform::ValueArray> data = photo->geocodeData();
        ASSERT_EQ(data.has_value(), c.hasData);
        if (data) {
            ASSERT_EQ(data->size(), 2u);
            EXPECT_EQ(data->at(0).toDouble(), static_cast<double>(*c.latitude));
            EXPECT_EQ(data->at(1).toDouble(), static_cast<double>(*c.longitude));
        }
    }
}

TEST(VLPhotoEntity, smartAlbumDatesAreLocalTwelveHourTimes)
{
    const platform::TimeZone::ScopedSystemOverride berlin(*platform::TimeZone::named(QStringLiteral("Europe/Berlin")));
    VarnTestSnapshot snapshot;
    VLPhoto* photo = snapshot.insertPhoto(1);
    EXPECT_TRUE(photo->smartAlbumDateString().isNull());
    EXPECT_FALSE(photo->smartAlbumDateComponents());

    struct Case {
        QDateTime utc;
        QString text;
        QStringList components;
    };
    const Case cases[] = {
        {QDateTime(QDate(2011, 2, 3), QTime(13, 5, 9), QTimeZone::utc()), QStringLiteral("02/03/2011 2:05:09"),
         {"2011", "2", "3", "14", "5", "9"}},
        {QDateTime(QDate(2010, 7, 1), QTime(22, 30, 0), QTimeZone::utc()), QStringLiteral("07/02/2010 12:30:00"),
         {"2010", "7", "2", "0", "30", "0"}},
    };
    for (const Case& c : cases) {
        photo->setDate(platform::Date::fromQDateTime(c.utc));
        EXPECT_EQ(photo->smartAlbumDateString(), c.text);
        EXPECT_EQ(photo->smartAlbumDateComponents(), c.components);
    }
}

TEST(VLPhotoEntity, badgesComeInAliasHiddenFlaggedOrder)
{
    struct Case {
        bool alias;
        bool hidden;
        bool flagged;
        std::vector<QString> images;
    };
    const Case cases[] = {
        {false, false, false, {}},
        {true, true, true, {"AliasArrow", "hide", "flag"}},
        {false, true, true, {"hide", "flag"}},
        {true, false, true, {"AliasArrow", "flag"}},
    };
    const std::map<QString, std::int32_t> positions = {{"AliasArrow", 2}, {"hide", 1}, {"flag", 0}};
    VarnTestSnapshot snapshot;
    for (const Case& c : cases) {
        VLPhoto* photo = photoWithFiles(snapshot, 1, QStringLiteral("/p/a.jpg"));
        photo->image()->setIsAliasValue(c.alias);
        photo->setHiddenValue(c.hidden);
        photo->setFlaggedValue(c.flagged);
        const auto badges = photo->badges();
        ASSERT_EQ(badges.size(), c.images.size());
        for (std::size_t i = 0; i < badges.size(); ++i) {
            EXPECT_EQ(badges[i]->imageURL().fileName(), c.images[i] + QStringLiteral(".png"));
            EXPECT_TRUE(QFile::exists(badges[i]->imageURL().toLocalFile())) << "the image is a bundle resource";
            EXPECT_EQ(badges[i]->badgeType(), positions.at(c.images[i]));
        }
    }
    // Made once and shared by all photos.
    VLPhoto* a = photoWithFiles(snapshot, 2, QStringLiteral("/p/b.jpg"));
    VLPhoto* b = photoWithFiles(snapshot, 3, QStringLiteral("/p/c.jpg"));
    a->setFlaggedValue(true);
    b->setFlaggedValue(true);
    EXPECT_EQ(a->badges().front(), b->badges().front());
}

TEST(VLPhotoEntity, photoKeyInfoMakesFormattersFromTheirDescriptions)
{
    std::vector<QString> askedClasses;
    VLEntityKeyInfo::setFormatterFactory([&askedClasses](const platform::ValueDictionary& info) {
        askedClasses.push_back(info.at(QStringLiteral("class")).string());
        return std::static_pointer_cast<platform::Formatter>(
            std::make_shared<platform::DateFormatter>(QStringLiteral("yyyy")));
    });
    const std::optional<platform::ValueDictionary> info = VLPhoto::photoKeyInfo();
    VLEntityKeyInfo::setFormatterFactory(nullptr);
    ASSERT_TRUE(info) << "PhotoKeyInfo.plist beside the tests";

    const platform::ValueDictionary& date = info->at(QStringLiteral("date")).dictionary();
    EXPECT_EQ(date.at(QStringLiteral("localizedName")).string(), QStringLiteral("Date"));
    EXPECT_TRUE(dynamic_cast<platform::Formatter*>(date.at(QStringLiteral("formatter")).object().get()));
    EXPECT_FALSE(info->at(QStringLiteral("name")).dictionary().contains(QStringLiteral("formatter")));
    EXPECT_FALSE(askedClasses.empty());
    // Kept: asked again, no formatter is made anew.
    const std::size_t made = askedClasses.size();
    EXPECT_TRUE(VLPhoto::photoKeyInfo());
    EXPECT_EQ(askedClasses.size(), made);
    EXPECT_EQ(VLPhoto::placeKeys(), (QStringList{"ocean", "country", "province", "county", "city", "neighborhood",
                                                 "aoi", "poi"}));
}

TEST(VLPhotoEntity, displayStringsAndTheDebugDescriptionReadByKeyPath)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = photoWithFiles(snapshot, 12, QStringLiteral("/p/IMG_0001.jpg"));
    photo->setName(QStringLiteral("Harbour"));
    photo->setRatingValue(4);
    // Without a formatter for the key, the value itself.
    EXPECT_EQ(photo->displayStringForKey(QStringLiteral("rating")).toInt64(), 4);
    EXPECT_EQ(photo->displayStringForKey(QStringLiteral("image.path")).string(), QStringLiteral("/p/IMG_0001.jpg"));
    EXPECT_EQ(photo->valueForKey(QStringLiteral("displayName")).string(), QStringLiteral("Harbour"));

    const QString description = photo->zr_debugDescription();
    EXPECT_TRUE(description.contains(QStringLiteral("\"image.path\" = \"/p/IMG_0001.jpg\";")))
        << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("Harbour")));
    EXPECT_FALSE(description.contains(QStringLiteral("originalImage.path"))) << "absent values are left out";
}

// ---- trash, albums and event (in a snapshot)

TEST_F(PhotoSnapshotTest, movingToTheTrashAddsAVisibleIdOnceAndHidesThePhoto)
{
    auto archive = makeArchive(VLArchiveTypeDisplay);
    VLAlbum* trash = insertAlbum(*archive, 3, "tral", {7});
    VLAlbum* album = insertAlbum(*archive, 4, "albm", {5, 7});
    VLPhoto* photo = insertPhoto(*archive, 5);
    VLPhoto* trashed = insertPhoto(*archive, 7, true);

    EXPECT_FALSE(photo->moveToTrash());
    EXPECT_FALSE(photo->visibleValue());
    EXPECT_TRUE(trash->photoIDList()->containsID(5));
    EXPECT_TRUE(trash->visiblePhotoIDList()->containsID(5));
    EXPECT_TRUE(album->visiblePhotoIDList()->containsID(5)) << "other memberships stay";

    // A photo already in the trash is left as it is.
    const std::uint64_t count = trash->photoIDList()->count();
    EXPECT_FALSE(trashed->moveToTrash());
    EXPECT_TRUE(trashed->visibleValue());
    EXPECT_FALSE(photo->moveToTrash());
    EXPECT_EQ(trash->photoIDList()->count(), count);
}

TEST_F(PhotoSnapshotTest, movingToTheTrashWithoutATrashAlbumFailsAndChangesNothing)
{
    auto archive = makeArchive(VLArchiveTypeDisplay);
    insertAlbum(*archive, 4, "albm", {5});
    VLPhoto* photo = insertPhoto(*archive, 5);
    photo->setName(QStringLiteral("Pier"));
    const platform::ErrorPtr error = photo->moveToTrash();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("The photo “Pier” could not be moved to the trash because the trash album could not be found"));
    EXPECT_TRUE(photo->visibleValue());
}

TEST_F(PhotoSnapshotTest, theAlbumSetFollowsMembershipChanges)
{
    auto archive = makeArchive(VLArchiveTypeDisplay);
    VLAlbum* trips = insertAlbum(*archive, 10, "albm", {5, 6});
    VLAlbum* pets = insertAlbum(*archive, 11, "albm", {6});
    VLAlbum* trash = insertAlbum(*archive, 12, "tral");
    VLPhoto* photo = insertPhoto(*archive, 5);
    EXPECT_EQ(photo->albums(), (QSet<VLAlbum*>{trips}));

    // An id appended in place, and one added to a list shared with the store.
    pets->addPhotoWithID(5, true);
    EXPECT_EQ(photo->albums(), (QSet<VLAlbum*>{trips, pets}));
    ASSERT_TRUE(photo->moveToTrash() == nullptr);
    EXPECT_EQ(photo->albums(), (QSet<VLAlbum*>{trips, pets, trash}));

    // Smart albums read the set by key.
    const platform::PredicatePtr inTrash = platform::predicateWithFormat(
        QStringLiteral("ANY albums.type == %@"),
        platform::Value(static_cast<std::int32_t>(platform::FourCharCode("tral").value())));
    EXPECT_TRUE(inTrash->evaluateWithObject(platform::Value::fromObject(photo)));

    // A list replaced by one of the same length without the photo.
    auto without = std::make_shared<VLIDList>();
    without->addId(6);
    without->addId(8);
    trips->setVisiblePhotoIDList(without);
    EXPECT_EQ(photo->albums(), (QSet<VLAlbum*>{pets, trash}));

    // Only visible membership counts.
    auto all = trips->photoIDList()->copy();
    all->addId(5);
    trips->setPhotoIDList(all);
    EXPECT_FALSE(photo->albums().contains(trips));

    trash->setVisiblePhotoIDList(std::make_shared<VLIDList>());
    EXPECT_FALSE(inTrash->evaluateWithObject(platform::Value::fromObject(photo)));
}

TEST(VLPhotoEntity, idListStampsAreNewForEveryListAndEveryChange)
{
    auto list = std::make_shared<VLIDList>();
    const std::uint64_t made = list->stamp();
    EXPECT_EQ(VLIDList::latestStamp(), made);
    list->addId(5);
    EXPECT_GT(list->stamp(), made);
    const auto copy = list->copy();
    EXPECT_NE(copy->stamp(), list->stamp());
    EXPECT_EQ(VLIDList::latestStamp(), copy->stamp());
    // Reading changes nothing.
    EXPECT_TRUE(copy->containsID(5));
    EXPECT_EQ(VLIDList::latestStamp(), copy->stamp());
}

TEST_F(PhotoSnapshotTest, theEventIsFoundByIdAndLookedUpAgainWhileThereIsNone)
{
    for (const bool caching : {true, false}) {
        SCOPED_TRACE(caching ? "object caching on" : "object caching off");
        auto archive = makeArchive(VLArchiveTypeDisplay);
        archive->setObjectCachingEnabled(caching);
        VLEvent* summer = VLEvent::insertInManagedObjectContext(archive->managedObjectContext().get());
        summer->setIdValue(30);
        VLPhoto* photo = insertPhoto(*archive, 5);
        photo->setEventIDValue(30);
        EXPECT_EQ(photo->event(), summer);

        VLPhoto* early = insertPhoto(*archive, 6);
        early->setEventIDValue(31);
        EXPECT_EQ(early->event(), nullptr);
        if (!caching) {
            // Without the snapshot's cache every request fetches, so a later event is found.
            VLEvent* winter = VLEvent::insertInManagedObjectContext(archive->managedObjectContext().get());
            winter->setIdValue(31);
            EXPECT_EQ(early->event(), winter);
        }
        early->setEvent(summer);
        EXPECT_EQ(early->event(), summer);
    }
}

// ---- containers, preview, pasteboard

TEST(VLPhotoEntity, aPhotoIsAContainerOfItselfWhenVisible)
{
    VarnTestSnapshot snapshot;
    VLPhoto* visible = photoWithFiles(snapshot, 1, QStringLiteral("/p/a.jpg"));
    VLPhoto* hidden = snapshot.insertPhoto(2, false);
    EXPECT_EQ(visible->visiblePhotos(), (std::vector<VLPhoto*>{visible}));
    EXPECT_TRUE(hidden->visiblePhotos().empty());
    EXPECT_EQ(visible->totalSize(), visible->fileSize());
}

TEST(VLPhotoEntity, thePreviewIsTheMoviesOriginalOrElseTheCurrentImage)
{
    VarnTestSnapshot snapshot;
    VLPhoto* photo = photoWithFiles(snapshot, 1, QStringLiteral("/p/edit.jpg"), QStringLiteral("/p/orig.jpg"));
    VLPhoto* movie = photoWithFiles(snapshot, 2, QStringLiteral("/p/still.jpg"), QStringLiteral("/p/clip.mov"));
    VLPhoto* bare = snapshot.insertPhoto(3);
    EXPECT_EQ(photo->previewItemURL(), QUrl::fromLocalFile(QStringLiteral("/p/edit.jpg")));
    EXPECT_EQ(movie->previewItemURL(), QUrl::fromLocalFile(QStringLiteral("/p/clip.mov")));
    EXPECT_TRUE(bare->previewItemURL().isEmpty());
    EXPECT_EQ(photo->previewItemTitle(), photo->name());
    EXPECT_FALSE(bare->pasteboardPropertyListForType(QStringLiteral("public.file-url")));
}

TEST(VLPhotoEntity, aPhotoGoesThroughThePasteboardAsAReferenceToItsLibrary)
{
    vlcontainertest::ScopedServices services;
    services->libraryGUID = QStringLiteral("LIB-1");
    VarnTestSnapshot display;
    services->contexts[QStringLiteral("LIB-1")] = display.context();
    VLPhoto* photo = photoWithFiles(display, 42, QStringLiteral("/Lib/Masters/a b.jpg"));
    display.insertPhoto(43);
    ASSERT_TRUE(display.save());

    EXPECT_EQ(VLPhoto::writableTypesForPasteboard(),
              (QStringList{QStringLiteral("com.quillfen.varn.photo"), QStringLiteral("public.file-url")}));
    EXPECT_EQ(VLPhoto::readableTypesForPasteboard(), QStringList{QStringLiteral("com.quillfen.varn.photo")});

    const std::optional<platform::Value> data = photo->pasteboardPropertyListForType(VLPhoto::pasteboardType());
    ASSERT_TRUE(data && data->isData());
    EXPECT_EQ(VLPhoto::photoFromPasteboardPropertyList(data->toData(), VLPhoto::pasteboardType()), photo);

    const std::optional<platform::Value> url = photo->pasteboardPropertyListForType(QStringLiteral("public.file-url"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->string(), QStringLiteral("file:///Lib/Masters/a%20b.jpg"));
    EXPECT_FALSE(photo->pasteboardPropertyListForType(QStringLiteral("public.utf8-plain-text")));

    struct Case {
        const char* scenario;
        QByteArray data;
        QString type;
    };
    const Case refused[] = {
        {"another type", data->toData(), QStringLiteral("com.quillfen.iphoto-album")},
        {"an album's reference", VLPasteboardReference("LIB-1", VLPasteboardReference::Kind::Album, 42).data(),
         VLPhoto::pasteboardType()},
        {"a library not catalogued", VLPasteboardReference("LIB-2", VLPasteboardReference::Kind::Photo, 42).data(),
         VLPhoto::pasteboardType()},
        {"a photo the snapshot lacks", VLPasteboardReference("LIB-1", VLPasteboardReference::Kind::Photo, 99).data(),
         VLPhoto::pasteboardType()},
        {"bytes of no reference", QByteArray("bplist00 not ours"), VLPhoto::pasteboardType()},
    };
    for (const Case& c : refused)
        EXPECT_EQ(VLPhoto::photoFromPasteboardPropertyList(c.data, c.type), nullptr) << c.scenario;

    // A snapshot of no catalogued library writes no reference.
    services->libraryGUID = QString();
    EXPECT_FALSE(photo->pasteboardPropertyListForType(VLPhoto::pasteboardType()));
}
